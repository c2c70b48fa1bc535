/*
 * Connects application-wide input events to one finish editor. A filter on the application sorts
 * out key presses, pointer presses, moves and the editor's hiding, and drops what does not concern
 * this editor. Keys go through the state's key table, whose outcome is then carried out on the
 * frame or the gallery. Pointer events only serve to end a drag; apart from a handled key, each
 * event goes on to its receiver.
 */
#include "ui/editor_page/editor_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QTextEdit>
#include <QWindow>

#include "ui/editor/editor_frame.h"
#include "ui/gallery/editor_drag.h"
#include "ui/gallery/gallery_widget.h"

namespace sorvia::ui {

EditorKey editorKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Escape: return EditorKey::escape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return EditorKey::enter;
    case Qt::Key_Backspace: return EditorKey::backspace;
    case Qt::Key_Left: return EditorKey::left;
    case Qt::Key_Right: return EditorKey::right;
    case Qt::Key_Up: return EditorKey::up;
    case Qt::Key_Down: return EditorKey::down;
    case Qt::Key_Home: return EditorKey::home;
    case Qt::Key_End: return EditorKey::end;
    case Qt::Key_F2: return EditorKey::f2;
    case Qt::Key_Z: return EditorKey::z;
    case Qt::Key_Y: return EditorKey::y;
    case Qt::Key_X: return EditorKey::x;
    case Qt::Key_V: return EditorKey::v;
    case Qt::Key_A: return EditorKey::a;
    case Qt::Key_Delete: return EditorKey::del;
    default: return EditorKey::other;
  }
}

// The walk goes up the parents because the focus may sit on an inner part of a field. It tests the
// window itself and then stops, so a dialog's owner does not count. With no focused widget the
// answer is false.
bool takesTyping(const QWidget* focused) {
  for (const QWidget* w = focused; w; w = w->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
      return true;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) return true;
    if (w->isWindow()) break;
  }
  return false;
}

std::int64_t pointerOf(const QInputDevice* device, int pointId) {
  if (!device || device->type() == QInputDevice::DeviceType::Mouse) return 0;
  // Apart from the mouse's 0: the device in the high bits, its point in the low ones.
  return 1 + ((device->systemId() & 0x3FFFFFFF) << 32) + static_cast<std::uint32_t>(pointId);
}

EditorInput::EditorInput(FinishEditor& editor, GalleryWidget& gallery)
    : QObject(&editor), editor_(editor), controller_(&editor.controller()), gallery_(&gallery) {
  setObjectName(QStringLiteral("editor-input"));
  // The filter sits on the application because presses go to the widgets inside the editor, and a
  // filter on the editor alone would miss those they accept.
  qApp->installEventFilter(this);
}

EditorInput::~EditorInput() {
  // The application may already be gone when the editor is destroyed late, hence the test.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool EditorInput::eventFilter(QObject* watched, QEvent* event) {
  // Called for every event of the program: the type decides first, cheaply.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
      break;
    default:
      return false;
  }
  // While the editor is taken down its widgets still send events; the controller goes first.
  if (!controller_ || controller_->disposed()) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      // Qt offers a key press that a child ignored to its parent in turn, so keys from inside the
      // editor arrive here once nothing below took them. Only this case can return true, which
      // keeps the key from going further.
      return watched == &editor_ && key(static_cast<QKeyEvent&>(*event));
    case QEvent::Hide:
      // An editor that is hidden in the middle of a drag gets no more moves over it to end that
      // drag.
      if (watched == &editor_) cancelDrag();
      return false;
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      // The release that should have ended the drag was lost.
      if (controller_->state().dragging && move->buttons() == Qt::NoButton && over(watched, move->scenePosition())) {
        cancelDrag();
      }
      return false;
    }
    case QEvent::TouchBegin:
    // A second finger going down arrives as an update with one point newly pressed, so looking at
    // the begin event alone would miss it. Points that only moved or rest are skipped.
    case QEvent::TouchUpdate: {
      auto* touch = static_cast<QTouchEvent*>(event);
      for (const QEventPoint& point : touch->points()) {
        if (point.state() == QEventPoint::Pressed && over(watched, point.scenePosition())) {
          pressed(pointerOf(touch->pointingDevice(), point.id()));
        }
      }
      return false;
    }
    // The second press of a double click comes as its own event type, which is why it is let
    // through above beside the plain press.
    default: {
      // A mouse button or a pen going down: one point.
      auto* press = static_cast<QSinglePointEvent*>(event);
      if (over(watched, press->scenePosition())) pressed(pointerOf(press->pointingDevice(), press->point(0).id()));
      return false;
    }
  }
}

