// How a path in the game's Windows form reaches the Unix file system of a Wine prefix, for the
// POSIX build.
//
// A drive path "C:\users\bob" lives in the prefix as "<prefix>/dosdevices/c:/users/bob". It is
// made whole first as Wine makes every path whole before a file system sees it: '/' and doubled
// separators count as one backslash, "." and ".." go by the name alone, whatever the disk holds,
// ".." at the drive's root stays there, a name followed by a separator loses one final dot
// ("Documents." is "Documents", "Documents.." is "Documents."), and the path's last name loses
// every final dot and space (a space before a separator stays); so "C:\users\nobody\..\bob" is
// "C:\users\bob" also where no folder "nobody" exists, and no path leaves the drive, and so the
// prefix. After "\\?\" or "\??\" a drive path is taken exactly as it is written, separated by
// backslashes alone. Any other path is used as it stands: every backslash becomes '/', and nothing
// is tidied, so a doubled backslash gives "//"; drive_path_refusal tells a documents folder of that
// kind, which is never looked for. Below the drive link, names are found the way Wine finds them:
// a name that does not exist as written stands for the single entry of its directory that is the
// same name to Wine but for letter case (wine_case.h).
#ifndef QUORVANE_WINE_PATHS_H_
#define QUORVANE_WINE_PATHS_H_

#include <cstddef>
#include <string>
#include <string_view>

/// The home directory: $HOME when it is set and not empty, or else the one in the password
/// database. False when neither is known. Both the classic prefix and the search of the launchers'
/// places start from it (read_prefix_environment).
bool home_dir(std::string* home);

/// What the environment says of where the Wine prefix is: read once per run, by
/// read_prefix_environment, and handed to what chooses the prefix.
struct prefix_environment {
  std::string wineprefix;  // $WINEPREFIX; "" when it is unset
  std::string home;        // home_dir(); "" when it is not known
  bool home_known = false;
};

/// Reads WINEPREFIX and the home directory.
prefix_environment read_prefix_environment();

/// The Wine prefix of the classic rules: the environment's WINEPREFIX when not empty, otherwise
/// its home directory followed by "/.wine". Empty when no home directory is known either.
/// find_game_location (game_location.h) starts from it, and may find another where a launcher
/// keeps it.
std::string classic_wine_prefix(const prefix_environment& environment);

/// Why the game's path `game_path` (a documents folder, with what the tool looks for below it) is
/// no path on a drive that Wine resolves inside the prefix, in a few words: it is a network or
/// device path, has no drive letter, is relative to a drive's current folder ("C:Documents"), or
/// holds a name that Wine refuses to look for (in a verbatim path an empty name, ".", "..", or one
/// with '/'; elsewhere a name "..." before a separator). nullptr when it is a drive path.
const char* drive_path_refusal(std::string_view game_path);

/// Whether `game_path` is a path on a drive ("X:" followed by a separator, or a verbatim one),
/// which leads into a prefix's dosdevices; what no prefix holds is used as it stands.
bool is_drive_path(std::string_view game_path);

/// The Unix path for `game_path` under `prefix`, before any case matching, and in
/// `matched_from` the length of its leading part that is taken as it is (the drive link, or the
/// whole path when it has no drive letter).
std::string unix_path_for(std::string_view prefix, std::string_view game_path,
                          std::size_t* matched_from);

/// The path by which this process reaches what a process whose root folder is `root` (such as
/// "/proc/<pid>/root" of a process in another mount namespace) names `path`: `root` followed by
/// `path` with every symbolic link on the way resolved inside `root`, so that an absolute link
/// leads to `root`'s own file and ".." never climbs above it. The system does not do that by
/// itself: a walk through /proc/<pid>/root enters that root once, but an absolute link met below
/// it starts again from this process's own root. The walk stops at the first name that does not
/// exist (or cannot be looked at), and the rest is appended as written. False when the links lead
/// in a circle or through more than links_followed links, or one cannot be read. With `root` empty,
/// `path` as it is, for the system to resolve.
bool path_in_root(const std::string& root, std::string_view path, std::string* reached);

/// As many links as the system follows in one path, and so as a chain of links may have here.
inline constexpr int links_followed = 40;

/// The target of the symbolic link at the Unix path `link`; false, with errno set, when it cannot
/// be read.
bool read_link(const std::string& link, std::string* target);

/// `path` with each name after its first `matched_from` characters replaced, when it does not
/// exist as written, by the single entry of its directory that matches it without regard to
/// case. Exact names always win; a name with no such match, or several, is kept as written. With
/// `root` (see path_in_root), `path` begins with it and every link among the names matched is
/// resolved inside it; empty when such a link cannot be followed.
std::string match_case(const std::string& path, std::size_t matched_from,
                       const std::string& root = std::string());

/// unix_path_for and match_case together: `game_path` under `prefix`, as the system finds it.
std::string native_path(std::string_view prefix, std::string_view game_path);

#endif  // QUORVANE_WINE_PATHS_H_
