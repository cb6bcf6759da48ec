#include "wine_prefixes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failing_allocations.h"
#include "temp_dir.h"
#include "wine_prefix_sample.h"

namespace {

namespace fs = std::filesystem;

bool holds_game(const std::string& prefix) {
  folder_id profiles;
  return find_profiles_folder(prefix, &profiles) == profiles_lookup::found;
}

// A prefix below `dir` at `name`, as wineboot lays it out, with the folders `below_drive`
// (relative to drive_c) made.
std::string make_prefix(const temp_dir& dir, const std::string& name,
                        const std::string& below_drive,
                        const std::string& value_line = documents_on_c) {
  return lay_out_wine_prefix(dir.path + name, below_drive, value_line);
}

const std::string game = "users/bob/Documents/Battlefield 2/Profiles";

using groups = std::vector<std::vector<std::string>>;

TEST(WinePrefixes, PrefixHoldsTheGameWhenItsDocumentsFolderHoldsTheProfiles) {
  temp_dir dir;
  enum verdict : bool { passed_over, holds };
  const struct {
    const char* what;
    std::string prefix;
    verdict found;
  } cases[] = {
      {"as wineboot makes it", make_prefix(dir, "plain", game), holds},
      {"names in other letter case",
       make_prefix(dir, "case", "Users/BOB/documents/battlefield 2/PROFILES"), holds},
      {"no profiles folder", make_prefix(dir, "empty", "users/bob/Documents"), passed_over},
      {"only the game's folder",
       make_prefix(dir, "no-profiles", "users/bob/Documents/Battlefield 2"), passed_over},
      {"no Personal value",
       make_prefix(dir, "no-value", game, R"("AppData"="C:\\users\\bob\\AppData")"), passed_over},
      {"Personal not a REG_SZ",
       make_prefix(dir, "expand", game, R"("Personal"=str(2):"C:\\users\\bob\\Documents")"),
       passed_over},
      {"no such folder at all", dir.path + "missing", passed_over},
  };
  // Profiles as a file rather than a folder.
  const std::string file_prefix = make_prefix(dir, "file", "users/bob/Documents/Battlefield 2");
  dir.write("file/drive_c/users/bob/Documents/Battlefield 2/Profiles", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(holds_game(c.prefix), c.found == holds);
  }
  EXPECT_FALSE(holds_game(file_prefix));
}

// None of these may block, and none counts.
TEST(WinePrefixes, UserRegThatIsNoPlainFileOrTooLargeIsPassedOver) {
  temp_dir dir;
  const std::string fifo = make_prefix(dir, "fifo", game);
  fs::remove(fifo + "/user.reg");
  ASSERT_EQ(mkfifo((fifo + "/user.reg").c_str(), 0644), 0);
  const std::string device = make_prefix(dir, "device", game);
  fs::remove(device + "/user.reg");
  fs::create_symlink("/dev/zero", device + "/user.reg");
  const std::string folder = make_prefix(dir, "folder", game);
  fs::remove(folder + "/user.reg");
  fs::create_directory(folder + "/user.reg");
  const std::string loop = make_prefix(dir, "loop", game);
  fs::remove(loop + "/user.reg");
  fs::create_symlink("user.reg", loop + "/user.reg");
  // A real registry, with the value at its start, grown past any size Wine writes.
  const std::string huge = make_prefix(dir, "huge", game);
  fs::resize_file(huge + "/user.reg", 65 * 1024 * 1024);
  for (const std::string& prefix : {fifo, device, folder, loop, huge}) {
    SCOPED_TRACE(prefix);
    EXPECT_FALSE(holds_game(prefix));
  }
}

TEST(WinePrefixes, NoSearchWhenWineprefixIsSetOrHomeWineHoldsTheGame) {
  temp_dir home;
  make_prefix(home, "Games/bf2", game);
  const std::string wine_home = home.path.substr(0, home.path.size() - 1);
  EXPECT_FALSE(search_game_prefixes("/elsewhere", wine_home).searched);
  EXPECT_FALSE(search_game_prefixes(nullptr, "").searched);
  const prefix_search empty_wineprefix = search_game_prefixes("", wine_home);
  EXPECT_TRUE(empty_wineprefix.searched);
  EXPECT_EQ(empty_wineprefix.with_game, groups{{wine_home + "/Games/bf2"}});

  make_prefix(home, ".wine", game);
  EXPECT_FALSE(search_game_prefixes(nullptr, wine_home).searched);
}

TEST(WinePrefixes, SearchListsEachPrefixOnceInPathOrder) {
  temp_dir home;
  const std::string h = home.path.substr(0, home.path.size() - 1);
  make_prefix(home, ".wine", "users/bob/Documents");  // a prefix, but without the game
  make_prefix(home, "Games/zeta", game);
  make_prefix(home, "Games/alpha", game);
  make_prefix(home, ".cxoffice/bf2", game);
  make_prefix(home, "Games/Heroic/Prefixes/default/bf2", game);
  // One Steam prefix, reached through the usual link as well.
  make_prefix(home, ".local/share/Steam/steamapps/compatdata/42/pfx", game);
  fs::create_directories(h + "/.steam");
  fs::create_directory_symlink("../.local/share/Steam", h + "/.steam/steam");
  // A Steam folder without the pfx below the entry is no prefix.
  make_prefix(home, ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/7",
              game);
  // Deeper than one level below a place: not looked at.
  make_prefix(home, ".PlayOnLinux/wineprefix/group/bf2", game);

  const prefix_search search = search_game_prefixes(nullptr, h);
  EXPECT_TRUE(search.searched);
  EXPECT_EQ(search.with_game, (groups{
                                  {h + "/.cxoffice/bf2"},
                                  {h + "/.local/share/Steam/steamapps/compatdata/42/pfx"},
                                  {h + "/Games/Heroic/Prefixes/default/bf2"},
                                  {h + "/Games/alpha"},
                                  {h + "/Games/zeta"},
                              }));
}

// As wineboot makes a prefix for a launcher, with its Documents a link to the player's own: two
// launchers then lead to one profiles folder, and both are named, together.
TEST(WinePrefixes, PrefixesWithOneProfilesFolderAreGroupedAndEachNamed) {
  temp_dir home;
  const std::string h = home.path.substr(0, home.path.size() - 1);
  fs::create_directories(h + "/Documents/Battlefield 2/Profiles");
  const auto linked_to_home_documents = [&](const std::string& name) {
    const std::string prefix = make_prefix(home, name, "users/bob");
    fs::create_directory_symlink(h + "/Documents", prefix + "/drive_c/users/bob/Documents");
    return prefix;
  };
  const std::string steam =
      make_prefix(home, ".local/share/Steam/steamapps/compatdata/42/pfx", game);
  const std::string heroic = linked_to_home_documents("Games/Heroic/Prefixes/default/bf2");
  const std::string lutris = linked_to_home_documents("Games/battlefield-2");
  const std::string zeta = linked_to_home_documents("Games/zeta");

  EXPECT_EQ(search_game_prefixes(nullptr, h).with_game, (groups{{steam}, {heroic, lutris, zeta}}));
}

// Memory that runs out anywhere in the search ends it as out of memory: no prefix is named then,
// and nothing is thrown at the caller.
TEST(WinePrefixes, EachAllocationThatFailsEndsTheSearchAsOutOfMemory) {
  temp_dir home;
  const std::string h = home.path.substr(0, home.path.size() - 1);
  make_prefix(home, "Games/alpha", game);
  make_prefix(home, ".local/share/Steam/steamapps/compatdata/42/pfx", game);
  const auto search = [&] {
    allocations.seen = 0;
    allocations.counting = true;
    prefix_search found = search_game_prefixes(nullptr, h);
    allocations.counting = false;
    return found;
  };
  allocations.failing = 0;
  const prefix_search whole = search();
  ASSERT_FALSE(whole.out_of_memory);
  ASSERT_EQ(whole.with_game.size(), 2u);
  const long made = allocations.seen;
  for (long failing = 1; failing <= made; ++failing) {
    SCOPED_TRACE("allocation #" + std::to_string(failing));
    allocations.failing = failing;
    const prefix_search cut = search();
    allocations.failing = 0;
    EXPECT_TRUE(cut.out_of_memory);
    EXPECT_TRUE(cut.with_game.empty());
  }
}

}  // namespace
