// The files on Windows: Win32 handles wrapped in C streams, opened by paths that become UTF-16
// only at the system call (wide_text-win32.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "file_state-win32.h"
#include "files.h"
#include "out_of_memory.h"
#include "system_calls.h"
#include "wide_text-win32.h"

namespace {

// The C library's error numbers for what the file functions report, so that the tool's texts
// name the cause as on every other platform.
void set_errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_NO_UNICODE_TRANSLATION:
      errno = EILSEQ;
      break;
    default:
      errno = EIO;
      break;
  }
}

// `path` as the wide file calls take it, false (errno set) when it cannot be made: the UTF-8 text
// in UTF-16, made whole by the system's own rules for a path (the current drive and folder, "."
// and "..", / and doubled separators, as every call on a plain path applies them), and then given
// the \\?\ form, which no longer limits it to MAX_PATH characters. That form takes a path exactly
// as it stands ("C:\a\\b" names C:\a\b, "\\?\C:\a\\b" no file at all), so only a path that these
// rules have made whole is given it, and a long path means what a short one would. A path that
// has the form already stays as it is, as every call takes it.
bool system_path(const std::string& path, std::wstring* wide) {
  std::wstring given;
  if (!to_utf16(path, MB_ERR_INVALID_CHARS, &given)) {
    set_errno_from(GetLastError());
    return false;
  }
  constexpr std::wstring_view verbatim = L"\\\\?\\";
  if (given.starts_with(verbatim)) {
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

// Opens `path` with the given access and sharing as a binary C stream. Only a file on a disk is
// taken: a pipe or a device is refused before anything reads it. With `creating`, the file is
// made when missing and emptied when it exists, but only when it is a file of its own: a link, or
// a file with a second name, may hold another file's data (a link to General.con would empty
// it), so it is refused and left as it is.
std::FILE* open_stream(const std::string& path, DWORD access, DWORD sharing, bool creating,
                       const char* mode) {
  std::wstring name;
  if (!system_path(path, &name)) return nullptr;
  const HANDLE handle =
      system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, name.c_str(), access, sharing,
                  nullptr, creating ? OPEN_ALWAYS : OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | (creating ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD refusal = GetLastError();
    set_errno_from(refusal);
    // Another run's copy, held without sharing: told as on POSIX systems, where its lock says so,
    // and not taken for a folder the player may not write.
    if (creating && refusal == ERROR_SHARING_VIOLATION) errno = EWOULDBLOCK;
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
  const bool made_here = creating && GetLastError() != ERROR_ALREADY_EXISTS;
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
  } else if (creating && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                          info.nNumberOfLinks > 1)) {
    error = EEXIST;
  } else if (creating && !system_call("SetEndOfFile", FALSE, SetEndOfFile, handle)) {
    set_errno_from(GetLastError());
    error = errno;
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

bool follow_links(const std::string& path, std::string* file) {
  return unless_out_of_memory(false, [&] {
    *file = path;
    return true;
  });
}

namespace {

// The error of an open of `name` with `access` and `sharing`, closed at once; 0 when it opened.
DWORD refusal_of_open(const std::wstring& name, DWORD access, DWORD sharing) {
  const HANDLE handle =
      system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, name.c_str(), access, sharing,
                  nullptr, DWORD{OPEN_EXISTING}, DWORD{FILE_ATTRIBUTE_NORMAL}, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(handle);
  return 0;
}

// Whether this process may write `path` while no other program writes it. An open that shares
// reading but not writing is refused (a sharing violation) while another program has the file
// open for writing: EBUSY then. One for writing is refused while the file is read-only, or held
// by a program that lets nobody write it: EACCES then, as for a file that cannot be written. Each
// lasts a moment, in which another program's open that the moment's sharing excludes is refused
// in turn.
bool may_write_alone(const std::string& path) {
  std::wstring name;
  if (!system_path(path, &name)) return false;
  DWORD refusal = refusal_of_open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (refusal == ERROR_SHARING_VIOLATION) {
    errno = EBUSY;
    return false;
  }
  if (refusal == 0) {
    refusal = refusal_of_open(name, GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }
  if (refusal == 0) return true;
  set_errno_from(refusal);
  return false;
}

}  // namespace

std::FILE* open_file_for_update(const std::string& path) {
  // Opened first, for reading, so that what it is (a folder, a device) is told as for any open;
  // then the look for a writer, which this stream, reading only, does not disturb. Other
  // programs may read and write General.con meanwhile, and delete or replace it where Windows
  // lets them (ReplaceFile, a rename with POSIX semantics, a program on the Linux side of Wine);
  // check_file_unchanged then sees it.
  std::FILE* file = open_stream(
      path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false, "rb");
  if (file != nullptr && !may_write_alone(path)) {
    const int error = errno;
    std::fclose(file);
    errno = error;
    return nullptr;
  }
  return file;
}

file_check check_no_writer_came(std::FILE*) {
  return file_check::unchanged;
}

bool open_file_blocks_replacement() {
  return true;
}

void pause_before_retry(unsigned milliseconds) {
  if (!failed_by_hook("Sleep")) Sleep(milliseconds);
}

std::FILE* open_file_for_reading(const std::string& path) {
  return open_stream(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false, "rb");
}

std::FILE* create_file_for_writing(const std::string& path) {
  // No sharing but for deletion: while this run writes the copy and puts it in place, another run
  // on the profile cannot open it, and this run can still rename or delete it by its path. A copy
  // left by a run that has ended has no handle open and is reused.
  return open_stream(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, true, "wb");
}

bool keep_file_attributes(std::FILE*, std::FILE*) {
  return true;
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

file_check check_file_unchanged(const std::string& path, const file_state& before) {
  std::wstring name;
  if (!system_path(path, &name)) return file_check::failed;
  // No access but to the file's attributes, which no program's sharing mode refuses.
  const HANDLE named = system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, name.c_str(),
                                   DWORD{FILE_READ_ATTRIBUTES},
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

// The folder that holds the file `name` (a whole path, as system_path makes it); a drive's root
// keeps its backslash, as it needs it to name the folder.
std::wstring folder_of(const std::wstring& name) {
  const std::size_t slash = name.rfind(L'\\');
  if (slash == std::wstring::npos) return L".";
  std::wstring folder = name.substr(0, slash);
  if (!folder.empty() && folder.back() == L':') folder.push_back(L'\\');
  return folder;
}

// Asks for the folder's entries, a new name among them, to be on the disk. Windows documents no
// call for it; a folder opened with backup semantics and flushed is one where the system takes
// it (Wine makes it an fsync of the folder, and MOVEFILE_WRITE_THROUGH does nothing there).
// Where Windows refuses the open or the flush (ERROR_ACCESS_DENIED, ERROR_INVALID_FUNCTION,
// ERROR_INVALID_PARAMETER) no stronger barrier exists. Like a folder that cannot be synced on
// POSIX systems, no failure here makes the replacement, which has happened, a failed one.
void flush_folder(const std::wstring& folder) {
  const HANDLE handle = system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW,
                                    folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  system_call("FlushFileBuffers", FALSE, FlushFileBuffers, handle);
  CloseHandle(handle);
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to,
                  const std::function<bool()>& last_look) {
  std::wstring from_name;
  std::wstring to_name;
  if (!system_path(from, &from_name) || !system_path(to, &to_name)) return false;
  // Windows never replaces a file that a program holds open, whatever sharing it allowed: the
  // rename fails and changes nothing. Such a hold is mostly a moment's (another run that opened
  // General.con and was then refused its copy, a virus scanner), so the rename is tried again for
  // about a second before the failure stands.
  for (DWORD pause_ms = 1;; pause_ms *= 2) {
    if (last_look && !last_look()) return false;
    if (system_call("MoveFileExW", FALSE, MoveFileExW, from_name.c_str(), to_name.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || pause_ms > 512) {
      set_errno_from(error);
      return false;
    }
    pause_before_retry(pause_ms);
  }
}

void sync_folder_of(const std::string& file) {
  std::wstring name;
  if (!system_path(file, &name)) return;
  // Without memory for the folder's name, the rename is on its way to the disk all the same.
  unless_out_of_memory(false, [&] {
    flush_folder(folder_of(name));
    return true;
  });
}

bool remove_file(const std::string& path) {
  std::wstring name;
  if (!system_path(path, &name)) return false;
  if (!system_call("DeleteFileW", FALSE, DeleteFileW, name.c_str())) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool list_folders(const std::string& path, std::vector<std::string>* names) {
  std::wstring pattern;
  if (!unless_out_of_memory(false, [&] { return system_path(path + "*", &pattern); })) return false;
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

bool path_exists(const std::string& path) {
  std::wstring name;
  return system_path(path, &name) &&
         system_call("GetFileAttributesW", INVALID_FILE_ATTRIBUTES, GetFileAttributesW,
                     name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool system_file_name(const std::string& path, std::string* name) {
  return unless_out_of_memory(false, [&] {
    *name = path;
    return true;
  });
}
