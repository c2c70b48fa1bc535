/*
 * Builds the form for a new project once and from then on mirrors the controller's state. Edits go
 * to the controller as they are typed, and its changed() signal brings back messages, the error
 * and the saving state through rebuild(). The submit button and Enter in the last field start the
 * same submit. A created project or a cancel ends in leave(), which pops the page with the project
 * or with nothing.
 */
#include "ui/projects/create_project_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include "ui/kit/flow_starter.h"
#include "ui/kit/responsive_box.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/steady_scroll_area.h"
#include "ui/projects/page_parts.h"
#include "ui/shell/breadcrumbs.h"
#include "ui/shell/pop_to_projects.h"
#include "ui/theme/style_sheet.h"
#include "ui/theme/theme.h"
#include "ui/workspace/blocks.h"

namespace sorvia::ui {

namespace {

constexpr int kMaxContentWidth = 680;
constexpr int kSideBySideGroups = 560;
constexpr int kFooterRow = 560;

QFont bold(const TextStyle& style) {
  QFont font = style.font();
  font.setWeight(QFont::Bold);
  return font;
}

}  // namespace

// The order matters towards the end: field() fills edits_ and messages_, and both the tab order
// and rebuild() go through these arrays, so every field must exist by then. The controller is a
// child of the page and goes with it.
CreateProjectPage::CreateProjectPage(CreateProjectCall create, kit::Clock& clock, QWidget* parent)
    : QWidget(parent), controller_(new CreateProjectController(std::move(create), this)) {
  const Theme& theme = themeOf(this);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* topBar = new QWidget(this);
  topBar->setFixedHeight(theme.metrics.topBarHeight);
  topBar->setAttribute(Qt::WA_StyledBackground);
  topBar->setProperty(kVariantProperty, QStringLiteral("topBar"));
  auto* topRow = new QHBoxLayout(topBar);
  topRow->setContentsMargins(24, 0, 24, 0);
  topRow->addWidget(new Breadcrumbs({{QStringLiteral("Projects"),
                                      [this, &clock] {
                                        // Looked up at the click, when the page stands in its
                                        // stack, and held by a QPointer because the flow may still
                                        // run when the stack has gone.
                                        QPointer<kit::ScreenStack> stack(kit::ScreenStack::of(this));
                                        kit::startFlow("Back to projects", this, popToProjects(stack, delayOn(clock)));
                                      }},
                                     {QStringLiteral("New project"), {}}},
                                    topBar));
  topRow->addStretch(1);
  page->addWidget(topBar);

  auto* scroll = new kit::SteadyScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the canvas follow the width of the viewport, without which the stretches below would have
  // no spare room to share.
  scroll->setWidgetResizable(true);
  auto* canvas = new QWidget(scroll);
  auto* centred = new QHBoxLayout(canvas);
  centred->setContentsMargins(24, 16, 24, 16);
  auto* content = new QWidget(canvas);
  content->setMaximumWidth(kMaxContentWidth);
  // As wide as the room up to its maximum, centred by the stretches either side. Not placed by
  // an alignment: the layout would then give it its preferred width, and reckon its height
  // for the whole row's width, which squeezes a field's wrapped error onto the field.
  centred->addStretch(0);
  centred->addWidget(content, 1);
  centred->addStretch(0);
  QVBoxLayout* column = columnOf(content, 0);
  column->addWidget(styledLabel(QStringLiteral("New project"), theme.text.headlineSmall, content));
  column->addSpacing(4);
  auto* intro = styledLabel(QStringLiteral("Who it is for, and how many photos go on each sheet."),
                            theme.text.bodyMedium, content);
  // A palette role rather than a fixed colour, so the muted text follows a change of palette.
  intro->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(intro);
  column->addSpacing(24);

  QWidget* details = group(QStringLiteral("Project details"), content);
  details->layout()->addWidget(field(CreateField::name, details));
  // The cast relies on group() giving its card a QVBoxLayout; QLayout itself has no addSpacing.
  static_cast<QVBoxLayout*>(details->layout())->addSpacing(16);
  details->layout()->addWidget(pair(CreateField::customer, CreateField::event, 340, details));
  column->addWidget(details);
  column->addSpacing(16);

  QWidget* rulesCard = group(QStringLiteral("Album rules"), content);
  auto* rulesRow = new kit::ResponsiveBox(kSideBySideGroups, rulesCard, 24);
  // A caption over two fields, each such group taking an equal share of the row. It captures by
  // reference, which is sound because it is called only within this constructor.
  const auto rulesGroup = [&](const QString& caption, CreateField first, CreateField second) {
    auto* box = new QWidget(rulesRow);
    QVBoxLayout* layout = columnOf(box, 8);
    auto* label = new QLabel(caption, box);
    label->setFont(bold(theme.text.titleSmall));
    layout->addWidget(label);
    layout->addWidget(pair(first, second, 250, box));
    rulesRow->addWidget(box, 1);
  };
  rulesGroup(QStringLiteral("Photos per sheet"), CreateField::sheetMin, CreateField::sheetMax);
  rulesGroup(QStringLiteral("Most the customer may mark per page"), CreateField::highlights, CreateField::creations);
  rulesCard->layout()->addWidget(rulesRow);
  column->addWidget(rulesCard);
  column->addSpacing(24);

  // The error fills the room left of the buttons on a wide footer, and stands above them otherwise.
  auto* footer = new kit::ResponsiveBox(kFooterRow, content, 12);
  connect(footer, &kit::ResponsiveBox::wideChanged, footer, [footer](bool wide) { footer->box()->setSpacing(wide ? 16 : 12); });
  QWidget* footerBox = footer;
  error_ = new ErrorBlock(QString(), false, footerBox);
  error_->setObjectName(QStringLiteral("create-project-error"));
  // Starts hidden and empty; rebuild() fills and shows it when the state carries an error.
  error_->hide();
  footer->addWidget(error_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), footerBox);
  cancel_->setObjectName(QStringLiteral("create-project-cancel"));
  cancel_->setProperty(kVariantProperty, QStringLiteral("text"));
  cancel_->setMinimumHeight(44);
  connect(cancel_, &QPushButton::clicked, this, [this] { leave(std::nullopt); });
  submit_ = new QPushButton(QStringLiteral("Create project"), footerBox);
  submit_->setObjectName(QStringLiteral("create-project-submit"));
  submit_->setMinimumSize(150, 44);
  submit_->setProperty("variant", QStringLiteral("filled"));
  connect(submit_, &QPushButton::clicked, controller_,
          [this] { kit::startFlow("Creating the project", this, controller_->submit()); });
  // A child of the button but in no layout, so rebuild() has to place it. The range 0 to 0 makes
  // Qt show a busy bar without a percentage.
  progress_ = new QProgressBar(submit_);
  progress_->setObjectName(QStringLiteral("create-project-progress"));
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(20, 20);
  buttons->addWidget(cancel_);
  buttons->addWidget(submit_);
  footer->box()->addLayout(buttons);
  column->addWidget(footerBox);
  column->addStretch(1);

