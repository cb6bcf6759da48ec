#include "system_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "temp_dir.h"
#include "wine_prefix_sample.h"

namespace {

// Each resolution of a game's path, and what the system's calls would take for the file of
// `path` (`native`), which is also the name that texts show.
const struct {
  const char* name;
  std::function<bool(const game_drives&, const std::string& path, std::string* native)> resolve;
} resolutions[] = {
    {"system_path_of",
     [](const game_drives& drives, const std::string& path, std::string* native) {
       system_path file;
       const bool made = system_path_of(drives, path, &file);
       EXPECT_EQ(file.name, made ? file.native : path) << "a failure names the path as given";
       *native = file.native;
       return made;
     }},
    {"path_beside",
     [](const game_drives& drives, const std::string& path, std::string* native) {
       system_path file;
       file.name = file.native = "/elsewhere/x";
       system_path beside;
       const bool made = path_beside(drives, path, file, false, ".tmp", &beside);
       if (made) {
         EXPECT_EQ(beside.name, beside.native);
       }
       *native = beside.native;
       return made;
     }},
};

// Before a place is chosen a drive path leads nowhere: an empty prefix would put the drives at the
// file system's root, and a file opened then would be another one than the game's.
TEST(SystemPath, DrivePathIsRefusedWhileNoPlaceIsChosen) {
  for (const auto& resolution : resolutions) {
    SCOPED_TRACE(resolution.name);
    for (const char* path :
         {"C:\\users\\bob\\Documents\\Battlefield 2\\Profiles\\0002\\General.con", "c:/users",
          "\\\\?\\C:\\users"}) {
      SCOPED_TRACE(path);
      std::string native = "unset";
      errno = 0;
      EXPECT_FALSE(resolution.resolve(game_drives{}, path, &native)) << "resolved as " << native;
      EXPECT_EQ(errno, no_place_chosen_error);
      EXPECT_EQ(native, "") << "a refused path leaves nothing that a call would open";
    }
  }
}

// A path that is no drive path needs no place, and one chosen takes a drive path into its prefix.
TEST(SystemPath, OtherPathsAndChosenPlacesResolve) {
  temp_dir dir;
  const game_drives chosen = prefix_with_drive_c(dir.path);
  const struct {
    game_drives drives;
    std::string path;
    std::string native;  // of the file itself; path_beside's in /elsewhere
  } cases[] = {
      {game_drives{}, "/tmp/x/0002\\General.con", "/tmp/x/0002/General.con"},
      {game_drives{}, "C:relative\\x", "C:relative/x"},
      {chosen, "C:\\General.con", dir.path + "/dosdevices/c:/General.con"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    for (const auto& resolution : resolutions) {
      SCOPED_TRACE(resolution.name);
      std::string native;
      ASSERT_TRUE(resolution.resolve(c.drives, c.path, &native)) << "errno " << errno;
      const std::string last = c.native.substr(c.native.rfind('/') + 1);
      EXPECT_EQ(native, resolution.name == std::string("path_beside")
                            ? "/elsewhere/" + last + ".tmp"
                            : c.native);
    }
  }
}

}  // namespace
