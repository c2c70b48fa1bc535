/*
 * Runs one editor drag session over two nested test widgets and checks which widget is asked,
 * which one gets the drop and when the session ends, and also sends payloads through their byte
 * form and back. The session tests build a Scene, start the drag from the bare area and then move,
 * release or cancel it at global points. The targets count moves and leaves and keep the drops,
 * and the tests read these records together with the session's activity and the editor's dragging
 * flag.
 */
#include <QtTest>

#include <QWidget>

#include "tests/ui/gallery/gallery_fixtures.h"
#include "ui/gallery/editor_drag.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::test;

// QTest data columns travel through QVariant, so these types have to be declared as metatypes, and
// the macro must stand outside any namespace.
Q_DECLARE_METATYPE(EditorDragPayload)
Q_DECLARE_METATYPE(DropAnswer)

namespace {

// A drop target that answers as told and records what it was told.
class Target : public QWidget, public EditorDropTarget {
 public:
  Target(QWidget* parent, DropAnswer answer) : QWidget(parent), answer_(answer) {}
  DropAnswer editorDragMove(const EditorDragPayload&, QPoint local) override {
    ++moves;
    last = local;
    return answer_;
  }
  void editorDragLeave() override { ++leaves; }
  void editorDrop(const EditorDragPayload& payload, QPoint local) override {
    drops.push_back(payload);
    last = local;
  }

  int moves = 0;
  int leaves = 0;
  // In the widget's own coordinates. Moves and drops both write it, so after a release with a drop
  // it holds the drop point.
  QPoint last;
  std::vector<EditorDragPayload> drops;

 private:
  DropAnswer answer_;
};

// A window with an outer target holding an inner one, and a bare area beside them.
struct Scene {
  // The declaration order matters: the initialiser of session reads loaded.editor, and destruction
  // runs backwards, so the window and its targets go while the editor still lives.
  LoadedEditor loaded{6, {{1, 2}}};
  QWidget window;
  Target* outer;
  Target* inner;
  EditorDragSession& session = EditorDragSession::of(*loaded.editor);

  Scene(DropAnswer outerAnswer, DropAnswer innerAnswer) {
    window.resize(400, 200);
    outer = new Target(&window, outerAnswer);
    outer->setGeometry(0, 0, 200, 200);
    inner = new Target(outer, innerAnswer);
    // Relative to outer, which sits at the window's origin. Window point (60, 70) is therefore
    // (10, 20) in inner and (60, 70) in outer, and an x of 200 or more meets neither.
    inner->setGeometry(50, 50, 50, 50);
    session.addTarget(outer, outer);
    session.addTarget(inner, inner);
    window.show();
  }
  QPoint at(int x, int y) const { return window.mapToGlobal(QPoint(x, y)); }
  bool start() {
    // The drag begins over the bare area, so neither target has been asked when a test makes its
    // first move or release.
    return session.start(DragPhotos{{"p1"}, 0}, &window, QPixmap(10, 10), QPoint(14, 14), at(300, 100));
  }
};

}  // namespace

class GalleryDragTest : public QObject {
  Q_OBJECT

 private slots:
  void payloadRoundTrip_data();
  void payloadRoundTrip();
  void foreignBytesAreRefused_data();
  void foreignBytesAreRefused();
  void theInnermostAnsweringTargetDecides_data();
  void theInnermostAnsweringTargetDecides();
  void leavingATargetTellsIt();
  void cancelDropsNothing();
  void oneDragAtATime();
  void applicationLeavingCancels();
  void aTargetGoneIsForgotten();
};

void GalleryDragTest::payloadRoundTrip_data() {
  QTest::addColumn<EditorDragPayload>("payload");
  QTest::newRow("photos outside a page") << EditorDragPayload(DragPhotos{{"p1", "p2"}, std::nullopt});
  QTest::newRow("photos of page 3") << EditorDragPayload(DragPhotos{{"p9"}, 3});
  // Page 0 must come back as a page and not as the missing source page of the first row.
  QTest::newRow("photos of page 0") << EditorDragPayload(DragPhotos{{"p9"}, 0});
  QTest::newRow("a page") << EditorDragPayload(DragPage{4});
}

void GalleryDragTest::payloadRoundTrip() {
  QFETCH(EditorDragPayload, payload);
  const auto back = decodeEditorDrag(encodeEditorDrag(payload));
  QVERIFY(back.has_value());
  QVERIFY(*back == payload);
}

void GalleryDragTest::foreignBytesAreRefused_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("not json") << QByteArray("p1,p2");
  QTest::newRow("an array") << QByteArray(R"(["p1"])");
  QTest::newRow("negative page") << QByteArray(R"({"page":-1})");
  QTest::newRow("fractional page") << QByteArray(R"({"page":1.5})");
  QTest::newRow("page and photos") << QByteArray(R"({"page":1,"photos":[]})");
  QTest::newRow("photo that is a number") << QByteArray(R"({"photos":[1]})");
  QTest::newRow("source page as text") << QByteArray(R"({"photos":["p1"],"from":"2"})");
  QTest::newRow("unknown key") << QByteArray(R"({"photos":["p1"],"to":2})");
}

void GalleryDragTest::foreignBytesAreRefused() {
  QFETCH(QByteArray, bytes);
  QVERIFY(!decodeEditorDrag(bytes).has_value());
}

