#pragma once
// The pages panel's own widgets, shared by its files: the rows and page cards with their strips
// (pages_panel_cards.cpp), the list that gives only the cards in sight a widget
// (pages_panel_list.cpp), the card lifted while it is dragged (pages_panel_drag.cpp) and what a
// screen reader is told of them (pages_panel_accessible.cpp).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "ui/gallery/pages_panel.h"
#include "ui/kit/accessible_items.h"
#include "ui/kit/clock.h"
#include "ui/kit/icons.h"

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace sorvia::kit {
class ElidedLabel;
class ImageCache;
}  // namespace sorvia::kit

namespace sorvia::ui {

class HoverPreview;

namespace pages_detail {

inline constexpr int kPadding = 16;
inline constexpr int kItemGap = 6;
inline constexpr int kStripMargin = 8;
inline constexpr double kItemRadius = 8;

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// Muted or warning text in the colours of the theme in force, so a theme change recolours it.
void setTone(QLabel* label, bool warning);

// The strips' and folders' pictures, decoded once for every editor.
kit::ImageCache& stripCache();
// A strip's picture from the shared cache; one not yet decoded is asked for, and requester
// repaints once it is there.
QImage stripImage(const QString& path, QWidget* requester);
// The height of a strip of count photos at the given inner width.
int stripHeight(int width, std::size_t count, bool open, ViewSize size);

// The part of a row or card header that takes presses; the card's is also its drag handle.
class PressArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void(QMouseEvent*)> onPress, onMove, onRelease;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (onPress) onPress(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (onMove) onMove(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return event->ignore();
    if (onRelease) onRelease(event);
  }
};

// The All photos and Rejected rows.
class PanelRow : public QWidget {
 public:
  PanelRow(PagesPanel& panel, const QString& key, const QString& iconName, kit::ColourSource iconColour,
           const QString& title, const QString& countKey);

  PressArea* press() const { return press_; }
  QLabel* count() const { return count_; }
  void setView(const QString& countText, bool highlighted);
  void setHover(bool accepted);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // The row as one button to a screen reader.
  void makeAccessible(const QString& title);

  PressArea* press_ = nullptr;
  QLabel* count_ = nullptr;
  bool highlighted_ = false;
  bool hover_ = false;
};

// A page's thumbnails: one sideways-scrolling row when closed, wrapping rows when open. Only
// the tiles in view are drawn and asked of the image cache. A screen reader meets the photos
// as a list's items.
class StripWidget : public QWidget, public kit::AccessibleItems {
 public:
  StripWidget(PagesPanel& panel, QWidget* parent);

  HoverPreview* hoverPreview() const { return hover_; }
  // The preview follows the editor: it goes when a drag starts or its photo's image changes.
  void refreshHover();

  std::int64_t page = 0;

  // thumbs: each photo's thumbnail file, empty for none.
  void setPhotos(const PhotoIds& photos, const std::vector<bool>& marked, const std::vector<std::string>& thumbs,
                 bool open, ViewSize size);
  bool open() const { return open_; }
  const PhotoIds& photos() const { return photos_; }
  void setDragged(PhotoIdSet dragged);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return stripHeight(width, photos_.size(), open_, size_); }
  QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }

  // The tile of the photo at position i, in widget coordinates.
  QRectF tileRect(std::size_t i) const;
  std::optional<std::size_t> photoAt(QPointF pos) const;
  double offset() const { return offset_; }
  // A strip given to another page starts at its beginning.
  void resetOffset();

  int accessibleItemCount() const override;
  QString accessibleItemKey(int index) const override;
  int accessibleItemIndex(const QString& key) const override;
  kit::AccessibleItem accessibleItem(int index) const override;
  void doAccessibleItemAction(int index, const QString& action) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::optional<QString> previewPath(const std::string& photo) const;
  void hoverAt(QPointF pos);
  void forgetHover();
  QImage imageFor(std::size_t i);
  void clampOffset();

