/*
 * Checks the hand-off file that carries a list of photos and a start index to the stand-alone
 * viewer: how it is written, parsed, judged and removed. Qt Test calls a function ending in _data
 * first and then runs the test of the same name once per row. The parsing tests work on JSON text
 * in memory. The tests that load or write files make their own temporary folder, so no row depends
 * on what another left on disk.
 */
#include <QtTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "ui/viewer/viewer_handoff.h"

using namespace sorvia;
using namespace sorvia::ui;
namespace fs = std::filesystem;

// Lets a row hold a list of arguments, since addColumn and QFETCH go through Qt's metatypes. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Pastes the index in as raw JSON text, so a row can give null, 2.9 or 1e30 as well as a plain
// number. An empty string leaves the key out: "99" gives {"index":99,"photos":[...]}, "" gives
// {"photos":[...]}.
std::string fivePhotos(const std::string& index) {
  std::string photos;
  for (int n = 1; n <= 5; ++n) {
    // JSON allows no trailing comma, so the separator goes before every element but the first.
    if (n > 1) photos += ",";
    photos += R"({"id":"p)" + std::to_string(n) + R"(","name":"IMG_)" + std::to_string(n) + R"(.jpg"})";
  }
  return "{" + (index.empty() ? "" : R"("index":)" + index + ",") + R"("photos":[)" + photos + "]}";
}

// The form a name must have: the prefix, 32 lower-case hex digits, then .json. The otherName rows
// each break one part of it.
constexpr const char* kGoodName = "hand-off-0123456789abcdef0123456789abcdef.json";

// Binary mode keeps the byte count exact, which the size rows rely on. The temporary stream closes
// at the end of the statement, so the file is complete before anyone loads it.
void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Two photos whose images lie in the folder, as the editor would hand them over.
ViewerHandOff twoPhotos(const fs::path& folder) {
  // No test creates these images; the paths count by their form alone.
  const std::string base = folder.string();
  ViewerHandOff handOff;
  // The values go by position: id, name, preview, thumb, highlight, creation, page, caption. The
  // two bools have the same type, so swapping those fields in ViewerPhoto would still compile.
  handOff.photos.push_back({"a", "A.jpg", base + "/a.jpg", base + "/a-thumb.jpg", true, false, "Page 1", "Hi"});
  // Has the opposite marks to the first photo, so mixing up highlight and creation shows in the
  // checks.
  handOff.photos.push_back({"b", "B.jpg", std::nullopt, std::nullopt, false, true, std::nullopt, std::nullopt});
  // Not 0, because a document without an index also yields 0.
  handOff.index = 1;
  return handOff;
}

// What lies on disk, and how it is named, before takesOnlyWhatTheWriterMakes loads it. A new value
// needs its own case in that test's switch.
enum class Setup {
  written,          // made by writeHandOff
  padded,           // a good document padded with spaces to `size` bytes
  throughDotDot,    // the folder named through "sub/.."
  otherFolder,      // a good file with a good name in a folder beside it
  otherName,        // a good file named `name`
  relative,         // the good file named relative to the current folder
  linkToGood,       // a link of a good name to a good file outside the folder
  folderOfGoodName, // a folder where the file should be
  imagePath,        // one photo's thumbnail is `name`
};

}  // namespace

// Has to come after the enum and at global scope, which is why the unnamed namespace is closed
// before it.
Q_DECLARE_METATYPE(Setup)

namespace {

}  // namespace

// Qt Test finds its tests through the private slots, so a function declared elsewhere in the class
// would not be run.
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
  void indexAsADouble_data();
  void indexAsADouble();
  void localPathForms_data();
  void localPathForms();
  void takesOnlyWhatTheWriterMakes_data();
  void takesOnlyWhatTheWriterMakes();
  void writerRefusesWhatTheReaderWould();
};

