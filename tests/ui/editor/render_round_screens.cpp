// Renders the correction rounds of the finish editor in the program's window, at both window
// sizes, light and dark (scripts/screenshots.sh): the note dialog, the result dialog in its three
// texts, the banner of a waiting round with its confirmation, and the rounds dialog empty and
// with three rounds. Everything shown is fixture data: the rounds live in a real round store in
// a temporary folder, the other services are the in-memory records.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/render_harness.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/editor/correction_rounds.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/projects/page_parts.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;
namespace fs = std::filesystem;

const Timestamp kFirstSent{std::chrono::seconds{1'781'000'000}};  // 2026-06-09 10:13 UTC
constexpr std::chrono::hours kDay{24};

// With absent the editor gets no publish service at all. The other two give it the same fake call,
// which the scene then answers or fails.
enum class Publish { absent, succeeds, fails };

// A stand-in of the editor with the round banner on top, over a loaded controller.
struct Scene {
  // Order matters here: the fake services are built from the job registry and the folder's path,
  // so both come before them and outlive them.
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs, fs::path(dir.path().toStdString())};
  FakeOp<void, Project, std::int64_t, std::string> publish;
  // The fixed time is a little under a day after round 3 was sent (13 June, 10:13 UTC), so any age
  // shown is the same on each run.
  kit::FakeClock clock{QDateTime(QDate(2026, 6, 14), QTime(9, 30), Qt::UTC)};
  Project project;
  ImportedSelection selection = ui::test::makeSelection(24);
  QWidget* screen = new QWidget;
  FinishEditorController* editor = nullptr;
  // Holds the task of the dialog that is open, beyond the call that started it.
  QCoro::Task<> flow;
  std::unique_ptr<sorvia::test::ShellWindow> shell;

  Scene(sorvia::test::RenderHarness& harness, Publish publishes, int rounds) {
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    // The answers are in place before the editor starts and asks for them.
    fake.readIssuedPackage.answerAlways(ui::test::makeIssued(1, 15));
    fake.outputFolder.answerAlways(std::nullopt);
    fake.arrangeOpenFolder.answerAlways(std::nullopt);
    const fs::path folder = fs::path(dir.path().toStdString()) / "proj";
    // Three pages of eight make the 24 photos that the label below speaks of. Draft and rounds are
    // on disk before the controller is created.
    FinishDraftStore(folder, [] { return Timestamp{}; })
        .save(selection, *ui::test::makeDraft(selection, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16},
                                                      {17, 18, 19, 20, 21, 22, 23, 24}}));
    recordRounds(folder, rounds);

    ArrangeServices services = fake.arrange();
    // This has to happen before the services are handed to the controller.
    if (publishes != Publish::absent) services.publishReview = publish.member();
    editor = new FinishEditorController(project, selection, services, clock, screen);
    editor->start();
    settleEvents();

    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);
    const Theme& theme = themeOf(screen);
    column->addWidget(styledLabel("Anna & Ben — Wedding: finish the album", theme.text.headlineSmall, screen));
    column->addWidget(makeRoundBanner(screen, *editor));
    column->addWidget(styledLabel("3 pages, 24 photos selected by the customer.", theme.text.bodyLarge, screen));
    auto* send = new QPushButton("Send for correction", screen);
    column->addWidget(send, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The window comes last, when the screen already has its banner, label and button.
    shell = std::make_unique<sorvia::test::ShellWindow>(harness);
    shell->push(screen);
  }
  // Open dialogs are dismissed first, then publish calls are failed until fail() returns false,
  // with events run after each so that the waiting code can finish. Only then does the window go.
  ~Scene() {
    for (auto* open : shell->window().findChildren<kit::BlurredDialog*>()) open->dismiss();
    while (publish.fail(std::make_exception_ptr(std::runtime_error("done")))) settleEvents();
    settleEvents();
    // Reset by hand, so the window and what it shows are gone while the editor's services, clock
    // and folder still exist.
    shell.reset();
  }

  // Round 1 answered, round 2 taken back, round 3 waiting (as many of them as asked).
  void recordRounds(const fs::path& folder, int rounds) {
    // The store's clock stands still at 11 June, 18:13 UTC, which is eight hours after round 2 was
    // sent.
    const Timestamp answered = kFirstSent + 2 * kDay + std::chrono::hours(8);
    const ReviewRoundStore store(folder, [answered] { return answered; });
    const char* notes[] = {"please check pages 3 to 5", nullptr, "Second try: the cake photos are on page 3 now"};
    // Each round but the last is closed before the next is sent, so the last one stays open; a
    // single round is left waiting too. The notes array has three entries, so rounds may be at
    // most 3.
    for (int n = 1; n <= rounds; ++n) {
      // Rounds go out two days apart: 9, 11 and 13 June.
      const Timestamp sent = kFirstSent + (n - 1) * 2 * kDay;
      auto args = roundFileArgs(selection, *ui::test::makeDraft(selection, {{1, 2, 3}}), notes[n - 1] ? notes[n - 1] : "",
                                sent, n, "rnd_" + std::to_string(n));
      store.send(ReviewRoundFile::create(std::move(args)), project.projectName);
      if (n == 1 && rounds > 1) {
        // The answer is the customer's own selection under a new id, dated one day after the round
        // was sent.
        SelectionSubmissionV2 answer = selection.submission;
        answer.submissionId = "sub_answer";
        answer.submittedAt = sent + kDay;
        store.matchAnswer(answer);
      } else if (n < rounds) {
        store.cancelOpen();
      }
    }
  }

  // Starting the flow opens the dialog, and settling lets its note field appear before it is
  // looked up.
  void sendWithNote(const QString& note) {
    flow = sendCorrection(screen, *editor);
    settleEvents();
    shell->window().findChild<QPlainTextEdit*>("send-correction-note")->setPlainText(note);
    settleEvents();
  }
  // A key without a button is passed over, and the scene goes on unchanged.
  void click(const char* key) {
    if (auto* button = shell->window().findChild<QPushButton*>(key)) button->click();
    settleEvents();
  }
};

