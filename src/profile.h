// What the stations of a run hand each other: the profile's directory name, and the way paths
// are written. How an operation went is in status.h; the game's names, with where its profiles
// are below the documents folder and where that folder is recorded, are in game_names.h.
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

/// Joins two path fragments exactly as they are, no separator added or removed. Returns false,
/// having printed nothing, when memory runs out; `joined` is then unspecified.
bool join_path(std::string* joined, std::string_view head, std::string_view tail);

#endif  // QUORVANE_PROFILE_H_
