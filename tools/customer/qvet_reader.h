#pragma once
// The customer's side of the .qvet container: checks the header, derives the key from the
// access code with the header's Argon2id parameters and opens every chunk, refusing a
// container whose chunks were altered, reordered, dropped or cut.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace customer {

class QvetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decrypts the container into the plain package file. Throws QvetError for a container that
// is not one, uses unknown parameters, or fails authentication (a wrong access code or a
// damaged file: the two cannot be told apart); the output is then removed.
void decryptQvetFile(std::string_view accessCode, const std::filesystem::path& container,
                     const std::filesystem::path& plainOutput);

}  // namespace customer
