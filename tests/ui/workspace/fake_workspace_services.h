#pragma once
// In-memory stand-ins for the workspace's three records. Every operation waits until the test
// answers it (oldest call first), or answers at once with a standing answer the test set. Long
// operations run as jobs of the registry the fake was given, so one job per project holds for
// them as for the real records. The fake must outlive every record it made; calls still open
// when it goes fail, so no waiting flow is left suspended.

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "ui/kit/async.h"
#include "ui/kit/job_registry.h"
#include "ui/workspace/arrange_services.h"
#include "ui/workspace/selection_imports.h"
#include "ui/workspace/selection_relay_access.h"
#include "ui/workspace/workspace_services.h"

namespace sorvia::ui::testing {

namespace detail {
template <class T>
using Slot = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

inline std::exception_ptr fakeGone() { return std::make_exception_ptr(std::runtime_error("the fake went away")); }
}  // namespace detail

// An asynchronous member: each call is remembered and waits for the test's answer.
template <class T, class... Args>
class FakeOp {
 public:
  using Slot = detail::Slot<T>;

  FakeOp() = default;
  FakeOp(const FakeOp&) = delete;
  FakeOp& operator=(const FakeOp&) = delete;
  ~FakeOp() {
    for (auto& open : waiting_) open.fail(detail::fakeGone());
  }

  std::function<QCoro::Task<T>(Args...)> member() {
    return [this](Args... args) { return call(std::move(args)...); };
  }

  // Answers the oldest open call; false when none is open.
  bool answer(Slot value = {}) {
    if (waiting_.empty()) return false;
    auto first = waiting_.front();
    waiting_.pop_front();
    first.resolve(std::move(value));
    return true;
  }
  // Answers the newest open call, the others staying open.
  bool answerNewest(Slot value = {}) {
    if (waiting_.empty()) return false;
    auto last = waiting_.back();
    waiting_.pop_back();
    last.resolve(std::move(value));
    return true;
  }
  bool fail(std::exception_ptr error) {
    if (waiting_.empty()) return false;
    auto first = waiting_.front();
    waiting_.pop_front();
    first.fail(std::move(error));
    return true;
  }
  // From now on every call is answered with value at once. Takes the answer itself, not an
  // optional of it: answerAlways(std::nullopt) on an optional result answers "none".
  void answerAlways(Slot value) { standing_.emplace(std::move(value)); }
  // From now on calls wait for the test again.
  void answerLater() { standing_.reset(); }

  const std::vector<std::tuple<Args...>>& asked() const { return asked_; }
  int open() const { return static_cast<int>(waiting_.size()); }

 private:
  QCoro::Task<T> call(Args... args) {
    asked_.emplace_back(args...);
    kit::Deferred<Slot> answer;
    if (standing_) answer.resolve(*standing_);
    else waiting_.push_back(answer);
    if constexpr (std::is_void_v<T>) {
      co_await answer;
    } else {
      co_return co_await answer;
    }
  }

  std::vector<std::tuple<Args...>> asked_;
  std::deque<kit::Deferred<Slot>> waiting_;
  std::optional<Slot> standing_;
};

// A long member: a call starts a job of the registry for the key its arguments name, unless
// that key's job runs (then nothing is remembered). The job ends when the test answers it.
template <class T, class... Args>
class FakeJob {
 public:
  using KeyOf = std::function<QString(const Args&...)>;

  struct Call {
    std::tuple<Args...> args;
    std::shared_ptr<kit::Job> job;
    kit::JobContext context;
    std::shared_ptr<bool> cancelled;
    kit::Deferred<T> answer;
  };

