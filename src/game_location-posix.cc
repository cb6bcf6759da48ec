// Where the game is on POSIX systems: the Wine prefix that WINEPREFIX names, or ~/.wine, or the
// one of the launchers' prefixes that holds the game.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "columns.h"
#include "game_location.h"
#include "printable.h"
#include "profile.h"
#include "wine_paths.h"
#include "wine_prefixes.h"

namespace {

// Set when the launchers' places were searched and none held the game.
bool searched_in_vain = false;

}  // namespace

int choose_game_location() {
  try {
    std::string home;
    if (!home_dir(&home)) home.clear();
    const prefix_search search = search_game_prefixes(std::getenv("WINEPREFIX"), home);
    if (!search.searched) return status_ok;
    if (search.with_game.empty()) {
      searched_in_vain = true;
      return status_ok;
    }
    if (search.with_game.size() == 1) {
      use_wine_prefix(search.with_game[0]);
      std::printf("Using the Wine prefix \"");
      print_printable(search.with_game[0]);
      std::printf("\", which holds Battlefield 2; WINEPREFIX chooses another.\n");
      return status_ok;
    }
    std::printf("Error! Battlefield 2 is in more than one Wine prefix:\n");
    for (const std::string& prefix : search.with_game) {
      std::printf("  \"");
      print_printable(prefix);
      std::printf("\"\n");
    }
    std::printf("Set WINEPREFIX to the one the game runs in.\n");
    return status_failed;
  } catch (const std::bad_alloc&) {
    std::printf("Error! Out of memory\n");
    return status_failed;
  }
}

void print_game_location_hint() {
  if (!searched_in_vain) return;
  std::printf(
      "Set WINEPREFIX to the Wine prefix the game runs in (no prefix in the places --help lists "
      "holds the game).\n");
}

void print_game_location() {
  try {
    const std::string prefix = wine_prefix_dir();
    std::printf("Wine prefix: \"");
    print_printable(prefix);
    std::printf("\"\n");
  } catch (const std::bad_alloc&) {
    std::printf("Wine prefix: (out of memory)\n");
  }
}

void print_profile_places() {
  std::printf(
      "The profiles are looked for in \"Battlefield 2/Profiles\" in the documents folder that the\n"
      "value \"Personal\" in the user.reg of a Wine prefix names. The prefix is $WINEPREFIX when\n"
      "it is set; otherwise ~/.wine when it holds the game; otherwise the one of these that\n"
      "holds it:\n");
  const int width =
      column_width(launcher_places, [](const launcher_place& place) { return place.launcher; });
  for (const launcher_place& place : launcher_places) {
    std::printf("  %-*s  ~/%s/*%s%s\n", width, place.launcher, place.folder,
                *place.below_entry != '\0' ? "/" : "", place.below_entry);
  }
}
