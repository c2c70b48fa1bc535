/*
 * Drives the arrangement file operations against a real temporary directory tree, covering guarded
 * writes, hashing copies, listing, the final rename and staging removal. The fixture supplies a
 * photo folder with one original and an output folder; the staging folder is left uncreated, so
 * tests that write there must create it first. A copy request starts out valid, is bent by a test,
 * goes through copyFile with its optional hooks, and the result is compared with the disk.
 * Refusals are caught and judged by kind and text, followed by a look at what was left behind. Two
 * substitute file systems, installed for a scope, let tests order a copy's steps or break off one
 * chosen operation.
 */
#include "core/arrange/arrange_file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "core/arrange/arrange_environment.h"
#include "core/arrange/arrange_records.h"
#include "core/arrange/original_access.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "core/util/ids.h"
#include "core/util/working_file.h"
#include "platform/platform.h"
#include "tests/arrange/arrange_recovery_support.h"
#include "tests/support/forwarding_file_system.h"
#include "tests/support/power_loss_file_system.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using Kind = ArrangeExceptionKind;

// Holds the folder layout the file tests share. The path helpers compute their result anew on
// every call and create nothing, so a test can remove and rebuild the staging folder between cases
// without stale state in the fixture.
class FileOpsTest : public ::testing::Test {
 protected:
  FileOpsTest() {
    fs::create_directories(photos());
    fs::create_directories(output());
    // The original is 3145728 + 17 + 3 = 3145748 bytes, not a whole number of MiB, and its last
    // three bytes differ from the fill. A copy that drops its short last piece therefore fails
    // both the size and the hash check.
    test::writeFile(original(), std::string(3 * 1024 * 1024 + 17, 'x') + "end");
  }

  // Canonicalising resolves links in the temporary directory's own path, so paths built here
  // compare equal to resolved ones. It needs an existing path, which is why it is applied to the
  // root and not to the child, which the constructor has yet to create.
  fs::path photos() const { return fs::canonical(temp_.path()) / "photos"; }
  fs::path output() const { return fs::canonical(temp_.path()) / "out"; }
  // A sibling of the final folder, so committing is a rename within one parent. The leading name
  // matters: deleteStagingTree refuses a folder without it, even one the operations were set up
  // with.
  fs::path staging() const { return output() / ".tervane_staging_arr_1"; }
  fs::path original() const { return photos() / "IMG_1.JPG"; }

  RealArrangeFileOps ops() const { return RealArrangeFileOps(pathToUtf8(photos()), pathToUtf8(staging())); }

  // Takes size and modification time from the source at the moment of the call, so the source must
  // exist. Tests that need a mismatch change the returned request afterwards; hooks, cancel token
  // and next source stay at their defaults.
  CopyRequest copyOf(const fs::path& source, const fs::path& destination) const {
    CopyRequest r;
    r.source = source;
    r.destination = destination;
    r.expectedSize = static_cast<std::int64_t>(fs::file_size(source));
    r.expectedModified = modificationTime(source);
    return r;
  }

  // An empty staging folder and a request to copy the original into it as 001.jpg.
  CopyRequest freshCopy(RealArrangeFileOps& o, ArrangeCancelToken& token) const {
    // Clearing first lets table-driven tests reuse the name 001.jpg in every case, since
    // createDirectory refuses a folder that already exists.
    removeTree(staging());
    o.createDirectory(staging());
    CopyRequest r = copyOf(original(), staging() / "001.jpg");
    // The request holds just the address, so the caller's token has to outlive the request.
    r.cancel = &token;
    return r;
  }

  // As a member it is built before the constructor body runs, which already creates folders inside
  // it.
  test::TempDir temp_;
};

// Runs the callable and hands back a copy of the ArrangeException it threw, so kind and message
// can be checked separately. Another exception type passes through and fails the test by itself.
template <typename F>
ArrangeException thrown(F&& f) {
  try {
    f();
  } catch (const ArrangeException& e) {
    return e;
  }
  // Records a non-fatal failure, so the caller goes on with the placeholder below. A later check
  // for the storage kind could match that placeholder, but the test has already failed by then.
  ADD_FAILURE() << "no ArrangeException";
  return ArrangeException(Kind::storage, "none");
}

TEST(ArrangeExceptionTest, TextFormNamesTheKind) {
  const ArrangeException e(Kind::sourceChanged, "an original is no longer there");
  // what() joins the kind's name and the text, while message() gives the text alone. Later tests
  // compare what() when the type of an escaping exception matters as well.
  EXPECT_STREQ(e.what(), "ArrangeException(sourceChanged: an original is no longer there)");
  EXPECT_EQ(e.message(), "an original is no longer there");
  EXPECT_EQ(e.kind(), Kind::sourceChanged);
}

