// What the end-to-end tests share: a temporary Wine prefix laid out as `wineboot` makes one, with
// the game's profiles folder in it, and a way to run the built tool against it.
#ifndef QUORVANE_TESTS_TOOL_RUNNER_H_
#define QUORVANE_TESTS_TOOL_RUNNER_H_

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_texts.h"
#include "wine_prefix_sample.h"
#include "wine_prefixes.h"

/// The tool under test, as built.
extern const char* const tool_path;
/// A shared library that makes one named system call fail (see fail_calls.cc).
extern const char* const fail_calls_library;

/// Reads or writes a whole file as bytes; read_file gives "" for a missing file.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

/// The state letter of the process `pid` as /proc/<pid>/stat gives it ('R', 'S', 'T', 'Z', ...),
/// or '?' when it cannot be read.
char process_state(pid_t pid);
void make_dirs(const std::string& path);

/// Everything below a folder, by path relative to it: folders, links with their targets, files
/// with their bytes. Comparing two of these shows any file that changed, appeared or went.
using tree = std::map<std::string, std::string>;
tree snapshot(const std::string& root);
/// The regular files below `root` (a folder's path without a final '/'), by path relative to it,
/// in the order of their names: what a package installed there.
std::vector<std::string> regular_files(const std::string& root);

/// A temporary folder with a Wine prefix in it, laid out by make_wine_prefix
/// (wine_prefix_sample.h) in its folder "prefix", removed with everything in it at the end. The
/// registry names C:\users\bob\Documents as the documents folder unless set otherwise.
class temp_prefix {
 public:
  temp_prefix();
  temp_prefix(const temp_prefix&) = delete;
  temp_prefix& operator=(const temp_prefix&) = delete;

  const std::string& root() const { return root_; }          // the temporary folder
  const std::string& prefix() const { return prefix_; }      // root/prefix, for WINEPREFIX
  const std::string& profiles() const { return profiles_; }  // ends with '/'

  /// Replaces user.reg with a registry whose Shell Folders key holds `value_line` (such as
  /// "\"Personal\"=\"C:\\\\users\\\\bob\\\\Documents\""), or no such key when it is empty.
  void set_registry_value(const std::string& value_line);

  /// profiles()/<name>/General.con, with its folder made, and written when `content` is given.
  std::string general_con(const std::string& name) const;
  std::string write_general_con(const std::string& name, const std::string& content) const;

 private:
  temp_dir dir_;
  std::string root_;
  std::string prefix_;
  std::string profiles_;
};

/// A copy of the tool, as built, in a temporary folder of its own beside those of temp_prefix,
/// removed at the end. The folder and the copy are open to every user, so that a run as another
/// user can start it wherever the build lies: below root's home, or a folder from `mktemp -d`,
/// which no other user may enter.
class tool_copy {
 public:
  tool_copy();
  tool_copy(const tool_copy&) = delete;
  tool_copy& operator=(const tool_copy&) = delete;

  const std::string& path() const { return path_; }

 private:
  temp_dir dir_;
  std::string path_;
};

/// Why the user `uid`, in the group `gid` alone, cannot reach `path`, as the system judges it
/// for that user: the first folder on the way to it that the user may not enter, or `path`
/// itself when the user may not run or enter it. "" when the user can reach it, and when this
/// process cannot become that user to find out (a run as that user then says so itself).
std::string closed_to(uid_t uid, gid_t gid, const std::string& path);

struct tool_run {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out;  // everything it wrote to standard output
  std::string err;  // and to standard error
};

/// Starts `argv` (a program's path and its arguments) in a child process whose environment holds
/// only `env` ("NAME=value" entries). `set_up` runs in the child just before the exec, to give it
/// its session, descriptors and signals; only async-signal-safe calls belong there. The child
/// exits with 127 when the program cannot be started. Returns the child's process id.
pid_t start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::function<void()>& set_up);

/// Runs `argv` (a program's path and its arguments) as run_tool runs the tool.
tool_run run_program(const std::vector<std::string>& argv, const std::string& input,
                     const std::vector<std::string>& env,
                     const std::function<void()>& in_child = nullptr);

/// Runs the tool with `args` (after its own name) and `input` on standard input, in a new
/// session without a controlling terminal, so that every key wait returns at once. The
/// environment holds only `env` ("NAME=value" entries). `in_child` runs in the child just before
/// the tool starts (to drop privileges or set limits).
tool_run run_tool(const std::vector<std::string>& args, const std::string& input,
                  const std::vector<std::string>& env,
                  const std::function<void()>& in_child = nullptr);

