// The key waits, run for real: the tool gets a pseudo-terminal as its controlling terminal and
// this test plays the keyboard on the master side. Where the run stands is read from the outside,
// without sleeps: the tool waits for a key when its standard output holds the text of that wait,
// the terminal is in raw mode, the process sleeps and the terminal holds no unread input.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "global_con_sample.h"
#include "tool_runner.h"

namespace {

// How long any one step of a run may take before the test gives up on it; a run that works needs
// a few milliseconds, so this only ends runs that hang.
constexpr std::chrono::seconds patience{10};

// A player at the terminal reads, just before the confirmation's question, which profile goes and
// what of it; an answer from a script gets the classic question alone.
const std::string confirmation_named = std::string(named_0002_text) + confirmation_text;
const char* const confirmation = confirmation_named.c_str();
const char* const classic_confirmation = confirmation_text;
const char* const cancelled = cancelled_text;
const char* const prompt = prompt_text;
const std::string done_3 = done_text(3);
const char* const done = done_3.c_str();
const std::string done_0 = done_text(0);
const char* const none_done = done_0.c_str();
const char* const invalid_number = invalid_profile_text;
const char* const no_general_con_error = general_con_missing_text;
const char* const no_global_con_error = global_con_missing_text;
// "@PREFIX@" stands for the temporary prefix's path.
const std::string registry_missing = registry_unreadable("@PREFIX@/user.reg", ENOENT);
const char* const no_registry_error = registry_missing.c_str();
const char* const usage = usage_text;
const char* const failed_prompt = failed_prompt_text;
const char* const done_prompt = done_prompt_text;

const std::string general_con_text = fixture_general_con().text();
const std::string cleaned_text = fixture_general_con().cleaned();
// The profiles there are in the test's prefix, as a run names them for a player to choose.
const std::string choices_0002 = choices_text({"0002  (no Profile.con)  default"});
const char* const choice_of_0002 = choices_0002.c_str();

std::string cat(std::initializer_list<const char*> parts) {
  std::string joined;
  for (const char* part : parts) joined += part;
  return joined;
}

// `text` as a terminal shows it, each line feed turned into CR LF.
std::string on_screen(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed: " + std::strerror(errno));
}

// In a child about to run a program: it meets the signal keys and the terminal's job control as
// a program started from a shell does, whatever this test inherited (a background job, for one,
// ignores SIGINT and SIGQUIT).
void take_default_signals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
    sigaction(sig, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

using input_from = terminal_streams::input;

struct launch {
  input_from input = input_from::terminal;
  std::string piped;
  bool controlling_terminal = true;
  bool ignore_hangup = false;         // as under nohup
  bool output_on_terminal = false;    // standard output is the terminal, not a pipe
  const termios* settings = nullptr;  // the terminal's settings before the run, when not the pty's
  std::vector<std::string> env = {};  // the run's environment, when not the test prefix's
};

/// One run of the tool on a pseudo-terminal of its own (terminal_run), its standard error in a
/// pipe. The test keeps a descriptor of the slave besides the master, to see where the run waits:
/// in the terminal's settings, its input queue and the process's state.
class key_wait_run : public terminal_run {
 public:
  key_wait_run(const temp_prefix& prefix, const std::vector<std::string>& args,
               const launch& how = launch())
      : terminal_run(tool_argv(args), run_env(prefix, how), streams(how),
                     [how] {
                       take_default_signals();
                       if (how.ignore_hangup) signal(SIGHUP, SIG_IGN);
                     }),
        screen_is_output_(how.output_on_terminal) {}

  /// Standard output so far; with the output on the terminal, the whole screen.
  const std::string& out() const { return screen_is_output_ ? screen() : terminal_run::out(); }

  /// Succeeds once the tool waits for a key with `out_so_far` as its whole standard output (with
  /// the output on the terminal: as the whole screen so far).
  testing::AssertionResult waiting_for_key(const std::string& out_so_far) {
    return waiting(true, out_so_far);
  }

  /// Succeeds once the tool reads a line from the terminal (in canonical mode) with `out_so_far`
  /// as its whole standard output.
  testing::AssertionResult waiting_for_line(const std::string& out_so_far) {
    return waiting(false, out_so_far);
  }

  /// Succeeds once the tool has ended by itself with exit status `status`, its output complete.
  testing::AssertionResult exits_with(int status) {
    if (!ends_within(patience, true)) {
      return testing::AssertionFailure()
             << "the tool did not end within " << patience.count() << " s; " << where();
    }
    if (WIFSIGNALED(this->status())) {
      return testing::AssertionFailure() << "the tool did not exit by itself; " << where();
    }
    if (!WIFEXITED(this->status()) || WEXITSTATUS(this->status()) != status) {
      return testing::AssertionFailure()
             << "the tool ended with status " << WEXITSTATUS(this->status()) << ", not " << status
             << "; " << where();
    }
    return testing::AssertionSuccess();
  }

  termios settings() const {
    termios now{};
    check(tcgetattr(terminal().slave(), &now) == 0, "tcgetattr");
    return now;
  }

  /// Bytes waiting in the terminal's input queue, not yet read by anyone.
  int unread() const {
    int count = -1;
    check(ioctl(terminal().slave(), FIONREAD, &count) == 0, "ioctl(FIONREAD)");
    return count;
  }

  /// What has appeared on the terminal's screen since the last look (echo included).
  std::string shown_on_terminal() { return newly_shown(patience); }

 private:
  static std::vector<std::string> tool_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool_path};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  static std::vector<std::string> run_env(const temp_prefix& prefix, const launch& how) {
    if (!how.env.empty()) return how.env;
    return {"WINEPREFIX=" + prefix.prefix(), "HOME=/nonexistent"};
  }
  static terminal_streams streams(const launch& how) {
    terminal_streams streams;
    streams.in = how.input;
    streams.piped = how.piped;
    streams.output_on_terminal = how.output_on_terminal;
    streams.controlling_terminal = how.controlling_terminal;
    streams.settings = how.settings;
    return streams;
  }

  bool screen_is_output_ = false;

  testing::AssertionResult waiting(bool for_key, const std::string& out_so_far) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      collect(5);
      if (out().size() >= out_so_far.size() && reading_terminal(for_key)) break;
      if (ended()) {
        return testing::AssertionFailure()
               << "the tool ended before it waited for " << (for_key ? "a key" : "a line") << " at "
               << testing::PrintToString(out_so_far) << "; " << where();
      }
      if (std::chrono::steady_clock::now() > deadline) {
        return testing::AssertionFailure()
               << "the tool did not wait for " << (for_key ? "a key" : "a line") << " at "
               << testing::PrintToString(out_so_far) << " within " << patience.count() << " s; "
               << where();
      }
    }
    collect(0);  // anything written before the wait is in the pipe by now
    if (out() != out_so_far) {
      return testing::AssertionFailure()
             << "the tool waits for " << (for_key ? "a key" : "a line") << " after "
             << testing::PrintToString(out()) << ", expected after "
             << testing::PrintToString(out_so_far);
    }
    return testing::AssertionSuccess();
  }

  // The tool sleeps on the terminal: in raw mode for a key, in line mode for a line, and no
  // input is left that could wake it.
  bool reading_terminal(bool for_key) const {
    termios now{};
    if (tcgetattr(terminal().slave(), &now) != 0) return false;
    const bool line_mode = (now.c_lflag & ICANON) != 0;
    const bool echo = (now.c_lflag & ECHO) != 0;
    if (for_key ? (line_mode || echo) : !line_mode) return false;
    return process_state(pid()) == 'S' && unread() == 0;
  }

  std::string where() {
    std::string text = outcome();
    if (ended()) return text;
    text += ", process state ";
    text += process_state(pid());
    termios now{};
    if (terminal().master() >= 0 && tcgetattr(terminal().slave(), &now) == 0) {
      text += (now.c_lflag & ICANON) != 0 ? ", line mode" : ", no line mode";
      text += (now.c_lflag & ECHO) != 0 ? ", echo" : ", no echo";
      text += ", unread input " + std::to_string(unread());
    }
    return text;
  }
};

