/*
 * Presents the tiles of the gallery grid to assistive tools as a list of items and carries out the
 * actions they ask for. Items are addressed by their index in items_, and a key built from the
 * photo id or page number finds a tile again through a map that is filled on demand. Rectangles
 * and hit tests convert between the view and the grid's content by way of the viewport's position.
 * Actions change the editor state through clickPhoto, pressFolder and openFolder.
 */
#include "ui/gallery/gallery_accessible.h"

#include <QAccessibleActionInterface>

#include "ui/gallery/gallery_widget.h"

namespace sorvia::ui {
namespace {

using Action = QAccessibleActionInterface;

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The prefix keeps the two kinds apart: a photo with id "3" becomes "photo-3", page 3 becomes
// "folder-3".
QString galleryItemKey(const GalleryItem& item) {
  if (const auto* id = std::get_if<std::string>(&item)) return QStringLiteral("photo-") + text(*id);
  return QStringLiteral("folder-%1").arg(std::get<std::int64_t>(item));
}

int GalleryGridView::accessibleItemCount() const { return static_cast<int>(items_.size()); }

QString GalleryGridView::accessibleItemKey(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return {};
  return galleryItemKey(items_[static_cast<std::size_t>(index)]);
}

int GalleryGridView::accessibleItemIndex(const QString& key) const {
  // An empty map means not built yet, so code that changes items_ has to clear it or lookups
  // return old indices.
  if (accessibleIndex_.isEmpty()) {
    for (std::size_t i = 0; i < items_.size(); ++i) accessibleIndex_.insert(galleryItemKey(items_[i]), static_cast<int>(i));
  }
  return accessibleIndex_.value(key, -1);
}

int GalleryGridView::accessibleItemAt(QPoint local) const {
  const auto index = grid_.itemAt(toContent(local - viewport()->pos()));
  // The size test covers a grid laid out for more tiles than items_ holds.
  return index && static_cast<std::size_t>(*index) < items_.size() ? static_cast<int>(*index) : -1;
}

int GalleryGridView::accessibleCurrentItem() const {
  const auto& cursor = state().cursor;
  // A cursor on a tile that is not among the items gives -1.
  return cursor ? accessibleItemIndex(galleryItemKey(*cursor)) : -1;
}

kit::AccessibleItem GalleryGridView::accessibleItem(int index) const {
  kit::AccessibleItem item;
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return item;
  const FinishEditorState& s = state();
  const GalleryItem& shown = items_[static_cast<std::size_t>(index)];
  item.rect = toViewport(grid_.tileRect(index)).translated(viewport()->pos());
  item.selectable = true;
  item.current = s.cursor == shown;
  item.enabled = true;
  if (const auto* id = std::get_if<std::string>(&shown)) {
    item.name = text(s.name(*id));
    item.selected = s.selected.count(*id) > 0;
    QStringList about;
    if (const auto badge = pageBadge(s, *id)) about << text(*badge);
    if (const SubmissionPhotoV2* entry = s.photo(*id)) {
      if (entry->highlight) about << QStringLiteral("Highlight");
      if (entry->creation) about << QStringLiteral("Creation");
      if (entry->caption && !entry->caption->empty()) about << text(*entry->caption);
    }
    item.description = about.join(QStringLiteral(", "));
    // Open as a double click does; choose as a Ctrl+click does; a plain click; the menu.
    item.actions = {Action::pressAction(), Action::toggleAction(), Action::setFocusAction(), Action::showMenuAction()};
    return item;
  }
  const std::int64_t page = std::get<std::int64_t>(shown);
  // folderNote reads the page from the draft without a range check, so the page count is tested
  // first.
  if (s.draft() && page < static_cast<std::int64_t>(s.draft()->pageCount())) {
    item.name = text(s.draft()->titleOf(page));
    item.description = folderNote(s, page, false).text;
  }
  item.selected = s.selectedPage == page;
  item.actions = {Action::pressAction(), Action::setFocusAction(), Action::showMenuAction()};
  return item;
}

void GalleryGridView::doAccessibleItemAction(int index, const QString& action) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
  FinishEditorController& editor = gallery_.editor();
  // Copied, so the tile stays known whatever the updates below do to items_.
  const GalleryItem item = items_[static_cast<std::size_t>(index)];
  const QPoint menuAt = viewport()->mapToGlobal(toViewport(grid_.tileRect(index)).center());
  ensureVisible(index);
  if (const auto* found = std::get_if<std::string>(&item)) {
    const std::string id = *found;
    if (action == Action::showMenuAction()) return photoMenuAt(id, menuAt);
    // Toggle is passed on as Ctrl, which flips this photo alone; press and focus make it the sole
    // selection.
    const bool toggle = action == Action::toggleAction();
    // A pointer of its own: two actions in a row are never a double click.
    GalleryPointer pointer;
    const QDateTime now = editor.clock().now();
    editor.update([&](FinishEditorState& s) { clickPhoto(s, pointer, id, KeyModifiers{toggle, false, false}, now); });
    gallery_.focusEditor();
    if (action == Action::pressAction()) gallery_.openViewer(id);
    return;
  }
  const std::int64_t page = std::get<std::int64_t>(item);
  if (action == Action::showMenuAction()) return folderMenuAt(page, menuAt);
  // Press and focus both mark the folder first; press then also opens it and starts its content at
  // the top.
  editor.update([page](FinishEditorState& s) { pressFolder(s, page); });
  gallery_.focusEditor();
  if (action == Action::pressAction()) {
    editor.update([page](FinishEditorState& s) { s.openFolder(page); });
    scrollToTop();
  }
}

}  // namespace sorvia::ui
