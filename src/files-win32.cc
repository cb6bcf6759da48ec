// The files on Windows: Win32 handles wrapped in C streams, opened by paths that become UTF-16
// only at the system call (win32_wide_text.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "files.h"
#include "out_of_memory.h"
#include "system_calls.h"
#include "win32_file_errors.h"
#include "win32_file_state.h"
#include "win32_kept_file_traits.h"
#include "win32_wide_text.h"

namespace {

// `path` as the wide file calls take it, false (errno set) when it cannot be made: the UTF-8 text
// in UTF-16, made whole by the system's own rules for a path (the current drive and folder, "."
// and "..", / and doubled separators, as every call on a plain path applies them), and then given
// the \\?\ form, which no longer limits it to MAX_PATH characters. That form takes a path exactly
// as it stands ("C:\a\\b" names C:\a\b, "\\?\C:\a\\b" no file at all), so only a path that these
// rules have made whole is given it, and a long path means what a short one would. A path that
// has the form already, or its twin "\??\", stays as it is, as every call takes it: made whole,
// "\??\C:\x" would be a folder "??" on the current drive.
bool wide_path(const std::string& path, std::wstring* wide) {
  std::wstring given;
  if (!to_utf16(path, MB_ERR_INVALID_CHARS, &given)) {
    set_errno_from(GetLastError());
    return false;
  }
  constexpr std::wstring_view verbatim = L"\\\\?\\";
  if (given.starts_with(verbatim) || given.starts_with(L"\\??\\")) {
    *wide = std::move(given);
    return true;
  }
  return unless_out_of_memory(false, [&] {
    std::wstring full;
    DWORD size = MAX_PATH;
    for (;;) {
      full.resize(size);
      const DWORD length = system_call("GetFullPathNameW", DWORD{0}, GetFullPathNameW,
                                       given.c_str(), size, full.data(), nullptr);
      if (length == 0) {
        set_errno_from(GetLastError());
        return false;
      }
      if (length < size) {
        full.resize(length);
        break;
      }
      size = length;
    }
    if (full.starts_with(L"\\\\.\\")) {
      // A device, such as a pipe, has no long form.
      *wide = std::move(full);
    } else if (full.starts_with(L"\\\\")) {
      *wide = L"\\\\?\\UNC\\";
      wide->append(full, 2);
    } else if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
      *wide = verbatim;
      wide->append(full);
    } else {
      *wide = std::move(full);
    }
    return true;
  });
}

// How often a name that a create finds taken and an open finds missing is looked at again: a copy
// that another run made or deleted meanwhile settles it at the next look; a link that leads
// nowhere, which Wine shows so, never does.
constexpr int copy_attempts = 3;

// Opens the file `name` itself with `access` and `sharing`, never a file that it leads to, or
// creates it when it is missing (`made_here` then). A link that leads nowhere is refused
// (ERROR_CANT_RESOLVE_FILENAME): creating its name would make the file it names elsewhere.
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

// The folder that holds the file `name` (a whole path, as wide_path makes it); a drive's root
// keeps its backslash, as it needs it to name the folder.
std::wstring folder_of(const std::wstring& name) {
  const std::size_t slash = name.rfind(L'\\');
  if (slash == std::wstring::npos) return L".";
  std::wstring folder = name.substr(0, slash);
  if (!folder.empty() && folder.back() == L':') folder.push_back(L'\\');
  return folder;
}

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

// Why the copy `name` was refused for a sharing violation. Another run's copy, held without
// sharing: EWOULDBLOCK, as on POSIX systems, where its lock says so, and not taken for a folder
// the player may not write. But a Unix link, which Wine follows, to a file that a program holds,
// such as General.con that this run reads: refused_link_error, as for any link. An open for the
// attributes only, which no sharing refuses, tells which.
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