/// A new pseudo-terminal, closed at the end: its master, the keyboard and the screen, whose reads
/// never block, and its slave, the terminal that a run is given. Both lie above the standard
/// descriptors and are closed on exec, so that a test that runs with standard input closed (as in
/// CI) never hands them to a run as 0, 1 or 2 by chance. Throws std::runtime_error, saying why,
/// when the system gives none.
class pseudo_terminal {
 public:
  pseudo_terminal();
  ~pseudo_terminal();
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  int master() const { return master_; }  // -1 once hung up
  int slave() const { return slave_; }    // -1 once left to a run

  /// The terminal's settings now, as tcgetattr gives them; a new terminal's at first.
  termios settings() const;

  /// Closes the master, as when the terminal window is closed: the terminal hangs up.
  void hang_up();

  /// Closes this process's slave once a run has its own, so that the master reads the end (EIO)
  /// when the run and every program it started have closed the terminal.
  void leave_to_run();

  /// In a child about to run a program: a new session whose controlling terminal this is. Ends
  /// the child with status 126 when the system refuses. Only async-signal-safe calls.
  void become_controlling_terminal() const;

 private:
  int master_ = -1;
  int slave_ = -1;
};

/// A keyboard on standard input, for a run that reads no answer: `in_child()`, given to run_tool,
/// puts a pseudo-terminal on the tool's standard input, so that the run takes it for a player's
/// keyboard. Nothing is ever typed there, and the run still has no controlling terminal, so every
/// key wait returns at once.
class typed_input {
 public:
  std::function<void()> in_child() const;

 private:
  pseudo_terminal terminal_;
};

/// Where a run on a terminal (terminal_run) has its standard streams.
struct terminal_streams {
  enum class input {
    terminal,     // standard input is the terminal
    open_pipe,    // a pipe holding `piped`, its writer kept open: more may come
    closed_pipe,  // a pipe holding `piped`, then its end
    nothing,      // standard input closed
  };
  enum class errors {
    pipe,         // a pipe of its own, read into err()
    terminal,     // the terminal
    with_output,  // the pipe of standard output, as with "> out.txt 2>&1"
  };
  input in = input::terminal;
  std::string piped;  // small enough for a pipe's buffer: it is all there before the run starts
  bool output_on_terminal = false;  // standard output the terminal, not a pipe
  errors err = errors::pipe;
  bool controlling_terminal = true;  // else a new session without one
  /// The terminal's settings before the run, when not a new terminal's.
  const termios* settings = nullptr;
  /// This process keeps the terminal's slave, to look at its settings and input queue; without,
  /// it is left to the run alone.
  bool keep_slave = true;
};

/// One run of a program where a person answers: on a pseudo-terminal of its own, its standard
/// streams as `streams` says, with only `env` in its environment. The test types on the keyboard
/// (the master) and takes in what the run writes, to standard output, to standard error and on the
/// screen, without ever blocking. How a test tells that the run waits for a key is the platform's:
/// the key waits watch the process and the terminal's settings (key_wait_test.cc), the Windows
/// tests the console that Wine makes on the terminal (quorvane_exe_test.cc). A run still going at
/// the end is killed.
class terminal_run {
 public:
  /// `in_child` runs in the child after its streams are in place, just before the exec (only
  /// async-signal-safe calls).
  terminal_run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const terminal_streams& streams, const std::function<void()>& in_child = nullptr);
  ~terminal_run();
  terminal_run(const terminal_run&) = delete;
  terminal_run& operator=(const terminal_run&) = delete;

  /// Types `bytes` on the keyboard, in one write as a terminal sends the bytes of one key.
  void type(const std::string& bytes);

  /// Closes the master side, as when the terminal window is closed: the terminal hangs up.
  void hang_up();

  /// Takes in what the run has written, waiting up to `timeout_ms` for the first of it; whether
  /// the screen grew.
  bool collect(int timeout_ms);

  /// Whether the run has ended (and is reaped); its wait status is then status().
  bool ended();
  /// Waits up to `patience` for the run to end by itself (with `output_complete`, also for its
  /// standard output and error to be closed), taking in everything; whether it did.
  bool ends_within(std::chrono::milliseconds patience, bool output_complete);

  /// What has come through the pipe of standard output so far ("" with the output on the
  /// terminal).
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  /// What has appeared on the terminal's screen so far (echo included).
  const std::string& screen() const { return screen_; }
  int status() const { return status_; }  // as waitpid gives it, once ended
  pid_t pid() const { return pid_; }
  const pseudo_terminal& terminal() const { return terminal_; }

  /// What has appeared on the screen since the last call, up to now: a marker that this process
  /// writes to the terminal shows where now is, and leaves the screen again (needs the slave).
  /// Adds a failure and gives what came when the marker does not show within `patience`.
  std::string newly_shown(std::chrono::milliseconds patience);

  /// The run's standard output, error and screen so far and, once it has ended, how it ended.
  std::string outcome() const;

 private:
  pseudo_terminal terminal_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int input_ = -1;  // the writer of an open pipe on standard input
  bool reaped_ = false;
  int status_ = 0;
  std::string out_;
  std::string err_;
  std::string screen_;
  std::size_t looked_at_ = 0;  // how much of the screen newly_shown gave
};

