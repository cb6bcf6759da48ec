// Where the game keeps its player profiles: the station that finds the profiles folder where the
// game was found, and says why when it cannot. profile_paths.cc finds it; profile_paths-posix.cc
// and profile_paths-win32.cc tell whether the game, by what each platform looks for, is found
// nowhere at all.
#ifndef QUORVANE_PROFILE_PATHS_H_
#define QUORVANE_PROFILE_PATHS_H_

#include <string>

#include "game_location.h"
#include "status.h"

/// The game's profiles folder where the game was found (`where`): the documents folder followed
/// by "\\Battlefield 2\\Profiles\\", in the game's path form and always ending with a backslash.
/// Whether it exists is not tested. Prints nothing; returns why it could not be found (the
/// documents folder's failure, or memory that ran out), `what` found when it was.
documents_failure locate_profiles_root(const game_location& where, std::string* profiles_root);

/// Prints the one "Error! " text for `why`, as locate_profiles_root gave it (what was looked for
/// and where, or that memory ran out), and returns status_failed. Prints nothing and returns
/// status_ok when the profiles folder was found.
int print_profiles_root_failure(const documents_failure& why);

/// For a run that did not find what it looked for in the profiles folder `profiles_root` where the
/// game was found (`where`): when that folder does not exist, prints on standard error, after what
/// standard output holds so far, one line that names it as the system knows it and why, with the
/// first folder on the way to it that is missing (such as the drive, when the Wine prefix has no
/// link for it, or "Battlefield 2" in the documents folder), and then the line that tells how to
/// name the game's place (print_place_hint_on_stderr, game_location.h). True when it printed;
/// false, having printed nothing, when the folder is there or cannot be told missing.
bool print_missing_profiles_root(const game_location& where, const std::string& profiles_root);

/// What the look for the game anywhere found, for print_game_found_nowhere to word.
struct game_absence {
  // Windows: why the documents folder could not be read, when that is the cause; `what` found
  // otherwise, and always on POSIX systems.
  documents_failure why;
  // Windows: the profiles folder that the documents folder lacks, in the game's path form.
  std::string profiles_root;
};

/// Whether the run knows, from where find_game_location looked (`where`), that the game is found
/// nowhere: on POSIX systems no prefix holds it (the launchers' places were searched in vain); on
/// Windows the documents folder cannot be read, or holds no "Battlefield 2\Profiles" folder,
/// which `absence` then says. A silent look: prints nothing, and false when memory runs out.
bool game_found_nowhere(const game_location& where, game_absence* absence);

/// For a run that stops since game_found_nowhere: prints one "Error! " text with the real cause
/// that the look found (`absence`; on Windows the documents folder's failure, or the profiles
/// folder that it lacks).
void print_game_found_nowhere(const game_location& where, const game_absence& absence);

#endif  // QUORVANE_PROFILE_PATHS_H_