// Opens `path` with the given access and sharing as a binary C stream. Only a file on a disk is
// taken: a pipe or a device is refused before anything reads it. With `creating`, the file is
// made when missing and emptied when it exists, but only when it is a file of its own, told on
// the handle that empties it: a link, or a file with a second name, may hold another file's data
// (a link to General.con would empty it), so it is refused and left as it is. With `made` the
// file is made or taken in the same way but not emptied, and `made` tells whether this open made
// it.
std::FILE* open_stream(const system_path& path, DWORD access, DWORD sharing, bool creating,
                       const char* mode, bool* made = nullptr, DWORD* open_refusal = nullptr) {
  const std::wstring& name = path.wide;
  bool made_here = false;
  const HANDLE handle =
      creating ? open_or_create_copy(name, access, sharing, &made_here)
               : system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, name.c_str(), access,
                             sharing, nullptr, DWORD{OPEN_EXISTING}, DWORD{FILE_ATTRIBUTE_NORMAL},
                             nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD refusal = GetLastError();
    if (open_refusal != nullptr) *open_refusal = refusal;
    set_errno_from(refusal);
    if (creating && refusal == ERROR_SHARING_VIOLATION) errno = held_copy_error(name);
    if (refusal == ERROR_CANT_RESOLVE_FILENAME) errno = refused_link_error;
    // A folder is refused as access denied; the reason told is that it is a folder.
    const int open_error = errno;  // a look that fails tells nothing; the open's error stands
    const DWORD attributes = system_call("GetFileAttributesW", INVALID_FILE_ATTRIBUTES,
                                         GetFileAttributesW, name.c_str());
    errno = open_error;
    if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
    return nullptr;
  }
  int error = 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (system_call("GetFileType", DWORD{FILE_TYPE_UNKNOWN}, GetFileType, handle) != FILE_TYPE_DISK) {
    error = EINVAL;
  } else if (!system_call("GetFileInformationByHandle", FALSE, GetFileInformationByHandle, handle,
                          &info)) {
    set_errno_from(GetLastError());
    error = errno;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = EISDIR;
  } else if (creating && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = refused_link_error;
  } else if (creating && info.nNumberOfLinks > 1) {
    error = EEXIST;
  } else if (creating) {
    error = link_error_of(handle, name);
    if (error == 0 && made == nullptr &&
        !system_call("SetEndOfFile", FALSE, SetEndOfFile, handle)) {
      set_errno_from(GetLastError());
      error = errno;
    }
  }
  std::FILE* file = nullptr;
  if (error == 0) {
    const int flags = (access & GENERIC_WRITE) != 0 ? _O_BINARY : _O_BINARY | _O_RDONLY;
    const int fd = system_call("_open_osfhandle", -1, _open_osfhandle,
                               reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
      error = errno != 0 ? errno : EMFILE;
      CloseHandle(handle);
    } else {
      file = system_call("_fdopen", static_cast<std::FILE*>(nullptr), _fdopen, fd, mode);
      if (file == nullptr) {
        error = errno != 0 ? errno : ENOMEM;
        _close(fd);
      }
    }
  } else {
    CloseHandle(handle);
  }
  if (file == nullptr) {
    // A file made here and then not used must not stay behind as if it held a copy.
    if (made_here) DeleteFileW(name.c_str());
    errno = error;
  } else if (made != nullptr) {
    *made = made_here;
  }
  return file;
}

HANDLE handle_of(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

}  // namespace

void set_broken_disk_error() {
  SetLastError(ERROR_IO_DEVICE);
  errno = EIO;
}

void fail_writes_past_file_size_limit() {}

bool system_path_of(const std::string& path, system_path* resolved) {
  return wide_path(path, &resolved->wide) && unless_out_of_memory(false, [&] {
           resolved->name = path;
           return true;
         });
}

// The name of `file` is `path`'s, and a name in its folder is made whole as the folder is: the
// suffix goes on as it stands.
bool path_beside(const std::string&, const system_path& file, bool, const char* suffix,
                 system_path* beside) {
  return unless_out_of_memory(false, [&] {
    beside->name = file.name + suffix;
    beside->wide = file.wide;
    for (const char* c = suffix; *c != '\0'; ++c) beside->wide.push_back(static_cast<wchar_t>(*c));
    return true;
  });
}

bool follow_links(const std::string& path, system_path* file, bool* linked) {
  *linked = false;
  return system_path_of(path, file);
}

namespace {

// Whether this process may write `path`, which it holds open for reading, and no other program
// keeps it from doing so; `info` is the file's information on that handle. A read-only file is
// refused (EACCES), as Windows refuses to write it, also where Wine would let root write it. An
// open for writing that shares everything shows the rest: a file that the player may not write
// is refused (EACCES), and one that another program holds while letting nobody write it is locked
// (target_locked_error). Sharing everything, that open takes from no other program
// anything that a save asks for, such as the C library's fopen, which shares reading and writing;
// only a program that opens the file then while itself letting nobody write it is refused, for
// that moment, as any writer would refuse it.
bool may_write(const system_path& path, const BY_HANDLE_FILE_INFORMATION& info) {
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return false;
  }
  const HANDLE handle = system_call(
      "CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, path.wide.c_str(), DWORD{GENERIC_WRITE},
      DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}, nullptr, DWORD{OPEN_EXISTING},
      DWORD{FILE_ATTRIBUTE_NORMAL}, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  const DWORD refusal = GetLastError();
  set_errno_from(refusal);
  if (refusal == ERROR_SHARING_VIOLATION) errno = target_locked_error;
  return false;
}

}  // namespace

