// Quorvane.exe, the Windows build, run under Wine as a player runs it on Windows: the documents
// folder set in the registry with Wine's own reg.exe, the profiles on the prefix's drive C:, and
// the console keyboard played through a pseudo-terminal, which Wine turns into a real console.
// Windows text-mode output ends every line in CR LF; an exit code of -1 arrives as 255.
//
// All cases share one Wine prefix in the build folder, made on first use (which takes a few
// seconds); CTest runs them one at a time. The cases of users whose names the ANSI code page
// cannot spell share a second one, made by wineboot for a user named "Андрей".
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game_saves.h"
#include "global_con_sample.h"
#include "tool_runner.h"
#include "two_runs.h"

namespace {

namespace fs = std::filesystem;
using args = std::vector<std::string>;

const std::string wine = QUORVANE_WINE;
const std::string exe = QUORVANE_EXE;
const std::string unit_tests_exe = QUORVANE_UNIT_TESTS_EXE;
// The in-process test that reads back what a console shows of a path and names.
const char* const console_characters_test =
    "PrintText.ShowsTheRealCharactersOnAConsoleWhateverItsCodePage";
// The test's own Wine prefix: one of a pool, which CTest hands out one to a test (the resource
// wine_prefix), so that the tests run side by side, each in a prefix and a wineserver of its own.
// Run by hand, outside CTest, a test program takes the first one. Either way it holds the prefix
// for as long as it runs, so that two runs never share one.
std::string prefix_of_the_pool() {
  std::string id = "0";
  const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_WINE_PREFIX");  // "id:2,slots:1"
  if (given != nullptr && std::strncmp(given, "id:", 3) == 0) {
    id = given + 3;
    id.erase(id.find(','));
  }
  const std::string path = std::string(QUORVANE_WINE_PREFIX) + "-" + id;
  fs::create_directories(fs::path(path).parent_path());
  const int held = open((path + ".held").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (held < 0 || flock(held, LOCK_EX) != 0) throw std::runtime_error("cannot hold " + path);
  return path;  // `held` stays open, and the prefix held, until the program ends
}
const std::string prefix = prefix_of_the_pool();

const std::string documents_value = "C:\\quorvane\\Documents";
const std::string documents = prefix + "/drive_c/quorvane/Documents";
const std::string profiles = documents + "/Battlefield 2/Profiles/";
const char* const shell_folders =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

constexpr int failed = 255;  // -1, as Wine reports it

// An absolute path of the Linux side as a program under Wine names it, on drive Z:.
std::string windows_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// \n as Windows text-mode output writes it.
std::string on_console(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

std::string done(int removed) {
  return on_console(done_text(removed));
}

std::string not_found(const std::string& reason) {
  return on_console(documents_not_found_on_windows(reason));
}

const std::string banner_text = on_console(banner);
// What a player at the console reads at the confirmation: the line that names the profile, then
// the question. An answer from a script gets the classic question alone.
const std::string confirmation = on_console(std::string(named_0002_text) + confirmation_text);
const std::string classic_confirmation = on_console(confirmation_text);

// A profile as the game leaves it, with what the tool must make of it: a final Ctrl-Z, which is
// kept like any byte; a line with a bare LF, which gains its CR; a lone CR inside a kept line; a
// server line longer than any read block; a leftover General.con.tmp that is replaced.
const std::string game_general_con =
    "GeneralSettings.setPlayedVOHelp \"HUD_HELP_KIT_ASSAULT\"\r\n"
    "GeneralSettings.setSortOrder 0\r\n"
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1 Allmaps\" "
    "0\r\n"
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives (Infantry)\" "
    "1025\r\n"
    "GeneralSettings.setServerFilter \"a\rb\"\n"
    "GeneralSettings.addServerHistory \"138.197.130.124\" 29900 \"" +
    std::string(200000, 'W') +
    "\" 78\r\n"
    "GeneralSettings.setHUDTransparency 67.7346\r\n"
    "generalsettings.addServerHistory \"1.2.3.4\" 1 \"other case\" 0\r\n"
    "GeneralSettings.setConnectionType 0\r\n\x1A";
const std::string cleaned_general_con =
    "GeneralSettings.setPlayedVOHelp \"HUD_HELP_KIT_ASSAULT\"\r\n"
    "GeneralSettings.setSortOrder 0\r\n"
    "GeneralSettings.setServerFilter \"a\rb\"\r\n"
    "GeneralSettings.setHUDTransparency 67.7346\r\n"
    "generalsettings.addServerHistory \"1.2.3.4\" 1 \"other case\" 0\r\n"
    "GeneralSettings.setConnectionType 0\r\n\x1A";
constexpr int game_servers = 3;
// The lines a cleaning removes from it, which it keeps in RemovedServers.txt, and of them the
// history lines.
const std::string removed_history =
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No Explosives (Infantry)\" "
    "1025\r\n"
    "GeneralSettings.addServerHistory \"138.197.130.124\" 29900 \"" +
    std::string(200000, 'W') + "\" 78\r\n";
const std::string removed_lines =
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1 Allmaps\" "
    "0\r\n" +
    removed_history;

// Wine spells the file names of the Linux side in the locale's character set: a file name with
// letters outside ASCII needs a UTF-8 locale, as a player's desktop has. Windows's own code pages
// stay the Western ones either way, which lack Cyrillic and CJK letters.
std::vector<std::string> wine_env(const std::string& locale = "C") {
  const char* home = std::getenv("HOME");
  return {
      "WINEPREFIX=" + prefix, "WINEDEBUG=-all",
      // No .NET or HTML engine to install into a new prefix: the tool needs neither.
      "WINEDLLOVERRIDES=mscoree,mshtml=", "HOME=" + std::string(home != nullptr ? home : "/root"),
      "PATH=/usr/bin:/bin", "LC_ALL=" + locale};
}

// The prefix of the user "Андрей", whose runs have a UTF-8 locale. Its home is a folder of its
// own, since wineboot links the user's Documents folder there.
const std::string named_prefix = prefix + "-named";
const std::string named_user = "\xd0\x90\xd0\xbd\xd0\xb4\xd1\x80\xd0\xb5\xd0\xb9";  // Андрей

std::vector<std::string> named_env() {
  return {"WINEPREFIX=" + named_prefix,
          "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=",
          "HOME=" + named_prefix + "-home",
          "USER=" + named_user,
          "PATH=/usr/bin:/bin",
          "LC_ALL=C.UTF-8"};
}

// Runs a Wine program with nothing on its standard streams and waits for it. Wine's own helper
// processes may live on after it, and must not hold a test's pipes open.
int run_quietly(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const pid_t child = start_program(argv, env, [] {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
  });
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A prefix, made once for all the test programs of a suite run.
void start_wine(const std::string& where = prefix,
                const std::vector<std::string>& env = wine_env()) {
  fs::create_directories(where);
  const int lock = open((where + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock the prefix");
  if (!fs::exists(where + "/system.reg")) {
    const int status = run_quietly({wine, "wineboot", "--init"}, env);
    if (status != 0) {
      close(lock);
      throw std::runtime_error("wineboot failed with status " + std::to_string(status));
    }
  }
  close(lock);
  // Debian's wineserver ends with the last process of its prefix (-p0), and Wine's services with
  // it: each run after a pause would start a wineserver and the services anew, racing the end of
  // the last ones, and a service that fails on the way says so on the run's standard error. One
  // wineserver that stays, started here with nothing on its standard streams, and the services
  // that a first program starts under it, serve this test program's runs instead; end_wine ends
  // them. (Wine still starts a device service now and then for a run that needs it.) Should the
  // program end first, the wineserver ends five minutes after its last run.
  run_quietly({QUORVANE_WINESERVER, "-p300"}, env);
  run_quietly({wine, "cmd", "/c", "exit"}, env);
}

// Ends the wineserver of the prefix that `env` names, and every Wine process in it.
void end_wine(const std::vector<std::string>& env = wine_env()) {
  run_quietly({QUORVANE_WINESERVER, "-k"}, env);
  run_quietly({QUORVANE_WINESERVER, "-w"}, env);
}

// Whether Wine started nothing. On a busy machine Wine now and then ends a run with status 1
// before the program has begun, and says nothing, not even on standard error (three times in one
// busy full run; once in some 5,000 starts of the exe, most beside 40 busy loops). Debian's
// wineserver ends as soon as the last process of its prefix has (-p0), so nearly every run here
// starts a wineserver of its own while the last one may still be ending, and a start of it that
// fails ends Wine's client with that status without a word. Every program run here says something
// before it ends, on success and on failure alike: the tool its banner, reg its verdict.
bool wine_started_nothing(const tool_run& result) {
  return result.status == 1 && result.out.empty() && result.err.empty();
}

// Runs a Wine program as run_program does. A run in which Wine started nothing is made again, a
// few times at most, and the test's output says so each time; any other outcome is the
// program's own.
tool_run run_wine(const args& argv, const std::string& input = "",
                  const std::vector<std::string>& env = wine_env(),
                  const std::function<void()>& set_up = nullptr) {
  constexpr int attempts = 4;
  tool_run result;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    result = run_program(argv, input, env, set_up);
    if (!wine_started_nothing(result)) break;
    std::printf("Wine started nothing for %s (status 1, no output at all), attempt %d of %d%s\n",
                testing::PrintToString(argv).c_str(), attempt, attempts,
                attempt < attempts ? "; running it again" : "");
  }
  return result;
}

void reg(const args& arguments, const std::vector<std::string>& env = wine_env()) {
  args argv{wine, "reg"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const tool_run result = run_wine(argv, "", env);
  if (result.status != 0) {
    ADD_FAILURE() << "wine reg failed with status " << result.status << ": " << result.out
                  << result.err;
  }
}

tree profile_files() {
  return snapshot(documents);
}

// The profile files as a successful cleaning of 0002 leaves them.
tree cleaned() {
  tree files = profile_files();
  files.erase("Battlefield 2/Profiles/0002/General.con.tmp");
  files["Battlefield 2/Profiles/0002/General.con"] = "file " + cleaned_general_con;
  files["Battlefield 2/Profiles/0002/RemovedServers.txt"] = "file " + removed_lines;
  return files;
}

class QuorvaneExe : public testing::Test {
 protected:
  static void SetUpTestSuite() { start_wine(); }
  static void TearDownTestSuite() { end_wine(); }

  void SetUp() override {
    fs::remove_all(prefix + "/drive_c/quorvane");
    fs::create_directories(profiles + "0002");
    write_file(profiles + "0002/General.con", game_general_con);
    write_file(profiles + "0002/General.con.tmp", "left over from an earlier run\r\n");
    write_file(profiles + "Global.con", game_global_con("0002"));
    set_documents(documents_value);
  }

  static void set_documents(const std::string& value, const char* type = "REG_SZ") {
    reg({"add", shell_folders, "/v", "Personal", "/t", type, "/d", value, "/f"});
  }

  static tool_run run(const args& arguments, const std::string& input = "") {
    args argv{wine, exe};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    tool_run result = run_wine(argv, input);
    EXPECT_EQ(result.err, "") << "every text belongs on standard output";
    return result;
  }
};

TEST_F(QuorvaneExe, CleansTheProfileByteForByteAsOnLinux) {
  const struct {
    const char* what;
    args arguments;
    std::string input;
    std::string out;
  } cases[] = {
      {"a number and -f", {"2", "-f"}, "", banner_text + done(game_servers)},
      {"the default profile", {"-d", "-f"}, "", banner_text + done(game_servers)},
      // Without a console every wait returns at once.
      {"asking first", {"0002"}, "", banner_text + classic_confirmation + done(game_servers)},
      {"the prompt",
       {},
       "\r\n  2\r\n",
       banner_text + on_console(prompt_text) + classic_confirmation + done(game_servers)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const tree expected = cleaned();
    const tool_run result = run(c.arguments, c.input);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(profile_files(), expected);
  }
}

// The removed lines are kept in a file of its own, never in one that RemovedServers.txt leads to
// or that is a folder, whose refusal keeps General.con as it was, as on Linux.
TEST_F(QuorvaneExe, RemovedLinesThatCannotBeKeptLeaveEverythingAsItWas) {
  const std::string kept = profiles + "0002/RemovedServers.txt";
  const struct {
    const char* what;
    std::function<void()> lay_out;
    std::string reason;
  } cases[] = {
      {"a Unix link to another file",
       [&] {
         write_file(profiles + "0002/notes.txt", "the player's own notes\r\n");
         fs::create_symlink("notes.txt", kept);
       },
       "a symbolic link, which is never emptied"},
      {"a folder", [&] { fs::create_directories(kept); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.lay_out();
    // The leftover copy was this run's, and went with its failure.
    tree expected = profile_files();
    expected.erase("Battlefield 2/Profiles/0002/General.con.tmp");
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner_text + on_console(keeping_failure(std::string(c.reason))));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(profile_files(), expected);
  }
}

// What a cleaning kept comes back with --undo as on Linux: after General.con's other lines, each
// once, with the confirmation saying how many, and the kept lines then gone.
TEST_F(QuorvaneExe, UndoPutsBackWhatTheCleaningKept) {
  ASSERT_EQ(run({"2", "-f"}).status, 0);
  tree expected = cleaned();
  expected.erase("Battlefield 2/Profiles/0002/RemovedServers.txt");
  expected["Battlefield 2/Profiles/0002/General.con"] =
      "file " + cleaned_general_con + "\r\n" + removed_lines;
  const tool_run result = run({"2", "--undo", "--no-wait"});
  EXPECT_EQ(result.out, banner_text + on_console(put_back_text(3)));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(profile_files(), expected);
  const tool_run again = run({"2", "-f", "--undo"});
  EXPECT_EQ(again.out, banner_text + on_console(nothing_to_put_back_text));
  EXPECT_EQ(profile_files(), expected);
}

// Windows's own refusals reach the line beside the guessing texts as the errno that names them.
TEST_F(QuorvaneExe, SystemsReasonFollowsATextThatGuessesAnother) {
  const std::string general_con = profiles + "0002/General.con";
  const std::string game_path = "C:\\quorvane\\Documents\\Battlefield 2\\Profiles\\0002\\";
  const std::string profiles_path = "C:\\quorvane\\Documents\\Battlefield 2\\Profiles\\";
  // A missing profiles folder, named with the first folder missing on the way to it.
  const std::string no_profiles_folder =
      "\"C:\\quorvane\\Documents\\Battlefield 2\\Profiles\": No such file or directory (the "
      "first folder missing on the way: \"C:\\quorvane\\Documents\\Battlefield 2\")\n";
  const char* const copy_not_created_text = temporary_not_created_text;
  const std::string copy_is_a_link_text =
      "\"" + game_path + "General.con.tmp\": a symbolic link, which is never emptied\n";
  // General.con.tmp as a Unix link to `target`, which is there, with data of its own, unless it
  // is "gone.txt".
  const auto link_copy_to = [&](const std::string& target) {
    fs::remove(general_con + ".tmp");
    if (target != "gone.txt" && target != "General.con") {
      fs::create_directories(fs::path(profiles + "0002/" + target).parent_path());
      write_file(profiles + "0002/" + target, "the player's own notes\r\n");
    }
    fs::create_symlink(target, general_con + ".tmp");
  };
  const struct {
    const char* what;
    std::function<void()> lay_out;
    std::string out;
    std::string err;
    args arguments = {"2", "-f"};
  } cases[] = {
      {"General.con is a folder",
       [&] {
         fs::remove(general_con);
         fs::create_directories(general_con);
       },
       general_con_missing_text, "\"" + game_path + "General.con\": Is a directory\n"},
      {"General.con.tmp is a folder",
       [&] {
         fs::remove(general_con + ".tmp");
         fs::create_directories(general_con + ".tmp");
       },
       copy_not_created_text, "\"" + game_path + "General.con.tmp\": Is a directory\n"},
      // A leftover copy that may hold another file's data is never emptied: Wine follows a Unix
      // link as if it were the file it leads to, and shows it no reparse point.
      {"General.con.tmp is a link to another file", [&] { link_copy_to("notes.txt"); },
       copy_not_created_text, copy_is_a_link_text},
      {"General.con.tmp is a link to General.con", [&] { link_copy_to("General.con"); },
       copy_not_created_text, copy_is_a_link_text},
      {"General.con.tmp is a link to a copy of that name in another folder",
       [&] { link_copy_to("elsewhere/General.con.tmp"); }, copy_not_created_text,
       copy_is_a_link_text},
      {"General.con.tmp is a link to nothing, which is not made", [&] { link_copy_to("gone.txt"); },
       copy_not_created_text, copy_is_a_link_text},
      // The classic text guesses right here, so no line follows it.
      {"General.con.tmp is a second name of another file",
       [&] {
         fs::remove(general_con + ".tmp");
         write_file(profiles + "0002/notes.txt", "the player's own notes\r\n");
         fs::create_hard_link(profiles + "0002/notes.txt", general_con + ".tmp");
       },
       copy_not_created_text, ""},
      {"Global.con is a folder",
       [&] {
         fs::remove(profiles + "Global.con");
         fs::create_directories(profiles + "Global.con");
       },
       global_con_missing_text,
       "\"" + profiles_path + "Global.con\": Is a directory\n",
       {"-d", "-f"}},
      {"Global.con names a profile without a folder",
       [&] { write_file(profiles + "Global.con", "GlobalSettings.setDefaultUser \"0042\"\r\n"); },
       general_con_missing_text + choices_text({"0002  (no Profile.con)"}),
       "Global.con names the default profile \"0042\", which has no folder: \"" + profiles_path +
           "0042\"\n",
       {"-d", "-f"}},
      // A name that is a path names no folder, and the General.con it leads to is left alone.
      {"Global.con names a path out of the profiles folder",
       [&] {
         write_file(profiles + "Global.con", "GlobalSettings.setDefaultUser \"../0\"\r\n");
         fs::create_directories(documents + "/Battlefield 2/0");
         write_file(documents + "/Battlefield 2/0/General.con", game_general_con);
       },
       general_con_missing_text + choices_text({"0002  (no Profile.con)"}),
       "Global.con names the default profile \"../0\", which has no folder: it names no single "
       "folder in \"" +
           profiles_path.substr(0, profiles_path.size() - 1) + "\"\n",
       {"-d", "-f"}},
      {"no profiles folder",
       [&] { fs::remove_all(documents + "/Battlefield 2"); },
       general_con_missing_text,
       no_profiles_folder,
       {"2", "-f"}},
      {"no profiles folder, the default profile",
       [&] { fs::remove_all(documents + "/Battlefield 2"); },
       global_con_missing_text,
       no_profiles_folder,
       {"-d", "-f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.lay_out();
    const tree before = profile_files();
    args argv{wine, exe};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const tool_run result = run_wine(argv, "");
    EXPECT_EQ(result.out, banner_text + on_console(c.out));
    EXPECT_EQ(result.err, on_console(c.err));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(profile_files(), before);
    fs::remove_all(profiles + "0002");
  }
}

// The one profile there is, as a run names it for a player to choose.
const std::string choice_of_0002 = choices_text({"0002  (no Profile.con)  default"});
// A number that names no profile folder: the classic text, then the one profile there is.
const std::string no_such_profile_text = general_con_missing_text + choice_of_0002;
// No profile number at all, the number typed at the console: the same.
const std::string invalid_number_text = invalid_profile_text + choice_of_0002;

TEST_F(QuorvaneExe, EndsWithTheRightTextAndStatusAndTouchesNothingOtherwise) {
  const struct {
    const char* what;
    args arguments;
    std::string out;
    int status;
  } cases[] = {
      {"help", {"-h"}, banner_text + on_console(usage_text), 0},
      {"help as /?", {"/?", "-f"}, banner_text + on_console(usage_text), 0},
      // Standard input is no console here, as for a script: the classic text alone.
      {"an invalid number", {"1000", "-f"}, banner_text + on_console(invalid_profile_text), failed},
      {"no such profile", {"7", "-f"}, banner_text + on_console(no_such_profile_text), failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tree before = profile_files();
    const tool_run result = run(c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(profile_files(), before);
  }

  fs::remove(profiles + "Global.con");
  const tree before = profile_files();
  const tool_run result = run({"-def", "-f"});
  EXPECT_EQ(result.out, banner_text + on_console(global_con_missing_text));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(profile_files(), before);
}

TEST_F(QuorvaneExe, LongOptionsStandAnywhereAndAnUnknownOneIsRefused) {
  const std::string places =
      "The profiles are looked for in \"Battlefield 2\\Profiles\" in the documents folder that "
      "the\n"
      "registry value \"Personal\" under "
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
      "Folders names.\n";
  const struct {
    args arguments;
    std::string out;
    int status;
  } cases[] = {
      {{"--help"}, usage_text + long_options_text() + places, 0},
      {{"2", "--help", "-f"}, usage_text + long_options_text() + places, 0},
      {{"2", "-f", "--version"}, version_text, 0},
      {{"2", "--nope", "-f"}, unknown_option_text("--nope"), failed},
      {{"--\x1b[2J"}, unknown_option_text("--?[2J"), failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const tree before = profile_files();
    const tool_run result = run(c.arguments);
    EXPECT_EQ(result.out, banner_text + on_console(c.out));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(profile_files(), before);
  }
}

// The text of the help, the version and the list fails the run when it cannot be written, as on
// Linux; the classic runs keep their statuses, and Windows has no SIGPIPE to end them.
TEST_F(QuorvaneExe, OutputThatCannotBeWrittenFailsTheHelpVersionAndList) {
  const struct {
    args arguments;
    bool for_scripts;  // fails with its one line on standard error
    int status;        // of a classic run, whatever becomes of its text
  } cases[] = {
      {.arguments = {"--list"}, .for_scripts = true, .status = failed},
      {.arguments = {"--help"}, .for_scripts = true, .status = failed},
      {.arguments = {"--version"}, .for_scripts = true, .status = failed},
      {.arguments = {"-h"}, .for_scripts = false, .status = 0},
      {.arguments = {"1000", "-f"}, .for_scripts = false, .status = failed},
      {.arguments = {"2", "-f"}, .for_scripts = false, .status = 0},
  };
  for (const broken_output& output : broken_outputs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(output.what + (" " + testing::PrintToString(c.arguments)));
      SetUp();
      const bool cleans = c.status == 0 && c.arguments.size() == 2;
      const tree expected = cleans ? cleaned() : profile_files();
      args argv{wine, exe};
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      const tool_run result = run_wine(argv, "", wine_env(), output.set_up);
      if (c.for_scripts) {
        // A pipe whose reader has gone is a broken pipe here too, as on Linux.
        EXPECT_EQ(result.err, on_console(output_unwritable_text(output.reason)));
        EXPECT_EQ(result.status, failed);
      } else {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, c.status);
      }
      EXPECT_EQ(profile_files(), expected);
    }
  }
}

const std::string profiles_folder =
    profiles_folder_line("C:\\quorvane\\Documents\\Battlefield 2\\Profiles\\");

TEST_F(QuorvaneExe, ListShowsEveryProfileWithItsNameServerLinesAndTheDefault) {
  fs::remove_all(profiles);
  fs::create_directories(profiles);
  const std::string lines = lay_out_listed_profiles(profiles);
  const tree before = profile_files();
  for (const args& arguments : {args{"--list"}, args{"2", "-f", "--list"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const tool_run result = run(arguments);
    EXPECT_EQ(result.out, banner_text + on_console(profiles_folder + lines));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find(player_email), std::string::npos);
    EXPECT_EQ(result.out.find(player_password), std::string::npos);
    EXPECT_EQ(profile_files(), before);
  }
}

// A FIFO on the prefix's drive is no file to Windows programs either, and must not hold the
// list up.
TEST_F(QuorvaneExe, ListSurvivesBadProfileFiles) {
  fs::remove_all(profiles);
  fs::create_directories(profiles);
  const std::string lines = lay_out_bad_profile_files(profiles, true);
  const tree before = profile_files();
  const tool_run result = run({"--list"});
  EXPECT_EQ(result.out, banner_text + on_console(profiles_folder + lines));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(profile_files(), before);
}

TEST_F(QuorvaneExe, KeepFavouritesRemovesOnlyTheHistory) {
  const std::string favourite =
      "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1 Allmaps\" "
      "0\r\n";
  std::string kept = cleaned_general_con;
  kept.insert(kept.find("GeneralSettings.setServerFilter"), favourite);
  const std::string asked = on_console(keep_favourites_confirmation_text);
  const struct {
    args arguments;
    std::string out;
  } cases[] = {
      {{"--keep-favourites", "2", "-f"}, banner_text + done(game_servers - 1)},
      {{"2", "--keep-favourites", "-f"}, banner_text + done(game_servers - 1)},
      {{"2", "-f", "--keep-favourites"}, banner_text + done(game_servers - 1)},
      {{"2", "--keep-favourites"}, banner_text + asked + done(game_servers - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    SetUp();
    tree expected = cleaned();
    expected["Battlefield 2/Profiles/0002/General.con"] = "file " + kept;
    expected["Battlefield 2/Profiles/0002/RemovedServers.txt"] = "file " + removed_history;
    const tool_run result = run(c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(profile_files(), expected);
  }
}

TEST_F(QuorvaneExe, TakesTheDocumentsFolderExactlyAsTheRegistryHoldsIt) {
  // A final backslash is kept, and Windows reads the doubled one as one.
  set_documents(documents_value + "\\");
  const tree expected = cleaned();
  tool_run result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner_text + done(game_servers));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(profile_files(), expected);
}

// Windows makes every path whole by its names before it meets a disk: "." and ".." go by the name,
// past a folder that does not exist, and never above the drive's root. The tool gives every path
// to that rule (GetFullPathNameW), as the POSIX build resolves a documents path itself.
TEST_F(QuorvaneExe, ResolvesDotsInTheDocumentsFolderByTheirNamesAsWindowsDoes) {
  for (const char* value :
       {"C:\\quorvane\\nobody\\..\\.\\Documents", "C:\\..\\..\\..\\quorvane\\Documents"}) {
    SCOPED_TRACE(value);
    SetUp();
    set_documents(value);
    const tree expected = cleaned();
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner_text + done(game_servers));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(profile_files(), expected);
  }
}

// The Linux build reads a documents path as Wine does: for each value, the exe under Wine and the
// Linux build, whose prefix reaches the same drive C:, clean the same folder's profile, or none.
// Beside each folder lies one that another reading would find: "Documents." beside "Documents",
// "björn" for "BJÖRN", and "ǆx", which Wine's letter case does not take for "ǅx".
TEST_F(QuorvaneExe, LinuxBuildFindsTheDocumentsFolderThatWineFinds) {
  const std::string drive_c = prefix + "/drive_c/";
  const char* const folders[] = {"quorvane/Documents", "quorvane/Documents.",
                                 "quorvane/bj\xc3\xb6rn", "quorvane/\xc7\x86x"};
  const struct {
    std::string value;
    const char* found;  // one of `folders`; nullptr for none
  } cases[] = {
      {"C:\\quorvane\\Documents.", folders[0]},
      {"C:\\quorvane\\Documents..", folders[1]},
      {"C:/quorvane/Documents", folders[0]},
      {"c:/QUORVANE\\documents.\\", folders[0]},
      {"\\\\?\\C:\\quorvane\\Documents.", folders[1]},
      {"\\\\?\\C:\\quorvane\\documents", folders[0]},
      {"\\??\\C:\\quorvane\\Documents.", folders[1]},
      {"C:\\quorvane\\x\\..\\Documents.", folders[0]},
      {"C:\\QUORVANE\\BJ\xc3\x96RN", folders[2]},
      {"C:\\quorvane\\\xc7\x85X", nullptr},
  };
  // The Linux build's prefix: a registry of its own, and drive C: that of the exe's prefix.
  const std::string linux_prefix = prefix + "-linux";
  fs::remove_all(linux_prefix);
  make_dirs(linux_prefix + "/dosdevices");
  fs::create_directory_symlink(drive_c, linux_prefix + "/dosdevices/c:");
  const std::string line = "GeneralSettings.addServerHistory \"1.2.3.4\" 29900 \"x\" 1\r\n";
  const std::string kept = "GeneralSettings.setSortOrder 0\r\n";
  const auto cleaned_folders = [&] {
    std::vector<std::string> cleaned;
    for (const char* folder : folders) {
      const std::string general_con = drive_c + folder + "/Battlefield 2/Profiles/0002/General.con";
      if (read_file(general_con) == kept) cleaned.push_back(folder);
      write_file(general_con, kept + line);
    }
    return cleaned;
  };
  fs::remove_all(drive_c + "quorvane");
  for (const char* folder : folders) {
    make_dirs(drive_c + folder + "/Battlefield 2/Profiles/0002");
  }
  cleaned_folders();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<std::string> expected =
        c.found != nullptr ? std::vector<std::string>{c.found} : std::vector<std::string>{};
    std::string escaped;
    for (const char ch : c.value) escaped += ch == '\\' ? "\\\\" : std::string(1, ch);
    write_user_reg(linux_prefix, "\"Personal\"=\"" + escaped + "\"");
    const tool_run linux_run =
        run_tool({"2", "-f"}, "", {"WINEPREFIX=" + linux_prefix, "HOME=/nonexistent"});
    EXPECT_EQ(cleaned_folders(), expected) << "the Linux build: " << linux_run.out;
    reg({"add", shell_folders, "/v", "Personal", "/t", "REG_SZ", "/d", c.value, "/f"},
        wine_env("C.UTF-8"));
    args argv{wine, exe, "2", "-f"};
    const tool_run exe_run = run_wine(argv, "", wine_env("C.UTF-8"));
    EXPECT_EQ(cleaned_folders(), expected) << "the exe: " << exe_run.out;
    EXPECT_EQ(exe_run.status, linux_run.status);
  }
  fs::remove_all(linux_prefix);
}

TEST_F(QuorvaneExe, TwoRunsAtOnceNeverMixTheirCopies) {
  const two_profiles both = large_profiles(24, on_console);
  race_two_runs([] { return run({"2", "-f"}); }, profiles + "0002/General.con", both, 8);
}

TEST_F(QuorvaneExe, SaveByTheGameDuringTheCleaningIsNeverLostOrMixed) {
  const two_profiles both = large_profiles(24, on_console);
  for (const save_kind kind : {save_kind::in_place, save_kind::replaced}) {
    SCOPED_TRACE(kind == save_kind::in_place ? "in place" : "replaced");
    const save_outcomes outcomes = race_saves(
        [] {
          return run({"2", "-f"});
        },
        profiles + "0002/General.con", both, kind, 10);
    EXPECT_GT(outcomes.while_copying, 0) << "no save fell into the copying";
  }
}

TEST_F(QuorvaneExe, SaveThatEmptiesGeneralConFirstIsNeverLost) {
  const two_profiles both = large_profiles(64, on_console);
  EXPECT_EQ(race_truncating_saves(
                [] {
                  return run({"2", "-f"});
                },
                profiles + "0002/General.con", both, 20),
            0);
}

// General.con as the exe's Windows programs name it.
const std::string general_con_windows_path =
    "C:\\quorvane\\Documents\\Battlefield 2\\Profiles\\0002\\General.con";

// Another Windows program that holds General.con open keeps it as it is, however it shares it,
// and the run waits about a second for it and leaves no copy. One that lets nobody else write it
// is seen at once: the first version could not open such a file either, so the run says so with
// its READING text, and the real cause on standard error. One that lets others write too (as
// fopen does) is seen at the rename, which Windows refuses while it holds the file: the run names
// it with the Linux build's text for a writer.
TEST_F(QuorvaneExe, AnotherWindowsProgramThatHoldsGeneralConIsNamedAndKeepsIt) {
  const struct {
    const char* sharing;
    std::string out;
    std::string err;
  } holds[] = {
      {"r", general_con_missing_text,
       "\"" + general_con_windows_path +
           "\": another program holds it open and lets no other write it\n"},
      {"rw", general_con_being_written_text, ""},
  };
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.sharing);
    SetUp();
    fs::remove(profiles + "0002/General.con.tmp");
    const tree before = profile_files();
    tool_run result;
    {
      stand_in_game holder(
          {wine, QUORVANE_OTHER_PROGRAM_EXE, "hold", general_con_windows_path, hold.sharing},
          wine_env());
      ASSERT_EQ(holder.first_line(), "holding");
      result = run_wine({wine, exe, "2", "-f"});
    }
    EXPECT_EQ(result.out, banner_text + on_console(hold.out));
    EXPECT_EQ(result.err, on_console(hold.err));
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(profile_files(), before);
  }
}

// The exe's own opens of General.con share reading, writing and deletion: another Windows
// program that saves it over and over, opening it as fopen does, never has a save refused while
// the exe cleans it back to back (each run ends as a run does beside a save: cleaned, or the
// save kept).
TEST_F(QuorvaneExe, SavesOfAnotherWindowsProgramAreNeverRefusedWhileTheExeCleans) {
  const std::string report = prefix + "/drive_c/quorvane/saves.txt";
  constexpr int runs = 40;
  {
    stand_in_game saver({wine, QUORVANE_OTHER_PROGRAM_EXE, "save", general_con_windows_path,
                         "C:\\quorvane\\saves.txt"},
                        wine_env());
    ASSERT_EQ(saver.first_line(), "saving");
    for (int i = 0; i < runs; ++i) {
      const tool_run result = run({"2", "-f"});
      EXPECT_TRUE(result.status == 0 || result.status == failed) << result.out;
      EXPECT_EQ(result.out.rfind(banner_text, 0), 0u) << result.out;
    }
  }
  const std::string saves = read_file(report);
  EXPECT_TRUE(saves.ends_with(" saves, 0 refused\n")) << saves << " during " << runs << " runs";
}

// A General.con that the player made read-only (no write permission bit: Wine's read-only
// attribute) is refused with the classic text and the reason, as on Linux, and left byte for byte
// with its mode, also for root, whom Wine would let write it.
TEST_F(QuorvaneExe, ReadOnlyGeneralConIsRefusedAndLeftAsItIs) {
  const std::string general_con = profiles + "0002/General.con";
  fs::permissions(general_con, fs::perms(0444));
  const tree before = profile_files();
  const tool_run result = run_wine({wine, exe, "2", "-f"});
  EXPECT_EQ(result.out, banner_text + on_console(general_con_missing_text));
  EXPECT_EQ(result.err, on_console("\"" + general_con_windows_path + "\": Permission denied\n"));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(profile_files(), before);
  EXPECT_EQ(fs::status(general_con).permissions(), fs::perms(0444));
  fs::permissions(general_con, fs::perms(0644));
}

// Windows names files in any letter case: a copy left as General.con.TMP is the copy, reused and
// put in place, as the Linux build reuses it.
TEST_F(QuorvaneExe, LeftoverCopySpeltInAnotherLetterCaseIsReused) {
  fs::rename(profiles + "0002/General.con.tmp", profiles + "0002/General.con.TMP");
  tree expected = cleaned();
  expected.erase("Battlefield 2/Profiles/0002/General.con.TMP");
  const tool_run result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner_text + done(game_servers));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(profile_files(), expected);
}

// Of its Unix mode, the new General.con keeps what a Windows program sees of it under Wine, the
// owner's and the others' bits. Wine shows a program no group bits and sets them only with the
// owner's or the others', so the group gets the others' bits: the new file grants nobody more
// than the old one did.
TEST_F(QuorvaneExe, NewGeneralConGrantsNobodyMoreThanTheOldOne) {
  const std::string general_con = profiles + "0002/General.con";
  const struct {
    mode_t mode;
    mode_t kept;
  } modes[] = {{0640, 0600}, {0600, 0600}, {0644, 0644}, {0660, 0600}, {0666, 0666}};
  for (const auto& m : modes) {
    SCOPED_TRACE(testing::Message() << std::oct << m.mode);
    SetUp();
    fs::permissions(general_con, static_cast<fs::perms>(m.mode));
    const tree expected = cleaned();
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, banner_text + done(game_servers));
    EXPECT_EQ(profile_files(), expected);
    EXPECT_EQ(fs::status(general_con).permissions(), static_cast<fs::perms>(m.kept));
  }
}

// The new General.con is hidden and system when the old one was: Wine keeps these attributes in
// user.DOSATTRIB.
TEST_F(QuorvaneExe, NewGeneralConKeepsItsHiddenAndSystemAttributes) {
  const std::string general_con = profiles + "0002/General.con";
  const char* const attribute = "user.DOSATTRIB";
  const std::string hidden_and_system = "0x6";
  if (setxattr(general_con.c_str(), attribute, hidden_and_system.data(), hidden_and_system.size(),
               0) != 0) {
    GTEST_SKIP() << "the prefix's file system takes no user attributes: " << std::strerror(errno);
  }
  const tool_run result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner_text + done(game_servers));
  char value[16] = {};
  const ssize_t size = getxattr(general_con.c_str(), attribute, value, sizeof value);
  EXPECT_EQ(std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0), hidden_and_system)
      << "the new General.con is no longer hidden and system";
}

TEST_F(QuorvaneExe, DocumentsFolderThatIsNoRegSzIsMissingAndReported) {
  const tree before = profile_files();
  set_documents(documents_value, "REG_EXPAND_SZ");
  tool_run result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner_text + not_found("the value is not a REG_SZ"));
  EXPECT_EQ(result.status, failed);

  reg({"delete", shell_folders, "/v", "Personal", "/f"});
  result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner_text + not_found("no such value"));
  EXPECT_EQ(result.status, failed);

  reg({"delete", shell_folders, "/f"});
  result = run({"2", "-f"});
  EXPECT_EQ(result.out, banner_text + not_found("no such key"));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(profile_files(), before);
}

TEST_F(QuorvaneExe, InProcessTestsPassOnWindows) {
  // The test of what a console shows needs a console: QuorvaneExeNamedUsers runs it on one.
  const tool_run result =
      run_wine({wine, unit_tests_exe, "--gtest_filter=-" + std::string(console_characters_test)},
               "", wine_env("C.UTF-8"));
  // CTest counts any run whose output shows GoogleTest's skip mark as skipped, whatever its
  // status; the inner suite's own skips must not turn its failure into a skip here.
  const auto without_skip_marks = [](std::string text) {
    for (std::size_t at = 0; (at = text.find("[  SKIPPED ]", at)) != std::string::npos;) {
      text.replace(at, 12, "[  skipped ]");
    }
    return text;
  };
  EXPECT_EQ(result.status, 0) << without_skip_marks(result.out + result.err);
  EXPECT_NE(result.out.find("[  PASSED  ]"), std::string::npos) << without_skip_marks(result.out);
}

// The ZIP that players download: one folder with the exe as built and two texts for Notepad,
// every line ending in CR LF; the unpacked exe runs.
TEST_F(QuorvaneExe, ZipHoldsTheExeWithItsTextsAndTheExeRuns) {
  const std::string unpacked = prefix + "/drive_c/quorvane/zip";
  fs::create_directories(unpacked);
  const tool_run unzip = run_program({QUORVANE_CMAKE, "-E", "tar", "xf", QUORVANE_WINDOWS_ZIP}, "",
                                     {"PATH=/usr/bin:/bin"}, [&] {
                                       if (chdir(unpacked.c_str()) != 0) _exit(126);
                                     });
  ASSERT_EQ(unzip.status, 0) << unzip.out << unzip.err;

  const std::string folder = "Quorvane-" + std::string(QUORVANE_VERSION) + "-win64";
  const tree files = snapshot(unpacked);
  std::vector<std::string> names;
  for (const auto& [name, content] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{folder, folder + "/LICENSE.txt",
                                             folder + "/Quorvane.exe", folder + "/README.txt"}));
  EXPECT_TRUE(read_file(unpacked + "/" + folder + "/Quorvane.exe") == read_file(exe))
      << "the exe in the ZIP is not the one built";
  EXPECT_EQ(read_file(unpacked + "/" + folder + "/LICENSE.txt"),
            on_console(read_file(QUORVANE_LICENSE)));
  const std::string readme = read_file(unpacked + "/" + folder + "/README.txt");
  EXPECT_EQ(readme.rfind("Quorvane " + std::string(QUORVANE_VERSION) + " for Windows\r\n", 0), 0u)
      << readme;
  for (std::size_t lf = readme.find('\n'); lf != std::string::npos; lf = readme.find('\n', lf + 1))
    ASSERT_TRUE(lf > 0 && readme[lf - 1] == '\r') << "a bare LF at byte " << lf;

  const tool_run help = run_wine({wine, unpacked + "/" + folder + "/Quorvane.exe", "-h"});
  EXPECT_EQ(help.out, banner_text + on_console(usage_text));
  EXPECT_EQ(help.status, 0);
}

// The exe's header, as objdump reads it: loaded at a random address with high entropy (ASLR),
// its data never executed (DEP), no link time, so that the same sources give the same exe, and
// no DLL but the three of Windows itself that it always needed.
TEST_F(QuorvaneExe, ExeIsHardenedCarriesNoLinkTimeAndNeedsOnlyWindowsDlls) {
  const tool_run header =
      run_program({QUORVANE_MINGW_OBJDUMP, "-p", exe}, "", {"PATH=/usr/bin:/bin", "TZ=UTC0"});
  ASSERT_EQ(header.status, 0) << header.err;
  const std::size_t flags = header.out.find("DllCharacteristics");
  ASSERT_NE(flags, std::string::npos) << header.out;
  const std::string flag_lines = header.out.substr(flags, header.out.find("SizeOf", flags) - flags);
  for (const char* flag : {"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"})
    EXPECT_NE(flag_lines.find(flag), std::string::npos) << flag << " is missing from\n"
                                                        << flag_lines;
  EXPECT_NE(header.out.find("Time/Date\t\tThu Jan  1 00:00:00 1970\n"), std::string::npos)
      << header.out.substr(0, header.out.find("Magic"));
  std::vector<std::string> dlls;
  const std::string dll_mark = "DLL Name: ";
  for (std::size_t at = header.out.find(dll_mark); at != std::string::npos;
       at = header.out.find(dll_mark, at)) {
    at += dll_mark.size();
    dlls.push_back(header.out.substr(at, header.out.find('\n', at) - at));
  }
  std::sort(dlls.begin(), dlls.end());
  EXPECT_EQ(dlls, (std::vector<std::string>{"ADVAPI32.dll", "KERNEL32.dll", "msvcrt.dll"}));
}

// The version, as Windows writes it in a version resource: four numbers.
std::string four_numbers(std::string version) {
  for (int dots = static_cast<int>(std::count(version.begin(), version.end(), '.')); dots < 3;
       ++dots) {
    version += ".0";
  }
  return version;
}

// The icon that Explorer shows for the exe, in the sizes it picks from, what the exe's Properties
// show under Details, and what Windows takes from its manifest, as Windows's own calls read them
// (exe_resources.cc); the manifest is in the exe whole.
TEST_F(QuorvaneExe, ExeSaysWhatItIsAsWindowsReadsIt) {
  const tool_run result = run_wine({wine, QUORVANE_EXE_RESOURCES_EXE, windows_path(exe)});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  const std::string license = read_file(QUORVANE_LICENSE);
  const std::size_t copyright = license.find("\nCopyright ") + 1;
  const std::string version = QUORVANE_VERSION;
  const std::string expected =
      "icon 16x16, 32 bits: made an icon\n"
      "icon 32x32, 32 bits: made an icon\n"
      "icon 48x48, 32 bits: made an icon\n"
      "icon 256x256, 32 bits: made an icon\n"
      "file version " +
      four_numbers(version) + "\nproduct version " + four_numbers(version) +
      "\nfile type application\n"
      "language 0409, code page 1200\n"
      "ProductName: Quorvane\n"
      "ProductVersion: " +
      version + "\nFileVersion: " + version +
      "\nFileDescription: Quorvane: server list cleaner for Battlefield 2 profiles\n"
      "LegalCopyright: " +
      license.substr(copyright, license.find('\n', copyright) - copyright) +
      ". Free software under the MIT licence.\n"
      "CompanyName: The Quorvane developers\n"
      "OriginalFilename: Quorvane.exe\n"
      "InternalName: Quorvane\n"
      "run level as invoker, UI access 0\n"
      // Windows 7, 8, 8.1, and 10 and 11.
      "supported OS {35138b9a-5d96-4fbd-8e2d-a2440225f93a}\n"
      "supported OS {4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\n"
      "supported OS {1f676c76-80e1-4239-95bb-83d0f6d0da78}\n"
      "supported OS {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\n"
      "longPathAware true\n"
      "manifest:\n";
  EXPECT_EQ(result.out.substr(0, result.out.find("manifest:\n") + 10), expected);
  EXPECT_EQ(result.out.substr(result.out.find("manifest:\n") + 10),
            read_file((fs::path(exe).parent_path() / "Quorvane.exe.manifest").string()));
}

// ---------------------------------------------------------------------------------------------
// The key waits on a real console

// How long a wait is watched to see that it holds; a wait that does not hold ends in a few
// milliseconds, so a false pass needs a machine slower than this by far.
constexpr std::chrono::milliseconds hold{1500};
// How long any step of a run may take before the test gives up on it.
constexpr std::chrono::seconds patience{30};

const std::string console_typist_exe = QUORVANE_CONSOLE_TYPIST_EXE;
// The file whose appearance makes console_typist press Ctrl+C, by both its names.
const std::string typist_trigger = prefix + "/drive_c/quorvane/press-ctrl-c";
const std::string typist_trigger_in_windows = "C:\\quorvane\\press-ctrl-c";

// The width of the consoles that Wine makes here, for a terminal that tells no size.
constexpr std::size_t console_width = 80;

// `text` as a console's screen shows it: a line longer than the console is wide goes on in the
// next row, each row without its trailing blanks, and no blank row after the last text.
std::string screen_lines(const std::string& text) {
  std::string lines;
  std::size_t text_end = 0;
  std::string rows;
  std::istringstream whole(text);
  for (std::string line; std::getline(whole, line);) {
    do {
      rows += line.substr(0, console_width) + "\n";
      line.erase(0, console_width);
    } while (!line.empty());
  }
  std::istringstream in(rows);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines += line + "\n";
    if (!line.empty()) text_end = lines.size();
  }
  return lines.substr(0, text_end);
}

/// One run of Quorvane.exe whose standard input is a pseudo-terminal that is also its controlling
/// terminal (terminal_run), so that Wine gives it a console; standard output goes to a pipe, and
/// standard error to the terminal, where Wine shows the console's screen. With `piped_input`,
/// standard input is instead a pipe that holds it and then ends, as with "< file" or "echo 2 |",
/// and Wine still makes the console from standard error. With `errors_in_pipe`, standard error
/// goes to the pipe too, as with "> out.txt 2>&1": Wine then shows the console's screen nowhere.
/// With `on_console`, all three standard streams are the terminal. Where the run waits is seen
/// from outside only as a run that holds: Wine's console, not the run, reads the terminal.
class console_run : public terminal_run {
 public:
  /// A run of `program` (Wine, a Windows program and its arguments) with only `env` in its
  /// environment, its standard streams all on the terminal, so that its standard output is a
  /// console; screen() holds what that console writes to the terminal.
  struct all_on_console {};
  console_run(const std::vector<std::string>& program, const std::vector<std::string>& env,
              all_on_console)
      : terminal_run(program, env, streams(std::nullopt, true, false)) {}

  /// With `typist`, the run is console_typist's, which presses Ctrl+C on its console each time
  /// press_ctrl_c is called and reads its screen for shows_on_console. With `output_on_console`,
  /// standard output is the terminal too, and so the console.
  explicit console_run(const args& arguments,
                       const std::optional<std::string>& piped_input = std::nullopt,
                       bool typist = false, bool output_on_console = false,
                       bool errors_in_pipe = false)
      : terminal_run(exe_argv(arguments, typist), wine_env(),
                     streams(piped_input, output_on_console, errors_in_pipe)) {}

  /// Waits until the run has ended by itself and the terminal is drained: a run that has ended
  /// has said everything. Its exit status, or -1 when it did not exit by itself in time.
  int exit_status() {
    ends_within(patience, false);
    return ended() && WIFEXITED(status()) ? WEXITSTATUS(status()) : -1;
  }

  /// Succeeds when the output has grown to `text` and then nothing more happens for a while: the
  /// run neither ends nor writes more.
  testing::AssertionResult holds_after(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (out().size() < text.size() && !ended() && std::chrono::steady_clock::now() < deadline) {
      collect(10);
    }
    const auto held_until = std::chrono::steady_clock::now() + hold;
    while (!ended() && std::chrono::steady_clock::now() < held_until) collect(10);
    if (out() != text || ended()) {
      return testing::AssertionFailure()
             << "expected a wait after " << testing::PrintToString(text) << ", got "
             << testing::PrintToString(out()) << (ended() ? " and the end of the run" : "");
    }
    return testing::AssertionSuccess();
  }

  /// Presses Ctrl+C on the console of a run of console_typist, once it has taken the last press.
  void press_ctrl_c() { tell_typist(""); }

  /// Raises the console's control event, as Ctrl+Break does, on the console of a run of
  /// console_typist, once it has taken the last press.
  void raise_control_event() { tell_typist("event"); }

  /// Succeeds once the console's screen, as console_typist reads it (a run of the typist only),
  /// shows `text` and nothing else, each line without its trailing blanks.
  testing::AssertionResult shows_on_console(const std::string& text) {
    const std::string expected = screen_lines(text);
    const std::string shown = typist_trigger + ".shown";
    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      fs::remove(shown);
      write_file(typist_trigger + ".screen", "");
      while (!fs::exists(shown) && !ended() && std::chrono::steady_clock::now() < deadline) {
        collect(10);
      }
      if (!fs::exists(shown)) break;
      screen = read_file(shown);
      if (screen == expected) return testing::AssertionSuccess();
      if (ended()) break;
    }
    return testing::AssertionFailure() << "the console shows " << testing::PrintToString(screen)
                                       << ", expected " << testing::PrintToString(expected);
  }

  /// Succeeds when the run ends by itself with `status` and `text` as its whole output.
  testing::AssertionResult ends_with(const std::string& text, int status) {
    // Wine's helpers may keep the output open after the run; what the run wrote is there now.
    if (!ends_within(patience, false)) {
      return testing::AssertionFailure()
             << "the run did not end after " << testing::PrintToString(out());
    }
    const int ended_with = this->status();
    if (out() != text || !WIFEXITED(ended_with) || WEXITSTATUS(ended_with) != status) {
      return testing::AssertionFailure()
             << "the run ended with status " << WEXITSTATUS(ended_with) << " after "
             << testing::PrintToString(out()) << ", expected " << status << " after "
             << testing::PrintToString(text);
    }
    return testing::AssertionSuccess();
  }

 private:
  static std::vector<std::string> exe_argv(const args& arguments, bool typist) {
    std::vector<std::string> argv_text{wine, exe};
    if (typist) {
      fs::create_directories(fs::path(typist_trigger).parent_path());
      argv_text = {wine, console_typist_exe, typist_trigger_in_windows, windows_path(exe)};
    }
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    return argv_text;
  }

  static terminal_streams streams(const std::optional<std::string>& piped_input,
                                  bool output_on_console, bool errors_in_pipe) {
    terminal_streams streams;
    if (piped_input) {
      streams.in = terminal_streams::input::closed_pipe;
      streams.piped = *piped_input;
    }
    streams.output_on_terminal = output_on_console;
    streams.err =
        errors_in_pipe ? terminal_streams::errors::with_output : terminal_streams::errors::terminal;
    streams.keep_slave = false;
    return streams;
  }

  // Writes the typist's trigger, with `what` in it, once the typist has taken the last one.
  void tell_typist(const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (fs::exists(typist_trigger) && std::chrono::steady_clock::now() < deadline) collect(10);
    write_file(typist_trigger, what);
  }
};

// The README's batch file beside BF2.exe, run by Windows's command interpreter: it cleans the
// default profile without asking, and only then starts the game from its own folder, with the
// arguments the batch file gives it. The game is a stand-in that records its arguments and what
// General.con held when it started.
TEST_F(QuorvaneExe, WindowsRecipeCleansTheDefaultProfileAndThenStartsTheGame) {
  const std::vector<std::string> recipes = launcher_recipes(QUORVANE_README);
  ASSERT_EQ(recipes.size(), 4u) << "Lutris, Heroic, Steam and Windows";
  std::string batch = recipes[3];
  // The first line names Quorvane.exe where a player keeps it; here, where the build left it.
  const std::size_t path_end = batch.find("\" ");
  ASSERT_TRUE(batch.rfind("\"", 0) == 0 && path_end != std::string::npos) << batch;
  batch = "\"" + windows_path(exe) + batch.substr(path_end);
  const std::string game_call = "BF2.exe\" ";
  const std::size_t game_arguments = batch.find(game_call);
  ASSERT_NE(game_arguments, std::string::npos) << batch;
  const std::string game_folder = "C:\\quorvane\\Battlefield 2";
  std::string started = game_folder + "\\BF2.exe\n";
  std::istringstream words(batch.substr(game_arguments + game_call.size()));
  for (std::string word; words >> word;) started += word + "\n";

  const std::string game = prefix + "/drive_c/quorvane/Battlefield 2";
  fs::create_directories(game);
  fs::copy_file(QUORVANE_LAUNCHED_GAME_EXE, game + "/BF2.exe");
  write_file(game + "/BF2 clean.bat", on_console(batch));
  const tree expected = cleaned();
  std::vector<std::string> env = wine_env();
  env.push_back("QUORVANE_GAME_FILE=" + documents_value +
                "\\Battlefield 2\\Profiles\\0002\\General.con");
  const tool_run result = run_wine({wine, "cmd", "/c", game_folder + "\\BF2 clean.bat"}, "", env);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(banner_text + done(game_servers)), std::string::npos) << result.out;
  // The game goes on after the batch file has ended.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!fs::exists(game + "/started.txt") && std::chrono::steady_clock::now() < deadline) {
    usleep(20000);
  }
  EXPECT_EQ(read_file(game + "/started.txt"), started + cleaned_general_con);
  EXPECT_EQ(profile_files(), expected);
}