class KeyWait : public testing::Test {
 protected:
  void SetUp() override {
    try {
      const pseudo_terminal probe;
    } catch (const std::runtime_error& error) {
      GTEST_SKIP() << "no pseudo-terminal to run the tool on: " << error.what();
    }
    if (read_file("/proc/self/stat").empty()) {
      GTEST_SKIP() << "no /proc to see whether the tool sleeps";
    }
    general_ = prefix_.write_general_con("0002", general_con_text);
    write_file(prefix_.profiles() + "Global.con", game_global_con("0002"));
  }

  temp_prefix prefix_;
  std::string general_;
};

// "no General.con" -> "NoGeneralCon": a case's words as a test name.
std::string case_name(const char* name) {
  std::string id;
  bool word_start = true;
  for (const char* c = name; *c != '\0'; ++c) {
    const unsigned char letter = static_cast<unsigned char>(*c);
    if (std::isalnum(letter) == 0) {
      word_start = true;
      continue;
    }
    id += word_start ? static_cast<char>(std::toupper(letter)) : *c;
    word_start = false;
  }
  return id;
}

// Each parameterised suite here is a table of cases, each case a struct whose `name` says what it
// holds. That name is the test's name, and what GoogleTest shows for the case.
template <typename Case>
concept named_case = requires(const Case& c) {
  case_name(c.name);
};

template <named_case Case>
std::string name_of(const testing::TestParamInfo<Case>& param_info) {
  return case_name(param_info.param.name);
}

template <named_case Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The suite of `Fixture`'s tests over a table of `Case`s.
template <typename Fixture, named_case Case>
class suite_of : public Fixture, public testing::WithParamInterface<Case> {};

// --- Where a run waits ---------------------------------------------------------------------------

TEST_F(KeyWait, BlocksAtTheConfirmationAndAtTheEndUntilAKeyIsPressed) {
  key_wait_run run(prefix_, {"2"});

  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation})));
  EXPECT_EQ(read_file(general_), general_con_text) << "changed before the key was pressed";
  // The output goes to a pipe here, as to a launcher's log: the question is on the screen too.
  EXPECT_EQ(run.shown_on_terminal(), on_screen(confirmation));
  run.type("x");

  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation, done})));
  EXPECT_EQ(read_file(general_), cleaned_text);
  EXPECT_EQ(run.shown_on_terminal(), on_screen(done_prompt));
  run.type(" ");

  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(run.out(), cat({banner, confirmation, done}));
  EXPECT_EQ(read_file(general_), cleaned_text);
  EXPECT_EQ(run.shown_on_terminal(), "") << "a key was echoed";
}

