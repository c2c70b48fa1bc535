/*
 * Runs the dialogs and flows by which an arrangement is sent to the customer, taken back, or
 * looked up among earlier rounds, and draws the banner for a waiting round. Each flow is a
 * coroutine that copies what it needs from the editor first, does its store work on the pool, and
 * asks Alive again after a wait before it touches the screen or editor. The store's record comes
 * first: publishing and withdrawing follow it, and their failure does not undo it. The open round
 * in the editor's state links the flows to the banner, which redraws on the controller's changed
 * signal.
 */
#include "ui/editor/correction_rounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtGlobal>

#include "core/util/files.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/flow_starter.h"
#include "ui/kit/pool.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/blocks_tone.h"
#include "ui/workspace/workspace_dialogs.h"

namespace sorvia::ui {

namespace {

constexpr int kPadding = kDialogPadding;
constexpr int kTextWidth = 420;
constexpr int kRoundsWidth = 460;
constexpr int kRoundsMaxListHeight = 360;
constexpr double kBannerFill = 0.10;
constexpr double kBannerBorder = 0.50;

Timestamp timestampOf(const QDateTime& time) {
  // Milliseconds since the epoch do not depend on the time zone the QDateTime carries.
  return Timestamp(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// The flow's editor is still there to be told: its screen and its controller both live.
struct Alive {
  QPointer<QWidget> screen;
  QPointer<FinishEditorController> editor;

  // A QPointer turns null when its object is destroyed, but a controller can be disposed while it
  // still exists, so both are tested. The answer holds until the next co_await and must then be
  // asked for again.
  bool operator()() const { return screen && editor && !editor->disposed(); }
};

// The parameters are taken by value because a coroutine keeps them in its own frame; references
// could dangle while the folder opens.
QCoro::Task<> openFolder(ArrangeServices services, std::string folder) {
  if (!services.openFolder) co_return;
  auto opening = services.openFolder(folder);
  const std::optional<std::string> failure = co_await opening;
  // The service reports failure as a returned text; throwing it makes the flow itself fail, which
  // is what gets it logged.
  if (failure) throw std::runtime_error(*failure);
}

// Opens the project's review rounds folder on the editor's services.
std::function<void()> roundsFolderOpener(const FinishEditorController& editor) {
  ArrangeServices services = editor.services();
  std::string folder;
  try {
    // The path is worked out now and copied into the returned function, which therefore needs no
    // editor when it is called later. If the store or its directory cannot be had, the caller gets
    // a function that does nothing, so the result is always callable.
    folder = pathToUtf8(services.reviewStore(editor.project()).directory());
  } catch (...) {
    return [] {};
  }
  return [services = std::move(services), folder = std::move(folder)] {
    // A failure to open the folder is logged, not shown.
    kit::startFlow("Opening the review rounds folder", nullptr, openFolder(services, folder));
  };
}

QPushButton* button(const QString& label, const QString& key, bool filled, QWidget* parent) {
  auto* made = new QPushButton(label, parent);
  made->setObjectName(key);
  made->setProperty(kVariantProperty, filled ? QStringLiteral("filled") : QStringLiteral("text"));
  return made;
}

QLabel* keyed(QLabel* label, const QString& key) {
  label->setObjectName(key);
  return label;
}

// Keeps the field to kRoundNoteMax UTF-16 units, never splitting a surrogate pair.
void limitNote(QPlainTextEdit* field, QLabel* counter) {
  QString note = field->toPlainText();
  if (note.size() > kRoundNoteMax) {
    // The last unit kept sits at index cut - 1. If that is a high surrogate, its other half would
    // be cut away, so one unit less is kept: with a limit of 10 and a pair at indexes 9 and 10,
    // the note ends with 9 units.
    int cut = kRoundNoteMax;
    if (note.at(cut - 1).isHighSurrogate()) --cut;
    note.truncate(cut);
    // setPlainText() emits textChanged and so enters this function again; the second pass finds
    // the text within the limit and stops there. It also puts the cursor at the start, hence the
    // move to the end, where typing can go on.
    field->setPlainText(note);
    field->moveCursor(QTextCursor::End);
  }
  counter->setText(QStringLiteral("%1/%2").arg(note.size()).arg(kRoundNoteMax));
}

// The note dialog: "Send to customer" closes it with the note, anything else without a value.
QWidget* noteContent(kit::BlurredDialog& dialog) {
  auto* box = new QWidget;
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = dialogSurface(box, QStringLiteral("send-correction-dialog"));
  column->setSpacing(0);
  column->addWidget(toneText(QStringLiteral("Send this arrangement for correction?"), theme.text.titleLarge, box));
  column->addSpacing(16);
  QLabel* body = keyed(toneText(QStringLiteral("Sorvia makes a small file with your arrangement (no photos) and "
                                               "leaves it for your customer. When he opens the project in his Sorvia "
                                               "app, he sees your version, changes what he wants and submits it "
                                               "again.\n\nWhile you wait, your arrangement is locked."),
                                theme.text.bodyMedium, box),
                       QStringLiteral("send-correction-text"));
  body->setFixedWidth(kTextWidth);
  column->addWidget(body);
  column->addSpacing(16);
  QLabel* label = toneText(QStringLiteral("A message for your customer (optional)"), theme.text.labelLarge, box);
  column->addWidget(label);
  column->addSpacing(4);
  auto* field = new QPlainTextEdit(box);
  field->setObjectName(QStringLiteral("send-correction-note"));
  label->setBuddy(field);
  field->setPlaceholderText(QStringLiteral("For example: please check pages 3 to 5"));
  field->setTabChangesFocus(true);
  field->setFixedWidth(kTextWidth);
  // Two lines of text inside the frame and the padding the style sheet gives it.
  field->ensurePolished();
  const QMargins around = field->contentsMargins();
  // With a line spacing of 17, a document margin of 4 and frame margins of 1 above and below, this
  // gives 34 + 8 + 1 + 1 + 2 = 46. The margins are read after ensurePolished(), because the style
  // sheet has not been applied before that.
  field->setFixedHeight(2 * field->fontMetrics().lineSpacing() +
                        2 * static_cast<int>(std::ceil(field->document()->documentMargin())) + around.top() +
                        around.bottom() + 2);
  column->addWidget(field);
  QLabel* counter = keyed(toneText(QString(), theme.text.bodySmall, box, false), QStringLiteral("send-correction-count"));
  counter->setAlignment(Qt::AlignRight);
  column->addWidget(counter);
  // Called once by hand, since an untouched field emits no textChanged and the counter would stay
  // blank instead of starting at 0.
  limitNote(field, counter);
  QObject::connect(field, &QPlainTextEdit::textChanged, counter, [field, counter] { limitNote(field, counter); });
  column->addSpacing(16);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("send-correction-cancel"), false, box);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
  QPushButton* go = button(QStringLiteral("Send to customer"), QStringLiteral("send-correction-go"), true, box);
  // An empty note is still a value, so the round is sent without a message; sendCorrection() stops
  // only when there is no value at all.
  QObject::connect(go, &QPushButton::clicked, &dialog, [&dialog, field] { dialog.accept(field->toPlainText()); });
  buttons->addWidget(cancel);
  buttons->addWidget(go);
  column->addLayout(buttons);
  return box;
}

// The result dialog; "Show the file" leaves it open.
QWidget* roundMadeContent(kit::BlurredDialog& dialog, const QString& title, const QString& text,
                          const std::function<void()>& openFolder) {
  auto* box = new QWidget;
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = dialogSurface(box, QStringLiteral("round-made-dialog"));
  column->addWidget(toneText(title, theme.text.titleLarge, box));
  QLabel* body = keyed(toneText(text, theme.text.bodyMedium, box), QStringLiteral("round-made-text"));
  body->setFixedWidth(kTextWidth);
  // The text is built with the file's name, and this lets the user select and copy it.
  body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* show = button(QStringLiteral("Show the file"), QStringLiteral("round-made-show"), false, box);
  QObject::connect(show, &QPushButton::clicked, box, [openFolder] { openFolder(); });
  QPushButton* ok = button(QStringLiteral("OK"), QStringLiteral("round-made-ok"), true, box);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
  buttons->addWidget(show);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  return box;
}

QWidget* roundRowWidget(const RoundRow& row, QWidget* parent) {
  const Theme& theme = themeOf(parent);
  auto* entry = new QWidget(parent);
  entry->setObjectName(row.key);
  QVBoxLayout* lines = columnOf(entry, 2);
  lines->addWidget(toneText(row.title, theme.text.titleSmall, entry));
  lines->addWidget(toneText(row.sent, theme.text.bodySmall, entry));
  lines->addWidget(keyed(toneText(row.status, theme.text.bodyMedium, entry), row.statusKey));
  if (!row.note.isEmpty()) lines->addWidget(toneText(row.note, theme.text.bodyMedium, entry));
  return entry;
}

QWidget* roundsContent(kit::BlurredDialog& dialog, const std::vector<RoundRow>& rows,
                       const std::function<void()>& openFolder) {
  auto* box = new QWidget;
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = dialogSurface(box, QStringLiteral("rounds-dialog"));
  box->setFixedWidth(kRoundsWidth);
  column->addWidget(toneText(QStringLiteral("Correction rounds"), theme.text.titleLarge, box));
  const int inner = kRoundsWidth - 2 * kPadding;
  if (rows.empty()) {
    QLabel* none = keyed(toneText(noRoundsText(), theme.text.bodyMedium, box), QStringLiteral("rounds-empty"));
    none->setFixedWidth(inner);
    column->addWidget(none);
  } else {
    auto* area = new QScrollArea(box);
    area->setObjectName(QStringLiteral("rounds-list"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the list may fill its background, or they would cover the dialog's
    // surface with a block of their own colour.
    area->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    QVBoxLayout* entries = columnOf(list, 16);
    for (const RoundRow& row : rows) entries->addWidget(roundRowWidget(row, list));
    entries->addStretch(1);
    area->setWidget(list);
    list->setAutoFillBackground(false);  // the scroll area turned it on
    list->setFixedWidth(inner - 16);  // room for the scroll bar
    // Wrapped texts grow taller as they get narrower, so the height is asked for at the list's
    // final width, and setFixedWidth() has to come first. A list wanting 250 gets an area of 250;
    // one wanting 800 gets 360 and scrolls.
    const int wanted = entries->hasHeightForWidth() ? entries->heightForWidth(list->width()) : entries->sizeHint().height();
    area->setFixedSize(inner, std::min(kRoundsMaxListHeight, wanted));
    column->addWidget(area);
  }
  auto* buttons = new QHBoxLayout;
  if (!rows.empty()) {
    QPushButton* show = button(QStringLiteral("Show the files"), QStringLiteral("rounds-show-files"), false, box);
    QObject::connect(show, &QPushButton::clicked, box, [openFolder] { openFolder(); });
    buttons->addWidget(show);
  }
  buttons->addStretch(1);
  QPushButton* close = button(QStringLiteral("Close"), QStringLiteral("rounds-close"), true, box);
  QObject::connect(close, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
  buttons->addWidget(close);
  column->addLayout(buttons);
  return box;
}

// The round recorded by the store, and the file bytes to publish.
struct MadeRound {
  ReviewRoundRecord record;
  std::string bytes;
};

// A strip that is visible exactly while waitingRound() finds a round in the editor's state. It
// keeps no copy of the round and reads the state again on each change, so the flows never call it
// directly. Its two buttons start the folder opener and cancelRound(). Both the screen and the
// editor are held by QPointer, because a click may come after either is gone.
class RoundBanner : public QWidget {
 public:
  RoundBanner(QWidget* screen, FinishEditorController& editor) : QWidget(screen), screen_(screen), editor_(&editor) {
    setObjectName(QStringLiteral("round-banner"));
    const Theme& theme = themeOf(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(toneIcon(this, QStringLiteral("hourglass_empty"), 20, Tone::warning), 0, Qt::AlignVCenter);
    text_ = keyed(toneText(QString(), theme.text.bodyMedium, this), QStringLiteral("round-banner-text"));
    row->addWidget(text_, 1);
    QPushButton* show = button(QStringLiteral("Show the file"), QStringLiteral("round-show-file"), false, this);
    QPushButton* cancel = button(QStringLiteral("Take it back"), QStringLiteral("round-cancel"), false, this);
    row->addWidget(show, 0, Qt::AlignVCenter);
    row->addWidget(cancel, 0, Qt::AlignVCenter);
    connect(show, &QPushButton::clicked, this, [this] {
      if (editor_) roundsFolderOpener(*editor_)();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (screen_ && editor_) kit::startFlow("Taking the round back", screen_, cancelRound(screen_, *editor_));
    });
    connect(&editor, &FinishEditorController::changed, this, [this] { refresh(); });
    // The first refresh settles the visibility, since a round may already be waiting when the
    // banner is made.
    refresh();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor warning = toneColour(themeOf(this), Tone::warning);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faint(warning, kBannerBorder), 1));
    painter.setBrush(faint(warning, kBannerFill));
    // A pen 1 wide is centred on the outline, so half of it would fall outside the widget. Moving
    // each side in by 0.5 keeps the border whole: a width of 100 is drawn from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
 private:
  void refresh() {
    // The pointer leads into the editor's state and is used up within this call; it must not be
    // kept past a change of the state.
    const ReviewRoundRecord* round = editor_ ? waitingRound(editor_->state()) : nullptr;
    if (round) text_->setText(roundBannerText(*round));
    setVisible(round != nullptr);
  }

  QPointer<QWidget> screen_;
  QPointer<FinishEditorController> editor_;
  QLabel* text_;
};

}  // namespace

QCoro::Task<> sendCorrection(QWidget* screen, FinishEditorController& editor) {
  // Asked before the dialog opens, so a state that does not allow sending ends the flow without a
  // word to the user.
  if (!screen || !canSendCorrection(editor.state())) co_return;
  const Alive shown{screen, &editor};
  // Copies, not references: the steps below run across several waits, and the editor may be gone
  // before the last of them.
  const Project project = editor.project();
  const ArrangeServices services = editor.services();
  const ImportedSelection selection = editor.selection();

  auto build = [](kit::BlurredDialog& dialog) { return noteContent(dialog); };
  auto asking = kit::showBlurredDialog<QString>(build, screen);
  const std::optional<QString> note = co_await asking;
  // The dialog goes with its screen and then answers nothing: no round is made.
  if (!note || !shown()) co_return;
  // The edits are saved before the round is made. The screen may close during that wait, so it is
  // checked once more before the draft is read.
  auto saving = editor.saved();
  co_await saving;
  if (!shown()) co_return;
  // Taken after both waits, so the round holds the arrangement as it stands now and not as it was
  // when the dialog opened.
  const FinishDraftPtr draft = editor.state().draft();
  if (!draft) co_return;

  // The clock belongs to the editor, so it is read here and the value handed to the pool job,
  // which does not touch the editor.
  const Timestamp now = timestampOf(editor.clock().now());
  const std::string noteText = note->toStdString();
  std::optional<MadeRound> made;
  std::function<void()> openFolder;
  try {
    const ReviewRoundStore store = services.reviewStore(project);
    // Made while the editor is known to exist; the result dialog uses it after publishing.
    openFolder = roundsFolderOpener(editor);
    // Everything the job needs is captured by value, as it runs on another thread. Choosing the
    // number, building the file and recording it happen in one job, in that order, because the
    // file carries the number and the store takes the finished file.
    auto work = [store, selection, draft, noteText, now, name = project.projectName] {
      const std::string roundId = generateReviewRoundId();
      const std::int64_t round = store.nextRoundNumber();
      const ReviewRoundFile file =
          ReviewRoundFile::create(roundFileArgs(selection, *draft, noteText, now, round, roundId));
      ReviewRoundRecord record = store.send(file, name);
      return MadeRound{std::move(record), file.toFileBytes()};
    };
    auto making = kit::onPoolWrite(std::move(work));
    made = co_await making;
  } catch (const std::exception& error) {
    qWarning("correction rounds: the round was not made: %s", error.what());
  } catch (...) {
    qWarning("correction rounds: the round was not made");
  }
  if (!made) {
    // made stays empty when any step above threw. The user learns of it through the state's error
    // text, and openRound is left as it was, so the editor does not lock for a round that does not
    // exist.
    if (shown()) editor.update([](FinishEditorState& state) { state.error = std::string(kRoundFileFailedText); });
    co_return;
  }
  // Recorded as open: the editor locks now, not after publishing, so no edit can follow the
  // arrangement the customer gets and no second round can be asked for meanwhile.
  if (shown()) {
    editor.update([&made](FinishEditorState& state) {
      // This change also reaches RoundBanner through the controller's signal. The error of an
      // earlier failed try is cleared along with it.
      state.openRound = made->record;
      state.error.reset();
    });
  }

  // Three outcomes are possible: no publishing service, sent, or failed. They differ only in the
  // text of the result dialog, for the round is recorded in each case.
  RoundDelivery delivery = RoundDelivery::noPublish;
  // There is no check for a living editor before this step. The round is already in the store, so
  // it is published even if the screen has been closed; just the dialog below is then left out.
  if (services.publishReview) {
    try {
      auto publishing = services.publishReview(project, made->record.round, made->bytes);
      co_await publishing;
      delivery = RoundDelivery::sent;
    } catch (const std::exception& error) {
      qWarning("correction rounds: publishing failed: %s", error.what());
      delivery = RoundDelivery::publishFailed;
    } catch (...) {
      delivery = RoundDelivery::publishFailed;
    }
  }
  if (!shown()) co_return;
  const QString title = roundMadeTitle(made->record.round);
  const QString text = roundMadeText(delivery, QString::fromStdString(made->record.fileName));
  auto result = [title, text, openFolder](kit::BlurredDialog& dialog) {
    return roundMadeContent(dialog, title, text, openFolder);
  };
  auto telling = kit::openBlurredDialog(screen, result);
  co_await telling;
}

QCoro::Task<> cancelRound(QWidget* screen, FinishEditorController& editor) {
  if (!screen) co_return;
  const Alive shown{screen, &editor};
  const Project project = editor.project();
  const ArrangeServices services = editor.services();
  const ReviewRoundRecord* waiting = waitingRound(editor.state());
  // The number is copied before the question is asked, because waiting points into the editor's
  // state, which may change while the dialog is open. Without a waiting round it stays empty and
  // the withdrawal below is skipped.
  const std::optional<std::int64_t> known = waiting ? std::optional(waiting->round) : std::nullopt;

  Question question{QStringLiteral("round-cancel-dialog"),
                    QStringLiteral("Take this round back?"),
                    QStringLiteral("Your arrangement unlocks so you can change it. If your customer already has the "
                                   "file, tell him to ignore it. You can send a new round any time."),
                    QStringLiteral("Keep waiting"),
                    QStringLiteral("Take it back"),
                    QStringLiteral("round-cancel-keep"),
                    QStringLiteral("round-cancel-go")};
  auto asking = ask(screen, std::move(question));
  const bool yes = co_await asking;
  // Declining changes nothing, and a screen that closed during the question counts as declining.
  if (!yes || !shown()) co_return;

  try {
    const ReviewRoundStore store = services.reviewStore(project);
    // The store is changed first and the editor's state last. If this step throws, the function
    // returns with openRound untouched, so the editor does not unlock while the store still has
    // the round open.
    auto cancelling = kit::onPoolWrite([store] { return store.cancelOpen(); });
    co_await cancelling;
  } catch (const std::exception& error) {
    // The round stays open, and so does the banner.
    qWarning("correction rounds: the round was not taken back: %s", error.what());
    co_return;
  } catch (...) {
    co_return;
  }
  // Withdrawing needs both a service and a known number. It runs even if the editor has gone
  // meanwhile, since the store's cancellation already stands.
  if (services.withdrawReview && known) {
    try {
      auto withdrawing = services.withdrawReview(project, *known);
      co_await withdrawing;
    } catch (...) {
      // Cancelled here already; the server's copy is only a convenience for the customer.
    }
  }
  if (!shown()) co_return;
  // Clearing openRound tells the banner to look again; the editor is updated only now, after the
  // withdrawal has finished or failed.
  editor.update([](FinishEditorState& state) { state.openRound.reset(); });
}

QCoro::Task<> showRounds(QWidget* screen, FinishEditorController& editor) {
  if (!screen) co_return;
  const Alive shown{screen, &editor};
  std::vector<ReviewRoundRecord> rounds;
  try {
    const ReviewRoundStore store = editor.services().reviewStore(editor.project());
    // The list is read on the pool, so a slow disk does not hold up the window; the dialog opens
    // once the rows are complete.
    auto listing = kit::onPool([store] { return store.list(); });
    rounds = co_await listing;
  } catch (const std::exception& error) {
    qWarning("correction rounds: the rounds were not read: %s", error.what());
  }
  if (!shown()) co_return;
  // The rows are built once and copied into the dialog's builder, so a round sent or taken back
  // later does not alter an open list.
  const std::vector<RoundRow> rows = roundRows(rounds);
  const std::function<void()> openFolder = roundsFolderOpener(editor);
  auto build = [rows, openFolder](kit::BlurredDialog& dialog) { return roundsContent(dialog, rows, openFolder); };
  auto showing = kit::openBlurredDialog(screen, build);
  co_await showing;
}

// The banner is a child of screen, which deletes it; the caller has just to place it.
QWidget* makeRoundBanner(QWidget* screen, FinishEditorController& editor) { return new RoundBanner(screen, editor); }

}  // namespace sorvia::ui
