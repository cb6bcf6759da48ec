// The copy's lock, an flock of the open copy, and the open that makes or takes the copy.
#include "posix_copy_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "system_calls.h"

int open_copy(const std::string& native, int flags, bool* made_here) {
  for (int attempt = 1;; ++attempt) {
    int fd = system_call("open", -1, ::open, native.c_str(), flags | O_EXCL, 0666);
    *made_here = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
    fd = system_call("open", -1, ::open, native.c_str(), flags & ~O_CREAT);
    // Gone between the two opens, put in place by another run: this run makes its own.
    if (fd >= 0 || errno != ENOENT || attempt == copy_attempts) return fd;
  }
}

copy_lock lock_copy(int fd, const std::string& native, const struct stat& info) {
  if (system_call("flock", -1, ::flock, fd, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? copy_lock::held : copy_lock::failed;
  }
  struct stat named;
  if (system_call("lstat", -1, ::lstat, native.c_str(), &named) != 0) {
    return errno == ENOENT ? copy_lock::moved : copy_lock::failed;
  }
  const bool same = named.st_dev == info.st_dev && named.st_ino == info.st_ino;
  return same ? copy_lock::taken : copy_lock::moved;
}
