// The runner's host calls on POSIX: the C arguments are already UTF-8 and the desktop draws
// the title bar, so there is little to do.

#include "platform/runner_host.h"

namespace sorvia::platform {

RunnerProcess::RunnerProcess() = default;
RunnerProcess::~RunnerProcess() = default;

std::optional<std::vector<std::u16string>> commandLineArguments() { return std::nullopt; }

std::optional<DisplayWorkArea> primaryWorkArea() { return std::nullopt; }

void setDarkTitleBar(std::uintptr_t, bool) {}

bool isColorizationChange(const void*) { return false; }

}  // namespace sorvia::platform
