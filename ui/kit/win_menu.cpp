/*
 * Shows a popup menu in the window's overlay and gives one answer through a Deferred. openWinMenu
 * builds a WinMenuPopup over the whole overlay, which puts a drawn panel on itself with a widget
 * for each item, takes its width from the rows and its place from placeMenu. The panel lets the
 * mouse through, so the popup handles pointer and keys alike and keeps one current row for both. A
 * choice or a dismissal settles result_, gives the focus back and takes the popup down. Colours
 * come from the theme's pair once set, else from the palette.
 */
#include "ui/kit/win_menu.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "ui/kit/accessible_items.h"
#include "ui/kit/icons.h"
#include "ui/kit/overlay_host.h"

namespace sorvia::kit {

namespace m = menu_metrics;

namespace {
// Judged by the window colour's lightness (0 to 255) in the context's own palette, or the
// application's when context is null.
bool isDark(const QWidget* context) {
  const QPalette palette = context ? context->palette() : QApplication::palette();
  return palette.color(QPalette::Window).lightness() < 128;
}

// Empty until setMenuColors writes through the returned reference; first is the light set, second
// the dark one. Being a function's static, it is built on first use.
std::optional<std::pair<MenuColors, MenuColors>>& themeColors() {
  static std::optional<std::pair<MenuColors, MenuColors>> colors;
  return colors;
}

MenuColors paletteColors(const QWidget* context) {
  const QPalette palette = context ? context->palette() : QApplication::palette();
  const bool dark = isDark(context);
  MenuColors colors;
  colors.surface = palette.color(QPalette::Base);
  colors.onSurface = palette.color(QPalette::WindowText);
  colors.onSurfaceVariant = palette.color(QPalette::PlaceholderText);
  colors.error = dark ? QColor(0xFFFFB4AB) : QColor(0xFFBA1A1A);
  colors.disabled = colors.onSurface;
  colors.disabled.setAlphaF(0.38f);
  colors.primary = palette.color(QPalette::Highlight);
  colors.edge = dark ? QColor(0xFF2B2938) : QColor(0xFFE4E2F0);
  return colors;
}

// A pixel size, because the row height is fixed in pixels too. Rows measure and paint with this
// same font, so the width reckoned beforehand fits what is drawn.
QFont labelFont(const QWidget* context) {
  QFont font = context ? context->font() : QApplication::font();
  font.setPixelSize(14);
  return font;
}

QFont shortcutFont(const QWidget* context) {
  QFont font = context ? context->font() : QApplication::font();
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  return font;
}

// The points are fractions of the box, so the mark scales with it: in an 18 pixel box it runs from
// about (3, 9) down to (7, 13) and up to (15, 5). The painter must come without a brush, or the
// open path would be filled.
void drawCheck(QPainter& painter, const QRectF& box, const QColor& colour) {
  QPainterPath path;
  path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
  path.lineTo(box.left() + box.width() * 0.40, box.top() + box.height() * 0.74);
  path.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.28);
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
}
}  // namespace

// The result is a copy, and items and panel keep their own, so a menu already open does not change
// when the theme sets new colours.
MenuColors menuColors(const QWidget* context) {
  if (const auto& set = themeColors()) return isDark(context) ? set->second : set->first;
  return paletteColors(context);
}

void setMenuColors(const MenuColors& light, const MenuColors& dark) { themeColors() = std::pair(light, dark); }

WinMenuShape winMenuShape(const QWidget* context) { return WinMenuShape{8, menuColors(context).edge}; }

QColor menuItemForeground(const MenuColors& colors, bool danger, bool enabled) {
  if (!enabled) return colors.disabled;
  return danger ? colors.error : colors.onSurface;
}

// The +1 terms are there because QRect::right() is the last column inside. With bounds 800 wide
// from 0, a menu 230 wide and an anchor at x = 700, 930 is past 800, so the menu flips to x = 471
// and its last column lies on the anchor.
QRect placeMenu(QSize size, QPoint anchor, const QRect& bounds) {
  QPoint corner = anchor;
  if (corner.x() + size.width() > bounds.right() + 1) corner.setX(anchor.x() - size.width() + 1);
  if (corner.y() + size.height() > bounds.bottom() + 1) corner.setY(anchor.y() - size.height() + 1);
  // Where neither side fits, stay inside, starting at the top-left edge.
  corner.setX(std::max(bounds.left(), std::min(corner.x(), bounds.right() + 1 - size.width())));
  // The outer max wins when the menu is larger than bounds: the upper limit then falls before the
  // top edge, and the menu starts at the edge with its size cut to bounds.
  corner.setY(std::max(bounds.top(), std::min(corner.y(), bounds.bottom() + 1 - size.height())));
  return QRect(corner, size.boundedTo(bounds.size()));
}

