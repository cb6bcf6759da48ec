// Quorvane: removes the favourite-server and server-history lines from one Battlefield 2
// profile's General.con and keeps everything else.
//
// A run, in order: the banner; the command line (the help and version texts end the run there);
// where the game is (on Linux, the Wine prefix); for --list the profiles folder and its list (of
// every prefix, when the game is in several, which a cleaning refuses), and the end of the run,
// without a key wait; the profile from the command line or the prompt;
// the confirmation (unless "-f"); the profiles folder; the default profile from Global.con
// ("-d"); the look for the running game, which refuses the cleaning while it runs; the cleaning;
// the final key wait (unless "-f"). With --undo the run puts the profile's removed servers back in
// place of the cleaning, and its confirmation, which says how many come back, comes once the
// profile's folder is known, just before the look for the game. Where a player answers (console.h,
// answer_is_typed), a game found nowhere ends the run before anything is asked, and the
// confirmation first names the profile and what goes; a key that stops a program says no to it, and
// the run ends there. Every failure prints its own "Error! " text and ends the run with -1 through
// end_failed_run, beside which the rule of the failure's wait stands; a wait holds only where a
// player can answer it (console.h). With --no-wait no key is ever waited for, neither asked before
// nor after the run: a launcher that runs the tool before the game, and keeps its texts in a log,
// is never held up by a key that nobody sees asked for. The help, the version and the list also
// fail, with one line on standard error, when their text cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ascii.h"
#include "command_line.h"
#include "console.h"
#include "default_profile.h"
#include "files.h"
#include "game_location.h"
#include "game_names.h"
#include "general_con.h"
#include "profile.h"
#include "profile_list.h"
#include "profile_number.h"
#include "profile_paths.h"
#include "put_back.h"
#include "running_game.h"
#include "status.h"

