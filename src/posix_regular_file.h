// The one rule for which files the POSIX build reads: regular files only. A folder opens for
// reading on POSIX but not on Windows, and a pipe or a device would make an open or a read wait
// for good, so both are refused before anything waits for them.
#ifndef QUORVANE_POSIX_REGULAR_FILE_H_
#define QUORVANE_POSIX_REGULAR_FILE_H_

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string>

/// Why a file of the kind that `mode` tells is not read: EISDIR for a folder, EINVAL for a pipe,
/// a device or a socket; 0 for a regular file.
inline int irregular_file_error(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : EINVAL;
}

/// Reads the file at `path` (a Unix path) whole into `content`, when it is a regular file of at
/// most `limit` bytes. Its kind is looked at before it is opened, and it is opened without
/// waiting, so that a folder, a pipe or a device is refused before anything could wait for it.
/// False, with errno telling why (irregular_file_error's, EFBIG when it is larger, or the
/// system's), when it is no such file or cannot be read.
bool read_regular_file(const std::string& path, std::size_t limit, std::string* content);

#endif  // QUORVANE_POSIX_REGULAR_FILE_H_