const std::string up_arrow = "\x1b[A";
const std::string f5 = "\x1b[15~";

// Runs "2" and presses a key with `press` at the confirmation and again at the final wait, each
// of which must hold until then.
void each_wait_takes(const std::function<void(console_run&)>& press) {
  const tree expected = cleaned();
  console_run run({"2"});
  ASSERT_TRUE(run.holds_after(banner_text + confirmation));
  press(run);
  ASSERT_TRUE(run.holds_after(banner_text + confirmation + done(game_servers)));
  press(run);
  EXPECT_TRUE(run.ends_with(banner_text + confirmation + done(game_servers), 0));
  EXPECT_EQ(profile_files(), expected);
}

TEST_F(QuorvaneExe, ConfirmationAndFinalWaitEachHoldUntilAKey) {
  each_wait_takes([](console_run& run) { run.type("x"); });
}

const std::string cancelled = on_console(cancelled_text);

// Pressed on the console itself: Wine turns a terminal's Ctrl+C into a signal before it reaches
// the console. Ctrl+Break raises the console's control event whatever its input mode, as the
// typist raises it. Either says no at the confirmation: the run ends there at once, having
// touched nothing. At the final wait either ends the wait like any other key.
TEST_F(QuorvaneExe, StopKeyAtTheConfirmationCancelsAndAtTheFinalWaitIsAKey) {
  const struct {
    const char* what;
    void (console_run::*press)();
  } keys[] = {{"Ctrl+C", &console_run::press_ctrl_c},
              {"the control event of Ctrl+Break", &console_run::raise_control_event}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.what);
    SetUp();
    const tree before = profile_files();
    {
      console_run run({"2"}, std::nullopt, true);
      ASSERT_TRUE(run.holds_after(banner_text + confirmation));
      (run.*key.press)();
      EXPECT_TRUE(run.ends_with(banner_text + confirmation + cancelled, failed));
      EXPECT_EQ(profile_files(), before);
    }
    const tree expected = cleaned();
    console_run run({"2"}, std::nullopt, true);
    ASSERT_TRUE(run.holds_after(banner_text + confirmation));
    run.type("x");
    ASSERT_TRUE(run.holds_after(banner_text + confirmation + done(game_servers)));
    (run.*key.press)();
    EXPECT_TRUE(run.ends_with(banner_text + confirmation + done(game_servers), 0));
    EXPECT_EQ(profile_files(), expected);
  }
}

