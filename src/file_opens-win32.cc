// The opens of a file on Windows: Win32 handles, opened by paths that become UTF-16 only at the
// system call (win32_wide_text.h), wrapped in C streams.
#include "file_opens.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "file_errors.h"
#include "system_calls.h"
#include "win32_copy_name.h"
#include "win32_file_errors.h"
#include "win32_kept_file_traits.h"

// Only a file on a disk is taken: a pipe or a device is refused before anything reads it.

namespace {

// Sets errno for an open of `name` (a copy's, with `copy`) that the system refused with `refusal`.
// A folder is refused as access denied; the reason told is that it is a folder.
void set_open_error(const std::wstring& name, DWORD refusal, bool copy) {
  set_errno_from(refusal);
  if (copy && refusal == ERROR_SHARING_VIOLATION) errno = held_copy_error(name);
  if (refusal == ERROR_CANT_RESOLVE_FILENAME) errno = refused_link_error;
  const int open_error = errno;  // a look that fails tells nothing; the open's error stands
  const DWORD attributes =
      system_call("GetFileAttributesW", INVALID_FILE_ATTRIBUTES, GetFileAttributesW, name.c_str());
  errno = open_error;
  if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
  }
}

// 0 when the open `handle` is a file on a disk, described then by `info`; otherwise the errno
// that refuses it.
int file_kind_error(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  if (system_call("GetFileType", DWORD{FILE_TYPE_UNKNOWN}, GetFileType, handle) != FILE_TYPE_DISK) {
    return EINVAL;
  }
  if (!system_call("GetFileInformationByHandle", FALSE, GetFileInformationByHandle, handle, info)) {
    set_errno_from(GetLastError());
    return errno;
  }
  return (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : 0;
}

// The open `handle`, with `access`, as a binary C stream of `mode`; nullptr (errno set) when it
// cannot be made, the handle then closed.
std::FILE* stream_of(HANDLE handle, DWORD access, const char* mode) {
  const int flags = (access & GENERIC_WRITE) != 0 ? _O_BINARY : _O_BINARY | _O_RDONLY;
  const int fd = system_call("_open_osfhandle", -1, _open_osfhandle,
                             reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    const int error = errno != 0 ? errno : EMFILE;
    CloseHandle(handle);
    errno = error;
    return nullptr;
  }
  std::FILE* file = system_call("_fdopen", static_cast<std::FILE*>(nullptr), _fdopen, fd, mode);
  if (file == nullptr) {
    const int error = errno != 0 ? errno : ENOMEM;
    _close(fd);
    errno = error;
  }
  return file;
}

// An existing file on a disk, `path`, opened with `access` and `sharing` as a stream of `mode`,
// and what it is in `info`; nullptr (errno set) when it cannot be, with the system's refusal of
// the open itself, when it was one, in `open_refusal`.
std::FILE* open_existing(const system_path& path, DWORD access, DWORD sharing, const char* mode,
                         BY_HANDLE_FILE_INFORMATION* info, DWORD* open_refusal = nullptr) {
  const HANDLE handle =
      system_call("CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, path.native.c_str(), access,
                  sharing, nullptr, DWORD{OPEN_EXISTING}, DWORD{FILE_ATTRIBUTE_NORMAL}, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD refusal = GetLastError();
    if (open_refusal != nullptr) *open_refusal = refusal;
    set_open_error(path.native, refusal, false);
    return nullptr;
  }
  if (const int error = file_kind_error(handle, info); error != 0) {
    CloseHandle(handle);
    errno = error;
    return nullptr;
  }
  return stream_of(handle, access, mode);
}

// The copy `path` opened with `access` and `sharing` as a stream of `mode`: made when it is
// missing (`made_here` then), or taken, and `emptied` then, but only when it is a file of its own,
// told on the handle that empties it: a link, or a file with a second name, may hold another
// file's data (a link to General.con would empty it), so it is refused and left as it is. nullptr
// (errno set) when it cannot be had; a file made here and then not used is deleted again, so that
// it never stays behind as if it held a copy.
std::FILE* open_copy_stream(const system_path& path, DWORD access, DWORD sharing, const char* mode,
                            bool emptied, bool* made_here) {
  const std::wstring& name = path.native;
  *made_here = false;
  const HANDLE handle = open_or_create_copy(name, access, sharing, made_here);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD refusal = GetLastError();
    set_open_error(name, refusal, true);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  int error = file_kind_error(handle, &info);
  if (error == 0) error = copy_name_error(handle, info, name);
  if (error == 0 && emptied && !system_call("SetEndOfFile", FALSE, SetEndOfFile, handle)) {
    set_errno_from(GetLastError());
    error = errno;
  }
  std::FILE* file = nullptr;
  if (error == 0) {
    file = stream_of(handle, access, mode);
    if (file == nullptr) error = errno;
  } else {
    CloseHandle(handle);
  }
  if (file == nullptr) {
    if (*made_here) DeleteFileW(name.c_str());
    errno = error;
  }
  return file;
}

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
      "CreateFileW", INVALID_HANDLE_VALUE, CreateFileW, path.native.c_str(), DWORD{GENERIC_WRITE},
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
  BY_HANDLE_FILE_INFORMATION info;
  std::FILE* file =
      open_existing(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    "rb", &info, &refusal);
  if (file == nullptr) {
    // Held by a program that lets nobody read it, as a writer does that shares nothing.
    if (refusal == ERROR_SHARING_VIOLATION) errno = target_locked_error;
    return nullptr;
  }
  if (may_write(path, info)) return file;
  const int error = errno;
  std::fclose(file);
  errno = error;
  return nullptr;
}

std::FILE* open_file_for_reading(const system_path& path) {
  BY_HANDLE_FILE_INFORMATION info;
  return open_existing(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, "rb", &info);
}

std::FILE* create_file_for_writing(const system_path& path) {
  // No sharing but for deletion: while this run writes the copy and puts it in place, another run
  // on the profile cannot open it, and this run can still rename or delete it by its path. A copy
  // left by a run that has ended has no handle open and is reused.
  bool made_here = false;
  return open_copy_stream(path, GENERIC_READ | GENERIC_WRITE | kept_traits_access(),
                          FILE_SHARE_DELETE, "wb", true, &made_here);
}

std::FILE* open_file_for_adding(const system_path& path, bool* created) {
  // Others may read it meanwhile, but no other run adds to it or empties it.
  bool made_here = false;
  std::FILE* file = open_copy_stream(path, GENERIC_READ | GENERIC_WRITE | kept_traits_access(),
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, "r+b", false, &made_here);
  *created = file != nullptr && made_here;
  return file;
}