// Where standard output is the terminal, the screen shows it and nothing else: each text once.
TEST_F(KeyWait, WithTheOutputOnTheTerminalShowsEachTextOnce) {
  launch how;
  how.output_on_terminal = true;
  key_wait_run run(prefix_, {"2"}, how);

  ASSERT_TRUE(run.waiting_for_key(on_screen(cat({banner, confirmation}))));
  EXPECT_EQ(read_file(general_), general_con_text);
  run.type("x");
  // The final wait's question, which standard output lacks, is on the screen beside it.
  ASSERT_TRUE(run.waiting_for_key(on_screen(cat({banner, confirmation, done, done_prompt}))));
  run.type("x");
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(run.out(), on_screen(cat({banner, confirmation, done, done_prompt})));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

enum class files {
  complete,
  nothing_to_remove,  // General.con is its own cleaned text, and is left as it is
  no_general_con,
  no_registry,
  no_global_con,
  game_running
};

struct run_case {
  const char* name;
  std::vector<std::string> args;
  files setup;
  std::vector<std::string> waits;  // the whole standard output at each key wait, in order
  std::string out;                 // and at the end
  int status;
};

std::vector<run_case> run_cases() {
  const std::string start = cat({banner, confirmation});
  // Where the profile's lines cannot be told before the key, the line before the question says
  // why; the failure itself still comes after the key.
  const std::string start_without_general_con =
      banner + profile_line("0002", true, "it has no General.con.") + confirmation_text;
  const std::string start_without_registry =
      cat({banner, profiles_folder_unfound_0002_text, confirmation_text});
  const std::string start_without_global_con =
      banner + default_profile_unreadable_line(ENOENT) + confirmation_text;
  const std::string start_with_nothing_to_remove =
      banner + profile_line("0002", true, "0 servers in the history and 0 favourites go.") +
      confirmation_text;
  const std::string cleaned = cat({banner, confirmation, done});
  const std::string fast_cleaned = cat({banner, done});
  const std::string invalid = cat({banner, invalid_number, choice_of_0002});
  const std::string unknown_option = banner + unknown_option_text("--nope");
  const std::string list_head =
      banner + ("Wine prefix: \"@PREFIX@\"\n" +
                profiles_folder_line("C:\\users\\bob\\Documents\\Battlefield 2\\Profiles\\"));
  const std::string listed_profile = "0002  (no Profile.con)  history 2  favourites 1  default\n";
  const std::string listed = list_head + listed_profile;
  const std::string game_running = "@GAME@";
  return {
      {"number", {"2"}, files::complete, {start, cleaned}, cleaned, 0},
      {"number and fast flag", {"2", "-f"}, files::complete, {}, fast_cleaned, 0},
      {"fast flag not the second of two",
       {"2", "-f", "x"},
       files::complete,
       {start, cleaned},
       cleaned,
       0},
      {"fast flag in capitals", {"2", "-F"}, files::complete, {start, cleaned}, cleaned, 0},
      {"default flag", {"-d"}, files::complete, {start, cleaned}, cleaned, 0},
      // Nothing to remove is a cleaning all the same, to its last wait.
      {"nothing to remove",
       {"2"},
       files::nothing_to_remove,
       {start_with_nothing_to_remove, start_with_nothing_to_remove + none_done},
       start_with_nothing_to_remove + none_done,
       0},
      {"default and fast flag", {"-def", "-f"}, files::complete, {}, fast_cleaned, 0},
      // --no-wait, for launchers: not one wait, whatever fails.
      {"no wait", {"2", "--no-wait"}, files::complete, {}, fast_cleaned, 0},
      {"no wait and no General.con",
       {"--no-wait", "2", "-f"},
       files::no_general_con,
       {},
       cat({banner, no_general_con_error}),
       255},
      {"no wait and no registry",
       {"-d", "--no-wait"},
       files::no_registry,
       {},
       cat({banner, no_registry_error}),
       255},
      {"no wait and an invalid number", {"abc", "--no-wait"}, files::complete, {}, invalid, 255},
      {"no wait and an unknown option",
       {"--no-wait", "--nope"},
       files::complete,
       {},
       unknown_option,
       255},
      {"no wait while the game runs",
       {"-d", "-f", "--no-wait"},
       files::game_running,
       {},
       banner + game_running,
       255},
      {"help", {"-h"}, files::complete, {}, cat({banner, usage}), 0},
      {"long help",
       {"2", "--help"},
       files::complete,
       {},
       cat({banner, usage, long_options_text().c_str(), posix_places_text().c_str()}),
       0},
      {"version", {"--version"}, files::complete, {}, cat({banner, version_text}), 0},
      {"list", {"2", "--list"}, files::complete, {}, listed, 0},
      {"list without registry",
       {"--list"},
       files::no_registry,
       {},
       cat({banner, no_registry_error}),
       255},
      {"unknown long option", {"--nope"}, files::complete, {unknown_option}, unknown_option, 255},
      {"unknown long option and fast flag",
       {"2", "-f", "--nope"},
       files::complete,
       {unknown_option},
       unknown_option,
       255},
      {"invalid number", {"abc"}, files::complete, {invalid}, invalid, 255},
      {"invalid number and fast flag", {"abc", "-f"}, files::complete, {invalid}, invalid, 255},
      {"fast flag alone", {"-f"}, files::complete, {invalid}, invalid, 255},
      {"no General.con",
       {"2"},
       files::no_general_con,
       {start_without_general_con, start_without_general_con + no_general_con_error},
       start_without_general_con + no_general_con_error,
       255},
      {"no General.con and fast flag",
       {"2", "-f"},
       files::no_general_con,
       {cat({banner, no_general_con_error})},
       cat({banner, no_general_con_error}),
       255},
      {"no registry",
       {"2"},
       files::no_registry,
       {start_without_registry, start_without_registry + no_registry_error},
       start_without_registry + no_registry_error,
       255},
      {"no registry and fast flag",
       {"2", "-f"},
       files::no_registry,
       {cat({banner, no_registry_error})},
       cat({banner, no_registry_error}),
       255},
      // The default profile cannot be read: the run ends at once, nothing was touched.
      {"no Global.con",
       {"-d"},
       files::no_global_con,
       {start_without_global_con},
       start_without_global_con + no_global_con_error,
       255},
      {"no Global.con and fast flag",
       {"-d", "-f"},
       files::no_global_con,
       {},
       cat({banner, no_global_con_error}),
       255},
      {"game running",
       {"2"},
       files::game_running,
       {start, start + game_running},
       start + game_running,
       255},
      {"game running and fast flag",
       {"2", "-f"},
       files::game_running,
       {banner + game_running},
       banner + game_running,
       255},
      {"list while the game runs",
       {"--list"},
       files::game_running,
       {},
       list_head + "@NOTE@" + listed_profile,
       0},
  };
}

using RunWaits = suite_of<KeyWait, run_case>;

// `text` with each placeholder, "@PREFIX@" or another, replaced by its value.
std::string filled_in(std::string text,
                      std::initializer_list<std::pair<std::string, std::string>> values) {
  for (const auto& [placeholder, value] : values) {
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  }
  return text;
}

// A stand-in for the game in the test's prefix, shown in /proc before the tool is started.
class stand_in_for_game {
 public:
  explicit stand_in_for_game(const temp_prefix& prefix)
      : game_({stand_in_named(prefix.root() + "/bin", "BF2.exe")},
              {"WINEPREFIX=" + prefix.prefix()}) {
    if (!game_.shows_in_proc("BF2.exe")) throw std::runtime_error("the stand-in did not start");
  }
  std::string error() const { return game_running_text("BF2.exe", game_.pid()); }
  std::string note() const { return game_running_note("BF2.exe", game_.pid()); }

 private:
  stand_in_game game_;
};

TEST_P(RunWaits, WaitsForAKeyExactlyWhereItShould) {
  const run_case& c = GetParam();
  const bool has_general_con = c.setup != files::no_general_con;
  if (c.setup == files::no_general_con) std::remove(general_.c_str());
  if (c.setup == files::nothing_to_remove) write_file(general_, cleaned_text);
  const std::string at_start =
      c.setup == files::nothing_to_remove ? cleaned_text : general_con_text;
  if (c.setup == files::no_registry) std::remove((prefix_.prefix() + "/user.reg").c_str());
  if (c.setup == files::no_global_con) std::remove((prefix_.profiles() + "Global.con").c_str());
  std::optional<stand_in_for_game> game;
  if (c.setup == files::game_running) game.emplace(prefix_);
  const auto filled = [&](const std::string& text) {
    return filled_in(text, {{"@PREFIX@", prefix_.prefix()},
                            {"@GAME@", game ? game->error() : ""},
                            {"@NOTE@", game ? game->note() : ""}});
  };

  key_wait_run run(prefix_, c.args);
  const std::size_t banner_size = std::strlen(banner);
  // The output goes to a pipe: each wait shows on the terminal what it waits for.
  std::string prompts;
  for (const std::string& out_so_far : c.waits) {
    ASSERT_TRUE(run.waiting_for_key(filled(out_so_far)));
    const auto ends_with = [&](const std::string& end) {
      return out_so_far.size() >= end.size() &&
             out_so_far.compare(out_so_far.size() - end.size(), end.size(), end) == 0;
    };
    // The confirmation comes just after the banner: the terminal shows its line and question.
    prompts += ends_with(confirmation_text)              ? out_so_far.substr(banner_size)
               : ends_with(done) || ends_with(none_done) ? done_prompt
                                                         : failed_prompt;
    if (has_general_con) {
      const bool after_cleaning = out_so_far.find("Done!") != std::string::npos;
      EXPECT_EQ(read_file(general_), after_cleaning ? cleaned_text : at_start);
    }
    run.type("x");
  }
  // A wait the table does not list would keep the tool from ending here.
  ASSERT_TRUE(run.exits_with(c.status));
  EXPECT_EQ(run.out(), filled(c.out));
  EXPECT_EQ(run.shown_on_terminal(), on_screen(prompts));
  if (has_general_con) {
    const bool cleaned = c.out.find("Done!") != std::string::npos;
    EXPECT_EQ(read_file(general_), cleaned ? cleaned_text : at_start);
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunWaits, testing::ValuesIn(run_cases()), name_of<run_case>);

// A key typed ahead of a wait's question never answers it: the second of two keys typed at the
// confirmation is no answer to the final wait, which waits for a key of its own.
TEST_F(KeyWait, KeysTypedBeforeAWaitsQuestionNeverAnswerIt) {
  key_wait_run run(prefix_, {"2"});
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation})));
  run.type("xy");
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation, done})));
  EXPECT_EQ(run.shown_on_terminal(), on_screen(cat({confirmation, done_prompt})));
  run.type("x");
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

