// A path in the system's form, and the resolution that makes one from a path in the game's form:
// the only code that makes a system_path. system_path-posix.cc finds the file in the Wine prefix
// that wine_paths.h leads to; system_path-win32.cc makes the path whole as the Windows calls take
// it. The calls of files.h and file_opens.h take what it makes.
//
// A path comes in two forms, of two types. The game's form (std::string) is Windows text with
// backslashes, as profile.h builds it; on Windows it holds UTF-8, and it may be longer than
// MAX_PATH; a path that is no valid UTF-8 names no file there, so opening it fails as for a
// missing file (errno EILSEQ). The system's form (system_path) is what the platform's calls take,
// made from the game's form by this layer only, and once: a caller that names one file several
// times resolves it once and hands the result on. Each call of files.h and file_opens.h that takes
// a path in the game's form resolves it (system_path_of) and does what its system-form twin does.
#ifndef QUORVANE_SYSTEM_PATH_H_
#define QUORVANE_SYSTEM_PATH_H_

#include <string>

/// A path in the system's form. Only this layer makes one (system_path_of, follow_links,
/// path_beside), and nothing turns it into a path in the game's form or back, so that neither
/// form can be passed as the other.
struct system_path {
  // The name by which the system knows the file, for the player's texts: on POSIX systems the
  // Unix path in the Wine prefix that the calls take (wine_paths.h: the drive's link, and each
  // name in the case it has on the disk); on Windows the path in the game's form, as given.
  std::string name;
  // Windows: what the calls take, the UTF-16 path made whole in the \\?\ form (win32_whole_path.h).
  // Empty on POSIX systems.
  std::wstring wide;
};

/// `path` in the system's form. False (errno set) when it cannot be made: when memory runs out
/// (ENOMEM), and on Windows when `path` is no valid UTF-8 (EILSEQ) or cannot be made whole.
bool system_path_of(const std::string& path, system_path* resolved);

/// The file that `path` names, for a file that is to be replaced, in the system's form: on POSIX
/// systems, where `path` may be a symbolic link, the end of its chain of links, so that the link
/// stays a link and the file it leads to is the one replaced (`linked` then); `path` itself when
/// it is no link, and on Windows. False (errno set) when the chain goes in a circle or is longer
/// than the system follows (ELOOP), when a link cannot be read, or when the path it leads to
/// holds a backslash, which the tool's paths take for a separator (ENOTSUP). A link that leads
/// nowhere gives its missing end, which then fails to open.
bool follow_links(const std::string& path, system_path* file, bool* linked);

/// The path of the file beside `file` whose name is its name with `suffix` (ASCII), where `file`
/// and `linked` are what follow_links gave for the game's `path`: beside a link's end, that end's
/// name with `suffix` as it stands; otherwise the name that `path` with `suffix` has, found as
/// system_path_of finds it, in the folder of `file`, which is not looked for again. False (errno
/// ENOMEM) when memory runs out.
bool path_beside(const std::string& path, const system_path& file, bool linked, const char* suffix,
                 system_path* beside);

/// The name by which the system knows the file at `path` (in the game's path form), for a text
/// that tells the player which file the system refused: on POSIX systems the Unix path that it
/// leads to in the Wine prefix, on Windows `path` itself. False (errno ENOMEM) when memory runs
/// out.
bool system_file_name(const std::string& path, std::string* name);

#endif  // QUORVANE_SYSTEM_PATH_H_
