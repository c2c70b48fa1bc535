// The credential store on Windows: generic credentials of the Credential Manager, called
// through advapi32.dll, which is loaded by name at first use.

#ifdef _WIN32

#include <windows.h>
#include <wincred.h>

#include <mutex>
#include <string>
#include <algorithm>
#include <vector>

#include "core/account/secure_credential_store.h"
#include "core/util/text.h"
#include "platform/win32/utf16_win32.h"

namespace sorvia {

namespace {

using CredWriteWFn = BOOL(WINAPI*)(PCREDENTIALW, DWORD);
using CredReadWFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, PCREDENTIALW*);
using CredDeleteWFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD);
using CredFreeFn = VOID(WINAPI*)(PVOID);

// A member stays null when the library or the function was not found, so each is tested before its
// call.
struct Advapi {
  CredWriteWFn credWrite = nullptr;
  CredReadWFn credRead = nullptr;
  CredDeleteWFn credDelete = nullptr;
  CredFreeFn credFree = nullptr;
};

template <typename Fn>
Fn lookUp(HMODULE module, const char* name) {
  // Going through void* avoids the compiler warning about a cast between unrelated function types.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Looked up once and kept for the life of the process.
const Advapi& advapi() {
  // The initialiser runs once even when threads race to it; a failed load is kept as well and not
  // tried again.
  static const Advapi functions = [] {
    Advapi found;
    HMODULE module = LoadLibraryW(L"advapi32.dll");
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

// A credential's target is the prefix, a slash and the key: prefix "app" and key "token" give
// "app/token".
class WindowsCredentialStore : public SecureCredentialStore {
 public:
  explicit WindowsCredentialStore(std::string targetPrefix) : prefix_(std::move(targetPrefix)) {}

  // Nothing when the functions are missing or the read fails, for whatever reason; a stored empty
  // value comes back as an empty string instead.
  std::optional<std::string> read(const std::string& key) override {
    const Advapi& api = advapi();
    if (api.credRead == nullptr || api.credFree == nullptr) return std::nullopt;
    std::wstring target = win32::toUtf16(prefix_ + "/" + key);
    PCREDENTIALW credential = nullptr;
    if (!api.credRead(target.data(), CRED_TYPE_GENERIC, 0, &credential)) return std::nullopt;
    std::string value;
    if (credential->CredentialBlobSize > 0 && credential->CredentialBlob != nullptr) {
      value.assign(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    }
    // Freed before the check below, which may throw and would otherwise leak the buffer.
    api.credFree(credential);
    if (!isValidUtf8(value)) throw CredentialFormatError("Stored credential is not valid UTF-8");
    return value;
  }

  // Replaces a credential already stored under the same target. A missing function and a refused
  // write end in the same exception.
  void write(const std::string& key, const std::string& value) override {
    checkCredentialSize(value);
    const Advapi& api = advapi();
    std::wstring target = win32::toUtf16(prefix_ + "/" + key);
    std::wstring user = win32::toUtf16(key);
    // One byte for the empty value, so the blob pointer is never null.
    std::vector<BYTE> blob(value.empty() ? 1 : value.size(), 0);
    std::copy(value.begin(), value.end(), blob.begin());
    CREDENTIALW credential;
    ZeroMemory(&credential, sizeof credential);
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    // The true length, 0 for an empty value although the buffer then holds one byte; read() turns
    // that back into an empty string.
    credential.CredentialBlobSize = static_cast<DWORD>(value.size());
    credential.CredentialBlob = blob.data();
    // Kept across logons of this user on this computer, but not roamed to others.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = user.data();
    // The result is held so that the buffer is wiped before a failure throws.
    const BOOL written = api.credWrite != nullptr && api.credWrite(&credential, 0);
    // The native copy of the secret never outlives the call.
    SecureZeroMemory(blob.data(), blob.size());
    if (!written) throw DriveAuthException(DriveFailureKind::secureStorageFailed, "Credential Manager refused to save the credential");
  }

  // The result is ignored, so removing a key that is not stored is no error.
  void remove(const std::string& key) override {
    const Advapi& api = advapi();
    if (api.credDelete == nullptr) return;
    std::wstring target = win32::toUtf16(prefix_ + "/" + key);
    api.credDelete(target.data(), CRED_TYPE_GENERIC, 0);
  }

 private:
  std::string prefix_;
};

}  // namespace

std::unique_ptr<SecureCredentialStore> createSecureCredentialStore() {
  return std::make_unique<WindowsCredentialStore>(kCredentialPrefix);
}

}  // namespace sorvia

#endif  // _WIN32
