#pragma once
// The client of a project's relay mailbox on the account server, for one screen's lifetime:
// the customer's selections arrive in the mailbox's inbox, and the photographer's correction
// rounds are published to it. Access is tied to the project's access code; the server keeps
// only a hash of the relay secret derived from it.
//
// Thread-safe. Operations block their caller and may run on any thread; the secret cache is
// the only state, and its lock is never held across a derivation or a request.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/account/account_service.h"
#include "core/account/sorvia_records.h"
#include "core/project/project.h"
#include "core/util/mutex.h"

namespace sorvia {

// The project has no access code, so its mailbox cannot be opened.
class RelayUnavailable : public std::exception {
 public:
  const char* what() const noexcept override;
};

class SelectionRelay {
 public:
  using SecretDeriver = std::function<std::string(const std::string& accessCode, const std::string& projectId)>;

  // derive runs in a worker thread of its own; deriveRelaySecret unless a test counts calls.
  SelectionRelay(std::shared_ptr<AccountService> account, std::filesystem::path projectsRoot,
                 SecretDeriver derive = nullptr);
  SelectionRelay(const SelectionRelay&) = delete;
  SelectionRelay& operator=(const SelectionRelay&) = delete;

  // Creates or refreshes the mailbox with the project's secret hash.
  void openMailbox(const Project& project);
  // The inbox entries; a mailbox that does not exist yet is opened and read once more.
  std::vector<InboxItem> collect(const Project& project);
  // Publishes a round's file bytes; a missing mailbox is opened and the put made once more.
  void publishReview(const Project& project, std::int64_t round, const std::string& payload);
  // Every failure, notFound included, goes to the caller.
  void withdrawReview(const Project& project, std::int64_t round);

 private:
  std::string secretHash(const Project& project) EXCLUDES(mutex_);

  const std::shared_ptr<AccountService> account_;
  const std::filesystem::path projectsRoot_;
  const SecretDeriver derive_;

  Mutex mutex_;
  std::map<std::string, std::string> secretHashes_ GUARDED_BY(mutex_);  // project id to hash; never shrinks
};

}  // namespace sorvia