void GalleryDragTest::theInnermostAnsweringTargetDecides_data() {
  QTest::addColumn<DropAnswer>("outerAnswer");
  QTest::addColumn<DropAnswer>("innerAnswer");
  QTest::addColumn<int>("outerDrops");
  QTest::addColumn<int>("innerDrops");
  // Shows whether the question went past inner at all: it stays 0 when inner takes or refuses, and
  // becomes 1 when inner passes.
  QTest::addColumn<int>("outerMoves");
  const auto take = DropAnswer::take, refuse = DropAnswer::refuse, pass = DropAnswer::pass;
  QTest::newRow("inner takes: outer never asked") << take << take << 0 << 1 << 0;
  QTest::newRow("inner passes: outer takes it") << take << pass << 1 << 0 << 1;
  QTest::newRow("inner refuses: outer never asked, nothing dropped") << take << refuse << 0 << 0 << 0;
  QTest::newRow("both pass: nothing dropped") << pass << pass << 0 << 0 << 1;
  QTest::newRow("outer refuses: nothing dropped") << refuse << pass << 0 << 0 << 1;
}

void GalleryDragTest::theInnermostAnsweringTargetDecides() {
  QFETCH(DropAnswer, outerAnswer);
  QFETCH(DropAnswer, innerAnswer);
  QFETCH(int, outerDrops);
  QFETCH(int, innerDrops);
  QFETCH(int, outerMoves);
  Scene scene(outerAnswer, innerAnswer);
  QVERIFY(scene.start());
  QVERIFY(scene.loaded.state().dragging);
  // No move came before this, so the single move counted on inner below is the question that the
  // release itself asks.
  scene.session.release(scene.at(60, 70));
  QCOMPARE(int(scene.outer->drops.size()), outerDrops);
  QCOMPARE(int(scene.inner->drops.size()), innerDrops);
  QCOMPARE(scene.outer->moves, outerMoves);
  QCOMPARE(scene.inner->moves, 1);
  if (innerDrops) QCOMPARE(scene.inner->last, QPoint(10, 20));
  if (outerDrops) QCOMPARE(scene.outer->last, QPoint(60, 70));
  QVERIFY(!scene.loaded.state().dragging);
  QVERIFY(!scene.session.active());
}

void GalleryDragTest::leavingATargetTellsIt() {
  Scene scene(DropAnswer::take, DropAnswer::take);
  QVERIFY(scene.start());
  scene.session.move(scene.at(60, 60));
  QCOMPARE(scene.inner->leaves, 0);
  scene.session.move(scene.at(10, 10));  // out of the inner target, still over the outer
  QCOMPARE(scene.inner->leaves, 1);
  QCOMPARE(scene.outer->leaves, 0);
  scene.session.move(scene.at(300, 10));  // over neither
  QCOMPARE(scene.outer->leaves, 1);
  QVERIFY(scene.session.ghost());
  // The pointer is at (300, 10) and the start gave an offset of (14, 14), which adds up to (314,
  // 24).
  QCOMPARE(scene.session.ghost()->pos(), QPoint(314, 24));
}

void GalleryDragTest::cancelDropsNothing() {
  Scene scene(DropAnswer::take, DropAnswer::take);
  int ended = 0;
  QObject::connect(&scene.session, &EditorDragSession::ended, [&] { ++ended; });
  QVERIFY(scene.start());
  scene.session.move(scene.at(60, 60));
  scene.session.cancel();
  QCOMPARE(scene.inner->leaves, 1);
  QCOMPARE(ended, 1);
  QVERIFY(!scene.session.ghost());
  scene.session.release(scene.at(60, 60));  // the lost gesture's release comes late
  QVERIFY(scene.inner->drops.empty());
  QCOMPARE(ended, 1);
  QVERIFY(!scene.loaded.state().dragging);
}

void GalleryDragTest::oneDragAtATime() {
  Scene scene(DropAnswer::take, DropAnswer::take);
  QVERIFY(scene.start());
  // Both the payload and the place differ from the running drag, so the drop checked below proves
  // that the refused start left the first payload alone.
  QVERIFY(!scene.session.start(DragPage{0}, &scene.window, {}, {}, scene.at(60, 60)));
  scene.session.release(scene.at(60, 60));
  QCOMPARE(int(scene.inner->drops.size()), 1);
  QVERIFY(scene.inner->drops.front() == EditorDragPayload(DragPhotos{{"p1"}, 0}));
}

void GalleryDragTest::applicationLeavingCancels() {
  Scene scene(DropAnswer::take, DropAnswer::take);
  QVERIFY(scene.start());
  // Emits the application's signal by hand, without a real change of focus. The call is direct, so
  // the session can be checked at once without a turn of the event loop.
  QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                            Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive));
  QVERIFY(!scene.session.active());
  QVERIFY(!scene.loaded.state().dragging);
}

void GalleryDragTest::aTargetGoneIsForgotten() {
  Scene scene(DropAnswer::take, DropAnswer::take);
  QVERIFY(scene.start());
  scene.session.move(scene.at(60, 60));
  // Inner is the target under the pointer at this moment. The release at the same point must then
  // fall through to outer and not reach the deleted widget.
  delete scene.inner;
  scene.session.release(scene.at(60, 60));
  QCOMPARE(int(scene.outer->drops.size()), 1);
}

QTEST_MAIN(GalleryDragTest)
#include "gallery_drag_test.moc"
