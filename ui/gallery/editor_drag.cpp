/*
 * Runs drags of photos or pages inside the editor and converts their payload to and from JSON. One
 * session hangs on each controller; widgets register as targets, then a drag goes through start,
 * any number of moves, and release or cancel. Each move asks the targets under the pointer,
 * innermost first, and remembers who was told and who accepted. The payload marks a running drag:
 * when it is empty, move, release and cancel do nothing. The state's dragging flag follows it for
 * the rest of the editor.
 */
#include "ui/gallery/editor_drag.h"

#include <algorithm>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include "ui/editor/editor_controller.h"

namespace sorvia::ui {
namespace {

constexpr char kSessionName[] = "editor-drag-session";

// Integers travel as JSON numbers; anything that is not a whole number in range is refused.
std::optional<std::int64_t> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  const auto whole = static_cast<std::int64_t>(number);
  // Casting back exposes fractions: 2.5 becomes 2, which differs, so it is refused. 1000000 still
  // passes and 1000001 does not. Negative numbers pass here, and the callers turn them away.
  if (static_cast<double>(whole) != number || whole < -1000000 || whole > 1000000) return std::nullopt;
  return whole;
}

}  // namespace

// Two photos "a" and "b" dragged from page 2 give {"from":2,"photos":["a","b"]}, and page 3 gives
// {"page":3}. The key "from" is left out when there is no source page.
QByteArray encodeEditorDrag(const EditorDragPayload& payload) {
  QJsonObject object;
  if (const auto* photos = std::get_if<DragPhotos>(&payload)) {
    QJsonArray ids;
    for (const auto& id : photos->photos) ids.append(QString::fromStdString(id));
    object.insert("photos", ids);
    if (photos->sourcePage) object.insert("from", static_cast<double>(*photos->sourcePage));
  } else {
    object.insert("page", static_cast<double>(std::get<DragPage>(payload).index));
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<EditorDragPayload> decodeEditorDrag(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  // Returned as built, never moved: GCC 12 misreads a variant moved out through an optional.
  if (object.contains("page")) {
    const auto index = wholeNumber(object.value("page"));
    // The size test refuses a document that carries "page" along with anything else, so a payload
    // is never both kinds at once.
    if (!index || *index < 0 || object.size() != 1) return std::nullopt;
    return std::optional<EditorDragPayload>(std::in_place, std::in_place_type<DragPage>, DragPage{*index});
  }
  if (!object.value("photos").isArray()) return std::nullopt;
  DragPhotos photos;
  for (const auto& id : object.value("photos").toArray()) {
    if (!id.isString()) return std::nullopt;
    photos.photos.push_back(id.toString().toStdString());
  }
  if (object.contains("from")) {
    photos.sourcePage = wholeNumber(object.value("from"));
    if (!photos.sourcePage || *photos.sourcePage < 0) return std::nullopt;
  }
  // Counts the keys to refuse unknown ones: exactly two with a source page, otherwise only
  // "photos". An empty photos array is accepted.
  if (object.size() != (photos.sourcePage ? 2 : 1)) return std::nullopt;
  return std::optional<EditorDragPayload>(std::in_place, std::in_place_type<DragPhotos>, std::move(photos));
}

// Finds the session by name among the controller's direct children and creates it on first use, so
// all callers share one. The controller owns it.
EditorDragSession& EditorDragSession::of(FinishEditorController& editor) {
  if (auto* found = editor.findChild<EditorDragSession*>(kSessionName, Qt::FindDirectChildrenOnly)) return *found;
  return *new EditorDragSession(editor);
}

EditorDragSession::EditorDragSession(FinishEditorController& editor) : QObject(&editor), editor_(editor) {
  setObjectName(kSessionName);
  // A window that loses the pointer to another application never sees the release.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) cancel();
  });
}

// The ghost belongs to a window that may have been destroyed first. The guarded pointer is then
// null, and deleting null does nothing.
EditorDragSession::~EditorDragSession() { delete ghost_.data(); }

void EditorDragSession::addTarget(QWidget* widget, EditorDropTarget* target) {
  // Removing first keeps one entry per widget: registering again replaces the old target. It also
  // clears out entries whose widget has died.
  removeTarget(widget);
  targets_.push_back({widget, target});
}

// The target is a bare pointer and is trusted as long as its widget lives, so a target that dies
// sooner must be removed here. It is also taken off the hovered list, so it gets no leave call
// afterwards.
void EditorDragSession::removeTarget(QWidget* widget) {
  auto gone = [widget](const Registered& r) { return !r.widget || r.widget == widget; };
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), gone), targets_.end());
  hovered_.erase(std::remove_if(hovered_.begin(), hovered_.end(), gone), hovered_.end());
}