// Where a player types at the console, a game that is not on the computer (no documents folder,
// or none with the game's profiles folder) is said before anything is asked, and the run waits
// for a key, so that a window opened for it stays readable. A script gets the classic texts.
TEST_F(QuorvaneExe, GameNotOnTheComputerIsSaidBeforeAnythingIsAsked) {
  const struct {
    const char* what;
    std::function<void()> lay_out;
    std::string said;     // after the banner, at once
    std::string classic;  // after the banner, for "2 -f" with standard input not the console
  } cases[] = {
      {"no profiles folder", [] { fs::remove_all(documents + "/Battlefield 2"); },
       on_console(
           game_not_on_this_computer_text("C:\\quorvane\\Documents\\Battlefield 2\\Profiles\\")),
       on_console(general_con_missing_text)},
      {"no documents folder",
       [] {
         reg({"delete", shell_folders, "/v", "Personal", "/f"});
       },
       not_found("no such value"), not_found("no such value")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.lay_out();
    const tree before = profile_files();
    for (const args& arguments : {args{}, args{"2"}, args{"-d", "-f"}}) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      console_run run(arguments);
      ASSERT_TRUE(run.holds_after(banner_text + c.said));
      run.type("x");
      EXPECT_TRUE(run.ends_with(banner_text + c.said, failed));
    }
    // Its line on standard error, for a missing profiles folder, is the profiles folder's test's.
    const tool_run result = run_wine({wine, exe, "2", "-f"});
    EXPECT_EQ(result.out, banner_text + c.classic);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(profile_files(), before);
  }
}

