// The opens of a file on POSIX systems: descriptors opened without waiting and wrapped in C
// streams, the file to be replaced under its read lease and the copy under its lock.
#include "file_opens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"
#include "posix_copy_lock.h"
#include "posix_read_lease.h"
#include "posix_regular_file.h"
#include "system_calls.h"

namespace {

// Only a regular file is a file here. A folder opens for reading on POSIX but not on Windows,
// and a pipe or a device would block the open or the reading for good: both are refused before
// anything waits for them. A file to be written is emptied only once it is known to be a file of
// its own, never through a link to another one (a link to General.con would empty it), and once
// it is locked as this run's copy. A file to be replaced (`to_replace`, opened for reading only,
// which its lease needs) must have a write permission bit, also for root, and be writable. A file
// to be added to (`appending`) is made or taken and locked as a copy is, but not emptied.
std::FILE* open_regular(const system_path& path, int flags, const char* mode,
                        bool to_replace = false, bool* made = nullptr) {
  const std::string& native = path.native;
  const bool creating = (flags & O_CREAT) != 0;
  const bool appending = made != nullptr;
  if (to_replace) forget_read_lease();
  for (int attempt = 1;; ++attempt) {
    bool made_here = false;
    const int fd = creating ? open_copy(native, flags | O_NONBLOCK | O_NOFOLLOW, &made_here)
                            : system_call("open", -1, ::open, native.c_str(), flags | O_NONBLOCK);
    if (fd < 0) {
      // O_NOFOLLOW's refusal of a link at the end of the path, a single one, is told as such.
      const int error = errno;
      struct stat link;
      const bool a_link = creating && error == ELOOP &&
                          system_call("lstat", -1, ::lstat, native.c_str(), &link) == 0 &&
                          S_ISLNK(link.st_mode);
      errno = a_link ? refused_link_error : error;
      return nullptr;
    }
    struct stat info;
    bool refused = false;
    int error = 0;
    if (system_call("fstat", -1, ::fstat, fd, &info) != 0) {
      error = errno;
    } else if (const int kind_error = irregular_file_error(info.st_mode); kind_error != 0) {
      refused = true;
      error = kind_error;
    } else if (creating && info.st_nlink > 1) {
      refused = true;
      error = EEXIST;
    } else if (to_replace && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      error = EACCES;
    } else if (to_replace && system_call("access", -1, ::access, native.c_str(), W_OK) != 0) {
      error = errno;
    } else if (to_replace) {
      error = take_read_lease(fd);
    } else if (creating) {
      switch (lock_copy(fd, native, info)) {
        case copy_lock::taken:
          break;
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
    if (error == 0) {
      const int status_flags = system_call("fcntl", -1, ::fcntl, fd, F_GETFL);
      if (status_flags < 0 ||
          system_call("fcntl", -1, ::fcntl, fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0 ||
          (creating && !appending && system_call("ftruncate", -1, ::ftruncate, fd, 0) != 0)) {
        error = errno;
      }
    }
    std::FILE* file =
        error == 0 ? system_call("fdopen", static_cast<std::FILE*>(nullptr), ::fdopen, fd, mode)
                   : nullptr;
    if (file == nullptr) {
      if (error == 0) error = errno;
      close(fd);
      // A file made here and then not used must not stay behind as if it held a copy.
      if (made_here && !refused) unlink(native.c_str());
      errno = error;
    } else if (appending) {
      *made = made_here;
    }
    return file;
  }
}

}  // namespace

std::FILE* open_file_to_replace(const system_path& path) {
  return open_regular(path, O_RDONLY | O_NOFOLLOW, "rb", true);
}

std::FILE* open_file_for_reading(const system_path& path) {
  return open_regular(path, O_RDONLY, "rb");
}

std::FILE* create_file_for_writing(const system_path& path) {
  return open_regular(path, O_WRONLY | O_CREAT, "wb");
}

std::FILE* open_file_for_adding(const system_path& path, bool* created) {
  *created = false;
  return open_regular(path, O_RDWR | O_CREAT, "r+b", false, created);
}
