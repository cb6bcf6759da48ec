// The cleaning of General.con by the built tool, the list of profiles, and cleanings that keep
// the favourites.
#include "cleaning_case.h"
#include "quorvane_test.h"

namespace quorvane_test {
namespace {

// ---------------------------------------------------------------------------------------------
// The cleaning

std::vector<cleaning_case> cleaning_cases() {
  const general_con_text game = game_general_con();
  const general_con_text big = game_general_con(5000);
  const std::string history = server_lines[1];
  const std::string favourite = server_lines[0];
  const std::string z = "\x1A";
  std::vector<cleaning_case> cases = {
      {"a profile as the game wrote it", game.text, game.cleaned, game.removed},
      {"thousands of history lines", big.text, big.cleaned, big.removed},
      {"no server lines", head + tail, head + tail, 0},
      {"only server lines", crlf(server_lines), "", 3},
      {"an empty file", "", "", 0},
      {"bare LF line ends become CR LF", bare_lf(game.text), game.cleaned, game.removed},
      {"mixed line ends", "a\nb\r\n" + history + "\nc\n", "a\r\nb\r\nc\r\n", 1},
      {"a line end right after a removed line", "a\r\n" + history + "\n\nb\n", "a\r\n\r\nb\r\n", 1},
      {"a file that starts with a bare LF", "\n" + history + "\r\n", "\r\n", 1},
      {"empty lines are kept", "\r\n\r\n" + history + "\r\n\r\n", "\r\n\r\n\r\n", 1},
      {"a lone CR inside a line is kept",
       "GeneralSettings.setSortKey \"a\rb\"\r\nGeneralSettings.setSortOrder 0\r\r\n",
       "GeneralSettings.setSortKey \"a\rb\"\r\nGeneralSettings.setSortOrder 0\r\r\n", 0},
      {"a lone CR does not end a removed line",
       history + "\rGeneralSettings.setSortOrder 0\r\nGeneralSettings.setMaxBots 16\r\n",
       "GeneralSettings.setMaxBots 16\r\n", 1},
      {"a Ctrl-Z in the middle is kept with its line",
       head + "GeneralSettings.setSortKey \"ab" + z + "cd\"\r\n" + history + "\r\n" + tail,
       head + "GeneralSettings.setSortKey \"ab" + z + "cd\"\r\n" + tail, 1},
      {"server lines after a Ctrl-Z are removed and counted",
       head + history + "\r\n" + z + crlf(server_lines) + tail,
       head + z + server_lines[0] + "\r\n" + tail, 3},
      {"a Ctrl-Z as the last byte is kept", game.text + z, game.cleaned + z, game.removed},
      {"a key cut short by a Ctrl-Z is kept whole",
       head + "GeneralSettings.addServerHis" + z + "tory \"1.2.3.4\" 1 \"x\" 2\r\n",
       head + "GeneralSettings.addServerHis" + z + "tory \"1.2.3.4\" 1 \"x\" 2\r\n", 0},
      {"keys with blanks in front are kept",
       crlf({" " + history, "\t" + favourite, "  " + history}),
       crlf({" " + history, "\t" + favourite, "  " + history}), 0},
      {"keys in other letter case are kept",
       crlf({"generalsettings.addserverhistory \"1.2.3.4\" 1 \"x\" 2",
             "GeneralSettings.AddServerHistory \"1.2.3.4\" 1 \"x\" 2",
             "GENERALSETTINGS.ADDFAVOURITESERVER \"1.2.3.4\" 1 \"x\" 2",
             "GeneralSettings.addFavouriteserver \"1.2.3.4\" 1 \"x\" 2"}),
       crlf({"generalsettings.addserverhistory \"1.2.3.4\" 1 \"x\" 2",
             "GeneralSettings.AddServerHistory \"1.2.3.4\" 1 \"x\" 2",
             "GENERALSETTINGS.ADDFAVOURITESERVER \"1.2.3.4\" 1 \"x\" 2",
             "GeneralSettings.addFavouriteserver \"1.2.3.4\" 1 \"x\" 2"}),
       0},
      {"a key followed by more letters is removed",
       head +
           crlf({"GeneralSettings.addServerHistoryX \"1.2.3.4\" 1 \"x\" 2",
                 "GeneralSettings.addFavouriteServers \"1.2.3.4\" 1 \"x\"",
                 "GeneralSettings.addServerHistory", "GeneralSettings.addFavouriteServer"}) +
           tail,
       head + tail, 4},
      {"shorter add commands are kept",
       crlf({"GeneralSettings.addServer \"1.2.3.4\" 29900", "GeneralSettings.addFavourite 1",
             "GeneralSettings.add", "GeneralSettings.addServerHistor \"x\"",
             "GeneralSettings.addFavouriteServe \"x\""}),
       crlf({"GeneralSettings.addServer \"1.2.3.4\" 29900", "GeneralSettings.addFavourite 1",
             "GeneralSettings.add", "GeneralSettings.addServerHistor \"x\"",
             "GeneralSettings.addFavouriteServe \"x\""}),
       0},
      {"a last server line without line end is removed", head + history, head, 1},
      {"a last favourite line without line end is removed", head + favourite, head, 1},
      {"a last kept line without line end is copied", head + "GeneralSettings.setConnectionType 0",
       head + "GeneralSettings.setConnectionType 0", 0},
      {"a last line that is a key cut short is kept", head + "GeneralSettings.addFavouriteServe",
       head + "GeneralSettings.addFavouriteServe", 0},
      {"percent signs are copied unchanged",
       crlf({"GeneralSettings.setSortKey \"%s%d%n%%%\"", history, "%s"}),
       crlf({"GeneralSettings.setSortKey \"%s%d%n%%%\"", "%s"}), 1},
      {"zero bytes are copied unchanged",
       "GeneralSettings.setSortKey \"a\0b\"\r\n"s + "\0"s + history + "\r\n" + history + "\0\r\n"s,
       "GeneralSettings.setSortKey \"a\0b\"\r\n"s + "\0"s + history + "\r\n", 1},
  };

  // A line is judged whole however long it is: no piece of a long server line stays behind, and
  // no later part of a long kept line is taken for a line of its own.
  for (std::size_t length : {297u, 298u, 299u, 300u, 596u, 1000u, 200000u}) {
    for (const char* key :
         {"GeneralSettings.addServerHistory \"", "GeneralSettings.addFavouriteServer \""}) {
      const std::string line = key + std::string(length - std::strlen(key) - 1, 'x') + "\"";
      cases.push_back({std::string(key) + " line of " + std::to_string(length) + " characters",
                       head + line + "\r\n" + tail, head + tail, 1});
    }
    const std::string kept =
        "GeneralSettings.setServerFilter \"" + std::string(length - 34, 'y') + "\"";
    cases.push_back({"kept line of " + std::to_string(length) + " characters",
                     head + kept + "\r\n" + history + "\r\n" + tail, head + kept + "\r\n" + tail,
                     1});
  }
  std::string keys_inside = "GeneralSettings.setServerFilter \"";
  keys_inside.resize(298, 'y');
  keys_inside += history + " ";
  keys_inside.resize(596, 'y');
  keys_inside += favourite + "\"";
  cases.push_back({"a long kept line with keys at 298 and 596 characters in",
                   head + keys_inside + "\r\n" + tail, head + keys_inside + "\r\n" + tail, 0});
  const std::string history_inside = history + std::string(300, ' ') + favourite;
  cases.push_back({"a long history line with a favourite key later in it",
                   head + history_inside + "\r\n" + tail, head + tail, 1});
  return cases;
}

TEST_F(QuorvaneTest, CleaningRemovesServerLinesAndKeepsEverythingElseByteForByte) {
  for (const auto& c : cleaning_cases()) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", c.in);
    wine().write_general_con("0003", c.in);
    const tree before = files();
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner + done(c.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path), c.out);
    EXPECT_FALSE(file_exists(tmp_of(path)));
    EXPECT_EQ(files(), with_file(before, path, c.out));
  }
}

