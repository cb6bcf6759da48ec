// Where the game is on Windows: the documents folder that the registry names; there is nothing to
// choose.
#include <cstdio>

#include "game_location.h"
#include "platform.h"
#include "profile.h"

int choose_game_location() {
  return status_ok;
}

void print_game_location_hint() {}

void print_game_location() {}

void print_profile_places() {
  std::printf(
      "The profiles are looked for in \"Battlefield 2\\Profiles\" in the documents folder that "
      "the\n"
      "registry value \"%s\" under HKEY_CURRENT_USER\\%s names.\n",
      documents_value, shell_folders_key);
}