namespace {

// Classic text, kept byte for byte, as are the prompt, the confirmation and the invalid number's
// text below, each marked so: players' scripts compare them.
void print_banner() {
  std::printf("%s Quorvane v" QUORVANE_VERSION "\n", game_name);
  std::printf("Server list cleaner for %s profiles\n", game_name);
  std::printf("-------------------------------\n\n");
}

// The prompt's answer: a profile number is a few characters, and a longer word is cut.
constexpr std::size_t answer_size = 52;

// Reads one word from standard input into `answer`, white space and empty lines before it
// skipped. A word too long for the buffer is cut; the rest of the line stays unread. False when
// the input ends before a word.
bool read_answer(char (&answer)[answer_size]) {
  std::fflush(stdout);
  int c = std::getchar();
  while (c != EOF && is_space(c)) c = std::getchar();
  if (c == EOF) return false;
  std::size_t length = 0;
  while (c != EOF && !is_space(c)) {
    answer[length++] = static_cast<char>(c);
    if (length == sizeof answer - 1) break;
    c = std::getchar();
  }
  answer[length] = '\0';
  return true;
}

// What the terminal shows at a wait whose words standard output lacks: where the run's output
// goes elsewhere, a launcher's log, and where a player answers: the player at the keyboard learns
// that a key is wanted, and where to look.
constexpr char failed_prompt[] = "Error! Quorvane failed; its output says why. Press any key...\n";
constexpr char done_prompt[] = "Quorvane is done; its output says what it did. Press any key...\n";

// The one failure that ends a cleaning without the wait of every other (end_failed_run).
enum class failure { waits, global_con_unreadable };

// The one way a failed run ends, after the failure's own "Error! " text: with status_failed, and
// first, where the profiles were looked for in vain at `looked_in`, the line that tells the player
// how to name the game's place (game_location.h). The failure's wait, one rule for every failure:
// - a failure waits for a key before the run ends, also with the fast flag, so that a console
//   window opened for the run stays readable;
// - but a Global.con that cannot be read ends the run at once: nothing was touched yet;
// - with --no-wait no failure waits, for a launcher that keeps the texts in a log;
// - --list, --help and --version, which scripts read, never wait.
int end_failed_run(const command_line& line, const game_location* looked_in = nullptr,
                   failure kind = failure::waits) {
  if (looked_in != nullptr) print_game_location_hint(*looked_in);
  const bool only_reads =
      line.run == run_kind::list || line.run == run_kind::help || line.run == run_kind::version;
  // Any key ends this wait, one that stops a program too: the run ends here all the same.
  if (kind == failure::waits && !line.no_wait && !only_reads) wait_for_key(failed_prompt);
  return status_failed;
}

// The confirmation and the final wait of a cleaning.
bool asks_for_keys(const command_line& line) {
  return !line.fast && !line.no_wait;
}

// The profiles that a number chooses where the game was found, for a player who is to give one;
// "" when the profiles folder cannot be found or read. Looked for in silence: where it is missing,
// the cleaning's own station says so, or no cleaning comes.
std::string choices_at(const game_location& where) {
  std::string profiles_root;
  return locate_profiles_root(where, &profiles_root).what == registry_lookup::found
             ? profile_choices(where.drives, profiles_root)
             : "";
}

// No valid profile number: after the classic text, a player at the keyboard learns which numbers
// there are; a script that feeds standard input keeps the classic text alone. `where` is where
// the game was found, or nullptr when the run has not looked yet; it is then looked for in
// silence, and where it is not found for sure, nothing is added.
int refuse_profile_number(const command_line& line, const game_location* where) {
  std::printf("Error! Invalid profile-parameter\n");  // classic text
  if (answer_is_typed()) {
    game_location found;
    if (where == nullptr &&
        find_game_location(&found).what == game_location_search::outcome::settled) {
      where = &found;
    }
    if (where != nullptr) print_text(choices_at(*where));
  }
  return end_failed_run(line);
}

// Asks for the profile number and sets the profile name from it; false when the answer is no
// valid number. A player at the keyboard reads the profiles there are before typing one; an
// answer that a script pipes in gets the classic question alone.
bool ask_profile_number(const game_location& where, profile_folder_name& profile_name) {
  if (answer_is_typed()) {
    const std::string choices = choices_at(where);
    if (!choices.empty()) show_question(choices);
  }
  show_question("Which profile do you want to clean up?\nProfile Nr.: ");  // classic text
  char answer[answer_size] = {};
  // No word at all (the input ended) is as invalid as a word that is not a number.
  int number = 0;
  if (!parse_profile_number(read_answer(answer) ? answer : "", &number)) return false;
  format_profile_name(number, profile_name);
  return true;
}

// The confirmation, which a key that stops a program answers with no. With --keep-favourites
// the question says what goes, so that no player takes the favourites for lost. A player at the
// keyboard first reads which profile goes and what of it, looked up in silence: a failure that
// the look meets is the cleaning's own to tell, after the key.
key_answer confirm(const command_line& line, const game_location& where,
                   const profile_folder_name& profile_name, const server_line_rule& removed) {
  std::string text;
  if (answer_is_typed()) {
    std::string profiles_root;
    if (locate_profiles_root(where, &profiles_root).what != registry_lookup::found) {
      profiles_root.clear();
    }
    text = confirmation_line(where.drives, profiles_root, profile_name, line.use_default, removed,
                             server_lines_fate::go);
  }
  text += line.keep_favourites
              ? "Press any key to delete the server history (favourites are kept)...\n"
              : "Press any key to delete ALL servers...\n";  // classic text
  print_text(text);
  return wait_for_answer(text);
}

// The player said no at the confirmation: nothing was touched, and nothing more is asked.
int cancel_cleaning() {
  tell_at_keyboard("Cancelled: no server was removed.\n");
  return status_failed;
}

// Where the game is found nowhere, a player at the keyboard learns it before any question that
// cannot lead anywhere.
int refuse_missing_game(const command_line& line, const game_location& where,
                        const game_absence& absence) {
  print_game_found_nowhere(where, absence);
  return end_failed_run(line, &where);
}

// The confirmation of --undo, once the profile's folder `profile_dir` is known: the question says
// how many servers come back, and a player at the keyboard first reads which profile that is. A
// key that stops a program answers no. When none would come back, no question comes: the run
// says so at once.
key_answer confirm_put_back(const game_location& where, const std::string& profiles_root,
                            const profile_folder_name& profile_name,
                            const std::string& profile_dir) {
  std::uint64_t count = 0;
  const bool counted = count_servers_to_put_back(where.drives, profile_dir, &count);
  if (counted && count == 0) return key_answer::go_ahead;
  std::string text = answer_is_typed()
                         ? confirmation_line(where.drives, profiles_root, profile_name, false,
                                             every_server_line, server_lines_fate::come_back)
                         : "";
  text += !counted     ? "Press any key to put back the removed servers...\n"
          : count == 1 ? "Press any key to put back 1 server...\n"
                       : "Press any key to put back " + std::to_string(count) + " servers...\n";
  print_text(text);
  return wait_for_answer(text);
}

// The player said no to putting the servers back: nothing was touched.
int cancel_put_back() {
  tell_at_keyboard("Cancelled: no server was put back.\n");
  return status_failed;
}

// The help, the version and the list are what a script reads: when any of their text did not
// reach standard output (a full disk, a closed pipe), the run fails, and says so on standard
// error, the one place left to say it. A classic run keeps its status whatever becomes of its
// texts, and on POSIX systems a closed pipe still ends it by SIGPIPE, as it always has.
template <typename Run>
int with_output_checked(const command_line& line, Run run) {
  fail_writes_to_closed_pipes();
  const int status = run();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  // The cause is that of the last write, which every run's text ends with: the flush writes again
  // what is still buffered, and on Windows every write goes out at once.
  const int error = write_error();
  std::fprintf(stderr, "Error! WRITING standard output FAILED (%s).\n", std::strerror(error));
  return end_failed_run(line);
}

int help() {
  print_help();
  return status_ok;
}

int version() {
  print_version();
  return status_ok;
}

// The game in several prefixes, where a cleaning refuses to choose: each with its profiles, which
// is what the player needs to choose one. status_failed when any of them failed.
int list_every_place(const std::vector<game_location>& places) {
  print_every_place_intro();
  int status = status_ok;
  for (const game_location& where : places) {
    std::printf("\n");
    std::string profiles_root;
    if (print_profiles_root_failure(locate_profiles_root(where, &profiles_root)) != status_ok ||
        list_profiles(where, profiles_root) != status_ok) {
      status = status_failed;
    }
  }
  std::printf("\n");
  print_how_to_choose_a_place();
  return status;
}

// --list only reads, and is read by scripts as well as players: no key wait, ever.
int list_the_profiles(const command_line& line) {
  game_location where;
  const game_location_search found = find_game_location(&where);
  if (found.what == game_location_search::outcome::several_places) {
    return list_every_place(found.places) == status_ok ? status_ok : end_failed_run(line);
  }
  if (print_game_location_search(found) != status_ok) return end_failed_run(line);
  std::string profiles_root;
  if (print_profiles_root_failure(locate_profiles_root(where, &profiles_root)) != status_ok) {
    return end_failed_run(line, &where);
  }
  if (list_profiles(where, profiles_root) != status_ok) return end_failed_run(line, &where);
  return status_ok;
}

}  // namespace