// The file is read in blocks of 64 KiB; a line whose head, or whose CR LF, straddles the end of a
// block must be judged and copied as if it did not.
TEST_F(QuorvaneTest, LinesAcrossTheEndOfAReadBlockAreJudgedWhole) {
  constexpr std::size_t block = 64 * 1024;
  const std::string after = "GeneralSettings.setConnectionType 0\r\n";
  const struct {
    const char* what;
    std::string line;
    bool removed;
  } lines[] = {
      {.what = "history", .line = server_lines[1], .removed = true},
      {.what = "favourite", .line = server_lines[0], .removed = true},
      {.what = "history key alone", .line = "GeneralSettings.addServerHistory", .removed = true},
      {.what = "history key misspelt at its end",
       .line = "GeneralSettings.addServerHistorX \"1.2.3.4\" 1",
       .removed = false},
      {.what = "favourite key misspelt at its end",
       .line = "GeneralSettings.addFavouriteServeX \"1\"",
       .removed = false},
      {.what = "favourite key misspelt early",
       .line = "GeneralSettings.addFavX \"1.2.3.4\" 1 \"x\" 2",
       .removed = false},
  };
  for (const std::size_t back : {40u, 35u, 34u, 33u, 32u, 31u, 20u, 19u, 2u, 1u, 0u}) {
    for (const auto& l : lines) {
      SCOPED_TRACE(std::string(l.what) + " line starting " + std::to_string(back) +
                   " bytes before the end of the first block");
      const std::string filler = kept_text_of_length(block - back);
      const std::string path = wine().write_general_con("0002", filler + l.line + "\r\n" + after);
      const tool_run result = run({"2", "-f"});
      EXPECT_EQ(result.out, banner + done(l.removed ? 1 : 0));
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(read_file(path), filler + (l.removed ? "" : l.line + "\r\n") + after);
    }
  }

  const std::string history = server_lines[1] + "\r\n";
  // A long line whose text at the start of the second block looks like a line of its own.
  const std::string kept_long = "GeneralSettings.setServerFilter \"" +
                                std::string(block - 33, 'y') + server_lines[1] + "\"\r\n";
  const std::string history_long = "GeneralSettings.addServerHistory \"1.2.3.4\" 29900 \"" +
                                   std::string(block - 50, 'y') + server_lines[0] + "\" 1\r\n";
  const cleaning_case ends[] = {
      {"CR at the end of the block, its LF in the next",
       kept_text_of_length(block + 1) + history + after, kept_text_of_length(block + 1) + after, 1},
      {"bare LF as the first byte of the next block",
       std::string(block, 'x') + "\n" + history + "y\n", std::string(block, 'x') + "\r\ny\r\n", 1},
      {"bare LF as the last byte of the block",
       std::string(block - 1, 'x') + "\n" + history + "y\n",
       std::string(block - 1, 'x') + "\r\ny\r\n", 1},
      {"bare LF after a removed line, at the start of the next block",
       std::string(block - history.size() - 2, 'x') + "\r\n" + history + "\nz\n",
       std::string(block - history.size() - 2, 'x') + "\r\n\r\nz\r\n", 1},
      {"a kept line with a history key where the next block starts", kept_long + after,
       kept_long + after, 0},
      {"a history line with a favourite key where the next block starts", history_long + after,
       after, 1},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.what);
    const std::string path = wine().write_general_con("0002", e.in);
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner + done(e.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path), e.out);
  }
}