void ViewerHandOffTest::path_data() {
  QTest::addColumn<std::vector<std::string>>("arguments");
  QTest::addColumn<QString>("path");
  QTest::newRow("after the option") << std::vector<std::string>{"--photo-viewer", "/h.json"} << "/h.json";
  QTest::newRow("the first option counts") << std::vector<std::string>{"x", "--photo-viewer", "/a", "--photo-viewer", "/b"}
                                           << "/a";
  // Nothing follows the option, so there is no path; the argument before it must not be taken
  // instead.
  QTest::newRow("option last") << std::vector<std::string>{"/h.json", "--photo-viewer"} << "";
  QTest::newRow("no option") << std::vector<std::string>{"/h.json"} << "";
}

void ViewerHandOffTest::path() {
  QFETCH(std::vector<std::string>, arguments);
  QFETCH(QString, path);
  // No path and an empty path both compare as "" here, so the rows cannot tell them apart.
  QCOMPARE(QString::fromStdString(handOffPath(arguments).value_or("")), path);
}

void ViewerHandOffTest::startIndex_data() {
  QTest::addColumn<QString>("index");
  QTest::addColumn<int>("start");
  // The viewer clamps the start into the list; the file's value is kept as its integer part.
  QTest::newRow("absent") << "" << 0;
  QTest::newRow("null") << "null" << 0;
  QTest::newRow("2.9 toward zero") << "2.9" << 2;
  // Rounding down would give -4, so this row tells truncation from floor.
  QTest::newRow("-3.7 toward zero") << "-3.7" << -3;
  QTest::newRow("99") << "99" << 99;
  // Converting a double outside int's range is undefined in C++, so the value has to be limited
  // before the cast.
  QTest::newRow("beyond int") << "1e30" << std::numeric_limits<int>::max();
  // This is the lowest signed 64-bit integer. Its low 32 bits are zero, so a plain narrowing would
  // give 0 instead of the lowest int.
  QTest::newRow("beyond int, negative") << "-9223372036854775808" << std::numeric_limits<int>::min();
}

void ViewerHandOffTest::startIndex() {
  QFETCH(QString, index);
  QFETCH(int, start);
  const auto handOff = parseHandOff(fivePhotos(index.toStdString()));
  QVERIFY(handOff);
  // An odd index must not cost the document its photos.
  QCOMPARE(handOff->photos.size(), std::size_t(5));
  QCOMPARE(handOff->index, start);
}

void ViewerHandOffTest::wrongDocuments_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("not JSON") << QByteArray("{photos:");
  // The byte 0xff cannot occur in UTF-8, though the JSON around it is well formed.
  QTest::newRow("not UTF-8") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"\xff\"}]}");
  QTest::newRow("top level array") << QByteArray("[]");
  QTest::newRow("no photos") << QByteArray("{\"index\":0}");
  QTest::newRow("photos not an array") << QByteArray("{\"photos\":{}}");
  // A number in quotes is not converted and refuses the document, whereas a null index counts as
  // absent.
  QTest::newRow("index a string") << QByteArray("{\"index\":\"1\",\"photos\":[]}");
  QTest::newRow("element not an object") << QByteArray("{\"photos\":[1]}");
  // The first photo is good, yet one bad element refuses the whole list; it is not skipped.
  QTest::newRow("element without name") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"A\"},{\"id\":\"b\"}]}");
  QTest::newRow("id a number") << QByteArray("{\"photos\":[{\"id\":1,\"name\":\"A\"}]}");
  QTest::newRow("preview a number") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"A\",\"preview\":3}]}");
  QTest::newRow("caption an array") << QByteArray("{\"photos\":[{\"id\":\"a\",\"name\":\"A\",\"caption\":[]}]}");
}