// With no prefix that holds the game, a player at the terminal learns it before any question,
// and the run waits for a key, so that a window opened for it stays readable.
TEST_F(KeyWait, GameInNoPrefixIsSaidAtOnceAndWaitedOn) {
  const std::string home = prefix_.root() + "/home";
  make_dirs(home);
  const std::string refused = banner + game_found_nowhere_text(home) + set_wineprefix;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"2"}, {"-d"}, {"2", "-f"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    launch how;
    how.env = {"HOME=" + home};
    key_wait_run run(prefix_, args, how);
    ASSERT_TRUE(run.waiting_for_key(refused));
    EXPECT_EQ(run.shown_on_terminal(), on_screen(failed_prompt));
    run.type("x");
    ASSERT_TRUE(run.exits_with(255));
    EXPECT_EQ(run.out(), refused);
  }
}

// The player may start the game while the tool waits at the confirmation: it is looked for only
// after the key.
TEST_F(KeyWait, GameStartedDuringTheConfirmationIsSeenBeforeAnythingIsTouched) {
  key_wait_run run(prefix_, {"2"});
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation})));
  const stand_in_for_game game(prefix_);
  run.type("x");

  const std::string refused = cat({banner, confirmation}) + game.error();
  ASSERT_TRUE(run.waiting_for_key(refused));
  EXPECT_EQ(read_file(general_), general_con_text);
  run.type("x");
  ASSERT_TRUE(run.exits_with(255));
  EXPECT_EQ(run.out(), refused);
  EXPECT_EQ(read_file(general_), general_con_text);
}

// Another program that holds General.con open for writing through the run, whose text has server
// lines: the run waits for it about a second, and where the player types, the screen says so
// once the wait can be seen, before the failure's question. Standard output keeps its classic
// text, and a run whose answers come from a pipe shows nothing of the wait.
TEST_F(KeyWait, WaitForAWriterIsSaidOnTheScreenWhereThePlayerTypes) {
  const std::string writer_wait = writer_wait_text;
  const struct {
    const char* what;
    input_from input;
    bool shown;
  } cases[] = {
      {"typed on the terminal", input_from::terminal, true},
      {"piped", input_from::closed_pipe, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* writer = std::fopen(general_.c_str(), "r+b");
    ASSERT_NE(writer, nullptr) << std::strerror(errno);
    launch how;
    how.input = c.input;
    key_wait_run run(prefix_, {"2", "-f"}, how);
    const std::string refused = cat({banner, general_con_being_written_text});
    const bool waits = run.waiting_for_key(refused);
    const std::string screen = run.shown_on_terminal();
    run.type("x");
    const bool exits = run.exits_with(255);
    std::fclose(writer);
    ASSERT_TRUE(waits);
    ASSERT_TRUE(exits);
    EXPECT_EQ(run.out(), refused);
    EXPECT_EQ(screen.find(on_screen(writer_wait)), c.shown ? 0 : std::string::npos) << screen;
    EXPECT_NE(screen.find(on_screen(failed_prompt)), std::string::npos) << screen;
    EXPECT_EQ(read_file(general_), general_con_text);
  }
}

// --- The terminal's settings ---------------------------------------------------------------------

struct terminal_case {
  const char* name;
  void (*adjust)(termios*);  // from the pty's own settings
};

using TerminalSettings = suite_of<KeyWait, terminal_case>;

TEST_P(TerminalSettings, AreRawDuringEachWaitAndRestoredExactlyAfterIt) {
  termios before = pseudo_terminal().settings();
  GetParam().adjust(&before);
  // Otherwise a restored terminal could not be told from one left raw.
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  ASSERT_NE(before.c_lflag & ISIG, 0u);
  ASSERT_NE(before.c_lflag & IEXTEN, 0u);
  ASSERT_NE(before.c_iflag & IXON, 0u);

  launch how;
  how.settings = &before;
  key_wait_run run(prefix_, {"2"}, how);
  for (const std::string& out_so_far :
       {cat({banner, confirmation}), cat({banner, confirmation, done})}) {
    ASSERT_TRUE(run.waiting_for_key(out_so_far));
    const termios during = run.settings();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << hex(during.c_lflag);
    EXPECT_EQ(during.c_iflag & IXON, 0u) << hex(during.c_iflag);
    EXPECT_EQ(during.c_cc[VMIN], 1);
    EXPECT_EQ(during.c_cc[VTIME], 0);
    run.type("x");
  }
  ASSERT_TRUE(run.exits_with(0));

  const termios after = run.settings();
  EXPECT_EQ(hex(after.c_lflag), hex(before.c_lflag));
  EXPECT_EQ(hex(after.c_iflag), hex(before.c_iflag));
  EXPECT_EQ(hex(after.c_oflag), hex(before.c_oflag));
  EXPECT_EQ(hex(after.c_cflag), hex(before.c_cflag));
  for (int i = 0; i < NCCS; ++i) {
    EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalSettings,
    testing::Values(terminal_case{"PtyDefaults", [](termios*) {}},
                    // A terminal some other program left odd: with VMIN and VTIME both 0 a read
                    // returns at once, so a wait that kept them would not wait at all.
                    terminal_case{"OddSettings",
                                  [](termios* settings) {
                                    settings->c_cc[VMIN] = 0;
                                    settings->c_cc[VTIME] = 0;
                                    settings->c_iflag |= IXANY | IUTF8;
                                    settings->c_iflag &= ~static_cast<tcflag_t>(ICRNL);
                                    settings->c_lflag &= ~static_cast<tcflag_t>(ECHOCTL | ECHOKE);
                                    settings->c_cc[VINTR] = 0x07;
                                  }}),
    name_of<terminal_case>);

// --- Which keys end a wait -----------------------------------------------------------------------

struct key_case {
  const char* name;
  const char* bytes;
};

struct stop_key_case {
  const char* name;
  std::string bytes;
  bool stops;                     // the key stops a program on this terminal
  void (*adjust)(termios*) = {};  // the terminal's settings, from the pty's own
};

using StopKey = suite_of<KeyWait, stop_key_case>;

// With the signal and flow-control keys of the terminal still on, these would kill or stop the
// tool, or be swallowed by the terminal and never end the wait. The keys that the terminal names
// for stopping a program say no at the confirmation: the run ends there, at once, having touched
// nothing. At the final wait every key just ends it.
TEST_P(StopKey, CancelsAtTheConfirmationAndEndsTheFinalWaitLikeAnyOtherKey) {
  const stop_key_case& c = GetParam();
  termios settings = pseudo_terminal().settings();
  if (c.adjust != nullptr) c.adjust(&settings);
  launch how;
  how.settings = &settings;
  {
    key_wait_run run(prefix_, {"2"}, how);
    ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation})));
    EXPECT_EQ(run.shown_on_terminal(), on_screen(confirmation));
    run.type(c.bytes);
    if (c.stops) {
      ASSERT_TRUE(run.exits_with(255)) << "the run waited again, or went ahead";
      EXPECT_EQ(run.out(), cat({banner, confirmation, cancelled}));
      // The output goes to a pipe here: the player reads the answer on the screen too.
      EXPECT_EQ(run.shown_on_terminal(), on_screen(cancelled));
      EXPECT_EQ(read_file(general_), general_con_text);
      EXPECT_EQ(std::filesystem::exists(general_ + ".tmp"), false);
    } else {
      ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation, done})));
      run.type("x");
      ASSERT_TRUE(run.exits_with(0));
      EXPECT_EQ(read_file(general_), cleaned_text) << "the cleaning did not go ahead";
    }
  }
  write_file(general_, general_con_text);
  key_wait_run run(prefix_, {"2"}, how);
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation})));
  run.type("x");
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation, done})));
  run.type(c.bytes);
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(run.out(), cat({banner, confirmation, done}));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

