#pragma once
// Back to the project list, one screen at a time, each asked through its own pop guard.

#include <chrono>
#include <functional>

#include <QPointer>
#include <qcoro/qcorotask.h>

#include "ui/kit/clock.h"

namespace sorvia::ui {

// Waits the given time on the injected timer.
using PopDelay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

// Waits on timers of clock, which must outlive every wait.
PopDelay delayOn(kit::Clock& clock);

inline constexpr int kPopToProjectsRounds = 8;
inline constexpr std::chrono::milliseconds kPopToProjectsInterval{40};

// Pops at most 8 screens, 40 ms apart; a screen that refuses stops the walk and stays open.
// Stack needs canPop() and maybePop(), which honours the top screen's guard and answers whether
// it popped. A stack that goes away during a wait ends the walk.
template <typename Stack>
QCoro::Task<> popToProjects(QPointer<Stack> stack, PopDelay wait) {
  for (int round = 0; round < kPopToProjectsRounds; ++round) {
    if (!stack || !stack->canPop()) co_return;
    const bool popped = co_await stack->maybePop();
    if (!stack || !popped) co_return;
    co_await wait(kPopToProjectsInterval);
  }
}

}  // namespace sorvia::ui
