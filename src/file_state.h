// A file's state, which tells one version of a file from the next, and the answer of a look at
// whether a file is still as it was: what files.h's looks give, and what each platform's own
// reading of a file's information (posix_read_lease.h, win32_file_state.h) fills in, below
// files.h so that those need not include it.
#ifndef QUORVANE_FILE_STATE_H_
#define QUORVANE_FILE_STATE_H_

#include <cstdint>

/// What tells one state of a file from another: which file it is (its volume and its number
/// there), how many names it has, and its size and times. Any write, truncation or replacement
/// of the file gives it another state, but for a write of the same size within the system's
/// timestamp granularity (a few milliseconds at most).
struct file_state {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's own units
  std::int64_t changed = 0;   // the inode's change time on POSIX systems; 0 on Windows
  std::uint64_t names = 1;    // its hard links, counted where the system tells them
  bool operator==(const file_state&) const = default;
};

/// What a look at a file found: that it is as it was, that it changed, or that this could not be
/// told (errno set).
enum class file_check { unchanged, changed, failed };

#endif  // QUORVANE_FILE_STATE_H_
