// The default profile: the one the game itself starts with, named in Global.con in the profiles
// folder by a line such as `GlobalSettings.setDefaultUser "0001"`.
#ifndef QUORVANE_DEFAULT_PROFILE_H_
#define QUORVANE_DEFAULT_PROFILE_H_

#include <cstdio>
#include <string>

#include "profile.h"

/// Reads `profiles_root` + "Global.con" and copies the four characters after the quote of the
/// first line that begins with `GlobalSettings.setDefaultUser "` into the first four characters
/// of `profile_name`, unchecked. When the line ends sooner, the name ends with the line (its line
/// feed included), without the backslash. No such line is no failure: the name stays as it was.
/// Returns status_ok, or prints one "Error! " text and returns status_failed when memory runs
/// out or Global.con cannot be opened or read.
int read_default_profile(profile_name_buffer& profile_name, const std::string& profiles_root);

/// The reading of read_default_profile over Global.con opened as `file`, silent: false, with the
/// name as it was, when reading failed before the line was found.
bool scan_default_profile(std::FILE* file, profile_name_buffer& profile_name);

#endif  // QUORVANE_DEFAULT_PROFILE_H_
