// The General.con cleaner: removes every favourite-server and server-history line from a
// profile's General.con (or, on request, only the history lines) and keeps all other lines.
//
// The new content is written to General.con.tmp beside General.con, flushed to the disk, and then
// put in place of General.con in one step. At every moment General.con holds either its old
// content or the new one, and it is never missing; the only other file that can appear is
// General.con.tmp. Every byte is text, a Ctrl-Z too, and General.con itself is never written.
// General.con.tmp stays open, and so this run's alone, until it has been put in place: a second
// run on the same profile meanwhile is refused and changes nothing.
//
// The game rewrites General.con when it saves, in place or by replacing it. Just before the
// rename the cleaner makes sure that General.con is still the file it read, unchanged (the same
// file at the path, with the same size and times); when it is not, the copy is deleted and
// General.con is left as the other program wrote it. When no line goes and no bare LF gains a
// CR, nothing is put in place at all: General.con stays the same file with the same times, and
// the copy is deleted before the run ends. So a save caught in its empty moment (a program that
// saves in place empties the file first, which takes milliseconds for a large one) is never
// replaced by an empty copy: the empty text read has nothing to remove. What remains is a save
// that lands in the moment between that check and the rename, lost under the cleaned copy; a save
// whose first part lands before the run reads General.con and whose rest lands after the rename,
// whose first part is cleaned and put in place while the rest goes into the replaced file; and a
// save of the same size within the file system's timestamp granularity after the reading began.
//
// On POSIX systems the new General.con keeps the old one's permission bits, its extended
// attributes (its access ACL among them) and, where the run may set them, its owner and group. A
// General.con that is a symbolic link stays one: the file at the end of its links is cleaned, and
// its copy is that file's name with ".tmp", beside it.
#ifndef QUORVANE_GENERAL_CON_H_
#define QUORVANE_GENERAL_CON_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "server_lines.h"

enum class filter_result { done, read_failed, write_failed };

/// Copies the text of `in` to `out` through filter_server_lines, with
/// every line that goes under `rule` left out and counted in `removed`; `unchanged` tells whether
/// what was written is byte for byte what was read (no line left out, no CR added). Prints
/// nothing. A read or write failure ends the copy at once, and `in` is not read again after a
/// failed read; `out` then holds part of the kept text.
filter_result copy_kept_lines(std::FILE* in, std::FILE* out, const server_line_rule& rule,
                              std::uint64_t* removed, bool* unchanged);

/// Counts in `counts`, by key, the lines of the text of `in` that a cleaning removes, in the same
/// memory for any file, and writes nothing. Prints nothing; done or read_failed.
filter_result count_lines_in(std::FILE* in, server_line_counts* counts);

/// Cleans `profile_dir` + "General.con" (`profile_dir` in the game's path form, normally ending
/// with a backslash) of the lines that go under `rule`. On success prints "Done! <count> Servers
/// removed.\n", the count of every line removed, once the new file is in place, and returns
/// status_ok; when the cleaned text would be byte for byte the text read, nothing is put in place
/// and General.con is left untouched (the same file, with its times), and it prints "Done! 0
/// Servers removed.\n" all the same. On failure prints one "Error! " text and returns
/// status_failed; General.con is then as it was, or as another program wrote it during the cleaning
/// (which the text says), and General.con.tmp is left beside it only when putting it in place was
/// what failed (the text says whether it still exists). While another run writes General.con.tmp,
/// the CREATING text is printed and nothing is changed.
int clean_general_con(const std::string& profile_dir,
                      const server_line_rule& rule = every_server_line);

#endif  // QUORVANE_GENERAL_CON_H_
