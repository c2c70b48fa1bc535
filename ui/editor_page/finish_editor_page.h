#pragma once
// The finish editor alone on a page of the screen stack: its close button and the stack's way
// back both pop the page, and both are refused while the editor is busy (arranging, an undo
// running, or a correction round open).

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/project/project.h"
#include "core/selection/import_store.h"
#include "ui/kit/clock.h"
#include "ui/workspace/arrange_services.h"
#include "ui/workspace/inline_editor.h"

namespace sorvia::ui {

class FinishEditor;

// Hands the frame its gallery, pages panel and round banner, and the action bar its round
// actions.
void furnishFinishEditor(FinishEditor* editor);

class FinishEditorPage : public QWidget {
  Q_OBJECT
 public:
  FinishEditorPage(Project project, ImportedSelection selection, ArrangeServices services, kit::Clock& clock,
                   QWidget* parent = nullptr);

  FinishEditor* editor() const { return editor_; }
  // Whether the page may go now.
  bool mayLeave() const;
  // mayLeave, telling the photographer why not when the answer is no.
  bool leaveOrSayWhy();

 private:
  FinishEditor* editor_;
};

// The furnished editor for a workspace page to host over its content; it refuses to close as
// the page does, saying why. Suits the workspace's inline-editor factory.
QWidget* makeInlineFinishEditor(QWidget* parent, Project project, ImportedSelection selection,
                                     ArrangeServices services, EditorHost host, std::function<void()> onClose,
                                     kit::Clock& clock);

// Pushes the editor's page over screen's stack and settles once it has been popped; does
// nothing outside a stack. Suits the selection workflow's editor opener.
QCoro::Task<> openFinishEditorPage(QWidget* screen, Project project, ImportedSelection selection,
                                   ArrangeServices services, kit::Clock& clock);

}  // namespace sorvia::ui
