// A path in the system's form, and the resolution that makes one from a path in the game's form
// where the game's drives are (game_drives): the only code that makes a system_path.
// system_path-posix.cc finds the file in the Wine prefix that wine_paths.h leads to;
// system_path-win32.cc makes the path whole as the Windows calls take it. The calls of files.h
// and file_opens.h take what it makes.
//
// A path comes in two forms, of two types. The game's form (std::string) is Windows text with
// backslashes, as profile.h builds it; on Windows it holds UTF-8, and it may be longer than
// MAX_PATH; a path that is no valid UTF-8 names no file there, so opening it fails as for a
// missing file (errno EILSEQ). The system's form (system_path) is what the platform's calls take,
// made from the game's form by this layer only, and once: a caller that names one file several
// times resolves it once and hands the result on. Every call of files.h, file_opens.h and
// real_reason.h takes the system's form alone.
#ifndef QUORVANE_SYSTEM_PATH_H_
#define QUORVANE_SYSTEM_PATH_H_

#include <cerrno>
#include <string>

/// Where the game's drive paths ("C:\\...") lead, as the run settles it (game_location.h holds
/// it) and hands it to every resolution: on POSIX systems the Wine prefix whose dosdevices hold
/// the drives, as a Unix path, and "" while no place is chosen, when a drive path leads nowhere;
/// on Windows, whose drives are the system's own, it holds nothing.
struct game_drives {
  std::string wine_prefix;
};

/// The errno of a drive path that is resolved while `game_drives` chooses no place: no file is
/// looked for then, where an empty prefix would name one at the file system's root.
inline constexpr int no_place_chosen_error = ENODEV;

/// The characters of a path as the platform's file calls take it: UTF-16 on Windows, bytes on
/// POSIX systems.
#ifdef _WIN32
using native_char = wchar_t;
#else
using native_char = char;
#endif

/// A path in the system's form. Only this layer makes one (system_path_of, follow_links,
/// path_beside), and nothing turns it into a path in the game's form or back, so that neither
/// form can be passed as the other.
struct system_path {
  // The name by which the system knows the file, for the player's texts, in UTF-8: on POSIX
  // systems the Unix path in the Wine prefix (wine_paths.h: the drive's link, and each name in
  // the case it has on the disk), the very one that `native` holds; on Windows the path in the
  // game's form, as given.
  std::string name;
  // What the platform's calls take: on POSIX systems the Unix path; on Windows the UTF-16 path
  // made whole in the \\?\ form (win32_whole_path.h).
  std::basic_string<native_char> native;
};

/// `path` in the system's form, its drive found where `drives` leads. False (errno set) when it
/// cannot be made: when memory runs out (ENOMEM), on POSIX systems when `path` is a drive path
/// and `drives` chooses no place (no_place_chosen_error; a path that is no drive path, such as a
/// Unix path, is taken as it stands), and on Windows when `path` is no valid UTF-8 (EILSEQ) or
/// cannot be made whole. `resolved` then names the file for a text as `path` stands (its `name`;
/// empty when memory ran out for that too), and its `native` is empty, which no call opens: the
/// caller may tell the player which file failed (real_reason.h) without resolving it again.
bool system_path_of(const game_drives& drives, const std::string& path, system_path* resolved);

/// The file that `path` (as system_path_of made it) names, for a file that is to be replaced: on
/// POSIX systems, where `path` may be a symbolic link, the end of its chain of links, so that the
/// link stays a link and the file it leads to is the one replaced (`linked` then); `path` itself
/// when it is no link, and on Windows. False (errno set) when the chain goes in a circle or is
/// longer than the system follows (ELOOP), when a link cannot be read, when the path it leads to
/// holds a backslash, which the tool's paths take for a separator (ENOTSUP), or when memory runs
/// out (ENOMEM). A link that leads nowhere gives its missing end, which then fails to open.
bool follow_links(const system_path& path, system_path* file, bool* linked);

/// The path of the file beside `file` whose name is its name with `suffix` (ASCII), where `file`
/// and `linked` are what follow_links gave for the game's `path` where `drives` leads: beside a
/// link's end, that end's name with `suffix` as it stands; otherwise the name that `path` with
/// `suffix` has, found as system_path_of finds it, in the folder of `file`, which is not looked
/// for again. False (errno set) when memory runs out (ENOMEM), or as system_path_of refuses
/// `path`.
bool path_beside(const game_drives& drives, const std::string& path, const system_path& file,
                 bool linked, const char* suffix, system_path* beside);

#endif  // QUORVANE_SYSTEM_PATH_H_
