/*
 * Validates, repairs, measures, compares, trims and lower-cases UTF-8 text. decodeAt is the shared
 * step of the cut, compare and trim functions: it walks by code point and relies on valid input,
 * which isValidUtf8 can confirm and toValidUtf8 can produce. Only toLowerUnicode goes through a
 * UTF-16 copy, for ICU. Nothing here keeps state between calls.
 */
#include "core/util/text.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

namespace sorvia {
namespace {

// Decodes one code point of valid UTF-8 at text[i] and advances i.
char32_t decodeAt(std::string_view text, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its payload
  // bits. For E2 82 AC extra is 2 and the mask 0x0F, so cp goes 0x2, 0x82, 0x20AC.
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra && i + k < text.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

bool isTrimmable(char32_t cp) { return cp == 0xFEFF || u_isUWhiteSpace(static_cast<UChar32>(cp)); }

}  // namespace

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    char32_t min;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 decodes to
    // D800, a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string toValidUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length <= text.size() && isValidUtf8(text.substr(i, length))) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // One replacement for each byte that starts no valid sequence: a cut-off E2 82 at the end
      // gives two. Moving on by a single byte keeps a good character right after a bad one.
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    // Continuation bytes add nothing, and a four-byte lead counts as a surrogate pair: U+20AC adds
    // 1, U+1F600 adds 2.
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

std::string cutUtf16(std::string_view text, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = decodeAt(text, i);
    std::size_t need = cp > 0xFFFF ? 2 : 1;
    // With maxUnits 2, an "a" followed by U+1F600 would need 3 units, so only the "a" is returned.
    if (units + need > maxUnits) return std::string(text.substr(0, start));
    units += need;
  }
  return std::string(text);
}

int compareUtf16(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code-point order; only characters above U+FFFF against
  // U+E000..U+FFFF sort differently as UTF-16 (surrogates D800..DFFF come before E000).
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = decodeAt(a, i);
    char32_t y = decodeAt(b, j);
    if (x == y) continue;
    // U+1F600 gets the key D83D and so sorts before U+FF5E, although its code point is higher.
    auto key = [](char32_t cp) -> std::uint32_t {
      // Map to the first UTF-16 unit, keeping order within a unit class.
      if (cp > 0xFFFF) return 0xD800 + ((cp - 0x10000) >> 10);
      return cp;
    };
    std::uint32_t kx = key(x);
    std::uint32_t ky = key(y);
    if (kx != ky) return kx < ky ? -1 : 1;
    // Same high surrogate: both are supplementary and differ in the low unit.
    return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string trimUnicode(std::string_view text) {
  std::size_t begin = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    if (!isTrimmable(decodeAt(text, i))) {
      begin = start;
      break;
    }
    // In an all-blank text begin ends up at the text's end, which makes the result empty.
    begin = i;
  }
  std::size_t end = begin;
  i = begin;
  while (i < text.size()) {
    char32_t cp = decodeAt(text, i);
    // The scan goes forward because decodeAt cannot step back; end stays just behind the last
    // character to keep. For " a b " begin is 1 and end is 4.
    if (!isTrimmable(cp)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

bool isBlankUnicode(std::string_view text) { return trimUnicode(text).empty(); }

std::string toLowerUnicode(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The byte length can change: U+0130 takes two bytes and becomes i plus U+0307, three bytes.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of multi-byte characters lie outside A to Z, so they pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace sorvia