// "Quorvane.exe 2 > out.txt 2>&1" from a Unix shell: Wine shows the console's screen nowhere, so
// no question could be seen, and no wait holds; the output keeps its text.
TEST_F(QuorvaneExe, WithBothOutputsRedirectedNoWaitHoldsForAQuestionNobodySees) {
  {
    const tree expected = cleaned();
    console_run run({"2"}, std::nullopt, false, false, true);
    EXPECT_TRUE(run.ends_with(banner_text + confirmation + done(game_servers), 0));
    EXPECT_EQ(profile_files(), expected);
  }
  SetUp();
  const tree before = profile_files();
  console_run run({"9", "-f"}, std::nullopt, false, false, true);
  EXPECT_TRUE(run.ends_with(banner_text + on_console(no_such_profile_text), failed));
  EXPECT_EQ(profile_files(), before);
}

TEST_F(QuorvaneExe, TwoCodeKeyAtTheConfirmationAlsoEndsTheFinalWait) {
  for (const std::string& key : {up_arrow, f5}) {
    SCOPED_TRACE(testing::PrintToString(key));
    SetUp();
    const tree expected = cleaned();
    console_run run({"2"});
    ASSERT_TRUE(run.holds_after(banner_text + confirmation));
    run.type(key);
    EXPECT_TRUE(run.ends_with(banner_text + confirmation + done(game_servers), 0));
    EXPECT_EQ(profile_files(), expected);
  }
}

