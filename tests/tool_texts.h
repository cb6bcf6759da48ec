// The tool's texts as the tests expect them, each written once, for the in-process tests and the
// tests of the built tool alike, on both platforms. They are written out as the tool must print
// them, so that a text changed in the tool fails the tests that expect it. Those marked "classic"
// are the first version's, which players' scripts compare: they stay byte for byte, typos and
// all, and so they are never built from the tool's own constants. Only the rows of the help's
// tables come from the tool's tables (long_options here, the launchers' places in tool_runner.h),
// so that a new option or place is one row there; the layout around them is what the tests hold.
#ifndef QUORVANE_TESTS_TOOL_TEXTS_H_
#define QUORVANE_TESTS_TOOL_TEXTS_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"

/// The banner that every run prints first. Classic.
inline constexpr const char* banner = "Battlefield 2 Quorvane v" QUORVANE_VERSION
                                      "\n"
                                      "Server list cleaner for Battlefield 2 profiles\n"
                                      "-------------------------------\n\n";
/// The usage text of a help switch. Classic ("promting" too).
inline constexpr const char* usage_text =
    "<usage>:   Quorvane.exe <profile> <fast-flag>\n"
    "profile:   Name of profile-directory (e.g. \"0002\") in your\n"
    "           BF2\\Profiles\\ directory\n"
    "           OR use the default-flag \"-d\" or \"-def\" to clean your default\n"
    "           profile, set in \"Global.con\".\n"
    "fast-flag: this is an optional parameter! Use \"-f\" to start cleaning without\n"
    "           promting!\n"
    "Note:      Of course you simply can call \"Quorvane.exe\" and enter the\n"
    "           profile-directory number later.\n";
/// The prompt, the confirmation and the refusal of a number that is no profile number. Classic.
inline constexpr const char* prompt_text = "Which profile do you want to clean up?\nProfile Nr.: ";
inline constexpr const char* confirmation_text = "Press any key to delete ALL servers...\n";
inline constexpr const char* invalid_profile_text = "Error! Invalid profile-parameter\n";
/// The confirmation of a cleaning with --keep-favourites.
inline constexpr const char* keep_favourites_confirmation_text =
    "Press any key to delete the server history (favourites are kept)...\n";

/// What a cleaning prints when it is done: how many servers it removed. Classic.
inline std::string done_text(unsigned long long removed) {
  return "Done! " + std::to_string(removed) + " Servers removed.\n";
}
/// A profile whose General.con cannot be opened, and a default profile without Global.con.
/// Classic ("profilenumber" too).
inline constexpr const char* general_con_missing_text =
    "Error! READING from file \"General.con\" FAILED.\n"
    "File not found (invalid profilenumber?)!\n";
inline constexpr const char* global_con_missing_text =
    "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n"
    "File not found!\n";
/// A cleaning refused since General.con.tmp could not be made, the copy of another run perhaps.
/// Classic, without the blank before "FAILED".
inline constexpr const char* temporary_not_created_text =
    "Error! CREATING file \"General.con.TMP\"FAILED (File already exists?)\n";
/// Memory that ran out, and memory that ran out for the copy's path. Classic, both spellings.
inline constexpr const char* no_memory_text = "Error! Out of memory\n";
inline constexpr const char* no_memory_for_copy_path_text = "Error! Out of memory!\n";

/// The confirmation answered with a stop key: nothing was removed.
inline constexpr const char* cancelled_text = "Cancelled: no server was removed.\n";
/// A cleaning that another program's save overtook, or that another program's writing held off.
inline constexpr const char* general_con_changed_text =
    "Error! Another program changed \"General.con\" during the cleaning (the game saving it?).\n"
    "It was left as that program wrote it; nothing was removed.\n";
inline constexpr const char* general_con_being_written_text =
    "Error! Another program is writing \"General.con\"; it was left as that program writes it, "
    "and nothing was removed.\n";
