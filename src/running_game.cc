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

int print_running_game(const running_game& found) {
  switch (found.what) {
    case running_game::look::not_running:
      return status_ok;
    case running_game::look::out_of_memory:
      return fail_out_of_memory();
    case running_game::look::running:
      break;
  }
  std::printf("Error! ");
  print_game_process(found.process);
  std::printf(
      "; it writes its server lists back into General.con. Close the game and run Quorvane "
      "again.\n");
  return status_failed;
}

void print_running_game_note(const running_game& found) {
  if (found.what != running_game::look::running) return;
  print_game_process(found.process);
  std::printf("; the counts may change until the game ends.\n");
}
