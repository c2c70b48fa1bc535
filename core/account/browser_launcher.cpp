/*
 * Checks a web address and hands it to an opener, a function that does the actual launch. The
 * check runs before the opener is called, so a refused address never reaches it. Refusal and a
 * false result from the opener end in the same exception.
 */
#include "core/account/browser_launcher.h"

#include <cstdint>

#include "core/util/text.h"
#include "platform/platform.h"

namespace sorvia {

namespace {

// Next code point of valid UTF-8; advances i.
std::uint32_t nextCodePoint(std::string_view text, std::size_t& i) {
  // Reads continuation bytes without a bounds check, so the text must have passed isValidUtf8
  // first.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t first = byte(i);
  // The lead byte gives the length: C3 A9 is two bytes, and (0x03 << 6) | 0x29 makes U+00E9.
  std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  std::uint32_t cp = length == 1 ? first : length == 2 ? (first & 0x1Fu) : length == 3 ? (first & 0x0Fu) : (first & 0x07u);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  i += length;
  return cp;
}

bool isRefusedCharacter(std::uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return true;  // control characters
  if (cp == ' ' || cp == '"' || cp == '\'' || cp == '`') return true;
  // Unicode blanks that a program might take as a separator.
  return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

[[noreturn]] void browserFailure() { throw DriveAuthException(DriveFailureKind::unknown, "could not open the browser"); }

}  // namespace

bool isLaunchableAddress(std::string_view address) {
  // Must come before the loop, because nextCodePoint relies on complete sequences.
  if (!isValidUtf8(address)) return false;
  for (std::size_t i = 0; i < address.size();) {
    if (isRefusedCharacter(nextCodePoint(address, i))) return false;
  }
  const std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string scheme = toLowerAscii(address.substr(0, colon));
  if (scheme != "https" && scheme != "http") return false;
  std::string_view rest = address.substr(colon + 3);
  // The authority ends at the first '/', '?' or '#', so an '@' or ':' in the path or query is not
  // taken for part of it.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host.front() != ':';
}

BrowserOpener systemBrowserOpener() {
  return [](const std::string& address) { return platform::openInBrowser(address); };
}

BrowserOpener programBrowserOpener(std::filesystem::path program, std::vector<std::string> leadingArguments) {
  // The opener owns copies of the program and arguments, so it can outlive this call and be used
  // repeatedly.
  return [program = std::move(program), leadingArguments = std::move(leadingArguments)](const std::string& address) {
    std::vector<std::string> arguments = leadingArguments;
    arguments.push_back(address);
    return platform::runAndWait(program, arguments) == 0;
  };
}

void launchInSystemBrowser(const std::string& address) { launchInSystemBrowser(address, systemBrowserOpener()); }

void launchInSystemBrowser(const std::string& address, const BrowserOpener& opener) {
  if (!isLaunchableAddress(address)) browserFailure();
  if (!opener(address)) browserFailure();
}

}  // namespace sorvia
