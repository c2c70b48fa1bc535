/*
 * Formats timestamps as ISO 8601 text in UTC and parses such text back. Formatting goes through
 * split, which breaks a time into calendar fields. Both parsers move a Cursor over the text and
 * have compose check the fields' ranges. The strict one takes a single UTC form; the lenient one
 * takes several and reads a time without a zone as local, so that result depends on the process's
 * time zone. Text that does not fit gives nullopt.
 */
#include "core/util/time.h"

#include <cstdio>
#include <ctime>

namespace sorvia {
namespace {

using namespace std::chrono;

struct Parts {
  int year, month, day, hour, minute, second;
  long micros;
};

Parts split(Timestamp t) {
  // Rounding down, not toward zero, keeps the rest non-negative before 1970: one microsecond
  // before the epoch becomes 1969-12-31 and 23:59:59.999999.
  auto days = floor<std::chrono::days>(t);
  year_month_day ymd{days};
  auto rest = t - days;
  auto h = duration_cast<hours>(rest);
  rest -= h;
  auto m = duration_cast<minutes>(rest);
  rest -= m;
  auto s = duration_cast<seconds>(rest);
  rest -= s;
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
          int(h.count()), int(m.count()), int(s.count()), long(rest.count())};
}

std::string formatDateTime(const Parts& p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  // The NUL returned at the end matches no character the parsers ask for, so take and isDigit fail
  // there without a bounds test of their own.
  char peek() const { return done() ? '\0' : s_[i_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  // Exactly n ASCII digits.
  bool digits(int n, int& out) {
    // A failed read leaves both the position and out as they were.
    if (i_ + n > s_.size()) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s_[i_ + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i_ += n;
    out = v;
    return true;
  }
  bool isDigit() const { return peek() >= '0' && peek() <= '9'; }
  // A fraction: 1 or more digits, first six kept as microseconds.
  bool fraction(int maxDigits, long& micros) {
    int count = 0;
    long v = 0;
    while (isDigit()) {
      // Digits after the sixth are consumed but dropped, not rounded.
      if (count < 6) v = v * 10 + (peek() - '0');
      ++count;
      ++i_;
      if (maxDigits > 0 && count > maxDigits) return false;
    }
    if (count == 0) return false;
    // Scales a short fraction to microseconds: "5" becomes 500000 and "123" becomes 123000.
    for (int k = count; k < 6; ++k) v *= 10;
    micros = v;
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

std::optional<Timestamp> compose(int y, int mo, int d, int h, int mi, int s, long us) {
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // The date check knows month lengths and leap years: 2023-02-29 fails, 2024-02-29 passes. Hour
  // 24 and a leap second written as 60 are refused.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return Timestamp{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

// Offset of local time from UTC at (approximately) the given local wall time.
std::optional<Timestamp> fromLocal(int y, int mo, int d, int h, int mi, int s, long us) {
  // Checked first, because mktime would quietly turn 31 April into 1 May.
  auto asUtc = compose(y, mo, d, h, mi, s, us);
  if (!asUtc) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  std::time_t local = std::mktime(&tm);
  if (local == static_cast<std::time_t>(-1)) return asUtc;
  return Timestamp{seconds{local}} + microseconds{us};
}

}  // namespace

Timestamp systemNow() { return time_point_cast<microseconds>(system_clock::now()); }

std::string formatIsoMillis(Timestamp t) {
  Parts p = split(t);
  char frac[32];
  // Six digits are written only when three would lose something: 120000 gives .120Z, 120500 gives
  // .120500Z.
  if (p.micros % 1000 == 0) {
    std::snprintf(frac, sizeof frac, ".%03ldZ", p.micros / 1000);
  } else {
    std::snprintf(frac, sizeof frac, ".%06ldZ", p.micros);
  }
  return formatDateTime(p) + frac;
}

std::string formatIsoSeconds(Timestamp t) { return formatDateTime(split(t)) + "Z"; }

std::optional<Timestamp> parseIsoStrict(std::string_view text) {
  Cursor c(text);
  int y, mo, d, h, mi, s;
  long us = 0;
  if (!c.digits(4, y) || !c.take('-') || !c.digits(2, mo) || !c.take('-') || !c.digits(2, d) || !c.take('T') ||
      !c.digits(2, h) || !c.take(':') || !c.digits(2, mi) || !c.take(':') || !c.digits(2, s)) {
    return std::nullopt;
  }
  if (c.take('.') && !c.fraction(6, us)) return std::nullopt;
  if (!c.take('Z') || !c.done()) return std::nullopt;
  return compose(y, mo, d, h, mi, s, us);
}

std::optional<Timestamp> parseIsoLenient(std::string_view text) {
  Cursor c(text);
  int y, mo, d;
  int h = 0, mi = 0, s = 0;
  long us = 0;
  bool sign = c.take('-');
  if (!sign) c.take('+');
  if (!c.digits(4, y)) return std::nullopt;
  if (sign) y = -y;
  bool dashes = c.take('-');
  // Dashes stand in both places or in neither: 2024-01-31 and 20240131 pass, 2024-0131 does not.
  if (!c.digits(2, mo) || (dashes && !c.take('-')) || !c.digits(2, d)) return std::nullopt;
  if (c.done()) return fromLocal(y, mo, d, 0, 0, 0, 0);
  if (!c.take('T') && !c.take(' ')) return std::nullopt;
  if (!c.digits(2, h)) return std::nullopt;
  bool colon = c.take(':');
  if (c.isDigit()) {
    if (!c.digits(2, mi)) return std::nullopt;
    // Seconds must be separated the way the minutes were: 10:30:15 and 103015 pass, while 10:3015
    // leaves digits behind that match no zone and fails below.
    if (colon ? c.take(':') : c.isDigit()) {
      if (!c.digits(2, s)) return std::nullopt;
      if ((c.take('.') || c.take(',')) && !c.fraction(0, us)) return std::nullopt;
    }
  } else if (colon) {
    return std::nullopt;
  }
  if (c.done()) return fromLocal(y, mo, d, h, mi, s, us);
  c.take(' ');
  if (c.take('Z') || c.take('z')) {
    if (!c.done()) return std::nullopt;
    return compose(y, mo, d, h, mi, s, us);
  }
  int direction;
  if (c.take('+')) {
    direction = 1;
  } else if (c.take('-')) {
    direction = -1;
  } else {
    return std::nullopt;
  }
  int oh, om = 0;
  if (!c.digits(2, oh)) return std::nullopt;
  c.take(':');
  if (!c.done() && !c.digits(2, om)) return std::nullopt;
  if (!c.done() || oh > 23 || om > 59) return std::nullopt;
  auto utc = compose(y, mo, d, h, mi, s, us);
  if (!utc) return std::nullopt;
  // The written time is UTC plus the offset, so the offset is taken off: 12:00+02:00 gives 10:00
  // UTC, 12:00-05:30 gives 17:30.
  return *utc - direction * (hours{oh} + minutes{om});
}

}  // namespace sorvia
