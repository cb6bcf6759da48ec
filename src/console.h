// The run's side of the terminal or console window, which differs between Windows and the POSIX
// systems: how the arguments arrive, how a text with a path or a name
// reaches the console, what a write to a closed pipe does, how one key press is waited for, and
// where a question shows that the player is to answer.
// console-posix.cc and console-win32.cc (with win32_console_keys) implement this header; only the
// files whose names end in -posix or -win32 include a system header of their platform.
#ifndef QUORVANE_CONSOLE_H_
#define QUORVANE_CONSOLE_H_

#include <cstdio>
#include <string_view>

/// The run's arguments as UTF-8 texts, `argv[0]` first and a null pointer after the last, for
/// main's `argc` and `argv`; `*argc` becomes their number, and they last as long as the process.
/// On POSIX systems they are `argv` itself, whose bytes the tool takes as they come. On Windows,
/// where `argv` holds them in the ANSI code page, which lacks most of the world's letters, they
/// are read again as wide text, split by the same rules, and turned into UTF-8 once; a lone
/// surrogate becomes U+FFFD. When that fails (memory runs out), they are `argv` as it is.
const char* const* arguments_in_utf8(int* argc, char** argv);

/// Writes `text`, which may hold a path or a name in UTF-8, to `stream` (standard output or
/// standard error) as it is, after what is buffered there. On a Windows console its characters
/// show as they are, whatever the console's code page; to a file or a pipe, and on POSIX systems,
/// its bytes go out unchanged. Texts from outside the tool go through print_printable
/// (printable.h), which ends here.
void print_text(std::string_view text, std::FILE* stream = stdout);

/// The errno of the last write to standard output that failed, for its report: errno itself, but
/// EPIPE on Windows for a pipe whose reader has gone, which its C library reports as EINVAL.
int write_error();

/// From now on, a write to a pipe whose reading end is closed fails (errno EPIPE) as any failed
/// write does, and the run goes on to report it. On POSIX systems the process would otherwise be
/// ended by SIGPIPE, silently; on Windows such a write always just fails.
void fail_writes_to_closed_pipes();

/// What the key that ended a wait says: the keys that stop a program say stop; every other key,
/// and a wait that returns at once, go ahead.
enum class key_answer { go_ahead, stop };

/// Waits for one key press on the console keyboard, read directly and never through standard
/// input, without echo and without Enter, for a key pressed from now on: keys typed before, and
/// waiting unread, are discarded first, so that a key typed ahead never answers a question it
/// came before. Standard output is flushed first. The keys that stop a program are keys here, and
/// return key_answer::stop: on a POSIX terminal the ones that its own settings name for an
/// interrupt, a suspend and a quit (c_cc[VINTR], [VSUSP], [VQUIT]: Ctrl+C, Ctrl+Z and Ctrl+\ as
/// terminals come), on a console Ctrl+C and Ctrl+Break, which a handler takes during the wait, so
/// that it ends the wait and never the run. Shift, Ctrl, Alt and the lock keys alone are not keys.
/// On a POSIX terminal a key that sends a sequence of bytes (a cursor key, a non-ASCII letter)
/// ends one wait. On Windows a key that gives two codes (a function or cursor key, see
/// win32_console_keys.h) ends this wait with its first code, and its second one ends the next
/// wait at once. Returns at once when there is no console to read or reading it fails, and
/// wherever no key can come:
/// - on POSIX systems, when the run is not in the foreground of its terminal (a background job):
///   it is then never stopped for touching the terminal;
/// - under Wine, when standard input is not the console and the console is the one Wine made for
///   a Unix terminal, which then has no keyboard. On Windows itself, and in a console window of
///   Wine's own, the wait reads the console whatever standard input is.
///
/// `prompt` tells the player what the key is for, in a line or two, and standard output holds
/// none of it. It is written where the key is pressed before the wait, as a password prompt is:
/// to the POSIX terminal, to the Windows console (CONOUT$), when standard output does not show
/// there (it goes to a file or a pipe), and also when it does, where a player answers
/// (answer_is_typed). Standard output gets nothing from the wait, and a wait that returns at once
/// shows nothing.
key_answer wait_for_key(std::string_view prompt);

/// Waits as wait_for_key does, for the answer to `question`, which standard output holds already:
/// it is written where the key is pressed only when standard output does not show there.
key_answer wait_for_answer(std::string_view question);

/// Whether the answer that standard input brings is typed by a player: standard input is a
/// terminal (POSIX) or a console (Windows), not a file or a pipe that a script fills.
bool answer_is_typed();

/// Prints `question`, which asks the player for an answer on standard input or tells what to
/// answer, on standard output as print_text does. When the answer is typed on the controlling
/// terminal (POSIX; in its foreground) or the console (Windows), and standard output does not
/// show there, `question` is also written there, as wait_for_key writes its prompt; shown on the
/// terminal or console already, it is not shown twice.
void show_question(std::string_view question);

/// Prints `text`, a reply to a key the player pressed at a wait, on standard output as print_text
/// does, and also where the key was pressed when standard output does not show there, as
/// wait_for_answer shows its question.
void tell_at_keyboard(std::string_view text);

/// Shows `text`, a note about what the run is doing, where the player types, when the answers are
/// typed there (answer_is_typed): on the controlling terminal (POSIX; in its foreground) or the
/// console (Windows), also where standard output shows, and never in standard output, whose bytes
/// stay as they are. Nothing is shown when no player is there.
void show_on_screen(std::string_view text);

#endif  // QUORVANE_CONSOLE_H_
