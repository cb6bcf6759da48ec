// Where the game is, as a run first settles it: on Windows the documents folder that the registry
// names, with nothing to choose; on POSIX systems the Wine prefix that the game runs in, which may
// have to be looked for among the launchers' prefixes (wine_prefixes.h), and the documents folder
// that its registry names. game_location-posix.cc (with wine_registry) and game_location-win32.cc
// implement this header; only the files whose names end in -posix or -win32 include a system
// header of their platform.
#ifndef QUORVANE_GAME_LOCATION_H_
#define QUORVANE_GAME_LOCATION_H_

#include <string>
#include <vector>

#include "registry_lookup.h"
#include "status.h"
#include "system_path.h"

/// Where a run found the game, as find_game_location settles it.
struct game_location {
  // Where the game's drive paths lead, which every station that opens a file is handed: on POSIX
  // systems the Wine prefix the game runs in, as a Unix path, "" when no home folder is known to
  // find it by; always "" on Windows.
  game_drives drives;
  // POSIX: the launchers' places were searched and none held the game, so the player may have to
  // name the prefix.
  bool searched_in_vain = false;
  // POSIX, for the list of every prefix that holds the game: the other prefixes whose documents
  // folder is this one's, named under it. Empty otherwise.
  std::vector<std::string> same_profiles = {};
};

/// What the look for the game's place found, besides the place it settled.
struct game_location_search {
  enum class outcome {
    settled,         // one place was settled
    several_places,  // POSIX: several prefixes with profiles folders of their own hold the game
    out_of_memory,
  };
  outcome what = outcome::settled;
  // For several_places, one location for each profiles folder that holds the game, in the order
  // of the search (the first prefix of each group, and the others that lead to its profiles as its
  // same_profiles); each holds its own drives. For settled, the place settled, so grouped, when it
  // was chosen among the launchers' places, which the run names then; empty otherwise, and always
  // on Windows.
  std::vector<game_location> places;
};

/// Settles where the game's files are looked for, once per run, before the profile is asked for
/// or read. On Windows there is nothing to settle. On POSIX systems it picks the Wine prefix:
/// $WINEPREFIX when set and not empty, else ~/.wine when it holds the game, and else the one
/// prefix in the usual launchers' places that holds it (wine_prefixes.h); ~/.wine also when none
/// does, and puts it in where->drives, through which the stations reach the game's paths
/// (system_path.h). When several hold the game, or memory runs out, `where` stays as it was. Prints
/// nothing; returns what it found, as above.
game_location_search find_game_location(game_location* where);

/// Prints what find_game_location found: when several prefixes hold the game, one "Error! " text
/// that lists them and tells the player to set WINEPREFIX, and when memory ran out "Error! Out of
/// memory", and returns status_failed then. When the place was chosen among the launchers'
/// places, prints one line that names it (and under it the other prefixes that lead to its
/// profiles); returns status_ok, as when it prints nothing, for a place the player named or the
/// classic one, and always on Windows.
int print_game_location_search(const game_location_search& found);

/// For the list of every place: the line before them, which says that the game is in several
/// Wine prefixes, and the lines after them, which say that a cleaning uses none of them until
/// WINEPREFIX names one, and how. Nothing on Windows, which has one place only.
void print_every_place_intro();
void print_how_to_choose_a_place();

/// For a run that failed once the profiles were looked for: when the launchers' places were
/// searched in vain, prints one line telling the player to set WINEPREFIX. Prints nothing
/// otherwise, and nothing on Windows.
void print_game_location_hint(const game_location& where);

/// For a run whose profiles folder is missing where the game was looked for (`where`): on standard
/// error, one line that tells the player to set WINEPREFIX to the prefix the game runs in, naming
/// the one that was looked in; nothing when print_game_location_hint says so on standard output
/// already (the launchers' places were searched in vain), and nothing on Windows, where the
/// registry alone names the place.
void print_place_hint_on_stderr(const game_location& where);

/// Prints, for the help, where the profiles are looked for on this platform.
void print_profile_places();

/// Prints, for a list of the profiles, where the game was found: on POSIX systems the Wine prefix
/// in one line, and under it each prefix of its same_profiles; nothing on Windows.
void print_game_location(const game_location& where);

/// Why the documents folder could not be read, for the one text that tells the player
/// (print_profiles_root_failure, profile_paths.h); `what` is found when it was read.
struct documents_failure {
  registry_lookup what = registry_lookup::found;
  std::string registry;  // the registry file read, on POSIX systems; "" on Windows
  int error = 0;         // errno of registry_unreadable
  std::string cause;     // the system's own words for refused, in UTF-8; for not_a_drive_path,
                         // what the value is instead
  std::string value;     // the value of not_a_drive_path
};

/// Reads the user's documents folder: the REG_SZ value documents_value of the key
/// shell_folders_key of the current user (on POSIX systems, from the registry file of the Wine
/// prefix of `where`). The text is returned exactly as stored, in the game's path form (on
/// Windows, its UTF-16 in UTF-8; a value that UTF-8 cannot spell, with a lone surrogate, is a
/// refused read). On POSIX systems a value that is no path on a drive of the prefix
/// (drive_path_refusal, wine_paths.h) is refused: it would lead out of the prefix, to the working
/// folder or the file system's root. Prints nothing; returns why it failed, `what` found when it
/// did not.
documents_failure read_documents_folder(const game_location& where, std::string* folder);

#endif  // QUORVANE_GAME_LOCATION_H_