// A General.con.tmp left by a run that has ended is emptied and reused. One that a run still going
// on holds (locked) is that run's copy: a second run is refused and changes nothing. One that
// cannot be emptied is left as it was: it may be the only complete copy of a cleaning.
TEST_F(QuorvaneTest, LeftoverTemporaryFileIsReusedUnlessAnotherRunHoldsIt) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  write_file(tmp_of(path), std::string(10000, 'j') + "\r\n" + server_lines[1] + "\r\n");
  const tree before = files();
  const tool_run not_emptied = run_telling({"2", "-f"}, "", failing_call("ftruncate"));
  expect_refused(not_emptied, banner + temporary_not_created, before);
  EXPECT_EQ(not_emptied.err, real_reason("0002/General.con.tmp", "Input/output error"));

  const int held = open(tmp_of(path).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const tool_run refused = run({"2", "-f"});
  EXPECT_EQ(refused.out, banner + temporary_not_created);
  EXPECT_EQ(refused.err, "") << "another run's copy is a copy that exists, as the text guesses";
  EXPECT_EQ(refused.status, failed);
  EXPECT_EQ(files(), before);

  close(held);
  const tool_run result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner + done(con.removed));
  EXPECT_EQ(result.status, 0);
  tree expected = with_file(before, path, con.cleaned);
  expected.erase(tmp_of(path).substr(wine().root().size() + 1));
  EXPECT_EQ(files(), expected);
}

TEST_F(QuorvaneTest, TwoRunsAtOnceNeverMixTheirCopies) {
  const two_profiles profiles = large_profiles(24, [](const std::string& text) { return text; });
  race_two_runs([this] { return run({"2", "-f"}); }, wine().general_con("0002"), profiles, 20);
}

