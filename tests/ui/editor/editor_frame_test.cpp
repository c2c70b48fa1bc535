// The frame's wiring over the in-memory records: the load states and their keys, the notices
// with their close buttons, the round banner's slot, the panels' slots, enabling by busy, the
// action bar's breakpoint, the arrangements dialog, the page on the screen stack with its
// refusal while busy, and the values a hosting page shares with the editor.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <fstream>

#include "assets/assets.h"
#include "tests/ui/editor/editor_fixtures.h"
#include "tests/ui/workspace/fake_workspace_services.h"
#include "tests/ui/workspace/workspace_test_drain.h"
#include "tests/ui/window_pointer.h"
#include "ui/editor/action_bar.h"
#include "ui/editor/editor_frame.h"
#include "ui/editor_page/finish_editor_page.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/screen_stack.h"
#include "ui/kit/testing.h"
#include "ui/theme/app_font.h"
#include "ui/workspace/blocks.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;
namespace fs = std::filesystem;

namespace {

// Drives a real FinishEditor in a window whose services are fakes answered by the test. Most tests
// build a Frame, answer its load, change the state through controller().update or a click on a
// widget found by object name, and then read the widgets, the state or the questions the fakes
// were asked. kit::settleEvents runs between these steps wherever the result arrives through the
// event loop. The last test builds its own window instead, with the editor's page on a screen
// stack.
Project anna() {
  Project project;
  project.projectId = "proj";
  project.projectName = "Anna";
  return project;
}

// A window with one editor over the fakes; the load waits until the test answers it.
struct Frame {
  // Members are built in this order and destroyed in reverse: the fakes take the job registry and
  // the folder's path, so both must come before them.
  QTemporaryDir dir;
  kit::JobRegistry jobs;
  testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
  kit::FakeClock clock;
  QWidget window;
  // What a hosting page shares with the editor; given only when hosted.
  ToolbarSlot toolbar;
  // The editor is given the addresses of the host's values, so they must outlive it; the
  // destructor deletes the editor in its body, before any member goes.
  HostFlag binActive;
  HostCount binCount;
  // Becomes null when a test deletes the editor itself, which makes the delete in the destructor
  // do nothing.
  QPointer<FinishEditor> editor;

  // Leaves the editor in its loading view, with the package record asked for but not answered. The
  // width is the window's and the editor's alike, as no layout sizes the editor. Without hosted,
  // the editor gets a default EditorHost and keeps its own top row.
  explicit Frame(int width = 1500, bool hosted = false) {
    window.resize(width, 800);
    EditorHost host;
    if (hosted) host = {&toolbar, &binActive, &binCount};
    editor = new FinishEditor(anna(), makeSelection(6), fakes.arrange(), clock, &window, host);
    editor->resize(window.size());
    window.show();
    kit::settleEvents();
  }
  // Open dialogs go first, then the editor, and the questions still unanswered are ended last,
  // when no editor is left to react to them.
  ~Frame() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    delete editor;
    testing::failWhatIsOpen(fakes.readIssuedPackage, fakes.outputFolder, fakes.listArrangements, fakes.isDirectory);
  }

  // Answers the load: the package record or none, no saved output folder.
  void load(bool withPackage = true) {
    // Events settle after each answer, so the editor has dealt with the package record before the
    // folder's answer arrives.
    fakes.readIssuedPackage.answer(withPackage ? std::optional(makeIssued(1, 4)) : std::nullopt);
    kit::settleEvents();
    fakes.outputFolder.answer(std::nullopt);
    kit::settleEvents();
  }
  FinishEditorController& controller() { return editor->controller(); }
  template <class T = QWidget>
  T* find(const char* key) const {
    // Searches the whole window, dialogs parented to it included, and gives null when there is no
    // such widget.
    return window.findChild<T*>(QString::fromLatin1(key));
  }
  // False both for a hidden widget and for one that doesn't exist; a test that means the widget is
  // gone checks !find instead. isVisibleTo also counts a hidden parent between the widget and the
  // window.
  bool shown(const char* key) const {
    QWidget* widget = find(key);
    return widget && widget->isVisibleTo(&window);
  }
  // A missing button fails the test, but the macro returns from this helper only, so the caller's
  // next lines still run.
  void click(const char* key) {
    auto* button = find<QAbstractButton>(key);
    QVERIFY2(button, key);
    // Qualified, because the member of the same name hides the free function.
    ui::test::click(button);
    kit::settleEvents();
  }
};

}  // namespace

class EditorFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // With animations scaled to 0, checks made right after settling see the end state rather than
    // a transition under way.
    kit::setAnimationScale(0);
    assets::initAssets();
    // The program's own font, so that widths measure as on every machine.
    QVERIFY(installApplicationFont());
  }

  void loadingThenTheMainView() {
    Frame f;
    QVERIFY(f.shown("editor-loading"));
    QVERIFY(!f.shown("finish-editor"));
    f.load();
    QVERIFY(!f.shown("editor-loading"));
    QVERIFY(f.shown("finish-editor"));
    QCOMPARE(f.editor->view(), EditorView::main);
    // The key is passed on as the message, so a failure names the widget that is missing.
    for (const char* key : {"select-all", "arrange-photos", "send-correction", "rounds-button", "arrangements-button",
                            "photo-search", "arrange-info", "arrange-close", "gallery-placeholder",
                            "pages-panel-placeholder"}) {
      QVERIFY2(f.shown(key), key);
    }
    QCOMPARE(f.find<QLineEdit>("photo-search")->placeholderText(), QString("Search photos..."));
    // The window is 1500 wide, above the 1100 from which the search field is 260.
    QCOMPARE(f.find<QLineEdit>("photo-search")->width(), 260);
    // A draft without pages: both actions refused, with the reason.
    QVERIFY(!f.find("arrange-photos")->isEnabled());
    // The 6 is the size of the selection that Frame makes; none of its photos is on a page yet.
    QCOMPARE(f.find("arrange-photos")->toolTip(), QString("Not available yet:\nAdd at least one page.\n6 selected photo(s) are not on a page yet."));
    QVERIFY(!f.shown("current-page-count"));
  }

  void hostedEditorHandsItsControlsToTheHost() {
    Frame f(1500, true);
    f.load();
    QWidget* controls = f.toolbar.value();
    QVERIFY(controls);
    QCOMPARE(controls, f.editor->toolbarControls());
    QVERIFY(controls->findChild<QWidget*>("arrange-info"));
    QVERIFY(controls->findChild<QWidget*>("photo-search"));
    // No top row of its own, and the way back is the host's.
    QVERIFY(!f.shown("photo-search"));
    QVERIFY(!f.find("arrange-close"));
    QVERIFY(f.shown("arrange-photos"));
    // Deleting the editor must empty the slot, or the host would keep a pointer to controls that
    // no longer exist.
    delete f.editor;
    QVERIFY(!f.toolbar.value());
  }

  void hostedEditorSharesItsBin() {
    Frame f(1500, true);
    f.load();
    QCOMPARE(f.binCount.value(), 0);
    // The count is read after settling, whereas the switch of view below is read at once, in both
    // directions.
    f.controller().update([](FinishEditorState& s) { s.binPhotos(ids({1, 2})); });
    kit::settleEvents();
    QCOMPARE(f.binCount.value(), 2);
    // The host's Rejected switches the editor's view, and the editor's own switch tells the host.
    f.binActive.set(true);
    QVERIFY(f.controller().state().inBin());
    f.controller().update([](FinishEditorState& s) { s.setBin(false); });
    QVERIFY(!f.binActive.value());
    // Two photos were in the bin and one is restored, which leaves the count at 1.
    f.controller().update([](FinishEditorState& s) { s.restore(ids({1})); });
    kit::settleEvents();
    QCOMPARE(f.binCount.value(), 1);
  }

  // The workspace's sidebar has the Rejected toggle, so its inline editor shows no second one.
  void theRejectedRowOnlyWithoutTheHostsToggle_data() {
    QTest::addColumn<bool>("hosted");
    QTest::newRow("alone") << false;
    QTest::newRow("hosted") << true;
  }
  void theRejectedRowOnlyWithoutTheHostsToggle() {
    QFETCH(bool, hosted);
    Frame f(1500, hosted);
    // Comes before the load. That page-all shows in both rows proves the pages list is there, so a
    // missing page-bin can only mean that the row was left out.
    furnishFinishEditor(f.editor);
    f.load();
    kit::settleEvents();
    QVERIFY(f.shown("page-all"));
    QCOMPARE(f.shown("page-bin"), !hosted);
  }

  void hostedEditorGoesWhileItsDialogIsOpen() {
    Frame f(1500, true);
    f.load();
    f.editor->showInfo();
    kit::settleEvents();
    QVERIFY(f.find("arrange-info-panel"));
    // The host closes it the way the workspace does.
    f.editor->hide();
    // deleteLater only queues the deletion; the settling that follows carries it out, which turns
    // the QPointer null.
    f.editor->deleteLater();
    kit::settleEvents();
    QVERIFY(!f.editor);
    QVERIFY(!f.toolbar.value());
    // Its dialog goes with it, and the window takes input again.
    QVERIFY(!f.find("arrange-info-panel"));
    QVERIFY(f.window.findChildren<kit::BlurredDialog*>().isEmpty());
  }

  void typingSearchesTheGallery() {
    Frame f;
    f.load();
    // The keys go straight to the field, and the state is read without settling: the search
    // applies with each key. While there is a search, the gallery is flat.
    QTest::keyClicks(f.find<QLineEdit>("photo-search"), "IMG_2");
    QCOMPARE(f.controller().state().search, std::string("IMG_2"));
    QVERIFY(f.controller().state().flat());
  }

  void enablingFollowsTheDraftAndBusy() {
    Frame f;
    f.load();
    // Three photos on each page cover all six and lie within the package's limits of 1 to 4, so
    // both actions become available. The counter reads 3 of at most 4.
    f.controller().update([](FinishEditorState& s) {
      s.addPage();
      s.putOnPage(ids({1, 2, 3}), 0);
      s.addPage();
      s.putOnPage(ids({4, 5, 6}), 1);
    });
    kit::settleEvents();
    QVERIFY(f.find("arrange-photos")->isEnabled());
    QVERIFY(f.find("send-correction")->isEnabled());
    QCOMPARE(f.find<QLabel>("current-page-count")->text(), QString("3 / 4"));
    // The buttons are checked with no settling in between, so enabling has to follow the update
    // directly.
    f.controller().update([](FinishEditorState& s) { s.arranging = true; });
    QVERIFY(!f.find("arrange-photos")->isEnabled());
    QVERIFY(!f.find("send-correction")->isEnabled());
    QVERIFY(!f.find("arrange-close")->isEnabled());
    // The dialogs stay available while busy.
    QVERIFY(f.find("rounds-button")->isEnabled());
    QVERIFY(f.find("arrangements-button")->isEnabled());
    f.controller().update([](FinishEditorState& s) {
      s.arranging = false;
      // A record with its default status counts as an open round.
      s.openRound = ReviewRoundRecord{};
    });
    QVERIFY(!f.find("arrange-photos")->isEnabled());
    // Only arranging disables the close button; an open round refuses the close itself.
    QVERIFY(f.find("arrange-close")->isEnabled());
  }

  void selectAllAndTheChip() {
    Frame f;
    f.load();
    auto* all = f.find<QCheckBox>("select-all");
    QVERIFY(all->isEnabled());
    QVERIFY(!f.shown("selection-status"));
    f.click("select-all");
    // The selection has six photos, so all selected means 6, and the box is fully checked rather
    // than partly.
    QCOMPARE(f.controller().state().selected.size(), std::size_t(6));
    QCOMPARE(all->checkState(), Qt::Checked);
    QVERIFY(f.shown("selection-status"));
    f.click("selection-clear");
    QVERIFY(f.controller().state().selected.empty());
    QCOMPARE(all->checkState(), Qt::Unchecked);
    QVERIFY(!f.shown("selection-status"));
  }

  void theBarBreaksBelow1400() {
    Frame wide(1500);
    wide.load();
    QVERIFY(wide.editor->actionBar()->inOneRow());
    // At 1000 the window is under both limits: the bar's 1400, and the 1100 below which the search
    // field shrinks to 180.
    Frame narrow(1000);
    narrow.load();
    QVERIFY(!narrow.editor->actionBar()->inOneRow());
    QCOMPARE(narrow.find<QLineEdit>("photo-search")->width(), 180);
  }

  // From the shell's narrowest editor (a 900 px window less its sidebar) up: every button of
  // the bar is whole and inside it, the main actions on a line of their own where needed.
  void theBarsButtonsStayWhole_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("secondLine");
    QTest::newRow("668") << 668 << true;
    QTest::newRow("1048") << 1048 << false;
    QTest::newRow("1500") << 1500 << false;
  }
  void theBarsButtonsStayWhole() {
    QFETCH(int, width);
    QFETCH(bool, secondLine);
    Frame f(width);
    f.load();
    f.controller().update([](FinishEditorState& s) {
      s.addPage();
      s.putOnPage(ids({1, 2}), 0);
      // The current page is set explicitly because current-page-count, checked below, shows only
      // for a current page.
      s.currentPage = 0;
    });
    kit::settleEvents();
    ActionBar* bar = f.editor->actionBar();
    for (const char* key : {"select-all", "count-photos", "current-page-count", "rounds-button", "arrangements-button",
                            "send-correction", "arrange-photos"}) {
      QWidget* part = f.find(key);
      QVERIFY2(part && part->isVisibleTo(&f.window), key);
      // Positions are mapped into the bar's coordinates, since a part may sit in a container
      // inside the bar.
      const QRect box(part->mapTo(bar, QPoint(0, 0)), part->size());
      QVERIFY2(bar->rect().contains(box), key);
      // A part narrower than its size hint would have its text cut off even though it lies inside
      // the bar.
      QVERIFY2(part->width() >= part->sizeHint().width(), key);
    }
    // A second line means that the send button starts below the bottom edge of the photo count,
    // not merely lower than its top. With a count at y 10 and 20 high, a send button at 14 is
    // still beside it (14 > 30 is false), while one at 40 is beneath it.
    const int sendTop = f.find("send-correction")->mapTo(bar, QPoint(0, 0)).y();
    const int countTop = f.find("count-photos")->mapTo(bar, QPoint(0, 0)).y();
    QCOMPARE(sendTop > countTop + f.find("count-photos")->height(), secondLine);
  }

  void hooksOfTheBar() {
    Frame f;
    f.load();
    int rounds = 0;
    int sends = 0;
    f.editor->actionBar()->onShowRounds = [&] { ++rounds; };
    f.editor->actionBar()->onSendCorrection = [&] { ++sends; };
    // Works on a draft without pages; sending a correction, below, needs a complete one first.
    f.click("rounds-button");
    QCOMPARE(rounds, 1);
    f.controller().update([](FinishEditorState& s) {
      s.addPage();
      // Four is the package's upper limit and the second page holds the other two, so every photo
      // is placed and the send button accepts the click.
      s.putOnPage(ids({1, 2, 3, 4}), 0);
      s.addPage();
      s.putOnPage(ids({5, 6}), 1);
    });
    f.click("send-correction");
    QCOMPARE(sends, 1);
  }

  void notices() {
    Frame f;
    f.load();
    f.controller().update([](FinishEditorState& s) {
      s.error = "The change couldn't be saved. Check the disk and try again.";
      s.notice = "Arranged.";
      s.arrangedPath = "/out/run";
    });
    kit::settleEvents();
    QVERIFY(f.shown("arrange-success"));
    QVERIFY(f.shown("open-arranged-folder"));
    const auto closes = f.window.findChildren<QToolButton*>("dismiss-notice");
    // One close button for each notice. The error's comes first, so at(0) must clear the error and
    // leave the success notice standing.
    QCOMPARE(closes.size(), 2);
    ui::test::click(closes.at(0));
    kit::settleEvents();
    QVERIFY(!f.controller().state().error);
    QVERIFY(f.controller().state().notice);
    // The answer is set before the click that asks for it. The fake keeps the arguments of each
    // question, and the first must be the state's arrangedPath.
    f.fakes.arrangeOpenFolder.answerAlways(std::nullopt);
    f.click("open-arranged-folder");
    QCOMPARE(std::get<0>(f.fakes.arrangeOpenFolder.asked().at(0)), std::string("/out/run"));
    // With the error gone, the success notice's close button is the one found under this name.
    f.click("dismiss-notice");
    QVERIFY(!f.controller().state().notice);
    QVERIFY(!f.shown("arrange-success"));
  }

  void theRoundBannerShowsWhileARoundIsOpen() {
    Frame f;
    f.load();
    QPointer<QWidget> banner = new QWidget;
    banner->setObjectName("round-banner");
    // A bare QWidget has no size hint, so without a minimum height the layout could give it none.
    banner->setMinimumHeight(30);
    // The editor takes ownership: the banner has no parent of its own here, and at the end it is
    // gone with the editor.
    f.editor->setRoundBanner(banner);
    kit::settleEvents();
    QVERIFY(!f.shown("round-banner"));
    f.controller().update([](FinishEditorState& s) {
      s.openRound = ReviewRoundRecord{};
      s.error = "Failed";
    });
    QVERIFY(f.shown("round-banner"));
    // Only an open round shows the banner. Once answered it is hidden, not deleted, so the
    // QPointer still holds it.
    f.controller().update([](FinishEditorState& s) { s.openRound->status = ReviewRoundStatus::answered; });
    QVERIFY(!f.shown("round-banner"));
    QVERIFY(banner);  // kept for the next round
    delete f.editor;
    kit::settleEvents();
    QVERIFY(!banner);
  }

  void thePanelsTakeTheirSlots() {
    Frame f;
    f.load();
    QPointer<QWidget> gallery = new QWidget;
    gallery->setObjectName("gallery");
    QPointer<QWidget> panel = new QWidget;
    panel->setObjectName("pages-panel");
    f.editor->setGalleryWidget(gallery);
    f.editor->setPagesPanelWidget(panel);
    kit::settleEvents();
    QVERIFY(f.shown("gallery"));
    QVERIFY(f.shown("pages-panel"));
    // The placeholders must be gone, not just hidden, once the real widgets take their places.
    QVERIFY(!f.find("gallery-placeholder"));
    QVERIFY(!f.find("pages-panel-placeholder"));
    // The editor is 1500 wide, and from 1200 up the panel is 360.
    QCOMPARE(panel->width(), 360);
    // Narrower than 760: the gallery in a box 420 high above the panel.
    f.editor->resize(700, 800);
    kit::settleEvents();
    QVERIFY(!f.editor->workArea()->geometryNow().sideBySide);
    QCOMPARE(gallery->height(), 420);
    QVERIFY(f.shown("gallery"));
    // Both widgets belong to the editor from the moment they are set, so deleting it deletes them
    // too.
    delete f.editor;
    kit::settleEvents();
    QVERIFY(!gallery && !panel);
  }

  void fallbackForAMissingPackage() {
    Frame f;
    // Set before the load, so that a listing asked for while the fallback view appears is answered
    // at once.
    f.fakes.listArrangements.answerAlways({});
    f.load(false);
    QCOMPARE(f.editor->view(), EditorView::fallback);
    QVERIFY(f.shown("finish-editor"));
    QVERIFY(f.shown("package-missing"));
    // Without the package no new draft can be arranged, so the button isn't even created; the way
    // back stays.
    QVERIFY(!f.find("start-new-draft"));
    QVERIFY(!f.shown("arrange-info"));
    QVERIFY(!f.shown("photo-search"));
    QVERIFY(f.shown("arrange-close"));
  }

  void fallbackForAnUnusableDraft() {
    Frame f;
    // Must be the folder that the editor reads for this selection: proj is the project id from
    // anna().
    const fs::path drafts = fs::path(f.dir.path().toStdString()) / "proj" / "finish_drafts" / "sub_1";
    fs::create_directories(drafts);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // load() lets the editor go on to read the draft.
    std::ofstream(drafts / "draft.json") << "not json";
    f.fakes.listArrangements.answerAlways({});
    f.load();
    QCOMPARE(f.editor->view(), EditorView::fallback);
    QVERIFY(f.shown("draft-unusable"));
    f.click("start-new-draft");
    QCOMPARE(f.editor->view(), EditorView::main);
    // The new draft starts with one page, unlike the one in loadingThenTheMainView, which has
    // none.
    QCOMPARE(f.controller().state().draft()->pageCount(), std::size_t(1));
  }

  void theArrangementsDialog() {
    Frame f;
    f.load();
    f.fakes.listArrangements.answerAlways({});
    f.click("arrangements-button");
    QVERIFY(f.shown("arrangements-popup"));
    QCOMPARE(f.find<QLabel>("arrangements-nothing")->text(),
             QString("Nothing has been arranged from this selection yet."));
    f.click("arrangements-close");
    QVERIFY(!f.find("arrangements-popup"));
  }

  void theAboutDialog() {
    Frame f;
    f.load();
    f.click("arrange-info");
    QVERIFY(f.shown("arrange-info-panel"));
    QVERIFY(f.find("arrange-info-panel")->width() <= 400);
    f.click("arrange-info-close");
    QVERIFY(!f.find("arrange-info-panel"));
  }

  void thePageLeavesOnlyWhenFree() {
    QTemporaryDir dir;
    kit::JobRegistry jobs;
    testing::FakeWorkspaceServices fakes{jobs, fs::path(dir.path().toStdString())};
    // Standing answers, so the page loads by itself whenever it asks, with no load() step as in
    // Frame.
    fakes.readIssuedPackage.answerAlways(makeIssued(1, 4));
    fakes.outputFolder.answerAlways(std::nullopt);
    kit::FakeClock clock;
    QWidget window;
    window.resize(1280, 720);
    auto* stack = new kit::ScreenStack(&window);
    stack->resize(window.size());
    auto* home = new QWidget;
    stack->pushScreen(home);
    window.show();
    bool ended = false;
    // The lambda lives in a local: its captures must outlive the coroutine.
    auto open = [&]() -> QCoro::Task<> {
      // The task ends only when the page has left the stack, so ended tells whether the editor was
      // really closed.
      auto pushing = openFinishEditorPage(home, anna(), makeSelection(6), fakes.arrange(), clock);
      co_await pushing;
      ended = true;
    };
    // The task is kept in a local for the rest of the test, as the coroutine is still suspended
    // while the page is open.
    auto opening = open();
    kit::settleEvents();
    QCOMPARE(stack->depth(), 2);
    auto* page = qobject_cast<FinishEditorPage*>(stack->top());
    QVERIFY(page);
    kit::settleEvents();
    FinishEditorController& editor = page->editor()->controller();
    // A round open: neither the close button nor the stack's way back leave.
    editor.update([](FinishEditorState& s) { s.openRound = ReviewRoundRecord{}; });
    ui::test::click(window.findChild<QToolButton*>("arrange-close"));
    kit::settleEvents();
    QCOMPARE(stack->depth(), 2);
    // Refusing is a result, not an error: maybePop gives false and the depth stays 2, the home
    // screen and the page.
    QVERIFY(!kit::finish(stack->maybePop()));
    QCOMPARE(stack->depth(), 2);
    QVERIFY(!ended);
    // With the round gone, the same click that was refused above now leaves, which shows that the
    // round alone held the page.
    editor.update([](FinishEditorState& s) { s.openRound.reset(); });
    ui::test::click(window.findChild<QToolButton*>("arrange-close"));
    kit::settleEvents();
    QCOMPARE(stack->depth(), 1);
    QVERIFY(ended);
  }
};

// Creates the QApplication that the widgets in these tests need before any of them is built.
QTEST_MAIN(EditorFrameTest)
#include "editor_frame_test.moc"
