/*
 * Draws the sidebar from the controller's location and account section. A controller signal or a
 * new width leads to refresh, which works out the state again and rebuilds only if it differs from
 * the one shown. rebuild replaces the whole content column with a tile and items that paint
 * themselves, and a click on an item goes to run, which changes the controller or calls an action
 * given at construction. The controller's signal then leads back to refresh, so no item updates
 * itself. The last decoded picture is kept outside the column and survives a rebuild.
 */
#include "ui/shell/app_sidebar.h"

#include <exception>

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/accessible_items.h"
#include "ui/kit/icons.h"
#include "ui/kit/pool.h"
#include "ui/shell/project_thumbnail.h"
#include "ui/shell/shell_failure.h"
#include "ui/shell/shell_metrics.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace m = shell_metrics;

namespace {

// Worked out from the palette on each call, so a paint after a palette change already uses the
// matching theme.
const Theme& themeOf(const QWidget& widget) { return buildTheme(brightnessOf(widget.palette())); }

// alpha replaces whatever alpha rgb carries: 0.5 gives a half-transparent colour even from an
// opaque one.
QColor withAlpha(QRgb rgb, double alpha) {
  QColor colour = QColor::fromRgba(rgb);
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

QFont styleFont(const TextStyle& style, int weight) {
  QFont font = style.font();
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// One navigation item; the whole item is the tap target.
class NavItem : public QAbstractButton {
 public:
  // item is moved into item_ first, so the body must read item_ and not the parameter.
  NavItem(NavItemState item, bool compact, QWidget* parent)
      : QAbstractButton(parent), item_(std::move(item)), compact_(compact) {
    setObjectName(item_.key);
    setText(item_.label);
    setAccessibleName(item_.label);
    // Must come before setChecked, which has no effect on a button that is not checkable.
    setCheckable(true);
    setChecked(item_.selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A button to a screen reader, the entry shown marked selected; not a check box, which is
    // what a checkable button would be announced as.
    kit::setAccessibleControl(
        this,
        [this] {
          kit::AccessibleItem button = kit::accessibleRole(QAccessible::Button);
          button.selectable = true;
          button.selected = item_.selected;
          button.actions = {QAccessibleActionInterface::pressAction()};
          return button;
        },
        [this](const QString&) { click(); });
  }

  // Adds up the same parts that paintEvent lays out, in the same font and weight. A label measured
  // at 60 pixels therefore gets a text area of exactly 60 at this width and is not elided; a
  // change to the insets in one place needs the same change in the other.
  QSize sizeHint() const override {
    if (compact_) return {m::kNavIconCompact, m::kNavIconCompact + 2 * m::kNavPadding};
    const QFontMetrics metrics(labelFont());
    const int content = std::max(m::kNavIcon, metrics.height());
    return {m::kNavIcon + m::kNavLabelGap + metrics.horizontalAdvance(item_.label) + 2 * m::kNavPadding,
            content + 2 * m::kNavPadding};
  }
  // Narrower than the label on purpose: the layout may squeeze the item, and paintEvent then
  // elides the text.
  QSize minimumSizeHint() const override { return {m::kNavIconCompact, sizeHint().height()}; }

 protected:
  // Clicks change the controller, not the item: the sidebar redraws from there.
  void nextCheckState() override {}

  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (item_.selected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(theme.surfaces.selectedNavBackground));
      painter.drawRoundedRect(rect(), m::kNavRadius, m::kNavRadius);
    }
    if (hasFocus()) {
      painter.setPen(QPen(QColor::fromRgba(theme.scheme.primary), 1));
      painter.setBrush(Qt::NoBrush);
      // The half-pixel inset puts the one-pixel pen on whole pixels: in an item 100 wide the
      // outline runs from 0.5 to 99.5 and is neither blurred nor cut off at the edge.
      painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m::kNavRadius, m::kNavRadius);
    }
    // danger is tested first, so a dangerous item keeps the error colour even when it is selected.
    const QColor foreground = QColor::fromRgba(item_.danger     ? theme.scheme.error
                                               : item_.selected ? theme.scheme.primary
                                                                : theme.scheme.onSurface);
    const int iconSize = compact_ ? m::kNavIconCompact : m::kNavIcon;
    // Compact mode centres the icon: in an item 60 wide, an icon of 24 would start at 18. In full
    // mode it stays at the left padding, where the label offset below expects it.
    const int iconX = compact_ ? (width() - iconSize) / 2 : m::kNavPadding;
    const QPixmap icon = kit::renderIcon(assets::kIconFolder, item_.icon, {iconSize, iconSize},
                                         foreground, devicePixelRatioF());
    if (!icon.isNull()) painter.drawPixmap(iconX, (height() - iconSize) / 2, icon);
    // Without a drawn label, the accessible name set in the constructor is what still tells the
    // item's name.
    if (compact_) return;
    painter.setFont(labelFont());
    painter.setPen(foreground);
    const QRect text = rect().adjusted(m::kNavPadding + m::kNavIcon + m::kNavLabelGap, 0, -m::kNavPadding, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(item_.label, Qt::ElideRight, text.width()));
  }

 private:
  QFont labelFont() const {
    return styleFont(themeOf(*this).text.titleSmall, item_.selected ? m::kNavSelectedWeight : m::kNavWeight);
  }

  NavItemState item_;
  bool compact_ = false;
};

// The square picture of the project, or a placeholder while there is none.
class ProjectThumbnail : public QWidget {
 public:
  // memo: the last picture decoded, reused for the same path so a redrawn sidebar keeps it.
  ProjectThumbnail(const std::optional<QString>& path, int side, ThumbnailMemo& memo, QWidget* parent)
      : QWidget(parent) {
    // Set before the path is looked at, so the placeholder takes the same room as a picture and
    // nothing moves when the picture arrives.
    setFixedSize(side, side);
    if (!path) return;
    setObjectName(QStringLiteral("sidebar-project-thumbnail"));
    // The match is by path alone. side plays no part, because pictures are decoded at
    // kThumbDecodeWidth in both modes, so switching between compact and full reuses the same
    // image.
    if (memo.path == *path) {
      image_ = memo.image;
      return;
    }
    // The decoding reads the disk, so it runs away from the UI thread and the placeholder shows
    // meanwhile. Both closures hold their own copy of path, since the constructor's reference may
    // be gone by then; memo is held by reference and must still exist when the picture arrives.
    kit::runOnPool(
        this, [path = *path] { return decodeCoverSquare(path, m::kThumbDecodeWidth); },
        [this, &memo, path = *path](QImage image) {
          // A file that cannot be decoded arrives here as a null image, not as an exception. It is
          // remembered as well, so the next tile for that path shows the placeholder without
          // another attempt.
          memo = {path, image};
          image_ = std::move(image);
          update();
        },
        [](const std::exception_ptr&) {});  // an unreadable picture keeps the placeholder
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = themeOf(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), m::kThumbRadius, m::kThumbRadius);
    // Set before either branch draws, so the picture and the placeholder get the same rounded
    // corners.
    painter.setClipPath(clip);
    if (!image_.isNull()) {
      painter.drawImage(rect(), image_);
      return;
    }
    painter.fillRect(rect(), withAlpha(theme.scheme.primary, m::kPlaceholderTint));
    // Half the side, centred: a side of 40 gives an icon of 20 at offset 10.
    const int iconSize = width() / 2;
    const QPixmap icon = kit::renderIcon(assets::kIconFolder, QStringLiteral("photo_library_outlined"),
                                         {iconSize, iconSize}, QColor::fromRgba(theme.scheme.primary),
                                         devicePixelRatioF());
    if (!icon.isNull()) painter.drawPixmap((width() - iconSize) / 2, (height() - iconSize) / 2, icon);
  }