/// The question of --undo's confirmation, for `count` servers.
inline std::string put_back_question_text(unsigned long long count) {
  return "Press any key to put back " + std::to_string(count) +
         (count == 1 ? " server...\n" : " servers...\n");
}
/// What --undo prints: how many servers it put back, or that none were kept; and its
/// confirmation answered with a stop key.
inline std::string put_back_text(unsigned long long count) {
  return "Done! " + std::to_string(count) + " Servers put back.\n";
}
inline constexpr const char* nothing_to_put_back_text =
    "Nothing to put back: no removed servers are kept for this profile.\n";
inline constexpr const char* put_back_cancelled_text = "Cancelled: no server was put back.\n";
/// What the screen says while a run waits for another program that holds General.con open.
inline constexpr const char* writer_wait_text =
    "Waiting for another program to finish writing General.con...\n";
/// The final wait's words on the terminal where standard output goes elsewhere: after a failure,
/// and after a run that is done.
inline constexpr const char* failed_prompt_text =
    "Error! Quorvane failed; its output says why. Press any key...\n";
inline constexpr const char* done_prompt_text =
    "Quorvane is done; its output says what it did. Press any key...\n";
/// What a player at the terminal reads before the confirmation of profile 0002 where its folder
/// has no Profile.con, Global.con names it, and its General.con is the fixture's (two history
/// lines and a favourite).
inline constexpr const char* named_0002_text =
    "Profile 0002 (no Profile.con), default: 2 servers in the history and 1 favourite go.\n";
/// The same with --keep-favourites, where the favourite stays.
inline constexpr const char* kept_favourites_0002_text =
    "Profile 0002 (no Profile.con), default: 2 servers in the history go, 1 favourite stays.\n";
/// The line before the confirmation of the profile `number` ("0002"), whose folder has no
/// Profile.con, which says `what` becomes of its server lines or why that cannot be told; with
/// `named`, Global.con names it the default.
inline std::string profile_line(const std::string& number, bool named, const std::string& what) {
  return "Profile " + number + " (no Profile.con)" + (named ? ", default" : "") + ": " + what +
         "\n";
}
/// The same line where the profiles folder is not found, and for -d where Global.con cannot be
/// read, with the system's `error`.
inline constexpr const char* profiles_folder_unfound_0002_text =
    "Profile 0002: its profiles folder is not found.\n";
