// The General.con cleaner: removes every favourite-server and server-history line from a
// profile's General.con (or, on request, only the history lines) and keeps all other lines.
//
// The cleaned General.con is put in place through replacement.h, which states once what a reader
// of it sees at every moment, which files can appear beside it, and which saves of the game's it
// cannot guard against: General.con holds its old content or the new one and is never missing, and
// General.con.tmp is the only other file of the replacement. The removed lines are kept beside it
// (removed_lines.h), on the disk before the replacement. Every byte is text, a Ctrl-Z too. When no
// line goes and no bare LF gains a CR, nothing is put in place at all: General.con stays the same
// file with the same times, and the copy is deleted, so that a save caught in its empty moment (a
// program that saves in place empties the file first) is never replaced by an empty copy.
#ifndef QUORVANE_GENERAL_CON_H_
#define QUORVANE_GENERAL_CON_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "replacement.h"
#include "server_lines.h"
#include "status.h"
#include "system_path.h"

/// Takes the lines left out, block by block, as filter_server_lines hands them out in `gone`;
/// false when they could not be kept.
using removed_line_sink = std::function<bool(const char* bytes, std::size_t count)>;

/// Copies the text of `in` to `out` through filter_server_lines, with
/// every line that goes under `rule` left out and counted in `removed`; `unchanged` tells whether
/// what was written is byte for byte what was read (no line left out, no CR added). With `out`
/// nullptr nothing is written, and `removed` and `unchanged` tell what a copy would be. With
/// `keep`, the lines left out go to it as they are found. Prints nothing. Returns in the words of
/// the replacement that it is a step of (replacement.h): done, read_failed, or write_failed, when
/// writing to `out` failed or `keep` refused, which the caller's `keep` tells apart (errno set).
/// A failure ends the copy at once, and `in` is not read again after a failed read; `out` then
/// holds part of the kept text.
replacement_status copy_kept_lines(std::FILE* in, std::FILE* out, const server_line_rule& rule,
                                   std::uint64_t* removed, bool* unchanged,
                                   const removed_line_sink& keep = nullptr);

/// Counts in `counts`, by key, the lines of the text of `in` that a cleaning removes, in the same
/// memory for any file, and writes nothing. Prints nothing; false (errno set) when `in` cannot be
/// read to its end.
bool count_lines_in(std::FILE* in, server_line_counts* counts);

/// Counts as count_lines_in does the lines of `profile_dir` + "General.con" (`drives` and
/// `profile_dir` as for clean_general_con), opened for reading only; false (errno set, ENOENT when
/// it is missing) when it cannot be opened or read. Prints nothing. The path is made as a
/// std::string makes it: memory running out throws, for unless_out_of_memory.
bool count_general_con(const game_drives& drives, const std::string& profile_dir,
                       server_line_counts* counts);

/// Cleans `profile_dir` + "General.con" (`profile_dir` in the game's path form, normally ending
/// with a backslash, found where `drives` leads) of the lines that go under `rule`. On success
/// prints "Done! <count> Servers removed.\n", the count of every line removed, once the new file is
/// in place, and returns status_ok; the removed lines are then kept (removed_lines.h), on the disk
/// before General.con is replaced. When the cleaned text would be byte for byte the text read,
/// nothing is put in place and General.con is left untouched (the same file, with its times), and
/// it prints "Done! 0 Servers removed.\n" all the same. On failure prints one "Error! " text and
/// returns status_failed; General.con is then as it was, or as another program wrote it during the
/// cleaning (which the text says), and General.con.tmp is left beside it only when putting it in
/// place was what failed (the text says whether it still exists). While another run writes
/// General.con.tmp, the CREATING text is printed and nothing is changed. While another program
/// holds General.con open for writing, a text that needs no cleaning as it stands gets "Done! 0
/// Servers removed.\n" at once, with nothing written; any other waits up to about a second for that
/// program to close it (saying so on the screen, show_on_screen, once the wait can be seen), and
/// gets the being-written text when it never does. When the removed lines cannot be kept, prints
/// "Error! KEEPING the removed servers ..." and leaves General.con and the kept lines as they were.
int clean_general_con(const game_drives& drives, const std::string& profile_dir,
                      const server_line_rule& rule = every_server_line);

/// A cleaning of a profile that has no folder, whose place is never opened: prints the text of a
/// General.con that clean_general_con does not find, and returns status_failed.
int fail_general_con_not_found();

#endif  // QUORVANE_GENERAL_CON_H_