TEST(ArrangeIdTest, IdsAreArrAnd32HexDigits) {
  const std::string a = generateArrangementId();
  // Four characters of prefix plus 32 hex digits make 36.
  EXPECT_EQ(a.size(), 36u);
  EXPECT_TRUE(isPrefixedId(a, "arr_"));
  EXPECT_NE(a, generateArrangementId());
}

TEST(HostPathTest, InsideNeverMeansItself) {
  EXPECT_TRUE(hostPathEquals("/a/b/", "/a/b"));
  // Dot segments are resolved before comparing: /a/./c/../b loses the dot and then c with its
  // parent step, leaving /a/b. A trailing slash makes no difference either.
  EXPECT_TRUE(hostPathEquals("/a/./c/../b", "/a/b"));
  EXPECT_TRUE(hostPathIsInside("/a/b/c", "/a/b"));
  EXPECT_FALSE(hostPathIsInside("/a/b", "/a/b"));
  // The text /a/bc begins with /a/b, so a bare string prefix test would wrongly accept it; the
  // match has to end at a separator.
  EXPECT_FALSE(hostPathIsInside("/a/bc", "/a/b"));
  // Resolves to /a/c, which has left /a/b although the unresolved text begins with it.
  EXPECT_FALSE(hostPathIsInside("/a/b/../c", "/a/b"));
}

TEST_F(FileOpsTest, WriteGuardKeepsWritesInTheStagingFolder) {
  auto o = ops();
  o.createDirectory(staging());  // the staging folder itself passes
  EXPECT_TRUE(fs::is_directory(staging()));

  const fs::path sibling = output() / "other";
  auto e = thrown([&] { o.createDirectory(sibling); });
  EXPECT_EQ(e.kind(), Kind::safety);
  EXPECT_EQ(e.message(), "write outside the new folder: " + pathToUtf8(sibling));
  // The path starts with the staging folder but resolves to x beside it, so the guard must judge
  // the resolved form. The message still quotes the path as the caller gave it.
  e = thrown([&] { o.writeNewFile(staging() / ".." / "x", "x"); });
  EXPECT_EQ(e.message(), "write outside the new folder: " + pathToUtf8(staging() / ".." / "x"));
  EXPECT_FALSE(fs::exists(sibling));
  EXPECT_FALSE(fs::exists(output() / "x"));
}

TEST_F(FileOpsTest, StagingInsideThePhotoFolderRefusesEveryWrite) {
  const fs::path inside = photos() / ".tervane_staging_arr_1";
  // The staging folder passes the first guard here, being the permitted folder, so the refusals
  // below come from the second guard, which protects the originals even from a badly chosen
  // staging path.
  RealArrangeFileOps o(pathToUtf8(photos()), pathToUtf8(inside));
  auto e = thrown([&] { o.createDirectory(inside); });
  EXPECT_EQ(e.kind(), Kind::safety);
  EXPECT_EQ(e.message(), "write inside the photo folder: " + pathToUtf8(inside));
  e = thrown([&] { o.writeNewFile(inside / "a", "x"); });
  EXPECT_EQ(e.message(), "write inside the photo folder: " + pathToUtf8(inside / "a"));
  // Outside the staging folder is refused first for that reason.
  e = thrown([&] { o.writeNewFile(photos() / "b", "x"); });
  EXPECT_EQ(e.message(), "write outside the new folder: " + pathToUtf8(photos() / "b"));
  EXPECT_FALSE(fs::exists(inside));
}

TEST_F(FileOpsTest, CreateDirectoryAndWriteNewFileNeverReplace) {
  auto o = ops();
  o.createDirectory(staging());
  auto e = thrown([&] { o.createDirectory(staging()); });
  EXPECT_EQ(e.kind(), Kind::destinationExists);
  EXPECT_EQ(e.message(), "the folder already exists");
  // The parent a does not exist. createDirectory makes a single level and reports a storage
  // failure instead of creating the parents.
  e = thrown([&] { o.createDirectory(staging() / "a" / "b"); });
  EXPECT_EQ(e.kind(), Kind::storage);
  // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
  // The rest of the message comes from the underlying error and differs between systems.
  EXPECT_EQ(e.message().rfind("could not create a folder: ", 0), 0u);

  const CopiedFile written = o.writeNewFile(staging() / "marker", "hello");
  EXPECT_EQ(written.size, 5);
  EXPECT_EQ(written.sha256, sha256Hex("hello"));
  EXPECT_EQ(written.modified, modificationTime(staging() / "marker"));
  e = thrown([&] { o.writeNewFile(staging() / "marker", "other"); });
  EXPECT_EQ(e.kind(), Kind::storage);
  EXPECT_EQ(e.message().rfind("could not write a file: ", 0), 0u);
  // The refused write must not have truncated the file either; the first content is still whole.
  EXPECT_EQ(readFileBytes(staging() / "marker"), "hello");
}

