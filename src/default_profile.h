// The default profile: the one the game itself starts with, named in Global.con in the profiles
// folder by a line such as `GlobalSettings.setDefaultUser "0001"`.
#ifndef QUORVANE_DEFAULT_PROFILE_H_
#define QUORVANE_DEFAULT_PROFILE_H_

#include <string>

#include "profile.h"
#include "status.h"
#include "system_path.h"

/// Reads `profiles_root` + "Global.con" (in the game's path form, found where `drives` leads) and
/// copies the four characters after the quote of the
/// first line that begins with `GlobalSettings.setDefaultUser "` into the first four characters
/// of `profile_name`, unchecked. When the line ends sooner, the name ends with the line (its line
/// feed included), without the backslash. No such line is no failure: the name stays as it was,
/// and `named`, when given, is set false (true when the line was found). Returns status_ok, or
/// prints one "Error! " text and returns status_failed when memory runs out or Global.con cannot
/// be opened or read; when it cannot be opened for another reason than a missing file, one line
/// on standard error also names it and the reason (real_reason.h).
int read_default_profile(const game_drives& drives, profile_folder_name& profile_name,
                         const std::string& profiles_root, bool* named = nullptr);

/// How a silent reading of Global.con ended.
enum class default_profile_read { done, not_opened, not_read, out_of_memory };

/// The reading of read_default_profile, silent: `profile_name` and `named` as it sets them, or,
/// with the name as it was, not_opened or not_read (errno set, ENOENT when Global.con is missing)
/// when Global.con could not be opened or read, or out_of_memory before it was opened.
default_profile_read find_default_profile(const game_drives& drives,
                                          profile_folder_name& profile_name,
                                          const std::string& profiles_root, bool* named = nullptr);

/// Whether `profile_name`, as read_default_profile leaves it, names one folder of the profiles
/// folder, or the profiles folder itself (an empty name, from a Global.con that ends right after
/// the quote, which the classic rules take as it stands): false when the name, without the
/// backslash that joins it to the profiles folder, holds a separator ('/' or '\\'), or is "." or
/// "..", which would lead out of the profiles folder. Such a profile has no folder, and its
/// cleaning opens nothing.
bool names_profile_folder(const profile_folder_name& profile_name);

/// For a cleaning of the default profile that failed: when its folder `profile_dir` does not
/// exist, or `profile_name` names none (names_profile_folder), prints one line on standard error
/// that names the default profile that Global.con gives (`profile_name` and `named` as
/// read_default_profile left them: with no default-user line, the profile it falls back to) and
/// says that it has no folder, naming the folder as the system knows it, or for a name that names
/// none the profiles folder (`profiles_root`) that holds every profile's folder (both found where
/// `drives` leads). Prints nothing when the folder exists.
void explain_missing_default_profile(const game_drives& drives,
                                     const profile_folder_name& profile_name, bool named,
                                     const std::string& profiles_root,
                                     const std::string& profile_dir);

#endif  // QUORVANE_DEFAULT_PROFILE_H_
