#include "command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "columns.h"
#include "game_location.h"
#include "printable.h"
#include "profile_number.h"

namespace {

constexpr long_option known_options[] = {
    {"--help", "Print this text and where the profiles are looked for.", &command_line::help},
    {"--version", "Print the version and the licence.", &command_line::version},
    {"--list", "List the profiles, with their players' names and server lines.",
     &command_line::list},
    {"--keep-favourites", "Remove only the server history; keep the favourite servers.",
     &command_line::keep_favourites},
    {"--no-wait", "Never wait for a key, not even after a failure (for launchers).",
     &command_line::no_wait},
    {"--undo", "Put back the servers that cleanings removed from the profile.",
     &command_line::undo},
};

// A bare "--" matches too, and ends up as an unknown option because the table has no such name.
bool is_long_option(const char* arg) {
  return std::strncmp(arg, "--", 2) == 0;
}

bool is_help_switch(const char* arg) {
  return std::strcmp(arg, "/?") == 0 || std::strcmp(arg, "-?") == 0 ||
         std::strcmp(arg, "-help") == 0 || std::strcmp(arg, "-h") == 0;
}

bool is_default_flag(const char* arg) {
  return std::strcmp(arg, "-d") == 0 || std::strcmp(arg, "-def") == 0;
}

// Sets the flag of a known long option; false for an unknown one.
bool take_long_option(const char* arg, command_line* line) {
  for (const long_option& option : known_options) {
    if (std::strcmp(arg, option.name) == 0) {
      line->*option.given = true;
      return true;
    }
  }
  return false;
}

// The classic rules over what remains without the long options: only the first of them and, when
// there are exactly two, the second count.
void read_classic_arguments(int count, const char* first, const char* second, command_line* line) {
  if (count == 0) {
    line->run = run_kind::ask_profile;
    return;
  }
  if (is_help_switch(first)) {
    line->run = run_kind::usage;
    return;
  }
  // With the default-flag, the || below skips the number parsing, so profile_number stays 0.
  line->use_default = is_default_flag(first);
  // The exact count matters: "-d -f" is fast, but "-d -f x" has three classic arguments and is
  // not.
  line->fast = count == 2 && std::strcmp(second, "-f") == 0;
  if (line->use_default || parse_profile_number(first, &line->profile_number)) {
    line->run = run_kind::clean;
  } else {
    line->run = run_kind::invalid_profile;
  }
}

}  // namespace

// The extern declaration in the header gives this const object external linkage, though the table
// it views stays private to this file.
const std::span<const long_option> long_options(known_options);

command_line read_command_line(int argc, const char* const* argv) {
  command_line line;
  int classic = 0;
  const char* first = nullptr;
  const char* second = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!is_long_option(argv[i])) {
      ++classic;
      if (classic == 1) first = argv[i];
      if (classic == 2) second = argv[i];
    } else if (!take_long_option(argv[i], &line) && line.unknown_option == nullptr) {
      // Only the first unknown option is kept, but the loop goes on, so known options after it
      // still set their flags.
      line.unknown_option = argv[i];
    }
  }
  // For "-d --list -f" this sees two arguments and sets clean, use_default and fast; the chain
  // below then changes only run, to list.
  read_classic_arguments(classic, first, second, &line);
  if (line.unknown_option != nullptr) {
    line.run = run_kind::unknown_option;
  } else if (line.help) {
    line.run = run_kind::help;
  } else if (line.version) {
    line.run = run_kind::version;
  } else if (line.list) {
    line.run = run_kind::list;
  }
  return line;
}

// Classic text: the usage text of the first version, kept byte for byte ("promting" too): players'
// scripts and the tests compare it.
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

void print_help() {
  print_usage();
  std::printf("\nLong options, which may stand anywhere on the command line:\n");
  // The longest name, "--keep-favourites", makes this 17, so "--help" is padded with 11 spaces.
  const int width =
      column_width(long_options, [](const long_option& option) { return option.name; });
  for (const long_option& option : long_options) {
    std::printf("  %-*s  %s\n", width, option.name, option.description);
  }
  std::printf("\n");
  print_profile_places();
}

void print_version() {
  std::printf("Quorvane " QUORVANE_VERSION "\nLicence: MIT\n");
}

void print_unknown_option(const char* option) {
  std::printf("Error! Unknown option \"");
  print_printable(shown_text(option, option_shown_length));
  std::printf("\"; --help lists the options.\n");
}
