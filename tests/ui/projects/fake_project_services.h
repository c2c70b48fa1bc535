#pragma once
// Fakes of the project list's and the create page's steps: every call waits until the test
// settles its answer.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/async.h"
#include "ui/kit/testing.h"
#include "ui/projects/create_project_controller.h"
#include "ui/projects/project_list_controller.h"

namespace sorvia::ui::test {

using kit::Deferred;
using kit::settleEvents;


inline Project project(std::string id, std::string name) {
  Project p;
  p.projectId = std::move(id);
  p.projectName = std::move(name);
  return p;
}

inline const Project kAnna = project("prj_" + std::string(32, 'a'), "Anna");
inline const Project kBen = project("prj_" + std::string(32, 'b'), "Ben");

// Each call's answer, settled by the test. What the test left open fails at its end, so no
// coroutine stays suspended for ever.
template <typename T>
struct Queue : std::deque<Deferred<T>> {
  Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  ~Queue() {
    bool open = false;
    for (Deferred<T>& call : *this) {
      if (call.settled()) continue;
      call.fail(std::make_exception_ptr(std::runtime_error("the test ended")));
      open = true;
    }
    if (open) settleEvents();
  }
};

template <typename T>
QCoro::Task<T> awaitAnswer(Deferred<T> answer) {
  co_return co_await answer;
}

template <typename T>
QCoro::Task<T> next(Queue<T>& queue) {
  queue.emplace_back();
  return awaitAnswer(queue.back());
}

// Settles a call and runs what it resumes.
template <typename T>
void answer(Deferred<T>& call, T value) {
  call.resolve(std::move(value));
  settleEvents();
}

template <typename T, typename E>
void fail(Deferred<T>& call, E failure) {
  call.fail(std::make_exception_ptr(std::move(failure)));
  settleEvents();
}

// Every call waits until the test completes it.
struct FakeListServices {
  Queue<std::vector<Project>> lists;
  std::vector<std::string> summaryIds;
  Queue<ProjectSummary> summaries;
  Queue<bool> erases;
  Queue<bool> confirmations;
  Queue<Project> completions;
  std::vector<std::pair<std::string, std::optional<Timestamp>>> completionCalls;
  std::vector<std::string> opened;
  std::optional<std::string> openProblem;
  std::vector<std::string> sharesDeleted;

  ProjectListServices services() {
    ProjectListServices s;
    s.list = [this] { return next(lists); };
    s.loadSummary = [this](Project p) {
      summaryIds.push_back(p.projectId);
      return next(summaries);
    };
    s.eraseProject = [this](Project) { return next(erases); };
    s.setCompleted = [this](std::string id, std::optional<Timestamp> at) {
      completionCalls.emplace_back(id, at);
      return next(completions);
    };
    const auto open = [this](std::string path) -> QCoro::Task<std::optional<std::string>> {
      opened.push_back(path);
      co_return openProblem;
    };
    s.openFolder = open;
    s.openPackageFolder = open;
    s.deleteProjectShare = [this](std::string id) { sharesDeleted.push_back(std::move(id)); };
    return s;
  }

  DeleteConfirmation confirmation() {
    return [this](Project) { return next(confirmations); };
  }
};

}  // namespace sorvia::ui::test
