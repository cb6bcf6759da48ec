// The documents folder in the registry file of the Wine prefix where the game was found, and
// the profiles folder below it.
#include "game_location.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "failing_allocations.h"
#include "profile_paths.h"
#include "status.h"
#include "temp_dir.h"
#include "tool_texts.h"
#include "wine_prefix_sample.h"

namespace {

// The profiles root comes from the Wine registry of the prefix where the game was found.
class ProfilesRoot : public ::testing::Test {
 protected:
  void set_personal(const std::string& value_line) { write_user_reg(dir_.path, value_line); }

  game_location where() const { return {.drives = {dir_.path}}; }

  temp_dir dir_;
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
      {"\"Personal\"=\"C:\"", "C:\\Battlefield 2\\Profiles\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value_line);
    set_personal(c.value_line);
    std::string root;
    testing::internal::CaptureStdout();
    const bool found = locate_profiles_root(where(), &root).what == registry_lookup::found;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(found);
    EXPECT_EQ(root, c.root);
  }
}

// A value that is no path on a drive of the prefix would be looked for outside it: from the
// working folder, or from the file system's root. It is refused with what it is.
TEST_F(ProfilesRoot, RefusesAValueThatIsNoPathOnADrive) {
  const struct {
    const char* value_line;
    const char* shown;
    const char* why;
  } cases[] = {
      {"\"Personal\"=\"\"", "",
       "no drive letter: a path from the root of whichever drive is current"},
      {"\"Personal\"=\"%USERPROFILE%\\\\Documents\"", "%USERPROFILE%\\Documents",
       "no drive letter: a path relative to the current folder"},
      {"\"Personal\"=\"C:/x\\e\"", "C:/x\x1b", nullptr},  // a drive path, with ESC in a name
      {"\"Personal\"=\"\\\\\\\\\\e[2J\\\\x\\a\"", "\\\\?[2J\\x?",
       "a network or device path, on no drive of the prefix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value_line);
    set_personal(c.value_line);
    std::string root;
    testing::internal::CaptureStdout();
    const int status = print_profiles_root_failure(locate_profiles_root(where(), &root));
    const std::string printed = testing::internal::GetCapturedStdout();
    if (c.why == nullptr) {
      EXPECT_EQ(status, status_ok);
      EXPECT_EQ(printed, "");
      EXPECT_EQ(root, std::string(c.shown) + "\\Battlefield 2\\Profiles\\");
      continue;
    }
    EXPECT_EQ(status, status_failed);
    EXPECT_EQ(printed, not_a_drive_path(dir_.path + "/user.reg", c.shown, c.why));
  }
}

TEST_F(ProfilesRoot, SaysWhatWasLookedForAndWhereWhenTheValueIsMissing) {
  set_personal("\"Personal\"=str(2):\"%USERPROFILE%\\\\Documents\"");
  std::string root;
  testing::internal::CaptureStdout();
  const documents_failure why = locate_profiles_root(where(), &root);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(why.what, registry_lookup::not_a_string);
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_profiles_root_failure(why), status_failed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            documents_not_found(dir_.path + "/user.reg", "the value is not a REG_SZ"));
}

// Memory that runs out anywhere on the way to the profiles folder ends the look with one text, and
// nothing is thrown at the caller: the out-of-memory text, or that the registry could not be read
// for want of memory.
TEST_F(ProfilesRoot, EachAllocationThatFailsEndsTheLookWithItsOneText) {
  set_personal("\"Personal\"=\"C:\\\\Users\\\\user\\\\Documents\"");
  const game_location found_at = where();
  const auto look = [&](std::string* printed) {
    std::string root;
    testing::internal::CaptureStdout();
    allocations.seen = 0;
    allocations.counting = true;
    const int status = print_profiles_root_failure(locate_profiles_root(found_at, &root));
    allocations.counting = false;
    *printed = testing::internal::GetCapturedStdout();
    return status;
  };
  std::string printed;
  allocations.failing = 0;
  ASSERT_EQ(look(&printed), status_ok);
  ASSERT_EQ(printed, "");
  const long made = allocations.seen;
  ASSERT_GT(made, 0);
  const std::string unreadable = registry_unreadable(dir_.path + "/user.reg", ENOMEM);
  for (long failing = 1; failing <= made; ++failing) {
    SCOPED_TRACE("allocation #" + std::to_string(failing));
    allocations.failing = failing;
    const int status = look(&printed);
    allocations.failing = 0;
    EXPECT_EQ(status, status_failed);
    EXPECT_TRUE(printed == no_memory_text || printed == unreadable) << printed;
  }
}

// The look for the game's place settles it, or finds why it cannot, in silence; its words come
// apart, from what it found.
TEST(GameLocation, IsFoundInSilenceAndWhatWasFoundIsWordedApart) {
  const std::string below_drive = "users/bob/Documents/Battlefield 2/Profiles";
  const struct {
    const char* what;
    std::vector<const char*> prefixes;  // below the home folder, each with the game
    game_location_search::outcome found;
    const char* settled;  // the prefix below the home folder; nullptr when `where` stays as it was
    int status;
  } cases[] = {
      {"no prefix holds it: the classic one",
       {},
       game_location_search::outcome::settled,
       ".wine",
       status_ok},
      {"one launcher's prefix holds it",
       {"Games/alpha"},
       game_location_search::outcome::settled,
       "Games/alpha",
       status_ok},
      {"two prefixes with profiles of their own",
       {"Games/alpha", "Games/zeta"},
       game_location_search::outcome::several_places,
       nullptr,
       status_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir home;
    const std::string h = home.path.substr(0, home.path.size() - 1);
    for (const char* prefix : c.prefixes) lay_out_wine_prefix(h + "/" + prefix, below_drive);
    const scoped_env home_is("HOME", h.c_str());
    const scoped_env no_wineprefix("WINEPREFIX", nullptr);
    game_location where;
    where.drives.wine_prefix = "as it was";
    testing::internal::CaptureStdout();
    const game_location_search found = find_game_location(&where);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(found.what, c.found);
    EXPECT_EQ(where.drives.wine_prefix, c.settled != nullptr ? h + "/" + c.settled : "as it was");
    std::string words;
    if (c.found == game_location_search::outcome::several_places) {
      std::vector<std::vector<std::string>> groups;
      for (const char* prefix : c.prefixes) groups.push_back({h + "/" + prefix});
      words = several_prefixes(groups);
    } else if (!c.prefixes.empty()) {
      words = using_prefix(where.drives.wine_prefix);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_game_location_search(found), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), words);
  }
}

}  // namespace