  PagesPanel& panel_;
  HoverPreview* hover_ = nullptr;
  std::optional<std::string> hoverPhoto_;
  PhotoIds photos_;
  std::vector<bool> marked_;
  std::vector<std::string> thumbs_;
  PhotoIdSet dragged_;
  bool open_ = false;
  ViewSize size_ = ViewSize::small;
  double offset_ = 0;
  double pressOffset_ = 0;
  QPointF pressPos_;
  QPoint pressGlobal_;
  QPoint lastGlobal_;
  std::optional<std::size_t> pressed_;
  std::unique_ptr<kit::Timer> hold_;
  bool scrolling_ = false;
  bool dragStarted_ = false;
};

// The page's folder as the gallery draws it, with up to three of its photos as cards.
class FolderIconView : public QWidget {
 public:
  explicit FolderIconView(QWidget* parent);
  // The thumbnail files of the page's photos, in page order; the first three are drawn.
  void setThumbs(const std::vector<std::string>& thumbs);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<std::string> first_;
};

enum class CardHover { none, accepted, full };

// One page: header (the open press area and reorder handle), status chip, strip toggle, menu
// button, and the strip below.
class PageCardWidget : public QWidget {
 public:
  PageCardWidget(PagesPanel& panel, QWidget* list);

  const pages::PageCardView& view() const { return view_; }
  StripWidget* strip() const { return strip_; }
  QToolButton* menu() const { return menu_; }
  bool shows(const pages::PageCardView& view, ViewSize size) const {
    return bound_ && size == size_ && view == view_;
  }
  // The header's height as its controls now show, not as the layout last cached it.
  int headerHeight() const;

  // The controls Tab stops at, in order.
  std::vector<QWidget*> focusables() const;

  // Back to the pool: nothing names it until it shows a page again.
  void unbind();
  void setView(const pages::PageCardView& view, ViewSize size);
  void setHover(CardHover hover);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QToolButton* iconButton();
  void showCount();
  // The header as one button to a screen reader: open, or its menu.
  void makeAccessible();

  PagesPanel& panel_;
  pages::PageCardView view_;
  ViewSize size_ = ViewSize::small;
  bool bound_ = false;
  CardHover hover_ = CardHover::none;
  QHBoxLayout* header_ = nullptr;
  PressArea* press_ = nullptr;
  FolderIconView* folder_ = nullptr;
  kit::ElidedLabel* title_ = nullptr;
  QWidget* check_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* chip_ = nullptr;
  QToolButton* toggle_ = nullptr;
  QToolButton* menu_ = nullptr;
  StripWidget* strip_ = nullptr;
  QVBoxLayout* stripBox_ = nullptr;
  QPoint pressAt_;
  bool reordering_ = false;
};

// The card being dragged, drawn lifted over the list: a picture of it grown to 102 % about its
// centre with a soft shadow below, both rising from nothing as the lift eases out. It floats on
// the panel, whose padding leaves the growth room, and takes no pointer input.
class LiftedCard : public QWidget {
 public:
  static constexpr double kGrowth = 0.02;
  static constexpr int kRoom = 14;
  static constexpr std::chrono::milliseconds kLift{180};

  LiftedCard(PageCardWidget* card, PagesPanel& panel);

  double scale() const { return 1 + kGrowth * progress_; }
  // Follows the card as the list scrolls under it.
  void place();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<PageCardWidget> card_;
  PagesPanel& panel_;
  QPixmap picture_;
  QImage shadow_;
  double progress_ = 0;
};

// The page list: as tall as every card, with widgets only for the cards in sight. A screen
// reader meets the cards out of sight as the list's items; the ones in sight are widgets.
class CardList : public QWidget, public kit::AccessibleItems {
 public:
  explicit CardList(PagesPanel& panel);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

  int accessibleItemCount() const override;
  QString accessibleItemKey(int index) const override;
  int accessibleItemIndex(const QString& key) const override;
  kit::AccessibleItem accessibleItem(int index) const override;
  // Only the cards out of sight are items, so none is under a point in sight.
  int accessibleItemAt(QPoint) const override { return -1; }
  int accessibleCurrentItem() const override { return -1; }
  void doAccessibleItemAction(int index, const QString& action) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // The page of the index-th card out of sight.
  std::int64_t pageOf(int index) const;

  PagesPanel& panel_;
};

}  // namespace pages_detail
}  // namespace sorvia::ui