using Render = std::function<bool(sorvia::test::RenderHarness& harness, const QString& name)>;

bool noteDialog(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness, Publish::absent, 0);
  scene.sendWithNote("Please check pages 3 to 5, and whether the cake photo should go first.");
  settleEvents();
    return scene.shell->shoot(name);
}

// The lambda keeps its own copy of the choice, because it runs long after this function has
// returned.
Render resultDialog(Publish publishes) {
  return [publishes](sorvia::test::RenderHarness& harness, const QString& name) {
    Scene scene(harness, publishes, 0);
    scene.sendWithNote("please check pages 3 to 5");
    // This click starts the publish call, which stays pending until one of the next two lines
    // resolves it. With absent neither line runs, and the dialog shows its text for that case.
    scene.click("send-correction-go");
    if (publishes == Publish::succeeds) scene.publish.answer();
    if (publishes == Publish::fails) scene.publish.fail(std::make_exception_ptr(std::runtime_error("offline")));
    settleEvents();
    settleEvents();
    return scene.shell->shoot(name);
  };
}

bool banner(sorvia::test::RenderHarness& harness, const QString& name) {
  // Of the three rounds only the third is still open, so the banner speaks of that one.
  Scene scene(harness, Publish::absent, 3);
  settleEvents();
    return scene.shell->shoot(name);
}

bool cancelConfirm(sorvia::test::RenderHarness& harness, const QString& name) {
  Scene scene(harness, Publish::absent, 3);
  // The confirmation is only opened, not accepted; the scene's destructor dismisses it.
  scene.click("round-cancel");
  settleEvents();
    return scene.shell->shoot(name);
}

Render roundsDialog(int rounds) {
  return [rounds](sorvia::test::RenderHarness& harness, const QString& name) {
    Scene scene(harness, Publish::absent, rounds);
    // The task is stored in the scene, so the dialog's flow is still held when the picture is
    // taken.
    scene.flow = showRounds(scene.screen, *scene.editor);
    settleEvents();
    settleEvents();
    return scene.shell->shoot(name);
  };
}

}  // namespace

int main(int argc, char** argv) {
  sorvia::test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();
  const std::vector<std::pair<QString, Render>> renders{
      {"round-send-note", noteDialog},
      {"round-made-sent", resultDialog(Publish::succeeds)},
      {"round-made-by-hand", resultDialog(Publish::absent)},
      {"round-made-unreached", resultDialog(Publish::fails)},
      {"round-banner", banner},
      {"round-cancel-confirm", cancelConfirm},
      {"rounds-dialog-empty", roundsDialog(0)},
      {"rounds-dialog-three", roundsDialog(3)},
  };
  // Every render builds a fresh scene and window for each look, so nothing carries over from one
  // picture to the next. The exit code comes from the harness.
  harness.everyLook(sorvia::test::kWindowSizes, [&](const sorvia::test::Look&) {
    for (const auto& [name, render] : renders) render(harness, name);
  });
  return harness.exitCode();
}
