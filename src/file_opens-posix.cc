// The opens of a file on POSIX systems: descriptors opened without waiting and wrapped in C
// streams, the file to be replaced under its read lease and the copy under its lock.
#include "file_opens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_errors.h"
#include "posix_copy_lock.h"
#include "posix_read_lease.h"
#include "posix_regular_file.h"
#include "system_calls.h"

// Only a regular file is a file here. A folder opens for reading on POSIX but not on Windows, and
// a pipe or a device would block the open or the reading for good: every open is made without
// waiting, and such a file is refused before anything waits for it.

namespace {

// Closes `fd` of an open that failed with `error`, which errno then holds. A copy made by that open
// (`made`, its path) is deleted again: it must not stay behind as if it held a copy.
std::FILE* give_up(int fd, int error, const char* made = nullptr) {
  close(fd);
  if (made != nullptr) unlink(made);
  errno = error;
  return nullptr;
}

// `fd` as a C stream of `mode`, once it has left the mode that kept its open from waiting and,
// `emptied`, been cut to nothing; nullptr (errno set) when any of that fails, `fd` still open.
std::FILE* stream_of(int fd, const char* mode, bool emptied = false) {
  const int status_flags = system_call("fcntl", -1, ::fcntl, fd, F_GETFL);
  if (status_flags < 0 ||
      system_call("fcntl", -1, ::fcntl, fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0 ||
      (emptied && system_call("ftruncate", -1, ::ftruncate, fd, 0) != 0)) {
    return nullptr;
  }
  return system_call("fdopen", static_cast<std::FILE*>(nullptr), ::fdopen, fd, mode);
}

// An existing regular file `native` opened for reading with `flags`, and what it is in `info`; -1
// (errno set) when it cannot be opened or is no regular file.
int open_existing(const std::string& native, int flags, struct stat* info) {
  const int fd = system_call("open", -1, ::open, native.c_str(), flags | O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (system_call("fstat", -1, ::fstat, fd, info) != 0) {
    give_up(fd, errno);
    return -1;
  }
  if (const int kind_error = irregular_file_error(info->st_mode); kind_error != 0) {
    give_up(fd, kind_error);
    return -1;
  }
  return fd;
}

// The copy `native` opened with `flags` (its access) and locked as this run's: made when it is
// missing (`made_here` then), or a copy left by a run that has ended. It is never reached through
// a link, and it is taken only when it is a regular file of its own, since a link or a second
// name may hold another file's data (a link to General.con would empty it). -1 (errno set) when
// it cannot be had; what another run holds, or what is no copy of its own, is left as it is.
int take_copy(const std::string& native, int flags, bool* made_here) {
  for (int attempt = 1;; ++attempt) {
    *made_here = false;
    const int fd = open_copy(native, flags | O_CREAT | O_NONBLOCK | O_NOFOLLOW, made_here);
    if (fd < 0) {
      // O_NOFOLLOW's refusal of a link at the end of the path, a single one, is told as such.
      const int error = errno;
      struct stat link;
      const bool a_link = error == ELOOP &&
                          system_call("lstat", -1, ::lstat, native.c_str(), &link) == 0 &&
                          S_ISLNK(link.st_mode);
      errno = a_link ? refused_link_error : error;
      return -1;
    }
    struct stat info;
    bool refused = false;
    int error = 0;
    if (system_call("fstat", -1, ::fstat, fd, &info) != 0) {
      error = errno;
    } else if (const int kind_error = irregular_file_error(info.st_mode); kind_error != 0) {
      refused = true;
      error = kind_error;
    } else if (info.st_nlink > 1) {
      refused = true;
      error = EEXIST;
    } else {
      switch (lock_copy(fd, native, info)) {
        case copy_lock::taken:
          return fd;
        case copy_lock::moved:
          if (attempt < copy_attempts) {
            close(fd);
            continue;
          }
          [[fallthrough]];
        case copy_lock::held:
          refused = true;  // another run's copy: it stays as it is
          error = EWOULDBLOCK;
          break;
        case copy_lock::failed:
          error = errno;
          break;
      }
    }
    give_up(fd, error, *made_here && !refused ? native.c_str() : nullptr);
    return -1;
  }
}

// The copy `native` taken (take_copy) with `flags` as a stream of `mode`, emptied with `emptied`.
std::FILE* open_copy_stream(const std::string& native, int flags, const char* mode, bool emptied,
                            bool* made_here) {
  const int fd = take_copy(native, flags, made_here);
  if (fd < 0) return nullptr;
  std::FILE* file = stream_of(fd, mode, emptied);
  if (file == nullptr) give_up(fd, errno, *made_here ? native.c_str() : nullptr);
  return file;
}

}  // namespace

// Opened for reading only, which the lease needs, once it is known to have a write permission
// bit, also for root, and to be writable.
std::FILE* open_file_to_replace(const system_path& path) {
  const std::string& native = path.native;
  forget_read_lease();
  struct stat info;
  const int fd = open_existing(native, O_NOFOLLOW, &info);
  if (fd < 0) return nullptr;
  int error = 0;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    error = EACCES;
  } else if (system_call("access", -1, ::access, native.c_str(), W_OK) != 0) {
    error = errno;
  } else {
    error = take_read_lease(fd);
  }
  std::FILE* file = error == 0 ? stream_of(fd, "rb") : nullptr;
  return file != nullptr ? file : give_up(fd, error != 0 ? error : errno);
}

std::FILE* open_file_for_reading(const system_path& path) {
  struct stat info;
  const int fd = open_existing(path.native, 0, &info);
  if (fd < 0) return nullptr;
  std::FILE* file = stream_of(fd, "rb");
  return file != nullptr ? file : give_up(fd, errno);
}

std::FILE* create_file_for_writing(const system_path& path) {
  bool made_here = false;
  return open_copy_stream(path.native, O_WRONLY, "wb", true, &made_here);
}

// Made or taken and locked as a copy is, but not emptied.
std::FILE* open_file_for_adding(const system_path& path, bool* created) {
  bool made_here = false;
  std::FILE* file = open_copy_stream(path.native, O_RDWR, "r+b", false, &made_here);
  *created = file != nullptr && made_here;
  return file;
}
