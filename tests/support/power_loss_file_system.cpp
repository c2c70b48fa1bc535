/*
 * Runs file operations for real while keeping a journal of name changes and two versions of the
 * content of files opened for writing, from which a power loss is played back onto the disk.
 * Operations below the root are counted first, then carried out, then recorded, all under one
 * mutex in State, which the open files share with the file system. Syncing moves content or names
 * from pending to durable; powerLoss undoes the names still pending, then rewrites the contents.
 * The sweep at the end builds a fresh world per run, crashes it at one operation after another and
 * collects the broken invariants.
 */
#include "tests/support/power_loss_file_system.h"

#include <atomic>
#include <iostream>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/forwarding_file_system.h"

namespace sorvia::test {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::OpenMode;

namespace {

using NodeKey = std::pair<std::uint64_t, std::uint64_t>;

// Files and folders are tracked by identity, not by path, so the records still fit after a rename.
NodeKey keyOf(const platform::FileIdentity& id) { return {id.volume, id.file}; }

platform::FileSystem& native() { return platform::nativeFileSystem(); }

// Brings paths to one spelling for comparing and recording: /w/a/../b/ becomes /w/b. The trailing
// slash has to go, or parent_path() would give the folder itself instead of its parent. Links are
// not resolved.
fs::path normal(const fs::path& p) {
  fs::path out = fs::absolute(p).lexically_normal();
  if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
  return out;
}

bool present(const fs::path& p) { return native().status(p).has_value(); }

std::string readAll(const fs::path& p, bool followLinks) {
  auto file = native().open(p, OpenMode::read, followLinks);
  std::string out;
  char buffer[1 << 14];
  for (std::size_t n; (n = file->read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  return out;
}

// Writes into the mirror as a file would take it, filling a gap with zeros: two bytes at offset 4
// of "ab" give six bytes, of which the third and fourth are zero.
void put(std::string& content, std::uint64_t offset, const void* data, std::size_t size) {
  const auto end = static_cast<std::size_t>(offset) + size;
  if (content.size() < end) content.resize(end, '\0');
  std::memcpy(content.data() + offset, data, size);
}

// A folder whose write bit is off cannot be moved to another parent (its ".." changes).
void move(const fs::path& from, const fs::path& to) {
  const auto status = native().status(from);
  const bool lockedFolder = status && status->kind == EntryKind::directory && status->readOnly;
  if (lockedFolder) native().setReadOnly(from, false);
  native().rename(from, to);
  if (lockedFolder) native().setReadOnly(to, true);
}

// A missing entry counts as removed, so callers need not look first.
void removeTree(const fs::path& p) {
  const auto status = native().status(p);
  if (!status) return;
  if (status->kind != EntryKind::directory) {
    native().removeFile(p);
    return;
  }
  // Entries cannot be removed from a folder whose write bit is off.
  if (status->readOnly) native().setReadOnly(p, false);
  for (const auto& entry : native().list(p)) removeTree(entry.path);
  native().removeDirectory(p);
}

// Every file below the folder by identity, links not followed.
void collectFiles(const fs::path& folder, std::map<NodeKey, fs::path>& out) {
  for (const auto& entry : native().list(folder)) {
    if (entry.kind == EntryKind::directory) {
      collectFiles(entry.path, out);
    } else if (entry.kind == EntryKind::file) {
      // A file with several hard links is kept under the first name found; emplace ignores the
      // later ones.
      if (const auto status = native().status(entry.path)) out.emplace(keyOf(status->identity), entry.path);
    }
  }
}

// One journal entry, filled by position in brace lists, so the order of the fields matters: a
// rename gives its new name before its old one. Once unsynced is empty the change is durable and a
// power loss leaves it alone.
struct Change {
  enum Kind { created, renamed, removed } kind;
  fs::path path;     // the name created or removed; the new name of a rename
  fs::path from;     // the old name of a rename
  fs::path stashed;  // a removed entry, or the one a rename replaced; empty when none
  std::set<NodeKey> unsynced;  // folders that must be synced before the change is durable
};

// The content as the running program sees it and as the last sync left it. After writing "ab", a
// sync and writing "cd", current is "abcd" and synced is "ab".
struct Node {
  std::string current;
  std::string synced;
};

}  // namespace

// Open files hold a reference to this, so none may be used after its PowerLossFileSystem is gone.
struct PowerLossFileSystem::State {
  fs::path root;
  // A second spelling of the root, so that paths returned by canonical() still count as inside
  // when the root is reached through a link.
  fs::path canonicalRoot;
  fs::path stash;
  std::mutex mutex;
  std::uint64_t operations = 0;
  std::uint64_t crashAt = 0;
  // Zero while the process is alive. Atomic because reads check it without taking the mutex.
  std::atomic<std::uint64_t> crashedAt{0};
  std::uint64_t stashed = 0;
  bool stashMade = false;  // made on first use: most runs never remove or replace anything
  std::vector<Change> changes;
  std::map<NodeKey, Node> nodes;

  // Compares path elements: below /w, /w/a/b gives "a/b" and is inside, /v gives "../v" and is
  // not. The root itself gives "." and counts as inside. An empty result means that the paths have
  // no common base.
  bool inside(const fs::path& p) const {
    const fs::path n = normal(p);
    for (const fs::path* r : {&root, &canonicalRoot}) {
      const fs::path rel = n.lexically_relative(*r);
      if (!rel.empty() && *rel.begin() != "..") return true;
    }
    return false;
  }

  void checkAlive() const {
    if (const auto at = crashedAt.load()) throw PowerLossCrash(at);
  }

  // One mutating operation; the caller holds the mutex.
  void count() {
    // Callers count before they touch the disk, so the crashing operation leaves no trace: with
    // crashAt 3, the first two take effect and the third only throws. A crashAt of 0 never
    // matches, as operations is at least 1 by the comparison. Calls after the crash throw here and
    // leave the number as it was.
    checkAlive();
    ++operations;
    if (operations == crashAt) {
      crashedAt = operations;
      throw PowerLossCrash(operations);
    }
  }

  // Follows links, as syncDirectory does, so that both arrive at the same key for one folder.
  NodeKey folderOf(const fs::path& p) const {
    const auto status = native().status(normal(p).parent_path(), true);
    if (!status) throw std::logic_error("no parent folder: " + p.string());
    return keyOf(status->identity);
  }

  // Numbered names keep stashed entries with equal file names apart. The first use also clears
  // what an earlier run may have left under the stash's name.
  fs::path nextStash() {
    if (!stashMade) {
      removeTree(stash);
      native().createDirectory(stash);
      stashMade = true;
    }
    return stash / std::to_string(++stashed);
  }

  void dropStash() {
    if (stashMade) removeTree(stash);
    stashMade = false;
  }

  // Steps whose place is taken or whose folder is gone are skipped. If d/f is removed, then d, and
  // only the parent of d is synced, the removal of d stays, and f has no folder to come back to.
  void undo(const Change& c) {
    switch (c.kind) {
      case Change::created:
        removeTree(c.path);
        break;
      case Change::renamed:
        if (present(c.path) && !present(c.from) && present(c.from.parent_path())) move(c.path, c.from);
        // Comes second because the replaced entry's name is only free once the renamed one has
        // moved back.
        if (!c.stashed.empty() && present(c.stashed) && !present(c.path)) move(c.stashed, c.path);
        break;
      case Change::removed:
        if (present(c.stashed) && !present(c.path) && present(c.path.parent_path())) move(c.stashed, c.path);
        break;
    }
  }
};

namespace {

class PowerLossFile final : public platform::File {
 public:
  PowerLossFile(PowerLossFileSystem::State& state, std::unique_ptr<platform::File> file, NodeKey node, bool append)
      : state_(state), file_(std::move(file)), node_(node), append_(append) {}

  std::size_t read(void* buffer, std::size_t size) override {
    state_.checkAlive();
    const std::size_t n = file_->read(buffer, size);
    // Reading moves the native file's offset, so a later write must land equally far on in the
    // mirror.
    position_ += n;
    return n;
  }

  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    state_.checkAlive();
    return file_->readAt(offset, buffer, size);
  }

  void write(const void* data, std::size_t size) override {
    std::lock_guard lock(state_.mutex);
    state_.count();
    file_->write(data, size);
    std::string& content = node().current;
    // Appending ignores the handle's position: with 10 bytes of content and position 3, four bytes
    // go to 10 to 13 and the position becomes 14. The size comes from the shared Node, so it
    // includes writes made through other handles.
    if (append_) position_ = content.size();
    put(content, position_, data, size);
    position_ += size;
  }

  void writeAt(std::uint64_t offset, const void* data, std::size_t size) override {
    std::lock_guard lock(state_.mutex);
    state_.count();
    file_->writeAt(offset, data, size);
    put(node().current, offset, data, size);
  }

  void truncate(std::uint64_t size) override {
    std::lock_guard lock(state_.mutex);
    state_.count();
    file_->truncate(size);
    // Growing fills with zeros. The handle's position stays, so a later write beyond the new end
    // leaves a gap that put() fills.
    node().current.resize(static_cast<std::size_t>(size), '\0');
  }

  // Through any handle, reading ones too, as fdatasync flushes the file and not the handle.
  void sync() override {
    std::lock_guard lock(state_.mutex);
    state_.count();
    // The double decides what survives, so the disk itself is spared the flush.
    const auto node = state_.nodes.find(node_);
    // A file without a Node has not been opened for writing through the double, so its content
    // already counts as durable.
    if (node != state_.nodes.end()) node->second.synced = node->second.current;
  }

  // Starting the write-back promises nothing, so the synced content stays as it is and no
  // operation is counted.
  void startWriteBack() override {
    state_.checkAlive();
    file_->startWriteBack();
  }

  void preallocate(std::uint64_t size) override {
    state_.checkAlive();
    file_->preallocate(size);
  }

  void adviseSequential() override {
    state_.checkAlive();
    file_->adviseSequential();
  }

  platform::FileStatus status() override {
    state_.checkAlive();
    return file_->status();
  }

  // Closing is no sync: content that was not synced before is still lost in a power loss.
  void close() override {
    state_.checkAlive();
    file_->close();
  }

 private:
  // Known once the file was opened for writing, which a write through this handle implies.
  Node& node() { return state_.nodes[node_]; }

  PowerLossFileSystem::State& state_;
  std::unique_ptr<platform::File> file_;
  NodeKey node_;
  bool append_;
  std::uint64_t position_ = 0;
};

}  // namespace

PowerLossFileSystem::PowerLossFileSystem(const fs::path& root) : state_(std::make_unique<State>()) {
  state_->root = normal(root);
  state_->canonicalRoot = native().canonical(state_->root);
  // Beside the root and not in it, so listings of the root never show it: /t/w gets
  // /t/w.power-loss-stash.
  state_->stash = state_->root.parent_path() / (state_->root.filename().string() + ".power-loss-stash");
}

PowerLossFileSystem::~PowerLossFileSystem() {
  try {
    state_->dropStash();
  } catch (...) {
    // a stash that cannot be removed must not end the test run
  }
}

void PowerLossFileSystem::crashAt(std::uint64_t operation) {
  std::lock_guard lock(state_->mutex);
  state_->crashAt = operation;
}

std::uint64_t PowerLossFileSystem::operations() const {
  std::lock_guard lock(state_->mutex);
  return state_->operations;
}

bool PowerLossFileSystem::crashed() const { return state_->crashedAt.load() != 0; }

void PowerLossFileSystem::powerLoss() {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  // Newest first, so that each change is undone in the state it left.
  for (auto it = s.changes.rbegin(); it != s.changes.rend(); ++it) {
    if (!it->unsynced.empty()) s.undo(*it);
  }
  // Collected only after the undoing, since that moves, removes and brings back files; the
  // identities then lead to where each one stands now.
  std::map<NodeKey, fs::path> files;
  collectFiles(s.root, files);
  for (const auto& [key, node] : s.nodes) {
    const auto found = files.find(key);
    if (node.current == node.synced || found == files.end()) continue;
    const fs::path& path = found->second;
    const bool readOnly = native().status(path)->readOnly;
    if (readOnly) native().setReadOnly(path, false);
    auto file = native().open(path, OpenMode::replace);
    // A file whose folder was synced but which never was itself keeps its name and ends up empty
    // here.
    file->write(node.synced.data(), node.synced.size());
    file->close();
    if (readOnly) native().setReadOnly(path, true);
  }
  s.changes.clear();
  s.nodes.clear();
  // Only now, as the undoing above takes its entries from the stash.
  s.dropStash();
  s.operations = 0;
  s.crashAt = 0;
  s.crashedAt = 0;
}

std::unique_ptr<platform::File> PowerLossFileSystem::open(const fs::path& path, OpenMode mode, bool followLinks) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(path)) return native().open(path, mode, followLinks);
  std::lock_guard lock(s.mutex);
  const bool creates = mode == OpenMode::createNew || mode == OpenMode::replace || mode == OpenMode::append;
  if (creates) s.count();
  const fs::path p = normal(path);
  const auto before = native().status(p, followLinks);
  // An existing file's content counts as durable until the double first changes it.
  std::optional<std::string> untouched;
  // Must be read before the native open, which in replace mode empties the file. Files that
  // already have a Node are left out, or their unsynced content would pass for durable.
  if (mode != OpenMode::read && before && before->kind == EntryKind::file && !s.nodes.count(keyOf(before->identity))) {
    try {
      untouched = readAll(p, followLinks);
    } catch (const fs::filesystem_error&) {
      // the open below reports why
    }
  }
  auto file = native().open(p, mode, followLinks);
  const NodeKey key = keyOf(file->status().identity);
  if (mode == OpenMode::read) return std::make_unique<PowerLossFile>(s, std::move(file), key, false);
  if (!before) {
    s.changes.push_back({Change::created, p, {}, {}, {s.folderOf(p)}});
    // Assigned rather than inserted, so that nothing recorded earlier under the same identity is
    // carried over to the new file.
    s.nodes[key] = Node{};
  } else if (untouched) {
    s.nodes[key] = Node{*untouched, *untouched};
  }
  // Only current is emptied. A file holding "old" that is replaced with "new" and not synced
  // therefore goes back to "old".
  if (mode == OpenMode::replace) s.nodes[key].current.clear();
  return std::make_unique<PowerLossFile>(s, std::move(file), key, mode == OpenMode::append);
}

