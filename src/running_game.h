// Whether the game itself is running on the profiles of this run. The game reads a profile whole
// when it logs in, keeps the server lists in memory and writes the whole General.con back when the
// player joins or hosts a server, applies options or quits: a cleaning made meanwhile would be
// undone at its next save, after the tool said "Done!". So a run looks for the game just before it
// opens General.con (late, since the player may start the game during the confirmation), and
// refuses while it runs.
//
// A process is the game when its executable's name is one of game_executables, in any letter
// case, and it uses the run's profiles folder:
// - On POSIX systems the name is /proc/<pid>/comm, which Wine sets to the Windows executable's
//   name. The process's Wine prefix is the WINEPREFIX of its environment (/proc/<pid>/environ),
//   or ~/.wine of the HOME there (of its owner's home when it has no HOME); it counts when the
//   profiles folder that this prefix leads to (wine_prefixes.h) is the run's own, compared by
//   device and inode, since two prefix paths may lead to one folder. The prefix and every link
//   below it are followed in the process's own view of the disk, through /proc/<pid>/root: a
//   sandbox (Steam's, Lutris's, Heroic's or Bottles's Flatpak, or any other mount namespace) may
//   show it another folder as its home than this run sees there. A process whose environment
//   cannot be read (another user's) or is larger than any launcher gives (1 MiB), or whose prefix
//   is no absolute path (Wine runs in none), is passed over, as is everything when /proc cannot be
//   read. The walk never waits: it reads comm, and environ only of a process with the game's name,
//   reads nothing but regular files, and looks at no more entries of /proc than a system can have
//   processes.
// - On Windows a snapshot of the processes gives the executables' names. Every process of the game
//   in the run's session counts, since a process's documents folder cannot be told from outside.
//   When no snapshot can be taken, nothing is found.
// A game started after the look is not seen: the look narrows the gap, and only closing the game
// first closes it.
//
// running_game.cc holds what is common; running_game-posix.cc and running_game-win32.cc look for
// the process, and only they, of the three, include a system header of their platform.
#ifndef QUORVANE_RUNNING_GAME_H_
#define QUORVANE_RUNNING_GAME_H_

#include <string>
#include <string_view>

#include "status.h"
#include "system_path.h"

/// Whether `name` is one of game_executables (game_names.h), letter case aside.
bool is_game_executable(std::string_view name);

struct game_process {
  std::string name;  // the executable's name, as the system gives it
  unsigned long id = 0;
};

/// What the look for the game on a profiles folder found.
struct running_game {
  enum class look {
    not_running,
    running,        // `process` is the game's first process on the profiles folder
    out_of_memory,  // whether the game runs could not be told
  };
  look what = look::not_running;
  game_process process;
};

/// Looks for the first process of the game, by the rules above, that uses the profiles folder
/// `profiles_root` (the game's path form, ending with a backslash, found where `drives` leads).
/// Prints nothing and changes nothing.
running_game find_game_process(const game_drives& drives, const std::string& profiles_root);

/// For a cleaning, with what find_game_process found: when the game runs, prints one "Error! "
/// text that names the game and its process and tells the player to close it, and when memory
/// ran out "Error! Out of memory"; returns status_failed then, with nothing touched. Prints
/// nothing and returns status_ok when the game does not run.
int print_running_game(const running_game& found);

/// For the list of profiles, with what find_game_process found: when the game runs, prints one
/// line that names the game and its process and says that the counts may change until it ends.
/// Prints nothing otherwise, nor when memory ran out: the list changes nothing either way.
void print_running_game_note(const running_game& found);

#endif  // QUORVANE_RUNNING_GAME_H_
