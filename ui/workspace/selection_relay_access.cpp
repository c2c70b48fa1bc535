/*
 * Wraps the blocking relay and account calls as awaitable pool jobs. Collecting and the two review
 * operations go through the relay client, while acknowledging an inbox item goes straight to the
 * account service. Arguments are moved into the job, so it does not depend on the caller's
 * variables while it runs.
 */
#include "ui/workspace/selection_relay_access.h"

#include <utility>

#include "core/account/account_service.h"
#include "core/relay/selection_relay.h"
#include "ui/workspace/pooled.h"

namespace sorvia::ui {

RelayAccess RelayAccess::real(std::shared_ptr<SelectionRelay> relay, std::shared_ptr<AccountService> account) {
  RelayAccess access;
  access.collect = [relay](Project project) {
    return pooled([relay, project = std::move(project)] { return relay->collect(project); });
  };
  access.acknowledge = [account](std::string projectId, std::int64_t itemId) {
    return pooled([account, projectId = std::move(projectId), itemId] { account->acknowledgeInbox(projectId, itemId); });
  };
  access.publishReview = [relay](Project project, std::int64_t round, std::string bytes) {
    return pooled([relay, project = std::move(project), round, bytes = std::move(bytes)] {
      relay->publishReview(project, round, bytes);
    });
  };
  access.withdrawReview = [relay](Project project, std::int64_t round) {
    return pooled([relay, project = std::move(project), round] { relay->withdrawReview(project, round); });
  };
  return access;
}

}  // namespace sorvia::ui