std::FILE* open_file_to_replace(const system_path& path) {
  // Opened first, for reading and sharing everything, so that what it is (a folder, a device) is
  // told as for any open; then whether it may be written. No open here lets other programs do
  // less than they may: they may read and write General.con meanwhile, and delete or replace it
  // where Windows lets them (ReplaceFile, a rename with POSIX semantics, a program on the Linux
  // side of Wine); check_file_unchanged then sees it. A writer that shares reading and writing,
  // as fopen does, is not seen here: its save in place is seen by the size and last write time,
  // and while it holds the file the rename fails (Windows replaces no open file).
  DWORD refusal = ERROR_SUCCESS;
  std::FILE* file =
      open_stream(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false,
                  "rb", nullptr, &refusal);
  if (file == nullptr) {
    // Held by a program that lets nobody read it, as a writer does that shares nothing.
    if (refusal == ERROR_SHARING_VIOLATION) errno = target_locked_error;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!system_call("GetFileInformationByHandle", FALSE, GetFileInformationByHandle, handle_of(file),
                   &info)) {
    set_errno_from(GetLastError());
  } else if (may_write(path, info)) {
    return file;
  }
  const int error = errno;
  std::fclose(file);
  errno = error;
  return nullptr;
}

file_check check_no_writer_came(std::FILE*) {
  return file_check::unchanged;
}

bool open_file_blocks_replacement() {
  return true;
}

namespace {

// Not yet in every Windows SDK: the flag that makes a waitable timer wake on time rather than on
// the system's tick (Windows 10 1803 and later).
constexpr DWORD high_resolution_timer = 0x00000002;

}  // namespace

void pause_before_retry(unsigned milliseconds) {
  if (failed_by_hook("Sleep")) return;
  // Sleep wakes on the system's timer tick, 15.6 ms on most machines, where a writer is looked
  // for every 2 ms; a high-resolution timer keeps the pause near what was asked. One serves the
  // whole run, which pauses in one thread. Where none is to be had (an older Windows), Sleep does.
  static const HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, high_resolution_timer, TIMER_ALL_ACCESS);
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100 ns
  if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
      WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
    return;
  }
  Sleep(milliseconds);
}

std::FILE* open_file_for_reading(const system_path& path) {
  return open_stream(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false, "rb");
}

std::FILE* create_file_for_writing(const system_path& path) {
  // No sharing but for deletion: while this run writes the copy and puts it in place, another run
  // on the profile cannot open it, and this run can still rename or delete it by its path. A copy
  // left by a run that has ended has no handle open and is reused.
  return open_stream(path, GENERIC_READ | GENERIC_WRITE | kept_traits_access(), FILE_SHARE_DELETE,
                     true, "wb");
}

std::FILE* open_file_for_adding(const system_path& path, bool* created) {
  // Others may read it meanwhile, but no other run adds to it or empties it.
  *created = false;
  return open_stream(path, GENERIC_READ | GENERIC_WRITE | kept_traits_access(),
                     FILE_SHARE_READ | FILE_SHARE_DELETE, true, "r+b", created);
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(LLONG_MAX)) {
    errno = EINVAL;
    return false;
  }
  return system_call("_fseeki64", -1, _fseeki64, file, static_cast<long long>(offset), SEEK_SET) ==
         0;
}

bool truncate_file(std::FILE* file, std::uint64_t size) {
  if (system_call("fflush", EOF, std::fflush, file) != 0) return false;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  const HANDLE handle = handle_of(file);
  if (!system_call("SetFilePointerEx", FALSE, SetFilePointerEx, handle, at,
                   static_cast<PLARGE_INTEGER>(nullptr), DWORD{FILE_BEGIN}) ||
      !system_call("SetEndOfFile", FALSE, SetEndOfFile, handle)) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool keep_file_attributes(std::FILE* copy, std::FILE* original) {
  return keep_file_traits(handle_of(original), handle_of(copy));
}

namespace {

bool read_handle_state(HANDLE handle, file_state* state) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!system_call("GetFileInformationByHandle", FALSE, GetFileInformationByHandle, handle,
                   &info)) {
    set_errno_from(GetLastError());
    return false;
  }
  *state = file_state_of(info);
  return true;
}

}  // namespace

bool read_file_state(std::FILE* file, file_state* state) {
  return read_handle_state(handle_of(file), state);
}