void ViewerHandOffTest::wrongDocuments() {
  QFETCH(QByteArray, bytes);
  QVERIFY(!parseHandOff(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// Also covers keys the reader does not know, "extra" and "other", which are ignored rather than
// refused.
void ViewerHandOffTest::readsEveryField() {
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
  // An explicit null reads the same as a field left out.
  QVERIFY(!b.preview && !b.thumb && !b.page && !b.caption);
  // An empty list is a valid document, unlike one without the photos key.
  QVERIFY(parseHandOff(R"({"photos":[]})"));
}

void ViewerHandOffTest::marksOnlyForLiteralTrue_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("marked");
  QTest::newRow("true") << "true" << true;
  // A mark of the wrong type reads as false and the document still parses, while a wrong type in
  // id, preview or caption refuses it.
  QTest::newRow("\"yes\"") << "\"yes\"" << false;
  QTest::newRow("1") << "1" << false;
  QTest::newRow("false") << "false" << false;
  QTest::newRow("null") << "null" << false;
}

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
  // Loading gives no photos here and in the next two rows alike; whether the file is gone is what
  // tells a read document from a refused one.
  QTest::newRow("empty photos: read, so removed") << QByteArray("{\"photos\":[]}") << 0 << true;
  QTest::newRow("wrong form stays") << QByteArray("{\"photos\":[{\"id\":\"a\"}]}") << 0 << false;
  QTest::newRow("missing file") << QByteArray() << 0 << false;
}

void ViewerHandOffTest::loadRemovesOnlyWhatItRead() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, photos);
  QFETCH(bool, removed);
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  const std::string path = (folder / kGoodName).string();
  if (!bytes.isEmpty()) writeBytes(path, bytes.toStdString());
  const ViewerHandOff handOff = loadHandOff({"--photo-viewer", path}, folder);
  QCOMPARE(static_cast<int>(handOff.photos.size()), photos);
  // For the missing file, removed is false but bytes is empty, so the path must still not exist
  // after the load.
  QCOMPARE(!fs::exists(path), removed || bytes.isEmpty());
  // The one row with photos has the index 2.9, hence 2.
  if (photos) QCOMPARE(handOff.index, 2);
}

void ViewerHandOffTest::indexAsADouble_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("start");
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr int most = std::numeric_limits<int>::max();
  constexpr int least = std::numeric_limits<int>::min();
  // JSON has no NaN or infinity, so these rows call handOffIndex directly. NaN compares false with
  // every bound, so range checks alone would let it through to the cast.
  QTest::newRow("NaN") << std::nan("") << 0;
  QTest::newRow("+inf") << inf << most;
  QTest::newRow("-inf") << -inf << least;
  QTest::newRow("1e300") << 1e300 << most;
  QTest::newRow("-1e300") << -1e300 << least;
  QTest::newRow("-0.5") << -0.5 << 0;
  QTest::newRow("2.9") << 2.9 << 2;
  QTest::newRow("-2.9") << -2.9 << -2;
  // Above the highest int as a double, but its integer part is 2147483647; limiting it and cutting
  // it off agree.
  QTest::newRow("just below the top") << 2147483647.9 << most;
  QTest::newRow("just beyond the bottom") << -2147483648.9 << least;
}

void ViewerHandOffTest::indexAsADouble() {
  QFETCH(double, value);
  QFETCH(int, start);
  QCOMPARE(handOffIndex(value), start);
}

void ViewerHandOffTest::localPathForms_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("windows");
  // The style is an argument rather than the running platform, so both sets of rules are tested
  // everywhere.
  QTest::addColumn<bool>("local");
  QTest::newRow("posix absolute") << "/home/ann/p/a.jpg" << false << true;
  QTest::newRow("posix relative") << "p/a.jpg" << false << false;
  QTest::newRow("posix dot relative") << "./a.jpg" << false << false;
  QTest::newRow("posix empty") << "" << false << false;
  // Starts with a slash like an absolute path, but the second slash makes it a server form,
  // refused in this style too.
  QTest::newRow("posix two slashes") << "//server/share/a.jpg" << false << false;
  QTest::newRow("posix backslash UNC") << R"(\\server\share\a.jpg)" << false << false;
  QTest::newRow("posix address") << "smb://server/share/a.jpg" << false << false;
  QTest::newRow("drive") << R"(C:\Users\Ann\a.jpg)" << true << true;
  QTest::newRow("drive, forward slashes") << "d:/p/a.jpg" << true << true;
  // The long-path prefix alone decides nothing: with a drive after it the path is local, with UNC
  // after it, as below, it is not.
  QTest::newRow("long drive path") << R"(\\?\C:\p\a.jpg)" << true << true;
  QTest::newRow("UNC") << R"(\\server\share\a.jpg)" << true << false;
  QTest::newRow("UNC, forward slashes") << "//server/share/a.jpg" << true << false;
  QTest::newRow("long UNC") << R"(\\?\UNC\server\share\a.jpg)" << true << false;
  QTest::newRow("device") << R"(\\.\C:\a.jpg)" << true << false;
  QTest::newRow("NT object path") << R"(\??\C:\a.jpg)" << true << false;
  // Without a slash after the colon, this depends on the current folder of drive C.
  QTest::newRow("drive-relative") << "C:a.jpg" << true << false;
  QTest::newRow("rooted without drive") << R"(\p\a.jpg)" << true << false;
  QTest::newRow("relative") << R"(p\a.jpg)" << true << false;
  QTest::newRow("posix path on windows") << "/home/a.jpg" << true << false;
}

