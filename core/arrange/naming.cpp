/*
 * Turns positions, project names and submission ids into folder and file names, decoding to code
 * points where text is filtered or shortened. A photo's name takes two steps: arrangedFileName
 * puts the padded position before the cleaned original name, then fitFileName trims the middle of
 * that until path and name are within both limits. The run folder's name is joined from a reduced
 * project name, a local time stamp and a piece of the submission id, and cleaned again as a whole.
 * Nothing is kept between calls, and the time comes in as an argument.
 */
#include "core/arrange/naming.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <ctime>
#include <vector>

#include "core/util/text.h"
#include "platform/platform.h"

namespace sorvia {
namespace {

using CodePoints = std::vector<char32_t>;

// U8_NEXT moves i forward and gives a negative value for ill-formed bytes. These become U+FFFD, so
// broken input still comes out of encode as valid UTF-8. The byte count is an upper bound for the
// number of code points.
CodePoints decode(std::string_view text) {
  CodePoints out;
  out.reserve(text.size());
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

// The macro checks neither the buffer's end nor the code point. That holds because U8_MAX_LENGTH
// covers the longest form and the values come from decode, which yields only valid ones.
void append(std::string& out, char32_t cp) {
  char buffer[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buffer, n, static_cast<UChar32>(cp));
  out.append(buffer, static_cast<std::size_t>(n));
}

std::string encode(CodePoints::const_iterator begin, CodePoints::const_iterator end) {
  std::string out;
  for (auto it = begin; it != end; ++it) append(out, *it);
  return out;
}

std::string encode(const CodePoints& cps) { return encode(cps.begin(), cps.end()); }

bool isReservedOrControl(char32_t cp) {
  switch (cp) {
    case '<': case '>': case ':': case '/': case '\\': case '|': case '?': case '*': case '"':
      return true;
    default:
      return cp <= 0x1F || cp == 0x7F;
  }
}

// U+FEFF lacks the Unicode White_Space property, so it has to be named separately.
bool isWhiteSpace(char32_t cp) { return cp == 0xFEFF || u_isUWhiteSpace(static_cast<UChar32>(cp)); }

bool isLetterMarkOrDigit(char32_t cp) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isDeviceName(std::string_view base) {
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  const std::string lower = toLowerUnicode(base);
  for (auto name : kPlain) {
    if (lower == name) return true;
  }
  // Exactly one digit from 1 to 9 may follow: "COM1" is a device name here, "com0" and "com10" are
  // not.
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
         lower[3] >= '1' && lower[3] <= '9';
}

// The width is a minimum and never cuts: 7 at width 3 gives "007", 1234 stays "1234".
std::string padded(std::int64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::size_t digitCount(std::int64_t value) { return std::to_string(value).size(); }

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// Length of folder + separator + name as Windows composes it.
std::size_t joinedUnits(std::string_view folder, std::string_view name) {
  // A drive root already ends in a separator: "D:\" with "a.jpg" is 3 + 5 = 8 units, while "D:\x"
  // with "a.jpg" is 4 + 1 + 5 = 10.
  const bool hasSeparator = !folder.empty() && isPathSeparator(folder.back());
  return utf16Length(folder) + (hasSeparator ? 0 : 1) + utf16Length(name);
}

bool fits(std::string_view folder, std::string_view name) {
  return joinedUnits(folder, name) <= kArrangedPathLimit && name.size() <= kNameByteLimit;
}

// The longest prefix of the text within the byte budget, cut between code points.
std::string cutBytes(std::string_view text, std::size_t budget) {
  if (text.size() <= budget) return std::string(text);
  // text[end] is the first byte to be dropped; while it is a continuation byte, the cut would
  // split a character and moves back. "aé" has 3 bytes: a budget of 2 lands on the second byte of
  // "é", so only "a" is kept.
  std::size_t end = budget;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string localStamp(Timestamp time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(time));
  const std::tm local = platform::localTime(seconds);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return padded(local.tm_year + 1900, 4) + "-" + padded(local.tm_mon + 1, 2) + "-" +
         padded(local.tm_mday, 2) + "_" + padded(local.tm_hour, 2) + padded(local.tm_min, 2);
}

// Reserved characters are dropped before runs are collapsed, so they leave no "_" of their own:
// "Anna & Ben: Day/1" becomes "Anna_Ben_Day1". A name without any letter, mark or digit becomes
// "Project".
std::string projectPart(std::string_view projectName) {
  // White space first collapses to blanks, which the category rule then turns into "_".
  CodePoints kept;
  for (char32_t cp : decode(trimUnicode(projectName))) {
    if (!isReservedOrControl(cp)) kept.push_back(cp);
  }
  CodePoints part;
  bool inRun = false;
  for (char32_t cp : kept) {
    if (isLetterMarkOrDigit(cp)) {
      part.push_back(cp);
      inRun = false;
    } else if (!inRun) {
      part.push_back('_');
      inRun = true;
    }
  }
  auto trimUnderscores = [](CodePoints& cps) {
    while (!cps.empty() && cps.back() == '_') cps.pop_back();
    std::size_t lead = 0;
    while (lead < cps.size() && cps[lead] == '_') ++lead;
    cps.erase(cps.begin(), cps.begin() + static_cast<std::ptrdiff_t>(lead));
  };
  trimUnderscores(part);
  if (part.size() > 40) {
    part.resize(40);
    // The cut at 40 code points can leave a "_" at the end, which would double up with the
    // "_Arranged_" that follows.
    trimUnderscores(part);
  }
  return part.empty() ? std::string("Project") : encode(part);
}

}  // namespace

// Replacing comes before trimming, so a leading tab turns into "_" and stays, while a leading
// blank goes. The test for an empty result must follow both trims, since a name of blanks only
// becomes empty there.
std::string sanitizeComponent(std::string_view text) {
  CodePoints cps = decode(text);
  for (char32_t& cp : cps) {
    if (isReservedOrControl(cp)) cp = '_';
  }
  while (!cps.empty() && (cps.back() == '.' || cps.back() == ' ')) cps.pop_back();
  std::size_t lead = 0;
  while (lead < cps.size() && isWhiteSpace(cps[lead])) ++lead;
  std::string result = encode(cps.begin() + static_cast<std::ptrdiff_t>(lead), cps.end());
  if (result.empty()) return "file";
  const auto dot = result.find('.');
  // Only the part before the first dot counts, so "con.tar.gz" becomes "_con.tar.gz". Without a
  // dot, find gives npos and the whole name is tested.
  if (isDeviceName(std::string_view(result).substr(0, dot))) result.insert(0, "_");
  return result;
}

std::string arrangedFileName(std::int64_t position, std::int64_t largestCount,
                             std::string_view originalFilename) {
  // With a largest count of 1200 the width is 4, and position 7 gives "0007_".
  const std::size_t width = std::max<std::size_t>(3, digitCount(largestCount));
  return padded(position, width) + "_" + sanitizeComponent(originalFilename);
}

std::optional<std::string> fitFileName(std::string_view sheetFolderPath, std::string_view fileName) {
  if (fits(sheetFolderPath, fileName)) return std::string(fileName);

  const auto lastDot = fileName.rfind('.');
  // A dot at the very front starts no extension, so ".profile" is all stem.
  const std::size_t extensionStart =
      (lastDot == std::string_view::npos || lastDot == 0) ? fileName.size() : lastDot;
  const auto underscore = fileName.find('_');
  // The first "_" ends the prefix: "007_IMG_4711.JPG" splits into "007_", "IMG_4711" and ".JPG". A
  // "_" at the front or after the last dot marks no prefix.
  const std::size_t prefixEnd =
      (underscore == std::string_view::npos || underscore == 0 || underscore >= extensionStart)
          ? 0
          : underscore + 1;
  const std::string_view prefix = fileName.substr(0, prefixEnd);
  const std::string_view extension = fileName.substr(extensionStart);
  const CodePoints stem = decode(fileName.substr(prefixEnd, extensionStart - prefixEnd));

  auto candidate = [&](std::size_t n) {
    return std::string(prefix) + encode(stem.begin(), stem.begin() + static_cast<std::ptrdiff_t>(n)) +
           std::string(extension);
  };
  // Such a stem has nothing to give up, and the return also keeps size() - 1 below from wrapping
  // for an empty stem.
  if (stem.size() <= 8) return std::nullopt;
  // The full stem has already failed, so the search starts one shorter and the first fit keeps the
  // most text. A stem of 11 code points is tried at 10, 9 and 8.
  for (std::size_t n = stem.size() - 1; n >= 8; --n) {
    std::string name = candidate(n);
    if (fits(sheetFolderPath, name)) return name;
  }
  return std::nullopt;
}

std::string arrangeRunFolderName(Timestamp time, std::string_view projectName,
                                 std::string_view submissionId) {
  const std::string head = projectPart(projectName) + "_Arranged_" + localStamp(time) + "_";
  std::string submissionPart;
  // Twelve units are the four of "sub_" and the eight to keep: "sub_1234abcd99" gives "1234abcd".
  if (submissionId.starts_with("sub_") && utf16Length(submissionId) >= 12) {
    submissionPart = cutUtf16(submissionId.substr(4), 8);
  } else {
    submissionPart = sanitizeComponent(submissionId);
  }
  // A foreign id may be long; the run folder must still be a name the file system takes.
  if (head.size() < kNameByteLimit) submissionPart = cutBytes(submissionPart, kNameByteLimit - head.size());
  // The pieces are cleaned once more because the cut can expose a trailing dot or blank, and the
  // piece taken after "sub_" has not been cleaned yet.
  return sanitizeComponent(head + submissionPart);
}

std::string sheetFolderName(std::int64_t sheetNumber, std::int64_t largestSheetNumber) {
  // With 12 as the largest number, sheet 3 is "Sheet_03"; with 120 it is "Sheet_003". One width
  // for the run keeps the folders in sheet order when sorted by name.
  const std::size_t width = std::max<std::size_t>(2, digitCount(largestSheetNumber));
  return "Sheet_" + padded(sheetNumber, width);
}

}  // namespace sorvia
