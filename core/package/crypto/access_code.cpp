/*
 * Brings free-form text to the one normal form of an access code, makes new codes and keeps a
 * project's code in a small JSON file. Stored text goes through the same normalization as other
 * input, so lower case or separators in the file are accepted. Loading generates and writes a code
 * whenever reading gives nothing.
 */
#include "core/package/crypto/access_code.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/util/files.h"
#include "core/util/ids.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace sorvia {

namespace {

// The white space of the pattern class \s as ECMAScript defines it.
bool isPatternWhiteSpace(UChar32 c) {
  // U+FEFF counts here and U+0085 does not, unlike in Unicode's own White_Space property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string generateAccessCode() {
  std::string code;
  code.reserve(kAccessCodeLength);
  for (std::size_t i = 0; i < kAccessCodeLength; ++i) {
    code.push_back(kAccessCodeAlphabet[secureRandomBelow(static_cast<std::uint32_t>(kAccessCodeAlphabet.size()))]);
  }
  return code;
}

std::optional<std::string> normalizeAccessCode(std::string_view text) {
  if (!isValidUtf8(text)) return std::nullopt;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < input.length();) {
    const UChar32 c = input.char32At(i);
    // Steps by 2 over a surrogate pair, so a character outside the BMP is taken whole.
    i += U16_LENGTH(c);
    if (isPatternWhiteSpace(c) || c == '-' || c == '_' || c == '.') continue;
    kept.append(c);
  }
  // Full Unicode upper-casing: a few non-ASCII letters become alphabet symbols ("ſ" is "S").
  kept.toUpper(icu::Locale::getRoot());
  std::string upper;
  kept.toUTF8String(upper);
  // Measured after upper-casing, which can lengthen the text ("ß" becomes "SS"). The size is in
  // bytes; a multi-byte character that slips through fails the alphabet search below.
  if (upper.size() != kAccessCodeLength) return std::nullopt;
  for (char c : upper) {
    if (kAccessCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
  }
  return upper;
}

std::string formatAccessCode(std::string_view text) {
  std::string symbols;
  for (char c : text) {
    if (isAsciiAlnum(c)) symbols.push_back(toUpperAscii(c));
  }
  std::string out;
  for (std::size_t i = 0; i < symbols.size(); i += 4) {
    if (!out.empty()) out.push_back('-');
    // The last group takes whatever is left: "abcdefghj" becomes "ABCD-EFGH-J".
    out.append(symbols, i, 4);
  }
  return out;
}

std::optional<std::string> AccessCodeStore::read() const {
  try {
    const auto bytes = readFileIfExists(file_);
    if (!bytes) return std::nullopt;
    const Json value = parseJsonStrict(*bytes);
    if (!value.is_object()) return std::nullopt;
    const Json* code = findMember(value, "code");
    if (code == nullptr || !code->is_string()) return std::nullopt;
    return normalizeAccessCode(code->get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string AccessCodeStore::loadOrCreate() const {
  // A damaged file looks the same as a missing one here, so its content is replaced by a new code.
  // That code is returned only once it has been written.
  if (auto existing = read()) return *existing;
  std::string code = generateAccessCode();
  createDirectoriesDurably(file_.parent_path());
  Json record = Json::object();
  record["schema_version"] = 1;
  record["code"] = code;
  writeFileReplacing(file_, toCompactJson(record));
  return code;
}

}  // namespace sorvia
