/*
 * Talks to a project's mailbox through the account service and opens it on demand. collect and
 * publishReview try their request first; on a notFound failure they call openMailbox, which gets
 * the hash from secretHash, and then repeat the request. secretHash reads the stored access code,
 * derives the secret on a worker and caches the hash by project id.
 */
#include "core/relay/selection_relay.h"

#include "core/package/crypto/access_code.h"
#include "core/project/project_repository.h"
#include "core/relay/relay_secret.h"
#include "core/util/parallel.h"

namespace sorvia {

const char* RelayUnavailable::what() const noexcept {
  return "This project was sent without an access code, so selections cannot arrive automatically. "
         "Use \"Import customer selection\" with the file your customer sends.";
}

SelectionRelay::SelectionRelay(std::shared_ptr<AccountService> account, std::filesystem::path projectsRoot,
                               SecretDeriver derive)
    : account_(std::move(account)),
      projectsRoot_(std::move(projectsRoot)),
      derive_(derive ? std::move(derive) : SecretDeriver([](const std::string& code, const std::string& projectId) {
        return deriveRelaySecret(code, projectId);
      })) {}

std::string SelectionRelay::secretHash(const Project& project) {
  {
    // The inner block releases the lock before the slow derivation, so lookups for other projects
    // are not held up.
    MutexLock lock(mutex_);
    auto cached = secretHashes_.find(project.projectId);
    if (cached != secretHashes_.end()) return cached->second;
  }
  const auto projectDir = ProjectRepository(projectsRoot_, systemNow).projectDirectory(project.projectId);
  const std::optional<std::string> code = AccessCodeStore::forProjectDirectory(projectDir).read();
  // Thrown before anything is cached, so a later call reads the access code again.
  if (!code) throw RelayUnavailable();
  // The worker gets plain copies; its exception comes back unchanged.
  std::string secret =
      runOnWorker([derive = derive_, code = *code, projectId = project.projectId] { return derive(code, projectId); });
  std::string hash = relaySecretHash(secret);
  MutexLock lock(mutex_);
  // Two derivations that raced give the same hash; the first one stored stays.
  return secretHashes_.emplace(project.projectId, std::move(hash)).first->second;
}

void SelectionRelay::openMailbox(const Project& project) {
  const std::string hash = secretHash(project);
  account_->openMailbox(project.projectId, hash);
}

std::vector<InboxItem> SelectionRelay::collect(const Project& project) {
  try {
    return account_->readInbox(project.projectId);
  } catch (const SorviaException& e) {
    // Only a missing mailbox is worth opening; every other failure leaves here unchanged.
    if (e.kind() != SorviaFailureKind::notFound) throw;
  }
  openMailbox(project);
  // Outside the try, so a second notFound reaches the caller: there is one retry and no loop.
  return account_->readInbox(project.projectId);
}

void SelectionRelay::publishReview(const Project& project, std::int64_t round, const std::string& payload) {
  try {
    account_->putReview(project.projectId, round, payload);
    return;
  } catch (const SorviaException& e) {
    if (e.kind() != SorviaFailureKind::notFound) throw;
  }
  openMailbox(project);
  account_->putReview(project.projectId, round, payload);
}

void SelectionRelay::withdrawReview(const Project& project, std::int64_t round) {
  account_->deleteReview(project.projectId, round);
}

}  // namespace sorvia