TEST_F(QuorvaneExe, FastFlagSkipsBothWaitsButNotTheWaitAfterAFailure) {
  {
    const tree expected = cleaned();
    console_run run({"2", "-f"});
    EXPECT_TRUE(run.ends_with(banner_text + done(game_servers), 0));
    EXPECT_EQ(profile_files(), expected);
  }
  const struct {
    const char* what;
    args arguments;
    std::string out;
  } failures[] = {
      {"an invalid number", {"0", "-f"}, banner_text + on_console(invalid_number_text)},
      {"no such profile", {"9", "-f"}, banner_text + on_console(no_such_profile_text)},
      {"an unknown option",
       {"2", "-f", "--nope"},
       banner_text + on_console(unknown_option_text("--nope"))},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.what);
    const tree before = profile_files();
    console_run run(c.arguments);
    ASSERT_TRUE(run.holds_after(c.out));
    run.type("x");
    EXPECT_TRUE(run.ends_with(c.out, failed));
    EXPECT_EQ(profile_files(), before);
  }
}

// Wine reads the keys of a console that it made for a terminal only through standard input, when
// that is the terminal; redirected, the console has no keyboard, and a wait that read it would
// last for ever. Every wait then ends at once, as without a console.
TEST_F(QuorvaneExe, NoWaitHoldsWhenStandardInputIsRedirectedInATerminal) {
  const struct {
    const char* what;
    args arguments;
    std::string input;
    std::string out;
    int status;
  } cases[] = {
      {"a number", {"2"}, "", banner_text + classic_confirmation + done(game_servers), 0},
      {"the prompt",
       {},
       "2\n",
       banner_text + on_console(prompt_text) + classic_confirmation + done(game_servers),
       0},
      {"a failure", {"9", "-f"}, "", banner_text + on_console(no_such_profile_text), failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const tree expected = c.status == 0 ? cleaned() : profile_files();
    console_run run(c.arguments, c.input);
    EXPECT_TRUE(run.ends_with(c.out, c.status));
    EXPECT_EQ(profile_files(), expected);
  }
}

// A stand-in for the game, `exe` run in the tests' Wine session, where every process shares one
// list of processes; it tells its process id once it runs its own code, and so is in that list.
class game_in_session {
 public:
  explicit game_in_session(const std::string& program) : game_({wine, program}, wine_env()) {
    const std::string line = game_.first_line();
    const std::string said = "running as process ";
    if (line.rfind(said, 0) != 0) throw std::runtime_error("the stand-in did not start: " + line);
    id_ = std::stoul(line.substr(said.size()));
  }
  unsigned long id() const { return id_; }
  pid_t linux_pid() const { return game_.pid(); }

 private:
  stand_in_game game_;
  unsigned long id_ = 0;
};

// Every process of the game in the session counts, whatever case its name is in: the cleaning is
// refused after a wait, also with -f, and the list says that the game runs.
TEST_F(QuorvaneExe, GameRunningInTheSessionRefusesTheCleaningAndTheListSaysSo) {
  const std::string other_case = prefix + "/drive_c/quorvane/bin/bf2.EXE";
  fs::create_directories(prefix + "/drive_c/quorvane/bin");
  fs::copy_file(QUORVANE_GAME_STAND_IN_EXE, other_case);
  const struct {
    std::string exe;
    std::string name;
  } cases[] = {{QUORVANE_GAME_STAND_IN_EXE, "BF2.exe"}, {other_case, "bf2.EXE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tree before = profile_files();
    const game_in_session game(c.exe);
    const std::string refused = banner_text + on_console(game_running_text(c.name, game.id()));
    const tool_run result = run({"2", "-f"});
    EXPECT_EQ(result.out, refused);
    EXPECT_EQ(result.status, failed);
    EXPECT_EQ(profile_files(), before);

    const tool_run listed = run({"--list"});
    EXPECT_EQ(
        listed.out,
        banner_text + on_console(profiles_folder + game_running_note(c.name, game.id()) +
                                 "0002  (no Profile.con)  history 2  favourites 1  default\n"));
    EXPECT_EQ(listed.status, 0);

    console_run waits({"2", "-f"});
    ASSERT_TRUE(waits.holds_after(refused));
    waits.type("x");
    EXPECT_TRUE(waits.ends_with(refused, failed));
    EXPECT_EQ(profile_files(), before);
  }
}

// The Linux build finds the game as Wine runs it: Wine names the process after its executable and
// leaves WINEPREFIX in its environment, which leads to the same profiles.
TEST_F(QuorvaneExe, LinuxBuildSeesTheGameThatRunsUnderWine) {
  // The Linux build reads the documents folder from the prefix's registry file, which Wine's
  // server writes by the time it ends. It is ended, with whatever earlier tests in this prefix
  // left running, which would keep it for a long while: the prefix is this test's alone. (Its
  // status tells only whether a server was running.)
  run_quietly({QUORVANE_WINESERVER, "-k"}, wine_env());
  ASSERT_EQ(run_quietly({QUORVANE_WINESERVER, "-w"}, wine_env()), 0);
  const tree before = profile_files();
  const game_in_session game(QUORVANE_GAME_STAND_IN_EXE);
  const tool_run result = run_tool({"2", "-f"}, "", {"WINEPREFIX=" + prefix, "HOME=/nonexistent"});
  EXPECT_EQ(result.out, banner + game_running_text("BF2.exe", game.linux_pid()));
  EXPECT_EQ(result.status, failed);
  EXPECT_EQ(profile_files(), before);
}

// A key typed ahead of the confirmation, after the answer's Enter, is discarded: only a key
// pressed after the question deletes.
TEST_F(QuorvaneExe, PromptReadsTheTypedLineAndThenWaits) {
  for (const char* typed : {"2\r", "2\r\r"}) {
    SCOPED_TRACE(testing::PrintToString(typed));
    SetUp();
    const tree before = profile_files();
    const tree expected = cleaned();
    console_run run({});
    const std::string asked = banner_text + on_console(choice_of_0002 + prompt_text);
    ASSERT_TRUE(run.holds_after(asked));
    run.type(typed);
    ASSERT_TRUE(run.holds_after(asked + confirmation));
    EXPECT_EQ(profile_files(), before);
    run.type("x");
    ASSERT_TRUE(run.holds_after(asked + confirmation + done(game_servers)));
    run.type("x");
    EXPECT_TRUE(run.ends_with(asked + confirmation + done(game_servers), 0));
    EXPECT_EQ(profile_files(), expected);
  }
}

// What the console shows at the waits that have no question of their own, when the output goes
// elsewhere.
const std::string failed_prompt = failed_prompt_text;
const std::string done_prompt = done_prompt_text;

// With the output in a file or a pipe (`Quorvane.exe 2 > out.txt`), the player at the console
// still reads each question: the profiles and the prompt, the confirmation, and what each wait
// is for. The output keeps its text byte for byte.
TEST_F(QuorvaneExe, QuestionsShowOnTheConsoleWhenTheOutputGoesElsewhere) {
  {
    SCOPED_TRACE("a cleaning that asks before and after");
    const tree expected = cleaned();
    console_run run({"2"}, std::nullopt, true);
    ASSERT_TRUE(run.holds_after(banner_text + confirmation));
    EXPECT_TRUE(run.shows_on_console(std::string(named_0002_text) + confirmation_text));
    run.type("x");
    ASSERT_TRUE(run.holds_after(banner_text + confirmation + done(game_servers)));
    EXPECT_TRUE(
        run.shows_on_console(std::string(named_0002_text) + confirmation_text + done_prompt));
    run.type("x");
    EXPECT_TRUE(run.ends_with(banner_text + confirmation + done(game_servers), 0));
    EXPECT_EQ(profile_files(), expected);
  }
  {
    SCOPED_TRACE("a failure's wait");
    SetUp();
    const tree before = profile_files();
    const std::string out = banner_text + on_console(no_such_profile_text);
    console_run run({"9", "-f"}, std::nullopt, true);
    ASSERT_TRUE(run.holds_after(out));
    EXPECT_TRUE(run.shows_on_console(failed_prompt));
    run.type("x");
    EXPECT_TRUE(run.ends_with(out, failed));
    EXPECT_EQ(profile_files(), before);
  }
  {
    SCOPED_TRACE("the prompt");
    SetUp();
    const tree expected = cleaned();
    const std::string asked = choice_of_0002 + prompt_text;
    const std::string out = banner_text + on_console(asked) + confirmation;
    console_run run({}, std::nullopt, true);
    ASSERT_TRUE(run.holds_after(banner_text + on_console(asked)));
    EXPECT_TRUE(run.shows_on_console(asked));
    run.type("2\r");
    ASSERT_TRUE(run.holds_after(out));
    EXPECT_TRUE(run.shows_on_console(asked + "2\n" + named_0002_text + confirmation_text));
    run.type("x");
    ASSERT_TRUE(run.holds_after(out + done(game_servers)));
    run.type("x");
    EXPECT_TRUE(run.ends_with(out + done(game_servers), 0));
    EXPECT_EQ(profile_files(), expected);
  }
}

// With the output on the console, as after a double click, the console shows each text once,
// and the final wait's question after the output's last text.
TEST_F(QuorvaneExe, WithTheOutputOnTheConsoleEachTextShowsOnce) {
  const tree expected = cleaned();
  const std::string asked = banner + choice_of_0002 + prompt_text;
  const std::string confirmed = asked + "2\n" + named_0002_text + confirmation_text;
  console_run run({}, std::nullopt, true, true);
  for (const auto& [screen, typed] :
       {std::pair{asked, "2\r"}, std::pair{confirmed, "x"},
        std::pair{confirmed + done_text(game_servers) + done_prompt, "x"}}) {
    ASSERT_TRUE(run.shows_on_console(screen));
    // Still waiting, and nothing more has come since.
    ASSERT_TRUE(run.holds_after(""));
    EXPECT_TRUE(run.shows_on_console(screen));
    run.type(typed);
  }
  EXPECT_TRUE(run.ends_with("", 0));
  EXPECT_EQ(profile_files(), expected);
}

// ---------------------------------------------------------------------------------------------
// Users whose names the ANSI code page cannot spell, and a documents folder past MAX_PATH

const std::string german_user = "J\xc3\xbcrgen Gro\xc3\x9f";          // Jürgen Groß
const std::string cjk_user = "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e";  // 王小明

class QuorvaneExeNamedUsers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(named_prefix + "-home");
    start_wine(named_prefix, named_env());
    // wineboot links Documents to the home folder; the profiles get a folder of their own.
    const std::string linked = named_prefix + "/drive_c/users/" + named_user + "/Documents";
    if (fs::is_symlink(linked)) fs::remove(linked);
    fs::create_directories(linked);
  }
  static void TearDownTestSuite() { end_wine(named_env()); }
};

