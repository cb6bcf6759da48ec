// Whether the game is found nowhere on POSIX systems: no Wine prefix holds it, as the search of
// the launchers' places found (game_location-posix.cc).
#include <cstdio>

#include "game_location.h"
#include "game_names.h"
#include "printable.h"
#include "profile_paths.h"

bool game_found_nowhere(const game_location& where, game_absence*) {
  return where.searched_in_vain;
}

void print_game_found_nowhere(const game_location& where, const game_absence&) {
  std::printf("Error! %s was not found in \"", game_name);
  print_printable(where.drives.wine_prefix);
  std::printf("\" or any other Wine prefix.\n");
}