void ViewerHandOffTest::localPathForms() {
  QFETCH(QString, path);
  QFETCH(bool, windows);
  QFETCH(bool, local);
  QCOMPARE(isLocalPathForm(path.toStdString(), windows ? PathStyle::windows : PathStyle::posix), local);
}

void ViewerHandOffTest::takesOnlyWhatTheWriterMakes_data() {
  QTest::addColumn<Setup>("setup");
  // Rows that use neither the name nor the size fill them with "" and 0.
  QTest::addColumn<QString>("name");  // the file's name, or the thumbnail's path for imagePath
  QTest::addColumn<qint64>("size");
  QTest::addColumn<bool>("taken");
  const qint64 mib = 1024 * 1024;
  QTest::newRow("written by the writer") << Setup::written << "" << qint64(0) << true;
  // The limit is inclusive: 1048576 bytes are taken, 1048577 are not.
  QTest::newRow("exactly 1 MiB") << Setup::padded << "" << mib << true;
  QTest::newRow("1 MiB and a byte") << Setup::padded << "" << mib + 1 << false;
  QTest::newRow("folder named through ..") << Setup::throughDotDot << "" << qint64(0) << true;
  QTest::newRow("another folder") << Setup::otherFolder << "" << qint64(0) << false;
  QTest::newRow("name without the id") << Setup::otherName << "hand-off.json" << qint64(0) << false;
  QTest::newRow("id one digit short") << Setup::otherName << "hand-off-0123456789abcdef0123456789abcde.json"
                                      << qint64(0) << false;
  QTest::newRow("capital hex") << Setup::otherName << "hand-off-0123456789ABCDEF0123456789abcdef.json" << qint64(0)
                               << false;
  QTest::newRow("other extension") << Setup::otherName << "hand-off-0123456789abcdef0123456789abcdef.txt"
                                   << qint64(0) << false;
  QTest::newRow("relative path") << Setup::relative << "" << qint64(0) << false;
  QTest::newRow("link to a good file") << Setup::linkToGood << "" << qint64(0) << false;
  QTest::newRow("a folder") << Setup::folderOfGoodName << "" << qint64(0) << false;
  QTest::newRow("relative image") << Setup::imagePath << "photos/a.jpg" << qint64(0) << false;
  QTest::newRow("UNC image") << Setup::imagePath << R"(\\server\share\a.jpg)" << qint64(0) << false;
  QTest::newRow("UNC image, forward slashes") << Setup::imagePath << "//server/share/a.jpg" << qint64(0) << false;
  QTest::newRow("remote address") << Setup::imagePath << "smb://server/share/a.jpg" << qint64(0) << false;
  // An empty path is refused, though a photo with no thumbnail at all is taken.
  QTest::newRow("empty image path") << Setup::imagePath << "" << qint64(0) << false;
}