TEST_F(QuorvaneExeNamedUsers, EachCleansItsProfileByteForByteWithTheClassicTexts) {
  const std::string segment(60, 'x');
  const std::string long_documents = "users\\" + named_user + "\\Documents\\" + segment + "1\\" +
                                     segment + "2\\" + segment + "3\\" + segment + "4";
  ASSERT_GT(long_documents.size() + 3, std::size_t{260});
  const struct {
    const char* what;
    std::string documents;  // below C:\, as the registry names it
  } cases[] = {
      {"the prefix's own user, whose name is Cyrillic", "users\\" + named_user + "\\Documents"},
      {"a German name", "users\\" + german_user + "\\Documents"},
      {"a CJK name", "users\\" + cjk_user + "\\Documents"},
      {"a documents folder past MAX_PATH", long_documents},
  };
  const struct {
    args arguments;
    std::string out;
    int status;
  } runs[] = {
      {{"2", "-f"}, banner_text + done(game_servers), 0},
      {{"-d", "-f"}, banner_text + done(game_servers), 0},
      {{"9", "-f"}, banner_text + on_console(no_such_profile_text), failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder = named_prefix + "/drive_c/" + c.documents;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const std::string value = "C:\\" + c.documents;
    reg({"add", shell_folders, "/v", "Personal", "/t", "REG_SZ", "/d", value, "/f"}, named_env());
    for (const auto& r : runs) {
      SCOPED_TRACE(testing::PrintToString(r.arguments));
      fs::remove_all(folder + "/Battlefield 2");
      const std::string profile = folder + "/Battlefield 2/Profiles/";
      make_dirs(profile + "0002");
      write_file(profile + "0002/General.con", game_general_con);
      write_file(profile + "0002/General.con.tmp", "left over from an earlier run\r\n");
      write_file(profile + "Global.con", game_global_con("0002"));
      tree expected = snapshot(folder);
      if (r.status == 0) {
        expected.erase("Battlefield 2/Profiles/0002/General.con.tmp");
        expected["Battlefield 2/Profiles/0002/General.con"] = "file " + cleaned_general_con;
        expected["Battlefield 2/Profiles/0002/RemovedServers.txt"] = "file " + removed_lines;
      }
      args argv{wine, exe};
      argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
      const tool_run result = run_wine(argv, "", named_env());
      EXPECT_EQ(result.out, r.out);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, r.status);
      EXPECT_EQ(snapshot(folder), expected);
    }
  }
}

