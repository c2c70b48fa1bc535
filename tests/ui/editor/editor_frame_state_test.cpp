// What the frame shows: the view by the load's outcome, the notices and their order, the
// fallback view's message, and the work area's two layouts by the editor's width.

#include <QtTest>

#include "tests/ui/editor/editor_fixtures.h"
#include "ui/editor/editor_frame_state.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

// Checks the rules that turn an editor state or a width into what the frame shows, calling plain
// functions such as editorView, noticesOf and workAreaGeometry without creating a widget. A slot
// ending in _data fills a table, and Qt Test runs the slot of the same name once per row, reading
// the columns by name with QFETCH. Cases that need a state build a new one, so no row depends on
// another. The enums are declared as metatypes because the table's columns carry them as QVariant.
Q_DECLARE_METATYPE(EditorView)
Q_DECLARE_METATYPE(DraftLoadStatus)

namespace {

// Joins the kinds into one string, so a single comparison checks both which notices there are and
// their order. The table is indexed by the enumerator's value: it must keep NoticeKind's order and
// grow with it, or the lookup gives a wrong name or reads past the end. No kinds give an empty
// string.
QString describe(const std::vector<NoticeKind>& kinds) {
  static const char* names[] = {"round", "own-choice", "error", "success", "recovered"};
  QStringList out;
  for (NoticeKind kind : kinds) out << names[static_cast<int>(kind)];
  return out.join(',');
}

}  // namespace

class EditorFrameStateTest : public QObject {
  Q_OBJECT

