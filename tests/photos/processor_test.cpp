/*
 * Checks a project run from scanned photos to previews, thumbnails and manifest, mostly with a
 * fake generator whose calls can be counted, delayed or made to fail. The fixture writes source
 * files, scans them into records and hands these to a new ProjectProcessor for each run, so what
 * one run passes to the next lies on disk in the project folder. The tests then compare generator
 * calls, progress reports and manifest entries. Hooks can run on several workers at once, so tests
 * that need a fixed order use one worker or make the workers wait for each other.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/photos/manifest.h"
#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "platform/platform.h"
#include "tests/photos/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace sorvia::test {
namespace {

namespace fs = std::filesystem;

const std::string kProjectId = "prj_0123456789abcdef0123456789abcdef";

// Stands in for the image work: writes small files and records what it was asked.
struct FakeGenerator {
  // Guards sources and threadsPerPhoto, which the workers write. The hook and the failing set are
  // read without it, so change them only between runs.
  std::mutex mutex;
  std::vector<std::string> sources;
  // Called outside the lock, so a hook may block or read the manifest without holding up the other
  // workers' bookkeeping. With several workers it must do its own locking.
  std::function<void(const std::string& source)> onCall;
  std::set<std::string> failing;  // source names that fail
  std::set<int> threadsPerPhoto;  // as asked of each call

  // The returned function keeps a pointer to this object, which therefore has to outlive the
  // processor that uses it.
  DerivativeGenerator fn() {
    return [this](const std::string& source, const std::string& preview, const std::string& thumbnail,
                  const DerivativeConfig& config) {
      {
        std::lock_guard lock(mutex);
        // Recorded before the hook and before a failure, so calls() counts failed photos too.
        sources.push_back(fs::path(source).filename().string());
        threadsPerPhoto.insert(config.threadsPerPhoto);
      }
      if (onCall) onCall(source);
      if (failing.count(fs::path(source).filename().string())) throw ImageFormatException(source);
      // The contents depend on the source path alone, so regenerating a changed photo gives the
      // same hashes. Tests have to look at the recorded calls, not at the hashes, to see that work
      // was redone.
      const std::string p = "preview of " + source, t = "thumbnail of " + source;
      fs::create_directories(fs::path(preview).parent_path());
      fs::create_directories(fs::path(thumbnail).parent_path());
      writeFileReplacing(preview, p);
      writeFileReplacing(thumbnail, t);
      // Hashes of the very strings written above, so they match the files on disk and a later run
      // can verify them.
      return GeneratedAssets{sha256Hex(p), sha256Hex(t)};
    };
  }
  std::size_t calls() {
    std::lock_guard lock(mutex);
    return sources.size();
  }
};

class Processor : public ::testing::Test {
 protected:
  TempDir dir;
  // Member initialisers run in declaration order, so dir has to stay declared above root and
  // photos.
  fs::path root = dir / "data/projects";
  fs::path photos = dir / "photos";
  FakeGenerator fake;

  // Numbering from 100 keeps three digits, so name order equals number order for up to 900 files.
  // The result is a scan of the whole folder, including files that were there before.
  std::vector<PhotoRecord> addPhotos(int count, const std::string& prefix = "img") {
    for (int i = 0; i < count; ++i) writeFile(photos / (prefix + std::to_string(100 + i) + ".jpg"), "x" + std::to_string(i));
    return scan();
  }
  // Records hold the size at the time of the scan. A test that edits a source file must scan
  // again, or the run will not see the new size.
  std::vector<PhotoRecord> scan() { return PhotoScanner().scan(pathToUtf8(photos)).photos; }
  fs::path projectDir() const { return root / kProjectId; }

  // Builds a new processor each time, so reuse between runs can come only from the project folder.
  // The default of one worker makes the order of generator calls predictable.
  ProcessingResult run(const std::vector<PhotoRecord>& list, int concurrency = 1, const CancelToken* token = nullptr,
                       std::vector<std::pair<int, int>>* progress = nullptr) {
    CancelToken none;
    ProjectProcessor processor(root, fake.fn(), concurrency);
    return processor.process(token ? *token : none,
                             [&](int handled, int total) {
                               if (progress) progress->emplace_back(handled, total);
                             },
                             list, kProjectId, pathToUtf8(photos));
  }
  std::vector<std::string> manifestIds() {
    std::vector<std::string> ids;
    for (const auto& e : readManifestEntries(projectDir())) ids.push_back(e.photo.photoId);
    return ids;
  }
};

std::vector<std::string> idsOf(const std::vector<PhotoRecord>& list) {
  std::vector<std::string> ids;
  for (const auto& p : list) ids.push_back(p.photoId);
  return ids;
}

TEST(ProjectProcessorSetup, ConcurrencyFollowsTheProcessorCountWithinLimits) {
  const int d = ProjectProcessor::defaultConcurrency();
  EXPECT_GE(d, 1);
  // One processor is left free, within 1 to 16: 8 processors give 7 workers, 1 gives 1 and 32 give
  // 16.
  EXPECT_EQ(d, std::clamp(static_cast<int>(platform::logicalProcessorCount()) - 1, 1, 16));
  EXPECT_EQ(ProjectProcessor("/r").concurrency(), d);
  EXPECT_EQ(ProjectProcessor("/r", {}, 40).concurrency(), 16);
  EXPECT_EQ(ProjectProcessor("/r", {}, -3).concurrency(), 1);
  EXPECT_EQ(ProjectProcessor::previewRelativePath("p_00"), "previews/p_00.jpg");
  EXPECT_EQ(ProjectProcessor::thumbnailRelativePath("p_00"), "thumbnails/p_00.jpg");
  EXPECT_EQ(ProjectProcessor("/r").projectDir(kProjectId), fs::path("/r") / kProjectId);
  // An id that would lead out of the projects root is refused when the path is built.
  EXPECT_THROW(ProjectProcessor("/r").projectDir("../elsewhere"), std::invalid_argument);
}

TEST_F(Processor, APhotoGetsASecondThreadWhereEveryWorkerHasAProcessorToSpare) {
  const int logical = static_cast<int>(platform::logicalProcessorCount());
  struct Case {
    int concurrency, photos;
  };
  // The workers that run are what counts: a run of one photo has one, whatever was allowed.
  for (const Case c : {Case{1, 3}, Case{logical, 1}, Case{logical, logical}, Case{logical / 2, logical}}) {
    // Both folders go, because photos listed in an earlier case's manifest would be reused and
    // never reach the generator.
    fs::remove_all(dir / "photos");
    fs::remove_all(root);
    fake.threadsPerPhoto.clear();
    run(addPhotos(c.photos), c.concurrency);
    const int workers = std::clamp(std::min(c.concurrency, c.photos), 1, ProjectProcessor::kMaxConcurrency);
    // Comparing the whole set also requires every call of a run to get the same thread count.
    EXPECT_EQ(fake.threadsPerPhoto, (std::set<int>{2 * workers <= logical ? 2 : 1}))
        << c.concurrency << " workers allowed, " << c.photos << " photos, " << logical << " processors";
  }
}

TEST_F(Processor, FirstRunGeneratesEverythingAndTheSecondReusesIt) {
  const auto list = addPhotos(5);
  const auto first = run(list, 2);
  EXPECT_FALSE(first.cancelled);
  EXPECT_TRUE(first.issues.empty());
  ASSERT_EQ(first.photos.size(), 5u);
  EXPECT_EQ(fake.calls(), 5u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& p = first.photos[i];
    EXPECT_EQ(p.photo, list[i]);  // input order
    EXPECT_EQ(p.previewPath, "previews/" + list[i].photoId + ".jpg");
    EXPECT_EQ(p.previewSha256, sha256OfFile(projectDir() / p.previewPath));
    EXPECT_EQ(p.thumbnailSha256, sha256OfFile(projectDir() / p.thumbnailPath));
  }
  const auto manifestBefore = readFileBytes(projectDir() / "manifest.json");
  EXPECT_EQ(readManifestEntries(projectDir()).inOrder(), first.photos);

  const auto second = run(list, 2);
  EXPECT_EQ(fake.calls(), 5u);  // nothing regenerated
  EXPECT_EQ(second.photos, first.photos);
  // Two workers may finish in either order, yet the file must be byte for byte the same, so its
  // order cannot depend on timing.
  EXPECT_EQ(readFileBytes(projectDir() / "manifest.json"), manifestBefore);
}

TEST_F(Processor, ChangedOrDamagedDerivativesAreRegenerated) {
  auto list = addPhotos(5);
  run(list);
  const auto entries = readManifestEntries(projectDir());
  auto entry = [&](int i) { return *entries.find(list[i].photoId); };

  writeFile(photos / "img100.jpg", "a longer replacement");        // other size
  // The old content was x1, also 2 bytes long. Only the size of a source is compared, so this edit
  // goes unnoticed and the old preview stays.
  writeFile(photos / "img101.jpg", "y1");                          // same size: reused
  fs::remove(projectDir() / entry(2).thumbnailPath);               // thumbnail gone
  auto preview = readFileBytes(projectDir() / entry(3).previewPath);  // one byte edited
  // Flipping one bit leaves the file's length alone, so only comparing its hash with the manifest
  // can reveal the damage.
  preview[0] ^= 1;
  writeFile(projectDir() / entry(3).previewPath, preview);
  // Drops the five calls of the first run so that only the second run's remain.
  fake.sources.clear();

  list = scan();
  run(list);
  std::sort(fake.sources.begin(), fake.sources.end());
  EXPECT_EQ(fake.sources, (std::vector<std::string>{"img100.jpg", "img102.jpg", "img103.jpg"}));
  EXPECT_EQ(manifestIds(), idsOf(list));
}

TEST_F(Processor, AFailingPhotoBecomesAnIssueAndLeavesTheManifest) {
  auto list = addPhotos(4);
  run(list);
  writeFile(photos / "img102.jpg", "now of another size");  // must regenerate, and fails
  fake.failing = {"img102.jpg"};
  list = scan();
  const auto result = run(list, 3);
  ASSERT_EQ(result.issues.size(), 1u);
  EXPECT_EQ(result.issues[0].photo, list[2]);
  EXPECT_EQ(result.issues[0].message, "Unsupported or corrupt image: " + pathToUtf8(photos / "img102.jpg"));
  EXPECT_EQ(result.photos.size(), 3u);
  // The first run had listed img102. Its old entry must not survive the failure, since it
  // describes the file before the change.
  EXPECT_EQ(manifestIds(), (std::vector<std::string>{list[0].photoId, list[1].photoId, list[3].photoId}));
}

TEST_F(Processor, RealImagesEndToEnd) {
  writeFile(photos / "Day 1/a.jpg", encodeTestJpeg(quadrants(1200, 800)));
  writeFile(photos / "Day 1/b.png", encodeTestPng(quadrants(300, 200)));
  // The extension gets it past the scanner, so the failure has to come from decoding.
  writeFile(photos / "c.jpg", "random bytes named like a photo");
  writeFile(photos / "d.webp", encodeTestWebp(quadrants(500, 500)));
  const auto list = scan();
  ASSERT_EQ(list.size(), 4u);

  CancelToken token;
  ProjectProcessor processor(root);  // the real generator
  // An empty progress callback is accepted.
  const auto result = processor.process(token, {}, list, kProjectId, pathToUtf8(photos));
  ASSERT_EQ(result.photos.size(), 3u);
  ASSERT_EQ(result.issues.size(), 1u);
  EXPECT_EQ(result.issues[0].photo.relativeSourcePath, "c.jpg");
  EXPECT_NE(result.issues[0].message.find("Unsupported or corrupt image: "), std::string::npos);
  EXPECT_NE(result.issues[0].message.find(pathToUtf8(photos / "c.jpg")), std::string::npos);
  for (const auto& p : result.photos) {
    EXPECT_EQ(sha256OfFile(projectDir() / p.previewPath), p.previewSha256);
    EXPECT_EQ(decodeJpegForTest(readFileBytes(projectDir() / p.thumbnailPath)).width <= 400, true);
  }
}

TEST_F(Processor, MissingSourceFileIsAnIssueWithTheFileSystemMessage) {
  const auto list = addPhotos(1);
  // Removed after the scan, so the list still names a file that can no longer be opened.
  fs::remove(photos / "img100.jpg");
  CancelToken token;
  const auto result = ProjectProcessor(root).process(token, {}, list, kProjectId, pathToUtf8(photos));
  ASSERT_EQ(result.issues.size(), 1u);
  // Searching backwards from position 0 tests only the start of the text. The message must not
  // open with the standard library's generic prefix, but it must still name the file.
  EXPECT_EQ(result.issues[0].message.rfind("filesystem error", 0), std::string::npos);
  EXPECT_NE(result.issues[0].message.find("img100.jpg"), std::string::npos);
}

TEST_F(Processor, SnapshotsAfterEvery25PhotosAndProgressForEach) {
  const auto list = addPhotos(60);
  std::vector<std::size_t> manifestSizeSeen;
  // Runs before the current photo is handled, so it sees the manifest as the previous photos left
  // it.
  fake.onCall = [&](const std::string&) { manifestSizeSeen.push_back(readManifestEntries(projectDir()).size()); };
  std::vector<std::pair<int, int>> progress;
  run(list, 1, nullptr, &progress);

  ASSERT_EQ(manifestSizeSeen.size(), 60u);
  // Integer division rounds down to the last snapshot: photos 0 to 24 see 0 entries, 25 to 49 see
  // 25 and 50 to 59 see 50.
  for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(manifestSizeSeen[i], i / 25 * 25) << "photo " << i;
  // One report of 0 comes before the first photo, then one after each of the 60.
  ASSERT_EQ(progress.size(), 61u);
  for (int i = 0; i <= 60; ++i) EXPECT_EQ(progress[i], std::make_pair(i, 60));
  EXPECT_EQ(manifestIds(), idsOf(list));
}

TEST_F(Processor, EveryManifestWriteNamesTheFolderThePreviewsCameFrom) {
  const auto list = addPhotos(30);
  std::optional<std::string> snapshotFolder;
  fake.onCall = [&](const std::string&) {
    const auto entries = readManifestEntries(projectDir());
    // The first 25 photos find no manifest. Only the last five can read the snapshot, so the value
    // stays unset if snapshots do not name the folder.
    if (!entries.empty()) snapshotFolder = entries.sourceFolder();
  };
  run(list);
  EXPECT_EQ(snapshotFolder, pathToUtf8(photos));
  EXPECT_EQ(readManifestEntries(projectDir()).sourceFolder(), pathToUtf8(photos));
}

// A killed run leaves its last snapshot: it must tell the photos still to do from a finished
// run's, where a photo without an entry failed.
TEST_F(Processor, AnUnfinishedRunSaysHowManyOfItsPhotosHaveNoEntry) {
  const auto list = addPhotos(60);
  std::vector<std::optional<std::int64_t>> seen;
  fake.onCall = [&](const std::string&) { seen.push_back(readManifestEntries(projectDir()).missingFromRun()); };
  fake.failing = {"img110.jpg"};
  run(list);
  ASSERT_EQ(seen.size(), 60u);
  // After 25 photos, img110 among them, the snapshot has 24 entries: 60 - 24 = 36.
  EXPECT_EQ(seen[25], std::optional<std::int64_t>(35 + 1));  // the failed photo has none either
  EXPECT_EQ(seen[50], std::optional<std::int64_t>(10 + 1));
  // The finished run writes no count, although img110 still has no entry.
  EXPECT_EQ(readManifestEntries(projectDir()).missingFromRun(), std::nullopt);

  // Five photos join; stopped after the failed one and two new ones were made: the three
  // new ones never started lack an entry, the reused ones do not.
  addPhotos(5, "new");
  const auto more = scan();
  CancelToken token;
  fake.failing.clear();
  int calls = 0;
  fake.onCall = [&](const std::string&) {
    // The 59 reused photos never reach the generator, so the calls are img110 and then the new
    // photos. The photo being made when the cancel arrives is still finished and listed: 59 + 1 +
    // 2 = 62.
    if (++calls == 3) token.cancel();
  };
  const auto result = run(more, 1, &token);
  ASSERT_TRUE(result.cancelled);
  EXPECT_EQ(readManifestEntries(projectDir()).size(), 62u);
  EXPECT_EQ(readManifestEntries(projectDir()).missingFromRun(), std::optional<std::int64_t>(3));
}

TEST_F(Processor, ARunRemovesWhatAKilledOneLeftHalfWritten) {
  const auto list = addPhotos(2);
  run(list);
  const std::vector<fs::path> leftovers = {projectDir() / "previews" / (list[0].photoId + ".jpg.tmp"),
                                           projectDir() / "thumbnails" / (list[1].photoId + ".jpg.tmp"),
                                           projectDir() / "manifest.json.tmp"};
  for (const auto& file : leftovers) writeFile(file, "half");
  // Lies among the previews but lacks the temporary suffix, so the cleanup has to leave it.
  const fs::path kept = projectDir() / "previews" / "notes.txt";
  writeFile(kept, "not ours to remove");
  // Both photos are reused in this run, so their leftovers disappear through the cleanup and not
  // by being overwritten with new previews.
  run(list);
  for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(manifestIds(), idsOf(list));
}

TEST_F(Processor, ProgressStaysInOrderWithSeveralWorkers) {
  const auto list = addPhotos(40);
  std::vector<std::pair<int, int>> progress;
  // The listener appends without a lock, so the test relies on the processor making its calls one
  // at a time, even with four workers.
  run(list, 4, nullptr, &progress);
  ASSERT_EQ(progress.size(), 41u);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(progress[i].first, i);
}

TEST_F(Processor, CancelKeepsHandledEntriesAndTheOldOnesNotYetHandled) {
  // A first run over 60 photos and one that has since left the folder.
  auto list = addPhotos(60);
  writeFile(photos / "gone.jpg", "g");
  run(scan());
  const auto goneId = photoIdForRelativePath("gone.jpg");
  fs::remove(photos / "gone.jpg");

  // Now the first 31 photos change size so that they must be regenerated; one of them fails.
  for (int i = 0; i < 31; ++i) writeFile(photos / ("img" + std::to_string(100 + i) + ".jpg"), "changed " + std::to_string(i));
  list = scan();
  ASSERT_EQ(list.size(), 60u);
  fake.failing = {"img105.jpg"};
  // calls() counts this list, so clearing it makes the count below cover the second run alone.
  fake.sources.clear();
  CancelToken token;
  fake.onCall = [&](const std::string& source) {
    if (fs::path(source).filename() == "img129.jpg") token.cancel();  // the 30th photo
  };
  const auto result = run(list, 1, &token);

  EXPECT_TRUE(result.cancelled);
  // The 31st photo changed as well, but the cancel came during the 30th, so it is never started.
  EXPECT_EQ(fake.calls(), 30u);
  EXPECT_EQ(result.photos.size(), 29u);
  ASSERT_EQ(result.issues.size(), 1u);
  std::vector<std::string> expected;
  for (int i = 0; i < 30; ++i) {
    if (i != 5) expected.push_back(list[i].photoId);
  }
  // Then the old entries not handled yet, in the old manifest's order (gone.jpg sorted first).
  expected.push_back(goneId);
  // Photo 30 keeps its old entry even though its file has changed, because this run did not get to
  // it.
  for (int i = 30; i < 60; ++i) expected.push_back(list[i].photoId);
  EXPECT_EQ(manifestIds(), expected);
}

TEST_F(Processor, CompletedRunDropsPhotosNoLongerInTheFolder) {
  addPhotos(3);
  writeFile(photos / "gone.jpg", "g");
  run(scan());
  fs::remove(photos / "gone.jpg");
  const auto list = scan();
  // Unlike the cancelled run above, one that completes keeps nothing but the photos it was given.
  run(list);
  EXPECT_EQ(manifestIds(), idsOf(list));
}

TEST_F(Processor, ProjectInsideTheSourceFolderIsRefusedBeforeAnything) {
  const auto list = addPhotos(1);
  struct Case {
    std::string name;
    fs::path projectsRoot;
    std::string sourceFolder;
  };
  const std::string photosText = pathToUtf8(photos);
  std::string upper = photosText;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  // In the second case the project folder, root plus id, is the source folder itself. In the last
  // one sub does not exist, so the path must resolve to the photos folder without it.
  const Case cases[] = {
      {"projects root inside the photos", photos / "data/projects", photosText},
      {"same folder", photos.parent_path(), pathToUtf8(photos.parent_path() / kProjectId)},
      {"other letter case", photos / "projects", upper},
      {"trailing slash", photos / "projects", photosText + "/"},
      {"through dot segments", photos / "projects", photosText + "/sub/.."},
  };
  for (const auto& c : cases) {
    int calls = 0;
    CancelToken token;
    ProjectProcessor processor(c.projectsRoot, fake.fn(), 1);
    try {
      processor.process(token, [&](int, int) { ++calls; }, list, kProjectId, c.sourceFolder);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Project output must not be inside the source folder") << c.name;
    }
    // Zero means that not even the opening report of 0 was made before the refusal.
    EXPECT_EQ(calls, 0) << c.name;
    EXPECT_FALSE(fs::exists(c.projectsRoot / kProjectId / "manifest.json")) << c.name;
  }
  EXPECT_EQ(fake.calls(), 0u);
}

TEST_F(Processor, ProjectNextToTheSourceFolderIsFine) {
  // "photos2" begins with "photos" but is not inside it.
  const auto list = addPhotos(1);
  CancelToken token;
  ProjectProcessor processor(dir / "photos2", fake.fn(), 1);
  ProcessingResult result;
  EXPECT_NO_THROW(result = processor.process(token, {}, list, kProjectId, pathToUtf8(photos)));
  // Processed as any other project: the photo's previews made and listed.
  ASSERT_EQ(result.photos.size(), 1u);
  EXPECT_TRUE(result.issues.empty());
  EXPECT_EQ(fake.calls(), 1u);
  const fs::path project = dir / "photos2" / kProjectId;
  EXPECT_EQ(result.photos[0].previewSha256, sha256OfFile(project / result.photos[0].previewPath));
  const std::vector<ProcessedPhoto> listed = readManifestEntries(project).inOrder();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].photo.photoId, list[0].photoId);
}

TEST_F(Processor, ManifestWriteFailureFailsTheRunAfterTheWorkers) {
  const auto list = addPhotos(30);
  // A folder where manifest.json should go makes every manifest write fail.
  fs::create_directories(projectDir() / "manifest.json/blocked");
  // The first write to fail is the snapshot after 25 photos. Its error reaches the caller only
  // once the other worker is done, which the 30 calls confirm.
  EXPECT_THROW(run(list, 2), fs::filesystem_error);
  EXPECT_EQ(fake.calls(), 30u);  // the worker whose write failed stopped; the other took the rest
}

TEST_F(Processor, FailingListenerEndsTheRunWithItsErrorAndLaterSnapshotsStillHappen) {
  // The photos finish strictly in input order, so the worker that handles the 25th photo
  // reports it itself and is the one whose listener call fails, with a snapshot pending.
  const auto list = addPhotos(60);
  std::mutex mutex;
  std::condition_variable changed;
  int reported = 0;
  fake.onCall = [&](const std::string& source) {
    // Turns the file name back into the input position: img124 gives 124 - 100 = 24, the 25th
    // photo.
    const int position = std::stoi(fs::path(source).stem().string().substr(3)) - 100;
    std::unique_lock lock(mutex);
    // Photo n waits until n photos have been reported, so two workers still finish in input order.
    changed.wait(lock, [&] { return reported == position; });
  };
  CancelToken token;
  ProjectProcessor processor(root, fake.fn(), 2);
  try {
    processor.process(token,
                      [&](int handled, int) {
                        {
                          std::lock_guard lock(mutex);
                          // Stored and announced before the throw, and with the lock released.
                          // Otherwise the worker holding photo 25 would wait forever.
                          reported = handled;
                        }
                        changed.notify_all();
                        if (handled == 25) throw std::runtime_error("listener failed");
                      },
                      list, kProjectId, pathToUtf8(photos));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "listener failed");
  }
  // One failed listener call ends only its own worker, so the remaining photos are still made.
  EXPECT_EQ(fake.calls(), 60u);
  // The other worker went on and wrote its snapshot at 50; the failed run writes no final one.
  EXPECT_EQ(manifestIds().size(), 50u);
}

TEST_F(Processor, EmptyPhotoListWritesAnEmptyManifest) {
  std::vector<std::pair<int, int>> progress;
  const auto result = run({}, 2, nullptr, &progress);
  EXPECT_TRUE(result.photos.empty());
  // With no photos the opening report is the only one, even with two workers allowed.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_TRUE(fs::exists(projectDir() / "manifest.json"));
}

}  // namespace
}  // namespace sorvia::test
