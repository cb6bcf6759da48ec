// Where the game keeps its player profiles: the station that finds the profiles folder where the
// game was found, and says why when it cannot.
#ifndef QUORVANE_PROFILE_PATHS_H_
#define QUORVANE_PROFILE_PATHS_H_

#include <string>

#include "status.h"

struct game_location;

/// The game's profiles folder where the game was found (`where`): the documents folder followed
/// by "\\Battlefield 2\\Profiles\\", in the game's path form and always ending with a backslash.
/// Whether it exists is not tested. On failure prints one "Error! " text (what was looked for and
/// where, or that memory ran out) and returns status_failed; status_ok otherwise.
int locate_profiles_root(const game_location& where, std::string* profiles_root);

/// The profiles folder as locate_profiles_root finds it, in silence: false when it cannot be
/// found, for a help that is left out then.
bool find_profiles_root(const game_location& where, std::string* profiles_root);

#endif  // QUORVANE_PROFILE_PATHS_H_
