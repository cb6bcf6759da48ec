// Where the game is on POSIX systems: the Wine prefix that WINEPREFIX names, or ~/.wine, or the
// one of the launchers' prefixes that holds the game.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "columns.h"
#include "game_location.h"
#include "game_names.h"
#include "out_of_memory.h"
#include "printable.h"
#include "status.h"
#include "wine_paths.h"
#include "wine_prefixes.h"
#include "wine_registry.h"

namespace {

// Prints the prefix in quotes on a line of its own, indented.
void print_prefix_line(const std::string& prefix, const char* after) {
  std::printf("  \"");
  print_printable(prefix);
  std::printf("\"%s\n", after);
}

// The prefixes `others`, that lead to the profiles of the one named before them, each on a line
// that says so: the player whose launcher made one of them finds it named, and sees that choosing
// it or the first cleans the same profiles.
void print_same_profiles(const std::vector<std::string>& others) {
  for (const std::string& prefix : others) {
    print_prefix_line(prefix, " (the same profiles as the one above)");
  }
}

prefix_search search_from(const prefix_environment& environment) {
  return search_game_prefixes(environment.wineprefix.c_str(), environment.home);
}

// Settles `where` on the one prefix that `search` leaves, or on the classic one of `environment`.
void settle(game_location* where, const prefix_environment& environment,
            const prefix_search& search) {
  where->searched_in_vain = search.searched && search.with_game.empty();
  where->drives.wine_prefix =
      search.with_game.empty() ? classic_wine_prefix(environment) : search.with_game[0][0];
}

}  // namespace

game_location_search find_game_location(game_location* where) {
  game_location_search found;
  const bool whole = unless_out_of_memory(false, [&] {
    const prefix_environment environment = read_prefix_environment();
    const prefix_search search = search_from(environment);
    if (search.out_of_memory) {
      found.what = game_location_search::outcome::out_of_memory;
      return true;
    }
    for (const std::vector<std::string>& group : search.with_game) {
      game_location& place = found.places.emplace_back();
      place.drives.wine_prefix = group[0];
      place.same_profiles.assign(group.begin() + 1, group.end());
    }
    if (found.places.size() > 1) {
      found.what = game_location_search::outcome::several_places;
      return true;
    }
    settle(where, environment, search);
    return true;
  });
  if (!whole) found.what = game_location_search::outcome::out_of_memory;
  return found;
}

int print_game_location_search(const game_location_search& found) {
  switch (found.what) {
    case game_location_search::outcome::out_of_memory:
      return fail_out_of_memory();
    case game_location_search::outcome::several_places:
      std::printf("Error! %s is in more than one Wine prefix:\n", game_name);
      for (const game_location& place : found.places) {
        print_prefix_line(place.drives.wine_prefix, "");
        print_same_profiles(place.same_profiles);
      }
      std::printf("Set WINEPREFIX to the one the game runs in.\n");
      return status_failed;
    case game_location_search::outcome::settled:
      break;
  }
  if (found.places.empty()) return status_ok;
  const game_location& chosen = found.places.front();
  std::printf("Using the Wine prefix \"");
  print_printable(chosen.drives.wine_prefix);
  std::printf("\", which holds %s; WINEPREFIX chooses another.\n", game_name);
  print_same_profiles(chosen.same_profiles);
  return status_ok;
}

void print_game_location_hint(const game_location& where) {
  if (!where.searched_in_vain) return;
  std::printf(
      "Set WINEPREFIX to the Wine prefix the game runs in (no prefix in the places --help lists "
      "holds the game).\n");
}

void print_place_hint_on_stderr(const game_location& where) {
  if (where.searched_in_vain) return;
  std::fprintf(stderr, "Set WINEPREFIX to the Wine prefix the game runs in; \"");
  print_printable(where.drives.wine_prefix, stderr);
  std::fprintf(stderr, "\" does not hold it.\n");
}

void print_game_location(const game_location& where) {
  std::printf("Wine prefix: \"");
  print_printable(where.drives.wine_prefix);
  std::printf("\"\n");
  print_same_profiles(where.same_profiles);
}

void print_every_place_intro() {
  std::printf("%s is in more than one Wine prefix; each follows with its profiles.\n", game_name);
}

void print_how_to_choose_a_place() {
  std::printf(
      "A cleaning uses none of these prefixes until WINEPREFIX names the one the game runs in:\n"
      "  WINEPREFIX=<prefix> quorvane <number>\n");
}

void print_profile_places() {
  std::printf(
      "The profiles are looked for in \"%s/Profiles\" in the documents folder that the\n"
      "value \"%s\" in the user.reg of a Wine prefix names. The prefix is $WINEPREFIX when\n"
      "it is set; otherwise ~/.wine when it holds the game; otherwise the one of these that\n"
      "holds it:\n",
      game_name, documents_value);
  const int width =
      column_width(launcher_places, [](const launcher_place& place) { return place.launcher; });
  for (const launcher_place& place : launcher_places) {
    std::printf("  %-*s  ~/%s/*%s%s\n", width, place.launcher, place.folder,
                *place.below_entry != '\0' ? "/" : "", place.below_entry);
  }
}

documents_failure read_documents_folder(const game_location& where, std::string* folder) {
  documents_failure why;
  // What is left said when memory runs out on the way: every other failure sets its own.
  const bool whole = unless_out_of_memory(false, [&] {
    if (where.drives.wine_prefix.empty()) {
      why.what = registry_lookup::no_wine_prefix;
      return true;
    }
    why.registry = where.drives.wine_prefix + "/user.reg";
    std::string content;
    if (!read_registry_file(why.registry, &content)) {
      why.what = registry_lookup::registry_unreadable;
      why.error = errno;
      return true;
    }
    why.what = find_registry_string(content, shell_folders_key, documents_value, folder);
    if (why.what != registry_lookup::found) return true;
    if (const char* refusal = drive_path_refusal(*folder + profiles_below_documents)) {
      why.what = registry_lookup::not_a_drive_path;
      why.value = *folder;
      why.cause = refusal;
    }
    return true;
  });
  if (!whole) why.what = registry_lookup::out_of_memory;
  return why;
}
