// What the workspace reads of a project's folder: the manifest's count, the newest package and
// whether the previews on disk were made from the project's present photo folder.

#include <QTest>

#include <algorithm>
#include <chrono>

#include "core/photos/manifest.h"
#include "core/util/files.h"
#include "tests/ui/workspace/workspace_test_support.h"
#include "ui/workspace/disk_facts.h"
#include "ui/workspace/workspace_services.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace sorvia::ui::testing;
namespace fs = std::filesystem;

// QTest::addColumn and QFETCH pass values through QVariant, so these types must be known to Qt's
// meta-type system before the first table uses them.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<std::int64_t>)

namespace {

// The id is computed from the name, so calling this twice with the same number gives the same
// photo. The tests rely on that when they compare ids.
ProcessedPhoto entry(int i) {
  const std::string name = "IMG_" + std::to_string(i) + ".jpg";
  const std::string id = photoIdForRelativePath(name);
  return {{id, name, name, 100}, "previews/" + id + ".jpg", "thumbnails/" + id + ".jpg", std::string(64, 'a'),
          std::string(64, 'b')};
}

// Times are set outright, so which file is newer never depends on how fast the test runs or how
// finely the file system counts.
void setTime(const fs::path& file, fs::file_time_type time) { fs::last_write_time(file, time); }

}  // namespace

// Most tests write manifests and packages by hand and call _readDisk directly; the one about
// reopening goes through the real services instead. Each run starts from its own DataFolder, so no
// files carry over from one row to the next.
class DiskFactsTest : public QObject {
  Q_OBJECT
 private slots:
  void manifestAndPackage_data() {
    QTest::addColumn<int>("entries");                    // -1: no manifest.json
    // The sign is easy to misread: 60 puts the package a minute before the manifest, -60 a minute
    // after it, and no value means no package.
    QTest::addColumn<std::optional<int>>("packageAge");  // seconds the package is older than the manifest
    QTest::addColumn<std::optional<std::int64_t>>("manifestCount");
    QTest::addColumn<bool>("package");
    QTest::addColumn<std::optional<std::int64_t>>("photoCount");

    const std::optional<std::int64_t> none;
    QTest::newRow("nothing on disk") << -1 << std::optional<int>() << none << false << none;
    QTest::newRow("previews only") << 3 << std::optional<int>() << std::optional<std::int64_t>(3) << false << none;
    QTest::newRow("package newer than the manifest") << 3 << std::optional<int>(-60) << std::optional<std::int64_t>(3)
                                                     << true << std::optional<std::int64_t>(3);
    // Equal times count as current: the package loses its photo count only when it is strictly
    // older than the manifest.
    QTest::newRow("package at the manifest's instant") << 3 << std::optional<int>(0) << std::optional<std::int64_t>(3)
                                                       << true << std::optional<std::int64_t>(3);
    QTest::newRow("package older than the manifest") << 3 << std::optional<int>(60) << std::optional<std::int64_t>(3)
                                                     << true << none;
    // A manifest without entries gives no count instead of 0, and a package beside it then has no
    // photo count either, however new it is.
    QTest::newRow("manifest without a valid entry") << 0 << std::optional<int>(-60) << none << true << none;
    QTest::newRow("package without a manifest") << -1 << std::optional<int>(0) << none << true << none;
  }
  void manifestAndPackage() {
    QFETCH(int, entries);
    QFETCH(std::optional<int>, packageAge);
    QFETCH(std::optional<std::int64_t>, manifestCount);
    QFETCH(bool, package);
    QFETCH(std::optional<std::int64_t>, photoCount);

    DataFolder data;
    const Project project = data.project(0);
    const fs::path folder = data.repository.projectDirectory(project.projectId);
    // An hour back leaves the rows with a newer package still in the past, at 59 minutes ago.
    const auto manifestTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // 0 and -1 are different cases: 0 writes a manifest with an empty list, -1 writes no file.
    if (entries >= 0) {
      std::vector<ProcessedPhoto> photos;
      for (int i = 0; i < entries; ++i) photos.push_back(entry(i));
      setTime(writeManifest(photos, folder, project.sourceFolder), manifestTime);
    }
    fs::path packageFile;
    if (packageAge) {
      // An older package of the same project and a file that is not a package, both newer.
      packageFile = test::writeFile(folder / "packages" / (project.projectId + "_r1_aaaaaaaa.qvet"), "sealed");
      setTime(packageFile, manifestTime - std::chrono::seconds(*packageAge));
      // This file is two hours newer than the manifest and so the newest in the folder. Choosing
      // by time alone would pick it, so the ending of the name has to count.
      setTime(test::writeFile(folder / "packages" / (project.projectId + "_r1_bbbbbbbb.qvet.tmp"), "x"),
              manifestTime + std::chrono::hours(2));
      setTime(test::writeFile(folder / "packages" / (project.projectId + "_r1_cccccccc.zip"), "old"),
              manifestTime - std::chrono::hours(5));
    }

    const DiskFacts facts = _readDisk(data.repository, project);
    QCOMPARE(facts.manifestCount, manifestCount);
    QCOMPARE(facts.package.has_value(), package);
    QVERIFY(!facts.fromOtherFolder);
    // The checks below read the package, so rows without one end here.
    if (!facts.package) return;
    QCOMPARE(facts.package->path, pathToUtf8(packageFile));
    // The file's content, "sealed", is 6 bytes long.
    QCOMPARE(facts.package->sizeBytes, 6);
    QCOMPARE(facts.package->photoCount, photoCount);
  }