// With --keep-favourites the player reads, before the question, what goes and what stays, each
// kind with its count, and each verb as its count asks.
TEST_F(KeyWait, KeepingTheFavouritesTheConfirmationSaysWhatGoesAndWhatStays) {
  const std::string history = "GeneralSettings.addServerHistory \"10.0.0.1\" 29900 \"x\" 2\r\n";
  const std::string favourite = "GeneralSettings.addFavouriteServer \"10.0.0.2\" 29900 \"y\" 0\r\n";
  const struct {
    const char* what;
    std::string general_con;
    std::string said;
  } cases[] = {
      {"two go, one stays", general_con_text, kept_favourites_0002_text},
      {"one goes, two stay", history + favourite + favourite,
       profile_line("0002", true, "1 server in the history goes, 2 favourites stay.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(general_, c.general_con);
    const std::string question = c.said + keep_favourites_confirmation_text;
    key_wait_run run(prefix_, {"2", "--keep-favourites"});
    ASSERT_TRUE(run.waiting_for_key(cat({banner, question.c_str()})));
    run.type("\x03");
    ASSERT_TRUE(run.exits_with(255)) << "the run waited again, or went ahead";
    EXPECT_EQ(run.out(), cat({banner, question.c_str(), cancelled}));
    EXPECT_EQ(read_file(general_), c.general_con);
  }
}

// --undo asks as a cleaning does, with how many servers come back, and a key that stops a program
// says no there too: nothing is put back, and the kept servers stay.
TEST_F(KeyWait, UndoAsksHowManyComeBackAndAStopKeySaysNo) {
  const std::string kept = prefix_.profiles() + "0002/RemovedServers.txt";
  const std::string server = "GeneralSettings.addServerHistory \"10.0.0.1\" 29900 \"x\" 2\r\n";
  // The player types here, and so first reads which profile that is.
  const std::string asked =
      profile_line("0002", true, "1 server comes back.") + put_back_question_text(1);
  const char* const question = asked.c_str();
  write_file(kept, server);
  {
    key_wait_run run(prefix_, {"2", "--undo"}, launch{});
    ASSERT_TRUE(run.waiting_for_key(cat({banner, question})));
    run.type("\x03");
    ASSERT_TRUE(run.exits_with(255)) << "the run waited again, or went ahead";
    EXPECT_EQ(run.out(), cat({banner, question, put_back_cancelled_text}));
    EXPECT_EQ(read_file(general_), general_con_text);
    EXPECT_EQ(read_file(kept), server);
  }
  key_wait_run run(prefix_, {"2", "--undo"}, launch{});
  ASSERT_TRUE(run.waiting_for_key(cat({banner, question})));
  run.type("x");
  const std::string put_back = put_back_text(1);
  ASSERT_TRUE(run.waiting_for_key(cat({banner, question, put_back.c_str()})));
  run.type("x");
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(read_file(general_), general_con_text + server);
  EXPECT_FALSE(std::filesystem::exists(kept));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StopKey,
    testing::Values(
        stop_key_case{.name = "CtrlC", .bytes = "\x03", .stops = true},
        stop_key_case{.name = "CtrlZ", .bytes = "\x1a", .stops = true},
        stop_key_case{.name = "CtrlBackslash", .bytes = "\x1c", .stops = true},
        stop_key_case{.name = "CtrlS", .bytes = "\x13", .stops = false},
        stop_key_case{.name = "CtrlQ", .bytes = "\x11", .stops = false},
        // The terminal's own keys count, whatever they are.
        stop_key_case{.name = "InterruptMovedToCtrlG",
                      .bytes = "\x07",
                      .stops = true,
                      .adjust = [](termios* terminal) { terminal->c_cc[VINTR] = 0x07; }},
        stop_key_case{.name = "CtrlCOnceInterruptIsCtrlG",
                      .bytes = "\x03",
                      .stops = false,
                      .adjust = [](termios* terminal) { terminal->c_cc[VINTR] = 0x07; }},
        // A key switched off is no key at all: on Linux its slot holds the byte that Ctrl+Space
        // sends.
        stop_key_case{
            .name = "CtrlSpaceWithQuitSwitchedOff",
            .bytes = std::string(1, '\0'),
            .stops = false,
            .adjust = [](termios* terminal) { terminal->c_cc[VQUIT] = _POSIX_VDISABLE; }}),
    name_of<stop_key_case>);

using SequenceKey = suite_of<KeyWait, key_case>;

// The bytes of one key end one wait: what is left of them must not end the next.
TEST_P(SequenceKey, EndsOneWaitNotTwo) {
  key_wait_run run(prefix_, {"2"});
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation})));
  run.type(GetParam().bytes);
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation, done})));
  run.type(GetParam().bytes);
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(run.unread(), 0) << "the last wait left part of the key in the terminal";
  EXPECT_EQ(read_file(general_), cleaned_text);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SequenceKey,
    testing::Values(key_case{"Up", "\x1b[A"}, key_case{"F1", "\x1bOP"}, key_case{"F5", "\x1b[15~"},
                    key_case{"CtrlRight", "\x1b[1;5C"}, key_case{"LinuxConsoleF1", "\x1b[[A"},
                    key_case{"AltX", "\x1bx"}, key_case{"EscAlone", "\x1b"},
                    key_case{"UmlautU", "\xc3\xbc"}, key_case{"Euro", "\xe2\x82\xac"},
                    key_case{"Emoji", "\xf0\x9f\x98\x80"}, key_case{"AltUmlautU", "\x1b\xc3\xbc"},
                    // rxvt and its kin send Alt with a key as ESC before the key's own bytes.
                    key_case{"AltUpRxvt", "\x1b\x1b[A"}, key_case{"AltF5Rxvt", "\x1b\x1b[15~"}),
    name_of<key_case>);

// --- Standard input is not the keyboard ----------------------------------------------------------

struct input_case {
  const char* name;
  std::vector<std::string> args;
  input_from input;
  std::string piped;
  std::string out_at_confirmation;
};

using RedirectedInput = suite_of<KeyWait, input_case>;

TEST_P(RedirectedInput, DoesNotEndAWait) {
  const input_case& c = GetParam();
  launch how;
  how.input = c.input;
  how.piped = c.piped;
  key_wait_run run(prefix_, c.args, how);
  ASSERT_TRUE(run.waiting_for_key(c.out_at_confirmation));
  EXPECT_EQ(read_file(general_), general_con_text);
  // An answer from a script gets the classic question alone, and not on the screen.
  EXPECT_EQ(run.shown_on_terminal(), on_screen(classic_confirmation));
  run.type("x");
  ASSERT_TRUE(run.waiting_for_key(c.out_at_confirmation + done));
  run.type("x");
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RedirectedInput,
                         testing::Values(input_case{"PipeWithText",
                                                    {"2"},
                                                    input_from::open_pipe,
                                                    "x\ny\n",
                                                    cat({banner, classic_confirmation})},
                                         input_case{"PipeAtItsEnd",
                                                    {"2"},
                                                    input_from::closed_pipe,
                                                    "",
                                                    cat({banner, classic_confirmation})},
                                         input_case{"NoStandardInput",
                                                    {"2"},
                                                    input_from::nothing,
                                                    "",
                                                    cat({banner, classic_confirmation})},
                                         input_case{"AnswerAndMoreFromAPipe",
                                                    {},
                                                    input_from::closed_pipe,
                                                    "2\nx\ny\n",
                                                    cat({banner, prompt, classic_confirmation})},
                                         input_case{"AnswerFromAnOpenPipe",
                                                    {},
                                                    input_from::open_pipe,
                                                    "2\nx\n",
                                                    cat({banner, prompt, classic_confirmation})}),
                         name_of<input_case>);

