#pragma once
// One factor for every animation of the screens: 1 normally, 0 in tests so that every
// transition ends at once.

#include <chrono>

namespace sorvia::kit {

double animationScale();
void setAnimationScale(double scale);
// The duration scaled; zero means "jump to the end".
int scaledMs(std::chrono::milliseconds duration);

}  // namespace sorvia::kit