std::optional<platform::FileStatus> PowerLossFileSystem::status(const fs::path& path, bool followLinks) {
  state_->checkAlive();
  return native().status(path, followLinks);
}

std::vector<platform::DirEntry> PowerLossFileSystem::list(const fs::path& folder) {
  state_->checkAlive();
  return native().list(folder);
}

void PowerLossFileSystem::createDirectory(const fs::path& path) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(path)) return native().createDirectory(path);
  std::lock_guard lock(s.mutex);
  s.count();
  const fs::path p = normal(path);
  native().createDirectory(p);
  // Recorded after the native call, so a failed creation leaves nothing in the journal to undo.
  s.changes.push_back({Change::created, p, {}, {}, {s.folderOf(p)}});
}

void PowerLossFileSystem::rename(const fs::path& from, const fs::path& to) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(from) || !s.inside(to)) return native().rename(from, to);
  std::lock_guard lock(s.mutex);
  s.count();
  const fs::path a = normal(from);
  const fs::path b = normal(to);
  // What the rename replaces waits in the stash, so that a power loss can bring it back. Only
  // what the rename itself would replace: other cases go to the native rename, which fails.
  const auto source = native().status(a);
  const auto target = native().status(b);
  fs::path stashed;
  // Equal identities mean two names of one entry, where nothing is replaced and stashing the
  // target would take away the source as well.
  if (source && target && source->identity != target->identity) {
    const bool folders = source->kind == EntryKind::directory && target->kind == EntryKind::directory;
    const bool nonFolders = source->kind != EntryKind::directory && target->kind != EntryKind::directory;
    if (nonFolders || (folders && native().list(b).empty())) {
      stashed = s.nextStash();
      move(b, stashed);
    }
  }
  try {
    native().rename(a, b);
  } catch (...) {
    // A failed rename must leave the target as it was, and nothing is recorded for it.
    if (!stashed.empty()) move(stashed, b);
    throw;
  }
  // Within one folder both keys are equal and the set holds one, so a single sync is enough.
  s.changes.push_back({Change::renamed, b, a, stashed, {s.folderOf(a), s.folderOf(b)}});
}