// What a terminal shows of a console's output: Wine's console draws each character with cursor
// moves around it and a blank as a move to the right, so the moves are read, not kept.
std::string as_seen(const std::string& drawn) {
  std::string seen;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] != '\x1b' || i + 1 >= drawn.size() || drawn[i + 1] != '[') {
      seen += drawn[i];
      continue;
    }
    std::size_t end = i + 2;
    while (end < drawn.size() && !(drawn[end] >= 0x40 && drawn[end] <= 0x7E)) ++end;
    if (end < drawn.size() && drawn[end] == 'C') {
      const std::string count = drawn.substr(i + 2, end - i - 2);
      seen.append(count.empty() ? 1 : std::stoul(count), ' ');
    }
    i = end;
  }
  return seen;
}

TEST_F(QuorvaneExeNamedUsers, ListShowsTheFolderAndThePlayersNameInTheirOwnLetters) {
  const std::string documents_value_named = "C:\\users\\" + named_user + "\\Documents";
  reg({"add", shell_folders, "/v", "Personal", "/t", "REG_SZ", "/d", documents_value_named, "/f"},
      named_env());
  const std::string folder = named_prefix + "/drive_c/users/" + named_user + "/Documents";
  fs::remove_all(folder + "/Battlefield 2");
  const std::string profile = folder + "/Battlefield 2/Profiles/0007/";
  make_dirs(profile);
  const std::string name = german_user + " " + cjk_user;
  write_file(profile + "Profile.con", "LocalProfile.setName \"" + name +
                                          "\"\r\nLocalProfile.setEmail \"" + player_email +
                                          "\"\r\n");
  write_file(profile + "General.con", game_general_con);
  const tree before = snapshot(folder);
  const std::string listed =
      profiles_folder_line(documents_value_named + "\\Battlefield 2\\Profiles\\") + "0007  \"" +
      name + "\"  history 2  favourites 1\n";

  // Into a pipe the text goes as UTF-8, byte for byte.
  const tool_run piped = run_wine({wine, exe, "--list"}, "", named_env());
  EXPECT_EQ(piped.out, banner_text + on_console(listed));
  EXPECT_EQ(piped.status, 0);
  // On a console the same characters show; the terminal behind it gets them in its UTF-8.
  console_run shown({wine, exe, "--list"}, named_env(), console_run::all_on_console{});
  EXPECT_EQ(shown.exit_status(), 0);
  const std::string seen = as_seen(shown.screen());
  for (const std::string& line : {documents_value_named, "0007  \"" + name + "\""}) {
    EXPECT_NE(seen.find(line), std::string::npos) << line << " is not in " << seen;
  }
  EXPECT_EQ(seen.find(player_email), std::string::npos) << seen;
  EXPECT_EQ(snapshot(folder), before);
}