// Without a controlling terminal every wait returns at once; standard input, here a terminal,
// is still not read for a key.
TEST_F(KeyWait, WithoutAControllingTerminalNeverWaits) {
  launch how;
  how.controlling_terminal = false;
  key_wait_run run(prefix_, {"2"}, how);
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(run.out(), cat({banner, confirmation, done}));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

// --- Job control ---------------------------------------------------------------------------------

// Bash, reading its command lines as a terminal gives them, without line editing of its own.
const std::vector<std::string> bash_command = {"/bin/bash", "--norc", "--noprofile", "--noediting",
                                               "-i"};

/// An interactive shell with job control on a pseudo-terminal of its own (terminal_run), as in a
/// terminal window: the test types its command lines and reads its screen. The shell edits no
/// lines, so that the screen holds the typed text as the terminal echoes it and the programs'
/// output, and nothing else. A shell still going at the end is hung up on, and its jobs with it.
/// `shell` is the shell's command line.
class shell_session : public terminal_run {
 public:
  explicit shell_session(const temp_prefix& prefix,
                         const std::vector<std::string>& shell = bash_command)
      : terminal_run(shell,
                     {"WINEPREFIX=" + prefix.prefix(), "HOME=/nonexistent", "PATH=/usr/bin:/bin",
                      "TERM=dumb", "PS1=$ "},
                     all_on_terminal(), take_default_signals) {}

  ~shell_session() { hang_up(); }  // the hangup ends the shell's jobs, stopped ones too

  shell_session(const shell_session&) = delete;
  shell_session& operator=(const shell_session&) = delete;

  /// Types a command line and its Enter.
  void run(const std::string& command) { type(command + "\n"); }

  /// Succeeds once the screen, from where the last success left it, shows `text`; `shown` gets
  /// what the screen showed up to its end.
  testing::AssertionResult shows(const std::string& text, std::string* shown = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::size_t at = std::string::npos;
    while ((at = screen().find(text, seen_)) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        return testing::AssertionFailure()
               << "the screen never showed " << testing::PrintToString(text) << "; it shows "
               << testing::PrintToString(screen().substr(seen_)) << jobs();
      }
      collect(10);
    }
    if (shown != nullptr) *shown = screen().substr(seen_, at + text.size() - seen_);
    seen_ = at + text.size();
    return testing::AssertionSuccess();
  }

  /// Succeeds once a job in the foreground sleeps on the terminal, set for one key, with no
  /// input left unread.
  testing::AssertionResult job_waits_for_key() {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const int slave = terminal().slave();
    for (;;) {
      const pid_t foreground = tcgetpgrp(terminal().master());
      termios now{};
      int unread = -1;
      if (foreground > 0 && foreground != pid() && tcgetattr(slave, &now) == 0 &&
          (now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && ioctl(slave, FIONREAD, &unread) == 0 &&
          unread == 0 && process_state(foreground) == 'S') {
        return testing::AssertionSuccess();
      }
      if (std::chrono::steady_clock::now() > deadline) {
        return testing::AssertionFailure()
               << "no job waited for a key; the screen shows "
               << testing::PrintToString(screen().substr(seen_)) << jobs();
      }
      collect(10);
    }
  }

  /// Sends `sig` to the job in the foreground, as the terminal sends SIGTSTP for Ctrl+Z where its
  /// signal keys are on.
  void signal_foreground_job(int sig) {
    const pid_t foreground = tcgetpgrp(terminal().master());
    ASSERT_GT(foreground, 0);
    ASSERT_NE(foreground, pid()) << "no job in the foreground";
    ASSERT_EQ(kill(-foreground, sig), 0) << std::strerror(errno);
  }

 private:
  static terminal_streams all_on_terminal() {
    terminal_streams streams;
    streams.output_on_terminal = true;
    streams.err = terminal_streams::errors::terminal;
    return streams;
  }

  // The shell's jobs as `ps` would show them: a job that the terminal stopped shows as "T".
  std::string jobs() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = read_file(entry.path().string() + "/stat");
      const std::size_t state_at = stat.rfind(')');
      if (state_at == std::string::npos) continue;
      std::istringstream fields(stat.substr(state_at + 2));
      char state = 0;
      long parent = 0;
      fields >> state >> parent;
      if (parent == pid()) text += "; job " + name + " in state " + state;
    }
    return text;
  }

  std::size_t seen_ = 0;
};

class JobControl : public KeyWait {
 protected:
  // The command line that runs the tool with `args`, then shows its exit status.
  static std::string tool_line(const std::string& args, const std::string& redirection = "") {
    return "'" + std::string(tool_path) + "' " + args + redirection + "; echo \"[exit $?]\"";
  }
};