  void previewsOfAnotherFolder_data() {
    QTest::addColumn<std::optional<QString>>("madeFrom");  // the manifest's folder; none: an older file
    QTest::addColumn<QString>("projectFolder");
    QTest::addColumn<bool>("fromOtherFolder");

    QTest::newRow("the same folder") << std::optional<QString>("D:/Fotos/Hochzeit") << "D:/Fotos/Hochzeit" << false;
    // Letter case and the direction of the slashes do not make another folder, since both
    // spellings name the same place on Windows.
    QTest::newRow("other letter case and slashes")
        << std::optional<QString>("D:/Fotos/Hochzeit") << "d:\\fotos\\HOCHZEIT" << false;
    // Folding only A to Z would leave Ü and ü different and report another folder.
    QTest::newRow("other letter case beyond ASCII")
        << std::optional<QString>("D:/Fotos/Überblick") << "d:/fotos/überblick" << false;
    QTest::newRow("another folder") << std::optional<QString>("D:/Fotos/Hochzeit") << "D:/Fotos/Taufe" << true;
    // Without a recorded folder there is nothing to compare, so the previews are not reported as
    // foreign.
    QTest::newRow("a manifest that names no folder") << std::optional<QString>() << "D:/Fotos/Taufe" << false;
  }
  void previewsOfAnotherFolder() {
    QFETCH(std::optional<QString>, madeFrom);
    QFETCH(QString, projectFolder);
    QFETCH(bool, fromOtherFolder);

    DataFolder data;
    const Project created = data.project(0);
    // The returned project carries the new folder; the one created above still holds the old value
    // and must not be used for the comparison.
    const Project project = data.repository.updateSourceFolder(created.projectId, projectFolder.toStdString());
    std::optional<std::string> folder;
    if (madeFrom) folder = madeFrom->toStdString();
    writeManifest({entry(1)}, data.repository.projectDirectory(project.projectId), folder);
    QCOMPARE(_readDisk(data.repository, project).fromOtherFolder, fromOtherFolder);
  }

