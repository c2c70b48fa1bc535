// Handing an address to the browser on Windows: ShellExecuteExW opens it with the user's
// default handler, without a shell command line.

#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

#include "core/account/browser_launcher.h"
#include "platform/win32/utf16_win32.h"

namespace sorvia {

BrowserOpener systemBrowserOpener() {
  return [](const std::string& address) {
    const std::wstring file = win32::toUtf16(address);
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
  };
}

}  // namespace sorvia

#endif  // _WIN32
