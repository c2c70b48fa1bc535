// Renders the correction rounds of the finish editor, light and dark, into PNG files for a
// person to look at: the note dialog, the result dialog in its three texts, the banner of a
// waiting round with its confirmation, and the rounds dialog empty and with three rounds.
//
//   render_round_screens <output folder>
//
// Run offscreen (scripts/screenshots.sh). Everything shown is fixture data: the rounds live in
// a real round store in a temporary folder, the other services are the in-memory records.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "ui/editor/correction_rounds.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/projects/page_parts.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
using kit::settleEvents;
namespace fs = std::filesystem;

const Timestamp kFirstSent{std::chrono::seconds{1'781'000'000}};  // 2026-06-09 10:13 UTC
constexpr std::chrono::hours kDay{24};

bool save(QWidget& window, const QString& folder, const QString& name) {
  const QString file = folder + "/" + name + ".png";
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "render_round_screens: cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

enum class Publish { absent, succeeds, fails };

// A stand-in of the editor with the round banner on top, over a loaded controller.
struct Scene {
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  FakeWorkspaceServices fake{jobs, fs::path(dir.path().toStdString())};
  FakeOp<void, Project, std::int64_t, std::string> publish;
  kit::FakeClock clock{QDateTime(QDate(2026, 6, 14), QTime(9, 30), Qt::UTC)};
  Project project;
  ImportedSelection selection = test::makeSelection(24);
  QWidget window;
  QWidget* screen = new QWidget(&window);
  FinishEditorController* editor = nullptr;
  QCoro::Task<> flow;

  Scene(QSize size, Publish publishes, int rounds) {
    project.projectId = "proj";
    project.projectName = "Anna & Ben";
    fake.readIssuedPackage.answerAlways(test::makeIssued(1, 15));
    fake.outputFolder.answerAlways(std::nullopt);
    fake.arrangeOpenFolder.answerAlways(std::nullopt);
    const fs::path folder = fs::path(dir.path().toStdString()) / "proj";
    FinishDraftStore(folder, [] { return Timestamp{}; })
        .save(selection, *test::makeDraft(selection, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16},
                                                      {17, 18, 19, 20, 21, 22, 23, 24}}));
    recordRounds(folder, rounds);

    ArrangeServices services = fake.arrange();
    if (publishes != Publish::absent) services.publishReview = publish.member();
    editor = new FinishEditorController(project, selection, services, clock, screen);
    editor->start();
    settleEvents();

    window.setAutoFillBackground(true);
    window.resize(size);
    screen->resize(size);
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
    window.show();
    settleEvents();
  }
  ~Scene() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    while (publish.fail(std::make_exception_ptr(std::runtime_error("done")))) settleEvents();
    settleEvents();
  }

  // Round 1 answered, round 2 taken back, round 3 waiting (as many of them as asked).
  void recordRounds(const fs::path& folder, int rounds) {
    const Timestamp answered = kFirstSent + 2 * kDay + std::chrono::hours(8);
    const ReviewRoundStore store(folder, [answered] { return answered; });
    const char* notes[] = {"please check pages 3 to 5", nullptr, "Second try: the cake photos are on page 3 now"};
    for (int n = 1; n <= rounds; ++n) {
      const Timestamp sent = kFirstSent + (n - 1) * 2 * kDay;
      auto args = roundFileArgs(selection, *test::makeDraft(selection, {{1, 2, 3}}), notes[n - 1] ? notes[n - 1] : "",
                                sent, n, "rnd_" + std::to_string(n));
      store.send(ReviewRoundFile::create(std::move(args)), project.projectName);
      if (n == 1 && rounds > 1) {
        SelectionSubmissionV2 answer = selection.submission;
        answer.submissionId = "sub_answer";
        answer.submittedAt = sent + kDay;
        store.matchAnswer(answer);
      } else if (n < rounds) {
        store.cancelOpen();
      }
    }
  }

  void sendWithNote(const QString& note) {
    flow = sendCorrection(screen, *editor);
    settleEvents();
    window.findChild<QPlainTextEdit*>("send-correction-note")->setPlainText(note);
    settleEvents();
  }
  void click(const char* key) {
    if (auto* button = window.findChild<QPushButton*>(key)) button->click();
    settleEvents();
  }
};

using Render = std::function<bool(const QString& folder, const QString& name, QSize size)>;

bool noteDialog(const QString& folder, const QString& name, QSize size) {
  Scene scene(size, Publish::absent, 0);
  scene.sendWithNote("Please check pages 3 to 5, and whether the cake photo should go first.");
  return save(scene.window, folder, name);
}

Render resultDialog(Publish publishes) {
  return [publishes](const QString& folder, const QString& name, QSize size) {
    Scene scene(size, publishes, 0);
    scene.sendWithNote("please check pages 3 to 5");
    scene.click("send-correction-go");
    if (publishes == Publish::succeeds) scene.publish.answer();
    if (publishes == Publish::fails) scene.publish.fail(std::make_exception_ptr(std::runtime_error("offline")));
    settleEvents();
    return save(scene.window, folder, name);
  };
}

bool banner(const QString& folder, const QString& name, QSize size) {
  Scene scene(size, Publish::absent, 3);
  return save(scene.window, folder, name);
}

bool cancelConfirm(const QString& folder, const QString& name, QSize size) {
  Scene scene(size, Publish::absent, 3);
  scene.click("round-cancel");
  return save(scene.window, folder, name);
}

Render roundsDialog(int rounds) {
  return [rounds](const QString& folder, const QString& name, QSize size) {
    Scene scene(size, Publish::absent, rounds);
    scene.flow = showRounds(scene.screen, *scene.editor);
    settleEvents();
    return save(scene.window, folder, name);
  };
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_round_screens <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  assets::initAssets();
  installApplicationFont();
  kit::setAnimationScale(0);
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
  bool ok = true;
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const Theme& theme = buildTheme(brightness);
    QApplication::setPalette(themePalette(theme));
    application.setStyleSheet(themeStyleSheet(theme));
    const QString suffix = brightness == Brightness::light ? "light" : "dark";
    for (const auto& [name, render] : renders) {
      ok = render(folder, name + "-1280-" + suffix, QSize(1280, 720)) && ok;
      ok = render(folder, name + "-900-" + suffix, QSize(900, 700)) && ok;
    }
  }
  return ok ? 0 : 1;
}
