// The built tool, run as a player runs it: arguments, standard input and a Wine prefix of its own
// in a temporary folder. There is no terminal, so every key wait returns at once (the waits
// themselves are the key-wait suite's business). Every run is checked for its standard output
// byte for byte, an empty standard error, its exit status, and the files it leaves behind.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game_saves.h"
#include "server_lines_reference.h"
#include "tool_runner.h"
#include "two_runs.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using args = std::vector<std::string>;

// -1, as an 8-bit exit status.
constexpr int failed = 255;

const std::string usage = usage_text;
const std::string prompt = prompt_text;
const std::string confirmation = confirmation_text;
const std::string keeping_confirmation = keep_favourites_confirmation_text;
const std::string invalid_profile = invalid_profile_text;
const std::string general_con_missing = general_con_missing_text;
const std::string global_con_missing = global_con_missing_text;
const std::string temporary_not_created =
    "Error! CREATING file \"General.con.TMP\"FAILED (File already exists?)\n";

// The line after a failure when no launcher's Wine prefix holds the game either.
const std::string set_wineprefix =
    "Set WINEPREFIX to the Wine prefix the game runs in (no prefix in the places --help lists "
    "holds the game).\n";

std::string done(unsigned long long removed) {
  return "Done! " + std::to_string(removed) + " Servers removed.\n";
}

std::string write_failure(int error) {
  return "Error! WRITING file \"General.con.tmp\" FAILED ("s + std::strerror(error) +
         ").\nGeneral.con was not changed.\n";
}

// `copy` says where the cleaned copy is left, as the text names it: "General.con.tmp", a path in
// quotes, or "" for none.
std::string replace_failure(int error, const std::string& copy = "General.con.tmp") {
  return "Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED ("s +
         std::strerror(error) + ").\nGeneral.con was not changed; " +
         (copy.empty() ? "no cleaned copy was left.\n" : "the cleaned copy is " + copy + ".\n");
}

// The environment that makes the tool's `call` fail (see fail_calls.cc).
std::vector<std::string> failing_call(const std::string& call) {
  return {"LD_PRELOAD="s + fail_calls_library, "FAIL_CALL=" + call,
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::string documents_not_found(const std::string& registry, const std::string& reason) {
  return "Error! Documents folder not found: no REG_SZ value \"Personal\" under "
         "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
         "Folders] in \"" +
         registry + "\" (" + reason + ").\n";
}

std::string registry_unreadable(const std::string& registry, int error) {
  return "Error! READING the Wine registry \"" + registry + "\" FAILED (" + std::strerror(error) +
         ").\n";
}

// ---------------------------------------------------------------------------------------------
// Profile files as the game writes them: one command a line, CR LF.

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string bare_lf(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

const std::vector<std::string>& settings_head = fixture_general_con().head;
const std::vector<std::string>& server_lines = fixture_general_con().servers;
const std::vector<std::string>& settings_tail = fixture_general_con().tail;

const std::string head = crlf(settings_head);
const std::string tail = crlf(settings_tail);

struct general_con_text {
  std::string text;     // as the game left it
  std::string cleaned;  // as the tool must leave it
  unsigned long long removed = 0;
};

// A General.con with one favourite and `history` server-history lines.
general_con_text game_general_con(int history = 2) {
  std::vector<std::string> servers = {server_lines[0]};
  for (int i = 0; i < history; ++i) {
    servers.push_back(i < 2 ? server_lines[1 + i]
                            : "GeneralSettings.addServerHistory \"10.0." + std::to_string(i / 250) +
                                  "." + std::to_string(i % 250) + "\" 29900 \"Server " +
                                  std::to_string(i) + "\" " + std::to_string(i % 97));
  }
  general_con_text con;
  con.text = head + crlf(servers) + tail;
  con.cleaned = head + tail;
  con.removed = servers.size();
  return con;
}

// Kept text of exactly `length` bytes (at least 36), so that the next line starts there.
std::string kept_text_of_length(std::size_t length) {
  return "GeneralSettings.setServerFilter \"" + std::string(length - 36, 'x') + "\"\r\n";
}

const std::string game_global_con = crlf({
    "GlobalSettings.setDefaultUser \"0003\"",
    "GlobalSettings.setLastOnlineUser \"0005\"",
    "GlobalSettings.setNamePrefix \"=TAG=\"",
});

// Makes `folder` with the links 1 -> 2 -> ... -> `links` + 1 in it, and returns the path of the
// last name, where no link is.
std::string link_chain(const std::string& folder, int links) {
  make_dirs(folder);
  for (int i = 1; i <= links; ++i) {
    fs::create_symlink(std::to_string(i + 1), folder + "/" + std::to_string(i));
  }
  return folder + "/" + std::to_string(links + 1);
}

// Runs in the child before the tool starts: becomes `uid` without root's groups, or ends the
// child with this status when that is refused.
constexpr int could_not_drop_privileges = 125;

std::function<void()> run_as(uid_t uid, gid_t gid) {
  return [uid, gid] {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
      _exit(could_not_drop_privileges);
    }
  };
}

constexpr uid_t nobody_uid = 65534;
constexpr gid_t nobody_gid = 65534;

class QuorvaneTest : public ::testing::Test {
 protected:
  const temp_prefix& wine() const { return *wine_; }
  temp_prefix& wine() { return *wine_; }
  // A new, untouched prefix, for the next row of a table.
  void fresh_prefix() { wine_ = std::make_unique<temp_prefix>(); }

  std::string registry() const { return wine_->prefix() + "/user.reg"; }
  std::string profiles() const { return wine_->profiles(); }
  std::string tmp_of(const std::string& general_con) const { return general_con + ".tmp"; }

  // Runs the tool against this test's prefix, `extra_env` after the usual entries.
  tool_run run(const args& arguments, const std::string& input = "",
               const std::vector<std::string>& extra_env = {},
               const std::function<void()>& in_child = nullptr) const {
    tool_run result = run_telling(arguments, input, extra_env, in_child);
    EXPECT_EQ(result.err, "") << "every text belongs on standard output";
    return result;
  }

  // As run, for a run that may say on standard error why the system refused a file; the test
  // checks standard error itself.
  tool_run run_telling(const args& arguments, const std::string& input = "",
                       const std::vector<std::string>& extra_env = {},
                       const std::function<void()>& in_child = nullptr) const {
    std::vector<std::string> env = {"WINEPREFIX=" + wine_->prefix(), "HOME=/nonexistent"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return run_tool(arguments, input, env, in_child);
  }

  static tool_run run_with_env(const args& arguments, const std::string& input,
                               const std::vector<std::string>& env,
                               const std::function<void()>& in_child = nullptr) {
    tool_run result = run_tool(arguments, input, env, in_child);
    EXPECT_EQ(result.err, "") << "every text belongs on standard output";
    return result;
  }

  tree files() const { return snapshot(wine_->root()); }
  // `before`, with the file at `path` holding `content` (as a cleaning leaves it).
  tree with_file(tree before, const std::string& path, const std::string& content) const {
    before[path.substr(wine_->root().size() + 1)] = "file " + content;
    return before;
  }

  // A run that printed `out` and succeeded, and of the files since `before` changed only `path`,
  // which now holds `content`.
  void expect_cleaned(const tool_run& result, const std::string& out, const tree& before,
                      const std::string& path, const std::string& content) const {
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files(), with_file(before, path, content));
  }

  // A run that printed `out` and failed, and changed no file since `before`.
  // The line on standard error that names the file below the profiles folder, as the system
  // names it (through the prefix's drive link), and the system's reason for refusing it.
  std::string real_reason(const std::string& below_profiles, const std::string& reason) const {
    return "\"" + wine_->prefix() + "/dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles/" +
           below_profiles + "\": " + reason + "\n";
  }

  void expect_refused(const tool_run& result, const std::string& out, const tree& before) const {
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), before);
  }

  // Every folder from the temporary root down opened, and every file made readable, for other
  // users, so that an unprivileged run can reach the profile.
  void open_tree_to_everyone() const {
    fs::permissions(wine_->root(), fs::perms(0755));
    for (auto it = fs::recursive_directory_iterator(wine_->root());
         it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_symlink()) continue;
      fs::permissions(it->path(), fs::perms(it->is_directory() ? 0755 : 0644));
    }
  }

 private:
  std::unique_ptr<temp_prefix> wine_ = std::make_unique<temp_prefix>();
};

// ---------------------------------------------------------------------------------------------
// The command line and the prompt

TEST_F(QuorvaneTest, HelpSwitchesPrintTheUsageAndTouchNothing) {
  wine().write_general_con("0000", game_general_con().text);
  wine().write_general_con("0002", game_general_con().text);
  const tree before = files();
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
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const tool_run result = run(arguments);
    expect_refused(result, banner + invalid_profile, before);
  }
}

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
    fresh_prefix();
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
      {"no server lines", head + tail, {"2", "-f"}, done(0), head + tail, false},
      {"no server lines, confirmed",
       head + tail,
       {"2"},
       confirmation + done(0),
       head + tail,
       false},
      {"an empty General.con", "", {"2", "-f"}, done(0), "", false},
      {"only favourites, which are kept",
       head + favourite + tail,
       {"2", "-f", "--keep-favourites"},
       done(0),
       head + favourite + tail,
       false},
      {"a bare LF",
       head + "GeneralSettings.setMaxBots 16\n" + tail,
       {"2", "-f"},
       done(0),
       head + "GeneralSettings.setMaxBots 16\r\n" + tail,
       true},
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
      {{"2", "-f"}, false},     {{"2"}, true},      {{"2", "-F"}, true},
      {{"2", "-f", "x"}, true}, {{"2", "x"}, true}, {{"2", "-f "}, true},
      {{"2", "x", "-f"}, true},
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
    for (const char* name : {"0000", "0005", "0007", "0012"}) {
      wine().write_general_con(name, con.text);
    }
    const tree before = files();
    const tool_run result = run({}, c.input);
    if (c.folder != nullptr) {
      expect_cleaned(result, banner + prompt + confirmation + done(con.removed), before,
                     wine().general_con(c.folder), con.cleaned);
    } else {
      expect_refused(result, banner + prompt + invalid_profile, before);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The cleaning

struct cleaning_case {
  std::string what;
  std::string before;
  std::string after;
  unsigned long long removed;
};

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
    const std::string path = wine().write_general_con("0002", c.before);
    wine().write_general_con("0003", c.before);
    const tree before = files();
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner + done(c.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path), c.after);
    EXPECT_FALSE(file_exists(tmp_of(path)));
    EXPECT_EQ(files(), with_file(before, path, c.after));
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
      {"history", server_lines[1], true},
      {"favourite", server_lines[0], true},
      {"history key alone", "GeneralSettings.addServerHistory", true},
      {"history key misspelt at its end", "GeneralSettings.addServerHistorX \"1.2.3.4\" 1", false},
      {"favourite key misspelt at its end", "GeneralSettings.addFavouriteServeX \"1\"", false},
      {"favourite key misspelt early", "GeneralSettings.addFavX \"1.2.3.4\" 1 \"x\" 2", false},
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
  const struct {
    const char* what;
    std::string before;
    std::string after;
    unsigned long long removed;
  } ends[] = {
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
    const std::string path = wine().write_general_con("0002", e.before);
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner + done(e.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path), e.after);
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
// Failures of the cleaning: one "Error! " text, General.con as it was, no half-written copy

