/*
 * Checks how the viewer's hand-off is found on the command line, parsed from JSON and loaded from
 * disk. All tests but readsEveryField are data-driven: a _data method fills rows, and QTest runs
 * the method of the same name once per row. parseHandOff gets its documents as text in memory,
 * while the load test writes a real file and passes in a callback that records removals. Together
 * the rows hold one rule: a document of the wrong form is refused whole and its file stays, while
 * one that was read is removed.
 */
#include <QtTest>

#include <fstream>

#include "ui/editor/viewer_handoff.h"

using namespace sorvia;
using namespace sorvia::ui;

// addColumn and QFETCH carry cell values through Qt's meta types, so the argument lists need a
// declared type. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Builds a document with photos p1 to p5. The index is spliced in as raw JSON, so a caller can
// pass a number or null: 2.9 gives {"index":2.9,"photos":[{"id":"p1","name":"IMG_1.jpg"}, and so
// on. An empty string leaves the key out.
std::string fivePhotos(const std::string& index) {
  std::string photos;
  for (int n = 1; n <= 5; ++n) {
    if (n > 1) photos += ",";
    photos += R"({"id":"p)" + std::to_string(n) + R"(","name":"IMG_)" + std::to_string(n) + R"(.jpg"})";
  }
  return "{" + (index.empty() ? "" : R"("index":)" + index + ",") + R"("photos":[)" + photos + "]}";
}

}  // namespace

class ViewerHandOffTest : public QObject {
  Q_OBJECT

 private slots:
  void path_data();
  void path();
  void startIndex_data();
  void startIndex();
  void wrongDocuments_data();
  void wrongDocuments();
  void readsEveryField();
  void marksOnlyForLiteralTrue_data();
  void marksOnlyForLiteralTrue();
  void loadRemovesOnlyWhatItRead_data();
  void loadRemovesOnlyWhatItRead();
};

void ViewerHandOffTest::path_data() {
  QTest::addColumn<std::vector<std::string>>("arguments");
  QTest::addColumn<QString>("path");
  QTest::newRow("after the option") << std::vector<std::string>{"--photo-viewer", "/h.json"} << "/h.json";
  QTest::newRow("the first option counts") << std::vector<std::string>{"x", "--photo-viewer", "/a", "--photo-viewer", "/b"}
                                           << "/a";
  // The path is the argument after the option, so an option in last place has none, even with a
  // path before it.
  QTest::newRow("option last") << std::vector<std::string>{"/h.json", "--photo-viewer"} << "";
  QTest::newRow("no option") << std::vector<std::string>{"/h.json"} << "";
}

void ViewerHandOffTest::path() {
  QFETCH(std::vector<std::string>, arguments);
  QFETCH(QString, path);
  QCOMPARE(QString::fromStdString(handOffPath(arguments).value_or("")), path);
}

void ViewerHandOffTest::startIndex_data() {
  QTest::addColumn<QString>("index");
  QTest::addColumn<int>("start");
  // The viewer clamps the start into the list; the file's value is kept as its integer part.
  QTest::newRow("absent") << "" << 0;
  QTest::newRow("null") << "null" << 0;
  QTest::newRow("2.9 toward zero") << "2.9" << 2;
  QTest::newRow("-3.7 toward zero") << "-3.7" << -3;
  QTest::newRow("99") << "99" << 99;
  // Out-of-range numbers saturate instead of wrapping: 1e30 becomes 2147483647, and the 64-bit
  // minimum in the next row becomes -2147483648.
  QTest::newRow("beyond int") << "1e30" << std::numeric_limits<int>::max();
  QTest::newRow("beyond int, negative") << "-9223372036854775808" << std::numeric_limits<int>::min();
}

void ViewerHandOffTest::startIndex() {
  QFETCH(QString, index);
  QFETCH(int, start);
  const auto handOff = parseHandOff(fivePhotos(index.toStdString()));
  QVERIFY(handOff);
  QCOMPARE(handOff->photos.size(), std::size_t(5));
  QCOMPARE(handOff->index, start);
}

void ViewerHandOffTest::wrongDocuments_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("not JSON") << QByteArray("{photos:");
  // The byte 0xff occurs in no UTF-8 text, so the name refuses the document although its JSON
  // structure is sound.
  QTest::newRow("not UTF-8") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"\xff\"}]}");
  QTest::newRow("top level array") << QByteArray("[]");
  QTest::newRow("no photos") << QByteArray("{\"index\":0}");
  QTest::newRow("photos not an array") << QByteArray("{\"photos\":{}}");
  QTest::newRow("index a string") << QByteArray("{\"index\":\"1\",\"photos\":[]}");
  QTest::newRow("element not an object") << QByteArray("{\"photos\":[1]}");
  // The first element is complete, yet the second spoils the document: no partial list comes back.
  QTest::newRow("element without name") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"A\"},{\"id\":\"b\"}]}");
  QTest::newRow("id a number") << QByteArray("{\"photos\":[{\"id\":1,\"name\":\"A\"}]}");
  QTest::newRow("preview a number") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"A\",\"preview\":3}]}");
  QTest::newRow("caption an array") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"A\",\"caption\":[]}]}");
}