// The game saves General.con whenever the player joins a server or quits, also while a cleaning
// runs.
TEST_F(QuorvaneTest, SaveByTheGameDuringTheCleaningIsNeverLostOrMixed) {
  const two_profiles profiles = large_profiles(64, [](const std::string& text) { return text; });
  for (const save_kind kind : {save_kind::in_place, save_kind::replaced}) {
    SCOPED_TRACE(kind == save_kind::in_place ? "in place" : "replaced");
    const save_outcomes outcomes = race_saves(
        [this] {
          return run({"2", "-f"});
        },
        wine().general_con("0002"), profiles, kind, 20);
    EXPECT_GT(outcomes.while_copying, 0) << "no save fell into the copying";
  }
}

// A save that empties General.con first and then writes it whole: a run that reads the empty
// moment has nothing to remove, and leaves the file to the save.
TEST_F(QuorvaneTest, SaveThatEmptiesGeneralConFirstIsNeverLost) {
  const two_profiles profiles = large_profiles(64, [](const std::string& text) { return text; });
  EXPECT_EQ(race_truncating_saves(
                [this] {
                  return run({"2", "-f"});
                },
                wine().general_con("0002"), profiles, 10),
            0);
}

// ---------------------------------------------------------------------------------------------
// The list of profiles, and cleanings that keep the favourites

