#pragma once
// The finish editor's keyboard and its pointer guards. One filter on the application, alive as
// long as the editor, answers the keys that reach the editor's focus region (the editor itself,
// to which the gallery sends the focus back) through the state's key table, and watches every
// press and move over the editor so that a drag whose release was lost ends.

#include <cstdint>

#include <QObject>
#include <QPointer>

#include "ui/editor/editor_state.h"

class QInputDevice;
class QKeyEvent;
class QWidget;

namespace sorvia::ui {

class FinishEditor;
class FinishEditorController;
class GalleryWidget;

// The editor's name of a key; numpad Enter is Enter.
EditorKey editorKeyOf(int qtKey);
// Whether typing goes to the widget or to one it lies in: line and text edits, spin boxes and
// editable combo boxes, the search and rename fields and any dialog's field among them.
bool takesTyping(const QWidget* focused);
// Every mouse is one pointer; a touch point or a pen is its own.
std::int64_t pointerOf(const QInputDevice* device, int pointId);

class EditorInput : public QObject {
 public:
  // A child of the editor; the gallery scrolls and opens what the keys ask.
  EditorInput(FinishEditor& editor, GalleryWidget& gallery);
  ~EditorInput() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool key(QKeyEvent& event);
  void carryOut(const KeyOutcome& outcome);
  // Whether the event's receiver is the editor or lies in it; for the editor's window, whether
  // the point (in window coordinates) lies over the editor.
  bool over(QObject* watched, QPointF windowPos) const;
  void pressed(std::int64_t pointer);
  void cancelDrag();

  FinishEditor& editor_;
  QPointer<FinishEditorController> controller_;
  QPointer<GalleryWidget> gallery_;
};

// Gives a furnished editor its keys and pointer guards.
void installEditorInput(FinishEditor* editor, GalleryWidget* gallery);

}  // namespace sorvia::ui
