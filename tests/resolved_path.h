// A path in the system's form for a test, made as a run makes one (system_path_of) before it hands
// the path to the file calls, so that a test calls them as the tool does.
#ifndef QUORVANE_TESTS_RESOLVED_PATH_H_
#define QUORVANE_TESTS_RESOLVED_PATH_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files.h"

/// The place of a test whose paths are the system's own (a Unix path, or on Windows any): no place
/// is chosen, which leaves every path that is no drive path as it stands.
inline const game_drives no_place{};

/// `path` (in the game's form, found where `drives` leads) in the system's form. A path that cannot
/// be made so fails the test that asked for it, and the calls then meet an empty path, which names
/// no file.
inline system_path resolved(const std::string& path, const game_drives& drives = no_place) {
  system_path file;
  EXPECT_TRUE(system_path_of(drives, path, &file)) << path << ": errno " << errno;
  return file;
}

#endif  // QUORVANE_TESTS_RESOLVED_PATH_H_
