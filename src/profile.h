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

/// The name of a profile's folder: four characters, "0000" until the number or the default
/// profile overwrites (at most) them. The classic rules keep them before a backslash and count the
/// name up to its first zero byte, so a default profile whose name is shorter than four
/// characters ends before the backslash; that rule lives here alone.
class profile_folder_name {
 public:
  static constexpr std::size_t length = 4;

  /// Writes `chars` over the characters from `at` on, as far as the four reach; zero bytes too.
  void overwrite(std::size_t at, std::string_view chars) {
    for (std::size_t i = 0; i < chars.size() && at + i < length; ++i) text_[at + i] = chars[i];
  }

  /// The four characters as they stand, zero bytes and all.
  std::string_view characters() const { return {text_, length}; }

  /// What the profiles folder is joined with: the name up to its first zero byte, with the
  /// backslash after it when no zero byte comes first ("0002\\", but "00" for a name cut short).
  std::string_view joined() const { return text_; }

  /// The name as its folder is called: joined() without the backslash that joins it.
  std::string_view folder() const {
    std::string_view name = joined();
    if (name.ends_with('\\')) name.remove_suffix(1);
    return name;
  }

  friend bool operator==(const profile_folder_name& a, const profile_folder_name& b) {
    return a.joined() == b.joined();
  }

 private:
  char text_[length + 2] = "0000\\";
};

/// Joins two path fragments exactly as they are, no separator added or removed. Returns false,
/// having printed nothing, when memory runs out; `joined` is then unspecified.
bool join_path(std::string* joined, std::string_view head, std::string_view tail);

/// The path of the profile `name`'s folder in the profiles folder `profiles_root` (which ends with
/// its separator), with the backslash of name.joined(): the one place where the two are joined.
/// Throws std::bad_alloc when memory runs out, for a caller inside unless_out_of_memory.
inline std::string profile_folder_path(std::string_view profiles_root,
                                       const profile_folder_name& name) {
  std::string path(profiles_root);
  path += name.joined();
  return path;
}

/// profile_folder_path, for a caller that meets memory running out as a value: false then, having
/// printed nothing.
bool join_profile_folder(std::string* path, std::string_view profiles_root,
                         const profile_folder_name& name);

#endif  // QUORVANE_PROFILE_H_