// Works inwards from the right edge, and the label gets what remains. A checked row of 230 x 38
// with a shortcut 40 wide has its shortcut at x = 176, its check at 134, its icon at 14 and its
// label from 44 to 122, 78 wide. naturalWidth adds up the same sizes, so a change here must be
// made there too.
WinMenuRowParts menuRowParts(QSize row, bool checked, int shortcutWidth) {
  WinMenuRowParts p;
  const int mid = row.height() / 2;
  int right = row.width() - m::kPadding;
  if (shortcutWidth > 0) {
    p.shortcut = QRect(right - shortcutWidth, 0, shortcutWidth, row.height());
    right -= shortcutWidth + m::kShortcutGap;
  }
  if (checked) {
    p.check = QRect(right - m::kIcon, mid - m::kIcon / 2, m::kIcon, m::kIcon);
    right -= m::kIcon + m::kCheckGap;
  }
  p.icon = QRect(m::kPadding, mid - m::kIcon / 2, m::kIcon, m::kIcon);
  const int labelLeft = p.icon.right() + 1 + m::kIconGap;
  p.label = QRect(labelLeft, 0, std::max(0, right - labelLeft), row.height());
  return p;
}

int nextEnabledRow(const std::vector<bool>& enabled, int current, int step) {
  const int count = static_cast<int>(enabled.size());
  if (count == 0) return -1;
  // With no current row the search starts just outside the list, so that the first step lands on
  // row 0 going down or on the last row going up.
  int row = current < 0 ? (step > 0 ? -1 : count) : current;
  for (int tried = 0; tried < count; ++tried) {
    // The added count keeps the index from going negative: in three rows, one step up from 0 gives
    // -1, then 2. The loop makes count tries, so it comes back to the current row last and returns
    // it if it is the sole enabled one.
    row = ((row + step) % count + count) % count;
    if (enabled[static_cast<size_t>(row)]) return row;
  }
  return -1;
}

// One row, painted; its objectName is the row's key.
class WinMenuRow : public QWidget {
 public:
  WinMenuRow(WinMenuItem item, const QWidget* context, QWidget* parent)
      : QWidget(parent), item_(std::move(item)), label_(labelFont(context)), shortcut_(shortcutFont(context)) {
    if (!item_.keyName().isEmpty()) setObjectName(item_.keyName());
    // A divider stays disabled even if its item was switched on afterwards, so the popup's checks
    // of isEnabled() pass over it.
    setEnabled(item_.isEnabled() && !item_.isDivider());
    setMouseTracking(true);
    setFixedHeight(item_.isDivider() ? m::kDividerHeight : m::kRowHeight);
  }

  const WinMenuItem& item() const { return item_; }

  // The width at which the label needs no shortening, before the popup clamps it. A divider
  // answers 0 so that it never widens the menu.
  int naturalWidth() const {
    if (item_.isDivider()) return 0;
    int width = m::kPadding + m::kIcon + m::kIconGap + QFontMetrics(label_).horizontalAdvance(item_.label()) + m::kPadding;
    if (item_.isChecked()) width += m::kCheckGap + m::kIcon;
    if (!item_.shortcutText().isEmpty()) width += m::kShortcutGap + QFontMetrics(shortcut_).horizontalAdvance(item_.shortcutText());
    return width;
  }

  void setCurrent(bool current) {
    if (current_ == current) return;
    current_ = current;
    update();
  }

  WinMenuRowParts parts() const {
    const int shortcut = item_.shortcutText().isEmpty() ? 0 : QFontMetrics(shortcut_).horizontalAdvance(item_.shortcutText());
    return menuRowParts(size(), item_.isChecked(), shortcut);
  }

