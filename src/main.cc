// Quorvane: removes the favourite-server and server-history lines from one Battlefield 2
// profile's General.con and keeps everything else.
//
// A run, in order: the banner; the profile from the command line or the prompt; the confirmation
// (unless "-f"); the profiles folder; the default profile from Global.con ("-d"); the cleaning;
// the final key wait (unless "-f"). Every failure prints its own "Error! " text and ends the run
// with -1; all but a Global.con that cannot be read do so after a key wait, so that a console
// window opened for the run stays readable.
#include <cstdio>
#include <cstring>
#include <string>

#include "ascii.h"
#include "default_profile.h"
#include "general_con.h"
#include "platform.h"
#include "profile.h"
#include "profile_paths.h"

namespace {

void print_banner() {
  std::printf("Battlefield 2 Quorvane v" QUORVANE_VERSION "\n");
  std::printf("Server list cleaner for Battlefield 2 profiles\n");
  std::printf("-------------------------------\n\n");
}

void print_usage() {
  std::printf("<usage>:   Quorvane.exe <profile> <fast-flag>\n");
  std::printf("profile:   Name of profile-directory (e.g. \"0002\") in your\n");
  std::printf("           BF2\\Profiles\\ directory\n");
  std::printf("           OR use the default-flag \"-d\" or \"-def\" to clean your default\n");
  std::printf("           profile, set in \"Global.con\".\n");
  std::printf("fast-flag: this is an optional parameter! Use \"-f\" to start cleaning without\n");
  std::printf("           promting!\n");
  std::printf("Note:      Of course you simply can call \"Quorvane.exe\" and enter the\n");
  std::printf("           profile-directory number later.\n");
}

// The prompt's answer: a profile number is a few characters, and a longer word is cut.
constexpr std::size_t answer_size = 52;

bool is_help_switch(const char* arg) {
  return std::strcmp(arg, "/?") == 0 || std::strcmp(arg, "-?") == 0 ||
         std::strcmp(arg, "-help") == 0 || std::strcmp(arg, "-h") == 0;
}

bool is_default_flag(const char* arg) {
  return std::strcmp(arg, "-d") == 0 || std::strcmp(arg, "-def") == 0;
}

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

// Sets the profile name from a typed or given number. On an invalid number prints the error and
// waits for a key, also with the fast flag.
bool take_profile_number(const char* text, profile_name_buffer& profile_name) {
  int number = 0;
  if (!parse_profile_number(text, &number)) {
    std::printf("Error! Invalid profile-parameter\n");
    wait_for_key();
    return false;
  }
  format_profile_name(number, profile_name);
  return true;
}

void confirm() {
  std::printf("Press any key to delete ALL servers...\n");
  wait_for_key();
}

}  // namespace

int main(int argc, char** argv) {
  profile_name_buffer profile_name;
  std::memcpy(profile_name, initial_profile_name, sizeof profile_name);
  print_banner();

  bool fast = false;
  bool use_default = false;
  if (argc <= 1) {
    std::printf("Which profile do you want to clean up?\nProfile Nr.: ");
    char answer[answer_size] = {};
    // No word at all (the input ended) is as invalid as a word that is not a number.
    const char* typed = read_answer(answer) ? answer : "";
    if (!take_profile_number(typed, profile_name)) return status_failed;
    confirm();
  } else {
    if (is_help_switch(argv[1])) {
      print_usage();
      return status_ok;
    }
    use_default = is_default_flag(argv[1]);
    fast = argc == 3 && std::strcmp(argv[2], "-f") == 0;
    if (!use_default && !take_profile_number(argv[1], profile_name)) return status_failed;
    if (!fast) confirm();
  }

  std::string profiles_root;
  if (!locate_profiles_root(&profiles_root)) {
    wait_for_key();
    return status_failed;
  }
  // A Global.con that cannot be read ends the run at once: nothing was touched yet.
  if (use_default && read_default_profile(profile_name, profiles_root) != status_ok) {
    return status_failed;
  }
  std::string profile_dir;
  if (!join_path(&profile_dir, profiles_root, profile_name)) {
    std::printf("Error! Out of memory\n");
    wait_for_key();
    return status_failed;
  }
  if (clean_general_con(profile_dir) < 0) {
    wait_for_key();
    return status_failed;
  }
  if (!fast) wait_for_key();
  return status_ok;
}
