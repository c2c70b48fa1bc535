/*
 * Folds many Win32 error numbers into a few portable conditions through one switch. The folding
 * loses detail: callers that must tell two numbers of a group apart test the raw DWORD first, as
 * the rename and removal code does with ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION.
 */
#pragma once
// Win32 error numbers as the generic error codes the platform contract names
// (platform/file_system.h), so callers compare with std::errc on every platform.

#ifdef _WIN32

#include "platform/win32/windows_api.h"

#include <system_error>

namespace sorvia::platform::win32 {

// ERROR_DISK_QUOTA_EXCEEDED, which older MinGW-w64 headers lack.
inline constexpr DWORD kErrorDiskQuotaExceeded = 1295;

// The generic code closest to the error; the system's own code for an error without one.
inline std::error_code errorCode(DWORD error) {
  using std::errc;
  switch (error) {
    // A number in this group reads as absence: isMissing accepts it, so status returns nullopt
    // instead of throwing.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DELETE_PENDING:  // removed, waiting for its last handle to close
      return std::make_error_code(errc::no_such_file_or_directory);
    // renameNoReplace substitutes ERROR_ALREADY_EXISTS for an "access denied" caused by an
    // existing target, so that case also ends here.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(errc::file_exists);
    // isMissing counts this one as absence too.
    case ERROR_DIRECTORY:
      return std::make_error_code(errc::not_a_directory);
    case ERROR_CANT_RESOLVE_FILENAME:
      return std::make_error_code(errc::too_many_symbolic_link_levels);
    case ERROR_DIR_NOT_EMPTY:
      return std::make_error_code(errc::directory_not_empty);
    // preallocate throws only for errors that map to this condition and ignores other failures to
    // reserve space.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
      return std::make_error_code(errc::no_space_on_device);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return std::make_error_code(errc::permission_denied);
    // A locked byte range refuses the transfer, whereas a sharing violation refuses the open.
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(errc::no_lock_available);
    case ERROR_NOT_SAME_DEVICE:
      return std::make_error_code(errc::cross_device_link);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(errc::filename_too_long);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return std::make_error_code(errc::invalid_argument);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::make_error_code(errc::not_enough_memory);
    case ERROR_TOO_MANY_OPEN_FILES:
      return std::make_error_code(errc::too_many_files_open);
    case ERROR_BUSY:
      return std::make_error_code(errc::device_or_resource_busy);
    case ERROR_NOT_READY:
      return std::make_error_code(errc::resource_unavailable_try_again);
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return std::make_error_code(errc::not_supported);
    case ERROR_INVALID_HANDLE:
      return std::make_error_code(errc::bad_file_descriptor);
    case ERROR_OPERATION_ABORTED:
      return std::make_error_code(errc::operation_canceled);
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return std::make_error_code(errc::io_error);
    default:
      // The number is kept: ERROR_MORE_DATA comes back as 234 in the system category. Zero also
      // lands here and gives a code that tests false, meaning no error.
      return std::error_code(static_cast<int>(error), std::system_category());
  }
}

}  // namespace sorvia::platform::win32

#endif  // _WIN32
