// Where the game is, as a run first settles it: on Windows the documents folder that the registry
// names, with nothing to choose; on POSIX systems the Wine prefix that the game runs in, which may
// have to be looked for among the launchers' prefixes (wine_prefixes.h). game_location-posix.cc
// and game_location-win32.cc implement this header.
#ifndef QUORVANE_GAME_LOCATION_H_
#define QUORVANE_GAME_LOCATION_H_

/// Settles where the game's files are looked for, once per run, before the profile is asked for
/// or read. On Windows there is nothing to settle. On POSIX systems it picks the Wine prefix:
/// $WINEPREFIX when set and not empty, else ~/.wine when it holds the game, and else the one
/// prefix in the usual launchers' places that holds it (wine_prefixes.h), which it names in one
/// line. When several hold the game, prints one "Error! " text that lists them and tells the
/// player to set WINEPREFIX, and returns status_failed; nothing has been changed then. Returns
/// status_ok otherwise.
int choose_game_location();

/// For a run that failed once the profiles were looked for: when the launchers' places were
/// searched and none held the game, prints one line telling the player to set WINEPREFIX. Prints
/// nothing otherwise, and nothing on Windows.
void print_game_location_hint();

/// Prints, for the help, where the profiles are looked for on this platform.
void print_profile_places();

/// Prints, for a list of the profiles, where the game was found: on POSIX systems the Wine prefix
/// in one line; nothing on Windows.
void print_game_location();

#endif  // QUORVANE_GAME_LOCATION_H_
