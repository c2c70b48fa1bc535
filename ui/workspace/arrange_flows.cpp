/*
 * Leads the user through copying planned photos into an output folder, and through undoing such a
 * copy, as coroutines that alternate between ArrangeServices calls and dialogs over a screen
 * widget. Arranging settles on a folder, repeats plan and question until a plan is confirmed, then
 * waits for the job behind a progress dialog; undoing is a check, a question and a job. Questions
 * are DialogForm values that dialogContent turns into widgets and ask awaits. The screen may be
 * destroyed during a wait, so a QPointer to it has to be tested before the screen is used again.
 * Both flows end in an ArrangeFlowResult, left at its defaults when the screen is gone.
 */
#include "ui/workspace/arrange_flows.h"
#include "ui/workspace/workspace_dialogs.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/icons.h"
#include "ui/workspace/shown_path.h"
#include "ui/projects/page_parts.h"

namespace sorvia::ui {

namespace {

constexpr int kPadding = kDialogPadding;
constexpr int kTextWidth = 400;
constexpr int kMaxProblemHeight = 320;
// An issue with six details shows four of them and then a line with an ellipsis; with exactly four
// there is no ellipsis.
constexpr int kIssueDetailsShown = 4;
constexpr int kConflictsShown = 6;
constexpr int kNamesShown = 3;

const QString kCheckFailed = QStringLiteral("Arranging couldn't be checked. Nothing was changed.");
const QString kRunFailed = QStringLiteral("Arranging couldn't be completed. Nothing was changed.");
const QString kUndoFailed = QStringLiteral("Undo couldn't be done. Nothing was changed.");
const QString kUndone = QStringLiteral("Undone. The arranged folder was moved aside and is kept for 7 days.");

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Travels through the dialog as an int. A dismissed dialog gives no value at all, which is not the
// same as no, so callers either compare with yes or test the optional first.
enum Answer { no = 0, yes = 1, choosePath = 2 };

struct Button {
  QString label;
  QString key;
  Answer answer;
  // Defaults to plain, so a button list can leave the look out.
  enum Look { plain, filled, folderIcon } look = plain;
};

// A titled dialog with a text and a row of buttons, each closing it with its answer; buttons
// before the stretch sit on the left.
struct DialogForm {
  QString key;
  QString title;
  QString body;
  std::vector<Button> left;
  std::vector<Button> right;
  // For a text that may grow long: the body then sits in a scroll area of limited height.
  // quotedName is not applied in that case.
  bool scrollingBody = false;
  // A name inside body between quotation marks, which may be longer than a line: shown cut in
  // the middle where it would not fit, whole in the tooltip and to a screen reader.
  QString quotedName = {};
};

// body with quotedName cut in the middle so that it and the rest of its line fit one line of
// width, or unchanged when the name fits a line.
QString fitQuotedName(const QString& body, const QString& name, const QFontMetrics& metrics, int width) {
  // The quotation marks are part of the search, so the same name standing elsewhere in the body
  // without them is not touched.
  const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
  const qsizetype at = body.indexOf(quoted);
  if (name.isEmpty() || at < 0 || metrics.horizontalAdvance(quoted) <= width) return body;
  const qsizetype after = at + quoted.size();
  // What follows the name up to the line break, such as " in:" in the confirm question, has to
  // stay on the name's line, so its width is taken off as well. With a width of 400 and 30 for the
  // marks and the rest, the name may take 370.
  const QString rest = body.mid(after, body.indexOf(QLatin1Char('\n'), after) - after);
  const int room = width - metrics.horizontalAdvance(QStringLiteral("\"\"") + rest);
  const QString cut = metrics.elidedText(name, Qt::ElideMiddle, room);
  QString fitted = body;
  fitted.replace(at, quoted.size(), QLatin1Char('"') + cut + QLatin1Char('"'));
  return fitted;
}

// Paths and file names end up in these labels. Plain text format keeps characters such as < and &
// in them from being read as markup.
QLabel* plainText(const QString& content, const TextStyle& style, QWidget* parent) {
  QLabel* label = styledLabel(content, style, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QPushButton* buttonFor(const Button& wanted, kit::BlurredDialog& dialog, QWidget* parent) {
  auto* button = new QPushButton(wanted.label, parent);
  button->setObjectName(wanted.key);
  switch (wanted.look) {
    case Button::filled:
      button->setProperty("variant", QStringLiteral("filled"));
      break;
    case Button::folderIcon:
      button->setProperty("variant", QStringLiteral("text"));
      button->setIcon(
          kit::tintedIcon(assets::kIconFolder, QStringLiteral("folder_open"), liveColour(&ColorScheme::primary)));
      break;
    case Button::plain:
      button->setProperty("variant", QStringLiteral("text"));
      break;
  }
  // Copied out because the click handler outlives this call, while wanted is only a reference into
  // the form. With the dialog as context, the connection ends when the dialog does.
  const int answer = wanted.answer;
  QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, answer] { dialog.accept(answer); });
  return button;
}

// Builds the content in a box that has no parent yet and returns it, so the theme has to come from
// the dialog. Title, body and button row are added from top to bottom, and each button closes the
// dialog through buttonFor.
QWidget* dialogContent(kit::BlurredDialog& dialog, const DialogForm& form) {
  auto* box = new QWidget;
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = dialogSurface(box, form.key);
  column->addWidget(plainText(form.title, theme.text.titleLarge, box));
  QLabel* body = plainText(form.body, theme.text.bodyMedium, box);
  body->setObjectName(form.key + QStringLiteral("-text"));
  if (form.scrollingBody) {
    auto* area = new QScrollArea(box);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // The width is fixed before the height is worked out below, because the height of wrapped text
    // depends on it. The text gets 384 of the area's 400.
    body->setFixedWidth(kTextWidth - 16);
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    area->setWidget(body);
    body->setAutoFillBackground(false);  // the scroll area turned it on
    area->setFixedWidth(kTextWidth);
    // As high as the wrapped text plus 4, up to the limit: a text 100 high gives an area of 104,
    // while one 500 high gives 320 and scrolls.
    area->setFixedHeight(std::min(kMaxProblemHeight, body->heightForWidth(body->width()) + 4));
    column->addWidget(area);
  } else {
    body->setFixedWidth(kTextWidth);
    const QString fitted = fitQuotedName(form.body, form.quotedName, QFontMetrics(body->font()), kTextWidth);
    // Differs only if the name was cut. The full name then goes into the tooltip and the full body
    // into the accessible name, so the shortening loses nothing.
    if (fitted != form.body) {
      body->setText(fitted);
      body->setToolTip(form.quotedName);
      body->setAccessibleName(form.body);
    }
    column->addWidget(body);
  }
  auto* buttons = new QHBoxLayout;
  for (const Button& button : form.left) buttons->addWidget(buttonFor(button, dialog, box));
  buttons->addStretch(1);
  for (const Button& button : form.right) buttons->addWidget(buttonFor(button, dialog, box));
  column->addLayout(buttons);
  return box;
}

// The dialog's answer; none when it was dismissed or its screen went away.
QCoro::Task<std::optional<int>> ask(QWidget* screen, DialogForm form) {
  // The form is moved into the builder, so the texts are still there whenever the dialog calls it.
  auto build = [form = std::move(form)](kit::BlurredDialog& dialog) { return dialogContent(dialog, form); };
  auto asking = kit::showBlurredDialog<int>(build, screen);
  co_return co_await asking;
}

// Asked by chooseOutputFolder when the saved folder is not found. Only yes goes on to the folder
// picker; Cancel and dismissal both end the choice and leave the saved folder setting as it was.
DialogForm missingOutputDialog(const std::string& saved) {
  return {QStringLiteral("output-missing"),
          QStringLiteral("The output folder isn't available"),
          QStringLiteral("The folder you chose before can no longer be found:\n\n") + shownPath(saved) +
              QStringLiteral("\n\nIt may have been moved, renamed or deleted, or its drive may not be connected. "
                             "Nothing was arranged. Choose a different folder, or cancel and reconnect the drive."),
          {},
          {{QStringLiteral("Cancel"), QStringLiteral("output-missing-cancel"), no},
           {QStringLiteral("Choose a different folder"), QStringLiteral("output-choose-other"), yes, Button::filled}}};
}

// Shows the blockers together with the folder they were found for. On yes the flow picks another
// folder and makes a new plan for it.
DialogForm outputProblemDialog(const QString& blockers, const std::string& output) {
  return {QStringLiteral("output-problem"),
          QStringLiteral("Choose a different output folder"),
          blockers + QStringLiteral("\n\nThe folder you chose:\n") + shownPath(output),
          {},
          {{QStringLiteral("Cancel"), QStringLiteral("output-problem-cancel"), no},
           {QStringLiteral("Choose another folder"), QStringLiteral("output-problem-choose"), yes, Button::filled}}};
}

// A few names, then how many more there are: "a, b, c and 2 more".
QString someNames(const QStringList& names) {
  if (names.size() <= kNamesShown) return names.join(QStringLiteral(", "));
  return names.mid(0, kNamesShown).join(QStringLiteral(", ")) +
         QStringLiteral(" and %1 more").arg(names.size() - kNamesShown);
}

// The originals whose size changed since the package, by where they lie in the photo folder:
// those that still read as an image, and those that don't.
struct ChangedOriginals {
  QStringList readable;
  QStringList damaged;
};

// Photos are matched by sourcePath, the same string that runArrangeFlowWithStart sends to the
// damage check, but listed by source. With an empty damaged set, each changed photo counts as
// readable.
ChangedOriginals changedOriginals(const ArrangePlan& plan, const std::set<std::string>& damaged) {
  ChangedOriginals changed;
  for (const PlannedSheet& sheet : plan.sheets) {
    for (const PlannedPhoto& photo : sheet.photos) {
      if (photo.status != OriginalStatus::changed) continue;
      (damaged.count(photo.sourcePath) ? changed.damaged : changed.readable) << text(photo.source);
    }
  }
  return changed;
}

DialogForm confirmDialog(const ArrangePlan& plan, const std::string& output, const std::set<std::string>& damaged) {
  // The folder name is filled in last, so a name that itself contains something like %1 is not
  // replaced by a later value. The output path is appended after the placeholders are done, for
  // the same reason.
  QString body = QStringLiteral("%1 photos will be copied into %2 sheet folders inside \"%3\" in:\n")
                     .arg(plan.plannedPhotoCount())
                     .arg(plan.sheets.size())
                     .arg(text(plan.runFolder)) +
                 shownPath(output) +
                 QStringLiteral("\n\nYour original photos are not changed, and you can undo this afterwards.");
  QStringList warnings;
  // Warnings don't stop the run; they are added below the question for the user to weigh. For
  // changed sizes the readable and the damaged photos are named separately, each list cut short by
  // someNames.
  for (const ArrangeIssue& warning : plan.warnings()) {
    QString line = text(warning.message());
    if (warning.code == ArrangeIssueCode::sourceChanged) {
      // The photographer can only act on a warning that says which photos it means.
      const ChangedOriginals changed = changedOriginals(plan, damaged);
      if (!changed.readable.isEmpty()) line += QStringLiteral("\n  ") + someNames(changed.readable);
      if (!changed.damaged.isEmpty()) {
        line += QStringLiteral("\nSome of them are damaged (empty, or no longer readable as an image) and would be "
                               "copied as they are:\n  ") +
                someNames(changed.damaged) +
                QStringLiteral("\nCancel to put the right files in your photo folder first.");
      }
    }
    warnings << line;
  }
  if (!warnings.isEmpty()) body += QStringLiteral("\n\n") + warnings.join(QLatin1Char('\n'));
  return {QStringLiteral("arrange-confirm"),
          QStringLiteral("Arrange these photos?"),
          body,
          {{QStringLiteral("Choose path"), QStringLiteral("arrange-choose-path"), choosePath, Button::folderIcon}},
          {{QStringLiteral("Cancel"), QStringLiteral("arrange-cancel-confirm"), no},
           {QStringLiteral("Arrange Photos"), QStringLiteral("arrange-go"), yes, Button::filled}},
          false,
          text(plan.runFolder)};
}

// The "Keep it" button and a dismissal have the same effect in runUndoFlow, which goes on only
// with yes.
DialogForm undoConfirmDialog() {
  return {QStringLiteral("undo-confirm"),
          QStringLiteral("Undo this arrangement?"),
          QStringLiteral("The arranged folder will be moved aside into a hidden \".tervane_undone\" folder next to it "
                         "and kept for 7 days. Nothing is deleted, and your original photos are not changed."),
          {},
          {{QStringLiteral("Keep it"), QStringLiteral("undo-keep"), no},
           {QStringLiteral("Undo"), QStringLiteral("undo-go"), yes, Button::filled}}};
}

DialogForm undoUnavailableDialog(const QString& problem) {
  DialogForm form{QStringLiteral("undo-unavailable"),
                  QStringLiteral("This can't be undone"),
                  problem,
                  {},
                  {{QStringLiteral("OK"), QStringLiteral("undo-unavailable-ok"), no}}};
  // The text can hold a list of conflicts with their paths, so it gets the scrolling body.
  form.scrollingBody = true;
  return form;
}

// Stopping comes first, so counts that still arrive after a cancel don't bring the copying line
// back. Otherwise 12 of 40 reads "Copied 12 of 40 photos", and 40 of 40 moves on to the checking
// line, as the job is still running then.
QString progressLine(long long done, long long total, bool stopping) {
  if (stopping) return QStringLiteral("Stopping… nothing will be changed.");
  if (done < total) return QStringLiteral("Copied %1 of %2 photos").arg(done).arg(total);
  return QStringLiteral("Checking the copies…");
}

// The run's progress over job: a bar, the line of what happens, and Cancel, which stops the
// job (its cancel sets the run's token) and then stays disabled.
QWidget* progressContent(kit::BlurredDialog& dialog, const std::shared_ptr<kit::Job>& job, long long plannedTotal) {
  auto* box = new QWidget;
  const Theme& theme = themeOf(&dialog);
  QVBoxLayout* column = dialogSurface(box, QStringLiteral("arrange-progress"));
  // The surface is given the text width plus the padding on both sides, so a progress line that
  // changes its length doesn't resize the dialog.
  box->setFixedWidth(kTextWidth + 2 * kPadding);
  column->addWidget(plainText(QStringLiteral("Arranging photos…"), theme.text.titleLarge, box));
  auto* bar = new QProgressBar(box);
  bar->setObjectName(QStringLiteral("arrange-progress-bar"));
  bar->setTextVisible(false);
  column->addWidget(bar);
  QLabel* line = plainText(QString(), theme.text.bodyMedium, box);
  line->setObjectName(QStringLiteral("arrange-progress-text"));
  column->addWidget(line);
  column->addWidget(plainText(QStringLiteral("Your original photos are not being changed."), theme.text.bodySmall, box));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
  cancel->setObjectName(QStringLiteral("arrange-cancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  buttons->addWidget(cancel);
  column->addLayout(buttons);

  // Shared, because show is copied into two connections and each copy has to see the same flag.
  auto stopping = std::make_shared<bool>(false);
  // Draws bar, line and button from the counts and the flag, and is the one place that updates
  // them. It holds plain pointers to the widgets, which is why the connections below use box as
  // context: they end together with the widgets.
  auto show = [bar, line, cancel, stopping](long long done, long long total) {
    if (total > 0) {
      bar->setRange(0, 1000);
      // Scaled to thousandths so that the value fits the bar's int whatever the counts are: 3 of 8
      // gives 375. The clamp keeps a count above the total from passing the end of the bar.
      bar->setValue(static_cast<int>(std::clamp(done, 0LL, total) * 1000 / total));
    } else {
      bar->setRange(0, 0);  // moving without a value
    }
    line->setText(progressLine(done, total, *stopping));
    cancel->setEnabled(!*stopping);
  };
  // The last counts seen, so that a cancel can redraw the line without waiting for new progress.
  // They start from the job itself, which may have moved on before the dialog was built; until the
  // job knows its total, the planned number stands in.
  auto latest = std::make_shared<std::pair<long long, long long>>(job->done(), job->total() > 0 ? job->total() : plannedTotal);
  show(latest->first, latest->second);
  QObject::connect(job.get(), &kit::Job::progressChanged, box, [show, latest](long long done, long long total) {
    *latest = {done, total};
    show(done, total);
  });
  // Also a cancel from elsewhere (closing the window) shows that the run stops.
  QObject::connect(job.get(), &kit::Job::cancelling, box, [stopping, show, latest] {
    *stopping = true;
    show(latest->first, latest->second);
  });
  // The click handler holds the job weakly, so the button doesn't keep it alive. Once the job is
  // gone, a click does nothing. The button isn't disabled here but by the cancelling signal, which
  // sets the flag and calls show.
  std::weak_ptr<kit::Job> weak = job;
  QObject::connect(cancel, &QPushButton::clicked, box, [weak] {
    if (auto running = weak.lock()) running->cancel();
  });
  return box;
}

QString doneMessage(const ArrangeResult& result, const ArrangePlan& plan) {
  return QStringLiteral("Done. %1 photos were copied into %2 sheet folders.").arg(result.copiedCount).arg(plan.sheets.size());
}

// A run that failed but could not remove its unfinished copy: "Nothing was changed." would not
// be true of the output folder, so the message says what stays there and what becomes of it.
QString interruptedMessage(const ArrangeResult& result, const ArrangePlan& plan) {
  QString message = text(result.message());
  const QString unchanged = QStringLiteral(" Nothing was changed.");
  // The sentence is cut off only if the message ends with it, so "Copying failed. Nothing was
  // changed." becomes "Copying failed." before the new text follows.
  if (message.endsWith(unchanged)) message.chop(unchanged.size());
  // Without an arrangement id or an output root the leftover folder can't be named, so the message
  // stays with what is known about the originals.
  if (!result.arrangementId || !plan.outputRoot) return message + QStringLiteral(" Your original photos were not changed.");
  const QString folder = text(kStagingPrefix + *result.arrangementId);
  // Both values go into one arg call, which replaces them in a single pass: a percent sign
  // followed by a digit in the folder name is not taken for a placeholder.
  return message + QStringLiteral(
                       " Your original photos were not changed, but the unfinished copy could not be removed: the "
                       "hidden folder \"%1\" stays in %2. Sorvia removes it at its next start once that drive can be "
                       "written to again.")
                       .arg(folder, shownPath(text(*plan.outputRoot)));
}

// Runs the confirmed plan as the project's arrangement job behind the progress dialog.
QCoro::Task<ArrangeFlowResult> runArrangement(QWidget* screen, IssuedPackageRecord record, DraftPages pages,
                                              Project project, ImportedSelection selection, ArrangePlan plan,
                                              std::string output, ArrangeServices services) {
  // The parameters are taken by value because a coroutine outlives the call that starts it;
  // references to the caller's objects could dangle after the first wait.
  QPointer<QWidget> alive(screen);
  JobStart started;
  try {
    started = services.execute(project, selection, record, plan, output, pages);
  } catch (...) {
    co_return ArrangeFlowResult{false, kRunFailed, std::nullopt};
  }
  if (!started.job) co_return ArrangeFlowResult{false, kRunFailed, std::nullopt};
  // Not fresh means that the job handed back was not started by this call. Its kind goes into the
  // busy message, and this flow neither waits for it nor cancels it.
  if (!started.fresh) co_return ArrangeFlowResult{false, projectBusyText(started.job->kind()), std::nullopt};
  std::shared_ptr<kit::Job> job = started.job;

  // Filled in when the builder runs. As a QPointer it turns null if the dialog is destroyed before
  // the job ends, so the dismissal below can be skipped.
  auto dialogOf = std::make_shared<QPointer<kit::BlurredDialog>>();
  // The photos on the sheets: the photographer's set-aside ones are selected but not copied.
  const long long total = plan.plannedPhotoCount();
  auto build = [job, dialogOf, total](kit::BlurredDialog& dialog) {
    *dialogOf = &dialog;
    return progressContent(dialog, job, total);
  };
  auto shown = kit::openBlurredDialog(screen, build, false);
  // The order matters: first the job ends, then the dialog is dismissed, and only once it has
  // finished closing does the flow return. The caller can then show its message without the
  // progress dialog still in the way. The wait for the job goes on even if the screen disappears.
  auto finishing = job->whenFinished();
  co_await finishing;
  if (alive && *dialogOf) (*dialogOf)->dismiss();
  co_await shown;
  // This says nothing about how the run ended: the photos may well have been copied, but there is
  // no screen left to report it on.
  if (!alive) co_return ArrangeFlowResult{};

  // A null result covers a run that raised an error as well as one that left no result. The log
  // line is a fixed text without the error's details.
  const ArrangeResult* result = job->result<ArrangeResult>();
  if (!result) {
    if (job->error()) qWarning("arranging failed: the run raised an error");
    co_return ArrangeFlowResult{false, kRunFailed, std::nullopt};
  }
  // A committed run is the only one to report success and to pass on the final path. An
  // interrupted one needs its own wording because a copy stays behind; other outcomes bring their
  // message along.
  if (result->committed()) co_return ArrangeFlowResult{true, doneMessage(*result, plan), result->finalPath};
  if (result->outcome == ArrangeOutcome::interrupted) {
    co_return ArrangeFlowResult{false, interruptedMessage(*result, plan), std::nullopt};
  }
  co_return ArrangeFlowResult{false, text(result->message()), std::nullopt};
}

// A picked folder is saved at once; a failure to save it is raised.
QCoro::Task<std::optional<std::string>> pickAndSave(QWidget* screen, Project project, ArrangeServices services) {
  QPointer<QWidget> alive(screen);
  auto picking = services.pickOutputFolder(screen);
  std::optional<std::string> picked = co_await picking;
  // No value stands for both a cancelled picker and a vanished screen, so callers test the screen
  // first to tell them apart. Nothing is saved in either case. If the screen goes during the save
  // below, the folder has been saved although no value is returned.
  if (!alive || !picked) co_return std::nullopt;
  auto saving = services.saveOutputFolder(project, *picked);
  co_await saving;
  if (!alive) co_return std::nullopt;
  co_return picked;
}

const char* conflictWord(UndoConflictKind kind) {
  switch (kind) {
    case UndoConflictKind::missingFile:
    case UndoConflictKind::missingFolder:
      return "removed";
    case UndoConflictKind::modifiedFile:
      return "changed";
    case UndoConflictKind::extraFile:
    case UndoConflictKind::extraFolder:
      return "added";
    case UndoConflictKind::link:
      return "replaced by a shortcut";
    case UndoConflictKind::unreadable:
      return "can't be read";
  }
  // The switch has no default, so a compiler that checks enum switches can point out a kind that
  // was added and not handled. This line answers for values outside the list.
  return "changed";
}

}  // namespace

// The message comes first, then the details on indented lines of their own. Without details the
// message stands alone.
QString describeIssue(const ArrangeIssue& issue) {
  QString described = text(issue.message());
  if (issue.details.empty()) return described;
  QStringList shown;
  const std::size_t count = std::min<std::size_t>(issue.details.size(), kIssueDetailsShown);
  for (std::size_t i = 0; i < count; ++i) shown << text(issue.details[i]);
  described += QStringLiteral("\n  ") + shown.join(QStringLiteral("\n  "));
  if (issue.details.size() > kIssueDetailsShown) described += QStringLiteral("\n  …");
  return described;
}

// Only a refusal for outside changes lists conflicts; other refusals are told by the result's own
// message. With nine conflicts, six are listed and the last line reads "…and 3 more".
QString describeUndoProblem(const UndoResult& result) {
  if (result.refusal != UndoRefusal::externalChanges) return text(result.message());
  QString described = QStringLiteral(
      "The arranged folder has been changed since it was made, so it can't be undone automatically (your work in it "
      "is never touched):\n");
  QStringList lines;
  const std::size_t count = std::min<std::size_t>(result.conflicts.size(), kConflictsShown);
  for (std::size_t i = 0; i < count; ++i) {
    const UndoConflict& conflict = result.conflicts[i];
    lines << QStringLiteral("• %1 was %2").arg(shownPath(conflict.path), QLatin1String(conflictWord(conflict.kind)));
  }
  described += lines.join(QLatin1Char('\n'));
  if (result.conflicts.size() > kConflictsShown) {
    described += QStringLiteral("\n• …and %1 more").arg(result.conflicts.size() - kConflictsShown);
  }
  return described;
}

QCoro::Task<std::optional<std::string>> chooseOutputFolder(QWidget* screen, Project project, ArrangeServices services,
                                                           bool change) {
  // There are three ways through: a saved folder that still exists is returned without a question,
  // a missing one is asked about first, and with none saved or with change set the picker opens at
  // once.
  QPointer<QWidget> alive(screen);
  auto reading = services.outputFolder(project);
  const std::optional<std::string> saved = co_await reading;
  if (!alive) co_return std::nullopt;
  if (saved && !change) {
    auto checking = services.isDirectory(*saved);
    const bool present = co_await checking;
    if (!alive) co_return std::nullopt;
    if (present) co_return saved;
    auto asking = ask(screen, missingOutputDialog(*saved));
    const std::optional<int> answer = co_await asking;
    // The comparison with yes also fails for an empty answer, so a dismissed dialog counts as
    // Cancel.
    if (!alive || answer != yes) co_return std::nullopt;
  }
  auto picking = pickAndSave(screen, project, services);
  co_return co_await picking;
}

QCoro::Task<ArrangeFlowResult> runArrangeFlow(QWidget* screen, IssuedPackageRecord record, DraftPages pages,
                                              Project project, ImportedSelection selection, ArrangeServices services) {
  // The same flow with an empty onRun, which is tested before it is called.
  auto running = runArrangeFlowWithStart(screen, std::move(record), std::move(pages), std::move(project),
                                         std::move(selection), std::move(services), {});
  co_return co_await running;
}

QCoro::Task<ArrangeFlowResult> runArrangeFlowWithStart(QWidget* screen, IssuedPackageRecord record, DraftPages pages,
                                                       Project project, ImportedSelection selection,
                                                       ArrangeServices services, std::function<void()> onRun) {
  // Inputs that are used again in each turn of the loop are passed on as copies, not moved, since
  // a change of folder needs them for another preflight.
  QPointer<QWidget> alive(screen);
  auto choosing = chooseOutputFolder(screen, project, services);
  std::optional<std::string> output = co_await choosing;
  if (!alive || !output) co_return ArrangeFlowResult{};
  // Every change of the output folder comes back here, so the plan confirmed is always the one
  // made for the folder shown.
  for (;;) {
    // Stays empty if the check throws; the empty catch leaves it to the test below to turn that
    // into the message. The screen is tested before the plan, so no failure is reported to a
    // screen that is gone.
    std::optional<ArrangePlan> plan;
    try {
      auto checking = services.preflight(project, selection, record, *output, pages);
      plan = co_await checking;
    } catch (...) {
    }
    if (!alive) co_return ArrangeFlowResult{};
    if (!plan) co_return ArrangeFlowResult{false, kCheckFailed, std::nullopt};

    const std::vector<ArrangeIssue> blockers = plan->blockers();
    if (!blockers.empty()) {
      QStringList texts;
      for (const ArrangeIssue& blocker : blockers) texts << describeIssue(blocker);
      const QString blockerText = texts.join(QStringLiteral("\n\n"));
      // One blocker that concerns the output folder is enough to offer another folder, even next
      // to others that a new folder can't cure. Those turn up again in the next preflight and,
      // once they are alone, end the flow there.
      const bool curable = std::any_of(blockers.begin(), blockers.end(),
                                       [](const ArrangeIssue& issue) { return isOutputProblem(issue.code); });
      if (!curable) co_return ArrangeFlowResult{false, blockerText, std::nullopt};
      auto asking = ask(screen, outputProblemDialog(blockerText, *output));
      const std::optional<int> answer = co_await asking;
      if (!alive) co_return ArrangeFlowResult{};
      // Declining here returns the blockers as the result's message, unlike declining the confirm
      // question, which returns an empty result.
      if (answer != yes) co_return ArrangeFlowResult{false, blockerText, std::nullopt};
      auto picking = pickAndSave(screen, project, services);
      std::optional<std::string> picked = co_await picking;
      if (!alive) co_return ArrangeFlowResult{};
      if (!picked) co_return ArrangeFlowResult{false, blockerText, std::nullopt};
      // The new folder has been saved already. Going round again checks it from scratch, so it can
      // bring up blockers of its own.
      output = std::move(picked);
      continue;
    }

    // Only the originals whose size changed are looked at again, so the question stays quick.
    std::set<std::string> damaged;
    std::vector<std::string> changed;
    for (const PlannedSheet& sheet : plan->sheets) {
      for (const PlannedPhoto& photo : sheet.photos) {
        if (photo.status == OriginalStatus::changed) changed.push_back(photo.sourcePath);
      }
    }
    // The service is optional, and with no changed photo there is nothing to ask it. In both cases
    // the set stays empty and confirmDialog treats the changed photos as readable.
    if (!changed.empty() && services.damagedOriginals) {
      try {
        auto looking = services.damagedOriginals(std::move(changed));
        damaged = co_await looking;
      } catch (...) {
        // Unlooked at, they are still named under the changed sizes.
      }
      if (!alive) co_return ArrangeFlowResult{};
    }
    auto confirming = ask(screen, confirmDialog(*plan, *output, damaged));
    const std::optional<int> answer = co_await confirming;
    // The optional is tested before it is read, so dismissal and Cancel both end the flow here,
    // before onRun is called or a job is started.
    if (!alive || !answer || *answer == no) co_return ArrangeFlowResult{};
    if (*answer == choosePath) {
      auto picking = pickAndSave(screen, project, services);
      std::optional<std::string> picked = co_await picking;
      if (!alive) co_return ArrangeFlowResult{};
      // If the picker was cancelled, the old folder stays. The loop goes round in either case, so
      // the question comes back with a newly made plan.
      if (picked) output = std::move(picked);
      continue;
    }
    // Called at most once, after the confirmation and before the job is requested. It is therefore
    // no sign that the run started: execute may still fail or hand back a job that is already
    // running.
    if (onRun) onRun();
    auto running = runArrangement(screen, record, pages, project, selection, *plan, *output, services);
    co_return co_await running;
  }
}

QCoro::Task<ArrangeFlowResult> runUndoFlow(QWidget* screen, ArrangementInfo arrangement, Project project,
                                           ArrangeServices services) {
  QPointer<QWidget> alive(screen);
  auto checking = services.checkUndo(project, arrangement.id);
  const UndoResult check = co_await checking;
  if (!alive) co_return ArrangeFlowResult{};
  // The reason has been shown in the dialog by the time this branch returns, so the result stays
  // empty and carries no second message.
  if (check.outcome != UndoOutcome::available) {
    auto telling = ask(screen, undoUnavailableDialog(describeUndoProblem(check)));
    co_await telling;
    co_return ArrangeFlowResult{};
  }
  auto confirming = ask(screen, undoConfirmDialog());
  const std::optional<int> answer = co_await confirming;
  if (!alive || answer != yes) co_return ArrangeFlowResult{};

  JobStart started;
  try {
    // The job is started only after the check and the confirmation. As in runArrangement, a throw,
    // a missing job and a job that isn't fresh each end the flow with a message.
    started = services.undo(project, arrangement.id);
  } catch (...) {
    co_return ArrangeFlowResult{false, kUndoFailed, std::nullopt};
  }
  if (!started.job) co_return ArrangeFlowResult{false, kUndoFailed, std::nullopt};
  if (!started.fresh) co_return ArrangeFlowResult{false, projectBusyText(started.job->kind()), std::nullopt};
  std::shared_ptr<kit::Job> job = started.job;
  // No progress dialog is opened for an undo; the flow just waits for the job to end.
  auto finishing = job->whenFinished();
  co_await finishing;
  if (!alive) co_return ArrangeFlowResult{};
  const UndoResult* result = job->result<UndoResult>();
  if (!result) co_return ArrangeFlowResult{false, kUndoFailed, std::nullopt};
  if (result->outcome == UndoOutcome::undone) co_return ArrangeFlowResult{true, kUndone, std::nullopt};
  // The run gives a result of its own, apart from the earlier check: the folder may have been
  // changed while the question was open. describeUndoProblem therefore serves here as well,
  // conflicts included.
  co_return ArrangeFlowResult{false, describeUndoProblem(*result), std::nullopt};
}

}  // namespace sorvia::ui