  FakeJob(kit::JobRegistry& jobs, std::string_view kind, kit::OnSwitch onSwitch, KeyOf keyOf)
      : jobs_(jobs), kind_(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()))), onSwitch_(onSwitch),
        keyOf_(std::move(keyOf)) {}
  FakeJob(const FakeJob&) = delete;
  FakeJob& operator=(const FakeJob&) = delete;
  ~FakeJob() {
    for (auto& open : waiting_) open.answer.fail(detail::fakeGone());
  }

  std::function<JobStart(Args...)> member() {
    return [this](Args... args) { return start(std::move(args)...); };
  }

  // The oldest open call: the test reports its progress, reads its cancel, answers it.
  Call* oldest() { return waiting_.empty() ? nullptr : &waiting_.front(); }
  bool progress(long long done, long long total) {
    if (waiting_.empty()) return false;
    waiting_.front().context.progress(done, total);
    return true;
  }
  bool answer(T value) {
    if (waiting_.empty()) return false;
    auto first = std::move(waiting_.front());
    waiting_.pop_front();
    first.answer.resolve(std::move(value));
    return true;
  }
  bool fail(std::exception_ptr error) {
    if (waiting_.empty()) return false;
    auto first = std::move(waiting_.front());
    waiting_.pop_front();
    first.answer.fail(std::move(error));
    return true;
  }

  // The arguments of every job started, not of the refused calls.
  const std::vector<std::tuple<Args...>>& asked() const { return asked_; }
  int open() const { return static_cast<int>(waiting_.size()); }

 private:
  JobStart start(Args... args) {
    kit::Deferred<T> answer;
    auto cancelled = std::make_shared<bool>(false);
    auto context = std::make_shared<std::optional<kit::JobContext>>();
    auto body = [answer, cancelled, context](kit::JobContext ctx) -> QCoro::Task<std::any> {
      context->emplace(ctx);
      ctx.onCancel([cancelled] { *cancelled = true; });
      auto waiting = answer;
      T value = co_await waiting;
      co_return value;
    };
    auto started = jobs_.start({keyOf_(args...), kind_, onSwitch_}, std::move(body));
    if (!started.fresh) return started;
    asked_.emplace_back(args...);
    waiting_.push_back(Call{std::tuple<Args...>(std::move(args)...), started.job, **context, cancelled, answer});
    return started;
  }

  kit::JobRegistry& jobs_;
  QString kind_;
  kit::OnSwitch onSwitch_;
  KeyOf keyOf_;
  std::vector<std::tuple<Args...>> asked_;
  std::deque<Call> waiting_;
};

// The three records over one set of fakes. draftStore and reviewStore give real stores over
// <storesRoot>/<project id>, a fixed clock for the drafts.
class FakeWorkspaceServices {
 public:
  explicit FakeWorkspaceServices(kit::JobRegistry& jobs, std::filesystem::path storesRoot = {});
  FakeWorkspaceServices(const FakeWorkspaceServices&) = delete;
  FakeWorkspaceServices& operator=(const FakeWorkspaceServices&) = delete;

  WorkspaceServices services();
  SelectionImports imports();
  ArrangeServices arrange();

  // WorkspaceServices
  FakeOp<std::optional<std::string>, QWidget*> pickFolder;
  FakeJob<ScanResult, Project, std::string> scan;
  FakeJob<ProcessingResult, Project, ScanResult> processPreviews;
  FakeJob<PackageResult, Project> createPackage;
  FakeOp<DiskFacts, Project> readDisk;
  FakeOp<std::optional<std::string>, std::string> openPackageFolder;
  FakeOp<std::optional<std::string>, std::string> openFolder;

  // SelectionImports
  FakeOp<std::optional<PickedSelectionFile>, QWidget*> pickFile;
  FakeJob<SelectionImportStoreResult, std::string, std::string, std::string> importBytes;
  FakeOp<std::vector<ImportedSelection>, std::string> listImports;

  // ArrangeServices (publishReview and withdrawReview stay absent, as in the real record)
  FakeOp<std::optional<IssuedPackageRecord>, Project, ImportedSelection> readIssuedPackage;
  FakeOp<std::optional<std::string>, Project> outputFolder;
  FakeOp<void, Project, std::string> saveOutputFolder;
  FakeOp<std::optional<std::string>, QWidget*> pickOutputFolder;
  FakeOp<ArrangePlan, Project, ImportedSelection, IssuedPackageRecord, std::string, DraftPages> preflight;
  FakeJob<ArrangeResult, Project, ImportedSelection, IssuedPackageRecord, ArrangePlan, std::string, DraftPages> execute;
  FakeOp<std::vector<ArrangementInfo>, Project> listArrangements;
  FakeJob<UndoResult, Project, std::string> undo;
  FakeOp<UndoResult, Project, std::string> checkUndo;
  FakeOp<bool, std::string> isDirectory;
  FakeOp<std::set<std::string>, std::vector<std::string>> damagedOriginals;
  FakeOp<std::optional<std::string>, std::string> arrangeOpenFolder;
  FakeOp<Project, Project, std::optional<Timestamp>> setCompleted;
  FakeOp<std::optional<IssuedPackageRecord>, Project> latestIssuedPackage;

 private:
  std::filesystem::path storesRoot_;
};

// The relay mailbox and its account: every call waits for the test's answer.
struct FakeRelay {
  FakeOp<std::vector<InboxItem>, Project> collect;
  FakeOp<void, std::string, std::int64_t> acknowledge;
  FakeOp<void, Project, std::int64_t, std::string> publishReview;
  FakeOp<void, Project, std::int64_t> withdrawReview;

  RelayAccess access() {
    return RelayAccess{collect.member(), acknowledge.member(), publishReview.member(), withdrawReview.member()};
  }
};

}  // namespace sorvia::ui::testing
