#pragma once
// For tests of the screens: runs the pool's work to its end and delivers everything it posted,
// including the coroutines it resumes and the screens popped with deleteLater.

#include <QCoreApplication>
#include <QEvent>

#include "ui/kit/pool.h"

namespace sorvia::kit {

inline void settleEvents() {
  // Each round may post the next step (delivery, then the resumed coroutine, then its own
  // waits), so a few rounds reach the end of every short chain.
  for (int round = 0; round < 16; ++round) {
    uiPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace sorvia::kit