 private:
  QImage image_;
};

// The current project: its picture, and in full mode its name, second line and photo count.
class ProjectTile : public QWidget {
 public:
  ProjectTile(ProjectTileState tile, bool compact, ThumbnailMemo& memo, QWidget* parent)
      : QWidget(parent), tile_(std::move(tile)), compact_(compact) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(m::kTileTextGap);
    // Reads tile_ because tile has been moved from by now.
    auto* thumbnail = new ProjectThumbnail(tile_.thumbPath, compact ? m::kThumbCompact : m::kThumb, memo, this);
    // Compact mode leaves out the text and the background, so the name is given to screen readers
    // only.
    if (compact) {
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(thumbnail, 0, Qt::AlignHCenter);
      setAccessibleName(tile_.name);
      return;
    }
    setObjectName(QStringLiteral("sidebar-project"));
    layout->setContentsMargins(m::kTilePadding, m::kTilePadding, m::kTilePadding, m::kTilePadding);
    layout->addWidget(thumbnail);
    // Keeps the room to the right of the picture free; paintEvent draws the text there by hand, as
    // there are no label widgets. That is also why the lines are joined into the accessible name
    // below.
    layout->addStretch(1);
    QStringList lines{tile_.name};
    if (tile_.secondLine) lines << *tile_.secondLine;
    if (tile_.photosLine) lines << *tile_.photosLine;
    setAccessibleName(lines.join(QStringLiteral(", ")));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (compact_) return;
    const Theme& theme = themeOf(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(theme.scheme.primary, m::kTileTint));
    painter.drawRoundedRect(rect(), m::kTileRadius, m::kTileRadius);

