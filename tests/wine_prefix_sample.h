// A Wine prefix as wineboot lays one out, and its registry of the current user, for every test that
// needs one: the unit tests of the Wine modules and the tests of the built tool.
#ifndef QUORVANE_TESTS_WINE_PREFIX_SAMPLE_H_
#define QUORVANE_TESTS_WINE_PREFIX_SAMPLE_H_

#include <filesystem>
#include <fstream>
#include <string>

#include "system_path.h"

/// The registry value that names C:\users\bob\Documents as the documents folder.
inline const char* const documents_on_c = R"("Personal"="C:\\users\\bob\\Documents")";

/// user.reg as Wine writes it: its Shell Folders key holds another value (AppData) and then
/// `value_lines` (such as documents_on_c), and the key of Wine's own settings after it holds a
/// "Personal" value that is not the documents folder, which only a reader that keeps to the key
/// passes over.
inline std::string wine_user_reg_with_shell_folders(const std::string& value_lines) {
  return "WINE REGISTRY Version 2\n"
         ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
         "\n"
         "#arch=win64\n"
         "\n"
         "[Control Panel\\\\Desktop] 1797941470\n"
         "#time=1db5c1c1e8d7a2e\n"
         "\"ActiveWndTrkTimeout\"=dword:00000000\n"
         "\n"
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
         "1797941470\n"
         "#time=1db5c1c1e8d7a2e\n"
         "\"AppData\"=\"C:\\\\users\\\\bob\\\\AppData\\\\Roaming\"\n" +
         value_lines +
         "\n"
         "[Software\\\\Wine] 1797941470\n"
         "#time=1db5c1c1e8d7a2e\n"
         "\"Personal\"=\"wrong key\"\n"
         "\"Version\"=\"win10\"\n";
}

/// As wine_user_reg_with_shell_folders for `value_line` and its line end, but without the Shell
/// Folders key when `value_line` is empty.
inline std::string wine_user_reg(const std::string& value_line) {
  if (!value_line.empty()) return wine_user_reg_with_shell_folders(value_line + "\n");
  const std::string whole = wine_user_reg_with_shell_folders("");
  const std::size_t key = whole.find("[Software\\\\Microsoft");
  return whole.substr(0, key) + whole.substr(whole.find("[Software\\\\Wine]"));
}

/// Writes `prefix`/user.reg, as wine_user_reg gives it for `value_line`, over any there.
inline void write_user_reg(const std::string& prefix, const std::string& value_line) {
  std::ofstream(prefix + "/user.reg", std::ios::binary | std::ios::trunc)
      << wine_user_reg(value_line);
}

/// Makes `prefix`/dosdevices/c: a link to ../drive_c, as Wine's drive C:, with both folders.
inline void link_drive_c(const std::string& prefix) {
  std::filesystem::create_directories(prefix + "/dosdevices");
  std::filesystem::create_directories(prefix + "/drive_c");
  std::filesystem::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
}

/// Gives the prefix `prefix` drive C: (link_drive_c), and returns the drives that lead into it, as
/// a run that settles on that prefix hands them to the stations.
inline game_drives prefix_with_drive_c(const std::string& prefix) {
  link_drive_c(prefix);
  return {prefix};
}

/// Lays out a Wine prefix in the folder `prefix` (made when missing): drive C: (link_drive_c), the
/// folders `below_drive` (relative to drive_c) and user.reg with `value_line` (write_user_reg).
/// Returns `prefix`.
inline std::string lay_out_wine_prefix(const std::string& prefix, const std::string& below_drive,
                                       const std::string& value_line = documents_on_c) {
  link_drive_c(prefix);
  std::filesystem::create_directories(prefix + "/drive_c/" + below_drive);
  write_user_reg(prefix, value_line);
  return prefix;
}

/// Lays out a Wine prefix in the folder `prefix` as the tool's tests and fault sweeps take it:
///   prefix/user.reg             documents_on_c in its Shell Folders key
///   prefix/dosdevices/c: -> ../drive_c
///   prefix/drive_c/users/bob/Documents/Battlefield 2/Profiles/
/// the profiles folder only `with_game`. Returns the profiles folder's path (ending with '/').
inline std::string make_wine_prefix(const std::string& prefix, bool with_game = true) {
  const std::string documents = "users/bob/Documents/";
  lay_out_wine_prefix(prefix, with_game ? documents + "Battlefield 2/Profiles" : documents);
  return prefix + "/drive_c/" + documents + "Battlefield 2/Profiles/";
}

#endif  // QUORVANE_TESTS_WINE_PREFIX_SAMPLE_H_
