#pragma once
// What the selection workflow uses of a project's relay mailbox and of the account behind it,
// as a record of operations, so the workflow can be driven without a server.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/account/sorvia_records.h"
#include "core/project/project.h"

namespace sorvia {
class AccountService;
class SelectionRelay;
}  // namespace sorvia

namespace sorvia::ui {

struct RelayAccess {
  // The inbox items; RelayUnavailable without an access code, SorviaException from the server.
  std::function<QCoro::Task<std::vector<InboxItem>>(Project)> collect;
  // Removes the item from the mailbox.
  std::function<QCoro::Task<>(std::string projectId, std::int64_t itemId)> acknowledge;
  std::function<QCoro::Task<>(Project, std::int64_t round, std::string bytes)> publishReview;
  std::function<QCoro::Task<>(Project, std::int64_t round)> withdrawReview;

  // Every member runs its blocking call on the pool; both objects stay alive while one runs.
  static RelayAccess real(std::shared_ptr<SelectionRelay> relay, std::shared_ptr<AccountService> account);
};

}  // namespace sorvia::ui
