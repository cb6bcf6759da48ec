// The General.con cleaner: removes every favourite-server and server-history line from a
// profile's General.con and keeps all other lines.
//
// The new content is written to General.con.tmp beside General.con, flushed to the disk, and then
// put in place of General.con in one step. At every moment General.con holds either its old
// content or the new one, and it is never missing; the only other file that can appear is
// General.con.tmp. (Opening General.con does cut a Ctrl-Z that is its very last byte, as the
// text conventions say.) General.con.tmp stays open, and so this run's alone, until it has been
// put in place: a second run on the same profile meanwhile is refused and changes nothing.
//
// On POSIX systems the new General.con keeps the old one's permission bits and, where the run may
// set them, its owner and group. A General.con that is a symbolic link stays one: the file at the
// end of its links is cleaned, and its copy is that file's name with ".tmp", beside it.
#ifndef QUORVANE_GENERAL_CON_H_
#define QUORVANE_GENERAL_CON_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "line_ends.h"
#include "text_file.h"

/// A server line begins with one of these keys; only the first characters of a line are judged,
/// and a line is judged whole, however long it is.
inline constexpr char server_history_key[] = "GeneralSettings.addServerHistory";
inline constexpr char favourite_server_key[] = "GeneralSettings.addFavouriteServer";

enum class filter_result { done, read_failed, write_failed };

/// Copies the text of `in` to `out`, leaving out each line that begins with one of the two keys
/// (case-sensitive, anchored at the line's first character) and counting it in `removed`. Kept
/// lines go out byte for byte, but for a bare LF, which becomes CR LF; the text ends at the first
/// Ctrl-Z. Prints nothing. `block` sets the read size, for tests of lines across blocks.
filter_result filter_server_lines(std::FILE* in, std::FILE* out, std::uint64_t* removed,
                                  std::size_t block = text_reader::default_block);

/// filter_server_lines with a given way of finding line ends, so that the tests can run each.
filter_result filter_server_lines_using(std::FILE* in, std::FILE* out, std::uint64_t* removed,
                                        std::size_t block, line_end_finder find);

/// Cleans `profile_dir` + "General.con" (`profile_dir` in the game's path form, normally ending
/// with a backslash). On success prints "Done! <count> Servers removed.\n" once the new file is in
/// place, and returns status_ok. On failure prints one "Error! " text and returns status_failed;
/// General.con is then as it was (but for a final Ctrl-Z), and General.con.tmp is left beside it
/// only when putting it in place was what failed (the text says whether it still exists). While
/// another run writes General.con.tmp, the CREATING text is printed and nothing is changed.
int clean_general_con(const std::string& profile_dir);

#endif  // QUORVANE_GENERAL_CON_H_
