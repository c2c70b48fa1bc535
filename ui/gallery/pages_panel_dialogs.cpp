/*
 * Builds the contents of the rename and page picker dialogs, and runs each dialog as a coroutine.
 * A flow first asks the editor state whether the operation is allowed, copies what the dialog will
 * show, then suspends until it closes. The buttons close it through accept, carrying a QString or
 * a qint64 as the flow's showBlurredDialog call names, or through dismiss. Since the editor can go
 * away during the wait, the flow touches it afterwards only through a guarded pointer.
 */
#include "ui/gallery/pages_panel_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"

namespace sorvia::ui {
namespace {

constexpr int kPadding = 24;
// Counted in QString's UTF-16 units, so an emoji outside the basic plane uses up two of the 40.
constexpr int kNameLimit = 40;
constexpr int kFieldWidth = 360;
constexpr int kPickerMaxWidth = 620;
constexpr int kPickerMaxHeight = 560;
constexpr int kChoiceWidth = 180;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The box comes back without a parent; its layout, which the box owns, comes back through the
// reference for the caller to fill.
QWidget* surface(const QString& key, QVBoxLayout*& column) {
  auto* box = new QWidget;
  box->setObjectName(key);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setProperty(kVariantProperty, QStringLiteral("dialog"));
  column = new QVBoxLayout(box);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(12);
  return box;
}

// Titles and hints pass through here, so the format is fixed to plain text: a name containing HTML
// tags shows as typed instead of being rendered.
QLabel* plain(const QString& text, const TextStyle& style, QWidget* parent) {
  QLabel* label = styledLabel(text, style, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A null variant leaves the property unset, as for the picker's page choices and its New page
// button.
QPushButton* button(const QString& label, const QString& key, const char* variant, QWidget* parent) {
  auto* out = new QPushButton(label, parent);
  out->setObjectName(key);
  if (variant) out->setProperty("variant", QString::fromLatin1(variant));
  return out;
}

}  // namespace

// Return and Save take the same path and hand over the text as it stands, with no trimming and no
// check for an empty name.
QWidget* renamePageContent(kit::BlurredDialog& dialog, const RenamePrompt& prompt) {
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = nullptr;
  QWidget* box = surface(QStringLiteral("rename-page-dialog"), column);
  column->addWidget(plain(QStringLiteral("Rename page"), theme.text.titleLarge, box));
  QLabel* label = plain(QStringLiteral("Page name"), theme.text.labelMedium, box);
  column->addWidget(label);
  auto* field = new QLineEdit(qs(prompt.text).left(kNameLimit), box);
  field->setObjectName(QStringLiteral("rename-page-field"));
  label->setBuddy(field);
  field->setMaxLength(kNameLimit);
  field->setFixedWidth(kFieldWidth);
  // Typing then replaces the whole name. QLineEdit drops the selection if setMaxLength has to cut
  // the text, so the selection is made after the limit is set.
  field->selectAll();
  column->addWidget(field);
  auto* under = new QHBoxLayout;
  QLabel* hint = plain(qs(prompt.hint), theme.text.bodySmall, box);
  hint->setWordWrap(true);
  QLabel* counter = plain({}, theme.text.bodySmall, box);
  counter->setObjectName(QStringLiteral("rename-page-counter"));
  const auto count = [field, counter] {
    counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(kNameLimit));
  };
  // textChanged reports only later edits, so the counter is filled once by hand: a 12-letter name
  // starts at 12/40.
  count();
  QObject::connect(field, &QLineEdit::textChanged, counter, count);
  under->addWidget(hint, 1);
  under->addWidget(counter, 0, Qt::AlignTop);
  column->addLayout(under);
  QObject::connect(field, &QLineEdit::returnPressed, &dialog, [&dialog, field] { dialog.accept(field->text()); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("rename-page-cancel"), "text", box);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
  QPushButton* save = button(QStringLiteral("Save"), QStringLiteral("rename-page-save"), "filled", box);
  QObject::connect(save, &QPushButton::clicked, &dialog, [&dialog, field] { dialog.accept(field->text()); });
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  // The field is where the dialog's focus starts.
  box->setFocusProxy(field);
  return box;
}

// Lists one button per choice in the given order, with New page last, so there is something to
// pick even when the choices are empty.
QWidget* pagePickerContent(kit::BlurredDialog& dialog, const std::string& title, const std::vector<PageChoice>& choices) {
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = nullptr;
  QWidget* box = surface(QStringLiteral("page-picker"), column);
  box->setMaximumSize(kPickerMaxWidth, kPickerMaxHeight);
  column->addWidget(plain(qs(title), theme.text.titleLarge, box));
  auto* area = new QScrollArea(box);
  area->setFrameShape(QFrame::NoFrame);
  // Lets the list follow the viewport's width, which the flow layout needs to wrap its buttons;
  // with the horizontal bar off, anything wider would be out of reach.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* flow = new kit::FlowLayout(list, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const PageChoice& choice : choices) {
    // The button has no text of its own; the name and the fill count are child labels laid out on
    // top of it.
    auto* pick = button({}, QStringLiteral("pick-page-%1").arg(choice.index), nullptr, list);
    pick->setFixedWidth(kChoiceWidth);
    pick->setEnabled(choice.enabled);
    auto* row = new QHBoxLayout(pick);
    row->setContentsMargins(14, 0, 14, 0);
    auto* name = new kit::ElidedLabel(qs(choice.title), pick);
    // The labels cover the button, so they let the mouse through and a click on the name still
    // reaches it.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel* fill = plain(QStringLiteral("%1/%2").arg(choice.count).arg(choice.max), theme.text.labelSmall, pick);
    fill->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
    row->addWidget(fill);
    const std::int64_t index = choice.index;
    // The cast matters: std::int64_t and qint64 can be different types of the same size, and the
    // flow asks the dialog for a qint64.
    QObject::connect(pick, &QPushButton::clicked, &dialog, [&dialog, index] { dialog.accept(qint64(index)); });
    flow->addWidget(pick);
  }
  auto* fresh = button(QStringLiteral("New page"), QStringLiteral("pick-page-new"), nullptr, list);
  fresh->setFixedWidth(kChoiceWidth);
  fresh->setIcon(kit::tintedIcon(assets::kIconFolder, QStringLiteral("create_new_folder_outlined"),
                                 QColor(theme.scheme.primary)));
  // The new page marker travels the same way as an index, and pickedPage receives it unchanged.
  QObject::connect(fresh, &QPushButton::clicked, &dialog,
                   [&dialog] { dialog.accept(qint64(FinishEditorState::kNewPage)); });
  flow->addWidget(fresh);
  area->setWidget(list);
  // 620 less two paddings of 24 gives 572, so the content asks for the box's full maximum width
  // however few pages there are.
  area->setMinimumWidth(kPickerMaxWidth - 2 * kPadding);
  // The stretch gives spare height to the list, which scrolls, while the title and Cancel stay in
  // place.
  column->addWidget(area, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("pick-page-cancel"), "text", box);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  return box;
}

QCoro::Task<bool> renamePageFlow(FinishEditorController* editor, QWidget* context, std::int64_t index) {
  QPointer<FinishEditorController> alive(editor);
  if (!editor->state().canRename(index)) co_return false;
  const RenamePrompt prompt = editor->state().renamePrompt(index);
  // The prompt is captured by value, so the builder doesn't depend on the editor state it was read
  // from.
  auto build = [prompt](kit::BlurredDialog& dialog) { return renamePageContent(dialog, prompt); };
  auto asking = kit::showBlurredDialog<QString>(build, context);
  const std::optional<QString> answer = co_await asking;
  // The editor may be deleted, or still exist but be disposed, by the time the dialog closes; a
  // missing answer ends the flow in the same way.
  if (!alive || alive->disposed() || !answer) co_return false;
  const std::string name = answer->toStdString();
  alive->update([&](FinishEditorState& state) { state.renamePage(index, std::string_view(name)); });
  co_return true;
}

// The ids are taken by value so that they live in the coroutine's frame and are still valid after
// the wait.
QCoro::Task<bool> pickPageFlow(FinishEditorController* editor, QWidget* context, PhotoIds ids) {
  QPointer<FinishEditorController> alive(editor);
  if (!editor->state().canPickPage(ids)) co_return false;
  const std::string title = editor->state().pickerTitle(ids);
  const std::vector<PageChoice> choices = editor->state().pageChoices(ids);
  auto build = [title, choices](kit::BlurredDialog& dialog) { return pagePickerContent(dialog, title, choices); };
  auto asking = kit::showBlurredDialog<qint64>(build, context);
  const std::optional<qint64> answer = co_await asking;
  if (!alive || alive->disposed() || !answer) co_return false;
  const std::optional<std::int64_t> picked = *answer;
  alive->update([&](FinishEditorState& state) { state.pickedPage(ids, picked); });
  co_return true;
}

}  // namespace sorvia::ui
