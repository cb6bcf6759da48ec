// The list of a player's profiles (--list): what a player needs to choose one, read without
// changing anything.
//
// After the Wine prefix (on POSIX systems), the profiles folder and, while the game runs on these
// profiles (running_game.h), a line that says so, one line per profile folder
// (each folder of four characters in the profiles folder, sorted by name), such as
//
//   0001  "Bravo"  history 12  favourites 3  default
//
// with the folder's name; the player's name from the LocalProfile.setName line of its
// Profile.con, or in parentheses why there is none; the number of each kind of server line in
// its General.con (a column each, named in server_line_kinds), counted as a cleaning would remove
// them, or in parentheses why they cannot be told; where cleanings kept removed servers that
// General.con does not hold, "undo" and how many --undo would put back (put_back.h); "default" on
// the profile that Global.con names, as "-d" reads it; and "(not a profile number)" on a folder
// that no number chooses (is_numbered_profile, profile_paths.h), such as 0000 or abcd. When
// Global.con is there but cannot be read, a last line says so, and why, since no profile is marked
// then. Nothing else of Profile.con is ever shown: it also holds the player's e-mail address and
// password. A name is shown with its control characters and broken UTF-8 as '?' and cut after
// name_shown_length characters.
//
// Only regular files are opened for reading; no file is written or made. Memory stays the same
// for any size of file and any length of line, but where servers are kept: telling how many
// --undo would put back holds General.con's server lines and the kept ones.
#ifndef QUORVANE_PROFILE_LIST_H_
#define QUORVANE_PROFILE_LIST_H_

#include <cstddef>
#include <string>

#include "profile.h"
#include "server_lines.h"
#include "status.h"
#include "system_path.h"

/// The most characters of a player's name that the list shows.
inline constexpr std::size_t name_shown_length = 64;

struct game_location;

/// Prints the list of the profiles in `profiles_root` (the game's path form, ending with a
/// backslash), found where the game is (`where`, which the list names), as above and returns
/// status_ok. When the profiles folder cannot be read, prints one "Error! " text that names it and
/// the reason, and returns status_failed. A profile whose files are missing or unreadable is listed
/// with the reason; it never stops the list.
int list_profiles(const game_location& where, const std::string& profiles_root);

/// The most profiles that print_profile_choices names; it says how many more there are.
inline constexpr std::size_t choices_shown = 8;

/// The profiles in `profiles_root` (found where `drives` leads) that a number chooses
/// (is_numbered_profile), for a player who is to give one: one line each as the list shows them but
/// without the counts, such as
///
///   The profiles there are:
///     0001  "Bravo"  default
///
/// at most choices_shown of them, then how many more and that --list shows them all; or "No
/// profile folders.". "" when the profiles folder cannot be read (a missing one among them), or
/// memory runs out: there is nothing to choose from then.
std::string profile_choices(const game_drives& drives, const std::string& profiles_root);

/// For a cleaning that found no profile folder `profile_dir` (the game's path form) in
/// `profiles_root` (both found where `drives` leads): prints profile_choices. Prints nothing when
/// the profile folder exists.
void print_profile_choices(const game_drives& drives, const std::string& profiles_root,
                           const std::string& profile_dir);

/// What happens to the server lines of the profile that a confirmation names: a cleaning's go,
/// and with --undo the kept ones come back.
enum class server_lines_fate { go, come_back };

/// For a player at a cleaning's confirmation: one line that names the profile that will be
/// cleaned and what happens to its server lines under `rule` (`fate`), such as
///
///   Profile 0002 "Charlie", default: 840 servers in the history and 3 favourites go.
///   Profile 0002 "Charlie": 840 servers in the history go, 3 favourites stay.
///   Profile 0002 "Charlie", default: 843 servers come back.
///
/// The profile is `profile_name` (profile.h), or with `by_default` the one that Global.con names,
/// as "-d" reads it; it is named with its folder, the player's name as the list shows it (or in
/// parentheses why there is none) and ", default" when Global.con names it. Its lines are counted
/// in its General.con, read once, as a cleaning removes them; its files are found where `drives`
/// leads. Where they cannot be told, the line
/// says why in a few words: no profiles folder (`profiles_root` is then ""), no profile folder, no
/// General.con or its reason, or a Global.con that cannot be read. Ends with a line feed. Reads
/// only, and prints nothing; "" when memory runs out.
std::string confirmation_line(const game_drives& drives, const std::string& profiles_root,
                              const profile_folder_name& profile_name, bool by_default,
                              const server_line_rule& rule, server_lines_fate fate);

#endif  // QUORVANE_PROFILE_LIST_H_
