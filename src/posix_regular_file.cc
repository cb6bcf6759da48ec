#include "posix_regular_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Why a file of `info` is not read: no regular file, or larger than `limit`.
int refusal_of(const struct stat& info, std::size_t limit) {
  if (const int error = irregular_file_error(info.st_mode); error != 0) return error;
  return static_cast<std::size_t>(info.st_size) > limit ? EFBIG : 0;
}

}  // namespace

bool read_regular_file(const std::string& path, std::size_t limit, std::string* content) {
  content->clear();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  if (const int refusal = refusal_of(info, limit); refusal != 0) {
    errno = refusal;
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // Looked at again on the open file, which may not be the one looked at before. A file of
  // /proc tells no size beforehand, so its size counts only as it is read.
  int error = fstat(fd, &info) != 0 ? errno : refusal_of(info, limit);
  char block[64 * 1024];
  while (error == 0) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    content->append(block, static_cast<std::size_t>(got));
    if (content->size() > limit) error = EFBIG;
  }
  close(fd);
  errno = error;
  return error == 0;
}