// Each profile with its player's name, its server lines and the default mark, in the order of the
// folders' names; nothing of Profile.con but the name, no file changed or made, and General.con
// read in the same little memory whatever its size.
TEST_F(QuorvaneTest, ListShowsEveryProfileWithItsNameServerLinesAndTheDefault) {
  const std::string lines = lay_out_listed_profiles(profiles());
  const tree before = files();
  for (const args& arguments : {args{"--list"}, args{"2", "--list", "-f"}, args{"--list", "-d"},
                                args{"--keep-favourites", "--list"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const tool_run result = run(arguments, "", {}, [] {
#if !defined(__SANITIZE_ADDRESS__)
      const rlimit limit{64 << 20, 64 << 20};
      setrlimit(RLIMIT_AS, &limit);
#endif
    });
    EXPECT_EQ(result.out, list_header(wine().prefix()) + lines);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find(player_email), std::string::npos);
    EXPECT_EQ(result.out.find(player_password), std::string::npos);
    EXPECT_EQ(files(), before);
  }
}

// No profile file, however bad, stops the list or holds it up; each is listed with what can be
// told of it.
TEST_F(QuorvaneTest, ListSurvivesBadProfileFiles) {
  const std::string lines = lay_out_bad_profile_files(profiles(), true);
  const tree before = files();
  const tool_run result = run({"--list"});
  EXPECT_EQ(result.out, list_header(wine().prefix()) + lines);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(files(), before);
}

// A Global.con that cannot be read marks no profile default, and the list says why; a missing
// one, as before the game has set a default, adds nothing.
TEST_F(QuorvaneTest, ListSaysWhyNoProfileIsMarkedDefault) {
  const std::string profile = "0003  (no Profile.con)  history 2  favourites 1\n";
  const struct {
    const char* what;
    std::function<void(const std::string& global_con)> lay_out;
    std::string after;  // after the profiles
  } cases[] = {
      {"Global.con is a folder", [](const std::string& g) { make_dirs(g); },
       "No profile is marked default: Global.con cannot be read (Is a directory).\n"},
      {"Global.con is a pipe", [](const std::string& g) { ASSERT_EQ(mkfifo(g.c_str(), 0666), 0); },
       "No profile is marked default: Global.con cannot be read (not a regular file).\n"},
      {"no Global.con", [](const std::string&) {}, ""},
      {"Global.con is a link to nothing",
       [](const std::string& g) { fs::create_symlink("gone.con", g); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0003", game_general_con().text);
    c.lay_out(profiles() + "Global.con");
    const tree before = files();
    const tool_run result = run({"--list"});
    EXPECT_EQ(result.out, list_header(wine().prefix()) + profile + c.after);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files(), before);
  }
  // A read that fails once Global.con is open.
  fresh_prefix();
  wine().write_general_con("0003", game_general_con().text);
  write_file(profiles() + "Global.con", game_global_con());
  const tool_run result = run({"--list"}, "", failing_call("fread"));
  EXPECT_EQ(result.out,
            list_header(wine().prefix()) +
                "0003  (no Profile.con)  (General.con: Input/output error)\n" +
                "No profile is marked default: Global.con cannot be read (Input/output error).\n");
}

// Without the profiles folder the list fails as a cleaning would, but never waits.
TEST_F(QuorvaneTest, ListWithoutTheProfilesFolderFailsAsACleaningWould) {
  wine().set_registry_value("");
  tree before = files();
  expect_refused(run({"--list"}), banner + documents_not_found(registry(), "no such key"), before);
  fresh_prefix();
  fs::remove_all(profiles());
  before = files();
  const tool_run missing = run_telling({"--list"});
  expect_refused(
      missing,
      list_header(wine().prefix()) + profiles_folder_unreadable_text("No such file or directory"),
      before);
  EXPECT_EQ(missing.err,
            profiles_folder_missing(wine().prefix(),
                                    "dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles"));
  // A listing that the disk cuts short is a failed one, never taken for a folder without profiles.
  fresh_prefix();
  wine().write_general_con("0002", game_general_con().text);
  before = files();
  expect_refused(
      run({"--list"}, "", failing_call("readdir")),
      list_header(wine().prefix()) + profiles_folder_unreadable_text("Input/output error"), before);
}

// Only the history goes; the favourites stay byte for byte, wherever the option stands. The
// confirmation says that the favourites are kept; every other text is the classic one.
TEST_F(QuorvaneTest, KeepFavouritesRemovesOnlyTheHistory) {
  const general_con_text con = game_general_con(5);
  const std::string kept = head + crlf({server_lines[0]}) + tail;
  const struct {
    args arguments;
    std::string out;
  } cases[] = {
      {{"--keep-favourites", "2", "-f"}, done(5)},
      {{"2", "--keep-favourites", "-f"}, done(5)},
      {{"2", "-f", "--keep-favourites"}, done(5)},
      {{"2", "--keep-favourites"}, keeping_confirmation + done(5)},
      {{"-d", "-f", "--keep-favourites"}, done(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    fresh_prefix();
    write_file(profiles() + "Global.con", crlf({"GlobalSettings.setDefaultUser \"0002\""}));
    const std::string path = wine().write_general_con("0002", con.text);
    wine().write_general_con("0003", con.text);
    const tree before = files();
    expect_cleaned(run(c.arguments), banner + c.out, before, path, kept);
  }
  fresh_prefix();
  wine().write_general_con("0007", con.text);
  const std::string path = wine().general_con("0007");
  const tree before = files();
  expect_cleaned(run({"--keep-favourites"}, "7\n"),
                 banner + prompt + keeping_confirmation + done(5), before, path, kept);
}

// ---------------------------------------------------------------------------------------------
// The removed servers, kept

// Each cleaning adds what it removed, as it stood and in its order, after what was kept before:
// a full cleaning by mistake, then one that keeps the favourites, keeps the favourites of the
// first. The file takes General.con's mode; a line cut short by a crash while adding is cut off.
TEST_F(QuorvaneTest, RemovedLinesAreKeptAfterThoseKeptBefore) {
  const std::string& favourite = server_lines[0];
  const std::string& history = server_lines[1];
  const std::string& other_history = server_lines[2];
  const std::string path = wine().write_general_con(
      "0002", head + favourite + "\r\n" + history + "\n" + tail + other_history);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string kept_path = profiles() + "0002/RemovedServers.txt";
  tool_run result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner + done(3));
  const std::string first = favourite + "\r\n" + history + "\n" + other_history + "\r\n";
  EXPECT_EQ(read_file(kept_path), first) << "as they stood, the last with a line end";
  struct stat info;
  ASSERT_EQ(stat(kept_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // The game, played again, wrote its history anew.
  write_file(path, head + favourite + "\r\n" + history + "\r\n" + tail);
  result = run({"2", "-f", "--keep-favourites"});
  EXPECT_EQ(result.out, banner + done(1));
  EXPECT_EQ(read_file(kept_path), first + history + "\r\n");

  // A crash while adding left the start of a line without its end.
  write_file(kept_path, first + "GeneralSettings.addServ");
  write_file(path, head + other_history + "\r\n" + tail);
  result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner + done(1));
  EXPECT_EQ(read_file(kept_path), first + other_history + "\r\n");
  EXPECT_EQ(read_file(path), head + tail);
}

// Where the removed lines cannot be kept, nothing is removed: a kept file that is a link, a folder
// or a second name of another file is refused as the cleaned copy is, and left as it is.
TEST_F(QuorvaneTest, RemovedLinesThatCannotBeKeptLeaveEverythingAsItWas) {
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    std::function<void(const std::string& kept, const std::string& elsewhere)> lay_out;
    std::string reason;
  } cases[] = {
      {"a link to another file",
       [](const std::string& kept, const std::string& elsewhere) {
         fs::create_symlink(elsewhere, kept);
       },
       "a symbolic link, which is never emptied"},
      {"a second name of another file",
       [](const std::string& kept, const std::string& elsewhere) {
         fs::create_hard_link(elsewhere, kept);
       },
       std::strerror(EEXIST)},
      {"a folder", [](const std::string& kept, const std::string&) { make_dirs(kept); },
       std::strerror(EISDIR)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0002", con.text);
    const std::string elsewhere = wine().root() + "/notes.txt";
    write_file(elsewhere, "the player's own notes\r\n");
    c.lay_out(profiles() + "0002/RemovedServers.txt", elsewhere);
    const tree before = files();
    expect_refused(run({"2", "-f"}), banner + keeping_failure(std::string(c.reason)), before);
  }
}

// ---------------------------------------------------------------------------------------------
// Putting the removed servers back (--undo)

// What a cleaning kept comes back after General.con's other lines, in the order kept, each
// once: a server that the game has listed again meanwhile is not put back twice, and a crash's
// cut-short last line is none. The confirmation says how many come back; the kept lines go once
// General.con holds them, and the list shows how many would come back before.
TEST_F(QuorvaneTest, UndoPutsBackWhatCleaningsKeptEachOnceAfterTheOtherLines) {
  const std::string& favourite = server_lines[0];
  const std::string& history = server_lines[1];
  const std::string& other_history = server_lines[2];
  const std::string played_again = head + tail + history + "\r\n";
  const struct {
    const char* what;
    args arguments;
    std::string general_con;  // before the putting back
    std::string kept;         // what RemovedServers.txt holds before it
    std::string out;
    std::string after;  // what General.con holds after it
  } cases[] = {
      {"as a cleaning kept them",
       {"2", "-f", "--undo"},
       head + tail,
       favourite + "\r\n" + history + "\r\n" + other_history + "\r\n",
       put_back_text(3),
       head + tail + favourite + "\r\n" + history + "\r\n" + other_history + "\r\n"},
      {"one listed again by the game, one kept twice, a line cut short by a crash",
       {"--undo", "2", "-f"},
       played_again,
       favourite + "\r\n" + history + "\r\n" + favourite + "\n" + other_history + "\n" +
           "GeneralSettings.addServerHis",
       put_back_text(2),
       played_again + favourite + "\r\n" + other_history + "\n"},
      {"a General.con whose last line has no line end, and the default profile",
       {"-d", "-f", "--undo"},
       head + "GeneralSettings.setConnectionType 0",
       history + "\r\n",
       put_back_text(1),
       head + "GeneralSettings.setConnectionType 0\r\n" + history + "\r\n"},
      {"the confirmation says how many",
       {"2", "--undo"},
       head + tail,
       favourite + "\r\n" + history + "\r\n",
       put_back_question_text(2) + put_back_text(2),
       head + tail + favourite + "\r\n" + history + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    write_file(profiles() + "Global.con", game_global_con("0002"));
    const std::string path = wine().write_general_con("0002", c.general_con);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string kept_path = profiles() + "0002/RemovedServers.txt";
    write_file(kept_path, c.kept);
    const std::string put_back = c.out.substr(c.out.find("Done! ") + 6);
    const std::string list = run({"--list"}).out;
    EXPECT_NE(list.find("  undo " + put_back.substr(0, put_back.find(' ')) + "  default\n"),
              std::string::npos)
        << list;
    tree expected = files();
    expected.erase(kept_path.substr(wine().root().size() + 1));
    expected[path.substr(wine().root().size() + 1)] = "file " + c.after;
    const tool_run result = run(c.arguments);
    EXPECT_EQ(result.out, banner + c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files(), expected);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

// With nothing kept, one line says so and nothing is written; with every kept line in General.con
// already, General.con stays the very file it is and the kept lines go.
TEST_F(QuorvaneTest, UndoWithNothingToPutBackWritesNothing) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  struct stat old_info;
  ASSERT_EQ(stat(path.c_str(), &old_info), 0);
  const tree before = files();
  for (const args& arguments : {args{"2", "-f", "--undo"}, args{"2", "--undo"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const tool_run nothing = run(arguments);
    EXPECT_EQ(nothing.out, std::string(banner) + nothing_to_put_back_text);
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(files(), before);
  }

  write_file(profiles() + "0002/RemovedServers.txt", server_lines[1] + "\r\n");
  const tool_run result = run({"2", "-f", "--undo"});
  EXPECT_EQ(result.out, banner + put_back_text(0));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(files(), before);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, old_info.st_ino);
  EXPECT_EQ(info.st_mtim.tv_nsec, old_info.st_mtim.tv_nsec);
}

// A putting back that fails says why, in its own words, and leaves General.con and the kept
// servers as they were (but for the complete copy, which a failed rename leaves and names).
TEST_F(QuorvaneTest, UndoThatFailsLeavesGeneralConAndTheKeptServersAsTheyWere) {
  const std::string kept = server_lines[0] + "\r\n" + server_lines[1] + "\r\n";
  const struct {
    const char* what;
    std::function<void(const std::string& profile)> lay_out;
    std::vector<std::string> env;
    std::string out;
    std::string copy;  // what General.con.tmp holds afterwards; "" for none
  } cases[] = {
      {"RemovedServers.txt is a folder",
       [](const std::string& profile) { make_dirs(profile + "RemovedServers.txt"); },
       {},
       kept_lines_unreadable(EISDIR),
       ""},
      {"the rename fails",
       [&](const std::string& profile) { write_file(profile + "RemovedServers.txt", kept); },
       failing_call("rename"), put_back_replace_failure(EIO), head + tail + kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", head + tail);
    c.lay_out(profiles() + "0002/");
    tree expected = files();
    if (!c.copy.empty()) expected = with_file(expected, path + ".tmp", c.copy);
    const tool_run result = run({"2", "-f", "--undo"}, "", c.env);
    EXPECT_EQ(result.out, std::string(banner) + c.out);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), expected);
  }
}

// A cleaning by mistake, a cleaning of the history before the next game, and the putting back:
// every server is there again, the favourites of the first cleaning among them.
TEST_F(QuorvaneTest, UndoAfterTwoCleaningsBringsEveryServerBack) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  EXPECT_EQ(run({"2", "-f"}).out, banner + done(con.removed));
  write_file(path, head + server_lines[2] + "\r\n" + tail);
  EXPECT_EQ(run({"2", "-f", "--keep-favourites"}).out, banner + done(1));
  EXPECT_EQ(run({"2", "-f", "--undo"}).out, banner + put_back_text(3));
  EXPECT_EQ(read_file(path), con.cleaned + crlf(server_lines));
  EXPECT_FALSE(fs::exists(profiles() + "0002/RemovedServers.txt"));
}

// A program that has emptied General.con, written half of its save and stalled, holding it open
// for writing, while the tool runs: the tool waits for it about a second, then leaves the file to
// it and fails, so that the rest of the save lands where it belongs.
TEST_F(QuorvaneTest, SaveUnderWayAtTheStartIsLeftToItsWriter) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const std::string save = "GeneralSettings.setSortOrder 1\r\n" + con.text;
  const int writer = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::size_t half = save.size() / 2;
  ASSERT_EQ(write(writer, save.data(), half), static_cast<ssize_t>(half));
  const tree before = files();
  const tool_run result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner + std::string(general_con_being_written_text));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(files(), before) << "no copy is made, nothing is changed";
  ASSERT_EQ(write(writer, save.data() + half, save.size() - half),
            static_cast<ssize_t>(save.size() - half));
  ASSERT_EQ(close(writer), 0);
  EXPECT_EQ(read_file(path), save);
}

// The list looks for the game as a cleaning does, and fails where it would.
TEST_F(PrefixSearchTest, ListFindsTheGameAsACleaningDoes) {
  const std::string one = home() + "/Games/bf2";
  add_prefix(home(), "Games/bf2");
  const tool_run found = run_at_home({"--list"});
  EXPECT_EQ(found.out, banner + using_prefix(one) + "Wine prefix: \"" + one + "\"\n" +
                           profiles_folder_line(profiles_game_path) +
                           "0002  (no Profile.con)  history 2  favourites 1\n");
  EXPECT_EQ(found.status, 0);

  fresh_home();
  expect_refused(run_at_home({"--list"}),
                 banner + registry_unreadable(home() + "/.wine/user.reg", ENOENT) + set_wineprefix,
                 files());
}

// One prefix of the list of every prefix, with its profiles: each of `same` named under it.
std::string listed_prefix(const std::string& prefix, const std::vector<std::string>& same,
                          const std::string& profiles) {
  std::string text = "\nWine prefix: \"" + prefix + "\"\n";
  for (const std::string& other : same) text += same_profiles(other);
  return text + profiles_folder_line(profiles_game_path) + profiles;
}

const std::string several_prefixes_listed =
    "Battlefield 2 is in more than one Wine prefix; each follows with its profiles.\n";
const std::string how_to_choose_a_prefix =
    "\nA cleaning uses none of these prefixes until WINEPREFIX names the one the game runs in:\n"
    "  WINEPREFIX=<prefix> quorvane <number>\n";

// Where the game is in several prefixes, which a cleaning refuses to choose between, the list is
// where the player learns which prefix and which number: every prefix with its profiles, grouped
// as the cleaning's refusal groups them, and how to choose one. It lists all of it with status 0,
// and with WINEPREFIX only that prefix.
TEST_F(PrefixSearchTest, ListShowsEveryPrefixWithItsProfiles) {
  const three_launchers p = lay_out_three_launchers(home());
  const std::string steam_profiles =
      p.steam + "/drive_c/users/bob/Documents/Battlefield 2/Profiles/";
  const std::string shared_profiles = home() + "/Documents/Battlefield 2/Profiles/";
  make_dirs(steam_profiles + "0001");
  write_file(steam_profiles + "0001/Profile.con", crlf({"LocalProfile.setName \"Bravo\""}));
  write_file(steam_profiles + "Global.con", crlf({"GlobalSettings.setDefaultUser \"0001\""}));
  make_dirs(shared_profiles + "0002");
  write_file(shared_profiles + "0002/General.con", game_general_con().text);
  make_dirs(shared_profiles + "0003");
  const tree before = files();
  const tool_run listed = run_at_home({"--list"});
  EXPECT_EQ(listed.out,
            banner + several_prefixes_listed +
                listed_prefix(p.steam, {}, "0001  \"Bravo\"  (no General.con)  default\n") +
                listed_prefix(p.heroic, {p.lutris},
                              "0002  (no Profile.con)  history 2  favourites 1\n"
                              "0003  (no Profile.con)  (no General.con)\n") +
                how_to_choose_a_prefix);
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(files(), before);

  // The cleaning's refusal stays as it was.
  expect_refused(run_at_home({"2", "-f"}),
                 banner + several_prefixes({{p.steam}, {p.heroic, p.lutris}}), before);

  // WINEPREFIX chooses, as the list says.
  const tool_run chosen = run_at_home({"--list"}, "", {"WINEPREFIX=" + p.lutris});
  EXPECT_EQ(chosen.out, list_header(p.lutris) +
                            "0002  (no Profile.con)  history 2  favourites 1\n"
                            "0003  (no Profile.con)  (no General.con)\n");
  EXPECT_EQ(chosen.status, 0);

  // A list that could not be written whole is no list.
  for (const broken_output& output : broken_outputs) {
    SCOPED_TRACE(output.what);
    const tool_run broken = run_tool({"--list"}, "", {"HOME=" + home()}, output.set_up);
    EXPECT_EQ(broken.err, output_unwritable_text(output.reason));
    EXPECT_EQ(broken.status, failed);
  }
  EXPECT_EQ(files(), before);
}

// One prefix's part of the list fails, here because its profiles folder cannot be read (closed to
// the player, who is the user nobody when the test runs as root, who may read any folder): the
// list goes on with the other prefixes, and ends with status 255, so that a script never takes the
// part it lacks for no profiles.
TEST_F(PrefixSearchTest, ListOfEveryPrefixFailsWhenOnePrefixsPartFailed) {
  const three_launchers p = lay_out_three_launchers(home());
  const std::string steam_profiles =
      p.steam + "/drive_c/users/bob/Documents/Battlefield 2/Profiles";
  make_dirs(home() + "/Documents/Battlefield 2/Profiles/0002");
  ASSERT_EQ(chmod(steam_profiles.c_str(), 0), 0) << std::strerror(errno);
  const auto list = [&](const std::function<void()>& as_player) {
    return run_at_home({"--list"}, "", {}, as_player);
  };
  std::string why_not;
  std::optional<tool_run> listed;
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(wine().root().c_str(), 0755), 0);
    listed = run_as_user(nobody_uid, nobody_gid, {home() + "/Documents"}, list, &why_not);
  } else {
    listed = list(nullptr);
  }
  chmod(steam_profiles.c_str(), 0755);
  if (!listed) GTEST_SKIP() << why_not;
  EXPECT_EQ(listed->out,
            banner + several_prefixes_listed + "\nWine prefix: \"" + p.steam + "\"\n" +
                profiles_folder_line(profiles_game_path) +
                profiles_folder_unreadable_text(std::strerror(EACCES)) +
                listed_prefix(p.heroic, {p.lutris}, "0002  (no Profile.con)  (no General.con)\n") +
                how_to_choose_a_prefix);
  EXPECT_EQ(listed->status, failed);
}

}  // namespace
}  // namespace quorvane_test
