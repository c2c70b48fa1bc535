/*
 * Runs the customer tool's readers on arbitrary bytes. A sealed container is decrypted in memory
 * first; the result, or else the input itself, is opened as a package from a scratch file. A
 * refusal with the reader's own error type passes, while another standard exception or a photo
 * listed twice is returned as a problem.
 */
#include <map>
#include <set>
#include <sstream>

#include "fuzz/escaped_error.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/scratch_file.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/qvet_reader.h"

namespace sorvia::fuzz {
namespace {

// Argon2id costs far more than a fuzz input should; most inputs share their seed's salt.
customer::QvetKey cachedKey(std::string_view code, const customer::QvetSalt& salt) {
  // Only the salt is looked up, so every call has to bring the same access code, as
  // checkCustomerInput does with kSeedAccessCode.
  static std::map<customer::QvetSalt, customer::QvetKey> keys;
  if (auto found = keys.find(salt); found != keys.end()) return found->second;
  // Mutated salts would otherwise make the map grow for as long as the fuzzer runs.
  if (keys.size() >= 64) keys.clear();
  return keys.emplace(salt, customer::deriveContractKey(code, salt)).first->second;
}

}  // namespace

std::string checkCustomerInput(std::string_view bytes) {
  std::string plain(bytes);
  if (bytes.starts_with("QVET")) {
    std::istringstream in(plain);
    std::ostringstream out;
    try {
      customer::decryptQvet(in, out, kSeedAccessCode, cachedKey);
    } catch (const customer::QvetError&) {
      return "";
    } catch (const std::exception& e) {
      return escaped("the container reader", e);
    }
    plain = out.str();
  }
  try {
    const customer::CustomerPackage package = customer::openPlainPackage(scratchFileWith("customer.zip", plain));
    std::set<std::string> ids;
    for (const customer::CustomerPhoto& photo : package.photos) {
      if (!ids.insert(photo.photoId).second) return "opened a package that lists a photo twice";
    }
    // What extract reads, without writing any file.
    for (const customer::CustomerPhoto& photo : package.photos) package.readEntry(photo.previewPath);
  } catch (const customer::PackageOpenError&) {
  } catch (const std::exception& e) {
    return escaped("the package reader", e);
  }
  return "";
}

}  // namespace sorvia::fuzz
