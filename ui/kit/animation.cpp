/*
 * Keeps the animation factor in one atomic and clamps it at zero.
 */
#include "ui/kit/animation.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace sorvia::kit {

namespace {
std::atomic<double> scale{1.0};
}

double animationScale() { return scale.load(); }

void setAnimationScale(double value) { scale.store(std::max(0.0, value)); }

int scaledMs(std::chrono::milliseconds duration) {
  // Halves round away from zero: 25 ms at 0.5 gives 13.
  return static_cast<int>(std::lround(static_cast<double>(duration.count()) * animationScale()));
}

}  // namespace sorvia::kit
