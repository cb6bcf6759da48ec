// Whether the game is found nowhere on Windows: the documents folder that the registry names
// cannot be read, or holds no profiles folder, which the game makes when it first starts.
#include <cstdio>
#include <string>

#include "files.h"
#include "game_location.h"
#include "game_names.h"
#include "printable.h"
#include "profile_paths.h"
#include "status.h"

bool game_found_nowhere(const game_location& where, game_absence* absence) {
  absence->why = locate_profiles_root(where, &absence->profiles_root);
  if (absence->why.what != registry_lookup::found) {
    return absence->why.what != registry_lookup::out_of_memory;
  }
  system_path profiles;
  return !(system_path_of(where.drives, absence->profiles_root, &profiles) &&
           path_exists(profiles));
}

void print_game_found_nowhere(const game_location&, const game_absence& absence) {
  // The documents folder's own failure, when it is the cause.
  if (print_profiles_root_failure(absence.why) != status_ok) return;
  std::printf("Error! %s is not on this computer: there is no folder \"", game_name);
  print_printable(absence.profiles_root);
  std::printf("\" (the game makes it when it first starts).\n");
}