  // Shortened with the font that paints it, to the room parts() leaves; a label in a menu held at
  // the maximum width ends in an ellipsis.
  QString shownLabel() const { return QFontMetrics(label_).elidedText(item_.label(), Qt::ElideRight, parts().label.width()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (item_.isDivider()) {
      // One pixel high, halfway down the row; the rest of the row's height is the gap between the
      // groups.
      painter.fillRect(QRect(0, height() / 2, width(), 1), item_.colors().edge);
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (current_ && isEnabled()) {
      QColor hover = item_.colors().onSurface;
      hover.setAlphaF(0.08f);
      painter.fillRect(rect(), hover);
    }
    const WinMenuRowParts p = parts();
    // Asked for at the screen's pixel ratio so that the icon stays sharp on dense displays, then
    // given the label's colour, which also dims it on a disabled row.
    if (!item_.icon().isNull()) painter.drawPixmap(p.icon, tinted(item_.icon().pixmap(p.icon.size(), devicePixelRatioF()), item_.foreground()));
    painter.setFont(label_);
    painter.setPen(item_.foreground());
    painter.drawText(p.label, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
    if (item_.isChecked()) drawCheck(painter, p.check, item_.colors().primary);
    if (!item_.shortcutText().isEmpty()) {
      painter.setFont(shortcut_);
      painter.setPen(item_.colors().onSurfaceVariant);
      painter.drawText(p.shortcut, Qt::AlignVCenter | Qt::AlignRight, item_.shortcutText());
    }
  }

 private:
  WinMenuItem item_;
  QFont label_;
  QFont shortcut_;
  bool current_ = false;
};

// The whole-overlay layer of an open menu: it catches the click outside and the keyboard.
class WinMenuPopup : public QWidget {
 public:
  // Builds the rows first, as the panel's width depends on the widest of them, then enters the
  // overlay, lays out and takes the focus. focusBefore_ is read in the initialiser list, before
  // setFocus, or it would name the menu itself.
  WinMenuPopup(QWidget* context, QPoint globalPosition, std::vector<WinMenuItem> items)
      : caller_(context), focusBefore_(QApplication::focusWidget()), anchor_(globalPosition) {
    setObjectName("win-menu");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    OverlayHost* host = OverlayHost::of(context);
    panel_ = new Panel(this, winMenuShape(context), menuColors(context).surface);
    panel_->setObjectName("win-menu-panel");
    int widest = 0;
    for (auto& item : items) {
      auto* row = new WinMenuRow(std::move(item), context, panel_);
      widest = std::max(widest, row->naturalWidth());
      rows_.push_back(row);
      setAccessibleControl(row, [this, row] { return accessibleRow(row); },
                           [this, row](const QString&) { choose(row->item().value()); });
    }
    setAccessibleControl(this, [] { return accessibleRole(QAccessible::PopupMenu); }, [](const QString&) {});
    // A short menu is still 230 wide, and a long label stops at 340.
    width_ = std::clamp(widest, m::kMinWidth, m::kMaxWidth);
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    panel_->setGraphicsEffect(shadow);
    // Without its context the menu has nobody to answer, so it closes and the result is none.
    connect(context, &QObject::destroyed, this, [this] { dismiss(); });
    // Installed on the application because the keys it holds back may be on their way to other
    // widgets; Qt drops the filter when the popup is destroyed.
    qApp->installEventFilter(this);
    host->insert(this);
    // Comes after the insert, since mapFromGlobal and rect() depend on where the popup sits in the
    // window and how large it is.
    layoutPanel();
    setFocus(Qt::PopupFocusReason);
    QAccessibleEvent opened(this, QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&opened);
  }

  // Covers a popup destroyed without dismiss(), for instance along with its window: whoever awaits
  // the result still gets an answer. After an earlier answer this changes nothing.
  ~WinMenuPopup() override { result_.resolve(std::nullopt); }

  Deferred<std::optional<QVariant>> result() const { return result_; }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutPanel(); }

  // Accepted in every case, so that a press never goes on to the widget beneath. Outside the panel
  // it closes the menu; inside, the choice waits for the release.
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (!panel_->geometry().contains(event->position().toPoint())) dismiss();
  }

  // Row geometry is relative to the panel, hence the shift by the panel's position. Over a
  // divider, a disabled row or empty space the current row stays as it was.
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i]->geometry().translated(panel_->pos()).contains(at) && rows_[i]->isEnabled()) setCurrent(static_cast<int>(i));
    }
  }

  // Takes the row under the release, wherever the press was. On a disabled row or a divider the
  // menu stays open.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    for (auto* row : rows_) {
      if (row->geometry().translated(panel_->pos()).contains(at)) {
        if (row->isEnabled()) choose(row->item().value());
        return;
      }
    }
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Keys the switch does not handle are accepted as well; an ignored key event would travel on
    // to the parent widget.
    event->accept();
    switch (event->key()) {
      case Qt::Key_Escape:
        dismiss();
        break;
      case Qt::Key_Down:
        setCurrent(nextEnabledRow(enabledRows(), current_, +1));
        break;
      case Qt::Key_Up:
        setCurrent(nextEnabledRow(enabledRows(), current_, -1));
        break;
      case Qt::Key_Home:
        // Home and End search from "no current row", which makes them the first and the last
        // enabled row.
        setCurrent(nextEnabledRow(enabledRows(), -1, +1));
        break;
      case Qt::Key_End:
        setCurrent(nextEnabledRow(enabledRows(), -1, -1));
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        // current_ is either -1 or an enabled row, as both the mouse and nextEnabledRow pass over
        // the others, so no further check is needed here.
        if (current_ >= 0) choose(rows_[static_cast<size_t>(current_)]->item().value());
        break;
      default:
        break;
    }
  }

  // Like any popup, an open menu keeps the keys of what lies beneath it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Stops holding keys back once closing_ is set, as the popup may outlive its dismissal for a
    // moment.
    if (!closing_ && OverlayHost::isShortcutBeneath(this, watched, event)) return true;
    return QWidget::eventFilter(watched, event);
  }

  // Tab stays in the menu rather than reaching the window behind it.
  bool focusNextPrevChild(bool) override { return true; }

 private:
  // The drawn background and parent of the rows. It is transparent for mouse events, which in Qt
  // covers its children too, so the popup receives them and finds the row itself.
  class Panel : public QWidget {
   public:
    Panel(QWidget* parent, WinMenuShape shape, QColor surface) : QWidget(parent), shape_(std::move(shape)), surface_(surface) {
      setAttribute(Qt::WA_TransparentForMouseEvents);
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(shape_.edge, 1));
      painter.setBrush(surface_);
      // Half a pixel inwards, so that the one pixel outline lies fully inside the widget instead
      // of being cut at its edge.
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shape_.radius, shape_.radius);
    }

   private:
    WinMenuShape shape_;
    QColor surface_;
  };

  std::vector<bool> enabledRows() const {
    std::vector<bool> enabled;
    for (auto* row : rows_) enabled.push_back(row->isEnabled());
    return enabled;
  }

  // The one place that changes current_, which keeps the rows' highlight in step with it; -1
  // clears them all. Keyboard focus stays on the popup, so screen readers are told of the move by
  // a focus event for the row.
  void setCurrent(int row) {
    current_ = row;
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->setCurrent(static_cast<int>(i) == row);
    if (row >= 0 && QAccessible::isActive()) {
      QAccessibleEvent focused(rows_[static_cast<size_t>(row)], QAccessible::Focus);
      QAccessible::updateAccessibility(&focused);
    }
  }

  AccessibleItem accessibleRow(const WinMenuRow* row) const {
    const WinMenuItem& item = row->item();
    if (item.isDivider()) return accessibleRole(QAccessible::Separator);
    AccessibleItem said;
    said.name = item.label();
    said.description = item.shortcutText();
    said.role = QAccessible::MenuItem;
    said.enabled = item.isEnabled();
    // A row counts as checkable only while it is checked; plain commands are not read out as
    // unticked boxes.
    said.checkable = item.isChecked();
    said.checked = item.isChecked();
    said.current = current_ >= 0 && rows_[static_cast<size_t>(current_)] == row;
    said.actions = {QAccessibleActionInterface::pressAction()};
    return said;
  }

  // Runs at opening and on every resize, placing the panel afresh from the global anchor. Three
  // rows and a divider make 12 + 114 + 16 = 142 pixels. Rows take the width of the placed panel,
  // which a narrow window may have cut below width_.
  void layoutPanel() {
    int height = 2 * m::kVerticalPadding;
    for (auto* row : rows_) height += row->height();
    const QRect place = placeMenu(QSize(width_, height), mapFromGlobal(anchor_), rect());
    panel_->setGeometry(place);
    int y = m::kVerticalPadding;
    for (auto* row : rows_) {
      row->setGeometry(0, y, place.width(), row->height());
      y += row->height();
    }
  }

  // A choice answers only a caller that is still there; the dismissal that follows keeps it,
  // as the answer is settled once.
  void choose(const QVariant& value) {
    if (!closing_ && caller_) result_.resolve(value);
    dismiss();
  }

  // Each way of closing ends here. closing_ is set first, so that a call arriving during the steps
  // below returns at once and the focus and the removal are handled a single time.
  void dismiss() {
    if (closing_) return;
    closing_ = true;
    QAccessibleEvent closed(this, QAccessible::PopupMenuEnd);
    QAccessible::updateAccessibility(&closed);
    result_.resolve(std::nullopt);
    // The QPointer is null if that widget has gone in the meantime; the focus is then left alone.
    if (focusBefore_) focusBefore_->setFocus(Qt::PopupFocusReason);
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->remove(this);
    else deleteLater();
  }

  QPointer<QWidget> caller_;
  QPointer<QWidget> focusBefore_;
  QPoint anchor_;
  Panel* panel_ = nullptr;
  std::vector<WinMenuRow*> rows_;
  int width_ = m::kMinWidth;
  int current_ = -1;
  bool closing_ = false;
  Deferred<std::optional<QVariant>> result_;
};

// The popup enters the overlay in its constructor and removes itself in dismiss(), so the caller
// has nothing to free.
Deferred<std::optional<QVariant>> openWinMenu(QWidget* context, QPoint globalPosition, std::vector<WinMenuItem> items) {
  auto* popup = new WinMenuPopup(context, globalPosition, std::move(items));
  return popup->result();
}

}  // namespace sorvia::kit