/// Standard output that takes no text, as the tool may meet it: `set_up`, run in the child as
/// run_program's `in_child`, puts a full disk or a pipe whose reader has gone in its place, and
/// gives SIGPIPE back the default action that a shell leaves a program (the suites ignore it).
struct broken_output {
  const char* what;
  void (*set_up)();
  const char* reason;      // as strerror words it on Linux
  bool ends_classic_runs;  // on POSIX systems, by SIGPIPE at their first write
};
extern const broken_output broken_outputs[2];

/// The code blocks of the section "Clean before every game" of the README at `readme`, in their
/// order, each with its final line end: the launchers' recipes.
std::vector<std::string> launcher_recipes(const std::string& readme);

/// A process that stands in for the running game while this object lives: `argv` started with only
/// `env` in its environment, its standard input a pipe held open here and its standard output a
/// pipe that first_line reads. It must end when its input ends, so that it never outlives the
/// test, however the test ends; the system also kills it when the test's process ends. At the end
/// its input is closed and it is reaped once it has ended, or killed after a minute.
class stand_in_game {
 public:
  stand_in_game(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~stand_in_game();
  stand_in_game(const stand_in_game&) = delete;
  stand_in_game& operator=(const stand_in_game&) = delete;

  pid_t pid() const { return pid_; }

  /// Waits until /proc shows the process under `name` with the environment it was given (the
  /// system sets both while it starts the program); fails when it ends first or a minute passes.
  testing::AssertionResult shows_in_proc(const std::string& name) const;

  /// Waits for the first line of its standard output and returns it without its LF; "" when it
  /// ends first or a minute passes.
  std::string first_line();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string environment_;  // as /proc/<pid>/environ holds it
};

/// A link named `name` in `folder` (made when missing) to a program that reads its input to the
/// end and writes nothing else, /bin/cat: run through the link, the process has `name` as its
/// name in /proc. Returns the link's path.
std::string stand_in_named(const std::string& folder, const std::string& name);

/// What --help prints last on Linux: where the profiles are looked for, each row one of the
/// tool's launchers' places (the other texts are in tool_texts.h).
std::string posix_places_text();
/// A launcher's place as the help and the manual page name it: "~/Games/*",
/// "~/.steam/steam/steamapps/compatdata/*/pfx".
std::string launcher_place_pattern(const launcher_place& place);

/// The e-mail address and the password in every Profile.con the list tests write, which no
/// output may ever hold.
extern const char* const player_email;
extern const char* const player_password;

/// Lays out several profiles in `profiles` (ending with '/'), as players have them: Global.con
/// naming 0001; 0000 without Profile.con; 0001 and the others with the player's e-mail address
/// and password beside the name; 0002 without General.con; 0003 with a General.con of 50 MB;
/// 0004 whose name holds control bytes; and folders of other lengths, which are no profiles.
/// Returns the lines --list prints for them, after its header.
std::string lay_out_listed_profiles(const std::string& profiles);

/// Lays out profiles in `profiles` whose Profile.con is bad in each of the ways a list must
/// survive: a missing quote, a name of 1 MB, bytes that are no UTF-8, a folder in its place,
/// and `with_fifo`, a FIFO in its place and in General.con's. Returns the lines --list prints.
std::string lay_out_bad_profile_files(const std::string& profiles, bool with_fifo);

/// General.con as the game writes it (tests/fixtures/General.con), in its three parts: the
/// settings before the server lines, the server lines (a favourite, then two of the history), and
/// the settings after them; each line without its CR LF. A test that needs another profile builds
/// it from these.
struct game_general_con_lines {
  std::vector<std::string> head;
  std::vector<std::string> servers;
  std::vector<std::string> tail;
  std::string text() const;     // the whole file, as the game wrote it
  std::string cleaned() const;  // what a cleaning leaves of it: the settings alone
};
const game_general_con_lines& fixture_general_con();

#endif  // QUORVANE_TESTS_TOOL_RUNNER_H_