void PowerLossFileSystem::renameNoReplace(const fs::path& from, const fs::path& to) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(from) || !s.inside(to)) return native().renameNoReplace(from, to);
  std::lock_guard lock(s.mutex);
  s.count();
  const fs::path a = normal(from);
  const fs::path b = normal(to);
  native().renameNoReplace(a, b);
  // Nothing can have been replaced, so the stash path stays empty and undo() only moves the entry
  // back.
  s.changes.push_back({Change::renamed, b, a, {}, {s.folderOf(a), s.folderOf(b)}});
}

void PowerLossFileSystem::removeFile(const fs::path& path) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(path)) return native().removeFile(path);
  std::lock_guard lock(s.mutex);
  s.count();
  const fs::path p = normal(path);
  const auto status = native().status(p);
  if (!status || status->kind == EntryKind::directory) return native().removeFile(p);  // fails as it should
  const fs::path stashed = s.nextStash();
  // Moved instead of deleted, the file keeps its identity. If it comes back, powerLoss finds its
  // Node and restores the synced content too.
  move(p, stashed);
  s.changes.push_back({Change::removed, p, {}, stashed, {s.folderOf(p)}});
}

void PowerLossFileSystem::removeDirectory(const fs::path& path) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(path)) return native().removeDirectory(path);
  std::lock_guard lock(s.mutex);
  s.count();
  const fs::path p = normal(path);
  const auto status = native().status(p);
  if (!status || status->kind != EntryKind::directory || !native().list(p).empty()) {
    return native().removeDirectory(p);  // fails as it should
  }
  const fs::path stashed = s.nextStash();
  move(p, stashed);
  s.changes.push_back({Change::removed, p, {}, stashed, {s.folderOf(p)}});
}