int main(int argc, char** argv) {
  fail_writes_past_file_size_limit();
  profile_folder_name profile_name;
  print_banner();

  const char* const* arguments = arguments_in_utf8(&argc, argv);
  const command_line line = read_command_line(argc, arguments);
  switch (line.run) {
    case run_kind::usage:
      print_usage();
      return status_ok;
    case run_kind::help:
      return with_output_checked(line, help);
    case run_kind::version:
      return with_output_checked(line, version);
    case run_kind::unknown_option:
      print_unknown_option(line.unknown_option);
      return end_failed_run(line);
    case run_kind::invalid_profile:
      return refuse_profile_number(line, nullptr);
    case run_kind::list:
      return with_output_checked(line, [&] { return list_the_profiles(line); });
    case run_kind::ask_profile:
    case run_kind::clean:
      break;
  }

  game_location where;
  if (print_game_location_search(find_game_location(&where)) != status_ok) {
    return end_failed_run(line);
  }
  game_absence absence;
  if (answer_is_typed() && game_found_nowhere(where, &absence)) {
    return refuse_missing_game(line, where, absence);
  }
  if (line.run == run_kind::ask_profile) {
    if (!ask_profile_number(where, profile_name)) return refuse_profile_number(line, &where);
  } else if (!line.use_default) {
    format_profile_name(line.profile_number, profile_name);
  }
  const server_line_rule removed = cleaning_rule(line.keep_favourites);
  // --undo asks once it knows how many servers come back.
  if (asks_for_keys(line) && !line.undo &&
      confirm(line, where, profile_name, removed) == key_answer::stop) {
    return cancel_cleaning();
  }

  std::string profiles_root;
  if (print_profiles_root_failure(locate_profiles_root(where, &profiles_root)) != status_ok) {
    return end_failed_run(line, &where);
  }
  bool default_named = false;
  if (line.use_default &&
      print_default_profile_failure(read_default_profile(where.drives, profile_name, profiles_root,
                                                         &default_named)) != status_ok) {
    print_missing_profiles_root(where, profiles_root);
    return end_failed_run(line, &where, failure::global_con_unreadable);
  }
  std::string profile_dir;
  if (!join_profile_folder(&profile_dir, profiles_root, profile_name)) {
    fail_out_of_memory();
    return end_failed_run(line);
  }
  // A default profile that Global.con names by a path ("../0") has no folder: nothing outside the
  // profiles folder is cleaned.
  const bool has_folder = !line.use_default || names_profile_folder(profile_name);
  if (has_folder && line.undo && asks_for_keys(line) &&
      confirm_put_back(where, profiles_root, profile_name, profile_dir) == key_answer::stop) {
    return cancel_put_back();
  }
  // Looked for this late, since the player may start the game during the confirmation.
  if (print_running_game(find_game_process(where.drives, profiles_root)) != status_ok) {
    return end_failed_run(line);
  }
  const int done = !has_folder ? fail_general_con_not_found()
                   : line.undo ? put_back_servers(where.drives, profile_dir)
                               : clean_general_con(where.drives, profile_dir, removed);
  if (done != status_ok) {
    // Without the profiles folder no number is wrong: the player learns why it is missing.
    if (!print_missing_profiles_root(where, profiles_root)) {
      if (line.use_default) {
        print_missing_default_profile(where.drives, profile_name, default_named, profiles_root,
                                      profile_dir);
      }
      // A wrong number: the player learns which there are, also without knowing --list.
      if (has_folder) {
        print_profile_choices(where.drives, profiles_root, profile_dir);
      } else {
        print_text(profile_choices(where.drives, profiles_root));
      }
    }
    return end_failed_run(line, &where);
  }
  if (asks_for_keys(line)) wait_for_key(done_prompt);
  return status_ok;
}