void ViewerHandOffTest::takesOnlyWhatTheWriterMakes() {
  QFETCH(Setup, setup);
  QFETCH(QString, name);
  QFETCH(qint64, size);
  QFETCH(bool, taken);
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  // One level below the temporary root, so the other folder and the link's target can lie outside
  // it and still be cleaned up.
  const fs::path folder = root / "sorvia-viewer";
  // "sub" has to exist, or "sub/.." would not resolve on POSIX systems.
  fs::create_directories(folder / "sub");
  const std::string good = handOffDocument(twoPhotos(root));
  fs::path file = folder / kGoodName;
  // file is where the entry lies, checked after the load; argument is how it is named to
  // loadHandOff. They differ for throughDotDot and relative.
  fs::path argument = file;
  switch (setup) {
    case Setup::written:
      file = argument = writeHandOff(twoPhotos(root), folder);
      break;
    case Setup::padded:
      // Spaces after the document are valid JSON, so the size alone decides. The row's size must
      // be at least that of the good document, as the unsigned subtraction would wrap.
      writeBytes(file, good + std::string(static_cast<std::size_t>(size) - good.size(), ' '));
      QCOMPARE(static_cast<qint64>(fs::file_size(file)), size);
      break;
    case Setup::throughDotDot:
      writeBytes(file, good);
      // Joining paths does not resolve "..", so loadHandOff gets it as written.
      argument = folder / "sub" / ".." / kGoodName;
      break;
    case Setup::otherFolder:
      fs::create_directories(root / "elsewhere");
      file = argument = root / "elsewhere" / kGoodName;
      writeBytes(file, good);
      break;
    case Setup::otherName:
      file = argument = folder / name.toStdString();
      writeBytes(file, good);
      break;
    case Setup::relative:
      writeBytes(file, good);
      argument = fs::relative(file);
      break;
    case Setup::linkToGood:
      writeBytes(root / "good.json", good);
      fs::create_symlink(root / "good.json", file);
      break;
    case Setup::folderOfGoodName:
      fs::create_directory(file);
      break;
    case Setup::imagePath: {
      ViewerHandOff handOff = twoPhotos(root);
      // The document is otherwise good, so a refusal can come from this path alone.
      handOff.photos[1].thumb = name.toStdString();
      writeBytes(file, handOffDocument(handOff));
      break;
    }
  }
  const ViewerHandOff handOff = loadHandOff({"--photo-viewer", argument.string()}, folder);
  if (!taken) {
    // symlink_status looks at the link itself; plain exists would follow it and report on the
    // target.
    QVERIFY(handOff.photos.empty());
    // Whatever was refused stays as it was: nothing outside input names is ever removed.
    QVERIFY(fs::exists(fs::symlink_status(file)));
    if (setup == Setup::linkToGood) QVERIFY(fs::exists(root / "good.json"));
    return;
  }
  QCOMPARE(handOff.photos.size(), std::size_t(2));
  QCOMPARE(handOff.index, 1);
  const ViewerPhoto& a = handOff.photos[0];
  QCOMPARE(a.preview, std::optional<std::string>((root / "a.jpg").string()));
  QCOMPARE(a.caption, std::optional<std::string>("Hi"));
  QVERIFY(a.highlight && !a.creation && handOff.photos[1].creation);
  // Deleted before loadHandOff returned, not later in the background.
  QVERIFY(!fs::exists(fs::symlink_status(file)));
}

void ViewerHandOffTest::writerRefusesWhatTheReaderWould() {
  QTemporaryDir dir;
  // Neither folder exists yet, so the writer has to create both.
  const fs::path folder = fs::path(dir.path().toStdString()) / "made" / "here";
  const fs::path first = writeHandOff(twoPhotos(folder), folder);
  const fs::path second = writeHandOff(twoPhotos(folder), folder);
  // Equal contents must still get different names, or a second hand-off would overwrite the first.
  QVERIFY(first != second);
  QCOMPARE(first.parent_path(), folder);
  QVERIFY(isHandOffName(first.filename().string()));
  ViewerHandOff many;
  // 1 MiB shared among 8000 photos leaves about 131 bytes each; an entry with two full paths and
  // its other fields takes more.
  many.photos.assign(8000, twoPhotos(folder).photos[0]);
  QVERIFY_THROWS_EXCEPTION(std::length_error, writeHandOff(many, folder));
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(ViewerHandOffTest)
#include "viewer_handoff_test.moc"