bool EditorInput::over(QObject* watched, QPointF windowPos) const {
  if (watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // isAncestorOf holds only within one window, so a dialog opened from the editor does not count
    // as part of it.
    return widget == &editor_ || editor_.isAncestorOf(widget);
  }
  // Moves over widgets that do not track the mouse, and touches on widgets that take none, are
  // seen only by the window.
  QWidget* window = editor_.window();
  if (watched != window->windowHandle()) return false;
  return editor_.rect().contains(editor_.mapFrom(window, windowPos.toPoint()));
}

// One press can pass here more than once, for the window and then for the widgets it is handed to,
// with the same pointer number each time.
void EditorInput::pressed(std::int64_t pointer) {
  // The pointer is remembered without a rebuild: nothing shows it.
  if (controller_->state().pointerPressed(pointer)) cancelDrag();
}

void EditorInput::cancelDrag() {
  // The flag is tested first because of() would otherwise create a session just to cancel nothing.
  if (controller_->state().dragging) EditorDragSession::of(*controller_).cancel();
}

bool EditorInput::key(QKeyEvent& event) {
  const EditorKey key = editorKeyOf(event.key());
  // While a field has the focus its keys are left alone, so Backspace or Ctrl+Z there edits the
  // text and not the pages.
  if (key == EditorKey::other || takesTyping(QApplication::focusWidget())) return false;
  const KeyModifiers modifiers = keyModifiersOf(event.modifiers());
  // The state changes inside update and only names what else is to be done; the request is carried
  // out after update has returned, since it may open dialogs or close the editor.
  const KeyOutcome outcome =
      controller_->update([key, modifiers](FinishEditorState& state) { return state.key(key, modifiers); });
  if (!outcome.handled) return false;
  event.accept();
  // Closing may destroy this object, so no member may be touched after this call.
  carryOut(outcome);
  return true;
}

void EditorInput::carryOut(const KeyOutcome& outcome) {
  switch (outcome.request) {
    case KeyRequest::none: break;
    case KeyRequest::cancelDrag: cancelDrag(); break;
    case KeyRequest::close:
      // The frame's way out; it may take the editor down, so nothing follows it.
      if (controller_->state().canClose() && editor_.onClose) editor_.onClose();
      break;
    case KeyRequest::openViewer:
      if (gallery_) gallery_->openViewer(outcome.photoId);
      break;
    case KeyRequest::renamePage:
      // Builds the same outcome a menu choice would give, so the key and the menu share one way to
      // rename a page.
      if (gallery_) {
        MenuOutcome rename;
        rename.request = MenuRequest::renamePage;
        rename.page = outcome.index;
        gallery_->follow(rename);
      }
      break;
    case KeyRequest::scrollToTop:
      if (gallery_) gallery_->grid()->scrollToTop();
      break;
    case KeyRequest::scrollTo:
      if (gallery_) gallery_->grid()->ensureVisible(outcome.index);
      break;
  }
}

// Not a leak: the new object is a child of the editor and is deleted with it. Neither pointer may
// be null, as both are dereferenced here.
void installEditorInput(FinishEditor* editor, GalleryWidget* gallery) { new EditorInput(*editor, *gallery); }

}  // namespace sorvia::ui
