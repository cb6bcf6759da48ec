// Everything that differs between Windows and the POSIX systems: where the documents folder is
// recorded, how a path in the game's form reaches the file system, how a file is put in place of
// another, which Wine prefix the game runs in, and how one key press is waited for.
// platform-win32.cc (with console_keys) and platform-posix.cc (with its Wine helpers, wine_paths,
// wine_prefixes and wine_registry) implement this header; nothing else in the tool includes a
// system header of its own platform.
//
// Files are plain binary streams here. The game's text conventions (CR LF, Ctrl-Z) are applied
// by the tool's own code on top of them, so that both platforms read and write the same bytes.
#ifndef QUORVANE_PLATFORM_H_
#define QUORVANE_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// Settles where the game's files are looked for, once per run, before the profile is asked for
/// or read. On Windows there is nothing to settle. On POSIX systems it picks the Wine prefix:
/// $WINEPREFIX when set and not empty, else ~/.wine when it holds the game, and else the one
/// prefix in the usual launchers' places that holds it (wine_prefixes.h), which it names in one
/// line. When several hold the game, prints one "Error! " text that lists them and tells the
/// player to set WINEPREFIX, and returns false; nothing has been changed then.
bool choose_game_location();

/// For a run that failed once the profiles were looked for: when the launchers' places were
/// searched and none held the game, prints one line telling the player to set WINEPREFIX. Prints
/// nothing otherwise, and nothing on Windows.
void print_game_location_hint();

/// Prints, for the help, where the profiles are looked for on this platform.
void print_profile_places();

/// Prints, for a list of the profiles, where the game was found: on POSIX systems the Wine prefix
/// in one line; nothing on Windows.
void print_game_location();

/// Where the user's documents folder is recorded, in the current user's part of the registry.
inline constexpr char shell_folders_key[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char documents_value[] = "Personal";

/// Reads the user's documents folder: the REG_SZ value documents_value of the key
/// shell_folders_key of the current user (on POSIX systems, from the registry file of the Wine
/// prefix the game runs in). The text is returned exactly as stored, in the game's path form. On
/// failure prints one "Error! " text that names what was looked for and where, and returns false.
bool read_documents_folder(std::string* folder);

/// The three opens below take regular files only: a folder, a pipe or a device is refused
/// (nullptr) at once, without waiting for anything.

/// Opens an existing file for reading and writing. Fails (nullptr) when the file is missing or
/// cannot be written; nothing is created. Other programs may go on reading and writing it.
std::FILE* open_file_for_update(const std::string& path);

/// Opens an existing file for reading only; nullptr when it cannot be opened.
std::FILE* open_file_for_reading(const std::string& path);

/// Creates a file for writing, or empties it when it exists; nullptr when that fails. A link, or a
/// file with a second name, is refused rather than emptied, since its data may be another file's.
/// The file is this process's alone while the stream is open: another create_file_for_writing of
/// the same path, from any process, is refused (nullptr) and changes nothing, also when the file
/// has just been given another name by replace_file. A file left by a stream that was closed, or
/// by a process that has ended, is emptied and reused.
std::FILE* create_file_for_writing(const std::string& path);

/// The size in bytes of an open file; false when it cannot be told.
bool get_file_size(std::FILE* file, std::uint64_t* size);

/// Cuts an open file to `size` bytes; false on failure.
bool truncate_file(std::FILE* file, std::uint64_t size);

/// Writes out what is buffered for `file` and waits until the system has it on the disk.
bool flush_file_to_disk(std::FILE* file);

/// Puts the file `from` in place of `to` in one step: at every moment `to` holds either its old
/// content or the new one, and is never missing. `from` may be, and a file made by
/// create_file_for_writing should be, still open: closing it only afterwards keeps other runs
/// from taking it until it has its new name. When it returns true `to` has the new content (and
/// the system has been asked to keep the new name on the disk); when it returns false `to` is as
/// it was, and `from` is as it was too unless something else removed it (see path_exists).
bool replace_file(const std::string& from, const std::string& to);

/// Deletes a file, closed or made by create_file_for_writing and still open (it then keeps its
/// data for that stream until it is closed); false when it could not be deleted.
bool remove_file(const std::string& path);

/// The names of the folders in the folder `path` (in the game's path form, ending with a
/// backslash), a link to a folder counting as one, in no particular order. False, with errno set,
/// when the folder cannot be read; nothing is waited for.
bool list_folders(const std::string& path, std::vector<std::string>* names);

/// Whether something exists under `path` (a link counts as itself); false too when that cannot be
/// told.
bool path_exists(const std::string& path);

/// Waits for one key press on the console keyboard, read directly and never through standard
/// input, without echo and without Enter. Standard output is flushed first. Ctrl+C is an ordinary
/// key here; Shift, Ctrl, Alt and the lock keys alone are not keys. On a POSIX terminal a key
/// that sends a sequence of bytes (a cursor key, a non-ASCII letter) ends one wait. On Windows a
/// key that gives two codes (a function or cursor key, see console_keys.h) ends this wait with
/// its first code, and its second one ends the next wait at once. Returns at once when there is
/// no console to read or reading it fails.
void wait_for_key();

#endif  // QUORVANE_PLATFORM_H_
