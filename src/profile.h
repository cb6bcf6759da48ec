// What the stations of a run hand each other: the profile's directory name, the status of an
// operation, where the profiles are below the documents folder and where that folder is
// recorded, and the way paths are written.
//
// Paths are kept in the game's own form throughout: Windows text with backslashes, built by
// joining fixed fragments that carry their own separators ("\\Battlefield 2\\Profiles\\",
// "General.con"). Only the platform layer turns such a path into one the system can open, of a
// type of its own (files.h, system_path).
#ifndef QUORVANE_PROFILE_H_
#define QUORVANE_PROFILE_H_

#include <cstddef>
#include <string>
#include <string_view>

/// The name of a profile directory: four characters, a backslash and a terminating zero byte.
/// Every run starts from "0000\\"; the number or the default profile overwrites (at most) the
/// first four characters, and the name counts up to its first zero byte.
constexpr std::size_t profile_name_size = 6;
using profile_name_buffer = char[profile_name_size];
inline constexpr char initial_profile_name[profile_name_size] = "0000\\";

/// Results of the operations that can fail. The failing operation has already printed its one
/// "Error! " text when it returns status_failed; its caller adds nothing.
constexpr int status_ok = 0;
constexpr int status_failed = -1;

/// Joins two path fragments exactly as they are, no separator added or removed. Returns false,
/// having printed nothing, when memory runs out; `joined` is then unspecified.
bool join_path(std::string* joined, std::string_view head, std::string_view tail);

/// Where the user's documents folder is recorded, in the current user's part of the registry
/// (on POSIX systems, that of the Wine prefix the game runs in).
inline constexpr char shell_folders_key[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char documents_value[] = "Personal";

/// Where the game keeps its profiles, below the documents folder.
inline constexpr char profiles_below_documents[] = "\\Battlefield 2\\Profiles\\";

/// The words for why a file could not be opened or read, from its errno: the system's own, but
/// "not a regular file" for the EINVAL by which the platform refuses a pipe, a device or a
/// socket (files.h), and for the ENXIO of a pipe that nobody reads opened for writing, whose
/// own words would say nothing to a player; and for refused_link_error (files.h), that the file is
/// a symbolic link.
const char* file_error_text(int error);

#endif  // QUORVANE_PROFILE_H_
