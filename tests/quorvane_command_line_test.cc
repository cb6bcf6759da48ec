// The command line, the prompt, the default profile that Global.con names, and the long options,
// run through the built tool.
#include <algorithm>

#include "quorvane_test.h"

namespace quorvane_test {
namespace {

// ---------------------------------------------------------------------------------------------
// The command line and the prompt

TEST_F(QuorvaneTest, HelpSwitchesPrintTheUsageAndTouchNothing) {
  // Both profiles hold server lines that a run could take out, so a help switch that failed to
  // stop a run such as "/? 2 -f" would show up as a changed file and not only as a wrong text.
  wine().write_general_con("0000", game_general_con().text);
  wine().write_general_con("0002", game_general_con().text);
  const tree before = files();
  // The switch stands first in each case. What follows it is disregarded, even "2 -f", which alone
  // would clean 0002 without asking.
  const args cases[] = {
      {"-h"}, {"-help"}, {"-?"}, {"/?"}, {"-h", "-f"}, {"/?", "2", "-f"}, {"-help", "2"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const tool_run result = run(arguments);
    EXPECT_EQ(result.out, banner + usage);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files(), before);
  }
}

TEST_F(QuorvaneTest, InvalidProfileArgumentsAreRefusedBeforeAnythingElse) {
  for (const char* name : {"0000", "0001", "0002", "0005", "0100", "0999"}) {
    wine().write_general_con(name, game_general_con().text);
  }
  const tree before = files();
  const args cases[] = {
      {"-H"},
      {"-HELP"},
      {"/h"},
      {"-f"},
      {"-f", "-f"},
      {"1000"},
      {"0"},
      {"-0"},
      {"-5"},
      {"-5", "-f"},
      {"0.5"},
      {".5"},
      {"abc"},
      {""},
      {"0x10"},
      {"1e3"},
      {"99999999999999999999999"},
      {"1e999999999999"},
      {"1e-999999999999"},
      {"inf"},
      {"nan"},
      {"-D"},
      {"-default"},
      {"-def "},
      {"-D", "-f"},
      {"abc", "-f", "x"},
  };
  // Run from a script, the classic text alone; with a player at the keyboard, then the profiles
  // that a number chooses: not 0000.
  const std::string refused = banner + invalid_profile;
  const std::string choices = bare_choices({"0001", "0002", "0005", "0100", "0999"});
  const typed_input keyboard;
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    expect_refused(run(arguments), refused, before);
    expect_refused(run(arguments, "", {}, keyboard.in_child()), refused + choices, before);
  }
}

// The number at the head of the argument counts and the rest is dropped, so "2abc", "2e+" and
// "2+3" all give 2. An exponent may be written with e or d in either case: "1D2" is 100. The
// fraction is cut, not rounded: "9999e-1" is 999.9 and leads to 0999. The result is padded with
// zeros to four digits.
TEST_F(QuorvaneTest, ProfileNumberNamesItsFourDigitFolder) {
  const struct {
    const char* number;
    const char* folder;
  } cases[] = {
      {"2", "0002"},       {"0002", "0002"}, {"2.9", "0002"},  {"2e0", "0002"},
      {"+2", "0002"},      {" 2", "0002"},   {"2abc", "0002"}, {"20e-1", "0002"},
      {"0.2e1", "0002"},   {"2d0", "0002"},  {"2e", "0002"},   {"2e+", "0002"},
      {"2+3", "0002"},     {"1", "0001"},    {"12", "0012"},   {"1e2", "0100"},
      {"1D2", "0100"},     {"100", "0100"},  {"999", "0999"},  {"999.99", "0999"},
      {"9999e-1", "0999"},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // Each case asks for a fresh prefix, since the one before has cleaned one of the files and the
    // next must find them all full.
    fresh_prefix();
    // Besides the right folders there are decoys for a misread exponent: "20e-1" without it would
    // lead to 0020, and "1e2" stopped at its letter to 0001.
    for (const char* name : {"0000", "0001", "0002", "0012", "0020", "0100", "0200", "0999"}) {
      wine().write_general_con(name, con.text);
    }
    const tree before = files();
    const tool_run result = run({c.number, "-f"});
    expect_cleaned(result, banner + done(con.removed), before, wine().general_con(c.folder),
                   con.cleaned);
  }
}

// When nothing goes, General.con stays the very file it was, with its times: nothing is put in
// its place. A bare LF that gains its CR is a change, although no line goes.
TEST_F(QuorvaneTest, GeneralConWithNothingToRemoveIsLeftUntouched) {
  const std::string favourite = crlf({server_lines[0]});
  const struct {
    const char* what;
    std::string text;
    args arguments;
    std::string out;
    std::string left;  // General.con afterwards
    bool replaced;
  } cases[] = {
      {.what = "no server lines",
       .text = head + tail,
       .arguments = {"2", "-f"},
       .out = done(0),
       .left = head + tail,
       .replaced = false},
      {.what = "no server lines, confirmed",
       .text = head + tail,
       .arguments = {"2"},
       .out = confirmation + done(0),
       .left = head + tail,
       .replaced = false},
      {.what = "an empty General.con",
       .text = "",
       .arguments = {"2", "-f"},
       .out = done(0),
       .left = "",
       .replaced = false},
      {.what = "only favourites, which are kept",
       .text = head + favourite + tail,
       .arguments = {"2", "-f", "--keep-favourites"},
       .out = done(0),
       .left = head + favourite + tail,
       .replaced = false},
      {.what = "a bare LF",
       .text = head + "GeneralSettings.setMaxBots 16\n" + tail,
       .arguments = {"2", "-f"},
       .out = done(0),
       .left = head + "GeneralSettings.setMaxBots 16\r\n" + tail,
       .replaced = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = wine().write_general_con("0002", c.text);
    // Times long past, which any write would move.
    const timespec long_ago[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
    struct stat before_info;
    ASSERT_EQ(stat(path.c_str(), &before_info), 0);
    const tree before = files();
    expect_cleaned(run(c.arguments), banner + c.out, before, path, c.left);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    const bool same_file = after.st_dev == before_info.st_dev && after.st_ino == before_info.st_ino;
    const bool same_times = after.st_mtim.tv_sec == before_info.st_mtim.tv_sec &&
                            after.st_mtim.tv_nsec == before_info.st_mtim.tv_nsec &&
                            after.st_ctim.tv_sec == before_info.st_ctim.tv_sec &&
                            after.st_ctim.tv_nsec == before_info.st_ctim.tv_nsec;
    EXPECT_EQ(same_file, !c.replaced);
    EXPECT_EQ(same_times, !c.replaced);
    EXPECT_FALSE(file_exists(path + ".tmp"));
  }
}

TEST_F(QuorvaneTest, OnlyAnExactSecondOfTwoArgumentsSkipsTheConfirmation) {
  const struct {
    args arguments;
    bool confirms;
  } cases[] = {
      {.arguments = {"2", "-f"}, .confirms = false},
      {.arguments = {"2"}, .confirms = true},
      {.arguments = {"2", "-F"}, .confirms = true},
      {.arguments = {"2", "-f", "x"}, .confirms = true},
      {.arguments = {"2", "x"}, .confirms = true},
      {.arguments = {"2", "-f "}, .confirms = true},
      {.arguments = {"2", "x", "-f"}, .confirms = true},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const std::string path = wine().write_general_con("0002", con.text);
    const tool_run result = run(c.arguments);
    EXPECT_EQ(result.out, banner + (c.confirms ? confirmation : "") + done(con.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path), con.cleaned);
  }
}

// White space before the word is skipped, line ends included, and at most 51 characters of the
// word are kept. Fifty zeros and a 7 make 51 characters and give 7. With one more zero the 7 is
// the 52nd character and is lost, which leaves zero, a number out of range.
TEST_F(QuorvaneTest, PromptTakesTheFirstWordOfStandardInput) {
  const struct {
    const char* what;
    std::string input;
    const char* folder;  // nullptr: the word is no valid profile number
  } cases[] = {
      {"a number and Enter", "12\n", "0012"},
      {"a number at the end of the input", "12", "0012"},
      {"empty lines and blanks first", "\n\n  12 rest\n", "0012"},
      {"tabs and CR LF first", "\t\r\n \t5\r\n", "0005"},
      {"the rest of the line ignored", "7 12\n", "0007"},
      {"a number with letters behind it", "5x\n", "0005"},
      {"a long word is cut, its head still counts", "5" + std::string(60, 'x') + "\n", "0005"},
      {"51 characters are read whole", std::string(50, '0') + "7\n", "0007"},
      {"the 52nd character is cut off", std::string(51, '0') + "7\n", nullptr},
      {"a cut that leaves only zeros", std::string(60, '0') + "7\n", nullptr},
      {"no word before the input ends", "", nullptr},
      {"only white space before the input ends", "\n \n\t\n", nullptr},
      {"the default flag is no number here", "-d\n", nullptr},
      {"a help switch is no number here", "-h\n", nullptr},
      {"nor is the other help switch", "/?\n", nullptr},
      {"the fast flag is no number here", "-f\n", nullptr},
      {"a number out of range", "1000\n", nullptr},
      {"a word that is no number", "x12\n", nullptr},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    // 0000 is there for the words that are cut down to zeros: they must be refused and not lead to
    // that folder.
    for (const char* name : {"0000", "0005", "0007", "0012"}) {
      wine().write_general_con(name, con.text);
    }
    const tree before = files();
    // Without arguments the tool asks for the number. There is then no place for "-f", so each
    // number that is accepted is followed by the confirmation.
    const tool_run result = run({}, c.input);
    if (c.folder != nullptr) {
      expect_cleaned(result, banner + prompt + confirmation + done(con.removed), before,
                     wine().general_con(c.folder), con.cleaned);
    } else {
      // A script's answer: the classic texts alone.
      expect_refused(result, banner + prompt + invalid_profile, before);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The default profile, named in Global.con

TEST_F(QuorvaneTest, DefaultProfileIsTheOneGlobalConNames) {
  constexpr std::size_t block = 64 * 1024;
  const std::string prefix_only = "GlobalSettings.setDefaultUser \"";
  const std::string long_line = "GlobalSettings.setNamePrefix \"" + std::string(18, '=') +
                                "GlobalSettings.setDefaultUser \"0003\"\"";
  enum presence : bool { missing, present };
  struct default_case {
    std::string what;
    std::string global_con;
    std::string general_con;  // the file the tool must clean, below the profiles folder
    presence exists;          // missing: it is not there, so the READING text follows
    std::string global_name = "Global.con";
  };
  std::vector<default_case> cases = {
      {"as the game wrote it", game_global_con(), "0003/General.con", present},
      {"bare LF line ends", bare_lf(game_global_con()), "0003/General.con", present},
      {"no default-user line", crlf({"GlobalSettings.setLastOnlineUser \"0005\""}),
       "0000/General.con", present},
      {"an empty Global.con", "", "0000/General.con", present},
      {"the first of two lines counts",
       crlf({"GlobalSettings.setDefaultUser \"0003\"", "GlobalSettings.setDefaultUser \"0005\""}),
       "0003/General.con", present},
      {"blanks before the key", crlf({"  GlobalSettings.setDefaultUser \"0003\""}),
       "0000/General.con", present},
      {"the key in other case", crlf({"globalsettings.setdefaultuser \"0003\""}),
       "0000/General.con", present},
      {"two blanks after the key", crlf({"GlobalSettings.setDefaultUser  \"0003\""}),
       "0000/General.con", present},
      {"the key later in a long line", crlf({long_line}), "0000/General.con", present},
      {"a long line, then the real one",
       crlf({long_line, "GlobalSettings.setDefaultUser \"0005\""}), "0005/General.con", present},
      {"a Ctrl-Z before the line", "\x1A" + game_global_con(), "0000/General.con", present},
      {"a name that is no number", crlf({"GlobalSettings.setDefaultUser \"abcd\""}),
       "abcd/General.con", present},
      {"a three-character name", crlf({"GlobalSettings.setDefaultUser \"003\""}),
       "003\"/General.con", present},
      {"a two-character name", crlf({"GlobalSettings.setDefaultUser \"03\""}), "03\"\n/General.con",
       present},
      {"a two-character name, no such folder", crlf({"GlobalSettings.setDefaultUser \"03\""}),
       "03\"\n/General.con", missing},
      {"a one-character name", crlf({"GlobalSettings.setDefaultUser \"3\""}), "3\"\nGeneral.con",
       present},
      {"a name cut by the end of the file",
       "GlobalSettings.setNamePrefix \"=TAG=\"\r\n" + prefix_only + "00", "00General.con", present},
      {"the prefix alone at the end of the file",
       "GlobalSettings.setNamePrefix \"=TAG=\"\r\n" + prefix_only, "General.con", present},
      {"the prefix alone, no General.con beside Global.con",
       "GlobalSettings.setNamePrefix \"=TAG=\"\r\n" + prefix_only, "General.con", missing},
      {"global.con in lower case", game_global_con(), "0003/General.con", present, "global.con"},
  };
  // A Global.con is read in blocks of 64 KiB too.
  for (const std::size_t back : {40u, 36u, 35u, 32u, 31u, 30u, 1u, 0u}) {
    const std::string filler =
        "GlobalSettings.setNamePrefix \"" + std::string(block - back - 33, 'x') + "\"\r\n";
    cases.push_back({"the line " + std::to_string(back) + " bytes before the end of a block",
                     filler + game_global_con(), "0003/General.con", present});
  }
  // A line longer than a block, whose text at the start of the next block is the key.
  cases.push_back({"the key where the next block starts, inside a long line",
                   crlf({"GlobalSettings.setNamePrefix \"" + std::string(block - 30, 'x') +
                         "GlobalSettings.setDefaultUser \"0003\"\""}),
                   "0000/General.con", present});

  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    for (const char* name : {"0000", "0003", "0005"}) wine().write_general_con(name, con.text);
    write_file(profiles() + c.global_name, c.global_con);
    const std::string path = profiles() + c.general_con;
    if (c.exists) {
      make_dirs(fs::path(path).parent_path().string());
      write_file(path, con.text);
    }
    // A name that leads to no folder is a wrong number: the profiles there are follow.
    const bool no_folder = !fs::exists(fs::path(path).parent_path());
    const tree before = files();
    const tool_run result = run_telling({"-d", "-f"});
    if (c.exists) {
      expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
      EXPECT_EQ(result.err, "");
    } else {
      expect_refused(
          result, banner + general_con_missing + (no_folder ? bare_choices({"0003", "0005"}) : ""),
          before);
      // The folder's name as Global.con gives it, its control characters shown as '?'.
      std::string name = c.general_con.substr(0, c.general_con.rfind("General.con"));
      if (name.ends_with('/')) name.pop_back();
      std::replace(name.begin(), name.end(), '\n', '?');
      EXPECT_EQ(result.err, no_folder
                                ? "Global.con names the default profile \"" + name +
                                      "\", which has no folder: \"" + system_name(name) + "\"\n"
                                : "");
    }
  }
}

// The default profile is one folder of the profiles folder: a name that is a path has no folder,
// and a General.con where it would lead, outside the profiles folder, is never cleaned.
TEST_F(QuorvaneTest, DefaultProfileNamedByAPathIsNeverCleanedOutsideTheProfiles) {
  const general_con_text con = game_general_con();
  const struct {
    const char* name;
    const char* outside;  // below the folder "Battlefield 2"
  } cases[] = {
      {"../0", "0/General.con"},
      {"../.", "General.con"},
      {"..\\.", "General.con"},
      {"0/..", "Profiles/General.con"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_prefix();
    wine().write_general_con("0003", con.text);
    write_file(profiles() + "Global.con", game_global_con(c.name));
    const std::string outside = profiles() + "../" + c.outside;
    make_dirs(fs::path(outside).parent_path().string());
    write_file(outside, con.text);
    write_file(fs::path(outside).parent_path().string() + "/Profile.con",
               "LocalProfile.setName \"Outsider\"\r\n");
    const tree before = files();
    const tool_run result = run_telling({"-d", "-f"});
    expect_refused(result, banner + general_con_missing + bare_choices({"0003"}), before);
    std::string shown = c.name;
    const std::string err = "Global.con names the default profile \"" + shown +
                            "\", which has no folder: it names no single folder in \"" +
                            system_name("").substr(0, system_name("").size() - 1) + "\"\n";
    EXPECT_EQ(result.err, err);
    // A player at the keyboard learns before the key that it has no folder; nothing outside the
    // profiles folder is read for the line.
    const typed_input keyboard;
    const tool_run asked = run_telling({"-d"}, "", {}, keyboard.in_child());
    expect_refused(asked,
                   banner + ("Profile " + shown) + ", default: it has no folder.\n" + confirmation +
                       general_con_missing + bare_choices({"0003"}),
                   before);
    EXPECT_EQ(asked.err, err);
  }
}

// The classic text guesses a wrong number where "-d" was given none: one line on standard error
// names the default profile that Global.con gives, or that it names none, and the folder that is
// missing. The profiles there are follow on standard output as after a wrong number.
TEST_F(QuorvaneTest, DefaultProfileWithoutAFolderIsNamed) {
  const std::string choices = choices_text({"0003  (no Profile.con)"});
  const std::string named = "Global.con names the default profile \"0042\", which has no folder: ";
  const struct {
    const char* what;
    std::string global_con;
    const char* folder;  // made without a General.con; nullptr for none
    args arguments;
    std::string out;      // after the banner
    std::string err;      // before the missing folder's name; "" for no line
    const char* missing;  // the missing folder, below the profiles folder
  } cases[] = {
      {"a default profile without a folder",
       crlf({"GlobalSettings.setDefaultUser \"0042\""}),
       nullptr,
       {"-d", "-f"},
       general_con_missing + choices,
       named,
       "0042"},
      {"asked first",
       crlf({"GlobalSettings.setDefaultUser \"0042\""}),
       nullptr,
       {"-def"},
       confirmation + general_con_missing + choices,
       named,
       "0042"},
      {"no default-user line, and no folder 0000",
       crlf({"GlobalSettings.setLastOnlineUser \"0003\""}),
       nullptr,
       {"-d", "-f"},
       general_con_missing + choices,
       "Global.con names no default profile, and the profile \"0000\" taken then has no folder: ",
       "0000"},
      {"a default profile with a folder but no General.con",
       crlf({"GlobalSettings.setDefaultUser \"0042\""}),
       "0042",
       {"-d", "-f"},
       general_con_missing,
       "",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0003", game_general_con().text);
    write_file(profiles() + "Global.con", c.global_con);
    if (c.folder != nullptr) make_dirs(profiles() + c.folder);
    const tree before = files();
    const tool_run result = run_telling(c.arguments);
    expect_refused(result, banner + c.out, before);
    EXPECT_EQ(result.err, c.err.empty() ? "" : c.err + "\"" + system_name(c.missing) + "\"\n");
  }
}

TEST_F(QuorvaneTest, DefaultFlagFollowsTheFastFlagRules) {
  const struct {
    args arguments;
    bool confirms;
  } cases[] = {
      {.arguments = {"-d"}, .confirms = true},
      {.arguments = {"-def"}, .confirms = true},
      {.arguments = {"-d", "-f"}, .confirms = false},
      {.arguments = {"-def", "-f"}, .confirms = false},
      {.arguments = {"-d", "-F"}, .confirms = true},
      {.arguments = {"-def", "-f", "x"}, .confirms = true},
  };
  const general_con_text con = game_general_con();
  write_file(profiles() + "Global.con", game_global_con());
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const std::string path = wine().write_general_con("0003", con.text);
    const std::string other = wine().write_general_con("0000", con.text);
    const tool_run result = run(c.arguments);
    EXPECT_EQ(result.out, banner + (c.confirms ? confirmation : "") + done(con.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path), con.cleaned);
    EXPECT_EQ(read_file(other), con.text);
  }
}

// The classic text guesses a missing file; where the system gave another reason, one line on
// standard error names Global.con and that reason, as for General.con.
TEST_F(QuorvaneTest, GlobalConThatCannotBeReadEndsTheRun) {
  const struct {
    const char* what;
    std::function<void(const temp_prefix&)> lay_out;
    args arguments;
    std::string out;
    std::string reason;  // on standard error, "" for none
    // The first folder missing on the way to the profiles folder, below the prefix, when the run
    // names it on standard error instead.
    const char* missing = nullptr;
  } cases[] = {
      {"no Global.con", [](const temp_prefix&) {}, {"-d", "-f"}, global_con_missing, ""},
      {"no Global.con, asked first",
       [](const temp_prefix&) {},
       {"-def"},
       confirmation + global_con_missing,
       ""},
      {"Global.con is a folder",
       [](const temp_prefix& p) { make_dirs(p.profiles() + "Global.con"); },
       {"-d", "-f"},
       global_con_missing,
       "Is a directory"},
      {"Global.con is a folder, asked first",
       [](const temp_prefix& p) { make_dirs(p.profiles() + "Global.con"); },
       {"-d"},
       confirmation + global_con_missing,
       "Is a directory"},
      {"Global.con is a link to nothing",
       [](const temp_prefix& p) { fs::create_symlink("gone.con", p.profiles() + "Global.con"); },
       {"-d", "-f"},
       global_con_missing,
       ""},
      {"no Profiles folder",
       [](const temp_prefix& p) { fs::remove_all(p.profiles()); },
       {"-d", "-f"},
       global_con_missing,
       "",
       "dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0000", game_general_con().text);
    c.lay_out(wine());
    const tree before = files();
    const tool_run result = run_telling(c.arguments);
    expect_refused(result, banner + c.out, before);
    EXPECT_EQ(result.err, c.missing != nullptr ? profiles_folder_missing(wine().prefix(), c.missing)
                          : c.reason.empty()   ? ""
                                               : real_reason("Global.con", c.reason));
  }
}

// As root every file is readable, so the tool runs as "nobody" here, with Global.con root's own.
TEST_F(QuorvaneTest, GlobalConThePlayerMayNotReadIsNamedWithTheReason) {
  write_file(profiles() + "Global.con", game_global_con());
  wine().write_general_con("0003", game_general_con().text);
  open_tree_to_everyone();
  fs::permissions(profiles() + "Global.con", fs::perms(0600));
  const tree before = files();
  std::string why_not;
  const std::optional<tool_run> result = run_as_user(
      nobody_uid, nobody_gid, {profiles()},
      [&](const auto& as_user) {
        return run_telling({"-d", "-f"}, "", {}, as_user);
      },
      &why_not);
  if (!result) GTEST_SKIP() << why_not;
  expect_refused(*result, banner + global_con_missing, before);
  EXPECT_EQ(result->err, real_reason("Global.con", "Permission denied"));
}

// ---------------------------------------------------------------------------------------------
// Long options

std::string repeated(const std::string& text, int times) {
  std::string all;
  // The string constructor can repeat only a single char, while the accented letter used below
  // takes two bytes in UTF-8.
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Wherever long options stand, the first unknown one wins, then --help, then --version.
TEST_F(QuorvaneTest, LongOptionsPrintTheirTextOrAreRefusedWhereverTheyStand) {
  wine().write_general_con("0002", game_general_con().text);
  const tree before = files();
  // Takes the option as the tool shows it, which can differ from what was typed: each control byte
  // becomes a question mark, so that an escape sequence cannot act on the terminal, while the two
  // bytes of an accented letter stay.
  const auto unknown = [](const std::string& shown) {
    return std::make_pair(unknown_option_text(shown), failed);
  };
  const std::pair<std::string, int> help{long_help, 0};
  const std::pair<std::string, int> version{version_text, 0};
  const struct {
    args arguments;
    // Long options are looked at before anything else: "1000 --version" prints the version
    // although 1000 is no valid number, and "--version -help" ignores the classic switch. Names
    // must match exactly, so "--HELP" and "--help=x" are unknown. At most 64 characters are shown,
    // the two dashes included: 62 times x fits, and a 63rd is replaced by three dots.
    std::pair<std::string, int> out_and_status;
  } cases[] = {
      {{"--help"}, help},
      {{"2", "-f", "--help"}, help},
      {{"2", "--help", "-f"}, help},
      {{"--help", "-h"}, help},
      {{"--version", "--help"}, help},
      {{"--help", "--help"}, help},
      {{"--version"}, version},
      {{"-d", "--version"}, version},
      {{"--version", "-help"}, version},
      {{"1000", "--version"}, version},
      {{"--nope"}, unknown("--nope")},
      {{"2", "-f", "--nope"}, unknown("--nope")},
      {{"--nope", "2", "-f"}, unknown("--nope")},
      {{"2", "--f"}, unknown("--f")},
      {{"--"}, unknown("--")},
      {{"--HELP"}, unknown("--HELP")},
      {{"--help=x"}, unknown("--help=x")},
      {{"---help"}, unknown("---help")},
      {{"--help", "--first", "--second"}, unknown("--first")},
      {{"abc", "--version", "--nope"}, unknown("--nope")},
      {{"--\x1b[2J\x07\x7f\t\r\n\xc3\xa9"}, unknown("--?[2J?????\xc3\xa9")},
      // Cut to what a line of a terminal shows, counted in characters, and marked as cut.
      {{"--" + std::string(62, 'x')}, unknown("--" + std::string(62, 'x'))},
      {{"--" + std::string(63, 'x')}, unknown("--" + std::string(62, 'x') + "...")},
      {{"--" + std::string(32000, 'x')}, unknown("--" + std::string(62, 'x') + "...")},
      {{"--" + repeated("\xc3\xa9", 70)}, unknown("--" + repeated("\xc3\xa9", 62) + "...")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_run result = run(c.arguments);
    EXPECT_EQ(result.out, banner + c.out_and_status.first);
    EXPECT_EQ(result.status, c.out_and_status.second);
    EXPECT_EQ(files(), before);
  }
}

// The help, the version and the list are what scripts read: when their text cannot be written,
// the run fails and says so in one line on standard error. A classic run ends as it always has:
// with its own status, or killed by SIGPIPE at its first write into a closed pipe (a cleaning
// that got that far has been done).
TEST_F(QuorvaneTest, OutputThatCannotBeWrittenFailsTheHelpVersionAndList) {
  const general_con_text con = game_general_con(300);
  // A list far longer than a write buffer, so that writes fail in the middle of the run too.
  for (int number = 100; number < 400; ++number) {
    make_dirs(profiles() + "0" + std::to_string(number));
    write_file(profiles() + "0" + std::to_string(number) + "/Profile.con",
               crlf({"LocalProfile.setName \"Player " + std::to_string(number) + "\""}));
  }
  const std::string path = wine().write_general_con("0002", con.text);
  const struct {
    args arguments;
    bool for_scripts;  // fails with its one line on standard error
    int status;        // of a classic run, whatever becomes of its text
    bool cleans;
  } cases[] = {
      {.arguments = {"--list"}, .for_scripts = true, .status = failed, .cleans = false},
      {.arguments = {"2", "-f", "--list"}, .for_scripts = true, .status = failed, .cleans = false},
      {.arguments = {"--help"}, .for_scripts = true, .status = failed, .cleans = false},
      {.arguments = {"--version"}, .for_scripts = true, .status = failed, .cleans = false},
      {.arguments = {"-h"}, .for_scripts = false, .status = 0, .cleans = false},
      {.arguments = {"1000", "-f"}, .for_scripts = false, .status = failed, .cleans = false},
      {.arguments = {"2", "-f"}, .for_scripts = false, .status = 0, .cleans = true},
  };
  for (const broken_output& output : broken_outputs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(output.what + (" " + ::testing::PrintToString(c.arguments)));
      write_file(path, con.text);
      const tree before = files();
      const tool_run result = run_tool(
          c.arguments, "", {"WINEPREFIX=" + wine().prefix(), "HOME=/nonexistent"}, output.set_up);
      if (c.for_scripts) {
        EXPECT_EQ(result.err, "Error! WRITING standard output FAILED ("s + output.reason + ").\n");
        EXPECT_EQ(result.status, failed);
      } else {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, output.ends_classic_runs ? -1 : c.status);
      }
      EXPECT_EQ(files(), c.cleans ? with_file(before, path, con.cleaned) : before);
    }
  }
}

}  // namespace
}  // namespace quorvane_test