file_check check_file_unchanged(const system_path& path, const file_state& before) {
  // No access but to the file's attributes, which no program's sharing mode refuses.
  const HANDLE named = system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW,
                                   path.wide.c_str(), DWORD{FILE_READ_ATTRIBUTES},
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return file_check::changed;
    set_errno_from(error);
    return file_check::failed;
  }
  file_state now;
  const bool read = read_handle_state(named, &now);
  CloseHandle(named);
  if (!read) return file_check::failed;
  return now == before ? file_check::unchanged : file_check::changed;
}

bool flush_file_to_disk(std::FILE* file) {
  if (system_call("fflush", EOF, std::fflush, file) != 0) return false;
  if (!system_call("FlushFileBuffers", FALSE, FlushFileBuffers, handle_of(file))) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

namespace {

// Asks for the folder's entries, a new name among them, to be on the disk. Windows documents no
// call for it; a folder opened with backup semantics and flushed is one where the system takes
// it (Wine makes it an fsync of the folder, and MOVEFILE_WRITE_THROUGH does nothing there).
// Where Windows refuses the open or the flush (ERROR_ACCESS_DENIED, ERROR_INVALID_FUNCTION,
// ERROR_INVALID_PARAMETER) no stronger barrier exists. Like a folder that cannot be synced on
// POSIX systems, no failure here makes the replacement, which has happened, a failed one.
// Returns the error of the open or the flush, 0 when both went well.
DWORD flush_folder(const std::wstring& folder) {
  const HANDLE handle = system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW,
                                    folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  const DWORD error =
      system_call("FlushFileBuffers", FALSE, FlushFileBuffers, handle) ? 0 : GetLastError();
  CloseHandle(handle);
  return error;
}

}  // namespace

bool replace_file(const system_path& from, const system_path& to,
                  const std::function<bool()>& last_look) {
  // Windows never replaces a file that a program holds open, whatever sharing it allowed: the
  // rename fails and changes nothing. Such a hold is mostly a moment's (another run that opened
  // General.con and was then refused its copy, a virus scanner, a program's save), so the rename
  // is tried again, as a writer is waited for at the start (files.h), before the failure stands.
  for (unsigned waited_ms = 0;;) {
    if (last_look && !last_look()) return false;
    if (system_call("MoveFileExW", FALSE, MoveFileExW, from.wide.c_str(), to.wide.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = GetLastError();
    const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!held || waited_ms >= hold_wait_ms) {
      // This run may write the file (open_file_to_replace) and make files beside it (the copy):
      // a refusal that lasts is another program's hold.
      set_errno_from(error);
      if (held) errno = target_held_error;
      return false;
    }
    waited_ms += pause_and_count(hold_poll_ms);
  }
}

void sync_folder_of(const system_path& file) {
  // Without memory for the folder's name, the rename is on its way to the disk all the same.
  unless_out_of_memory(false, [&] {
    flush_folder(folder_of(file.wide));
    return true;
  });
}

bool flush_folder_to_disk(const system_path& file) {
  return unless_out_of_memory(false, [&] {
    const DWORD error = flush_folder(folder_of(file.wide));
    if (error == 0 || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_INVALID_PARAMETER) {
      return true;
    }
    set_errno_from(error);
    return false;
  });
}

bool remove_file(const system_path& path) {
  if (!system_call("DeleteFileW", FALSE, DeleteFileW, path.wide.c_str())) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool list_folders(const std::string& path, std::vector<std::string>* names) {
  std::wstring pattern;
  if (!unless_out_of_memory(false, [&] { return wide_path(path + "*", &pattern); })) return false;
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      system_call("FindFirstFileW", INVALID_HANDLE_VALUE, FindFirstFileW, pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return false;
  }
  const bool listed = unless_out_of_memory(false, [&] {
    do {
      const std::wstring_view wide = entry.cFileName;
      std::string name;
      // A name that UTF-8 cannot hold (a lone surrogate) could not be opened by its UTF-8 path.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && wide != L"." &&
          wide != L".." && to_utf8(wide, WC_ERR_INVALID_CHARS, &name)) {
        names->push_back(name);
      }
    } while (system_call("FindNextFileW", FALSE, FindNextFileW, search, &entry));
    // A listing cut short is never taken for the whole.
    const DWORD error = GetLastError();
    if (error == ERROR_NO_MORE_FILES) return true;
    set_errno_from(error);
    return false;
  });
  FindClose(search);
  return listed;
}

bool path_exists(const system_path& path) {
  if (system_call("GetFileAttributesW", INVALID_FILE_ATTRIBUTES, GetFileAttributesW,
                  path.wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  set_errno_from(GetLastError());
  return false;
}

bool system_file_name(const std::string& path, std::string* name) {
  return unless_out_of_memory(false, [&] {
    *name = path;
    return true;
  });
}
