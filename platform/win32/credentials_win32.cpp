// Generic credentials on Windows, through advapi32.dll, which is loaded by name at first use.

#ifdef _WIN32

#include "platform/win32/utf16_win32.h"

#include <wincred.h>

#include <algorithm>
#include <vector>

#include "platform/credentials.h"

namespace sorvia::platform {
namespace {

using CredWriteWFn = BOOL(WINAPI*)(PCREDENTIALW, DWORD);
using CredReadWFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, PCREDENTIALW*);
using CredDeleteWFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD);
using CredFreeFn = VOID(WINAPI*)(PVOID);

// Filled by advapi(); a null member marks a function that could not be found, which the functions
// below test before they convert any text.
struct Advapi {
  CredWriteWFn credWrite = nullptr;
  CredReadWFn credRead = nullptr;
  CredDeleteWFn credDelete = nullptr;
  CredFreeFn credFree = nullptr;
};

template <typename Fn>
Fn lookUp(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Looked up once and kept for the life of the process.
const Advapi& advapi() {
  // A local static is initialised once, also under concurrent first calls, and the module is not
  // unloaded, so the pointers stay valid.
  static const Advapi functions = [] {
    Advapi found;
    HMODULE module = ::LoadLibraryW(L"advapi32.dll");
    if (module != nullptr) {
      found.credWrite = lookUp<CredWriteWFn>(module, "CredWriteW");
      found.credRead = lookUp<CredReadWFn>(module, "CredReadW");
      found.credDelete = lookUp<CredDeleteWFn>(module, "CredDeleteW");
      found.credFree = lookUp<CredFreeFn>(module, "CredFree");
    }
    return found;
  }();
  return functions;
}

}  // namespace

// The target is used as given, with no prefix added. The bytes are returned without a check of
// their encoding.
std::optional<std::string> readCredential(const std::string& target) {
  const Advapi& api = advapi();
  // CredFree is required up front, since the buffer CredReadW allocates could not be released
  // without it.
  if (api.credRead == nullptr || api.credFree == nullptr) return std::nullopt;
  std::wstring name = win32::toUtf16(target);
  PCREDENTIALW credential = nullptr;
  if (!api.credRead(name.data(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
  std::string secret;
  if (credential->CredentialBlobSize > 0 && credential->CredentialBlob != nullptr) {
    secret.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  }
  api.credFree(credential);
  return secret;
}

// False when the function is missing or the write is refused; an existing credential of the same
// type and target is overwritten.
bool writeCredential(const std::string& target, const std::string& userName, const std::string& secret) {
  const Advapi& api = advapi();
  if (api.credWrite == nullptr) return false;
  std::wstring name = win32::toUtf16(target);
  std::wstring user = win32::toUtf16(userName);
  // One byte for the empty secret, so the blob pointer is never null.
  std::vector<BYTE> blob(secret.empty() ? 1 : secret.size(), 0);
  std::copy(secret.begin(), secret.end(), blob.begin());
  CREDENTIALW credential;
  ZeroMemory(&credential, sizeof credential);
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = name.data();
  // The secret's own length, not the buffer's: an empty secret is stored with size 0.
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = blob.data();
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user.data();
  const bool written = api.credWrite(&credential, 0) != FALSE;
  // Wiped whether or not the write succeeded; SecureZeroMemory is not optimised away, as a plain
  // clearing of a dying buffer could be.
  SecureZeroMemory(blob.data(), blob.size());
  return written;
}

// A failed deletion, such as of an absent target, is not reported.
void removeCredential(const std::string& target) {
  const Advapi& api = advapi();
  if (api.credDelete == nullptr) return;
  std::wstring name = win32::toUtf16(target);
  api.credDelete(name.data(), CRED_TYPE_GENERIC, 0);
}

}  // namespace sorvia::platform

#endif  // _WIN32
