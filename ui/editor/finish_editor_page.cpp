/*
 * Wraps the finish editor in a page of a screen stack. The close hook and the stack's pop guard
 * both lead back to the stack, and the guard asks mayLeave, which reads the controller's state
 * each time. The opener pushes the page, sets the guard and waits for the push to settle.
 */
#include "ui/editor/finish_editor_page.h"

#include <QPointer>
#include <QVBoxLayout>

#include "ui/editor/editor_frame.h"
#include "ui/kit/screen_stack.h"

namespace sorvia::ui {

FinishEditorPage::FinishEditorPage(Project project, ImportedSelection selection, ArrangeServices services,
                                   kit::Clock& clock, QWidget* parent)
    : QWidget(parent),
      editor_(new FinishEditor(std::move(project), std::move(selection), std::move(services), clock, this)) {
  setObjectName(QStringLiteral("finish-editor-page"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  editor_->onClose = [this] {
    if (auto* stack = kit::ScreenStack::of(this)) stack->maybePop();
  };
}

bool FinishEditorPage::mayLeave() const { return editor_->controller().state().canClose(); }

QCoro::Task<> openFinishEditorPage(QWidget* screen, Project project, ImportedSelection selection,
                                   ArrangeServices services, kit::Clock& clock) {
  kit::ScreenStack* stack = kit::ScreenStack::of(screen);
  if (!stack) co_return;
  auto* page = new FinishEditorPage(std::move(project), std::move(selection), std::move(services), clock);
  QPointer<FinishEditorPage> guarded(page);
  // The push is held rather than awaited here, because waiting ends only when the page is gone,
  // too late to set its guard. A guard whose page is already deleted answers yes.
  auto pushed = stack->pushScreen(page);
  // The stack's way back (sidebar, breadcrumbs) asks the same as the close button.
  stack->setPopGuard(page, [guarded]() -> QCoro::Task<bool> { co_return !guarded || guarded->mayLeave(); });
  co_await pushed;
}

}  // namespace sorvia::ui
