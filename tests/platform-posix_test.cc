// The documents folder as the POSIX build finds it: in the registry file of the Wine prefix.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform.h"
#include "profile_paths.h"
#include "temp_dir.h"

namespace {

// The profiles root comes from the Wine registry of the prefix in WINEPREFIX.
class ProfilesRoot : public ::testing::Test {
 protected:
  void set_personal(const std::string& value_line) {
    dir_.write("user.reg",
               "WINE REGISTRY Version 2\n\n"
               "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
               "1797941470\n" +
                   value_line + "\n");
  }

  temp_dir dir_;
  scoped_env prefix_{"WINEPREFIX", dir_.path.c_str()};
};

TEST_F(ProfilesRoot, AppendsTheProfilesFolderToTheDocumentsFolderAsStored) {
  const struct {
    const char* value_line;
    const char* root;
  } cases[] = {
      {"\"Personal\"=\"C:\\\\Users\\\\user\\\\Documents\"",
       "C:\\Users\\user\\Documents\\Battlefield 2\\Profiles\\"},
      {"\"Personal\"=\"C:\\\\Users\\\\user\\\\Documents\\\\\"",
       "C:\\Users\\user\\Documents\\\\Battlefield 2\\Profiles\\"},
      {"\"Personal\"=\"\"", "\\Battlefield 2\\Profiles\\"},
      {"\"Personal\"=\"%USERPROFILE%\\\\Documents\"",
       "%USERPROFILE%\\Documents\\Battlefield 2\\Profiles\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value_line);
    set_personal(c.value_line);
    std::string root;
    testing::internal::CaptureStdout();
    const bool found = locate_profiles_root(&root) == status_ok;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(found);
    EXPECT_EQ(root, c.root);
  }
}

TEST_F(ProfilesRoot, SaysWhatWasLookedForAndWhereWhenTheValueIsMissing) {
  set_personal("\"Personal\"=str(2):\"%USERPROFILE%\\\\Documents\"");
  std::string root;
  testing::internal::CaptureStdout();
  EXPECT_EQ(locate_profiles_root(&root), status_failed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error! Documents folder not found: no REG_SZ value \"Personal\" under "
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
            "Folders] in \"" +
                dir_.path + "/user.reg\" (the value is not a REG_SZ).\n");
}

// A save that replaces General.con by a rename, or a program that deletes it, while a run holds
// it open: the path no longer names the file the run read.
TEST(FileState, ReplacementOrDeletionByAnotherProgramIsSeen) {
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    temp_dir dir;
    const std::string path = dir.write("General.con", "a\r\nb\r\n");
    std::FILE* file = open_file_for_update(path);
    ASSERT_NE(file, nullptr);
    file_state state;
    ASSERT_TRUE(read_file_state(file, &state));
    if (replaced) {
      ASSERT_EQ(std::rename(dir.write("saved", "a\r\nb\r\n").c_str(), path.c_str()), 0);
    } else {
      ASSERT_EQ(std::remove(path.c_str()), 0);
    }
    EXPECT_EQ(check_file_unchanged(path, state), file_check::changed);
    std::fclose(file);
  }
}

}  // namespace
