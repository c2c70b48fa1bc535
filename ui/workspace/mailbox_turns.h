#pragma once
// Turns at a project's selections, one party at a time per project across the process: a
// relay check holds its project's turn from collecting the inbox to the last acknowledgement,
// a file import and an own choice from the import to its stored result. Whoever asks while the
// turn is taken waits, oldest first. UI thread only.

#include <deque>
#include <map>
#include <string>

#include <qcoro/qcorotask.h>

#include "ui/kit/async.h"

namespace sorvia::ui {

class MailboxTurns {
 public:
  // Holds the turn while it lives and hands it to the next waiter when it goes.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class MailboxTurns;
    Turn(MailboxTurns* owner, std::string projectId) : owner_(owner), projectId_(std::move(projectId)) {}
    void release();

    MailboxTurns* owner_ = nullptr;
    std::string projectId_;
  };

  MailboxTurns() = default;
  MailboxTurns(const MailboxTurns&) = delete;
  MailboxTurns& operator=(const MailboxTurns&) = delete;

  // The one set of turns of the process.
  static MailboxTurns& instance();

  // Settles once the project's turn is the caller's.
  QCoro::Task<Turn> take(std::string projectId);
  bool taken(const std::string& projectId) const { return queues_.count(projectId) != 0; }

 private:
  void pass(const std::string& projectId);

  // A project is in the map while its turn is taken; its queue holds those waiting for it.
  std::map<std::string, std::deque<kit::Deferred<bool>>> queues_;
};

}  // namespace sorvia::ui
