#pragma once
// The relay secret of a project and the hash of it that the server keeps. Shared by the
// photographer's relay client and the customer's side, which must derive the same value.

#include <string>
#include <string_view>

namespace sorvia {

// The first 16 bytes of SHA-256(label + project id).
std::string relaySalt(std::string_view projectId);

// Argon2id (version 0x13) over the normalised access code with the project's salt: one lane,
// 19,456 KiB, 2 passes, 32 bytes, as 64 lowercase hex digits. Takes about 19 MiB and a
// noticeable moment; callers on an interactive thread run it in a worker. Throws
// std::runtime_error when the memory cannot be had.
std::string deriveRelaySecret(std::string_view accessCode, std::string_view projectId);

// SHA-256 of the secret's 64 hex digits, as 64 lowercase hex digits: all that leaves the
// photographer's computer.
std::string relaySecretHash(std::string_view secret);

}  // namespace sorvia
