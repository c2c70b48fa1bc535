/*
 * Builds the workspace page's dialogs and shows them through the kit's blurred dialogs. The public
 * functions that show one are coroutines with the same course: a lambda builds the content once
 * the kit hands it a dialog, the kit shows the result, and the coroutine awaits the outcome. Only
 * a question carries an answer back; the others just finish. Arguments are taken by value and
 * copied or moved into the lambda, so neither depends on the caller's variables once the coroutine
 * has suspended. Small helpers share the surface, the wrapped labels and the text buttons.
 */
#include "ui/theme/style_sheet.h"
#include "ui/workspace/workspace_dialogs.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"

namespace sorvia::ui {

namespace {

constexpr int kPadding = kDialogPadding;
// Fixes the wrapping width of question and notice bodies; the dialog around them takes its width
// from this plus the margins.
constexpr int kQuestionTextWidth = 360;

// Plain text is forced because QLabel otherwise guesses the format, and a title or detail value
// that contains tags would be rendered as markup.
QLabel* wrapped(const QString& text, const TextStyle& style, QWidget* parent) {
  QLabel* label = styledLabel(text, style, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// The height box's layout wants at width.
int heightAt(QWidget* box, int width) {
  // A layout with wrapped labels gets taller as it gets narrower, so its size hint alone would
  // give the height for some other width. The box must already have its layout, filled, when this
  // is called.
  QLayout* layout = box->layout();
  return layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
}

QPushButton* textButton(const QString& label, const QString& key, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(key);
  button->setProperty("variant", QStringLiteral("text"));
  return button;
}

}  // namespace

// The box must not have a layout yet, as Qt refuses a second one. The returned column belongs to
// the box, and callers may still change its margins.
QVBoxLayout* dialogSurface(QWidget* box, const QString& key, int spacing) {
  box->setObjectName(key);
  // Makes the plain widget paint the background the style sheet gives it.
  box->setAttribute(Qt::WA_StyledBackground);
  box->setProperty(kVariantProperty, QStringLiteral("dialog"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
  column->setSpacing(spacing);
  return column;
}

// Both buttons close the dialog through accept, with false or true, and that value is what ask()
// receives. The dialog is also the context of the connections, so the captured reference is not
// used after it is gone.
QWidget* questionContent(kit::BlurredDialog& dialog, const Question& question) {
  auto* box = new QWidget;
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = dialogSurface(box, question.key, 16);
  column->addWidget(wrapped(question.title, theme.text.titleLarge, box));
  QLabel* body = wrapped(question.body, theme.text.bodyMedium, box);
  // A wrapped label has no firm width of its own; fixing it here gives the text a definite height
  // and also sets the line length for the title above.
  body->setFixedWidth(kQuestionTextWidth);
  column->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel = textButton(question.cancelLabel, question.cancelKey, box);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(false); });
  auto* confirm = new QPushButton(question.confirmLabel, box);
  confirm->setObjectName(question.confirmKey);
  confirm->setProperty("variant", QStringLiteral("filled"));
  QObject::connect(confirm, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(true); });
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  return box;
}

QCoro::Task<bool> ask(QWidget* context, Question question) {
  auto build = [question](kit::BlurredDialog& dialog) { return questionContent(dialog, question); };
  auto asking = kit::showBlurredDialog<bool>(build, context);
  const std::optional<bool> answer = co_await asking;
  // Closing without a button leaves no value, which counts as a refusal: confirm gives true,
  // cancel gives false, no answer gives false.
  co_return answer.value_or(false);
}

// The key names the box and, with a suffix, its button: "notice" gives "notice" and "notice-ok".
QCoro::Task<> tell(QWidget* context, QString key, QString title, QString body, QString buttonLabel) {
  auto build = [key, title, body, buttonLabel](kit::BlurredDialog& dialog) -> QWidget* {
    auto* box = new QWidget;
    const Theme& theme = themeOf(&dialog);
    QVBoxLayout* column = dialogSurface(box, key, 16);
    column->addWidget(wrapped(title, theme.text.titleLarge, box));
    QLabel* text = wrapped(body, theme.text.bodyMedium, box);
    text->setFixedWidth(kQuestionTextWidth);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* ok = textButton(buttonLabel, key + QStringLiteral("-ok"), box);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
    row->addWidget(ok);
    column->addLayout(row);
    return box;
  };
  auto showing = kit::openBlurredDialog(context, build);
  co_await showing;
}

QCoro::Task<> showSendToCustomerDialog(QWidget* context, std::function<void()> openFolder) {
  auto build = [openFolder = std::move(openFolder)](kit::BlurredDialog& dialog) -> QWidget* {
    const Theme& theme = themeOf(&dialog);
    // The scroll area is itself the dialog's surface here, so the title scrolls along with the
    // text when the content is too tall.
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("send-dialog"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setProperty(kVariantProperty, QStringLiteral("dialog"));
    auto* box = new QWidget;
    box->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(16);
    column->addWidget(wrapped(QStringLiteral("Send to customer"), theme.text.titleLarge, box));
    QLabel* note = wrapped(QStringLiteral("Send the project package file to your customer yourself: on WhatsApp or "
                                          "Telegram, or upload it to your own Google Drive and send them the link. "
                                          "Then give them the access code."),
                           theme.text.bodyMedium, box);
    note->setObjectName(QStringLiteral("send-by-hand-note"));
    column->addWidget(note);
    auto* folder = new QPushButton(QStringLiteral("Package folder"), box);
    folder->setObjectName(QStringLiteral("send-show-folder"));
    folder->setIcon(
        kit::tintedIcon(assets::kIconFolder, QStringLiteral("folder_open"), liveColour(&ColorScheme::primary)));
    // Opening the folder leaves the dialog up, so the note can still be read beside it. An empty
    // function makes the click do nothing.
    QObject::connect(folder, &QPushButton::clicked, box, [openFolder] {
      if (openFolder) openFolder();
    });
    column->addWidget(folder, 0, Qt::AlignLeft);
    column->addStretch(1);
    area->setWidget(box);
    constexpr int kWidth = 440;
    constexpr int kMaxHeight = 640;
    area->setFixedWidth(kWidth);
    box->setFixedWidth(kWidth);
    // Content that wants 300 pixels at this width gets 300; content that wants 900 gets 640 and
    // scrolls. This has to come after the column is filled, or the measured height would be too
    // small.
    area->setFixedHeight(std::min(kMaxHeight, heightAt(box, kWidth)));
    return area;
  };
  auto showing = kit::openBlurredDialog(context, build);
  co_await showing;
}

// Only the rows scroll; the title and the Close button sit outside the scroll area and stay
// visible.
QCoro::Task<> showDetailsDialog(QWidget* context, std::vector<DetailRow> rows) {
  auto build = [rows = std::move(rows)](kit::BlurredDialog& dialog) -> QWidget* {
    const Theme& theme = themeOf(&dialog);
    auto* box = new QWidget;
    QVBoxLayout* column = dialogSurface(box, QStringLiteral("details-dialog"), 0);
    column->addWidget(wrapped(QStringLiteral("Details"), theme.text.titleLarge, box));
    column->addSpacing(12);
    auto* area = new QScrollArea(box);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    QVBoxLayout* entries = columnOf(list, 0);
    // Numbers the object names in row order from 0, so the first row is "detail-label-0" and
    // "detail-value-0".
    int index = 0;
    for (const DetailRow& row : rows) {
      QLabel* label = wrapped(row.label, theme.text.labelSmall, list);
      label->setForegroundRole(QPalette::PlaceholderText);
      label->setObjectName(QStringLiteral("detail-label-%1").arg(index));
      QLabel* value = wrapped(row.value, theme.text.bodyMedium, list);
      value->setObjectName(QStringLiteral("detail-value-%1").arg(index));
      // Lets the user select and copy a value; the small labels above stay unselectable.
      value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      entries->addWidget(label);
      entries->addWidget(value);
      entries->addSpacing(12);
      ++index;
    }
    entries->addStretch(1);
    area->setWidget(list);
    column->addWidget(area, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = textButton(QStringLiteral("Close"), QStringLiteral("details-close"), box);
    QObject::connect(close, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
    buttons->addWidget(close);
    column->addLayout(buttons);
    constexpr int kMaxSide = 640;
    constexpr int kWidth = 480;
    box->setFixedWidth(kWidth);
    // Must precede the measurement below, which reads list->width(). The extra 16 pixels stay free
    // beside the rows, where a vertical scroll bar can appear.
    list->setFixedWidth(kWidth - 2 * kPadding - 16);
    // The list's own height plus the title and the button row around it.
    const int wanted = heightAt(list, list->width()) + heightAt(box, kWidth) - area->sizeHint().height();
    // The box's own height already counts the area's size hint, so that is swapped for the full
    // height of the list. With a list of 500, a box of 300 and a hint of 200, wanted is 600 and
    // everything fits; a list of 700 wants 800, is capped at 640 and scrolls.
    box->setFixedHeight(std::min(kMaxSide, wanted));
    return box;
  };
  auto showing = kit::openBlurredDialog(context, build);
  co_await showing;
}

// The caller supplies the body: content runs while the dialog is being built, gets the scroll area
// as parent, and the area then owns the widget it returns.
QCoro::Task<> showSelectionsDialog(QWidget* context, std::function<QWidget*(QWidget* parent)> content) {
  auto build = [content = std::move(content)](kit::BlurredDialog& dialog) -> QWidget* {
    constexpr int kMaxSide = 720;
    constexpr int kInner = 16;
    auto* box = new QWidget;
    QVBoxLayout* column = dialogSurface(box, QStringLiteral("selections-dialog"), 12);
    // Replaces the margins dialogSurface set, leaving more room for the selections.
    column->setContentsMargins(kInner, kInner, kInner, kInner);
    auto* area = new QScrollArea(box);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content(area));
    column->addWidget(area, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* close = textButton(QStringLiteral("Close"), QStringLiteral("selections-close"), box);
    QObject::connect(close, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
    buttons->addWidget(close);
    column->addLayout(buttons);
    // Within the window, when it is smaller than the largest size.
    const QSize window = dialog.window()->size();
    // Leaves 32 pixels on each side, within 320 to 720. A window of 1000 by 700 gives 720 by 636;
    // one 360 wide gives 320, as the lower bound wins over the margin. The size is taken once,
    // while building.
    box->setFixedSize(std::clamp(window.width() - 4 * kInner, 320, kMaxSide),
                      std::clamp(window.height() - 4 * kInner, 320, kMaxSide));
    return box;
  };
  auto showing = kit::openBlurredDialog(context, build);
  co_await showing;
}

}  // namespace sorvia::ui
