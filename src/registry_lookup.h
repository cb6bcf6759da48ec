// How the look for the documents folder in the registry ended: one vocabulary for the Wine
// registry file's reader (wine_registry.h), the Windows registry and the documents folder that
// either names (game_location.h), so that one function words every outcome
// (print_profiles_root_failure, profile_paths.h) and none is translated into another.
#ifndef QUORVANE_REGISTRY_LOOKUP_H_
#define QUORVANE_REGISTRY_LOOKUP_H_

enum class registry_lookup {
  found,
  no_wine_prefix,       // POSIX: WINEPREFIX is not set and no home folder is known
  registry_unreadable,  // POSIX: the prefix's user.reg cannot be read
  not_a_registry,       // POSIX: user.reg is no Wine registry file
  no_key,
  no_value,
  not_a_string,      // the value is of another type than REG_SZ
  not_a_drive_path,  // POSIX: the value is no path on a drive of the prefix
  refused,           // Windows: the registry refused the read
  out_of_memory,
};

#endif  // QUORVANE_REGISTRY_LOOKUP_H_
