#include "wine_paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "failing_calls.h"
#include "temp_dir.h"
#include "wine_prefix_sample.h"

namespace {

TEST(WinePaths, MapsDrivePathsIntoThePrefixAndKeepsOthersAsTheyStand) {
  const struct {
    const char* game_path;
    const char* unix_path;
    std::size_t matched_from;
  } cases[] = {
      {"C:\\users\\bob\\Documents\\Battlefield 2\\Profiles\\",
       "/pfx/dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles/", 18},
      {"D:\\Games", "/pfx/dosdevices/d:/Games", 18},
      {"z:\\home", "/pfx/dosdevices/z:/home", 18},
      {"C:\\Docs\\\\Battlefield 2", "/pfx/dosdevices/c:/Docs/Battlefield 2", 18},
      {"C:\\", "/pfx/dosdevices/c:/", 18},
      // "." and ".." by the name alone, as Windows takes them, and never above the drive's root.
      {"C:\\users\\nobody\\..\\bob\\Documents", "/pfx/dosdevices/c:/users/bob/Documents", 18},
      {"C:\\..\\..\\..\\..\\..\\x\\Documents", "/pfx/dosdevices/c:/x/Documents", 18},
      {"C:\\a\\.\\b\\.\\..\\..\\", "/pfx/dosdevices/c:/", 18},
      {"C:\\a\\..", "/pfx/dosdevices/c:/", 18},
      {"C:\\a\\\\..\\b/../c\\.", "/pfx/dosdevices/c:/c", 18},
      {"C:\\..x\\.y", "/pfx/dosdevices/c:/..x/.y", 18},
      {"\\Battlefield 2\\Profiles\\", "/Battlefield 2/Profiles/", 24},
      {"/tmp/x/0002\\General.con", "/tmp/x/0002/General.con", 23},
      // A name before a separator loses one final dot, the last name every final dot and space.
      {"C:\\users\\bob\\Documents.\\x", "/pfx/dosdevices/c:/users/bob/Documents/x", 18},
      {"C:\\users\\Documents..\\x", "/pfx/dosdevices/c:/users/Documents./x", 18},
      {"C:\\users\\Sp .\\Sp \\x. .", "/pfx/dosdevices/c:/users/Sp /Sp /x", 18},
      {"C:\\a\\General.con. . ", "/pfx/dosdevices/c:/a/General.con", 18},
      {"C:\\a\\. \\x", "/pfx/dosdevices/c:/a/. /x", 18},
      {"C:\\a\\...", "/pfx/dosdevices/c:/a/", 18},
      // Forward slashes are separators too.
      {"C:/users/bob/Documents/", "/pfx/dosdevices/c:/users/bob/Documents/", 18},
      {"C:/users\\bob/..//Documents.", "/pfx/dosdevices/c:/users/Documents", 18},
      // After \\?\ or \??\ a drive path is taken as written, separated by backslashes alone.
      {"\\\\?\\C:\\users\\Documents.\\x.", "/pfx/dosdevices/c:/users/Documents./x.", 18},
      {"\\??\\d:\\users\\Sp \\", "/pfx/dosdevices/d:/users/Sp /", 18},
      {"\\\\?\\C:", "/pfx/dosdevices/c:", 18},
      {"\\\\?\\C:\\..\\..\\x", "/pfx/dosdevices/c:/x", 18},
      {"C:relative\\x", "C:relative/x", 12},
      {"1:\\x", "1:/x", 4},
      {"\\\\server\\share", "//server/share", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game_path);
    std::size_t matched_from = 0;
    EXPECT_EQ(unix_path_for("/pfx", c.game_path, &matched_from), c.unix_path);
    EXPECT_EQ(matched_from, c.matched_from);
  }
}

// A documents folder is looked for only through a drive's link in the prefix: anything else would
// be found relative to the working folder, or from the file system's root.
TEST(WinePaths, OnlyADrivePathIsTakenForADocumentsFolder) {
  const struct {
    const char* game_path;
    bool refused;
  } cases[] = {
      {"C:\\users\\bob\\Documents\\Battlefield 2\\Profiles\\", false},
      {"c:/users/bob/Documents/Battlefield 2/Profiles/", false},
      {"C:\\users\\bob\\Documents.\\Battlefield 2\\Profiles\\", false},
      {"C:\\users\\..\\..\\Documents\\Battlefield 2\\Profiles\\", false},
      {"\\\\?\\C:\\users\\bob\\Documents.\\Battlefield 2\\Profiles\\", false},
      {"\\??\\C:\\users\\bob\\Documents\\Battlefield 2\\Profiles\\", false},
      {"C:\\users\\...\\Battlefield 2\\Profiles\\", true},    // "..." becomes ".."
      {"C:\\users\\....\\Battlefield 2\\Profiles\\", false},  // "...." becomes "..."
      {"\\\\?\\C:\\users\\..\\Battlefield 2\\Profiles\\", true},
      {"\\\\?\\C:\\users\\.\\Battlefield 2\\Profiles\\", true},
      {"\\\\?\\C:\\users\\\\Battlefield 2\\Profiles\\", true},
      {"\\\\?\\C:\\users/bob\\Battlefield 2\\Profiles\\", true},
      {"\\\\?\\C:users\\Battlefield 2\\Profiles\\", true},
      {"\\\\?\\UNC\\server\\share\\Battlefield 2\\Profiles\\", true},
      {"\\\\server\\share\\Battlefield 2\\Profiles\\", true},
      {"//server/share/Battlefield 2/Profiles/", true},
      {"\\\\.\\C:\\users\\Battlefield 2\\Profiles\\", true},
      {"/home/bob/Documents\\Battlefield 2\\Profiles\\", true},
      {"\\users\\bob\\Battlefield 2\\Profiles\\", true},
      {"Documents\\Battlefield 2\\Profiles\\", true},
      {"C:Documents\\Battlefield 2\\Profiles\\", true},
      {"1:\\Documents\\Battlefield 2\\Profiles\\", true},
      {"\\Battlefield 2\\Profiles\\", true},  // an empty value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game_path);
    const char* const refusal = drive_path_refusal(c.game_path);
    EXPECT_EQ(refusal != nullptr, c.refused) << (refusal != nullptr ? refusal : "");
  }
}

// Whatever names a drive path holds, and however they are separated, it stays below its drive's
// link, with no "." or ".." left for the system to climb by.
TEST(WinePaths, NoDrivePathLeadsOutOfThePrefix) {
  const char* const names[] = {"..", ".", "...", "a.", " ", "", ".. ", "b"};
  const char* const starts[] = {"C:\\", "C:/", "\\\\?\\C:\\", "\\??\\C:\\"};
  const char* const separators[] = {"\\", "/"};
  int looked_at = 0;
  for (const char* start : starts) {
    for (const char* first : names) {
      for (const char* second : names) {
        for (const char* third : names) {
          for (const char* separator : separators) {
            const std::string path = std::string(start) + first + separator + second + separator +
                                     third + separator + "x";
            if (drive_path_refusal(path) != nullptr) continue;
            ++looked_at;
            std::size_t matched_from = 0;
            const std::string unix_path = unix_path_for("/pfx", path, &matched_from);
            SCOPED_TRACE(path + " -> " + unix_path);
            EXPECT_TRUE(unix_path.starts_with("/pfx/dosdevices/c:/"));
            EXPECT_EQ(matched_from, 18U);
            for (const std::string_view climb : {"/./", "/../"}) {
              EXPECT_EQ(unix_path.find(climb), std::string::npos);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(looked_at, 1000) << "the paths above are drive paths";
}

// Links are followed inside the root, as the process whose root it is would follow them: an
// absolute one starts again at the root, and ".." never climbs above it.
TEST(WinePaths, FollowsLinksInsideAnotherRoot) {
  temp_dir dir;
  const std::string root = dir.path + "root";
  dir.write("root/home/bob/Documents/Battlefield 2/Profiles/x", "");
  dir.write("home/bob/Documents/elsewhere", "");  // what the links would reach from "/"
  namespace fs = std::filesystem;
  link_drive_c(root + "/pfx");
  fs::create_directories(root + "/pfx/drive_c/users");
  fs::create_directory_symlink("/home/bob/Documents", root + "/pfx/drive_c/users/Documents");
  fs::create_directory_symlink("../../../../..", root + "/pfx/drive_c/users/up");
  // Links that climb exactly one level past the root: a second ".." would undo a climb above
  // it, a single one shows it.
  fs::create_directory_symlink("../../../..", root + "/pfx/drive_c/users/over");
  fs::create_directory_symlink("/..", root + "/pfx/over");
  fs::create_symlink("loop", root + "/loop");
  // A chain of links as long as the system follows, and one link longer: "chain1" leads to the
  // documents, each "chain<n>" to "chain<n-1>".
  fs::create_directory_symlink("/home/bob/Documents", root + "/chain1");
  for (int link = 2; link <= links_followed + 1; ++link) {
    fs::create_directory_symlink("chain" + std::to_string(link - 1),
                                 root + "/chain" + std::to_string(link));
  }
  const std::string longest_chain = "/chain" + std::to_string(links_followed) + "/Battlefield 2";
  const std::string too_long_chain =
      "/chain" + std::to_string(links_followed + 1) + "/Battlefield 2";
  const struct {
    const char* path;
    const char* reached;  // below the root; nullptr: the links cannot be followed
  } cases[] = {
      {"/pfx/dosdevices/c:/users/Documents/Battlefield 2", "/home/bob/Documents/Battlefield 2"},
      {"/pfx/dosdevices/c:/users/up/home/bob", "/home/bob"},
      {"/pfx/dosdevices/c:/users/../../dosdevices/c:/users/Documents/..", "/home/bob"},
      {"/pfx/dosdevices/c:/users/Documents/missing/../x", "/home/bob/Documents/missing/../x"},
      {"/pfx/dosdevices/c:/users/over/home/bob/Documents", "/home/bob/Documents"},
      {"/pfx/dosdevices/c:/users/../../../../home/bob", "/home/bob"},
      {"/pfx/over/home/bob/Documents", "/home/bob/Documents"},
      {"/", "/"},
      {"/loop/x", nullptr},
      {longest_chain.c_str(), "/home/bob/Documents/Battlefield 2"},
      {too_long_chain.c_str(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reached;
    EXPECT_EQ(path_in_root(root, c.path, &reached), c.reached != nullptr);
    if (c.reached != nullptr) {
      EXPECT_EQ(reached, root + c.reached);
    }
  }
  std::string reached;
  ASSERT_TRUE(path_in_root("", "/pfx/c:/users", &reached));
  EXPECT_EQ(reached, "/pfx/c:/users") << "without a root the system follows the links";
  // Case is matched in the root's view, through its links.
  EXPECT_EQ(match_case(root + "/pfx/dosdevices/c:/users/documents/battlefield 2/profiles/X",
                       root.size() + 18, root),
            root + "/home/bob/Documents/Battlefield 2/Profiles/x");
}

TEST(WinePaths, FindsNamesWithoutRegardToCaseBelowTheDriveLink) {
  temp_dir dir;
  dir.write("drive/users/Bob/Documents/Battlefield 2/Profiles/0002/general.con", "x");
  dir.write("drive/Twice/a", "");
  dir.write("drive/twice/b", "");
  dir.write("drive/Exact/file", "");
  dir.write("drive/EXACT/file", "");
  dir.write("drive/exact/file", "");
  dir.write("drive/bj\xc3\xb6rn/x", "");
  dir.write("drive/\xc7\x86x/y", "");
  const std::size_t from = dir.path.size() + 5;  // the drive link itself is taken as it is
  const struct {
    const char* path;
    const char* found;
  } cases[] = {
      {"drive/users/bob/documents/battlefield 2/PROFILES/0002/General.con",
       "drive/users/Bob/Documents/Battlefield 2/Profiles/0002/general.con"},
      {"drive/users/bob/Documents/", "drive/users/Bob/Documents/"},
      {"drive/USERS//bob", "drive/users//Bob"},
      {"drive/Exact/file", "drive/Exact/file"},        // exact wins over two others
      {"drive/eXACT/file", "drive/eXACT/file"},        // three candidates: none chosen
      {"drive/TWICE/a", "drive/TWICE/a"},              // two candidates: none chosen
      {"drive/missing/users", "drive/missing/users"},  // nothing below a missing folder
      {"drive/users/bob/General.con.tmp", "drive/users/Bob/General.con.tmp"},
      // Letters beyond ASCII, as Wine's table makes them capital.
      {"drive/BJ\xc3\x96RN/x", "drive/bj\xc3\xb6rn/x"},
      {"drive/\xc7\x85x/y", "drive/\xc7\x85x/y"},  // the title-case DZ is no capital to Wine
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(match_case(dir.path + c.path, from), dir.path + c.found);
  }
  // Above the drive link nothing is matched: the prefix is the user's own exact path.
  EXPECT_EQ(match_case(dir.path + "DRIVE/users", from), dir.path + "DRIVE/users");
}

TEST(WinePaths, ThePrefixIsWineprefixOrTheHomeFoldersWine) {
  {
    scoped_env prefix("WINEPREFIX", "/games/bf2");
    scoped_env home("HOME", "/home/bob");
    EXPECT_EQ(classic_wine_prefix(read_prefix_environment()), "/games/bf2");
  }
  {
    scoped_env prefix("WINEPREFIX", "");
    scoped_env home("HOME", "/home/bob");
    EXPECT_EQ(classic_wine_prefix(read_prefix_environment()), "/home/bob/.wine");
  }
  // An unset HOME, and one that is set but empty, leave the home to the password database.
  for (const char* unset_or_empty : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(unset_or_empty == nullptr ? "HOME unset" : "HOME empty");
    scoped_env prefix("WINEPREFIX", nullptr);
    scoped_env home("HOME", unset_or_empty);
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const prefix_environment environment = read_prefix_environment();
    EXPECT_EQ(environment.home, user->pw_dir);
    EXPECT_EQ(classic_wine_prefix(environment), std::string(user->pw_dir) + "/.wine");
  }
}

TEST(WinePaths, NativePathGoesThroughTheDriveLinkOfThePrefix) {
  temp_dir dir;
  dir.write("drive_c/users/bob/Documents/Battlefield 2/Profiles/0002/General.con", "x");
  link_drive_c(dir.path);
  EXPECT_EQ(
      native_path(dir.path,
                  "C:\\Users\\Bob\\documents\\Battlefield 2\\Profiles\\0002\\general.con"),
      dir.path + "/dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles/0002/General.con");
}

// Each system call of the case matching (lstat, opendir, readdir), failed at each of its
// occurrences, leaves the rest of the path as written: the path is the one found without the
// failure, or one that names nothing, whose open then fails. A failed look never leads to another
// file, such as one of two names that match a third only without regard to case.
TEST(WinePaths, NativePathThatMeetsAFailedCallNeverLeadsToAnotherFile) {
  temp_dir dir;
  dir.write("drive_c/Users/Bob/Profiles/0001/General.con", "x");
  std::filesystem::create_directories(dir.path + "drive_c/Users/Bob/Saves");
  std::filesystem::create_directories(dir.path + "drive_c/Users/Bob/SAVES");
  link_drive_c(dir.path);
  const struct {
    const char* game_path;
    const char* found;  // in the prefix
  } cases[] = {
      {"C:\\users\\bob\\profiles\\0001\\general.con",
       "dosdevices/c:/Users/Bob/Profiles/0001/General.con"},
      {"C:\\users\\bob\\saves", "dosdevices/c:/Users/Bob/saves"},  // two match: neither is taken
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game_path);
    std::string found;
    const std::vector<std::string> calls =
        calls_of([&] { found = native_path(dir.path, c.game_path); });
    ASSERT_EQ(found, dir.path + "/" + c.found);
    std::string reached;
    fail_each_call(
        calls, [&] { reached = native_path(dir.path, c.game_path); },
        [&](std::size_t) {
          std::error_code no_file;
          if (reached != found) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(reached, no_file)))
                << reached << " is another file";
          }
        });
  }
}

}  // namespace