    // Points into tile_ instead of copying the text; the lines live only for this one paint,
    // during which tile_ does not change.
    struct Line {
      const QString* text;
      QFont font;
      QColor colour;
    };
    std::vector<Line> lines{{&tile_.name, styleFont(theme.text.titleSmall, 700), QColor::fromRgba(theme.scheme.onSurface)}};
    const QFont small = theme.text.bodySmall.font();
    const QColor smallColour = QColor::fromRgba(theme.text.bodySmall.color.value_or(theme.scheme.onSurfaceVariant));
    if (tile_.secondLine) lines.push_back({&*tile_.secondLine, small, smallColour});
    if (tile_.photosLine) lines.push_back({&*tile_.photosLine, small, smallColour});

    // Must repeat the margin, picture size and spacing that the constructor gave the layout, or
    // the text would run into the picture.
    const int left = m::kTilePadding + m::kThumb + m::kTileTextGap;
    const int textWidth = width() - left - m::kTilePadding;
    int total = 0;
    for (const Line& line : lines) total += QFontMetrics(line.font).height();
    // Centres the block of lines as a whole. With heights 20, 16 and 16 in a tile 72 high, total
    // is 52 and the lines start at 10, 30 and 46; a missing line moves the others closer to the
    // middle.
    int y = (height() - total) / 2;
    for (const Line& line : lines) {
      const QFontMetrics metrics(line.font);
      painter.setFont(line.font);
      painter.setPen(line.colour);
      painter.drawText(QRect(left, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(*line.text, Qt::ElideRight, textWidth));
      y += metrics.height();
    }
  }

 private:
  ProjectTileState tile_;
  bool compact_ = false;
};

}  // namespace

AppSidebar::AppSidebar(ShellController* controller, Actions actions, QWidget* parent)
    : QWidget(parent), controller_(controller), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("dashboard-sidebar"));
  setFixedWidth(width_);
  auto* layout = new QVBoxLayout(this);
  // The right margin keeps the content off the edge line that paintEvent draws.
  layout->setContentsMargins(0, 0, m::kEdge, 0);
  // Both signals are needed, because the state depends on the location and on the account section.
  // Without a controller the sidebar shows the default location.
  if (controller_) {
    connect(controller_, &ShellController::changed, this, &AppSidebar::refresh);
    connect(controller_, &ShellController::accountSectionChanged, this, &AppSidebar::refresh);
  }
  // Not refresh, which would return early and leave the sidebar empty if the first state happened
  // to equal the default state_.
  rebuild();
}