TEST_F(FileOpsTest, CopyWritesAndHashesTheSameBytes) {
  auto o = ops();
  o.createDirectory(staging());
  const fs::path destination = staging() / "001.jpg";
  const CopiedFile copied = o.copyFile(copyOf(original(), destination));
  EXPECT_EQ(readFileBytes(destination), readFileBytes(original()));
  // The expected hash comes from a separate read of the original, not from the copy, so a copy
  // that hashed something other than what it read would show.
  EXPECT_EQ(copied.sha256, sha256OfFile(original()));
  EXPECT_EQ(copied.size, static_cast<std::int64_t>(fs::file_size(original())));
  EXPECT_EQ(copied.modified, modificationTime(destination));
  EXPECT_FALSE(fs::exists(staging() / "001.jpg.part"));
  EXPECT_EQ(o.listFiles(staging()), std::vector<std::string>{"001.jpg"});

  // An empty original is a valid copy too.
  test::writeFile(photos() / "empty.jpg", "");
  const CopiedFile empty = o.copyFile(copyOf(photos() / "empty.jpg", staging() / "002.jpg"));
  EXPECT_EQ(empty.size, 0);
  EXPECT_EQ(empty.sha256, sha256Hex(""));
}

TEST_F(FileOpsTest, CopyChecksTheSourceAndTheDestination) {
  struct Case {
    const char* name;
    std::function<void(CopyRequest&, const fs::path& staging)> change;
    Kind kind;
    // Compared as a prefix, because the storage message ends in text that varies; the other
    // messages are given in full.
    std::string message;
  };
  // Each change spoils one aspect of an otherwise valid request, so the kind that comes out can be
  // put down to that aspect. The one-millisecond case sets the smallest time difference that
  // counts; the microseconds test below covers what lies under it.
  const std::vector<Case> cases = {
      {"missing original", [](CopyRequest& r, const fs::path&) { r.source = r.source.parent_path() / "gone.jpg"; },
       Kind::sourceChanged, "an original is no longer there"},
      {"a folder", [](CopyRequest& r, const fs::path&) { r.source = r.source.parent_path(); }, Kind::sourceChanged,
       "an original is no longer there"},
      {"size", [](CopyRequest& r, const fs::path&) { r.expectedSize += 1; }, Kind::sourceChanged,
       "an original changed since the preview"},
      {"one millisecond", [](CopyRequest& r, const fs::path&) { *r.expectedModified += std::chrono::milliseconds(1); },
       Kind::sourceChanged, "an original changed since the preview"},
      {"destination exists", [](CopyRequest& r, const fs::path&) { test::writeFile(r.destination, "old"); },
       Kind::destinationExists, "the destination already exists"},
      {"stale part file",
       [](CopyRequest& r, const fs::path&) {
         // The += operator appends to the name and gives 001.jpg.part, whereas / would have made a
         // child of 001.jpg.
         fs::path part = r.destination;
         part += ".part";
         test::writeFile(part, "stale");
       },
       Kind::storage, "could not copy a photo: "},
      {"cancelled", [](CopyRequest& r, const fs::path&) { const_cast<ArrangeCancelToken*>(r.cancel)->cancel(); },
       Kind::cancelled, "cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = ops();
    ArrangeCancelToken token;
    CopyRequest r = freshCopy(o, token);
    c.change(r, staging());
    // Recorded after the change, because one case puts a file at the destination itself. The last
    // check then demands that a refused copy neither creates the destination nor removes what was
    // there.
    const bool destinationExisted = fs::exists(r.destination);
    const auto e = thrown([&] { o.copyFile(r); });
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.message().substr(0, c.message.size()), c.message);
    // Holds for the stale part file too: a copy that fails because of it also clears it away, so a
    // retry is not blocked.
    EXPECT_FALSE(fs::exists(staging() / "001.jpg.part"));
    EXPECT_EQ(fs::exists(r.destination), destinationExisted);
  }
}

// The part file of one copy, watched through the file system seam: its close, the last step of
// the copy's writing, is told to the test, and waits first, when the test asks, for the test's
// word. So the test orders the copy and the work overlapped with it by what they do.
class PartFileWatch : public test::ForwardingFileSystem {
 public:
  // Turns a wait that would otherwise hang the test run into a reported failure.
  static constexpr auto kBound = std::chrono::seconds(60);  // for a slow shared machine

  explicit PartFileWatch(fs::path part) : part_(std::move(part)) {}

  std::unique_ptr<platform::File> open(const fs::path& path, platform::OpenMode mode, bool followLinks) override {
    auto file = native().open(path, mode, followLinks);
    // Wraps only the creation of the part file; other paths, and other ways of opening the same
    // path, get the native file untouched. The paths are compared as they are, so the test must
    // spell the name just as the copy does.
    if (path != part_ || mode != platform::OpenMode::createNew) return file;
    return std::make_unique<Watched>(std::move(file), *this);
  }

  std::shared_future<void> closed() const { return closed_; }
  // The close waits for this before it goes on.
  void closeAfter(std::shared_future<void> word) { word_ = std::move(word); }