// The classic text guesses a missing file. Where the profile folder is missing, the number was
// wrong, and the profiles there are follow it; where the system gave another reason, one line on
// standard error tells it, and the classic text stays as it was.
TEST_F(QuorvaneTest, GeneralConThatCannotBeOpenedIsReported) {
  const std::string choices = "The profiles there are:\n  0003  (no Profile.con)\n";
  const std::string loop = "Too many levels of symbolic links";
  const struct {
    const char* what;
    std::function<void(const temp_prefix&)> lay_out;
    args arguments;
    bool confirms;
    std::string after;   // what follows the classic text on standard output
    std::string reason;  // the system's reason on standard error, "" for none
  } cases[] = {
      {"no profile folder", [](const temp_prefix&) {}, {"2", "-f"}, false, choices, ""},
      {"no profile folder, asked first", [](const temp_prefix&) {}, {"2"}, true, choices, ""},
      {"a profile folder without General.con",
       [](const temp_prefix& p) { make_dirs(p.profiles() + "0002"); },
       {"2", "-f"},
       false,
       "",
       ""},
      {"General.con is a folder",
       [](const temp_prefix& p) { make_dirs(p.profiles() + "0002/General.con"); },
       {"2", "-f"},
       false,
       "",
       "Is a directory"},
      {"General.con is a FIFO",
       [](const temp_prefix& p) {
         make_dirs(p.profiles() + "0002");
         ASSERT_EQ(mkfifo(p.general_con("0002").c_str(), 0666), 0);
       },
       {"2", "-f"},
       false,
       "",
       "not a regular file"},
      {"General.con is a dangling link",
       [](const temp_prefix& p) { fs::create_symlink("gone.con", p.general_con("0002")); },
       {"2", "-f"},
       false,
       "",
       ""},
      {"General.con is a link to itself",
       [](const temp_prefix& p) { fs::create_symlink("General.con", p.general_con("0002")); },
       {"2", "-f"},
       false,
       "",
       loop},
      {"General.con is a link in a circle of two",
       [](const temp_prefix& p) {
         fs::create_symlink("other.con", p.general_con("0002"));
         fs::create_symlink("General.con", p.profiles() + "0002/other.con");
       },
       {"2", "-f"},
       false,
       "",
       loop},
      {"General.con is the first of 41 links to a file",
       [](const temp_prefix& p) {
         fs::create_symlink("chain/1", p.general_con("0002"));
         write_file(link_chain(p.profiles() + "0002/chain", 40), game_general_con().text);
       },
       {"2", "-f"},
       false,
       "",
       loop},
      {"General.con is a link to a name with a backslash",
       [](const temp_prefix& p) {
         fs::create_symlink("odd\\name.con", p.general_con("0002"));
         write_file(p.profiles() + "0002/odd\\name.con", game_general_con().text);
       },
       {"2", "-f"},
       false,
       "",
       "Operation not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0003", game_general_con().text);  // another profile stays as it is
    c.lay_out(wine());
    const tree before = files();
    const tool_run result = run_telling(c.arguments);
    expect_refused(
        result, banner + (c.confirms ? confirmation : "") + general_con_missing + c.after, before);
    EXPECT_EQ(result.err, c.reason.empty() ? "" : real_reason("0002/General.con", c.reason));
  }
}

// A number that names no profile folder: after the classic text, the profiles there are, as the
// list names them, then the wait and the status of every failure. A profiles folder that is
// missing has none to offer, and adds nothing.
TEST_F(QuorvaneTest, WrongNumberShowsTheProfilesThereAre) {
  const auto profile = [this](const std::string& folder, const std::string& player) {
    make_dirs(profiles() + folder);
    if (!player.empty()) {
      write_file(profiles() + folder + "/Profile.con",
                 crlf({"LocalProfile.setName \"" + player + "\"",
                       "LocalProfile.setEMail \"bravo@example.org\""}));
    }
  };
  profile("0001", "Bravo");
  profile("0002", "Char\x1b[2Jlie");
  profile("0004", "");
  write_file(profiles() + "Global.con", crlf({"GlobalSettings.setDefaultUser \"0002\""}));
  const std::string three =
      "The profiles there are:\n"
      "  0001  \"Bravo\"\n"
      "  0002  \"Char?[2Jlie\"  default\n"
      "  0004  (no Profile.con)\n";
  const tree before = files();
  expect_refused(run({"7", "-f"}), banner + general_con_missing + three, before);
  expect_refused(run({"7"}), banner + confirmation + general_con_missing + three, before);
  expect_refused(run({}, "3\n"), banner + prompt + confirmation + general_con_missing + three,
                 before);

  // Many profiles: the first few, and how many more.
  for (int i = 10; i < 20; ++i) profile("00" + std::to_string(i), "");
  std::string first_eight =
      "The profiles there are:\n  0001  \"Bravo\"\n"
      "  0002  \"Char?[2Jlie\"  default\n  0004  (no Profile.con)\n";
  for (int i = 10; i < 15; ++i) first_eight += "  00" + std::to_string(i) + "  (no Profile.con)\n";
  expect_refused(
      run({"7", "-f"}),
      banner + general_con_missing + first_eight + "  and 5 more; --list shows them all.\n",
      files());

  fs::remove_all(wine().prefix() + "/drive_c/users/bob/Documents/Battlefield 2");
  expect_refused(run({"7", "-f"}), banner + general_con_missing, files());
}

TEST_F(QuorvaneTest, TemporaryFileThatCannotBeCreatedLeavesGeneralConAsItWas) {
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    std::string text;
    std::string left;  // General.con afterwards: every byte as it was
  } cases[] = {
      {"a plain file", con.text, con.text},
      {"a file ending in Ctrl-Z", con.text + "\x1A", con.text + "\x1A"},
      {"a Ctrl-Z inside stays", head + "\x1A" + tail, head + "\x1A" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", c.text);
    make_dirs(tmp_of(path));  // a folder in the temporary file's place
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"});
    EXPECT_EQ(result.out, banner + temporary_not_created);
    EXPECT_EQ(result.err, real_reason("0002/General.con.tmp", "Is a directory"));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), with_file(before, path, c.left));
  }
}

TEST_F(QuorvaneTest, WriteProtectionIsRespected) {
  // As root every file is writable, so the tool runs as "nobody" here.
  const struct {
    const char* what;
    fs::perms general_con_mode;
    fs::perms folder_mode;  // of the profile folder, where General.con.tmp is made
    std::string out;
    bool cleaned;
    const char* refused;  // the file that the system refused, below the profiles folder
  } cases[] = {
      {"General.con and its folder writable", fs::perms(0666), fs::perms(0777),
       done(game_general_con().removed), true, nullptr},
      {"General.con write-protected", fs::perms(0444), fs::perms(0777), general_con_missing, false,
       "0002/General.con"},
      {"General.con only the owner's", fs::perms(0600), fs::perms(0777), general_con_missing, false,
       "0002/General.con"},
      {"the profile folder write-protected", fs::perms(0666), fs::perms(0755),
       temporary_not_created, false, "0002/General.con.tmp"},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    open_tree_to_everyone();
    fs::permissions(path, c.general_con_mode);
    fs::permissions(wine().profiles() + "0002", c.folder_mode);
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"}, "", {}, run_as(nobody_uid, nobody_gid));
    if (result.status == could_not_drop_privileges && result.out.empty()) {
      GTEST_SKIP() << "cannot become the user nobody (65534) to run without root's rights";
    }
    EXPECT_EQ(result.out, banner + c.out);
    EXPECT_EQ(result.err, c.refused == nullptr ? "" : real_reason(c.refused, "Permission denied"));
    EXPECT_EQ(result.status, c.cleaned ? 0 : failed);
    EXPECT_EQ(files(), c.cleaned ? with_file(before, path, con.cleaned) : before);
  }
}

// A General.con without any write permission bit was made read-only on purpose (so that the game
// stops rewriting it); it is refused also for root, as Windows refuses a read-only file even to
// an administrator.
TEST_F(QuorvaneTest, GeneralConWithoutWriteBitsIsRefusedAlsoForRoot) {
  const general_con_text con = game_general_con();
  for (const mode_t mode : {0444, 0400, 0555, 0000}) {
    SCOPED_TRACE("mode 0" + std::to_string(mode >> 6) + std::to_string((mode >> 3) & 7) +
                 std::to_string(mode & 7));
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"});
    expect_refused(result, banner + general_con_missing, before);
    EXPECT_EQ(result.err, real_reason("0002/General.con", "Permission denied"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

// The game runs as the player and must still be able to write the new General.con: it keeps the
// old one's permission bits, whatever the umask, and its owner and group where the run may set
// them (as root, or as their owner). A run as another user who may write the file can only keep
// the bits.
TEST_F(QuorvaneTest, NewGeneralConKeepsTheOldOnesModeAndOwner) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving files to other users and running as nobody need root's rights";
  }
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool as_nobody;
    uid_t new_owner;
    gid_t new_group;
  } cases[] = {
      {"0600 of root, as root", 0600, 0, 0, false, 0, 0},
      {"0640 of root, as root", 0640, 0, 0, false, 0, 0},
      {"0644 of another user, as root (sudo)", 0644, nobody_uid, nobody_gid, false, nobody_uid,
       nobody_gid},
      {"0460 of another user and root's group, as root", 0460, nobody_uid, 0, false, nobody_uid, 0},
      {"0600 of the player, as the player", 0600, nobody_uid, nobody_gid, true, nobody_uid,
       nobody_gid},
      {"0640 of the player, as the player", 0640, nobody_uid, nobody_gid, true, nobody_uid,
       nobody_gid},
      {"0666 of root, as a player who may write it", 0666, 0, 0, true, nobody_uid, nobody_gid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    open_tree_to_everyone();
    fs::permissions(profiles() + "0002", fs::perms(0777));
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const tree before = files();
    const tool_run result = run({"2", "-f"}, "", {}, [c] {
      umask(022);
      if (c.as_nobody) run_as(nobody_uid, nobody_gid)();
    });
    if (result.status == could_not_drop_privileges && result.out.empty()) {
      GTEST_SKIP() << "cannot become the user nobody (65534)";
    }
    expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_uid, c.new_owner);
    EXPECT_EQ(info.st_gid, c.new_group);
  }
}

TEST_F(QuorvaneTest, FullDiskLeavesGeneralConAsItWasAndNoTemporaryFile) {
  // More kept text than the file size limit lets through; once below the standard I/O buffer
  // (the write fails when the copy is flushed), once far above it (it fails while copying).
  const general_con_text con = game_general_con();
  ASSERT_GT(con.cleaned.size(), 256u);
  std::string large;
  for (int i = 0; i < 300; ++i) large += con.text;
  const struct {
    const char* what;
    std::string text;
    std::string left;  // General.con afterwards: every byte as it was
  } cases[] = {
      {"a small profile", con.text, con.text},
      {"a large profile", large, large},
      {"a profile ending in Ctrl-Z", con.text + "\x1A", con.text + "\x1A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", c.text);
    const tree before = files();
    const tool_run result = run({"2", "-f"}, "", {}, [] {
      // As a shell's `ulimit -f` leaves it: the limit's signal would kill the run.
      const rlimit limit{256, 256};
      signal(SIGXFSZ, SIG_DFL);
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.out, banner + write_failure(EFBIG));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), with_file(before, path, c.left));
  }
}

