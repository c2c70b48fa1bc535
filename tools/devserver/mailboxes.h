#pragma once
// The relay mailboxes as the account module keeps them, for the other modules of the same
// process (the customer's side of the relay). Thread-safe.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace devserver {

struct MailboxView {
  std::string secretHash;
  std::size_t waitingEntries = 0;
  std::map<std::int64_t, std::string> reviews;  // round -> payload bytes
};

// Nothing when no mailbox is open for the project.
std::optional<MailboxView> findMailbox(const std::string& projectId);

enum class InboxPush { added, noMailbox, full };

struct InboxPushResult {
  InboxPush outcome;
  std::int64_t entryId = 0;  // set when added
};

// Adds an entry unless the mailbox is gone or already holds maxWaiting entries, in one step,
// so concurrent posts cannot overfill it.
InboxPushResult pushInboxEntry(const std::string& projectId, std::string payload, std::size_t maxWaiting);

}  // namespace devserver
