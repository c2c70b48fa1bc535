#pragma once
// The finish editor's drags: what they carry and how they run. They are the editor's own,
// driven by ordinary mouse events (never QDrag::exec and its nested loop): the widget that
// was pressed keeps the mouse grab and hands every move and the release to the editor's one
// session, which finds the drop target under the pointer. So a gallery tile dropped on the
// pages panel and a strip thumbnail dropped on the gallery meet through the same session.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace sorvia::ui {

class FinishEditorController;

// The one format of the editor's payloads wherever they travel as bytes.
inline constexpr char kEditorDragMime[] = "application/x-sorvia-editor-drag";

// Photos in the order they are moved, and the page they come from (none outside a page).
struct DragPhotos {
  std::vector<std::string> photos;
  std::optional<std::int64_t> sourcePage;
  bool operator==(const DragPhotos&) const = default;
};

// A page being moved.
struct DragPage {
  std::int64_t index = 0;
  bool operator==(const DragPage&) const = default;
};

using EditorDragPayload = std::variant<DragPhotos, DragPage>;

// The payload as bytes of kEditorDragMime, and back; nothing for bytes it did not write.
QByteArray encodeEditorDrag(const EditorDragPayload& payload);
std::optional<EditorDragPayload> decodeEditorDrag(const QByteArray& bytes);

// How a target answers a drag over it.
enum class DropAnswer {
  take,    // a release here drops on this target
  refuse,  // a release here drops nowhere: the targets behind are not asked (a full page tile)
  pass,    // nothing of this target's is here: the target behind answers
};

// A widget that takes drops implements this and registers with the session. Positions are in
// the widget's own coordinates.
class EditorDropTarget {
 public:
  virtual ~EditorDropTarget() = default;
  // The drag is over the target. A target that refuses may still show why (a page tile's
  // "Full").
  virtual DropAnswer editorDragMove(const EditorDragPayload& payload, QPoint local) = 0;
  // The drag left the target, was dropped, or was cancelled.
  virtual void editorDragLeave() = 0;
  virtual void editorDrop(const EditorDragPayload& payload, QPoint local) = 0;
};

// The editor's one drag at a time. Made on first use as a child of the editor's controller, so
// the gallery, the pages panel and the frame's keys and pointer guards share it.
class EditorDragSession : public QObject {
  Q_OBJECT

 public:
  static EditorDragSession& of(FinishEditorController& editor);
  explicit EditorDragSession(FinishEditorController& editor);
  ~EditorDragSession() override;

  // Targets are asked innermost first (a tile's widget before the panel holding it); the first
  // that does not pass decides: it takes the drop or nothing does. A target that goes away is
  // forgotten.
  void addTarget(QWidget* widget, EditorDropTarget* target);
  void removeTarget(QWidget* widget);

  bool active() const { return payload_.has_value(); }
  const EditorDragPayload* payload() const { return payload_ ? &*payload_ : nullptr; }
  QWidget* source() const { return source_; }

  // Starts a drag from source; the state's dragging becomes true in one change, and the ghost
  // follows the pointer at ghostOffset, over the source's window, taking no pointer input.
  // Refused (false) while another drag runs.
  bool start(EditorDragPayload payload, QWidget* source, const QPixmap& ghost, QPoint ghostOffset, QPoint globalPos);
  void move(QPoint globalPos);
  // Drops on the target that accepts it here, if any; the drag ends either way.
  void release(QPoint globalPos);
  // Ends without a drop: Esc, a lost release, a press of another pointer, the application
  // becoming inactive or hidden.
  void cancel();

  // The ghost's widget while a drag runs (for tests and screens).
  QWidget* ghost() const { return ghost_; }

 signals:
  // Once per drag, after dragging became false: dropped or not.
  void ended();

 private:
  struct Registered {
    QPointer<QWidget> widget;
    EditorDropTarget* target = nullptr;
  };
  // Targets under the point, innermost first.
  std::vector<Registered> targetsAt(QPoint globalPos) const;
  void leaveAll();
  void finish();

  FinishEditorController& editor_;
  std::vector<Registered> targets_;
  std::optional<EditorDragPayload> payload_;
  QPointer<QWidget> source_;
  QPointer<QWidget> ghost_;
  QPoint ghostOffset_;
  // Targets that were told of the drag at the last move, and the one that accepted it.
  std::vector<Registered> hovered_;
  QPointer<QWidget> accepting_;
};

}  // namespace sorvia::ui