bool EditorDragSession::start(EditorDragPayload payload, QWidget* source, const QPixmap& ghost, QPoint ghostOffset,
                              QPoint globalPos) {
  // A second start, for instance by another finger, is refused and leaves the running drag as it
  // is.
  if (payload_) return false;
  payload_ = std::move(payload);
  source_ = source;
  ghostOffset_ = ghostOffset;
  if (source && !ghost.isNull()) {
    auto* label = new QLabel(source->window());
    label->setObjectName("drag-ghost");
    // The ghost lies under the pointer for the whole drag, so without this it would receive the
    // mouse events meant for the widgets below.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setPixmap(ghost);
    label->resize(ghost.deviceIndependentSize().toSize());
    ghost_ = label;
    label->show();
    label->raise();
  }
  editor_.update([](FinishEditorState& state) { state.dragging = true; });
  // Tells the targets at the starting point at once. One of them may cancel the drag here, and
  // start still returns true.
  move(globalPos);
  return true;
}

std::vector<EditorDragSession::Registered> EditorDragSession::targetsAt(QPoint globalPos) const {
  std::vector<Registered> out;
  for (const auto& r : targets_) {
    if (!r.widget || !r.widget->isVisible()) continue;
    const QPoint local = r.widget->mapFromGlobal(globalPos);
    // The visible region leaves out what parents clip away, so a tile scrolled out of its area is
    // not found at that point.
    if (r.widget->visibleRegion().contains(local)) out.push_back(r);
  }
  // A target inside another is deeper in the tree, and is asked first.
  auto depth = [](const QWidget* w) {
    int d = 0;
    for (; w; w = w->parentWidget()) ++d;
    return d;
  };
  // With a panel at depth 3 and a tile in it at depth 5, the tile comes first. Targets of equal
  // depth keep the order in which they were registered.
  std::stable_sort(out.begin(), out.end(),
                   [&](const Registered& a, const Registered& b) { return depth(a.widget) > depth(b.widget); });
  return out;
}

void EditorDragSession::move(QPoint globalPos) {
  if (!payload_) return;
  if (ghost_) {
    QWidget* window = ghost_->parentWidget();
    ghost_->move(window->mapFromGlobal(globalPos) + ghostOffset_);
    ghost_->raise();
  }
  // Innermost first; the first that takes or refuses ends the walk, as outer targets then stay
  // quiet: a panel must not take what the tile over it refused.
  std::vector<Registered> told;
  QPointer<QWidget> accepting;
  for (const auto& r : targetsAt(globalPos)) {
    told.push_back(r);
    const DropAnswer answer = r.target->editorDragMove(*payload_, r.widget->mapFromGlobal(globalPos));
    if (!payload_) return;  // the target cancelled the drag
    // Stays null if the walk ends in a refusal or with passes alone, and a release there drops
    // nothing.
    if (answer == DropAnswer::take) accepting = r.widget;
    if (answer != DropAnswer::pass) break;
  }
  for (const auto& was : hovered_) {
    // Leaves go only to targets told last time and not this time. If the panel was hovered and the
    // pointer reaches a tile that takes the drop, only the tile is told now, so the panel gets its
    // leave.
    const bool still = std::any_of(told.begin(), told.end(), [&](const Registered& r) { return r.widget == was.widget; });
    if (!still && was.widget) was.target->editorDragLeave();
  }
  hovered_ = std::move(told);
  accepting_ = accepting;
}

void EditorDragSession::release(QPoint globalPos) {
  if (!payload_) return;
  // Asks the targets again at the release point, since the last move may have been elsewhere. A
  // target may cancel during this, hence the second payload test.
  move(globalPos);
  if (!payload_) return;
  // Copied because finish empties the member before the drop is made.
  const EditorDragPayload payload = *payload_;
  QPointer<QWidget> target = accepting_;
  EditorDropTarget* drop = nullptr;
  for (const auto& r : hovered_) {
    if (r.widget && r.widget == target) drop = r.target;
  }
  // Worked out before the drag ends, since leaving and finishing may change the layout and shift
  // the target.
  const QPoint local = target ? target->mapFromGlobal(globalPos) : QPoint();
  leaveAll();
  finish();
  // The drop runs after the drag has ended, so the edit it makes is drawn without the drag.
  if (drop && target) drop->editorDrop(payload, local);
}

void EditorDragSession::cancel() {
  if (!payload_) return;
  leaveAll();
  finish();
}

void EditorDragSession::leaveAll() {
  // The list is emptied before any target is called, so one that calls back into the session finds
  // nothing hovered and no leave is sent twice.
  auto hovered = std::move(hovered_);
  hovered_.clear();
  accepting_.clear();
  for (const auto& r : hovered) {
    if (r.widget) r.target->editorDragLeave();
  }
}

void EditorDragSession::finish() {
  // Cleared before the state update and the signal, so a cancel coming from either finds no drag
  // and returns at once.
  payload_.reset();
  source_.clear();
  delete ghost_.data();
  editor_.update([](FinishEditorState& state) { state.dragging = false; });
  emit ended();
}

}  // namespace sorvia::ui