void PowerLossFileSystem::syncDirectory(const fs::path& folder) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(folder)) return native().syncDirectory(folder);
  std::lock_guard lock(s.mutex);
  s.count();
  const auto status = native().status(folder, true);
  if (!status || status->kind != EntryKind::directory) {
    // No native sync is made, so the errors for a missing folder and for something that is no
    // folder are raised here.
    const auto err = status ? std::errc::not_a_directory : std::errc::no_such_file_or_directory;
    throw fs::filesystem_error("cannot open for sync", folder, std::make_error_code(err));
  }
  const NodeKey key = keyOf(status->identity);
  // A rename from A to B waits for both: after syncing A it still holds B and would be undone,
  // after syncing B it is empty and stays.
  for (Change& c : s.changes) c.unsynced.erase(key);
}

void PowerLossFileSystem::setReadOnly(const fs::path& path, bool readOnly) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(path)) return native().setReadOnly(path, readOnly);
  std::lock_guard lock(s.mutex);
  s.count();
  // Counted as a crash point but not recorded, as a power loss keeps attributes.
  native().setReadOnly(path, readOnly);
}

void PowerLossFileSystem::setHidden(const fs::path& path, bool hidden) {
  State& s = *state_;
  s.checkAlive();
  if (!s.inside(path)) return native().setHidden(path, hidden);
  std::lock_guard lock(s.mutex);
  s.count();
  native().setHidden(path, hidden);
}

