#include "running_game.h"

#include <cstdio>

#include "ascii.h"
#include "game_names.h"
#include "printable.h"
#include "status.h"

bool is_game_executable(std::string_view name) {
  for (const std::string_view executable : game_executables) {
    if (same_without_case(name, executable)) return true;
  }
  return false;
}

namespace {

void print_game_process(const game_process& game) {
  std::printf("%s is running (", game_name);
  print_printable(game.name);
  std::printf(", process %lu)", game.id);
}

}  // namespace

int check_game_not_running(const game_drives& drives, const std::string& profiles_root) {
  std::optional<game_process> game;
  if (!find_game_process(drives, profiles_root, &game)) return fail_out_of_memory();
  if (!game) return status_ok;
  std::printf("Error! ");
  print_game_process(*game);
  std::printf(
      "; it writes its server lists back into General.con. Close the game and run Quorvane "
      "again.\n");
  return status_failed;
}

void note_running_game(const game_drives& drives, const std::string& profiles_root) {
  std::optional<game_process> game;
  // Without memory the list goes on without the note: it changes nothing either way.
  if (!find_game_process(drives, profiles_root, &game) || !game) return;
  print_game_process(*game);
  std::printf("; the counts may change until the game ends.\n");
}