// An access ACL as setfacl stores it: the owner's, one more user's, the group's, the mask and the
// others' permissions.
std::string access_acl(unsigned owner, unsigned user, uid_t user_id, unsigned group, unsigned mask,
                       unsigned other) {
  std::string blob;
  const auto put = [&blob](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const auto entry = [&put](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  constexpr std::uint32_t no_id = 0xFFFFFFFF;
  put(2, 4);  // the format's version
  entry(0x01, owner, no_id);
  entry(0x02, user, user_id);
  entry(0x04, group, no_id);
  entry(0x10, mask, no_id);
  entry(0x20, other, no_id);
  return blob;
}

// The value of the extended attribute `name` of `path`; "(none)" when it has none.
std::string attribute_of(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

// The player who shares General.con by an ACL, and who tags it with attributes of their own, keeps
// both: the group gains no rights through the ACL's mask, and a copy given an ACL of its own by
// its folder's default ACL loses it again.
TEST_F(QuorvaneTest, NewGeneralConKeepsTheOldOnesAclAndAttributesAndNoOthers) {
  const general_con_text con = game_general_con();
  const std::string acl = access_acl(6, 6, 1, 4, 6, 0);  // chmod 640; setfacl -m u:daemon:rw
  const std::string folder_default = access_acl(7, 7, 1, 5, 7, 5);
  const struct {
    const char* what;
    bool with_acl;
    bool folder_acl;  // the profile folder hands a default ACL to every new file
  } cases[] = {
      {"an access ACL and a user attribute", true, false},
      {"no ACL in a folder with a default ACL", false, true},
      {"an access ACL in a folder with another default ACL", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    if (setxattr(path.c_str(), "user.quorvane.note", "kept\0bytes", 10, 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no user attributes: "
                   << std::strerror(errno);
    }
    if (c.with_acl &&
        setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no ACLs: " << std::strerror(errno);
    }
    const std::string folder = profiles() + "0002";
    if (c.folder_acl && setxattr(folder.c_str(), "system.posix_acl_default", folder_default.data(),
                                 folder_default.size(), 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no ACLs: " << std::strerror(errno);
    }
    const std::string acl_before = attribute_of(path, "system.posix_acl_access");
    EXPECT_EQ(acl_before == "(none)", !c.with_acl);
    struct stat old_info;
    ASSERT_EQ(stat(path.c_str(), &old_info), 0);
    const tree before = files();

    expect_cleaned(run({"2", "-f"}), banner + done(con.removed), before, path, con.cleaned);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_NE(info.st_ino, old_info.st_ino) << "the new General.con is another file";
    EXPECT_EQ(info.st_mode & 07777, old_info.st_mode & 07777);
    EXPECT_EQ(attribute_of(path, "system.posix_acl_access"), acl_before);
    EXPECT_EQ(attribute_of(path, "user.quorvane.note"), std::string("kept\0bytes", 10));
  }
}

// A file system without extended attributes has none to keep: the cleaning goes on.
TEST_F(QuorvaneTest, FileSystemWithoutAttributesIsNoFailure) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const tree before = files();
  expect_cleaned(run({"2", "-f"}, "", failing_call("flistxattr-unsupported")),
                 banner + done(con.removed), before, path, con.cleaned);
}

// The copy's owner, mode and attributes are set before it is synced: a failure of any of them is a
// failed write.
TEST_F(QuorvaneTest, FailedFlushToDiskOwnerModeOrAttributeLeavesGeneralConAsItWasAndNoCopy) {
  for (const char* call : {"fsync", "fchown", "fchmod", "flistxattr", "fsetxattr"}) {
    SCOPED_TRACE(call);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", game_general_con().text);
    if (std::string(call) == "fsetxattr" &&
        setxattr(path.c_str(), "user.quorvane.note", "x", 1, 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system takes no user attributes: "
                   << std::strerror(errno);
    }
    const tree before = files();
    const tool_run result = run({"2", "-f"}, "", failing_call(call));
    expect_refused(result, banner + write_failure(EIO), before);
  }
}

TEST_F(QuorvaneTest, FailedReplacementKeepsGeneralConAndTheCleanedCopyBesideIt) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const tree before = files();
  const tool_run result = run({"2", "-f"}, "", failing_call("rename"));
  EXPECT_EQ(result.out, banner + replace_failure(EIO));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(files(), with_file(before, tmp_of(path), con.cleaned));

  // The next run takes the leftover copy as its temporary file and finishes the job.
  const tool_run again = run({"2", "-f"});
  EXPECT_EQ(again.out, banner + done(con.removed));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(files(), with_file(before, path, con.cleaned));
}

TEST_F(QuorvaneTest, FailedReplacementWithoutTheCopySaysThatNoneIsLeft) {
  wine().write_general_con("0002", game_general_con().text);
  const tree before = files();
  const tool_run result = run({"2", "-f"}, "", failing_call("rename-of-removed"));
  EXPECT_EQ(result.out, banner + replace_failure(ENOENT, ""));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(files(), before);
}

// /proc/self/mem cannot be read at offset 0: a file that opens but fails to read. General.con's
// copy is made beside the file it leads to, which /proc does not allow, so General.con's own
// stream is given such a descriptor instead (see fail_calls.cc).
TEST_F(QuorvaneTest, ReadErrorsAreReportedAndChangeNothing) {
  if (!file_exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to fail a read with";
  const struct {
    const char* what;
    const char* link;  // below the profiles folder, to /proc/self/mem, or nullptr
    args arguments;
    std::vector<std::string> env;
    std::string out;
  } cases[] = {
      {"General.con",
       nullptr,
       {"2", "-f"},
       failing_call("fread"),
       "Error! READING from file \"General.con\" FAILED ("s + std::strerror(EIO) +
           ").\nNothing was changed.\n"},
      {"Global.con",
       "Global.con",
       {"-d", "-f"},
       {},
       "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n"s +
           std::strerror(EIO) + "!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0000", game_general_con().text);
    wine().write_general_con("0002", game_general_con().text);
    if (c.link != nullptr) fs::create_symlink("/proc/self/mem", profiles() + c.link);
    const tree before = files();
    const tool_run result = run(c.arguments, "", c.env);
    expect_refused(result, banner + c.out, before);
  }
}

// ---------------------------------------------------------------------------------------------
// Finding the documents folder through the Wine prefix

TEST_F(QuorvaneTest, DocumentsFolderThatCannotBeFoundIsReportedWithTheRegistryPath) {
  const std::string key_line =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\";
  const struct {
    const char* what;
    std::function<void(temp_prefix&)> lay_out;
    std::function<std::string(const std::string& registry)> text;
  } cases[] = {
      {"no user.reg", [](temp_prefix& p) { fs::remove(p.prefix() + "/user.reg"); },
       [](const std::string& r) { return registry_unreadable(r, ENOENT); }},
      {"user.reg is a folder",
       [](temp_prefix& p) {
         fs::remove(p.prefix() + "/user.reg");
         make_dirs(p.prefix() + "/user.reg");
       },
       [](const std::string& r) { return registry_unreadable(r, EISDIR); }},
      {"user.reg is a pipe",
       [](temp_prefix& p) {
         fs::remove(p.prefix() + "/user.reg");
         ASSERT_EQ(mkfifo((p.prefix() + "/user.reg").c_str(), 0666), 0);
       },
       [](const std::string& r) { return registry_unreadable(r, EINVAL); }},
      {"user.reg is no Wine registry",
       [](temp_prefix& p) {
         write_file(p.prefix() + "/user.reg",
                    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                    "CurrentVersion\\Explorer\\Shell Folders]\r\n"
                    "\"Personal\"=\"C:\\\\users\\\\bob\\\\Documents\"\r\n");
       },
       [](const std::string& r) { return documents_not_found(r, "not a Wine registry file"); }},
      {"no Shell Folders key", [](temp_prefix& p) { p.set_registry_value(""); },
       [](const std::string& r) { return documents_not_found(r, "no such key"); }},
      {"only the User Shell Folders key",
       [key_line](temp_prefix& p) {
         write_file(p.prefix() + "/user.reg",
                    "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-"
                    "1000\n\n#arch=win64\n\n" +
                        key_line +
                        "User Shell Folders] 1797941470\n#time=1db5c1c1e8d7a2e\n"
                        "\"Personal\"=str(2):\"%USERPROFILE%\\\\Documents\"\n\n");
       },
       [](const std::string& r) { return documents_not_found(r, "no such key"); }},
      {"no Personal value",
       [](temp_prefix& p) { p.set_registry_value("\"My Music\"=\"C:\\\\users\\\\bob\\\\Music\""); },
       [](const std::string& r) { return documents_not_found(r, "no such value"); }},
      {"Personal is a REG_EXPAND_SZ",
       [](temp_prefix& p) {
         p.set_registry_value("\"Personal\"=str(2):\"C:\\\\users\\\\bob\\\\Documents\"");
       },
       [](const std::string& r) { return documents_not_found(r, "the value is not a REG_SZ"); }},
      {"Personal is a DWORD",
       [](temp_prefix& p) { p.set_registry_value("\"Personal\"=dword:00000001"); },
       [](const std::string& r) { return documents_not_found(r, "the value is not a REG_SZ"); }},
      {"Personal is binary",
       [](temp_prefix& p) { p.set_registry_value("\"Personal\"=hex:43,00,3a,00"); },
       [](const std::string& r) { return documents_not_found(r, "the value is not a REG_SZ"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0002", game_general_con().text);
    c.lay_out(wine());
    const tree before = files();
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(fast ? "with -f" : "without -f");
      const tool_run result = run(fast ? args{"2", "-f"} : args{"2"});
      expect_refused(result, banner + (fast ? "" : confirmation) + c.text(registry()), before);
    }
  }
}

TEST_F(QuorvaneTest, WinePrefixIsWineprefixOrElseTheHomeFolders) {
  const general_con_text con = game_general_con();
  const std::string path = wine().write_general_con("0002", con.text);
  const std::string home = wine().root() + "/home";
  const std::string homeless = wine().root() + "/homeless";  // no .wine in it
  make_dirs(home);
  make_dirs(homeless);
  fs::create_directory_symlink("../prefix", home + "/.wine");
  const tree before = files();
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string out;
  } cases[] = {
      {"HOME alone", {"HOME=" + home}, done(con.removed)},
      {"WINEPREFIX empty", {"WINEPREFIX=", "HOME=" + home}, done(con.removed)},
      {"WINEPREFIX before HOME",
       {"WINEPREFIX=" + wine().prefix(), "HOME=" + homeless},
       done(con.removed)},
      {"WINEPREFIX with a final slash", {"WINEPREFIX=" + wine().prefix() + "/"}, done(con.removed)},
      {"HOME without a prefix",
       {"WINEPREFIX=", "HOME=" + homeless},
       registry_unreadable(homeless + "/.wine/user.reg", ENOENT) + set_wineprefix},
      {"WINEPREFIX an empty folder",
       {"WINEPREFIX=" + homeless, "HOME=" + home},
       registry_unreadable(homeless + "/user.reg", ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, con.text);
    const tool_run result = run_with_env({"2", "-f"}, "", c.env);
    EXPECT_EQ(result.out, banner + c.out);
    const bool cleaned = c.out == done(con.removed);
    EXPECT_EQ(result.status, cleaned ? 0 : failed);
    EXPECT_EQ(files(), cleaned ? with_file(before, path, con.cleaned) : before);
  }
}

TEST_F(QuorvaneTest, WithoutHomeTheHomeFolderComesFromThePasswordDatabase) {
  const passwd* nobody = getpwuid(nobody_uid);
  if (nobody == nullptr || nobody->pw_dir == nullptr) {
    GTEST_SKIP() << "no password entry for uid 65534";
  }
  const std::string home = nobody->pw_dir;
  if (file_exists(home + "/.wine")) GTEST_SKIP() << home << "/.wine exists on this machine";
  const tool_run result = run_with_env({"2", "-f"}, "", {}, run_as(nobody_uid, nobody_gid));
  if (result.status == could_not_drop_privileges && result.out.empty()) {
    GTEST_SKIP() << "cannot become the user nobody (65534)";
  }
  EXPECT_EQ(result.out,
            banner + registry_unreadable(home + "/.wine/user.reg", ENOENT) + set_wineprefix);
  EXPECT_EQ(result.status, failed);
}

TEST_F(QuorvaneTest, NoWinePrefixAtAllIsReported) {
  uid_t stranger = 54321;
  while (getpwuid(stranger) != nullptr && stranger < 54400) ++stranger;
  if (getpwuid(stranger) != nullptr) GTEST_SKIP() << "no uid without a password entry found";
  const tool_run result = run_with_env({"2", "-f"}, "", {}, run_as(stranger, stranger));
  if (result.status == could_not_drop_privileges && result.out.empty()) {
    GTEST_SKIP() << "cannot become uid " << stranger;
  }
  EXPECT_EQ(result.out, banner +
                            "Error! Documents folder not found: no Wine prefix (WINEPREFIX is "
                            "not set and no home directory is known).\n"s);
  EXPECT_EQ(result.status, failed);
}

TEST_F(QuorvaneTest, DocumentsValueMapsToItsFolderInThePrefix) {
  const struct {
    const char* what;
    // The registry line for the value, and where its folder lies below the temporary root.
    std::function<std::string(const temp_prefix&)> value;
    std::string documents;
    std::function<void(const temp_prefix&)> lay_out;
  } cases[] = {
      {"a final backslash",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\bob\\Documents\\")"s; },
       "prefix/drive_c/users/bob/Documents", nullptr},
      {"the value name in other case",
       [](const temp_prefix&) { return R"("PERSONAL"="C:\\users\\bob\\Documents")"s; },
       "prefix/drive_c/users/bob/Documents", nullptr},
      {"another drive", [](const temp_prefix&) { return R"("Personal"="D:\\My Documents")"s; },
       "games/My Documents",
       [](const temp_prefix& p) {
         fs::create_directory_symlink("../../games", p.prefix() + "/dosdevices/d:");
       }},
      {"a drive letter in lower case",
       [](const temp_prefix&) { return R"("Personal"="d:\\My Documents")"s; }, "games/My Documents",
       [](const temp_prefix& p) {
         fs::create_directory_symlink("../../games", p.prefix() + "/dosdevices/d:");
       }},
      {"no drive letter",
       [](const temp_prefix& p) {
         std::string path = p.root() + "/elsewhere/Docs";
         std::string escaped;
         for (const char c : path) escaped += c == '/' ? "\\\\" : std::string(1, c);
         return "\"Personal\"=\"" + escaped + "\"";
       },
       "elsewhere/Docs", nullptr},
      {"a letter beyond ASCII",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\J\xfcrgen\\Documents")"s; },
       "prefix/drive_c/users/J\xC3\xBCrgen/Documents", nullptr},
      {"a character beyond the BMP",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\bob\\Docs\xd83d\xde00")"s; },
       "prefix/drive_c/users/bob/Docs\xF0\x9F\x98\x80", nullptr},
      {"an escaped quote",
       [](const temp_prefix&) { return R"("Personal"="C:\\users\\bob\\My \"Docs\"")"s; },
       "prefix/drive_c/users/bob/My \"Docs\"", nullptr},
      {"the drive alone", [](const temp_prefix&) { return R"("Personal"="C:")"s; },
       "prefix/drive_c", nullptr},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0002", con.text);  // the usual place, which must stay as it is
    if (c.lay_out) c.lay_out(wine());
    wine().set_registry_value(c.value(wine()));
    const std::string folder = wine().root() + "/" + c.documents + "/Battlefield 2/Profiles/0002";
    make_dirs(folder);
    const std::string path = folder + "/General.con";
    write_file(path, con.text);
    const tree before = files();
    const tool_run result = run({"2", "-f"});
    expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
  }
}

// An empty value, like a path without a drive, is taken as it stands: the profiles folder is
// "/Battlefield 2/Profiles/" of the file system, not anything inside the prefix.
TEST_F(QuorvaneTest, EmptyDocumentsValueLeadsToTheFileSystemRoot) {
  if (file_exists("/Battlefield 2")) GTEST_SKIP() << "/Battlefield 2 exists on this machine";
  wine().set_registry_value(R"("Personal"="")");
  wine().write_general_con("0002", game_general_con().text);
  const std::string beside = wine().prefix() + "/drive_c/Battlefield 2/Profiles/0002";
  make_dirs(beside);
  write_file(beside + "/General.con", game_general_con().text);
  const tree before = files();
  const tool_run result = run({"2", "-f"});
  expect_refused(result, banner + general_con_missing, before);
}

TEST_F(QuorvaneTest, NamesAreFoundWithoutRegardToCase) {
  const struct {
    const char* what;
    const char* registry_folder;  // the documents folder as the registry writes it
    std::vector<std::string>
        on_disk;  // users, bob, Documents, Battlefield 2, Profiles, General.con
  } cases[] = {
      {"documents folder in lower case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "documents", "Battlefield 2", "Profiles", "General.con"}},
      {"game folder in lower case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "battlefield 2", "Profiles", "General.con"}},
      {"profiles folder in upper case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "Battlefield 2", "PROFILES", "General.con"}},
      {"general.con in lower case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "Battlefield 2", "Profiles", "general.con"}},
      {"GENERAL.CON in upper case",
       R"(C:\\users\\bob\\Documents)",
       {"users", "bob", "Documents", "Battlefield 2", "Profiles", "GENERAL.CON"}},
      {"the registry in upper case",
       R"(C:\\USERS\\BOB\\DOCUMENTS)",
       {"users", "bob", "Documents", "Battlefield 2", "Profiles", "General.con"}},
      {"every name different",
       R"(C:\\users\\bob\\Documents)",
       {"Users", "BOB", "documents", "BATTLEFIELD 2", "profiles", "GENERAL.con"}},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    fs::remove_all(wine().prefix() + "/drive_c/users");
    wine().set_registry_value("\"Personal\"=\""s + c.registry_folder + "\"");
    std::string folder = wine().prefix() + "/drive_c";
    for (std::size_t i = 0; i + 1 < c.on_disk.size(); ++i) folder += "/" + c.on_disk[i];
    folder += "/0002";
    make_dirs(folder);
    const std::string path = folder + "/" + c.on_disk.back();
    write_file(path, con.text);
    const tree before = files();
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner + done(con.removed));
    EXPECT_EQ(result.status, 0);
    // Cleaned under its own name, and no file of another spelling beside it.
    EXPECT_EQ(files(), with_file(before, path, con.cleaned));
  }
}

TEST_F(QuorvaneTest, ExactCaseWinsAndTwoOtherSpellingsAreNoMatch) {
  const general_con_text con = game_general_con();
  const std::string drive_c_bob = "/drive_c/users/bob/";
  const struct {
    const char* what;
    const char* registry_folder;
    std::vector<std::string> general_cons;  // below the prefix
    int cleaned;                            // which of them, or -1 for none
  } cases[] = {
      {"Documents and documents",
       R"(C:\\users\\bob\\Documents)",
       {drive_c_bob + "documents/Battlefield 2/Profiles/0002/General.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/General.con"},
       1},
      {"General.con and general.con",
       R"(C:\\users\\bob\\Documents)",
       {drive_c_bob + "Documents/Battlefield 2/Profiles/0002/general.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/General.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/GENERAL.CON"},
       1},
      {"neither of two spellings is exact",
       R"(C:\\users\\bob\\DOCUMENTS)",
       {drive_c_bob + "documents/Battlefield 2/Profiles/0002/General.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/General.con"},
       -1},
      {"neither of two spellings of General.con is exact",
       R"(C:\\users\\bob\\Documents)",
       {drive_c_bob + "Documents/Battlefield 2/Profiles/0002/general.con",
        drive_c_bob + "Documents/Battlefield 2/Profiles/0002/GENERAL.CON"},
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().set_registry_value("\"Personal\"=\""s + c.registry_folder + "\"");
    for (const auto& name : c.general_cons) {
      const std::string path = wine().prefix() + name;
      make_dirs(fs::path(path).parent_path().string());
      write_file(path, con.text);
    }
    const tree before = files();
    const tool_run result = run({"2", "-f"});
    if (c.cleaned >= 0) {
      EXPECT_EQ(result.out, banner + done(con.removed));
      EXPECT_EQ(result.status, 0);
      const auto& cleaned = c.general_cons[static_cast<std::size_t>(c.cleaned)];
      EXPECT_EQ(files(), with_file(before, wine().prefix() + cleaned, con.cleaned));
    } else {
      expect_refused(result, banner + general_con_missing, before);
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
  struct default_case {
    std::string what;
    std::string global_con;
    std::string general_con;  // the file the tool must clean, below the profiles folder
    bool exists;              // false: it is not there, so the READING text follows
    std::string global_name = "Global.con";
  };
  std::vector<default_case> cases = {
      {"as the game wrote it", game_global_con, "0003/General.con", true},
      {"bare LF line ends", bare_lf(game_global_con), "0003/General.con", true},
      {"no default-user line", crlf({"GlobalSettings.setLastOnlineUser \"0005\""}),
       "0000/General.con", true},
      {"an empty Global.con", "", "0000/General.con", true},
      {"the first of two lines counts",
       crlf({"GlobalSettings.setDefaultUser \"0003\"", "GlobalSettings.setDefaultUser \"0005\""}),
       "0003/General.con", true},
      {"blanks before the key", crlf({"  GlobalSettings.setDefaultUser \"0003\""}),
       "0000/General.con", true},
      {"the key in other case", crlf({"globalsettings.setdefaultuser \"0003\""}),
       "0000/General.con", true},
      {"two blanks after the key", crlf({"GlobalSettings.setDefaultUser  \"0003\""}),
       "0000/General.con", true},
      {"the key later in a long line", crlf({long_line}), "0000/General.con", true},
      {"a long line, then the real one",
       crlf({long_line, "GlobalSettings.setDefaultUser \"0005\""}), "0005/General.con", true},
      {"a Ctrl-Z before the line", "\x1A" + game_global_con, "0000/General.con", true},
      {"a name that is no number", crlf({"GlobalSettings.setDefaultUser \"abcd\""}),
       "abcd/General.con", true},
      {"a three-character name", crlf({"GlobalSettings.setDefaultUser \"003\""}),
       "003\"/General.con", true},
      {"a two-character name", crlf({"GlobalSettings.setDefaultUser \"03\""}), "03\"\n/General.con",
       true},
      {"a two-character name, no such folder", crlf({"GlobalSettings.setDefaultUser \"03\""}),
       "03\"\n/General.con", false},
      {"a one-character name", crlf({"GlobalSettings.setDefaultUser \"3\""}), "3\"\nGeneral.con",
       true},
      {"a name cut by the end of the file",
       "GlobalSettings.setNamePrefix \"=TAG=\"\r\n" + prefix_only + "00", "00General.con", true},
      {"the prefix alone at the end of the file",
       "GlobalSettings.setNamePrefix \"=TAG=\"\r\n" + prefix_only, "General.con", true},
      {"the prefix alone, no General.con beside Global.con",
       "GlobalSettings.setNamePrefix \"=TAG=\"\r\n" + prefix_only, "General.con", false},
      {"global.con in lower case", game_global_con, "0003/General.con", true, "global.con"},
  };
  // A Global.con is read in blocks of 64 KiB too.
  for (const std::size_t back : {40u, 36u, 35u, 32u, 31u, 30u, 1u, 0u}) {
    const std::string filler =
        "GlobalSettings.setNamePrefix \"" + std::string(block - back - 33, 'x') + "\"\r\n";
    cases.push_back({"the line " + std::to_string(back) + " bytes before the end of a block",
                     filler + game_global_con, "0003/General.con", true});
  }
  // A line longer than a block, whose text at the start of the next block is the key.
  cases.push_back({"the key where the next block starts, inside a long line",
                   crlf({"GlobalSettings.setNamePrefix \"" + std::string(block - 30, 'x') +
                         "GlobalSettings.setDefaultUser \"0003\"\""}),
                   "0000/General.con", true});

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
    const tool_run result = run({"-d", "-f"});
    if (c.exists) {
      expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
    } else {
      expect_refused(result,
                     banner + general_con_missing +
                         (no_folder ? "The profiles there are:\n  0000  (no Profile.con)\n"
                                      "  0003  (no Profile.con)\n  0005  (no Profile.con)\n"
                                    : ""),
                     before);
    }
  }
}

TEST_F(QuorvaneTest, DefaultFlagFollowsTheFastFlagRules) {
  const struct {
    args arguments;
    bool confirms;
  } cases[] = {
      {{"-d"}, true},          {{"-def"}, true},     {{"-d", "-f"}, false},
      {{"-def", "-f"}, false}, {{"-d", "-F"}, true}, {{"-def", "-f", "x"}, true},
  };
  const general_con_text con = game_general_con();
  write_file(profiles() + "Global.con", game_global_con);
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

TEST_F(QuorvaneTest, GlobalConThatCannotBeReadEndsTheRun) {
  const struct {
    const char* what;
    std::function<void(const temp_prefix&)> lay_out;
    args arguments;
    std::string out;
  } cases[] = {
      {"no Global.con", [](const temp_prefix&) {}, {"-d", "-f"}, global_con_missing},
      {"no Global.con, asked first",
       [](const temp_prefix&) {},
       {"-def"},
       confirmation + global_con_missing},
      {"Global.con is a folder",
       [](const temp_prefix& p) { make_dirs(p.profiles() + "Global.con"); },
       {"-d", "-f"},
       global_con_missing},
      {"no Profiles folder",
       [](const temp_prefix& p) { fs::remove_all(p.profiles()); },
       {"-d", "-f"},
       global_con_missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0000", game_general_con().text);
    c.lay_out(wine());
    const tree before = files();
    const tool_run result = run(c.arguments);
    expect_refused(result, banner + c.out, before);
  }
}

// ---------------------------------------------------------------------------------------------
// Long options

const std::string long_help = usage + long_options_text + posix_places_text;

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Wherever long options stand, the first unknown one wins, then --help, then --version.
TEST_F(QuorvaneTest, LongOptionsPrintTheirTextOrAreRefusedWhereverTheyStand) {
  wine().write_general_con("0002", game_general_con().text);
  const tree before = files();
  const auto unknown = [](const std::string& shown) {
    return std::make_pair(unknown_option_text(shown), failed);
  };
  const std::pair<std::string, int> help{long_help, 0};
  const std::pair<std::string, int> version{version_text, 0};
  const struct {
    args arguments;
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
      {{"--list"}, true, failed, false}, {{"2", "-f", "--list"}, true, failed, false},
      {{"--help"}, true, failed, false}, {{"--version"}, true, failed, false},
      {{"-h"}, false, 0, false},         {{"1000", "-f"}, false, failed, false},
      {{"2", "-f"}, false, 0, true},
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

// ---------------------------------------------------------------------------------------------
// The Wine prefix in the launchers' places, on a made-up home folder without WINEPREFIX

std::string using_prefix(const std::string& prefix) {
  return "Using the Wine prefix \"" + prefix +
         "\", which holds Battlefield 2; WINEPREFIX chooses another.\n";
}

// The line that names a prefix with the same profiles as the one named before it.
std::string same_profiles(const std::string& prefix) {
  return "  \"" + prefix + "\" (the same profiles as the one above)\n";
}

// The refusal for the prefixes in `groups`, each group leading to one profiles folder.
std::string several_prefixes(const std::vector<std::vector<std::string>>& groups) {
  std::string text = "Error! Battlefield 2 is in more than one Wine prefix:\n";
  for (const std::vector<std::string>& group : groups) {
    text += "  \"" + group[0] + "\"\n";
    for (std::size_t i = 1; i < group.size(); ++i) text += same_profiles(group[i]);
  }
  return text + "Set WINEPREFIX to the one the game runs in.\n";
}

// The issue's home: a Steam prefix with profiles of its own, and a Heroic and a Lutris prefix
// whose Documents are links to ~/Documents, as wineboot makes them. Returns the three prefixes.
struct three_launchers {
  std::string steam, heroic, lutris;
};
three_launchers three_launcher_prefixes(const std::string& h) {
  return {h + "/.local/share/Steam/steamapps/compatdata/24960/pfx",
          h + "/Games/Heroic/Prefixes/default/Battlefield 2", h + "/Games/battlefield-2"};
}
three_launchers lay_out_three_launchers(const std::string& h) {
  const three_launchers prefixes = three_launcher_prefixes(h);
  make_wine_prefix(prefixes.steam);
  make_dirs(h + "/Documents/Battlefield 2/Profiles");
  for (const std::string& prefix : {prefixes.heroic, prefixes.lutris}) {
    make_wine_prefix(prefix, false);
    fs::remove(prefix + "/drive_c/users/bob/Documents");
    fs::create_directory_symlink(h + "/Documents", prefix + "/drive_c/users/bob/Documents");
  }
  return prefixes;
}

// A Wine prefix at `place` below `home`, and in it, `with_game`, profile 0002 as the game wrote
// it. Returns the path of that General.con.
std::string add_prefix(const std::string& home, const std::string& place, bool with_game = true) {
  const std::string profiles = make_wine_prefix(home + "/" + place, with_game);
  if (!with_game) return "";
  make_dirs(profiles + "0002");
  write_file(profiles + "0002/General.con", game_general_con().text);
  return profiles + "0002/General.con";
}

class PrefixSearchTest : public QuorvaneTest {
 protected:
  void SetUp() override { make_dirs(home()); }
  std::string home() const { return wine().root() + "/home"; }
  void fresh_home() {
    fs::remove_all(home());
    make_dirs(home());
  }
  tool_run run_at_home(const args& arguments, const std::string& input = "",
                       const std::vector<std::string>& extra_env = {}) const {
    std::vector<std::string> env = {"HOME=" + home()};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return run_with_env(arguments, input, env);
  }
};

TEST_F(PrefixSearchTest, OnePrefixWithTheGameInALaunchersPlaceIsUsedAndNamed) {
  const char* const places[] = {
      "Games/battlefield-2",
      "Games/Heroic/Prefixes/Battlefield 2",
      "Games/Heroic/Prefixes/default/Battlefield 2",
      ".local/share/bottles/bottles/BF2",
      ".var/app/com.usebottles.bottles/data/bottles/bottles/BF2",
      ".PlayOnLinux/wineprefix/BF2",
      ".steam/steam/steamapps/compatdata/2147483649/pfx",
      ".local/share/Steam/steamapps/compatdata/2147483649/pfx",
      ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/2147483649/pfx",
      ".cxoffice/Battlefield 2",
  };
  const general_con_text con = game_general_con();
  for (const char* place : places) {
    SCOPED_TRACE(place);
    fresh_home();
    const std::string general_con = add_prefix(home(), place);
    const tree before = files();
    const tool_run result = run_at_home({"2", "-f"});
    EXPECT_EQ(result.out, banner + using_prefix(home() + "/" + place) + done(con.removed));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(files(), with_file(before, general_con, con.cleaned));
  }
}

TEST_F(PrefixSearchTest, WhatTheHomeFolderHoldsDecidesThePrefix) {
  const general_con_text con = game_general_con();
  const std::string cxoffice = "/.cxoffice/bf2";
  const std::string games = "/Games/bf2";
  const std::string steam = "/.local/share/Steam/steamapps/compatdata/2147483649/pfx";
  // A run that uses the prefix at `place` below home, and the General.con it cleans.
  const auto uses = [&con](const std::string& place) {
    return
        [&con, place](const std::string& h) { return using_prefix(h + place) + done(con.removed); };
  };
  const auto general_con_in = [](const std::string& place) {
    return place + "/drive_c/users/bob/Documents/Battlefield 2/Profiles/0002/General.con";
  };
  const struct {
    const char* what;
    std::function<void(const std::string& home)> lay_out;
    args arguments;
    // What follows the banner, and the General.con below home that is cleaned ("" for none).
    std::function<std::string(const std::string& home)> out;
    std::string cleaned;
    const char* wineprefix = nullptr;  // below home
  } cases[] = {
      {"nothing at all",
       [](const std::string&) {},
       {"2", "-f"},
       [](const std::string& h) {
         return registry_unreadable(h + "/.wine/user.reg", ENOENT) + set_wineprefix;
       },
       ""},
      {"a ~/.wine without the game, nothing else",
       [](const std::string& h) { add_prefix(h, ".wine", false); },
       {"2", "-f"},
       [](const std::string&) { return general_con_missing + set_wineprefix; },
       ""},
      {"the default profile in a ~/.wine without the game",
       [](const std::string& h) { add_prefix(h, ".wine", false); },
       {"-d", "-f"},
       [](const std::string&) { return global_con_missing + set_wineprefix; },
       ""},
      {"asking first, with nothing at all",
       [](const std::string&) {},
       {"2"},
       [](const std::string& h) {
         return confirmation + registry_unreadable(h + "/.wine/user.reg", ENOENT) + set_wineprefix;
       },
       ""},
      {"~/.wine with the game beside a launcher's prefix",
       [games](const std::string& h) {
         add_prefix(h, ".wine");
         add_prefix(h, games);
       },
       {"2", "-f"},
       [&con](const std::string&) { return done(con.removed); },
       general_con_in("/.wine")},
      {"~/.wine without the game beside a launcher's prefix",
       [games](const std::string& h) {
         add_prefix(h, ".wine", false);
         add_prefix(h, games);
       },
       {"2", "-f"},
       uses(games),
       general_con_in(games)},
      {"the prompt after the prefix's line",
       [cxoffice](const std::string& h) { add_prefix(h, cxoffice); },
       {},
       [&con, cxoffice](const std::string& h) {
         return using_prefix(h + cxoffice) + prompt + confirmation + done(con.removed);
       },
       general_con_in(cxoffice)},
      {"two prefixes with the game",
       [games, cxoffice](const std::string& h) {
         add_prefix(h, games);
         add_prefix(h, cxoffice);
       },
       {"2", "-f"},
       [games, cxoffice](const std::string& h) {
         return several_prefixes({{h + cxoffice}, {h + games}});
       },
       ""},
      {"two prefixes, asking first: refused before the prompt",
       [games, cxoffice](const std::string& h) {
         add_prefix(h, games);
         add_prefix(h, cxoffice);
       },
       {},
       [games, cxoffice](const std::string& h) {
         return several_prefixes({{h + cxoffice}, {h + games}});
       },
       ""},
      {"WINEPREFIX names a prefix without the game: no search",
       [games](const std::string& h) {
         add_prefix(h, "elsewhere", false);
         add_prefix(h, games);
       },
       {"2", "-f"},
       [](const std::string&) { return general_con_missing; },
       "",
       "elsewhere"},
      {"Steam's prefix reached through its link too",
       [steam](const std::string& h) {
         add_prefix(h, steam);
         make_dirs(h + "/.steam");
         fs::create_directory_symlink("../.local/share/Steam", h + "/.steam/steam");
       },
       {"2", "-f"},
       uses(steam),
       general_con_in(steam)},
      {"two prefixes whose Documents lead to one folder",
       [games](const std::string& h) {
         add_prefix(h, games);
         make_wine_prefix(h + "/Games/other", false);
         fs::remove(h + "/Games/other/drive_c/users/bob/Documents");
         fs::create_directory_symlink(h + games + "/drive_c/users/bob/Documents",
                                      h + "/Games/other/drive_c/users/bob/Documents");
       },
       {"2", "-f"},
       [&con, games](const std::string& h) {
         return using_prefix(h + games) + same_profiles(h + "/Games/other") + done(con.removed);
       },
       general_con_in(games)},
      {"a Steam, a Heroic and a Lutris prefix, the last two with one Documents",
       [](const std::string& h) { lay_out_three_launchers(h); },
       {"2", "-f"},
       [](const std::string& h) {
         const three_launchers p = three_launcher_prefixes(h);
         return several_prefixes({{p.steam}, {p.heroic, p.lutris}});
       },
       ""},
      {"links in circles and links to nowhere",
       [cxoffice](const std::string& h) {
         add_prefix(h, cxoffice);
         make_dirs(h + "/Games");
         fs::create_directory_symlink("loop", h + "/Games/loop");
         fs::create_directory_symlink("..", h + "/Games/up");
         fs::create_directory_symlink("/nonexistent/prefix", h + "/Games/gone");
         fs::create_directory_symlink(".PlayOnLinux", h + "/.PlayOnLinux");
         make_dirs(h + "/.local/share/bottles");
         fs::create_directory_symlink("../bottles", h + "/.local/share/bottles/bottles");
         make_wine_prefix(h + "/Games/circular-documents", false);
         fs::create_directory_symlink(
             "Battlefield 2",
             h + "/Games/circular-documents/drive_c/users/bob/Documents/Battlefield 2");
       },
       {"2", "-f"},
       uses(cxoffice),
       general_con_in(cxoffice)},
      {"a FIFO named user.reg",
       [cxoffice](const std::string& h) {
         add_prefix(h, cxoffice);
         make_dirs(h + "/Games/fifo");
         ASSERT_EQ(mkfifo((h + "/Games/fifo/user.reg").c_str(), 0644), 0);
       },
       {"2", "-f"},
       uses(cxoffice),
       general_con_in(cxoffice)},
      {"prefixes whose user.reg lacks the value or is no file",
       [games](const std::string& h) {
         add_prefix(h, games);
         add_prefix(h, "Games/no-value");
         write_user_reg(h + "/Games/no-value", "\"AppData\"=\"C:\\\\users\\\\bob\\\\AppData\"");
         add_prefix(h, "Games/expand-sz");
         write_user_reg(h + "/Games/expand-sz",
                        "\"Personal\"=str(2):\"C:\\\\users\\\\bob\\\\Documents\"");
         add_prefix(h, "Games/folder");
         fs::remove(h + "/Games/folder/user.reg");
         make_dirs(h + "/Games/folder/user.reg");
         add_prefix(h, "Games/device");
         fs::remove(h + "/Games/device/user.reg");
         fs::create_symlink("/dev/zero", h + "/Games/device/user.reg");
       },
       {"2", "-f"},
       uses(games),
       general_con_in(games)},
      {"thousands of entries in a launcher's folder",
       [cxoffice](const std::string& h) {
         add_prefix(h, cxoffice);
         for (int i = 0; i < 6000; ++i) make_dirs(h + "/Games/game-" + std::to_string(i));
       },
       {"2", "-f"},
       uses(cxoffice),
       general_con_in(cxoffice)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_home();
    c.lay_out(home());
    const tree before = files();
    std::vector<std::string> env;
    if (c.wineprefix != nullptr) env.push_back("WINEPREFIX=" + home() + "/" + c.wineprefix);
    const tool_run result = run_at_home(c.arguments, c.arguments.empty() ? "2\n" : "", env);
    EXPECT_EQ(result.out, banner + c.out(home()));
    EXPECT_EQ(result.status, c.cleaned.empty() ? failed : 0);
    EXPECT_EQ(files(),
              c.cleaned.empty() ? before : with_file(before, home() + c.cleaned, con.cleaned));
  }
}

TEST_F(PrefixSearchTest, HelpVersionAndRefusedArgumentsNeverSearch) {
  add_prefix(home(), "Games/bf2");
  add_prefix(home(), ".cxoffice/bf2");
  const tree before = files();
  const struct {
    args arguments;
    std::string out;
    int status;
  } cases[] = {
      {{"-h"}, usage, 0},
      {{"/?", "2"}, usage, 0},
      {{"--help"}, long_help, 0},
      {{"--version"}, version_text, 0},
      {{"1000", "-f"}, invalid_profile, failed},
      {{"2", "--nope"}, unknown_option_text("--nope"), failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const tool_run result = run_at_home(c.arguments);
    EXPECT_EQ(result.out, banner + c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(files(), before);
  }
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

// Without the profiles folder the list fails as a cleaning would, but never waits.
TEST_F(QuorvaneTest, ListWithoutTheProfilesFolderFailsAsACleaningWould) {
  wine().set_registry_value("");
  tree before = files();
  expect_refused(run({"--list"}), banner + documents_not_found(registry(), "no such key"), before);
  fresh_prefix();
  fs::remove_all(profiles());
  before = files();
  expect_refused(run({"--list"}),
                 list_header(wine().prefix()) +
                     "Error! READING the profiles folder FAILED (No such file or directory).\n",
                 before);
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

// The list looks for the game as a cleaning does, and fails where it would.
TEST_F(PrefixSearchTest, ListFindsTheGameAsACleaningDoes) {
  const std::string one = home() + "/Games/bf2";
  add_prefix(home(), "Games/bf2");
  const tool_run found = run_at_home({"--list"});
  EXPECT_EQ(found.out, banner + using_prefix(one) + "Wine prefix: \"" + one + "\"\n" +
                           profiles_folder_line(profiles_game_path) +
                           "0002  (no Profile.con)  history 2  favourites 1\n");
  EXPECT_EQ(found.status, 0);

  add_prefix(home(), ".cxoffice/bf2");
  const tree before = files();
  expect_refused(run_at_home({"--list"}),
                 banner + several_prefixes({{home() + "/.cxoffice/bf2"}, {one}}), before);

  fresh_home();
  const three_launchers p = lay_out_three_launchers(home());
  expect_refused(run_at_home({"--list"}),
                 banner + several_prefixes({{p.steam}, {p.heroic, p.lutris}}), files());

  fresh_home();
  expect_refused(run_at_home({"--list"}),
                 banner + registry_unreadable(home() + "/.wine/user.reg", ENOENT) + set_wineprefix,
                 files());
}

// ---------------------------------------------------------------------------------------------
// The README's recipes for cleaning before every game, run as the launchers run them

// Each recipe, with the Wine prefix where that launcher keeps it (in a made-up home), run as a
// launcher started from the desktop runs it: its standard input closed, and a desktop session's
// PATH, which lacks ~/.local/bin, with the tool only there, as the tarball installs it. The
// default profile is cleaned, no other. Then once more with a profile that fails, on a terminal
// of its own in the foreground, where any key wait would last for good: the run still ends at
// once, with the failure in the launcher's log, and the game starts. The Steam line's game is a
// stand-in that copies General.con, so that the copy shows what the game found when it started.
TEST_F(QuorvaneTest, LauncherRecipesCleanTheDefaultProfileBeforeTheGameWithoutWaiting) {
  const std::vector<std::string> recipes = launcher_recipes(QUORVANE_README);
  ASSERT_EQ(recipes.size(), 4u) << "Lutris, Heroic, Steam and Windows";
  const std::string desktop_path = "/usr/local/bin:/usr/bin:/bin";
  for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
    if (file_exists(folder + "quorvane"s)) {
      GTEST_SKIP() << "an installed " << folder << "quorvane would stand in for the one in "
                   << "~/.local/bin that the recipes must find";
    }
  }
  const std::string& steam = recipes[2];
  ASSERT_NE(steam.find("%command%"), std::string::npos) << steam;
  // Lutris splits its line into words as a shell would, without expanding anything, and runs
  // only a first word that is an existing file.
  const args lutris = {"/bin/sh", "-c",
                       "eval \"set -- $0\"; test -f \"$1\" || exit 126; exec \"$@\"",
                       recipes[0].substr(0, recipes[0].find('\n'))};
  const std::string script = wine().root() + "/before-bf2.sh";
  write_file(script, recipes[1]);

  const std::string home = wine().root() + "/home";
  const std::string compat_data = home + "/.local/share/Steam/steamapps/compatdata/2846591";
  const std::string at_game_start = wine().root() + "/General.con as the game found it";
  const struct {
    const char* launcher;
    std::string prefix;
    args argv;
    std::vector<std::string> env;
    bool starts_the_game;
  } cases[] = {
      {"Lutris", wine().prefix(), lutris, {"WINEPREFIX=" + wine().prefix()}, false},
      {"Heroic",
       home + "/Games/Heroic/Prefixes/default/Battlefield 2",
       {"/bin/sh", script},
       {},
       false},
      {"Steam",
       compat_data + "/pfx",
       {"/bin/sh", "-c",
        steam.substr(0, steam.find("%command%")) + "/bin/cp \"$GAME_FILE\" \"$GAME_COPY\"\n"},
       {"STEAM_COMPAT_DATA_PATH=" + compat_data},
       true},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    for (const bool failing : {false, true}) {
      SCOPED_TRACE(std::string(c.launcher) + (failing ? ", failing: " : ": ") +
                   ::testing::PrintToString(c.argv));
      fs::remove_all(home);
      make_dirs(home + "/.local/bin");
      fs::create_symlink(tool_path, home + "/.local/bin/quorvane");
      const std::string profiles =
          c.prefix == wine().prefix() ? wine().profiles() : make_wine_prefix(c.prefix);
      // The failing default profile has a folder but no General.con.
      write_file(profiles + "Global.con",
                 crlf({failing ? "GlobalSettings.setDefaultUser \"0003\""
                               : "GlobalSettings.setDefaultUser \"0002\""}));
      for (const char* name : {"0001", "0002"}) {
        make_dirs(profiles + name);
        write_file(profiles + name + "/General.con", con.text);
      }
      if (failing) make_dirs(profiles + "0003");
      const tree before = files();
      std::vector<std::string> env = {"HOME=" + home, "PATH=" + desktop_path,
                                      "GAME_FILE=" + profiles + "0002/General.con",
                                      "GAME_COPY=" + at_game_start};
      env.insert(env.end(), c.env.begin(), c.env.end());
      int master = -1;
      int slave = -1;
      if (failing) {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      }
      // Nobody types on the terminal: a wait would end only when run_program gives up on it.
      const tool_run result = run_program(c.argv, "", env, [slave] {
        close(0);
        if (slave >= 0 && ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
      });
      for (int fd : {master, slave}) {
        if (fd >= 0) close(fd);
      }
      EXPECT_EQ(result.out, banner + (failing ? general_con_missing : done(con.removed)));
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, failing && !c.starts_the_game ? failed : 0);
      tree expected =
          failing ? before : with_file(before, profiles + "0002/General.con", con.cleaned);
      if (c.starts_the_game) {
        expected = with_file(expected, at_game_start, failing ? con.text : con.cleaned);
      }
      EXPECT_EQ(files(), expected);
      fs::remove(at_game_start);
    }
  }
}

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
    bool refused;
  } cases[] = {
      {"WINEPREFIX of the run's prefix", "BF2.exe", game_env::wineprefix, true},
      {"WINEPREFIX with a trailing slash", "BF2.exe", game_env::wineprefix_slash, true},
      {"no WINEPREFIX: ~/.wine of its HOME", "BF2.exe", game_env::home_wine, true},
      {"the executable's name in other letter case", "bf2.EXE", game_env::wineprefix, true},
      {"another prefix that leads to the same profiles", "BF2.exe", game_env::same_documents, true},
      {"another prefix with profiles of its own", "BF2.exe", game_env::other_profiles, false},
      // Wine runs in no relative prefix, and the tool's folder says nothing about the game's.
      {"a relative WINEPREFIX", "BF2.exe", game_env::relative_wineprefix, false},
      {"another program whose name begins like the game's", "BF2.exe.old", game_env::wineprefix,
       false},
      // Only WINEPREFIX itself names the prefix, wherever it stands among the others.
      {"a variable whose name begins with WINEPREFIX before it", "BF2.exe",
       game_env::lookalike_before, true},
      {"a variable whose name begins with WINEPREFIX after it", "BF2.exe",
       game_env::lookalike_after, true},
      {"a variable whose name begins with WINEPREFIX alone", "BF2.exe", game_env::lookalike_alone,
       false},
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
    if (c.refused) {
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
  const tool_run result = run({"2", "-f"}, "", {}, run_as(nobody_uid, nobody_gid));
  if (result.status == could_not_drop_privileges && result.out.empty()) {
    GTEST_SKIP() << "cannot become the user nobody (65534), whom root's processes are closed to";
  }
  expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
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
  const struct {
    const char* what;
    // Makes the files of the case, and returns the environment of the sandboxed game.
    std::function<std::vector<std::string>(const std::string& app)> lay_out;
    std::vector<std::string> run_env;
    bool through_search;  // the run chose Steam's Flatpak prefix by the search
    bool refused;
  } cases[] = {
      {"Steam's Flatpak, its prefix below the app folder",
       [&](const std::string&) {
         add_prefix(home(), app_place + compat);
         return std::vector<std::string>{"WINEPREFIX=" + home() + compat + "/"};
       },
       {},
       true,
       true},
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
       false,
       true},
      // The run's ~/.wine is hidden in the sandbox, where ~/.wine is another prefix.
      {"the home's prefix hidden under the app folder's",
       [&](const std::string& app) {
         add_prefix(home(), ".wine");
         add_prefix(app, ".wine");
         return std::vector<std::string>{"HOME=" + home()};
       },
       {},
       false,
       false},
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
        c.through_search ? using_prefix(home() + "/" + app_place + compat) : "";
    if (c.refused) {
      expect_refused(result, banner + chosen + game_running_text("BF2.exe", game.pid()), before);
    } else {
      EXPECT_EQ(result.out, banner + chosen + done(con.removed));
      EXPECT_EQ(result.status, 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Bad input: whatever comes in, a correct result or one "Error! " text with nothing changed;
// never a crash, a hang or lost settings

TEST_F(QuorvaneTest, OutlandishArgumentsAreTakenByTheNumberRulesOrRefused) {
  const struct {
    const char* what;
    args arguments;
    const char* folder;  // cleaned; nullptr: refused as no profile number
    bool confirms;
  } cases[] = {
      {"100,000 characters behind a number", {"2" + std::string(99999, 'x'), "-f"}, "0002", false},
      {"100,000 digits, leading zeros", {std::string(99999, '0') + "7", "-f"}, "0007", false},
      {"100,000 digits, far too large", {std::string(100000, '9'), "-f"}, nullptr, false},
      {"100,000 characters and no number", {std::string(100000, 'x'), "-f"}, nullptr, false},
      {"a fast flag of 100,000 characters", {"2", "-f" + std::string(99998, 'f')}, "0002", true},
      {"bytes beyond ASCII", {"\xff\xfe\x80", "-f"}, nullptr, false},
      {"UTF-8 behind a number", {"7\xc3\xa9\xe2\x82\xac", "-f"}, "0007", false},
      {"an empty argument", {"", "-f"}, nullptr, false},
      {"an empty fast flag", {"2", ""}, "0002", true},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    for (const char* name : {"0000", "0002", "0007"}) wine().write_general_con(name, con.text);
    const tree before = files();
    const tool_run result = run(c.arguments);
    if (c.folder != nullptr) {
      expect_cleaned(result, banner + (c.confirms ? confirmation : "") + done(con.removed), before,
                     wine().general_con(c.folder), con.cleaned);
    } else {
      expect_refused(result, banner + invalid_profile, before);
    }
  }
}

TEST_F(QuorvaneTest, OutlandishAnswersAtThePromptAreCutOrRefused) {
  const struct {
    const char* what;
    std::string input;
    std::function<void()> in_child;
    const char* folder;  // cleaned; nullptr: refused as no profile number
  } cases[] = {
      {"a word of 10,000 characters behind a number", "5" + std::string(9999, 'x') + "\n", nullptr,
       "0005"},
      {"a word of 10,000 digits", std::string(10000, '9') + "\n", nullptr, nullptr},
      {"control and high bytes", "\x01\x02\x7f\xff\xfe\n", nullptr, nullptr},
      {"a zero byte ends the number", "5\0"s + "7\n", nullptr, "0005"},
      {"a zero byte first", "\0"s + "5\n", nullptr, nullptr},
      {"standard input closed", "", [] { close(0); }, nullptr},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    for (const char* name : {"0000", "0005", "0007"}) wine().write_general_con(name, con.text);
    const tree before = files();
    const tool_run result = run({}, c.input, {}, c.in_child);
    if (c.folder != nullptr) {
      expect_cleaned(result, banner + prompt + confirmation + done(con.removed), before,
                     wine().general_con(c.folder), con.cleaned);
    } else {
      expect_refused(result, banner + prompt + invalid_profile, before);
    }
  }
}

// With a standard stream closed, the files the tool opens take its number; nothing meant for
// the stream may reach them.
TEST_F(QuorvaneTest, ClosedStandardStreamsNeitherStopNorSpoilTheCleaning) {
  const general_con_text con = game_general_con();
  const struct {
    const char* what;
    std::vector<int> closed;
    bool temporary_blocked;  // a folder in General.con.tmp's place makes the cleaning fail
  } cases[] = {
      {"standard input", {0}, false},
      {"standard output", {1}, false},
      {"standard output, the cleaning failing", {1}, true},
      {"all three", {0, 1, 2}, false},
      {"all three, the cleaning failing", {0, 1, 2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", con.text);
    if (c.temporary_blocked) make_dirs(tmp_of(path));
    const tree before = files();
    const std::vector<int> closed = c.closed;
    const tool_run result =
        run_tool({"2", "-f"}, "", {"WINEPREFIX=" + wine().prefix(), "HOME=/nonexistent"}, [closed] {
          for (const int fd : closed) close(fd);
        });
    if (std::find(closed.begin(), closed.end(), 1) == closed.end()) {
      EXPECT_EQ(result.out,
                banner + (c.temporary_blocked ? temporary_not_created : done(con.removed)));
    }
    EXPECT_EQ(result.status, c.temporary_blocked ? failed : 0);
    EXPECT_EQ(files(), c.temporary_blocked ? before : with_file(before, path, con.cleaned));
  }
}

// The text of General.con, whatever bytes it holds, is what the plain statement of the rules
// makes of it.
TEST_F(QuorvaneTest, GeneralConOfAnyBytesIsCleanedByTheRules) {
  std::mt19937 random(20261222);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // Bytes that matter to the rules, thickly sown: line ends, Ctrl-Z late, and the keys.
  std::string seeded;
  const std::string pieces[] = {"\r",
                                "\n",
                                "\r\n",
                                "GeneralSettings.addServerHistory",
                                "GeneralSettings.addFavouriteServer",
                                "GeneralSettings.add",
                                "x"};
  while (seeded.size() < 200000) seeded += pieces[random() % std::size(pieces)];
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"random bytes", noise},
      {"random bytes without Ctrl-Z",
       [&] {
         std::string text = noise;
         for (char& c : text) c = c == '\x1A' ? '\x1B' : c;
         return text;
       }()},
      {"line ends and keys at random", seeded},
      {"only CRs", std::string(100000, '\r')},
      {"only LFs", std::string(100000, '\n')},
      {"only Ctrl-Zs", std::string(100000, '\x1A')},
      {"one line without a line end", "GeneralSettings.setSortKey \"" + std::string(100000, 'x')},
      {"a server line without a line end", "GeneralSettings.addFavouriteServer \"1.2.3.4\" 29900"},
      {"a single Ctrl-Z", "\x1A"},
      {"a single CR", "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    const std::string path = wine().write_general_con("0002", c.text);
    const tree before = files();
    std::uint64_t removed = 0;
    const std::string cleaned = clean_reference(c.text, &removed);
    const tool_run result = run({"2", "-f"});
    expect_cleaned(result, banner + done(removed), before, path, cleaned);
  }
}

TEST_F(QuorvaneTest, GeneralConThatIsNoPlainFileIsRefusedOrFollowed) {
  const general_con_text con = game_general_con();
  // A link stays a link: the file at the end of its chain is cleaned, its copy made beside it.
  const struct {
    const char* what;
    // Lays out General.con's links below the temporary root `r` and returns the path of the file
    // they lead to.
    std::function<std::string(const std::string& r, const std::string& profile)> lay_out;
  } links[] = {
      {"a link to a file elsewhere",
       [](const std::string& r, const std::string& profile) {
         fs::create_symlink(r + "/elsewhere.con", profile + "General.con");
         return r + "/elsewhere.con";
       }},
      {"a relative link into another folder",
       [](const std::string&, const std::string& profile) {
         make_dirs(profile + "../shared");
         fs::create_symlink("../shared/General.con", profile + "General.con");
         return profile + "../shared/General.con";
       }},
      {"a chain of absolute and relative links",
       [](const std::string& r, const std::string& profile) {
         make_dirs(r + "/saves/real");
         fs::create_symlink(r + "/first", profile + "General.con");
         fs::create_symlink("saves/second", r + "/first");
         fs::create_symlink("real/General.con", r + "/saves/second");
         return r + "/saves/real/General.con";
       }},
      {"a chain of 40 links, as many as are followed",
       [](const std::string& r, const std::string& profile) {
         fs::create_symlink(r + "/chain/1", profile + "General.con");
         return link_chain(r + "/chain", 39);
       }},
      {"a link found without regard to case",
       [](const std::string& r, const std::string& profile) {
         fs::create_symlink(r + "/elsewhere.con", profile + "general.con");
         return r + "/elsewhere.con";
       }},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.what);
    fresh_prefix();
    const std::string profile = profiles() + "0002/";
    make_dirs(profile);
    const std::string target = l.lay_out(wine().root(), profile);
    write_file(target, con.text);
    const tree before = files();
    expect_cleaned(run({"2", "-f"}), banner + done(con.removed), before,
                   fs::path(target).lexically_normal().string(), con.cleaned);
  }
  // When only the rename fails, the cleaned copy stays beside the file the link leads to, and
  // the text says where, since it is not beside General.con.
  {
    SCOPED_TRACE("a link to a file elsewhere, and the rename fails");
    fresh_prefix();
    const std::string target = wine().root() + "/elsewhere.con";
    write_file(target, con.text);
    fs::create_symlink(target, wine().general_con("0002"));
    const tree before = files();
    const tool_run result = run({"2", "-f"}, "", failing_call("rename"));
    EXPECT_EQ(result.out, banner + replace_failure(EIO, "\"" + target + ".tmp\""));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(files(), with_file(before, target + ".tmp", con.cleaned));
  }
  // A pipe would block the open or the first read for good: it must be refused at once.
  const struct {
    const char* what;
    std::function<void(const temp_prefix&)> lay_out;
    args arguments;
    std::string out;
    // The file the system refused, below the profiles folder, and its reason on standard error.
    const char* refused = nullptr;
    const char* reason = nullptr;
  } cases[] = {
      {"General.con is a pipe",
       [](const temp_prefix& p) { ASSERT_EQ(mkfifo(p.general_con("0002").c_str(), 0666), 0); },
       {"2", "-f"},
       general_con_missing,
       "0002/General.con",
       "not a regular file"},
      {"General.con is a device",
       [](const temp_prefix& p) { fs::create_symlink("/dev/zero", p.general_con("0002")); },
       {"2", "-f"},
       general_con_missing,
       "0002/General.con",
       "not a regular file"},
      {"General.con.tmp is a pipe",
       [con](const temp_prefix& p) {
         p.write_general_con("0002", con.text);
         ASSERT_EQ(mkfifo((p.general_con("0002") + ".tmp").c_str(), 0666), 0);
       },
       {"2", "-f"},
       temporary_not_created,
       "0002/General.con.tmp",
       "not a regular file"},
      // Emptying General.con.tmp must never empty General.con through it.
      {"General.con.tmp is a link to General.con",
       [con](const temp_prefix& p) {
         p.write_general_con("0002", con.text);
         fs::create_symlink("General.con", p.general_con("0002") + ".tmp");
       },
       {"2", "-f"},
       temporary_not_created,
       "0002/General.con.tmp",
       "Too many levels of symbolic links"},
      {"General.con.tmp is another name of General.con",
       [con](const temp_prefix& p) {
         p.write_general_con("0002", con.text);
         fs::create_hard_link(p.general_con("0002"), p.general_con("0002") + ".tmp");
       },
       {"2", "-f"},
       temporary_not_created},
      {"Global.con is a pipe",
       [](const temp_prefix& p) {
         ASSERT_EQ(mkfifo((p.profiles() + "Global.con").c_str(), 0666), 0);
       },
       {"-d", "-f"},
       global_con_missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0000", con.text);
    c.lay_out(wine());
    const tree before = files();
    const tool_run result = run_telling(c.arguments);
    expect_refused(result, banner + c.out, before);
    EXPECT_EQ(result.err, c.refused == nullptr ? "" : real_reason(c.refused, c.reason));
  }
}

// A General.con of over 4 GiB, nearly all of it one history line in a hole of the file: the
// cleaning reads every byte of it but writes a few hundred, so the test costs no disk space.
// Loading the file would need gigabytes; the tool must get by with a small address space.
TEST_F(QuorvaneTest, HugeGeneralConIsStreamedInLittleMemory) {
  constexpr std::uint64_t size = (4ull << 30) + 4096;
  const std::string path = wine().general_con("0002");
  {
    const std::string start = head + "GeneralSettings.addServerHistory \"";
    const std::string end = "\" 29900 \"x\" 0\r\n" + tail;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool written =
        pwrite(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) &&
        pwrite(fd, end.data(), end.size(), static_cast<off_t>(size - end.size())) ==
            static_cast<ssize_t>(end.size());
    struct stat info;
    const bool sparse = fstat(fd, &info) == 0 && info.st_blocks * 512 < (64 << 20);
    close(fd);
    ASSERT_TRUE(written);
    if (!sparse) GTEST_SKIP() << "the file system here stores no holes; 4 GiB would be written";
  }
  const tool_run result = run({"2", "-f"}, "", {}, [] {
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer reserves terabytes of address space for itself.)
    const rlimit limit{256 << 20, 256 << 20};
    setrlimit(RLIMIT_AS, &limit);
#endif
  });
  EXPECT_EQ(result.out, banner + done(1));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(path), head + tail);
  EXPECT_FALSE(file_exists(tmp_of(path)));
}

TEST_F(QuorvaneTest, MangledRegistryIsReportedOrReadAsWineReadsIt) {
  const std::string key =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders";
  const std::string documents = R"("Personal"="C:\\users\\bob\\Documents)";
  const std::string start = "WINE REGISTRY Version 2\n\n#arch=win64\n\n";
  const std::string rest = "\n\"Desktop\"=\"C:\\\\users\\\\bob\\\\Desktop\"\n\n";
  const struct {
    const char* what;
    std::string registry;
    std::string documents;  // cleaned below this folder of the temporary root, when not empty
    const char* reason;     // otherwise, why the folder was not found (nullptr: no General.con)
    const char* refused = nullptr;  // the end of the system's reason on standard error, if any
  } cases[] = {
      {"truncated in the middle of the value", start + key + "] 1797941470\n" + documents, "",
       "the value is not a REG_SZ"},
      {"truncated in the middle of the key", start + key.substr(0, 40), "", "no such key"},
      {"a key without its closing bracket", start + key + " 1797941470\n" + documents + "\"" + rest,
       "", "no such key"},
      {"a value with an unterminated quote", start + key + "] 1797941470\n" + documents + rest, "",
       "the value is not a REG_SZ"},
      {"an escape at the very end", start + key + "] 1797941470\n" + documents + "\\", "",
       "the value is not a REG_SZ"},
      {"an escape before the closing quote", start + key + "] 1797941470\n" + documents + "\\\"",
       "", "the value is not a REG_SZ"},
      {"a value of 1 MiB",
       start + key + "] 1797941470\n" + documents + "\\\\" + std::string(1 << 20, 'd') + "\"" +
           rest,
       "", nullptr, "...\": File name too long\n"},
      {"invalid \\x escapes", start + key + "] 1797941470\n" + documents + "\\xq\\x\"" + rest,
       "prefix/drive_c/users/bob/Documentsxqx", nullptr},
      {"a lone high surrogate", start + key + "] 1797941470\n" + documents + "\\xd800\"" + rest,
       "prefix/drive_c/users/bob/Documents\xEF\xBF\xBD", nullptr},
      {"a lone low surrogate", start + key + "] 1797941470\n" + documents + "\\xdc00x\"" + rest,
       "prefix/drive_c/users/bob/Documents\xEF\xBF\xBDx", nullptr},
      {"a high surrogate at the very end", start + key + "] 1797941470\n" + documents + "\\xd83d",
       "", "the value is not a REG_SZ"},
      // The value ends at a zero byte, as at a \0: were the rest kept, every path built on it
      // would name the file before the zero, and General.con.tmp would be General.con itself.
      {"a zero byte inside the value",
       start + key + "] 1797941470\n" + documents +
           R"(\\Battlefield 2\\Profiles\\0002\\General.con)" + "\0\""s + rest,
       "", nullptr, "/General.con\": Not a directory\n"},
      {"zero bytes in the file", start + key + "] 1797941470\n\0\0"s + documents + "\"" + rest, "",
       "no such value"},
  };
  const general_con_text con = game_general_con();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_prefix();
    wine().write_general_con("0002", con.text);  // the usual place, which must stay as it is
    write_file(registry(), c.registry);
    std::string path;
    if (!c.documents.empty()) {
      const std::string folder = wine().root() + "/" + c.documents + "/Battlefield 2/Profiles/0002";
      make_dirs(folder);
      path = folder + "/General.con";
      write_file(path, con.text);
    }
    const tree before = files();
    const tool_run result = run_telling({"2", "-f"});
    // A documents folder that leads nowhere a file can be is the system's to tell, a name that
    // long cut to what a screen holds.
    EXPECT_EQ(result.err.empty(), c.refused == nullptr) << result.err.substr(0, 200);
    if (c.refused != nullptr) {
      EXPECT_LT(result.err.size(), 4200u);
      EXPECT_TRUE(result.err.ends_with(c.refused)) << result.err.substr(0, 200);
    }
    if (!path.empty()) {
      expect_cleaned(result, banner + done(con.removed), before, path, con.cleaned);
    } else {
      EXPECT_EQ(result.out,
                banner + (c.reason != nullptr ? documents_not_found(registry(), c.reason)
                                              : general_con_missing));
      EXPECT_EQ(result.status, failed);
      EXPECT_EQ(files(), before);
    }
  }
}

}  // namespace