  scroll->setWidget(canvas);
  page->addWidget(scroll);

  // Follows the field numbers, the order in which the arrays are indexed, whatever the nesting of
  // the boxes.
  for (int i = 0; i + 1 < kCreateFieldCount; ++i) setTabOrder(edits_[i], edits_[i + 1]);
  connect(controller_, &CreateProjectController::changed, this, &CreateProjectPage::rebuild);
  connect(controller_, &CreateProjectController::created, this, [this](const Project& project) { leave(project); });
  // Brings the widgets in line with the initial state, since changed() has not been emitted yet.
  rebuild();
}

// Makes a card with its heading and returns it for the caller to append to through layout().
// Spacing is 0, so callers add their own gaps.
QWidget* CreateProjectPage::group(const QString& title, QWidget* parent) {
  const Theme& theme = themeOf(this);
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("create-card"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setProperty(kVariantProperty, QStringLiteral("card"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(0);
  auto* heading = new QLabel(title, card);
  heading->setFont(bold(theme.text.titleMedium));
  layout->addWidget(heading);
  layout->addSpacing(16);
  return card;
}

// Builds label, input and message as one column and enters the last two in the arrays under the
// field's number. Call it once per field: a second call would replace the entries, and rebuild()
// would no longer reach the first widgets.
QWidget* CreateProjectPage::field(CreateField which, QWidget* parent) {
  const Theme& theme = themeOf(this);
  const CreateFieldInfo& info = createFieldInfo(which);
  const int index = static_cast<int>(which);
  auto* box = new QWidget(parent);
  QVBoxLayout* layout = columnOf(box, 4);
  QLabel* label = styledLabel(info.label, theme.text.labelLarge, box);
  layout->addWidget(label);
  auto* edit = new QLineEdit(controller_->state().form[which], box);
  edit->setObjectName(info.key);
  // Ties the label to its input, which also gives assistive tools a name for it.
  label->setBuddy(edit);
  edit->setPlaceholderText(info.hint);
  edit->setMinimumHeight(40);
  // A hint for on-screen keyboards; it does not stop other characters from being typed or pasted.
  if (info.number) edit->setInputMethodHints(Qt::ImhDigitsOnly);
  // textEdited fires for the user's changes and not for setText() from code, so filling the input
  // from the program would not report back to the controller.
  connect(edit, &QLineEdit::textEdited, controller_,
          [this, which](const QString& text) { controller_->setText(which, text); });
  connect(edit, &QLineEdit::returnPressed, this, [this, which] { pressedEnter(which); });
  layout->addWidget(edit);
  QLabel* message = dangerText(info.key + QStringLiteral("-error"), box);
  message->setFont(theme.text.bodySmall.font());
  // Room for three lines at most, so a long message cannot push the form far apart. While hidden
  // it takes no room in the layout.
  message->setMaximumHeight(QFontMetrics(message->font()).lineSpacing() * 3);
  message->hide();
  layout->addWidget(message);
  edits_[index] = edit;
  messages_[index] = message;
  return box;
}

QWidget* CreateProjectPage::pair(CreateField first, CreateField second, int minWidth, QWidget* parent) {
  auto* box = new kit::ResponsiveBox(minWidth, parent, 16);
  box->addWidget(field(first, box), 1);
  box->addWidget(field(second, box), 1);
  return box;
}

// Focuses the first field on the first showing only; when the page is shown again, the focus is
// not pulled back to the top.
void CreateProjectPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!focused_) {
    focused_ = true;
    edits_[0]->setFocus();
  }
}

// Runs on every changed(), so after each edit as well. It leaves the inputs' text alone, as
// rewriting it would move the cursor while the user types.
void CreateProjectPage::rebuild() {
  const CreateProjectState& current = controller_->state();
  for (int i = 0; i < kCreateFieldCount; ++i) {
    const auto& message = current.messages[i];
    messages_[i]->setText(message.value_or(QString()));
    messages_[i]->setVisible(message.has_value());
    // Locked while saving, so the form keeps showing the values that were sent.
    edits_[i]->setEnabled(!current.saving);
  }
  error_->setMessage(current.error.value_or(QString()));
  error_->setVisible(current.error.has_value());
  cancel_->setEnabled(!current.saving);
  submit_->setEnabled(!current.saving);
  // The caption makes way for the progress bar; the minimum width of 150 set above keeps the
  // emptied button from shrinking.
  submit_->setText(current.saving ? QString() : QStringLiteral("Create project"));
  // Centred by the button's present size: in a button of 150 x 44 the 20 pixel bar goes to (65,
  // 12).
  progress_->move((submit_->width() - progress_->width()) / 2, (submit_->height() - progress_->height()) / 2);
  progress_->setVisible(current.saving);
}

// Enter walks through the fields in nextField's order and submits where there is no next one.
void CreateProjectPage::pressedEnter(CreateField which) {
  if (const std::optional<CreateField> next = nextField(which)) {
    edits_[static_cast<int>(*next)]->setFocus();
  } else {
    kit::startFlow("Creating the project", this, controller_->submit());
  }
}

// The project travels in a QVariant as the page's result; none means cancelled. Outside a
// ScreenStack there is nothing to pop and the call does nothing.
void CreateProjectPage::leave(std::optional<Project> project) {
  kit::ScreenStack* stack = kit::ScreenStack::of(this);
  if (!stack) return;
  stack->pop(project ? std::optional<QVariant>(QVariant::fromValue(*project)) : std::nullopt);
}

}  // namespace sorvia::ui