void ViewerHandOffTest::wrongDocuments() {
  QFETCH(QByteArray, bytes);
  QVERIFY(!parseHandOff(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

void ViewerHandOffTest::readsEveryField() {
  // Unknown keys, here extra and other, are ignored at both levels, and a null optional field
  // reads as no value.
  const auto handOff = parseHandOff(R"({"photos":[
    {"id":"a","name":"Ä.jpg","preview":"/p/a.jpg","thumb":"/t/a.jpg","page":"Page 2","caption":"Hi","extra":1},
    {"id":"b","name":"B.jpg","preview":null,"thumb":null,"page":null,"caption":null}],"other":true})");
  QVERIFY(handOff);
  QCOMPARE(handOff->photos.size(), std::size_t(2));
  const ViewerPhoto& a = handOff->photos[0];
  QCOMPARE(a.id, std::string("a"));
  QCOMPARE(a.name, std::string("Ä.jpg"));
  QCOMPARE(a.preview, std::optional<std::string>("/p/a.jpg"));
  QCOMPARE(a.thumb, std::optional<std::string>("/t/a.jpg"));
  QCOMPARE(a.page, std::optional<std::string>("Page 2"));
  QCOMPARE(a.caption, std::optional<std::string>("Hi"));
  const ViewerPhoto& b = handOff->photos[1];
  QVERIFY(!b.preview && !b.thumb && !b.page && !b.caption);
  QVERIFY(parseHandOff(R"({"photos":[]})"));
}

void ViewerHandOffTest::marksOnlyForLiteralTrue_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("marked");
  QTest::newRow("true") << "true" << true;
  QTest::newRow("\"yes\"") << "\"yes\"" << false;
  QTest::newRow("1") << "1" << false;
  QTest::newRow("false") << "false" << false;
  QTest::newRow("null") << "null" << false;
}

// The same value goes into both marks. A wrong type such as "yes" or 1 only leaves the mark off
// and the document still parses, unlike a number for preview, which refuses it.
void ViewerHandOffTest::marksOnlyForLiteralTrue() {
  QFETCH(QString, value);
  QFETCH(bool, marked);
  const std::string v = value.toStdString();
  const auto handOff = parseHandOff(R"({"photos":[{"id":"a","name":"A","highlight":)" + v + R"(,"creation":)" + v + "}]}");
  QVERIFY(handOff);
  QCOMPARE(handOff->photos[0].highlight, marked);
  QCOMPARE(handOff->photos[0].creation, marked);
}

void ViewerHandOffTest::loadRemovesOnlyWhatItRead_data() {
  QTest::addColumn<QByteArray>("bytes");  // empty: no file
  QTest::addColumn<int>("photos");
  QTest::addColumn<bool>("removed");
  QTest::newRow("valid") << QByteArray(fivePhotos("2.9").c_str()) << 5 << true;
  QTest::newRow("empty photos: read, so removed") << QByteArray("{\"photos\":[]}") << 0 << true;
  QTest::newRow("wrong form stays") << QByteArray("{\"photos\":[{\"id\":\"a\"}]}") << 0 << false;
  QTest::newRow("missing file") << QByteArray() << 0 << false;
}

void ViewerHandOffTest::loadRemovesOnlyWhatItRead() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, photos);
  QFETCH(bool, removed);
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/hand-off.json").toStdString();
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before loadHandOff reads it.
  if (!bytes.isEmpty()) std::ofstream(path, std::ios::binary) << bytes.toStdString();
  // The callback only records the path, so the test sees what would be removed and how often; the
  // temporary directory clears the file itself.
  std::vector<std::string> removes;
  const ViewerHandOff handOff =
      loadHandOff({"--photo-viewer", path}, [&](const std::string& p) { removes.push_back(p); });
  QCOMPARE(static_cast<int>(handOff.photos.size()), photos);
  QCOMPARE(removes, removed ? std::vector<std::string>{path} : std::vector<std::string>{});
  if (photos) QCOMPARE(handOff.index, 2);
}

QTEST_GUILESS_MAIN(ViewerHandOffTest)
#include "viewer_handoff_test.moc"
