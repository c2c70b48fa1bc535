#pragma once
// What the Windows folder opener and browser launcher hand the system, built apart from the
// call that hands it over, so that a test can check it without starting anything.

#ifdef _WIN32

#include <filesystem>
#include <string>
#include <vector>

namespace sorvia::platform::win32 {

// The command line CreateProcessW gets: the program by full path, then each argument quoted
// so that the program's usual parsing of its command line gives it back unchanged.
std::wstring commandLineOf(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The file manager that showFolder starts: explorer.exe in the Windows folder.
std::filesystem::path explorerPath();

// The command line that shows a folder in Explorer. Explorer reads its command line itself, not
// by the usual rules: a comma outside quotes separates its switches, and quotes are taken off
// without any backslash escaping them. So the folder is always quoted, with "\" separators, and
// loses a trailing "\" except at a drive's root ("C:\"), which is left unquoted instead.
std::wstring explorerCommandLine(const std::filesystem::path& explorer, const std::string& folder);

// What openInBrowser asks ShellExecuteExW to do: the verb and the file, the address itself.
struct ShellOpen {
  std::wstring verb;
  std::wstring file;
};
ShellOpen browserOpen(const std::string& url);

}  // namespace sorvia::platform::win32

#endif  // _WIN32
