/*
 * Pins down how timestamps are written as ISO 8601 text and read back by a strict and a lenient
 * parser. Expected values are built in UTC by one helper, and the one test of text without a zone
 * sets its own time zone, so the results do not depend on the machine's. Rejected text gives an
 * empty optional.
 */
#include "core/util/time.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/scoped_environment.h"

namespace sorvia {
namespace {

using namespace std::chrono;

Timestamp utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long us = 0) {
  return Timestamp{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

TEST(IsoTimeWriting, MillisecondsAndMicrosecondsWhenPresent) {
  // The fraction has three digits when the microseconds make whole milliseconds, else six: 123000
  // gives .123, while 1 gives .000001.
  EXPECT_EQ(formatIsoMillis(utc(2024, 5, 1, 10, 20, 30)), "2024-05-01T10:20:30.000Z");
  EXPECT_EQ(formatIsoMillis(utc(2024, 5, 1, 10, 20, 30, 123000)), "2024-05-01T10:20:30.123Z");
  EXPECT_EQ(formatIsoMillis(utc(2024, 5, 1, 10, 20, 30, 123456)), "2024-05-01T10:20:30.123456Z");
  EXPECT_EQ(formatIsoMillis(utc(2024, 5, 1, 10, 20, 30, 1)), "2024-05-01T10:20:30.000001Z");
  // The fraction is dropped, not rounded; rounding would turn this into the next year.
  EXPECT_EQ(formatIsoSeconds(utc(2024, 12, 31, 23, 59, 59, 999999)), "2024-12-31T23:59:59Z");
  // Half a second before the epoch: the count is negative, so the second must be rounded down, to
  // 59, with .500 left over.
  EXPECT_EQ(formatIsoMillis(utc(1969, 12, 31, 23, 59, 59, 500000)), "1969-12-31T23:59:59.500Z");
}

TEST(IsoTimeReading, RoundTripsAtMicrosecondResolution) {
  for (long us : {0L, 1L, 999L, 1000L, 123456L, 999999L}) {
    Timestamp t = utc(2031, 2, 28, 7, 8, 9, us);
    EXPECT_EQ(parseIsoStrict(formatIsoMillis(t)), t);
    EXPECT_EQ(parseIsoLenient(formatIsoMillis(t)), t);
  }
}

TEST(IsoTimeReading, StrictFormOnlyAcceptsUtcWithSeconds) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"2024-05-01T10:20:30Z", true},
      {"2024-05-01T10:20:30.1Z", true},
      {"2024-05-01T10:20:30.123456Z", true},
      {"2024-05-01T10:20:30.1234567Z", false},
      {"2024-05-01T10:20:30", false},
      {"2024-05-01 10:20:30Z", false},
      {"2024-05-01T10:20Z", false},
      {"2024-05-01T10:20:30+00:00", false},
      {"2024-02-30T10:20:30Z", false},
      {"2024-05-01T24:00:00Z", false},
      {"2024-05-01T10:20:30Z ", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIsoStrict(c.text).has_value(), c.ok) << c.text;
}

TEST(IsoTimeReading, LenientFormsAndOffsets) {
  struct Case {
    const char* text;
    std::optional<Timestamp> expected;
  };
  // A seventh fraction digit is cut off: .1234567 becomes 123456 microseconds. An offset is
  // subtracted to reach UTC, so 12:20:30+02:00 and 08:20:30-0200 are both 10:20:30.
  const Case cases[] = {
      {"2024-05-01T10:20:30Z", utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01 10:20:30Z", utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01T10:20Z", utc(2024, 5, 1, 10, 20, 0)},
      {"2024-05-01T10Z", utc(2024, 5, 1, 10, 0, 0)},
      {"20240501T102030Z", utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01T10:20:30.1234567Z", utc(2024, 5, 1, 10, 20, 30, 123456)},
      {"2024-05-01T10:20:30,5Z", utc(2024, 5, 1, 10, 20, 30, 500000)},
      {"2024-05-01T12:20:30+02:00", utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01T08:20:30-0200", utc(2024, 5, 1, 10, 20, 30)},
      {"2024-05-01T12:20:30+02", utc(2024, 5, 1, 10, 20, 30)},
      {"not a date", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-05-01T10:20:30Zjunk", std::nullopt},
      {"2024-05-01T", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIsoLenient(c.text), c.expected) << c.text;
}

TEST(IsoTimeReading, NoZoneMeansLocalTime) {
  const test::ScopedEnvironmentVariable tz("TZ", "UTC-3");  // POSIX sign: three hours east of UTC
  // Local 13:00 is 10:00 UTC; a date alone means local midnight, which is 21:00 UTC on the day
  // before.
  EXPECT_EQ(parseIsoLenient("2024-05-01T13:00:00"), utc(2024, 5, 1, 10, 0, 0));
  EXPECT_EQ(parseIsoLenient("2024-05-01"), utc(2024, 4, 30, 21, 0, 0));
}

}  // namespace
}  // namespace sorvia