 private slots:
  void view_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("issued");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<EditorView>("view");
    // Package and draft are both present here, so the row shows that loading wins over them.
    QTest::newRow("loading") << true << true << true << EditorView::loading;
    QTest::newRow("loaded") << false << true << true << EditorView::main;
    QTest::newRow("package missing") << false << false << true << EditorView::fallback;
    QTest::newRow("draft unusable") << false << true << false << EditorView::fallback;
  }
  void view() {
    QFETCH(bool, loading);
    QFETCH(bool, issued);
    QFETCH(bool, draft);
    QFETCH(EditorView, view);
    FinishEditorState state(makeSelection(3));
    state.loading = loading;
    if (issued) state.issued = makeIssued();
    // A draft without pages is enough for the main view; a state that skips this call has no draft
    // and falls back.
    if (draft) state.setLoadedDraft(FinishDraft::empty(state.selection()));
    QCOMPARE(editorView(state), view);
  }

  void notices_data() {
    QTest::addColumn<int>("round");  // -1: none, else its status
    QTest::addColumn<bool>("ownChoice");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<DraftLoadStatus>("status");
    QTest::addColumn<bool>("showRecovered");
    QTest::addColumn<QString>("shown");
    const int open = int(ReviewRoundStatus::open);
    const auto loaded = DraftLoadStatus::loaded;
    const auto recovered = DraftLoadStatus::recoveredFromPrevious;
    QTest::newRow("none") << -1 << false << false << false << loaded << true << "";
    // Even this fullest list has no round in it, because an open round takes the own-choice
    // notice's place, as the next row shows.
    QTest::newRow("every notice, in order") << -1 << true << true << true << recovered << true
                                            << "own-choice,error,success,recovered";
    QTest::newRow("an open round hides the own-choice notice") << open << true << true << false << loaded << true
                                                               << "round,error";
    QTest::newRow("an answered round is no banner") << int(ReviewRoundStatus::answered) << true << false << false
                                                    << loaded << true << "own-choice";
    QTest::newRow("recovered notice closed") << -1 << false << false << false << recovered << false << "";
  }
  void notices() {
    QFETCH(int, round);
    QFETCH(bool, ownChoice);
    QFETCH(bool, error);
    QFETCH(bool, notice);
    QFETCH(DraftLoadStatus, status);
    QFETCH(bool, showRecovered);
    QFETCH(QString, shown);
    FinishEditorState state(makeSelection(3));
    state.loading = false;
    // The recovered notice needs the package record, so each row gets one;
    // recoveredNeedsThePackage covers its absence.
    state.issued = makeIssued();
    if (round >= 0) {
      ReviewRoundRecord record;
      record.status = static_cast<ReviewRoundStatus>(round);
      state.openRound = record;
    }
    if (error) state.error = "Failed";
    if (notice) state.notice = "Done";
    state.loadStatus = status;
    state.showRecovered = showRecovered;
    QCOMPARE(describe(noticesOf(state, ownChoice)), shown);
  }

  void recoveredNeedsThePackage() {
    FinishEditorState state(makeSelection(3));
    state.loadStatus = DraftLoadStatus::recoveredFromPrevious;
    QCOMPARE(describe(noticesOf(state, false)), QString());
  }

  void fallback_data() {
    QTest::addColumn<bool>("issued");
    QTest::addColumn<DraftLoadStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("packageMissing");
    // This row and the next share the status incompatible, so the missing package decides the
    // message before the status does.
    QTest::newRow("package missing") << false << DraftLoadStatus::incompatible
                                     << "The package this selection was made for can't be found, so it can't be "
                                        "arranged."
                                     << true;
    QTest::newRow("another selection's draft")
        << true << DraftLoadStatus::incompatible
        << "A saved arrangement exists, but it was made for a different selection, so it is not used." << false;
    QTest::newRow("damaged draft") << true << DraftLoadStatus::damaged
                                   << "The saved arrangement couldn't be read, so it is not used." << false;
  }
  void fallback() {
    QFETCH(bool, issued);
    QFETCH(DraftLoadStatus, status);
    QFETCH(QString, text);
    QFETCH(bool, packageMissing);
    FinishEditorState state(makeSelection(3));
    if (issued) state.issued = makeIssued();
    state.loadStatus = status;
    const FallbackMessage message = fallbackMessage(state);
    QCOMPARE(QString::fromStdString(message.text), text);
    QCOMPARE(message.packageMissing, packageMissing);
  }

  void workArea_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("gallery");
    QTest::addColumn<int>("galleryHeight");
    // Stacked, the gallery gets the width less 48: 759 - 48 = 711. Side by side, panel and gallery
    // share the width less 64: 760 - 64 = 696 = 320 + 376, and 1200 - 64 = 1136 = 360 + 776. The
    // wider panel thus makes the gallery narrower at 1200 than at 1199. A 0 marks the value that
    // the layout doesn't use.
    QTest::newRow("759: one above the other") << 759 << false << 0 << 711 << 420;
    QTest::newRow("760: side by side, narrow panel") << 760 << true << 320 << 376 << 0;
    QTest::newRow("1199") << 1199 << true << 320 << 815 << 0;
    QTest::newRow("1200: wide panel") << 1200 << true << 360 << 776 << 0;
  }
  void workArea() {
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    QFETCH(int, panel);
    QFETCH(int, gallery);
    QFETCH(int, galleryHeight);
    const WorkAreaGeometry geometry = workAreaGeometry(width);
    QCOMPARE(geometry.sideBySide, sideBySide);
    QCOMPARE(geometry.panelWidth, panel);
    QCOMPARE(geometry.galleryWidth, gallery);
    QCOMPARE(geometry.galleryHeight, galleryHeight);
  }

  void searchFollowsTheWindow_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("field");
    QTest::newRow("1099") << 1099 << 180;
    QTest::newRow("1100") << 1100 << 260;
  }
  void searchFollowsTheWindow() {
    QFETCH(int, window);
    QFETCH(int, field);
    QCOMPARE(searchFieldWidth(window), field);
  }
};

// The moc file is included below because the Q_OBJECT class is declared in a .cpp; without it the
// class's meta-object code would be missing at link time.
QTEST_MAIN(EditorFrameStateTest)
#include "editor_frame_state_test.moc"
