#pragma once
// For the tests that drive the real workspace page: its steps run to their end, and the stage
// card's main button pressed by its label.

#include <QPushButton>
#include <QtTest>

#include "ui/kit/testing.h"
#include "ui/workspace/workspace_controller.h"

namespace sorvia::ui::testing {

// Runs the pool and the event loop until the page's step has ended; no clock is involved.
inline void settleUntilIdle(const WorkspaceController* controller) {
  do {
    kit::settleEvents();
  } while (controller->state().busy());
  kit::settleEvents();
}

// A failed check returns from this function only; callers go on, and the test fails.
inline void press(const QWidget& window, const QString& expectedLabel) {
  auto* primary = window.findChild<QPushButton*>("card-primary");
  QVERIFY(primary);
  QCOMPARE(primary->text(), expectedLabel);
  QTest::mouseClick(primary, Qt::LeftButton);
}

}  // namespace sorvia::ui::testing