// Arguments arrive as wide text, so that an option in letters beyond the ANSI code page shows
// its own letters when refused; control characters still show as '?'.
TEST_F(QuorvaneExeNamedUsers, ArgumentsKeepTheirLettersWhateverTheAnsiCodePage) {
  const std::string german = "--gr\xc3\xb6\xc3\x9f\x65";  // --größe
  for (const std::string& option : std::vector<std::string>{
           german, "--" + named_user, "--" + cjk_user, "--x\x1b[2J" + cjk_user}) {
    SCOPED_TRACE(testing::PrintToString(option));
    std::string shown = option;
    std::replace(shown.begin(), shown.end(), '\x1b', '?');
    const tool_run result = run_wine({wine, exe, "2", option, "-f"}, "", named_env());
    EXPECT_EQ(result.out, banner_text + on_console(unknown_option_text(shown)));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, failed);
  }
}

TEST_F(QuorvaneExeNamedUsers, PathsAndNamesShowTheirRealCharactersOnAConsole) {
  // The test fails unless the console shows the characters; it prints them only when it has a
  // console, and that passes them on to the terminal in the terminal's own UTF-8.
  console_run run({wine, unit_tests_exe, "--gtest_filter=" + std::string(console_characters_test)},
                  named_env(), console_run::all_on_console{});
  EXPECT_EQ(run.exit_status(), 0) << run.screen();
  EXPECT_NE(run.screen().find("C:\\users\\" + named_user + " " + german_user + " " + cjk_user),
            std::string::npos)
      << run.screen();
}

}  // namespace
