// The runner's host calls on Windows: console, COM, the wide command line, the work area and
// the title bar's dark mode.

#include "platform/win32/windows_api.h"

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

#include "platform/runner_host.h"

namespace sorvia::platform {
namespace {

constexpr DWORD kImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE, missing in older SDKs

// A debug console when no parent console exists and a debugger watches; a stream that cannot
// be reopened on it shares standard output's descriptor instead.
void attachConsole() {
  if (::AttachConsole(ATTACH_PARENT_PROCESS) || !::IsDebuggerPresent()) return;
  if (!::AllocConsole()) return;
  FILE* unused = nullptr;
  if (::freopen_s(&unused, "CONOUT$", "w", stdout) != 0) ::_dup2(::_fileno(stdout), 1);
  if (::freopen_s(&unused, "CONOUT$", "w", stderr) != 0) ::_dup2(::_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

}  // namespace

RunnerProcess::RunnerProcess() {
  attachConsole();
  comInitialised_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

RunnerProcess::~RunnerProcess() {
  if (comInitialised_) ::CoUninitialize();
}

std::optional<std::vector<std::u16string>> commandLineArguments() {
  std::vector<std::u16string> arguments;
  int count = 0;
  LPWSTR* split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (split == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    const wchar_t* argument = split[i];
    arguments.emplace_back(argument == nullptr ? u"" : reinterpret_cast<const char16_t*>(argument));
  }
  ::LocalFree(split);
  return arguments;
}

std::optional<DisplayWorkArea> primaryWorkArea() {
  RECT area{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return std::nullopt;
  return DisplayWorkArea{area.left, area.top, area.right, area.bottom, ::GetDpiForSystem()};
}

void setDarkTitleBar(std::uintptr_t window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  ::DwmSetWindowAttribute(reinterpret_cast<HWND>(window), kImmersiveDarkMode, &value, sizeof(value));
}

bool isColorizationChange(const void* nativeMessage) {
  return nativeMessage != nullptr && static_cast<const MSG*>(nativeMessage)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

}  // namespace sorvia::platform
