#include "default_profile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "global_con_sample.h"
#include "resolved_path.h"
#include "temp_dir.h"
#include "tool_texts.h"

namespace {

// All six bytes of a profile name as the classic rules keep them: the four characters, the
// backslash and the zero byte after it.
std::string six_bytes(const profile_folder_name& name) {
  return std::string(name.characters()) + std::string("\\\0", 2);
}

// The profile name after reading `global_con`, all six bytes of it.
std::string name_after(const std::string& global_con) {
  temp_dir dir;
  dir.write("Global.con", global_con);
  profile_folder_name name;
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_default_profile(no_place, name, dir.path).what,
            default_profile_failure::reason::none);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  return six_bytes(name);
}

TEST(DefaultProfile, TakesTheFourCharactersAfterTheQuoteOfTheFirstDefaultUserLine) {
  const std::string as_written = game_global_con();
  const struct {
    const char* what;
    std::string global_con;
    std::string name;  // six bytes
  } cases[] = {
      {"as the game writes it", as_written, std::string("0003\\\0", 6)},
      {"bare line feeds", "GlobalSettings.setDefaultUser \"0012\"\n", std::string("0012\\\0", 6)},
      {"not the first line", "x\r\n" + as_written, std::string("0003\\\0", 6)},
      {"only the first one counts",
       "GlobalSettings.setDefaultUser \"0004\"\r\nGlobalSettings.setDefaultUser \"0005\"\r\n",
       std::string("0004\\\0", 6)},
      {"not checked to be digits", "GlobalSettings.setDefaultUser \"ab/c\"",
       std::string("ab/c\\\0", 6)},
      {"no such line", "GlobalSettings.setNamePrefix \"=TAG=\"\r\n", std::string("0000\\\0", 6)},
      {"empty file", "", std::string("0000\\\0", 6)},
      {"blanks before the key", " GlobalSettings.setDefaultUser \"0003\"\r\n",
       std::string("0000\\\0", 6)},
      {"other letter case", "globalsettings.setdefaultuser \"0003\"\r\n",
       std::string("0000\\\0", 6)},
      {"the key later in a long line",
       std::string(48, 'x') + "GlobalSettings.setDefaultUser \"0003\"\r\n",
       std::string("0000\\\0", 6)},
      {"three characters", "GlobalSettings.setDefaultUser \"003\"\r\n",
       std::string("003\"\\\0", 6)},
      {"two characters bring the line feed", "GlobalSettings.setDefaultUser \"03\"\r\n",
       std::string("03\"\n\\\0", 6)},
      {"one character ends the name with the line", "GlobalSettings.setDefaultUser \"3\"\r\n",
       std::string("3\"\n\0\\\0", 6)},
      {"the key alone at the end of the file", "x\r\nGlobalSettings.setDefaultUser \"",
       std::string("\0\0\0\0\\\0", 6)},
      {"a Ctrl-Z before the key is part of the line", "\x1a" + as_written,
       std::string("0000\\\0", 6)},
      {"a Ctrl-Z inside the name is one of its characters",
       "GlobalSettings.setDefaultUser \"00\x1a"
       "3\"\r\n",
       std::string("00\x1a"
                   "3\\\0",
                   6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(name_after(c.global_con), c.name);
  }
}

// A default profile is one folder of the profiles folder: a name that is a path leads out of it.
TEST(DefaultProfile, OnlyANameWithoutSeparatorsOrDotsNamesAProfileFolder) {
  const struct {
    std::string name;  // six bytes, as read_default_profile leaves them
    bool names_folder;
  } cases[] = {
      {std::string("0003\\\0", 6), true},     {std::string("ab c\\\0", 6), true},
      {std::string("003\"\\\0", 6), true},    {std::string("3\"\n\0\\\0", 6), true},
      {std::string("...\"\\\0", 6), true},    {std::string("....\\\0", 6), true},
      {std::string("\0\0\0\0\\\0", 6), true},  // the profiles folder itself, as it always was
      {std::string("../0\\\0", 6), false},    {std::string("../.\\\0", 6), false},
      {std::string("..\\0\\\0", 6), false},   {std::string("a/bc\\\0", 6), false},
      {std::string("0\\..\\\0", 6), false},   {std::string(".\0\0\0\\\0", 6), false},
      {std::string("..\0\0\\\0", 6), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    profile_folder_name name;
    name.overwrite(0, std::string_view(c.name).substr(0, profile_folder_name::length));
    EXPECT_EQ(names_profile_folder(name), c.names_folder);
  }
}

TEST(DefaultProfile, AMissingGlobalConIsAFailure) {
  temp_dir dir;
  profile_folder_name name;
  testing::internal::CaptureStdout();
  const default_profile_failure why = read_default_profile(no_place, name, dir.path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(why.what, default_profile_failure::reason::not_opened);
  EXPECT_EQ(why.error, ENOENT);
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_default_profile_failure(why), status_failed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), global_con_missing_text);
  EXPECT_EQ(six_bytes(name), std::string("0000\\\0", 6));
}

}  // namespace
