// Finding the Wine prefix the game runs in, for the POSIX build, when WINEPREFIX does not name one
// and ~/.wine does not hold the game: the folders where the usual launchers keep one prefix per
// game or bottle, each looked at one level deep.
//
// A folder is a prefix when it holds a regular file user.reg; it holds the game when the
// documents folder that its user.reg names (as read_documents_folder reads it) holds
// "Battlefield 2/Profiles", names matched as wine_paths matches them. The search stays bounded
// and never waits, whatever the home folder holds: only regular files are opened (a FIFO named
// user.reg is passed over), a user.reg larger than any Wine writes is not read, at most a few
// thousand entries of a folder are looked at, nothing is descended into, and a folder or file that
// cannot be read, or a link that leads nowhere or in a circle, is passed over in silence. One
// prefix reached along two paths (such as ~/.steam/steam, which is usually a link to
// ~/.local/share/Steam) counts once. Two prefixes whose Documents links lead to the same folder
// clean the same profiles either way: they are told apart, so that each can be named, but grouped
// by that profiles folder, which is what there is to choose between.
//
// game_location-posix.cc chooses the run's prefix with this search and tells the player about it
// (game_location.h); the chosen prefix then goes to wine_paths.
#ifndef QUORVANE_WINE_PREFIXES_H_
#define QUORVANE_WINE_PREFIXES_H_

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// A folder where a launcher keeps its prefixes: one entry of `folder` (below the home folder)
/// per prefix, the prefix being the entry itself or `below_entry` inside it.
struct launcher_place {
  const char* launcher;
  const char* folder;
  const char* below_entry;  // "" when the entry is the prefix
};

/// The launchers' places, in the order the help lists them.
extern const std::span<const launcher_place> launcher_places;

/// Which folder a folder is: its device and its inode, since two paths may lead to one folder.
struct folder_id {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const folder_id&) const = default;
};

/// Which folder the Unix path `path` leads to; false when it cannot be looked at or is no folder.
bool read_folder_id(const std::string& path, folder_id* folder);

enum class profiles_lookup { found, none, out_of_memory };

/// The profiles folder of the game in the Wine prefix `prefix`, by the rules above: found, with
/// `folder` telling which it is, when there is one, so that the prefix holds the game. With
/// `root`, the prefix is one that a process with that root folder sees, and its paths and links
/// are followed in that process's view of the disk (wine_paths.h, path_in_root).
profiles_lookup find_profiles_folder(const std::string& prefix, folder_id* folder,
                                     const std::string& root = std::string());

struct prefix_search {
  bool searched = false;  // false: the classic prefix is the one, without a search
  // The prefixes that hold the game, one group per profiles folder: each group sorted, and the
  // groups in the order of their first prefixes.
  std::vector<std::vector<std::string>> with_game;
  bool out_of_memory = false;  // the search could not be made whole; nothing else is told
};

/// Looks for the prefix the game runs in. No search is made when `wineprefix` (the value of
/// WINEPREFIX, nullptr when it is unset) is not empty, when `home` is empty, or when
/// `home`/.wine holds the game. Otherwise every launcher place below `home` is looked at, and the
/// prefixes that hold the game are returned, each once, grouped by profiles folder. Reads only
/// what it needs to tell; prints nothing.
prefix_search search_game_prefixes(const char* wineprefix, const std::string& home);

#endif  // QUORVANE_WINE_PREFIXES_H_