 private:
  class Watched : public test::ForwardingFile {
   public:
    Watched(std::unique_ptr<platform::File> file, PartFileWatch& watch)
        : ForwardingFile(std::move(file)), watch_(watch) {}
    // Waits for the test's word, closes the real file, and then announces it, so whoever waits on
    // closed() knows the close has returned. A promise can be fulfilled once, so a watch serves a
    // single copy.
    void close() override {
      if (watch_.word_.valid() && watch_.word_.wait_for(kBound) != std::future_status::ready) {
        ADD_FAILURE() << "the copy's close waited in vain";
      }
      ForwardingFile::close();
      watch_.closing_.set_value();
    }

   private:
    // A plain reference: the watch must outlive the file handed to the copy.
    PartFileWatch& watch_;
  };

  fs::path part_;
  std::promise<void> closing_;
  // Must be declared after closing_, from which it is initialised. get_future() may be called just
  // once on a promise, so the future is shared here and closed() hands out copies.
  std::shared_future<void> closed_ = closing_.get_future().share();
  // Without closeAfter() this stays invalid, which close() takes as nothing to wait for.
  std::shared_future<void> word_;
};

// Work overlapped with a copy (the journal line of the copy before) runs while the original is
// copied; the copy takes its name only once that work and the call after it are done, and the
// bytes are the same whether the work ends before the copy has written its last byte or after.
TEST_F(FileOpsTest, CopyOverlapsWorkAndTakesItsNameOnlyAfterIt) {
  std::string large(17 * 1024 * 1024 + 5, '\0');
  // The bytes change with their position, so a chunk lost, repeated or written out of order alters
  // the hash. A constant fill would hide two swapped chunks.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::vector<std::pair<const char*, std::string>> originals = {
      {"empty", ""}, {"small", std::string(3 * 1024 * 1024 + 1, 'y')}, {"larger than the buffers", large}};
  const std::vector<std::pair<const char*, bool>> orders = {{"work ends before the copy", true},
                                                            {"work ends after the copy", false}};
  auto o = ops();
  o.createDirectory(staging());
  int n = 0;
  for (const auto& [order, workFirst] : orders) {
    for (const auto& [name, bytes] : originals) {
      SCOPED_TRACE(std::string(order) + ", " + name);
      // The counter runs on across both orders, giving 1.jpg to 6.jpg for the 2 x 3 runs. The
      // staging folder is created once for them all, and a copy refuses a name already taken.
      const fs::path source = test::writeFile(photos() / (std::to_string(++n) + ".jpg"), bytes);
      CopyRequest r = copyOf(source, staging() / (std::to_string(n) + ".jpg"));
      // Built through workingFilePath, because the watch recognises the part file by its exact
      // path.
      PartFileWatch watch(workingFilePath(r.destination, ".part"));
      std::promise<void> workDone;
      // Here the close is held until the work has ended; in the other order the work waits for the
      // close. A copy that ran the two one after the other would run into the time limit in one of
      // the orders, so passing both shows real overlap.
      if (workFirst) watch.closeAfter(workDone.get_future().share());
      std::vector<std::string> calls;
      // The init capture is needed because workFirst is a structured binding, which C++17 does not
      // let a lambda capture by name.
      r.alongside = [&, workFirst = workFirst] {
        if (!workFirst && watch.closed().wait_for(PartFileWatch::kBound) != std::future_status::ready) {
          ADD_FAILURE() << "the copy never ended";
        }
        EXPECT_FALSE(fs::exists(r.destination));
        calls.push_back("alongside");
        workDone.set_value();
      };
      r.beforeWriting = [&] {
        calls.push_back("beforeWriting");
        EXPECT_FALSE(fs::exists(r.destination));
      };
      // Called on the spot so that the watching file system is in place just for the copy. The
      // checks below then run without it, and it is gone before the watch it refers to is
      // destroyed.
      const CopiedFile copied = [&] {
        platform::ScopedFileSystem watched(watch);
        return o.copyFile(r);
      }();
      EXPECT_EQ(calls, (std::vector<std::string>{"alongside", "beforeWriting"}));
      EXPECT_EQ(copied.sha256, sha256Hex(bytes));
      EXPECT_EQ(readFileBytes(r.destination), bytes);
      EXPECT_FALSE(fs::exists(workingFilePath(r.destination, ".part")));
    }
  }
}

