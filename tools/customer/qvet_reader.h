#pragma once
// The customer's side of the .qvet container: checks the header, derives the key from the
// access code and opens every chunk, refusing a container whose chunks were altered,
// reordered, dropped or cut.
//
// Bounds: only the contract's header is accepted (Argon2id of 19,456 KiB, 2 passes, 1 lane;
// chunks of 1 MiB), so opening a container costs one derivation of that size and holds two
// sealed chunks and one plain chunk, whatever the file says.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace customer {

class QvetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using QvetSalt = std::array<std::uint8_t, 16>;
using QvetKey = std::array<std::uint8_t, 32>;
using QvetKeyDerivation = std::function<QvetKey(std::string_view accessCode, const QvetSalt& salt)>;

// Argon2id with the contract's parameters. Throws QvetError.
QvetKey deriveContractKey(std::string_view accessCode, const QvetSalt& salt);

// Reads a container from `in` and writes the plain package to `out`; the key comes from
// `derive`, called once the header has passed. Throws QvetError for a container that is not
// one, asks for other parameters than the contract's, or fails authentication (a wrong access
// code or a damaged file: the two cannot be told apart).
void decryptQvet(std::istream& in, std::ostream& out, std::string_view accessCode,
                 const QvetKeyDerivation& derive = deriveContractKey);

// Decrypts the container file into the plain package file; on any failure the output is
// removed.
void decryptQvetFile(std::string_view accessCode, const std::filesystem::path& container,
                     const std::filesystem::path& plainOutput);

}  // namespace customer
