/*
 * Builds the tinted message boxes that report start-up recovery and project retention. Both banner
 * widgets work alike: a setter compares the new list with the one last shown, empties the column,
 * adds one box per entry and hides the widget when there are none. The boxes hold no logic; their
 * buttons only raise signals, and a box goes away when the owner sets a list without it.
 */
#include "ui/projects/startup_banner_views.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/kit/tint.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme.h"

namespace sorvia::ui {

namespace {

// Taking an item out of a layout passes its ownership to the caller, hence the delete. The widget
// goes by deleteLater because the rebuild may have been set off by a click on a button inside that
// very box. Only widgets and spacers are handled; the contents of a nested layout would stay
// behind.
void clear(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

QLabel* plainLabel(const QString& text, const TextStyle& style, QWidget* parent) {
  QLabel* label = styledLabel(text, style, parent);
  label->setTextFormat(Qt::PlainText);  // project names are the user's text
  label->setWordWrap(true);
  return label;
}

// Paints its tint as every message box does.
class TintedBox : public QWidget {
 public:
  TintedBox(kit::ColourSource colour, QWidget* parent) : QWidget(parent), colour_(std::move(colour)) {}

 protected:
  // The colour is asked for at every paint instead of being stored as a value.
  void paintEvent(QPaintEvent*) override { kit::paintTint(this, colour_()); }

 private:
  kit::ColourSource colour_;
};

// Amber for what needs the photographer's attention, the primary colour otherwise.
kit::ColourSource boxColour(bool warning) {
  return liveColour([warning](const Theme& theme) { return warning ? theme.status.warning : theme.scheme.primary; });
}

// A box tinted with its colour: icon, title over lines, and a button.
QWidget* tintedBox(QWidget* parent, const QString& key, const kit::ColourSource& colour, const QString& icon,
                   const QString& title, const QStringList& lines, QPushButton* button, bool buttonBelow) {
  const Theme& theme = themeOf(parent);
  auto* box = new TintedBox(colour, parent);
  box->setObjectName(key);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(8);
  row->addWidget(new kit::IconView(assets::kIconFolder, icon, QSize(20, 20), colour, box), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  // Retention notices pass no title, and an empty label would still take up a line.
  if (!title.isEmpty()) column->addWidget(plainLabel(title, theme.text.titleSmall, box));
  for (const QString& line : lines) column->addWidget(plainLabel(line, theme.text.bodySmall, box));
  row->addLayout(column, 1);
  // The button arrives without a parent; from here the box owns it and deletes it along with
  // itself.
  button->setParent(box);
  if (buttonBelow) {
    column->addSpacing(4);
    column->addWidget(button, 0, Qt::AlignLeft);
  } else {
    row->addWidget(button, 0, Qt::AlignTop);
  }
  // Tells assistive technology that a message has appeared. It is sent for every box built, so
  // rebuilding an unchanged list would announce it again; the early returns in the setters prevent
  // that.
  QAccessibleEvent shown(box, QAccessible::Alert);
  QAccessible::updateAccessibility(&shown);
  return box;
}

QPushButton* textButton(const QString& text, const QString& key) {
  auto* button = new QPushButton(text);
  button->setObjectName(key);
  // The sheet draws every push button outlined unless it is of a variant; flat is ignored.
  button->setProperty(kVariantProperty, QStringLiteral("text"));
  return button;
}

}  // namespace

StartupRecoveryBanner::StartupRecoveryBanner(QWidget* parent) : QWidget(parent), column_(columnOf(this, 0)) {}

void StartupRecoveryBanner::setBanners(const std::vector<RecoveryBanner>& banners) {
  // The count matters for the first call: an empty list equals the initial banners_, yet it must
  // still reach setVisible below to hide the widget.
  if (banners == banners_ && column_->count() > 0) return;
  banners_ = banners;
  clear(column_);
  for (const RecoveryBanner& banner : banners) {
    const bool attention = banner.kind == RecoveryBanner::Kind::attention;
    auto* dismiss = textButton(QStringLiteral("Dismiss"), banner.dismissKey);
    // The kind is copied into the handler, since banner refers to the caller's vector, which need
    // not live until the click.
    connect(dismiss, &QPushButton::clicked, this, [this, kind = banner.kind] { Q_EMIT dismissed(kind); });
    column_->addWidget(tintedBox(this, banner.key, boxColour(attention),
                                 attention ? QStringLiteral("warning_amber_rounded") : QStringLiteral("info_outline"),
                                 banner.title, banner.lines, dismiss, false));
    column_->addSpacing(12);
  }
  setVisible(!banners.empty());
}

RetentionBanner::RetentionBanner(QWidget* parent) : QWidget(parent), column_(columnOf(this, 0)) {}

void RetentionBanner::setNotices(const std::vector<RetentionNotice>& notices) {
  if (notices == notices_ && column_->count() > 0) return;
  notices_ = notices;
  clear(column_);
  for (const RetentionNotice& notice : notices) {
    auto* button = textButton(notice.buttonText, notice.buttonKey);
    // Erased notices are dismissed together, so their signal carries no project; the others ask to
    // reopen one project and need its id.
    if (notice.kind == RetentionNotice::Kind::erased) {
      connect(button, &QPushButton::clicked, this, &RetentionBanner::erasedDismissed);
    } else {
      connect(button, &QPushButton::clicked, this, [this, id = notice.projectId] { Q_EMIT reopenRequested(id); });
    }
    const bool erased = notice.kind == RetentionNotice::Kind::erased;
    column_->addWidget(tintedBox(this, notice.key, boxColour(notice.warning),
                                 erased ? QStringLiteral("delete_outline") : QStringLiteral("event_busy"), {},
                                 {notice.message}, button, true));
    column_->addSpacing(8);
  }
  // Adds to the 8 px after the last box, leaving 24 px before what follows; an empty banner adds
  // no gap.
  if (!notices.empty()) column_->addSpacing(16);
  setVisible(!notices.empty());
}

}  // namespace sorvia::ui
