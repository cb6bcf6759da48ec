// The default profile: the one the game itself starts with, named in Global.con in the profiles
// folder by a line such as `GlobalSettings.setDefaultUser "0001"`.
#ifndef QUORVANE_DEFAULT_PROFILE_H_
#define QUORVANE_DEFAULT_PROFILE_H_

#include <string>

#include "profile.h"
#include "status.h"
#include "system_path.h"

/// Why Global.con gave no default profile.
struct default_profile_failure {
  enum class reason {
    none,        // Global.con was read: the name is the one it gives, or none at all
    not_opened,  // Global.con could not be opened (`error`, ENOENT when it is missing)
    not_read,    // reading it failed before the line was found (`error`)
    out_of_memory,
  };
  reason what = reason::none;
  int error = 0;
  system_path file;  // Global.con in the system's form, when its path was made
};

/// Reads `profiles_root` + "Global.con" (in the game's path form, found where `drives` leads) and
/// copies the four characters after the quote of the first line that begins with
/// `GlobalSettings.setDefaultUser "` into the first four characters of `profile_name`, unchecked.
/// When the line ends sooner, the name ends with the line (its line feed included), without the
/// backslash. No such line is no failure: the name stays as it was, and `named`, when given, is
/// set false (true when the line was found). Returns what failed, with the name as it was:
/// nothing, or Global.con not opened or not read, or memory that ran out before it was opened.
/// Prints nothing.
default_profile_failure read_default_profile(const game_drives& drives,
                                             profile_folder_name& profile_name,
                                             const std::string& profiles_root,
                                             bool* named = nullptr);

/// Prints the "Error! " text for the failure `why` of read_default_profile, and returns
/// status_failed; when Global.con could not be opened for another reason than a
/// missing file, one line on standard error also names it and the reason (real_reason.h). Prints
/// nothing and returns status_ok when nothing failed.
int print_default_profile_failure(const default_profile_failure& why);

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
void print_missing_default_profile(const game_drives& drives,
                                   const profile_folder_name& profile_name, bool named,
                                   const std::string& profiles_root,
                                   const std::string& profile_dir);

#endif  // QUORVANE_DEFAULT_PROFILE_H_