inline std::string default_profile_unreadable_line(int error) {
  return "The default profile: Global.con cannot be read (" + std::string(std::strerror(error)) +
         ").\n";
}
/// The profiles there are, as a run names them for a player to choose one: `lines` as the list
/// shows them but without the counts ("0001  \"Bravo\"  default").
inline std::string choices_text(const std::vector<std::string>& lines) {
  std::string text = "The profiles there are:\n";
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

/// The failures of a cleaning's copy, its keeping of the removed lines and its replacement, with
/// the system's `error`; `copy` says where the cleaned copy is left, as the text names it:
/// "General.con.tmp", a path in quotes, or "" for none.
inline std::string write_failure(int error) {
  return "Error! WRITING file \"General.con.tmp\" FAILED (" + std::string(std::strerror(error)) +
         ").\nGeneral.con was not changed.\n";
}
inline std::string keeping_failure(const std::string& reason) {
  return "Error! KEEPING the removed servers in \"RemovedServers.txt\" FAILED (" + reason +
         ").\nGeneral.con was not changed.\n";
}
inline std::string keeping_failure(int error) {
  return keeping_failure(std::string(std::strerror(error)));
}
inline std::string replace_failure(int error, const std::string& copy = "General.con.tmp") {
  return "Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED (" +
         std::string(std::strerror(error)) + ").\nGeneral.con was not changed; " +
         (copy.empty() ? "no cleaned copy was left.\n" : "the cleaned copy is " + copy + ".\n");
}

/// A General.con that cannot be read with the system's `error`, for a cleaning; and Global.con so,
/// for -d, in the classic form.
inline std::string read_failure(int error) {
  return "Error! READING from file \"General.con\" FAILED (" + std::string(std::strerror(error)) +
         ").\nNothing was changed.\n";
}
inline std::string global_con_unreadable(int error) {
  return "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n" +
         std::string(std::strerror(error)) + "!\n";
}
/// The failures of --undo: the kept lines unreadable with the system's `error`, and the
/// replacement that fails with the copy left beside General.con.
inline std::string kept_lines_unreadable(int error) {
  return "Error! READING \"RemovedServers.txt\" FAILED (" + std::string(std::strerror(error)) +
         ").\nGeneral.con was not changed.\n";
}
inline std::string put_back_replace_failure(int error) {
  return "Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED (" +
         std::string(std::strerror(error)) +
         ").\nGeneral.con was not changed; the copy with the servers put back is "
         "General.con.tmp.\n";
}

/// The documents folder not found since the value in the Wine registry `registry` is `value`,
/// which is no path on a drive, for `why`.
inline std::string not_a_drive_path(const std::string& registry, const std::string& value,
                                    const std::string& why) {
  return "Error! Documents folder not found: the value \"Personal\" under "
         "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
         "Folders] in \"" +
         registry + "\" is \"" + value + "\", no path on a drive of the Wine prefix (" + why +
         ").\n";
}

/// The documents folder not found for `reason`: in the Wine registry `registry` (a Unix path), and
/// in the registry of Windows itself; and that Wine registry unreadable with the system's `error`.
inline constexpr const char* documents_value_missing =
    "Error! Documents folder not found: no REG_SZ value \"Personal\" under "
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
    "Folders] ";
inline std::string documents_not_found(const std::string& registry, const std::string& reason) {
  return documents_value_missing + ("in \"" + registry + "\" (" + reason + ").\n");
}
/// No Wine prefix to read a registry in: WINEPREFIX unset and no home known.
inline constexpr const char* no_wine_prefix_text =
    "Error! Documents folder not found: no Wine prefix (WINEPREFIX is not set and no home "
    "directory is known).\n";
/// How the text begins where the registry of Windows refused the read of the documents folder;
/// the system's own words follow.
inline constexpr const char* registry_refused_text_start =
    "Error! READING the registry value \"Personal\" under "
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
    "Folders] FAILED (";
inline std::string documents_not_found_on_windows(const std::string& reason) {
  return documents_value_missing + ("(" + reason + ").\n");
}
inline std::string registry_unreadable(const std::string& registry, int error) {
  return "Error! READING the Wine registry \"" + registry + "\" FAILED (" + std::strerror(error) +
         ").\n";
}

/// Windows: the documents folder holds no profiles folder `folder` (in the game's form, with its
/// final backslash).
inline std::string game_not_on_this_computer_text(const std::string& folder) {
  return "Error! Battlefield 2 is not on this computer: there is no folder \"" + folder +
         "\" (the game makes it when it first starts).\n";
}
/// The game found neither in `home`/.wine nor in any launcher's place.
inline std::string game_found_nowhere_text(const std::string& home) {
  return "Error! Battlefield 2 was not found in \"" + home + "/.wine\" or any other Wine prefix.\n";
}
/// The line after a failure when no launcher's Wine prefix holds the game either.
inline const std::string set_wineprefix =
    "Set WINEPREFIX to the Wine prefix the game runs in (no prefix in the places --help lists "
    "holds the game).\n";

/// `folders`, none with a Profile.con, as choices_text names them.
inline std::string bare_choices(const std::vector<std::string>& folders) {
  std::vector<std::string> lines;
  for (const std::string& folder : folders) lines.push_back(folder + "  (no Profile.con)");
  return choices_text(lines);
}

/// The lines on standard error for a run that found no profiles folder in the chosen `prefix`,
/// where the first folder missing on the way is `missing`, below the prefix; `profiles` is the
/// profiles folder below it. With `hint`, the line that tells how to name the prefix follows (a run
/// that searched the launchers' places in vain says that on standard output instead).
inline std::string profiles_folder_missing(
    const std::string& prefix, const std::string& missing, bool hint = true,
    const std::string& profiles = "dosdevices/c:/users/bob/Documents/Battlefield 2/Profiles") {
  return "\"" + prefix + "/" + profiles +
         "\": No such file or directory (the first folder missing on the way: \"" + prefix + "/" +
         missing + "\")\n" +
         (hint ? "Set WINEPREFIX to the Wine prefix the game runs in; \"" + prefix +
                     "\" does not hold it.\n"
               : "");
}

/// The line of a run that uses the one prefix it found in a launcher's place.
inline std::string using_prefix(const std::string& prefix) {
  return "Using the Wine prefix \"" + prefix +
         "\", which holds Battlefield 2; WINEPREFIX chooses another.\n";
}

/// The line that names a prefix with the same profiles as the one named before it.
inline std::string same_profiles(const std::string& prefix) {
  return "  \"" + prefix + "\" (the same profiles as the one above)\n";
}

/// The refusal for the prefixes in `groups`, each group leading to one profiles folder.
inline std::string several_prefixes(const std::vector<std::vector<std::string>>& groups) {
  std::string text = "Error! Battlefield 2 is in more than one Wine prefix:\n";
  for (const std::vector<std::string>& group : groups) {
    text += "  \"" + group[0] + "\"\n";
    for (std::size_t i = 1; i < group.size(); ++i) text += same_profiles(group[i]);
  }
  return text + "Set WINEPREFIX to the one the game runs in.\n";
}

/// What the tool prints when the game, as the process `name` with the id `process`, runs on the
/// profiles: the error of a cleaning, and the line of --list.
inline std::string game_running_text(const std::string& name, unsigned long process) {
  return "Error! Battlefield 2 is running (" + name + ", process " + std::to_string(process) +
         "); it writes its server lists back into General.con. Close the game and run Quorvane "
         "again.\n";
}
inline std::string game_running_note(const std::string& name, unsigned long process) {
  return "Battlefield 2 is running (" + name + ", process " + std::to_string(process) +
         "); the counts may change until the game ends.\n";
}

/// The profiles folder that --list could not read, for `reason`.
inline std::string profiles_folder_unreadable_text(const std::string& reason) {
  return "Error! READING the profiles folder FAILED (" + reason + ").\n";
}
/// The line on standard error of a help, version or list whose output could not be written.
inline std::string output_unwritable_text(const std::string& reason) {
  return "Error! WRITING standard output FAILED (" + reason + ").\n";
}

/// What --list prints before its profiles: the profiles folder, in the game's path form.
inline std::string profiles_folder_line(const std::string& game_path) {
  return "Profiles folder: \"" + game_path + "\"\n";
}
/// The profiles folder of a temp_prefix (tool_runner.h), in the game's path form.
inline constexpr const char* profiles_game_path =
    "C:\\users\\bob\\Documents\\Battlefield 2\\Profiles\\";
/// What --list prints first for the profiles of a temp_prefix at `prefix`: the banner, the Wine
/// prefix and the profiles folder.
inline std::string list_header(const std::string& prefix) {
  return banner + ("Wine prefix: \"" + prefix) + "\"\n" + profiles_folder_line(profiles_game_path);
}

/// `rows` as the help lines them up: two blanks, the first column as wide as its widest text, two
/// blanks, the second.
inline std::string lined_up(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string text;
  for (const auto& [first, second] : rows) {
    text += "  " + first + std::string(width - first.size() + 2, ' ') + second + "\n";
  }
  return text;
}

/// What --help prints after the usage text: each of the tool's long options with its line.
inline std::string long_options_text() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const long_option& option : long_options) rows.emplace_back(option.name, option.description);
  return "\nLong options, which may stand anywhere on the command line:\n" + lined_up(rows) + "\n";
}
/// What --version prints.
inline constexpr const char* version_text = "Quorvane " QUORVANE_VERSION "\nLicence: MIT\n";
/// The error for an unknown long option, shown as `shown`.
inline std::string unknown_option_text(const std::string& shown) {
  return "Error! Unknown option \"" + shown + "\"; --help lists the options.\n";
}

#endif  // QUORVANE_TESTS_TOOL_TEXTS_H_
