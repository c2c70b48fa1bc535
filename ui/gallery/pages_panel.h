#pragma once
// The finish editor's pages panel: the All photos and Rejected rows, one card per page with
// its thumbnail strip, and the output-folder note. Built from the editor's state on every
// change. Only the cards in sight are widgets, taken from a pool as the list scrolls; the rest
// are their heights and, for a screen reader, the list's items. A change redraws only the
// cards in sight whose page changed, so a long list costs what is shown.
//
// Drags reach the panel by position (dragHover, dropAt), from its own strips and cards or from
// the gallery; every drop goes through the editor state's page operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "ui/editor/editor_controller.h"
#include "ui/gallery/editor_drag.h"
#include "ui/gallery/pages_panel_state.h"

class QAbstractScrollArea;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace sorvia::ui {

namespace pages_detail {
class PanelRow;
class PageCardWidget;
class StripWidget;
class LiftedCard;
class CardList;
enum class CardHover;
}  // namespace pages_detail

class PagesPanel : public QWidget, public EditorDropTarget {
  Q_OBJECT

 public:
  // screen: what dialogs and menus cover (the editor's window or screen).
  PagesPanel(FinishEditorController& editor, QWidget* screen, QWidget* parent = nullptr);
  ~PagesPanel() override;

  // Beside the gallery the page list scrolls by itself and has the auto-scroll edges; below
  // it the list takes its natural height.
  void setWide(bool wide);
  bool wide() const { return wide_; }
  // Without a Rejected toggle of the host's own, the panel shows the Rejected row.
  void setBinRowShown(bool shown);

  // A drag at pos (panel coordinates): whether a drop there would be taken. Hover marks follow.
  bool dragHover(QPoint pos, const EditorDragPayload& drag);
  void dragLeave();
  // Drops where the drag last hovered (else at pos); false when nothing there takes it.
  bool dropAt(QPoint pos, const EditorDragPayload& drag);
  // Ends a running drag without a drop: Esc, a lost release, the application hidden.
  void cancelDrag();

  DropAnswer editorDragMove(const EditorDragPayload& payload, QPoint local) override {
    return dragHover(local, payload) ? DropAnswer::take : DropAnswer::refuse;
  }
  void editorDragLeave() override;
  void editorDrop(const EditorDragPayload& payload, QPoint local) override { dropAt(local, payload); }

  // Auto-scroll of the page list: -1 up, +1 down, 0 stops.
  void setAutoScroll(double speed);
  double autoScrollSpeed() const { return autoScrollSpeed_; }
  int pageListOffset() const;

  // The card being dragged as it is drawn lifted, scaled about its centre; none between drags.
  QWidget* liftedCard() const;
  double liftedScale() const;

  // Custom-painted parts by key: "page-<i>-thumbs" and the strip photos "page-<i>-photo-<id>".
  QString keyAt(QPoint pos) const;
  QRect rectForKey(const QString& key) const;

 signals:
  // A strip press hands the keyboard focus to the gallery.
  void galleryFocusRequested();
  // After the frame: the gallery brings the item at this index into view.
  void ensureVisibleRequested(qint64 galleryIndex);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class pages_detail::PageCardWidget;
  friend class pages_detail::PanelRow;
  friend class pages_detail::StripWidget;
  friend class pages_detail::LiftedCard;
  friend class pages_detail::CardList;

  struct Target {
    pages::DropTarget target;
    std::int64_t page = 0;
  };