std::optional<std::uint64_t> PowerLossFileSystem::freeSpace(const fs::path& path) {
  state_->checkAlive();
  return native().freeSpace(path);
}

fs::path PowerLossFileSystem::canonical(const fs::path& path) {
  state_->checkAlive();
  return native().canonical(path);
}

namespace {

// The native file system without its flushes, for building worlds quickly.
class NoFlushFile final : public ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  void sync() override {}
  void startWriteBack() override {}
};

class NoFlushFileSystem final : public ForwardingFileSystem {
 public:
  std::unique_ptr<platform::File> open(const fs::path& path, OpenMode mode, bool followLinks) override {
    return std::make_unique<NoFlushFile>(native().open(path, mode, followLinks));
  }
  void syncDirectory(const fs::path& folder) override {
    // A missing folder still fails, so skipping the flush does not hide a wrong path.
    if (!native().status(folder, true)) {
      throw fs::filesystem_error("cannot open for sync", folder,
                                 std::make_error_code(std::errc::no_such_file_or_directory));
    }
  }
};

}  // namespace

// Far beyond any world the sweeps build; stops a scenario whose operation never ends.
constexpr std::uint64_t kMostCrashPoints = 100000;

PowerLossSweep sweepPowerLoss(const std::function<std::unique_ptr<PowerLossScenario>()>& makeScenario,
                              const TestShard& shard) {
  PowerLossSweep sweep;
  for (std::uint64_t n = 1;; ++n) {
    if (n > kMostCrashPoints) {
      sweep.messages.push_back("the operation never completed");
      ++sweep.violations;
      return sweep;
    }
    // Crash points start at 1, the shard's indexes at 0.
    if (!shard.takes(n - 1)) continue;
    // The losing run comes first. Once n is past the last operation that run completes and returns
    // below, so the keeping run is only made for real crashes. With five operations, n = 6 ends
    // the whole sweep with crashPoints 5.
    for (const bool lose : {true, false}) {
      std::unique_ptr<PowerLossScenario> scenario;
      {
        NoFlushFileSystem quick;
        platform::ScopedFileSystem use(quick);
        scenario = makeScenario();
      }
      bool completed = false;
      std::optional<std::string> failure;
      {
        PowerLossFileSystem files(scenario->root());
        files.crashAt(n);
        {
          // The double is installed for run() alone; the power loss and the check work on the
          // native file system.
          platform::ScopedFileSystem use(files);
          try {
            scenario->run();
          } catch (const PowerLossCrash&) {
          } catch (const std::exception& e) {
            // Reported only if the run completed, since after a crash an ordinary error may just
            // follow from it.
            failure = e.what();
          }
        }
        // Asked of the double and not of the exception, which the operation may have swallowed.
        // This and the count must be read before powerLoss() resets them.
        completed = !files.crashed();
        if (completed) sweep.crashPoints = static_cast<int>(files.operations());
        if (lose) files.powerLoss();
      }
      std::vector<std::string> broken;
      try {
        broken = scenario->check(completed);
      } catch (const std::exception& e) {
        broken.push_back(std::string("the check failed: ") + e.what());
      }
      if (completed && failure) broken.insert(broken.begin(), "the operation failed: " + *failure);
      const std::string where =
          completed ? "completed: " : "crash at " + std::to_string(n) + (lose ? ", unflushed lost: " : ", all kept: ");
      for (const std::string& text : broken) sweep.messages.push_back(where + text);
      sweep.violations += static_cast<int>(broken.size());
      if (completed) return sweep;
    }
    // Reached only when both runs crashed, so the completing run is not counted as a tried point.
    ++sweep.tried;
  }
}

PowerLossSweep expectSafeFromPowerLoss(const std::string& name,
                                       const std::function<std::unique_ptr<PowerLossScenario>()>& makeScenario) {
  const TestShard shard = TestShard::fromEnvironment();
  const PowerLossSweep sweep = sweepPowerLoss(makeScenario, shard);
  std::cout << "[power loss] " << name;
  if (shard.whole()) {
    std::cout << ": " << sweep.crashPoints << " crash points";
  } else {
    std::cout << ", " << shard.describe() << ": " << sweep.tried << " of " << sweep.crashPoints << " crash points";
  }
  std::cout << ", " << sweep.violations << " violations" << std::endl;
  // ADD_FAILURE does not end the test, so every message is reported.
  for (const std::string& message : sweep.messages) ADD_FAILURE() << name << ": " << message;
  // Without a crash point the sweep would pass having tested nothing. This also fails when the
  // sweep gave up at its limit, as crashPoints is then still 0.
  EXPECT_GT(sweep.crashPoints, 0) << name << ": the operation changed nothing on disk";
  return sweep;
}

}  // namespace sorvia::test
