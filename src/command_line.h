// What the player asked for on the command line: the classic arguments (a profile number or the
// default-flag, the fast-flag, the help switches) and the long options, which begin with "--".
//
// Every argument that begins with "--" is a long option and is taken out wherever it stands. The
// classic rules then read what remains as if the long options had never been there: its first
// argument is a help switch, the default-flag or a profile number, and "-f" counts only as the
// second of exactly two. When several things are asked at once, an unknown long option wins, then
// --help, then --version, then --list, and only then the classic arguments: a run never cleans a
// profile alongside a long option that prints something. --keep-favourites changes only what a
// cleaning removes, and --no-wait only that the run never waits for a key. --undo makes the run
// on the profile that the classic arguments name put its removed servers back instead of
// cleaning it (and --keep-favourites then changes nothing).
#ifndef QUORVANE_COMMAND_LINE_H_
#define QUORVANE_COMMAND_LINE_H_

#include <cstddef>
#include <span>

/// What the run does, as the command line decides it.
enum class run_kind {
  ask_profile,      // no classic argument: the profile number is asked for
  clean,            // a valid profile number or the default-flag
  usage,            // a help switch first: the classic usage text
  invalid_profile,  // the first classic argument is no valid profile number
  unknown_option,   // a long option the tool does not know
  help,             // --help
  version,          // --version
  list,             // --list
};

struct command_line {
  run_kind run = run_kind::ask_profile;
  int profile_number = 0;                // for clean without use_default: 1 to 999
  bool use_default = false;              // "-d" or "-def" first
  bool fast = false;                     // "-f" as the second of exactly two classic arguments
  const char* unknown_option = nullptr;  // the first unknown long option, in argv

  // The long options given; `run` says what they make of the run.
  bool help = false;
  bool version = false;
  bool list = false;
  bool keep_favourites = false;  // a cleaning removes the history lines only
  bool no_wait = false;          // no key wait at all: no confirmation, none after the run
  bool undo = false;             // the profile's removed servers are put back, not cleaned
};

/// One long option: its name with its dashes, its one line in the help, and the flag it sets.
struct long_option {
  const char* name;
  const char* description;
  bool command_line::*given;
};

/// Every long option the tool knows, in the order the help lists them.
extern const std::span<const long_option> long_options;

/// Reads `argv[1]` to `argv[argc - 1]` by the rules above; the result points into `argv`. Prints
/// nothing and reads nothing else.
command_line read_command_line(int argc, const char* const* argv);

/// The classic usage text, nine lines.
void print_usage();

/// The usage text, then the long options one a line, then where the profiles are looked for.
void print_help();

/// The program's name and version, and its licence's name.
void print_version();

/// The most characters of an unknown long option that its "Error! " text shows: about what one
/// line of a terminal holds, whatever length of argument the system passes.
inline constexpr std::size_t option_shown_length = 64;

/// The "Error! " text for an unknown long option: it names the option as shown_text shows a text
/// (printable.h): control characters and broken UTF-8 as '?', cut after option_shown_length
/// characters and marked so; then it points to --help.
void print_unknown_option(const char* option);

#endif  // QUORVANE_COMMAND_LINE_H_
