#pragma once
// Text helpers. Text is UTF-8 in std::string; lengths, cuts and orders that are defined in
// UTF-16 code units are computed here without building UTF-16 copies.

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvia {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogate code points,
// nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (file names from the
// file system need not be UTF-8; records and messages must be).
std::string toValidUtf8(std::string_view bytes);

// Number of UTF-16 code units the (valid UTF-8) text takes.
std::size_t utf16Length(std::string_view text);

// The longest prefix of at most maxUnits UTF-16 code units; a character that needs a
// surrogate pair is either kept whole or dropped, never split.
std::string cutUtf16(std::string_view text, std::size_t maxUnits);

// Three-way comparison in UTF-16 code-unit order (which differs from code-point order for
// characters above U+FFFF against U+E000..U+FFFF). Negative, zero or positive.
int compareUtf16(std::string_view a, std::string_view b);

// Trims Unicode White_Space and U+FEFF at both ends.
std::string trimUnicode(std::string_view text);

// True when every character is Unicode White_Space (or U+FEFF); true for "".
bool isBlankUnicode(std::string_view text);

// Full Unicode lower-casing with the root locale, so the result does not depend on the
// user's language settings.
std::string toLowerUnicode(std::string_view text);

// ASCII-only lower-casing.
std::string toLowerAscii(std::string_view text);

}  // namespace sorvia