// A launcher started with "&" runs in the background: a failure's wait must neither stop it
// (SIGTTOU for the terminal's settings, SIGTTIN for its read) nor hold it up.
TEST_F(JobControl, ABackgroundJobNeverWaitsAndIsNeverStopped) {
  std::remove(general_.c_str());
  shell_session shell(prefix_);
  ASSERT_TRUE(shell.shows("$ "));
  shell.run("'" + std::string(tool_path) + "' 2 -f & wait $!; echo \"[exit $?]\"; jobs -l");
  ASSERT_TRUE(shell.shows("jobs -l\r\n"));  // the command line's echo
  std::string shown;
  ASSERT_TRUE(shell.shows("[exit "));
  ASSERT_TRUE(shell.shows("]", &shown));
  EXPECT_EQ(shown, "255]") << "a job that the terminal stopped gives 128 and the signal's number";
  ASSERT_TRUE(shell.shows("$ ", &shown));
  EXPECT_EQ(shown.find("Stopped"), std::string::npos) << shown;
  // The confirmation too ends at once in the background: the cleaning goes ahead.
  write_file(general_, general_con_text);
  shell.run("'" + std::string(tool_path) + "' 2 & wait $!; echo \"[exit $?]\"");
  ASSERT_TRUE(shell.shows("[exit 0]"));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

struct foreground_case {
  const char* name;
  bool output_in_file;
  std::string at_confirmation;  // what the screen shows at each wait, after the command line
  std::string at_final_wait;
};

using ForegroundJob = suite_of<JobControl, foreground_case>;

// In a file, as when a launcher logs its scripts, the output stays as it was, and the player
// still sees each question; on the terminal, each text shows once. One key answers each wait.
TEST_P(ForegroundJob, ShowsEachWaitOnTheScreenAndEndsItWithOneKey) {
  const foreground_case& c = GetParam();
  const std::string log = prefix_.root() + "/log.txt";
  shell_session shell(prefix_);
  ASSERT_TRUE(shell.shows("$ "));
  shell.run(tool_line("2", c.output_in_file ? " > '" + log + "'" : ""));
  ASSERT_TRUE(shell.shows("[exit $?]\"\r\n"));  // the command line's echo
  std::string shown;
  for (const std::string& screen : {c.at_confirmation, c.at_final_wait}) {
    // The text first: the wait before it may still hold the terminal as a wait holds it, until
    // the key typed for it has reached the run.
    ASSERT_TRUE(shell.shows(screen, &shown));
    EXPECT_EQ(shown, screen);
    ASSERT_TRUE(shell.job_waits_for_key());
    shell.type("x");
  }
  ASSERT_TRUE(shell.shows("[exit 0]\r\n", &shown));
  EXPECT_EQ(shown, "[exit 0]\r\n") << "a key was echoed, or a text shown twice";
  if (c.output_in_file) {
    EXPECT_EQ(read_file(log), cat({banner, confirmation, done}));
  }
  EXPECT_EQ(read_file(general_), cleaned_text);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ForegroundJob,
    testing::Values(foreground_case{.name = "OutputInAFile",
                                    .output_in_file = true,
                                    .at_confirmation = on_screen(confirmation),
                                    .at_final_wait = on_screen(done_prompt)},
                    foreground_case{.name = "OutputOnTheTerminal",
                                    .output_in_file = false,
                                    .at_confirmation = on_screen(cat({banner, confirmation})),
                                    .at_final_wait = on_screen(cat({done, done_prompt}))}),
    name_of<foreground_case>);

// A launcher started with "&", its output in a log, while the player types to another program in
// the foreground: the run's waits neither show on the screen nor take or break up what is typed
// there. The run starts only once the line is half typed, at a word written to a pipe it reads.
TEST_F(JobControl, ABackgroundJobLeavesTheScreenAndTheTypingToTheForeground) {
  const std::string log = prefix_.root() + "/log.txt";
  const std::string start = prefix_.root() + "/start";
  ASSERT_EQ(mkfifo(start.c_str(), 0600), 0) << std::strerror(errno);
  // Open for reading too, so that neither this open nor the job's waits for the other.
  std::fstream starter(start, std::ios::in | std::ios::out);
  ASSERT_TRUE(starter.is_open()) << std::strerror(errno);
  shell_session shell(prefix_);
  ASSERT_TRUE(shell.shows("$ "));
  shell.run("(read -r word < '" + start + "'; " + tool_line("2", " > '" + log + "'") +
            ") & sed 's/^/[read] /;q'");
  ASSERT_TRUE(shell.shows("/;q'\r\n"));  // the command line's echo
  ASSERT_TRUE(shell.shows("[1] "));      // the job's number and process, once it has started
  ASSERT_TRUE(shell.shows("\r\n"));
  // Kept in the terminal's line until its end comes, whoever reads the terminal first.
  shell.type("half");
  ASSERT_TRUE(shell.shows("half"));
  ASSERT_TRUE(starter << "go\n" << std::flush);
  std::string shown;
  ASSERT_TRUE(shell.shows("[exit ", &shown));
  EXPECT_EQ(shown, "[exit ") << "the background run showed its waits";
  ASSERT_TRUE(shell.shows("]\r\n", &shown));
  EXPECT_EQ(shown, "0]\r\n");
  shell.type(" line\n");
  ASSERT_TRUE(shell.shows("[read] "));
  ASSERT_TRUE(shell.shows("\r\n", &shown));
  EXPECT_EQ(shown, "half line\r\n") << "the foreground program lost what was typed to it";
  EXPECT_EQ(read_file(log), cat({banner, confirmation, done}));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

struct shell_case {
  const char* name;
  std::vector<std::string> command;
};

using StoppedRun = suite_of<JobControl, shell_case>;

// A run stopped at its confirmation (Ctrl+Z is a key there: the stop comes from elsewhere, as
// `kill -TSTP` sends it) and sent on with "bg" goes on in the background: the read it was stopped
// in fails at once, and the run ends, instead of stopping again for touching the terminal. Bash
// puts its own terminal settings back when a job stops; dash leaves the run's, which the run then
// puts back from the background.
TEST_P(StoppedRun, AtItsConfirmationAndSentOnWithBgFinishes) {
  const std::vector<std::string>& command = GetParam().command;
  if (access(command.front().c_str(), X_OK) != 0) {
    GTEST_SKIP() << command.front() << " is not installed";
  }
  const std::string log = prefix_.root() + "/log.txt";
  shell_session shell(prefix_, command);
  ASSERT_TRUE(shell.shows("$ "));
  shell.run("'" + std::string(tool_path) + "' 2 > '" + log + "'");
  ASSERT_TRUE(shell.job_waits_for_key());
  ASSERT_TRUE(shell.shows(on_screen(confirmation)));
  shell.signal_foreground_job(SIGTSTP);
  ASSERT_TRUE(shell.shows("Stopped"));
  ASSERT_TRUE(shell.shows("$ "));
  EXPECT_EQ(read_file(general_), general_con_text);
  // `wait` also ends when the job stops again, with 128 and the signal's number. The words that
  // the status follows are split on the command line, whose echo, where the terminal echoes, is
  // then not taken for them.
  shell.run("bg; wait %1; echo \"[exit\" \"$?]\"");
  std::string shown;
  ASSERT_TRUE(shell.shows("[exit "));
  ASSERT_TRUE(shell.shows("]", &shown));
  EXPECT_EQ(shown, "0]") << "the run stopped again in the background";
  EXPECT_EQ(read_file(log), cat({banner, confirmation, done}));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

INSTANTIATE_TEST_SUITE_P(Shells, StoppedRun,
                         testing::Values(shell_case{"Bash", bash_command},
                                         shell_case{"Dash", {"/bin/dash", "-i"}}),
                         name_of<shell_case>);

// --- The prompt ----------------------------------------------------------------------------------

enum class answer_names { profile_0012, no_profile };

struct answer_case {
  const char* name;
  const char* typed;
  answer_names names;
};

using TypedAnswer = suite_of<KeyWait, answer_case>;

// The Enter that ends the answer is part of the answer's line, not a key for the confirmation;
// keys typed after it, before the question came, are discarded: only a key pressed after the
// question deletes. An answer that names no profile is refused, the profiles there are, named
// before the question, are named again after the error, and the run waits for a key.
TEST_P(TypedAnswer, IsFollowedByTheConfirmationWaitOrByTheErrorsWait) {
  const std::string general_12 = prefix_.write_general_con("0012", general_con_text);
  const std::string choices = cat({choice_of_0002, "  0012  (no Profile.con)\n"});
  const std::string asked = cat({banner}) + choices + prompt;
  key_wait_run run(prefix_, {});
  ASSERT_TRUE(run.waiting_for_line(asked));
  run.type(GetParam().typed);
  if (GetParam().names == answer_names::no_profile) {
    const std::string refused = asked + invalid_number + choices;
    ASSERT_TRUE(run.waiting_for_key(refused));
    run.type("x");
    ASSERT_TRUE(run.exits_with(255));
    EXPECT_EQ(run.out(), refused);
    EXPECT_EQ(read_file(general_), general_con_text);
    EXPECT_EQ(read_file(general_12), general_con_text);
    return;
  }
  const std::string confirmed =
      asked + profile_line("0012", false, "2 servers in the history and 1 favourite go.") +
      confirmation_text;
  ASSERT_TRUE(run.waiting_for_key(confirmed));
  EXPECT_EQ(read_file(general_12), general_con_text);
  run.type("x");
  ASSERT_TRUE(run.waiting_for_key(confirmed + done));
  run.type("x");
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(read_file(general_12), cleaned_text);
  EXPECT_EQ(read_file(general_), general_con_text) << "the wrong profile was cleaned";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TypedAnswer,
    testing::Values(answer_case{"Return", "12\r", answer_names::profile_0012},
                    answer_case{"LineFeed", "12\n", answer_names::profile_0012},
                    answer_case{"BlanksBefore", "  12\r", answer_names::profile_0012},
                    answer_case{"EmptyLinesBefore", "\r\r12\r", answer_names::profile_0012},
                    answer_case{"EnterTypedAhead", "12\r\r", answer_names::profile_0012},
                    answer_case{"KeysTypedAhead", "12\rxy", answer_names::profile_0012},
                    answer_case{"CursorKeyTypedAhead", "12\r\x1b[A", answer_names::profile_0012},
                    answer_case{"NotANumber", "abc\r", answer_names::no_profile},
                    answer_case{"FastFlag", "-f\r", answer_names::no_profile},
                    answer_case{"EndOfInput", "\x04", answer_names::no_profile}),
    name_of<answer_case>);

// What the run shows at one of its waits for the player, and what the player then types.
struct prompt_step {
  std::string out;     // the whole standard output (on the terminal: the whole screen) so far
  std::string screen;  // with the output elsewhere: what the terminal shows since the last step
  std::string typed;
};

struct prompt_case {
  const char* name;
  bool output_on_terminal;
  bool profiles_found;             // false: the prefix has no registry, and so no profiles folder
  std::vector<prompt_step> steps;  // the prompt first, then each key wait
  int status;
};

using PromptScreen = suite_of<KeyWait, prompt_case>;

// The player at the keyboard reads the profiles there are, and the question, where they look:
// on the terminal also when the output goes to a file or a pipe, and only once when it goes to
// the terminal. Without a profiles folder the question comes alone, and the failure is reported
// where it always was, after the confirmation.
TEST_P(PromptScreen, ShowsTheProfilesAndTheQuestionWhereThePlayerLooks) {
  const prompt_case& c = GetParam();
  if (!c.profiles_found) std::remove((prefix_.prefix() + "/user.reg").c_str());
  launch how;
  how.output_on_terminal = c.output_on_terminal;
  key_wait_run run(prefix_, {}, how);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const prompt_step& step = c.steps[i];
    const std::string out = filled_in(step.out, {{"@PREFIX@", prefix_.prefix()}});
    const testing::AssertionResult waiting =
        i == 0 ? run.waiting_for_line(out) : run.waiting_for_key(out);
    ASSERT_TRUE(waiting);
    if (!c.output_on_terminal) {
      EXPECT_EQ(run.shown_on_terminal(), step.screen);
    }
    run.type(step.typed);
  }
  ASSERT_TRUE(run.exits_with(c.status));
  EXPECT_EQ(read_file(general_), c.status == 0 ? cleaned_text : general_con_text);
}

std::vector<prompt_case> prompt_cases() {
  const std::string asked = cat({banner, choice_of_0002, prompt});
  const std::string echo = "2\r\n";
  const std::string seen = on_screen(asked);
  const std::string classic = cat({banner, prompt});
  const std::string unfound = cat({profiles_folder_unfound_0002_text, confirmation_text});
  return {
      {"output in a pipe",
       false,
       true,
       {{asked, on_screen(cat({choice_of_0002, prompt})), "2\r"},
        {asked + confirmation, echo + on_screen(confirmation), "x"},
        {asked + confirmation + done, on_screen(done_prompt), "x"}},
       0},
      {"output on the terminal",
       true,
       true,
       {{seen, "", "2\r"},
        {seen + echo + on_screen(confirmation), "", "x"},
        {seen + echo + on_screen(cat({confirmation, done, done_prompt})), "", "x"}},
       0},
      {"no profiles folder",
       false,
       false,
       {{classic, on_screen(prompt), "2\r"},
        {classic + unfound, echo + on_screen(unfound), "x"},
        {classic + unfound + no_registry_error, on_screen(failed_prompt), "x"}},
       255},
  };
}

INSTANTIATE_TEST_SUITE_P(Outputs, PromptScreen, testing::ValuesIn(prompt_cases()),
                         name_of<prompt_case>);

// The run of a player who keeps the output in a file, `quorvane > log.txt` in a terminal window:
// the profiles and the question show on the screen, the file gets the same text as the terminal
// would, and one key answers each wait.
TEST_F(JobControl, PromptWithTheOutputInAFileAsksOnTheScreen) {
  const std::string log = prefix_.root() + "/log.txt";
  shell_session shell(prefix_);
  ASSERT_TRUE(shell.shows("$ "));
  shell.run(tool_line("", " > '" + log + "'"));
  ASSERT_TRUE(shell.shows("[exit $?]\"\r\n"));  // the command line's echo
  std::string shown;
  const std::string asked = on_screen(cat({choice_of_0002, prompt}));
  ASSERT_TRUE(shell.shows(asked, &shown));
  EXPECT_EQ(shown, asked);
  shell.type("2\r");
  for (const std::string& screen : {"2\r\n" + on_screen(confirmation), on_screen(done_prompt)}) {
    // The wait's text first: before it shows, the last wait may still be ending.
    ASSERT_TRUE(shell.shows(screen, &shown));
    EXPECT_EQ(shown, screen);
    ASSERT_TRUE(shell.job_waits_for_key());
    shell.type("x");
  }
  ASSERT_TRUE(shell.shows("[exit 0]\r\n", &shown));
  EXPECT_EQ(shown, "[exit 0]\r\n");
  EXPECT_EQ(read_file(log), cat({banner, choice_of_0002, prompt, confirmation, done}));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

// --- A terminal that goes away -------------------------------------------------------------------

struct hangup_case {
  const char* name;
  bool at_final_wait;
};

using HangUp = suite_of<KeyWait, hangup_case>;

// The hangup signal is ignored here, as under nohup, so that the failed read itself is what the
// tool meets: the wait returns and the run goes on to its end instead of spinning or hanging.
TEST_P(HangUp, EndsTheWaitAndTheRunGoesOn) {
  launch how;
  how.ignore_hangup = true;
  key_wait_run run(prefix_, {"2"}, how);
  ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation})));
  if (GetParam().at_final_wait) {
    run.type("x");
    ASSERT_TRUE(run.waiting_for_key(cat({banner, confirmation, done})));
  }
  run.hang_up();
  ASSERT_TRUE(run.exits_with(0));
  EXPECT_EQ(run.out(), cat({banner, confirmation, done}));
  EXPECT_EQ(read_file(general_), cleaned_text);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, HangUp,
    testing::Values(hangup_case{.name = "AtTheConfirmation", .at_final_wait = false},
                    hangup_case{.name = "AtTheFinalWait", .at_final_wait = true}),
    name_of<hangup_case>);

}  // namespace