TEST_F(FileOpsTest, FailuresAroundOverlappedWorkLeaveNothingAndKeepTheirOwnType) {
  struct Case {
    const char* name;
    std::function<void(CopyRequest&)> change;
    std::string error;  // what() of the exception that must come out
    // False only when the overlapped work itself fails. A missing original or a cancelled copy
    // still lets this call happen, and the copy's own error comes out afterwards.
    bool beforeWritingRuns;
  };
  // The text of what() for this type is up to the standard library, so the expected error is taken
  // from the same object and not written out.
  const auto journalFailure =
      fs::filesystem_error("cannot flush file", "journal.ndjson", std::make_error_code(std::errc::io_error));
  const std::vector<Case> cases = {
      // The executor turns the journal's own errors into its storage failure, with their text.
      {"the overlapped work fails", [&](CopyRequest& r) { r.alongside = [&] { throw journalFailure; }; },
       journalFailure.what(), false},
      {"the call before writing fails",
       [](CopyRequest& r) { r.beforeWriting = [] { throw std::runtime_error("stopped"); }; }, "stopped", true},
      {"the original goes while the work runs", [](CopyRequest& r) { r.source = r.source.parent_path() / "gone.jpg"; },
       "ArrangeException(sourceChanged: an original is no longer there)", true},
      {"cancelled during the copy", [](CopyRequest& r) { const_cast<ArrangeCancelToken*>(r.cancel)->cancel(); },
       "ArrangeException(cancelled: cancelled)", true},
      {"the destination made while the copy was written",
       [](CopyRequest& r) { r.beforeWriting = [d = r.destination] { test::writeFile(d, "old"); }; },
       "ArrangeException(destinationExists: the destination appeared)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = ops();
    ArrangeCancelToken token;
    CopyRequest r = freshCopy(o, token);
    // Both hooks start as empty callables so that a case can replace one and the wrapper below
    // still has something to call.
    r.alongside = [] {};
    r.beforeWriting = [] {};
    c.change(r);
    bool beforeWritingRan = false;
    // The capture copies the case's hook before the assignment replaces it, so inner is the old
    // function and the wrapper does not call itself.
    r.beforeWriting = [&beforeWritingRan, inner = r.beforeWriting] {
      // Set before calling inner, which may throw: a hook that throws still counts as having run.
      beforeWritingRan = true;
      inner();
    };
    std::string error = "none";
    try {
      o.copyFile(r);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(beforeWritingRan, c.beforeWritingRuns);
    EXPECT_FALSE(fs::exists(workingFilePath(r.destination, ".part")));
    // Just one expected error contains this word, the one whose hook writes the destination
    // itself. There the file rightly stays; in the other cases nothing may stand under the final
    // name.
    if (c.error.find("destination") == std::string::npos) {
      EXPECT_FALSE(fs::exists(r.destination));
    }
  }
}

// The next original is only asked of the disk ahead of its turn: whatever stands at its path,
// the copy is the same and nothing else changes.
TEST_F(FileOpsTest, WhatStandsAtTheNextOriginalNeverChangesACopy) {
  // Stored as functions so that each path is set up right before its own copy.
  const std::vector<std::pair<const char*, std::function<fs::path()>>> cases = {
      {"a photo", [&] { return test::writeFile(photos() / "IMG_2.JPG", "next"); }},
      {"nothing", [&] { return photos() / "gone.jpg"; }},
      {"a folder", [&] {
         fs::create_directories(photos() / "folder");
         return photos() / "folder";
       }},
      {"a link", [&] {
         const fs::path link = photos() / "link.jpg";
         // The target is not created in this test, so the link dangles and also points outside the
         // photo folder. Where links cannot be made the path stays empty, and the case equals the
         // one with nothing there.
         if (!test::noSymbolicLinksHere()) fs::create_symlink(output() / "elsewhere.jpg", link);
         return link;
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    auto o = ops();
    ArrangeCancelToken token;
    CopyRequest r = freshCopy(o, token);
    r.nextSource = make();
    const CopiedFile copied = o.copyFile(r);
    EXPECT_EQ(copied.sha256, sha256OfFile(original()));
    EXPECT_EQ(o.listFiles(staging()), std::vector<std::string>{"001.jpg"});
  }
}

// The chunks are written on a thread of their own. Whichever operation of a copy dies, the copy
// dies with it, nothing of it outlasts the power loss, and the same file operations then copy
// the next photo whole.
TEST_F(FileOpsTest, ACopyDyingAtAnyOperationLeavesNothingAndTheNextCopyIsWhole) {
  std::string bytes(5 * 1024 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
  const fs::path source = test::writeFile(photos() / "IMG_2.JPG", bytes);
  auto o = ops();
  o.createDirectory(staging());
  test::PowerLossFileSystem disk(fs::canonical(temp_.path()));
  platform::ScopedFileSystem scoped(disk);

  // A first, undisturbed copy measures how many operations a copy takes, which becomes the bound
  // of the loop below.
  const std::uint64_t before = disk.operations();
  o.copyFile(copyOf(source, staging() / "whole.jpg"));
  const std::uint64_t perCopy = disk.operations() - before;
  ASSERT_GT(perCopy, 20u);  // a write per chunk

  // Runs from 1 to perCopy inclusive, so the first and the last operation are hit too. This relies
  // on later copies needing at least as many operations; a shorter one would finish and fail the
  // EXPECT_THROW.
  for (std::uint64_t at = 1; at <= perCopy; ++at) {
    SCOPED_TRACE("operation " + std::to_string(at));
    const fs::path destination = staging() / ("failed" + std::to_string(at) + ".jpg");
    // The crash point counts from the start of the disk's life, not of the copy. With 100
    // operations done and at = 3, the crash is set for 103.
    disk.crashAt(disk.operations() + at);
    EXPECT_THROW(o.copyFile(copyOf(source, destination)), test::PowerLossCrash);
    // Comes before the checks, so they judge what outlasts the loss of power and not merely what
    // is visible after the exception.
    disk.powerLoss();
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(workingFilePath(destination, ".part")));

    // Uses the same operations object as the failed copy, so a chunk or an error left over from it
    // would show up in this copy's hash or as an exception.
    const fs::path next = staging() / ("next" + std::to_string(at) + ".jpg");
    const CopiedFile copied = o.copyFile(copyOf(source, next));
    EXPECT_EQ(copied.sha256, sha256Hex(bytes));
    EXPECT_EQ(readFileBytes(next), bytes);
  }
}

// While the work before it runs, a copy shows only as its part file, never under its own name;
// a part file already in the way fails the copy, and goes.
TEST_F(FileOpsTest, ACopyShowsOnlyAsItsPartFileWhileTheWorkBeforeItRuns) {
  auto o = ops();
  ArrangeCancelToken token;
  CopyRequest r = freshCopy(o, token);
  const fs::path part = workingFilePath(r.destination, ".part");
  // The placeholder tells a hook that did not run from one that found the folder empty.
  std::vector<std::string> seenWhileWorking = {"not looked"};
  r.alongside = [&] {
    // Gives the copy time to create its part file, but guarantees nothing; the checks after the
    // second copy therefore accept an empty listing as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    seenWhileWorking.clear();
    for (const auto& entry : listDirectory(staging())) seenWhileWorking.push_back(entry.name);
  };
  // Must follow freshCopy, which empties the staging folder.
  test::writeFile(part, "stale");
  const auto e = thrown([&] { o.copyFile(r); });
  // The stale file is still there when the work looks, 30 ms in, although the copy cannot use it.
  // Clearing it away thus has to wait until the work is done.
  EXPECT_EQ(seenWhileWorking, std::vector<std::string>{pathToUtf8(part.filename())});
  EXPECT_EQ(e.kind(), Kind::storage);
  EXPECT_EQ(e.message().rfind("could not copy a photo: ", 0), 0u) << e.message();
  EXPECT_TRUE(listDirectory(staging()).empty());

  // The same copy once the way is clear; whether its part file is there yet when the work looks
  // depends on the machine, its name never is.
  const CopiedFile copied = o.copyFile(r);
  EXPECT_NE(seenWhileWorking, std::vector<std::string>{"not looked"});
  for (const auto& name : seenWhileWorking) EXPECT_EQ(name, pathToUtf8(part.filename()));
  EXPECT_EQ(copied.sha256, sha256OfFile(original()));
  EXPECT_EQ(readFileBytes(r.destination), readFileBytes(original()));
  EXPECT_EQ(o.listFiles(staging()), std::vector<std::string>{"001.jpg"});
}

// The copy before is written back while the next one runs. That only ever reads it: whatever
// stands at its name by then is left as it is and does not stop the next copy.
TEST_F(FileOpsTest, TheNextCopyLeavesTheOneBeforeAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> replace;  // what becomes of the copy before
    bool needsLinks;
  };
  const std::vector<Case> cases = {
      {"left in place", [](const fs::path&) {}, false},
      {"removed", [](const fs::path& p) { fs::remove(p); }, false},
      {"a folder in its place",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       false},
      {"a link in its place",
       [this](const fs::path& p) {
         // The link leads to a file outside the staging folder but inside the output folder, so
         // the digest covers it. A write through the link would show as a change to elsewhere.jpg.
         fs::remove(p);
         test::writeFile(output() / "elsewhere.jpg", "elsewhere");
         fs::create_symlink(output() / "elsewhere.jpg", p);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsLinks && test::noSymbolicLinksHere()) continue;
    auto o = ops();
    ArrangeCancelToken token;
    const CopyRequest first = freshCopy(o, token);
    o.copyFile(first);
    c.replace(first.destination);
    // Taken after the replacement, so it records what now stands at the first copy's name and not
    // the copy itself.
    const auto before = test::treeDigest(output());

    CopyRequest second = copyOf(original(), staging() / "002.jpg");
    second.alongside = [] {};
    const CopiedFile copied = o.copyFile(second);
    EXPECT_EQ(copied.sha256, sha256OfFile(original()));
    auto after = test::treeDigest(output());
    // Keys are relative to the output folder. With the new copy's entry taken out, the two digests
    // must match exactly, which also rules out a leftover part file.
    after.erase(pathToUtf8(fs::path(".tervane_staging_arr_1") / "002.jpg"));
    EXPECT_EQ(after, before);
    // Lies beside the staging folder, so freshCopy would not clear it for the next case.
    removeTree(output() / "elsewhere.jpg");
  }
}

// The copies and the records go through working files with longer names than their own; every
// name the file system takes must still be written, and nothing else may stay behind.
TEST_F(FileOpsTest, NamesUpToTheLimitAreWrittenThroughTheirWorkingFiles) {
  auto o = ops();
  o.createDirectory(staging());
  const fs::path records = temp_.path() / "records";
  const fs::path replaced = temp_.path() / "replaced";
  fs::create_directories(records);
  fs::create_directories(replaced);
  std::set<std::string> names;
  // Appending .part adds five characters, so a name fewer than five short of the limit would
  // overrun it if its working file were named that way. The loop goes up to and including the
  // limit; 250 means 246 letters plus .jpg.
  for (std::size_t length = 250; length <= kMaxEntryNameUnits; ++length) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'a') + ".jpg";
    names.insert(name);
    EXPECT_NO_THROW(o.copyFile(copyOf(original(), staging() / name)));
    EXPECT_NO_THROW(writeRecordFile(records / name, "{}"));
    // The first write creates the file and the second replaces it, so both ways through the
    // working file are tried at each length.
    EXPECT_NO_THROW(writeFileReplacing(replaced / name, "old"));
    EXPECT_NO_THROW(writeFileReplacing(replaced / name, "new"));
    EXPECT_EQ(readFileBytes(replaced / name), "new");
  }
  // Comparing sets makes the listing order irrelevant, while equality still catches a missing name
  // as well as a working file left behind.
  for (const fs::path& folder : {staging(), records, replaced}) {
    std::set<std::string> present;
    for (const auto& entry : listDirectory(folder)) present.insert(entry.name);
    EXPECT_EQ(present, names) << folder;
  }

  // A stale working file of such a name fails the copy as any other does, and goes.
  const fs::path destination = staging() / (std::string(kMaxEntryNameUnits - 4, 'b') + ".jpg");
  test::writeFile(workingFilePath(destination, ".part"), "stale");
  EXPECT_EQ(thrown([&] { o.copyFile(copyOf(original(), destination)); }).kind(), Kind::storage);
  EXPECT_FALSE(fs::exists(workingFilePath(destination, ".part")));
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(FileOpsTest, MicrosecondsDoNotCountAsAChange) {
#ifdef _WIN32
  GTEST_SKIP() << "MinGW's std::filesystem::last_write_time sets whole seconds only, so the fixture's microseconds "
                  "cannot be written there";
#endif
  auto o = ops();
  o.createDirectory(staging());
  // The file is set to .123400 s past the second, while the request below expects .123999. Cut to
  // milliseconds both give 123 and count as equal; rounding to the nearest would give 123 and 124
  // and refuse the copy.
  const auto exact = std::chrono::file_clock::from_sys(Timestamp(std::chrono::seconds(1700000000)) +
                                              std::chrono::microseconds(123400));
  fs::last_write_time(original(), exact);
  CopyRequest r = copyOf(original(), staging() / "001.jpg");
  r.expectedModified = Timestamp(std::chrono::seconds(1700000000)) + std::chrono::microseconds(123999);
  EXPECT_NO_THROW(o.copyFile(r));
}

TEST_F(FileOpsTest, CopyReadsThroughLinksOnlyWithinThePhotoFolder) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  auto o = ops();
  o.createDirectory(staging());
  fs::create_symlink(original(), photos() / "link.jpg");
  // Size and time come from the real file and only the path is switched to the link, so nothing
  // but reading through the link is being tested.
  CopyRequest r = copyOf(original(), staging() / "001.jpg");
  r.source = photos() / "link.jpg";
  EXPECT_EQ(o.copyFile(r).sha256, sha256OfFile(original()));

  const fs::path elsewhere = test::writeFile(temp_.path() / "elsewhere.jpg", readFileBytes(original()));
  fs::create_symlink(elsewhere, photos() / "out.jpg");
  // The expected size and time belong to the very file the link leads to, so they match. What
  // remains as a ground for refusal is that it lies outside the photo folder.
  r = copyOf(elsewhere, staging() / "002.jpg");
  r.source = photos() / "out.jpg";
  const auto e = thrown([&] { o.copyFile(r); });
  EXPECT_EQ(e.kind(), Kind::sourceChanged);
  EXPECT_FALSE(fs::exists(staging() / "002.jpg"));
}

TEST_F(FileOpsTest, ListFilesGivesPlainFilesOnly) {
  if (const auto why = test::noSymbolicLinksHere()) GTEST_SKIP() << *why;
  auto o = ops();
  // A folder that does not exist yields an empty list, not an error.
  EXPECT_TRUE(o.listFiles(staging()).empty());
  o.createDirectory(staging());
  o.createDirectory(staging() / "b");
  o.createDirectory(staging() / "B");
  o.writeNewFile(staging() / "b" / "c.jpg", "c");
  o.writeNewFile(staging() / "a.txt", "a");
  // Neither link may show up: the file link is not listed, and the directory link is not entered,
  // or the originals would appear under b/photos. Folders without files leave no trace in the
  // result.
  fs::create_symlink(staging() / "a.txt", staging() / "link");
  fs::create_directory_symlink(photos(), staging() / "b" / "photos");
  EXPECT_EQ(o.listFiles(staging()), (std::vector<std::string>{"a.txt", "b/c.jpg"}));
}

TEST_F(FileOpsTest, RenameDirectoryCommitsOnlyTheStagingFolder) {
  auto o = ops();
  o.createDirectory(staging());
  o.writeNewFile(staging() / "m", "m");

  auto e = thrown([&] { o.renameDirectory(output() / "other", output() / "final"); });
  EXPECT_EQ(e.kind(), Kind::safety);
  EXPECT_EQ(e.message(), "only the new folder can be committed");
  e = thrown([&] { o.renameDirectory(staging(), photos() / "final"); });
  EXPECT_EQ(e.message(), "modify inside the photo folder: " + pathToUtf8(photos() / "final"));
  // Deliberately left empty: a POSIX rename silently replaces an empty directory, so the refusal
  // has to come from a check for an existing target.
  fs::create_directory(output() / "taken");
  e = thrown([&] { o.renameDirectory(staging(), output() / "taken"); });
  EXPECT_EQ(e.kind(), Kind::destinationExists);
  EXPECT_EQ(e.message(), "the final folder already exists");
  EXPECT_TRUE(fs::is_empty(output() / "taken"));
  // After three refusals the staging folder is still complete, which is what lets the commit below
  // succeed.
  EXPECT_TRUE(fs::exists(staging() / "m"));

  o.renameDirectory(staging(), output() / "final");
  EXPECT_EQ(readFileBytes(output() / "final" / "m"), "m");
  EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(FileOpsTest, DeleteStagingTreeRemovesOnlyTheStagingFolder) {
  auto o = ops();
  // Has the right prefix but is not the folder these operations were set up with, so the prefix
  // alone is not enough.
  const fs::path lookalike = output() / ".tervane_staging_arr_2";
  fs::create_directory(lookalike);
  auto e = thrown([&] { o.deleteStagingTree(lookalike); });
  EXPECT_EQ(e.kind(), Kind::safety);
  EXPECT_EQ(e.message(), "only the staging folder can be deleted: " + pathToUtf8(lookalike));
  EXPECT_TRUE(fs::exists(lookalike));

  // The opposite case: the path matches the configured staging folder but lacks the prefix, and is
  // refused too. Both conditions must hold.
  RealArrangeFileOps unprefixed(pathToUtf8(photos()), pathToUtf8(output() / "plain"));
  fs::create_directory(output() / "plain");
  e = thrown([&] { unprefixed.deleteStagingTree(output() / "plain"); });
  EXPECT_EQ(e.kind(), Kind::safety);
  EXPECT_TRUE(fs::exists(output() / "plain"));

  EXPECT_NO_THROW(o.deleteStagingTree(staging()));  // nothing there
  o.createDirectory(staging());
  o.createDirectory(staging() / "01");
  o.writeNewFile(staging() / "01" / "a.jpg", "a");
  // Windows refuses to delete a read-only file until the attribute is cleared, so the removal has
  // to cope with such files within the tree.
  platform::setReadOnly(staging() / "01" / "a.jpg", true);
  o.deleteStagingTree(staging());
  EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(FileOpsTest, FlushStagingReachesEveryEntry) {
  auto o = ops();
  o.createDirectory(staging());
  o.createDirectory(staging() / "01");
  o.copyFile(copyOf(original(), staging() / "01" / "a.jpg"));
  EXPECT_NO_THROW(o.flushStaging());
  // With the folder gone the flush must report a storage failure; passing quietly would let a
  // caller take missing data for flushed data.
  removeTree(staging());
  const auto e = thrown([&] { o.flushStaging(); });
  EXPECT_EQ(e.kind(), Kind::storage);
}

TEST_F(FileOpsTest, MarkFileReadOnlyNeverFails) {
  const fs::path file = test::writeFile(temp_.path() / "record.json", "{}");
  markFileReadOnly(file);
  EXPECT_TRUE(platform::isReadOnly(file));
  // A missing file is silently ignored, so callers get no sign of whether the mark was set.
  EXPECT_NO_THROW(markFileReadOnly(temp_.path() / "missing.json"));
}

TEST(SystemArrangeEnvironmentTest, FreeBytesOfAMissingDriveIsUnknown) {
  const SystemArrangeEnvironment environment;
  // An empty optional, not zero, lets a caller tell unknown free space from a full drive.
  EXPECT_FALSE(environment.freeBytes("/no/such/drive/anywhere").has_value());
  EXPECT_TRUE(environment.freeBytes(fs::temp_directory_path()).has_value());
}

}  // namespace
}  // namespace sorvia
