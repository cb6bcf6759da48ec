// The one rule for which files the POSIX build reads: regular files only. A folder opens for
// reading on POSIX but not on Windows, and a pipe or a device would make an open or a read wait
// for good, so both are refused before anything waits for them.
#ifndef QUORVANE_REGULAR_FILE_POSIX_H_
#define QUORVANE_REGULAR_FILE_POSIX_H_

#include <sys/stat.h>

#include <cerrno>

/// Why a file of the kind that `mode` tells is not read: EISDIR for a folder, EINVAL for a pipe,
/// a device or a socket; 0 for a regular file.
inline int irregular_file_error(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : EINVAL;
}

#endif  // QUORVANE_REGULAR_FILE_POSIX_H_