  void aChangedFolderIsStillSeenAfterAReopen() {
    // Previews made from one folder, the folder changed, the page closed: the page opened
    // again must not count the old previews or a package made from them as current.
    DataFolder data;
    kit::JobRegistry jobs;
    Project project = data.project(2);
    {
      // The inner scope ends the life of the first services, as closing the page would. What is
      // known afterwards has to come from the disk and the repository.
      const auto services = WorkspaceServices::real(data.repository, {}, jobs);
      const ScanResult scan = finishJob<ScanResult>(services.scan(project, *project.sourceFolder).job);
      const auto previews = finishJob<ProcessingResult>(services.processPreviews(project, scan).job);
      QCOMPARE(previews.photos.size(), 2u);
      QVERIFY(!finish(services.readDisk(project)).fromOtherFolder);
    }
    test::writePhotos(data.dir / "Photos/Taufe", 1, QSize(320, 240));
    project = data.repository.updateSourceFolder(project.projectId, pathToUtf8(data.dir / "Photos/Taufe"));

    const auto reopened = WorkspaceServices::real(data.repository, {}, jobs);
    // The project is read back from the repository, as a page opened anew would get it.
    const Project stored = *data.repository.get(project.projectId);
    const DiskFacts facts = finish(reopened.readDisk(stored));
    // The old manifest still counts its 2 previews although the new folder holds 1 photo. Only the
    // flag tells that they belong elsewhere.
    QCOMPARE(facts.manifestCount, std::optional<std::int64_t>(2));
    QVERIFY(facts.fromOtherFolder);

    // New previews from the present folder are current again.
    const ScanResult scan = finishJob<ScanResult>(reopened.scan(stored, *stored.sourceFolder).job);
    // This run writes the manifest anew with the present folder in it, which is what clears the
    // flag.
    finishJob<ProcessingResult>(reopened.processPreviews(stored, scan).job);
    QVERIFY(!finish(reopened.readDisk(stored)).fromOtherFolder);
  }

  // What a preview run killed midway leaves: the ids of the photos it finished and how many
  // of its photos it had not; a finished run's manifest says nothing missing.
  void previewsOfAnUnfinishedRun() {
    DataFolder data;
    const Project project = data.project(0);
    const fs::path folder = data.repository.projectDirectory(project.projectId);
    // The entries are written in the order 3, 1, 2 and the ids are expected sorted, so the result
    // must not follow the manifest's order. The last argument is the number of photos the run had
    // not reached.
    writeManifest({entry(3), entry(1), entry(2)}, folder, std::nullopt, 55);
    DiskFacts facts = _readDisk(data.repository, project);
    std::vector<std::string> ids = {entry(1).photo.photoId, entry(2).photo.photoId, entry(3).photo.photoId};
    std::sort(ids.begin(), ids.end());
    QCOMPARE(facts.previewIds, ids);
    QCOMPARE(facts.missingFromRun, std::optional<std::int64_t>(55));
    // A remainder of 0 reads back as no value, the same as a manifest written without one below,
    // so callers need only ask whether a value is present.
    writeManifest({entry(3), entry(1), entry(2)}, folder, std::nullopt, 0);
    QCOMPARE(_readDisk(data.repository, project).missingFromRun, std::optional<std::int64_t>());
    writeManifest({entry(3)}, folder);
    facts = _readDisk(data.repository, project);
    QCOMPARE(facts.missingFromRun, std::optional<std::int64_t>());
    QCOMPARE(facts.previewIds, std::vector<std::string>{entry(3).photo.photoId});
  }

  void samePhotoFolder_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("identical") << "/photos/a" << "/photos/a" << true;
    QTest::newRow("backslashes") << "C:\\Photos\\A" << "c:/photos/a" << true;
    // Only case and slash direction are evened out; a trailing slash is not trimmed.
    QTest::newRow("a trailing slash is another name") << "/photos/a/" << "/photos/a" << false;
    QTest::newRow("empty and a folder") << "" << "/photos/a" << false;
  }
  void samePhotoFolder() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // The ui:: is needed because the slot of the same name hides the free function inside this
    // class.
    QCOMPARE(ui::samePhotoFolder(a.toStdString(), b.toStdString()), same);
  }
};

QTEST_MAIN(DiskFactsTest)
#include "disk_facts_test.moc"
