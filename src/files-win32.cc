// The files on Windows: the streams that file_opens-win32.cc opens, looked at, synced, put in
// place of another and deleted, and the folders listed, by paths that become UTF-16 only at the
// system call (win32_wide_text.h).
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "files.h"
#include "out_of_memory.h"
#include "system_calls.h"
#include "win32_file_errors.h"
#include "win32_file_state.h"
#include "win32_kept_file_traits.h"
#include "win32_stream_handle.h"
#include "win32_whole_path.h"
#include "win32_wide_text.h"

void set_broken_disk_error() {
  SetLastError(ERROR_IO_DEVICE);
  errno = EIO;
}

void fail_writes_past_file_size_limit() {}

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
                                   path.native.c_str(), DWORD{FILE_READ_ATTRIBUTES},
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
    if (system_call("MoveFileExW", FALSE, MoveFileExW, from.native.c_str(), to.native.c_str(),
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
    flush_folder(folder_of(file.native));
    return true;
  });
}

bool flush_folder_to_disk(const system_path& file) {
  return unless_out_of_memory(false, [&] {
    const DWORD error = flush_folder(folder_of(file.native));
    if (error == 0 || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_INVALID_PARAMETER) {
      return true;
    }
    set_errno_from(error);
    return false;
  });
}

bool remove_file(const system_path& path) {
  if (!system_call("DeleteFileW", FALSE, DeleteFileW, path.native.c_str())) {
    set_errno_from(GetLastError());
    return false;
  }
  return true;
}

bool list_folders(const system_path& path, std::vector<std::string>* names) {
  std::wstring pattern;
  if (!unless_out_of_memory(false, [&] {
        pattern = path.native + L"*";
        return true;
      })) {
    return false;
  }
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
                  path.native.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  set_errno_from(GetLastError());
  return false;
}
