#pragma once
// The credential store on Linux: one Secret Service item per key, in the default collection,
// found by the attributes target ("<prefix>/<key>") and user (the key).

#include "core/account/secure_credential_store.h"

namespace sorvia {

class LibsecretCredentialStore : public SecureCredentialStore {
 public:
  explicit LibsecretCredentialStore(std::string targetPrefix);

  std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  std::string target(const std::string& key) const { return prefix_ + "/" + key; }

  std::string prefix_;
};

}  // namespace sorvia