void AppSidebar::setSidebarWidth(int width) {
  if (width == width_) return;
  width_ = width;
  setFixedWidth(width);
  refresh();
}

// Skipping an equal state leaves the present items in place, along with their keyboard focus. The
// items hold no callbacks of the location, and run asks the controller at the click, so a skipped
// rebuild cannot leave an outdated callback behind.
void AppSidebar::refresh() {
  const ShellLocation location = controller_ ? controller_->current() : ShellLocation{};
  const auto section = controller_ ? controller_->accountSection() : std::nullopt;
  if (sidebarState(width_, location, section) == state_) return;
  rebuild();
}

void AppSidebar::rebuild() {
  state_ = sidebarState(width_, controller_ ? controller_->current() : ShellLocation{},
                        controller_ ? controller_->accountSection() : std::nullopt);
  // The old items go later: the click that led here may still be on its way out of one.
  if (content_) {
    // Deletion waits for the event loop, and until then a visible old column would share the
    // layout with the new one.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(state_.padding);
  column->setSpacing(0);

  auto addItem = [this, column](const NavItemState& item) {
    auto* button = new NavItem(item, state_.compact, content_);
    // The closure keeps its own copy of the item, since state_ is replaced by the next rebuild,
    // which this very click may start.
    connect(button, &QAbstractButton::clicked, this, [this, item] { run(item); });
    column->addWidget(button);
  };

  if (state_.tile) {
    column->addWidget(new ProjectTile(*state_.tile, state_.compact, thumbnail_, content_));
    column->addSpacing(m::kTileGap);
  }
  for (std::size_t index = 0; index < state_.items.size(); ++index) {
    addItem(state_.items[index]);
    // In account mode the first item is set apart from the others by its own gap and, if the state
    // asks for it, the title. Other items are followed by the ordinary spacing.
    if (state_.accountMode && index == 0) {
      column->addSpacing(m::kAccountTitleGap);
      if (state_.showsAccountTitle) {
        auto* title = new QLabel(QStringLiteral("Account"), content_);
        title->setTextFormat(Qt::PlainText);
        title->setFont(themeOf(*this).text.titleMedium.font());
        column->addWidget(title);
      }
    } else {
      column->addSpacing(m::kNavSpacing);
    }
  }
  // Takes up the spare height, which pushes bottomItem to the lower end.
  column->addStretch(1);
  addItem(state_.bottomItem);
  static_cast<QVBoxLayout*>(layout())->addWidget(content_);
  content_->show();
}

// Carries out a click. Exceptions are caught here and reported, because they must not pass through
// Qt's event handling; only types derived from std::exception are caught.
void AppSidebar::run(const NavItemState& item) {
  try {
    switch (item.action) {
      case NavAction::popToProjects:
        if (actions_.projects) actions_.projects();
        break;
      case NavAction::arrange:
      case NavAction::bin: {
        if (!controller_) return;
        // A copy: the action may change what the controller holds.
        const ShellLocation location = controller_->current();
        const auto& action = item.action == NavAction::arrange ? location.onArrange : location.onBin;
        if (action) action();
        break;
      }
      case NavAction::openAccounts:
        if (controller_) controller_->setAccountSection(AccountSection::settings);
        break;
      case NavAction::accountBack:
        if (controller_) controller_->setAccountSection(std::nullopt);
        break;
      case NavAction::openSection:
        if (controller_) controller_->setAccountSection(item.section);
        break;
      case NavAction::logOut:
        // The signal is handled before this call returns, so the account section is already closed
        // when the log-out action starts.
        if (controller_) controller_->setAccountSection(std::nullopt);
        if (actions_.logOut) actions_.logOut();
        break;
    }
  } catch (const std::exception& error) {
    reportShellFailure(this, error);
  }
}

void AppSidebar::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(*this);
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(theme.surfaces.sidebarBackground));
  // Drawn after the background, which covers the full width and would otherwise hide it.
  painter.fillRect(QRect(width() - m::kEdge, 0, m::kEdge, height()), QColor::fromRgba(theme.surfaces.line));
}

}  // namespace sorvia::ui