  void refresh();
  // A screen reader following the list hears of the cards out of sight that change: before the
  // new view replaces the old, of the ones that go; after, of the ones added, renamed, described
  // anew or (un)checked. shownBefore: the pages whose cards were widgets before.
  void tellReadersOfGoing(std::size_t count);
  void tellReadersOfChanges(const std::vector<pages::PageCardView>& before, const std::vector<std::int64_t>& shownBefore);
  void placeCards();
  // The cards' places in the list at its width, then the widgets of the cards in sight.
  void layoutCards();
  void showCardsInSight();
  void measureHeaders();
  int cardHeight(const pages::PageCardView& card, int width) const;
  int listHeight(int width) const;
  // The card widget of a page in sight, else none.
  pages_detail::PageCardWidget* cardWidget(std::int64_t page) const;
  // Scrolls the list (or the editor, below the gallery) until the page's card is in sight.
  pages_detail::PageCardWidget* bringIntoSight(std::int64_t page);
  // Tab and Shift+Tab from a card's last or first control go on to the next card in the list
  // even when it is out of sight; false when the move leaves the cards.
  bool moveFocusAcrossCards(bool next);
  void focusCardControl(QWidget* control, Qt::FocusReason reason);
  // The keyboard's way into the cards from elsewhere: the first card in sight for Tab, the
  // last for Shift+Tab.
  void enterCards(Qt::FocusReason reason);
  // Follows the scroll area the list shows through: the list's own beside the gallery, the
  // editor's below it.
  void watchScroller();
  std::optional<Target> targetAt(QPoint pos) const;
  // Where the page list shows, in panel coordinates.
  QRect listViewport() const;
  void markHover(const std::optional<Target>& target, const EditorDragPayload* drag);

  // From the cards and strips.
  void openPage(std::int64_t page);
  void toggleStrip(std::int64_t page);
  void stripPressed(std::int64_t page, const std::string& photo, Qt::KeyboardModifiers modifiers);
  // Drags from a strip photo (pressedPhoto) or a card's header (a page).
  void beginDrag(QWidget* source, std::optional<std::int64_t> page, const std::string& pressedPhoto, QPoint globalPos);
  void moveDrag(QPoint globalPos);
  void releaseDrag(QPoint globalPos);
  void dragEnded();
  QPixmap photosGhost(const PhotoIds& photos) const;
  QCoro::Task<> openPageMenu(std::int64_t page, QPoint globalPos);
  QCoro::Task<> openSizeMenu(QPoint globalPos);
  QCoro::Task<> renamePage(std::int64_t page);
  QString thumbPath(const std::string& photo) const;
  FinishEditorController& editor_;
  QPointer<QWidget> screen_;
  bool wide_ = true;
  bool binRowShown_ = true;
  pages::PanelView view_;
  ViewSize stripSize_ = ViewSize::small;
  bool pruneQueued_ = false;

  pages_detail::PanelRow* allRow_ = nullptr;
  pages_detail::PanelRow* binRow_ = nullptr;
  QLabel* empty_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  pages_detail::CardList* list_ = nullptr;
  QLabel* outputNote_ = nullptr;
  // The widgets of the cards in sight, in page order, and unbound ones to reuse.
  std::vector<pages_detail::PageCardWidget*> cards_;
  std::vector<pages_detail::PageCardWidget*> spare_;
  pages_detail::PageCardWidget* sample_ = nullptr;
  // Every card's top and height in the list at listWidth_.
  std::vector<int> cardTops_;
  std::vector<int> cardHeights_;
  int listWidth_ = -1;
  // A card's header with and without a status chip.
  int headerHeight_[2] = {0, 0};
  // The page whose card a drag started from keeps its widget until the drag ends.
  std::optional<std::int64_t> pinned_;
  bool movingFocus_ = false;
  QPointer<QAbstractScrollArea> scroller_;
  QMetaObject::Connection scrolled_;
  // What a drag marks on the cards, for the ones that come into sight while it runs.
  std::optional<std::int64_t> hoverPage_;
  pages_detail::CardHover hoverKind_{};
  PhotoIdSet draggedPhotos_;
  // The card being dragged, drawn lifted; none between drags.
  QPointer<pages_detail::LiftedCard> lifted_;

  QPointer<EditorDragSession> session_;
  // Where the drag was last over the panel; the drop lands there.
  std::optional<Target> hovered_;
  double autoScrollSpeed_ = 0;
  std::unique_ptr<kit::Timer> autoScrollTimer_;
};

}  // namespace sorvia::ui
