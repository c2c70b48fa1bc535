// The pages panel's menus: each card's page menu, and the size menu a right-click anywhere on
// the panel opens.

#include <QContextMenuEvent>

#include "assets/assets.h"
#include "ui/gallery/pages_panel_dialogs.h"
#include "ui/gallery/pages_panel_parts.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/icons.h"
#include "ui/kit/win_menu.h"

namespace sorvia::ui {

using namespace pages;
using pages_detail::qs;

void PagesPanel::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // The right button pressed during a drag is no gesture of its own: the drag goes on until the
  // left button lets it go.
  if (editor_.state().dragging) return;
  // The position is read from the event here and passed by value, because the menu's flow can
  // still be waiting after this handler has returned and the event is gone.
  kit::startFlow("Size menu", this, openSizeMenu(event->globalPos()));
}

QCoro::Task<> PagesPanel::openPageMenu(std::int64_t page, QPoint globalPos) {
  // Goes null if the panel is destroyed while the menu is up, so after the co_await nothing of the
  // panel may be touched until this has been checked.
  QPointer<PagesPanel> self(this);
  if (editor_.state().busy()) co_return;
  const kit::MenuColors colours = kit::menuColors(this);
  std::vector<kit::WinMenuItem> items;
  for (const PageMenuEntry& entry : pageMenu(editor_.state(), page)) {
    if (entry.value.empty()) {
      items.push_back(kit::winMenuDivider(this));
      continue;
    }
    const QColor tint = entry.danger ? colours.error : colours.onSurface;
    kit::WinMenuItem item = kit::winMenuItem(this, kit::tintedIcon(assets::kIconFolder, qs(entry.icon), tint),
                                             qs(entry.label), qs(entry.value));
    item.danger(entry.danger).checked(entry.checked);
    if (!entry.key.empty()) item.key(qs(entry.key));
    items.push_back(std::move(item));
  }
  auto choosing = kit::showWinMenu<QString>(screen_ ? screen_.data() : this, globalPos, std::move(items));
  const std::optional<QString> chosen = co_await choosing;
  // The order counts: editor_ is a member, so it is read only once self is known to be alive. With
  // no choice the flow ends and the state stays as it was.
  if (!self || !chosen || editor_.disposed()) co_return;
  const std::string value = chosen->toStdString();
  // The choice acts on the state as it is now, not as it was when the entries were built. Renaming
  // comes back as an outcome because it has to await a dialog, which this plain lambda cannot do.
  const pages::MenuOutcome outcome =
      editor_.update([&](FinishEditorState& state) { return choosePageMenu(state, page, value); });
  if (outcome == pages::MenuOutcome::renamePage) co_await renamePage(page);
}

QCoro::Task<> PagesPanel::renamePage(std::int64_t page) {
  QPointer<PagesPanel> self(this);
  auto renaming = renamePageFlow(&editor_, screen_ ? screen_.data() : this, page);
  const bool renamed = co_await renaming;
  if (self && renamed) emit galleryFocusRequested();
}

QCoro::Task<> PagesPanel::openSizeMenu(QPoint globalPos) {
  QPointer<PagesPanel> self(this);
  const kit::MenuColors colours = kit::menuColors(this);
  std::vector<kit::WinMenuItem> items;
  for (const SizeMenuEntry& entry : sizeMenu()) {
    kit::WinMenuItem item = kit::winMenuItem(this, kit::tintedIcon(assets::kIconFolder, qs(entry.icon), colours.onSurface),
                                             qs(entry.label), static_cast<int>(entry.size));
    item.checked(entry.checked).key(qs(entry.key));
    items.push_back(std::move(item));
  }
  auto choosing = kit::showWinMenu<int>(screen_ ? screen_.data() : this, globalPos, std::move(items));
  const std::optional<int> chosen = co_await choosing;
  if (!self || !chosen || editor_.disposed()) co_return;
  // Undoes the cast to int made when the items were built; the values come from sizeMenu, so the
  // result is one of its four sizes.
  const auto size = static_cast<ViewSize>(*chosen);
  // stripSize is static, so the lambda ignores the state it is given and the new size holds for
  // every FinishEditorState.
  editor_.update([size](FinishEditorState&) { FinishEditorState::stripSize = size; });
}

}  // namespace sorvia::ui
