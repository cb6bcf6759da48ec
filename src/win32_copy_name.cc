// The copy's own name on Windows: the name by which the system knows a handle, and its folder's.
#include "win32_copy_name.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "file_errors.h"
#include "out_of_memory.h"
#include "system_calls.h"
#include "win32_file_errors.h"
#include "win32_whole_path.h"

namespace {

// How often a name that a create finds taken and an open finds missing is looked at again: a copy
// that another run made or deleted meanwhile settles it at the next look; a link that leads
// nowhere, which Wine shows so, never does.
constexpr int copy_attempts = 3;

// The name by which the system knows the file or folder of `handle`, without its volume, and
// the volume's serial number; false (errno set) when it cannot tell. (Wine's
// GetFinalPathNameByHandleW fails for a name past MAX_PATH.) Memory that runs out throws, for
// unless_out_of_memory.
bool system_name_of(HANDLE handle, std::wstring* name, DWORD* volume) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!system_call("GetFileInformationByHandle", FALSE, GetFileInformationByHandle, handle,
                   &info)) {
    set_errno_from(GetLastError());
    return false;
  }
  *volume = info.dwVolumeSerialNumber;
  // A name has at most 32767 characters; the buffer is of 8-byte units for FILE_NAME_INFO's sake.
  for (std::size_t size = 64; size <= 16384; size *= 2) {
    std::vector<std::uint64_t> buffer(size);
    const DWORD bytes = static_cast<DWORD>(size * sizeof(std::uint64_t));
    if (system_call("GetFileInformationByHandleEx", FALSE, GetFileInformationByHandleEx, handle,
                    FileNameInfo, static_cast<void*>(buffer.data()), bytes)) {
      const auto* file = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
      name->assign(file->FileName, file->FileNameLength / sizeof(wchar_t));
      return true;
    }
    if (GetLastError() != ERROR_MORE_DATA) break;
  }
  set_errno_from(GetLastError());
  return false;
}

// 0 when `handle`, opened by `name`, is the file that has that name itself; refused_link_error
// when it is a file that `name` leads to; errno's value when that cannot be told. Wine opens the
// file that a Unix link leads to, whatever the flags, and shows no reparse point: only the name
// by which it knows the handle, the file's own, tells. That name is compared with `name` in its
// folder as the system knows the folder, so that links on the way to the folder (a documents
// folder kept elsewhere) are no link of the file's.
int link_error_of(HANDLE handle, const std::wstring& name) {
  int error = 0;
  const bool told = unless_out_of_memory(false, [&] {
    std::wstring file;
    DWORD file_volume = 0;
    if (!system_name_of(handle, &file, &file_volume)) return false;
    const HANDLE folder = system_call(
        "CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, folder_of(name).c_str(),
        DWORD{FILE_READ_ATTRIBUTES}, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, DWORD{OPEN_EXISTING}, DWORD{FILE_FLAG_BACKUP_SEMANTICS}, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
      set_errno_from(GetLastError());
      return false;
    }
    std::wstring own;
    DWORD own_volume = 0;
    const bool named = system_name_of(folder, &own, &own_volume);
    CloseHandle(folder);
    if (!named) return false;
    if (!own.ends_with(L'\\')) own.push_back(L'\\');
    own.append(name, name.rfind(L'\\') + 1);
    if (file_volume != own_volume ||
        CompareStringOrdinal(file.data(), static_cast<int>(file.size()), own.data(),
                             static_cast<int>(own.size()), TRUE) != CSTR_EQUAL) {
      error = refused_link_error;
    }
    return true;
  });
  return told ? error : errno;
}

}  // namespace

HANDLE open_or_create_copy(const std::wstring& name, DWORD access, DWORD sharing, bool* made_here) {
  constexpr DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  for (int attempt = 1; attempt <= copy_attempts; ++attempt) {
    HANDLE handle = system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, name.c_str(),
                                access, sharing, nullptr, DWORD{OPEN_EXISTING}, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return handle;
    handle = system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, name.c_str(), access,
                         sharing, nullptr, DWORD{CREATE_NEW}, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      *made_here = true;
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return handle;
    }
  }
  SetLastError(ERROR_CANT_RESOLVE_FILENAME);
  return INVALID_HANDLE_VALUE;
}

int copy_name_error(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info,
                    const std::wstring& name) {
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return refused_link_error;
  if (info.nNumberOfLinks > 1) return EEXIST;
  return link_error_of(handle, name);
}

int held_copy_error(const std::wstring& name) {
  const HANDLE handle = system_call(
      "CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, name.c_str(), DWORD{FILE_READ_ATTRIBUTES},
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, DWORD{OPEN_EXISTING},
      DWORD{FILE_FLAG_OPEN_REPARSE_POINT}, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return EWOULDBLOCK;
  const int error = link_error_of(handle, name);
  CloseHandle(handle);
  return error == refused_link_error ? error : EWOULDBLOCK;
}
