#pragma once
// The writes the screens start (a draft save, a setting, a record) are short, but the process
// ending in the middle of one loses what the photographer did. Each is held here from the moment
// it is asked, queued or running, until its outcome is back on the UI thread; closing the window
// waits until nothing is held. Work on the pool goes through onPoolWrite / runOnPoolWrite
// (pool.h), which hold for it; a queue of writes holds one per queued entry.
//
// Everything here is used on the UI thread.

#include <memory>
#include <variant>
#include <vector>

#include <QObject>

#include "ui/kit/async.h"

namespace sorvia::kit {

class PendingWrites : public QObject {
  Q_OBJECT
 public:
  // A write in progress; copies share it, and it ends when the last copy goes.
  class Hold {
   public:
    Hold() = default;
    bool held() const { return token_ != nullptr; }

   private:
    friend class PendingWrites;
    struct Token;
    explicit Hold(std::shared_ptr<Token> token) : token_(std::move(token)) {}
    std::shared_ptr<Token> token_;
  };

  // The process's writes; tests build their own.
  static PendingWrites& instance();
  PendingWrites() = default;
  PendingWrites(const PendingWrites&) = delete;
  PendingWrites& operator=(const PendingWrites&) = delete;

  Hold hold();
  bool idle() const { return held_ == 0; }
  int held() const { return held_; }
  // Settles once nothing is held (at once when idle).
  Deferred<std::monostate> whenIdle();

 signals:
  void becameIdle();

 private:
  void release();

  int held_ = 0;
  std::vector<Deferred<std::monostate>> waiters_;
  // Holds that outlive this object find it gone.
  std::shared_ptr<PendingWrites*> self_ = std::make_shared<PendingWrites*>(this);
};

}  // namespace sorvia::kit
