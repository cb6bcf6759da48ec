// The built tool while the game runs: a stand-in process under the game's name refuses the
// cleaning where its environment leads to the run's profiles.
#include "quorvane_test.h"

namespace quorvane_test {
namespace {

// ---------------------------------------------------------------------------------------------
// The running game: a stand-in process under the game's name, in an environment that leads to
// some Wine prefix

enum class game_env {
  wineprefix,           // WINEPREFIX names the run's prefix
  wineprefix_slash,     // the same with a trailing slash, as Proton writes it
  home_wine,            // no WINEPREFIX; ~/.wine of its HOME is a link to the run's prefix
  same_documents,       // another prefix, whose Documents is a link to the run's Documents
  other_profiles,       // another prefix, with profiles of its own
  relative_wineprefix,  // the run's prefix as a path relative to the folder the tool runs in
  lookalike_before,     // WINEPREFIX_X of another prefix, then WINEPREFIX of the run's
  lookalike_after,      // WINEPREFIX of the run's prefix, then WINEPREFIX_X of another
  lookalike_alone,      // only WINEPREFIX_X, of the run's prefix
};

// What the tool makes of the run while the game is up.
enum verdict : bool { cleans, refuses };

// The stand-in's environment for `kind`, with what it needs made below `root`, where the run's
// prefix is `prefix`.
std::vector<std::string> game_environment(game_env kind, const std::string& root,
                                          const std::string& prefix) {
  switch (kind) {
    case game_env::wineprefix:
      return {"WINEPREFIX=" + prefix};
    case game_env::wineprefix_slash:
      return {"WINEPREFIX=" + prefix + "/"};
    case game_env::home_wine:
      make_dirs(root + "/home");
      fs::create_directory_symlink(prefix, root + "/home/.wine");
      return {"HOME=" + root + "/home"};
    case game_env::same_documents: {
      make_wine_prefix(root + "/linked", false);
      const std::string documents = "/drive_c/users/bob/Documents";
      fs::remove_all(root + "/linked" + documents);
      fs::create_directory_symlink(prefix + documents, root + "/linked" + documents);
      return {"WINEPREFIX=" + root + "/linked"};
    }
    case game_env::other_profiles:
      make_wine_prefix(root + "/other");
      return {"WINEPREFIX=" + root + "/other"};
    case game_env::relative_wineprefix:
      return {"WINEPREFIX=prefix", "HOME=/nonexistent"};
    case game_env::lookalike_before:
      make_wine_prefix(root + "/other");
      return {"WINEPREFIX_X=" + root + "/other", "WINEPREFIX=" + prefix};
    case game_env::lookalike_after:
      make_wine_prefix(root + "/other");
      return {"WINEPREFIX=" + prefix, "WINEPREFIX_X=" + root + "/other"};
    case game_env::lookalike_alone:
      return {"WINEPREFIX_X=" + prefix, "HOME=/nonexistent"};
  }
  return {};
}

TEST_F(QuorvaneTest, GameRunningOnTheseProfilesRefusesTheCleaningAndTouchesNothing) {
  const struct {
    const char* what;
    const char* name;
    game_env env;
    verdict tool;
  } cases[] = {
      {"WINEPREFIX of the run's prefix", "BF2.exe", game_env::wineprefix, refuses},
      {"WINEPREFIX with a trailing slash", "BF2.exe", game_env::wineprefix_slash, refuses},
      {"no WINEPREFIX: ~/.wine of its HOME", "BF2.exe", game_env::home_wine, refuses},
      {"the executable's name in other letter case", "bf2.EXE", game_env::wineprefix, refuses},
      {"another prefix that leads to the same profiles", "BF2.exe", game_env::same_documents,
       refuses},
      {"another prefix with profiles of its own", "BF2.exe", game_env::other_profiles, cleans},
      // Wine runs in no relative prefix, and the tool's folder says nothing about the game's.
      {"a relative WINEPREFIX", "BF2.exe", game_env::relative_wineprefix, cleans},
      {"another program whose name begins like the game's", "BF2.exe.old", game_env::wineprefix,
       cleans},
      // Only WINEPREFIX itself names the prefix, wherever it stands among the others.
      {"a variable whose name begins with WINEPREFIX before it", "BF2.exe",
       game_env::lookalike_before, refuses},
      {"a variable whose name begins with WINEPREFIX after it", "BF2.exe",
       game_env::lookalike_after, refuses},
      {"a variable whose name begins with WINEPREFIX alone", "BF2.exe", game_env::lookalike_alone,
       cleans},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    const std::vector<std::string> env = game_environment(c.env, wine().root(), wine().prefix());
    const stand_in_game game({stand_in_named(wine().root() + "/bin", c.name)}, env);
    ASSERT_TRUE(game.shows_in_proc(c.name));
    const tree before = files();
    const std::string root = wine().root();
    const tool_run result = run({"2", "-f"}, "", {}, [&root] {
      if (chdir(root.c_str()) != 0) _exit(126);
    });
    if (c.tool == refuses) {
      expect_refused(result, banner + game_running_text(c.name, game.pid()), before);
    } else {
      expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
    }
  }
}

// Another user's process shows its name but not its environment: it cannot be told to be this
// run's game, and the cleaning goes ahead without a word about it.
TEST_F(QuorvaneTest, GameWhoseEnvironmentCannotBeReadIsPassedOver) {
  if (getuid() != 0) GTEST_SKIP() << "the stand-in must be another user's: run the test as root";
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const stand_in_game game({stand_in_named(wine().root() + "/bin", "BF2.exe")},
                           {"WINEPREFIX=" + wine().prefix()});
  ASSERT_TRUE(game.shows_in_proc("BF2.exe"));
  open_tree_to_everyone();
  fs::permissions(path, fs::perms(0666));
  fs::permissions(wine().profiles() + "0002", fs::perms(0777));
  const tree before = files();
  std::string why_not;
  const std::optional<tool_run> result = run_as_user(
      nobody_uid, nobody_gid, {wine().profiles() + "0002"},
      [&](const auto& as_user) {
        return run({"2", "-f"}, "", {}, as_user);
      },
      &why_not);
  if (!result) GTEST_SKIP() << why_not;
  expect_cleaned(*result, banner + done(con.removed), before, path, con.cleaned);
}

// The list still lists, read only, and says in one line that the counts may change.
TEST_F(QuorvaneTest, ListSaysWhenTheGameRunsOnTheseProfiles) {
  const std::string lines = lay_out_listed_profiles(profiles());
  const stand_in_game game({stand_in_named(wine().root() + "/bin", "BF2.exe")},
                           {"WINEPREFIX=" + wine().prefix() + "/"});
  ASSERT_TRUE(game.shows_in_proc("BF2.exe"));
  const tree before = files();
  const tool_run result = run({"--list"});
  EXPECT_EQ(result.out,
            list_header(wine().prefix()) + game_running_note("BF2.exe", game.pid()) + lines);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(files(), before);
}

// Proton's game, in the prefix that the search of the launchers' places chose, and with the
// trailing slash that Proton writes.
TEST_F(PrefixSearchTest, GameInThePrefixTheSearchChoseRefusesTheCleaning) {
  const std::string place = ".local/share/Steam/steamapps/compatdata/2147483649/pfx";
  add_prefix(home(), place);
  const stand_in_game game({stand_in_named(wine().root() + "/bin", "BF2.exe")},
                           {"WINEPREFIX=" + home() + "/" + place + "/", "HOME=" + home()});
  ASSERT_TRUE(game.shows_in_proc("BF2.exe"));
  const tree before = files();
  expect_refused(
      run_at_home({"2", "-f"}),
      banner + using_prefix(home() + "/" + place) + game_running_text("BF2.exe", game.pid()),
      before);
}

// The command line of a stand-in for the game in a mount namespace of its own, where `over_home`
// is mounted over `home` as Steam's Flatpak mounts its app folder over the player's home, and
// whose whole environment is `env`.
std::vector<std::string> sandboxed(const std::string& stand_in, const std::string& over_home,
                                   const std::string& home, const std::vector<std::string>& env) {
  std::vector<std::string> argv = {
      "/usr/bin/unshare",
      "--mount",
      "/bin/sh",
      "-c",
      "mount --bind \"$1\" \"$2\" && shift 2 && exec /usr/bin/env -i \"$@\"",
      "sh",
      over_home,
      home};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(stand_in);
  return argv;
}

// The game in a sandbox sees the disk as its mount namespace shows it: its prefix, and the links
// in it, are followed there, not in the run's view.
TEST_F(PrefixSearchTest, GameInAMountNamespaceOfItsOwnIsSeenThere) {
  if (getuid() != 0) GTEST_SKIP() << "a mount namespace with a bind mount needs root";
  const std::string app_place = ".var/app/com.valvesoftware.Steam";
  const std::string compat = "/.local/share/Steam/steamapps/compatdata/2147483649/pfx";
  const std::string documents = "/drive_c/users/bob/Documents";
  // by_search: the run chose Steam's Flatpak prefix by the search, which it names.
  enum choice : bool { as_given, by_search };
  const struct {
    const char* what;
    // Makes the files of the case, and returns the environment of the sandboxed game.
    std::function<std::vector<std::string>(const std::string& app)> lay_out;
    std::vector<std::string> run_env;
    choice prefix;
    verdict tool;
  } cases[] = {
      {"Steam's Flatpak, its prefix below the app folder",
       [&](const std::string&) {
         add_prefix(home(), app_place + compat);
         return std::vector<std::string>{"WINEPREFIX=" + home() + compat + "/"};
       },
       {},
       by_search,
       refuses},
      // Wine links Documents to the home's: inside the sandbox, that is the app folder's.
      {"a Documents link that is absolute inside the sandbox",
       [&](const std::string& app) {
         make_wine_prefix(app + compat, false);
         fs::remove_all(app + compat + documents);
         fs::create_directory_symlink(home() + "/Documents", app + compat + documents);
         make_dirs(app + "/Documents");
         const std::string profiles = make_wine_prefix(wine().root() + "/run", false);
         fs::remove_all(wine().root() + "/run" + documents);
         fs::create_directory_symlink(app + "/Documents", wine().root() + "/run" + documents);
         make_dirs(profiles + "0002");
         write_file(profiles + "0002/General.con", game_general_con().text);
         return std::vector<std::string>{"WINEPREFIX=" + home() + compat};
       },
       {"WINEPREFIX=" + wine().root() + "/run"},
       as_given,
       refuses},
      // The run's ~/.wine is hidden in the sandbox, where ~/.wine is another prefix.
      {"the home's prefix hidden under the app folder's",
       [&](const std::string& app) {
         add_prefix(home(), ".wine");
         add_prefix(app, ".wine");
         return std::vector<std::string>{"HOME=" + home()};
       },
       {},
       as_given,
       cleans},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_home();
    fs::remove_all(wine().root() + "/run");
    const std::string app = home() + "/" + app_place;
    make_dirs(app);
    const std::vector<std::string> env = c.lay_out(app);
    const stand_in_game game(
        sandboxed(stand_in_named(wine().root() + "/bin", "BF2.exe"), app, home(), env), env);
    ASSERT_TRUE(game.shows_in_proc("BF2.exe"));
    const tree before = files();
    const tool_run result = run_at_home({"2", "-f"}, "", c.run_env);
    const std::string chosen =
        c.prefix == by_search ? using_prefix(home() + "/" + app_place + compat) : "";
    if (c.tool == refuses) {
      expect_refused(result, banner + chosen + game_running_text("BF2.exe", game.pid()), before);
    } else {
      EXPECT_EQ(result.out, banner + chosen + done(con.removed));
      EXPECT_EQ(result.status, 0);
    }
  }
}

}  // namespace
}  // namespace quorvane_test
