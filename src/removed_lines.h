// The servers a cleaning removed, kept in the profile folder so that a player's mistake is never
// final: every cleaning that removes lines adds them, as they stood in General.con and in their
// order, to the end of RemovedServers.txt beside it, after those kept before; only a putting back
// (--undo, put_back.h) reads them and clears it, once General.con holds them again.
//
// The name says what the file holds and is none that the game reads (it runs its .con files as
// console commands) or that the cleaned copy's name (General.con.tmp) could be taken for.
//
// The calling sequence of a cleaning:
//
//   removed_lines kept;
//   add_removed_lines(&kept, drives, path, general_con, bytes, count)   for each block of removed
//                                  lines,
//                                  as the filter hands them out; the first opens or makes the file
//   keep_removed_lines(&kept)      once all are added, before General.con is replaced: the file
//                                  is synced to the disk, and its folder when it was made
//   ... the replacement of General.con ...
//   end_removed_lines(&kept, replaced)   closes it; when General.con was not replaced, the lines of
//                                  this run are cut off again
//
// What holds on the disk: the file is lines, each with its line end, the first ones kept first;
// a removed last line of General.con, which had no line end, has CR LF. A run adds its lines only
// after all lines before them, and the file is on the disk before General.con is replaced, so a
// crash at any moment leaves the old General.con (and at most some of its lines kept, which it
// still holds), or the new one with its removed lines kept. A crash while adding may leave a last
// line without its line end: the next run cuts it off before it adds, and a putting back takes it
// for no line. When adding fails, what this run added is cut off again and General.con is not
// replaced. Memory stays the same for any size of file: it is added to, never searched.
#ifndef QUORVANE_REMOVED_LINES_H_
#define QUORVANE_REMOVED_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "files.h"

/// The file's name, in the profile folder beside General.con.
inline constexpr char removed_lines_name[] = "RemovedServers.txt";

struct removed_lines {
  system_path path;
  std::FILE* file = nullptr;
  bool created = false;           // this run made the file
  std::uint64_t kept_before = 0;  // its length before this run's lines
  bool failed = false;            // one of the calls failed, and nothing may be removed
  int error = 0;                  // the errno of that failure
};

/// The file's path beside `general_con_path` (General.con's path in the game's form, the one that
/// the cleaning was given, found where `drives` leads), in the system's form: false (errno set)
/// when it cannot be made, and `path` then as system_path_of leaves it.
bool removed_lines_path(const game_drives& drives, const std::string& general_con_path,
                        system_path* path);

/// Adds `count` bytes of removed lines to the file beside `general_con_path` (as for
/// removed_lines_path, which the first call makes), opening it at the first call: a file that is
/// missing is made. It is given the owner, mode and attributes of `general_con` (the open
/// stream of General.con). False (error set) when the file cannot be opened, is a link or no
/// regular file of its own, or the bytes cannot be written. Prints nothing.
bool add_removed_lines(removed_lines* kept, const game_drives& drives,
                       const std::string& general_con_path, std::FILE* general_con,
                       const char* bytes, std::size_t count);

/// Puts what was added on the disk; true when nothing was added. False (error set) when that
/// fails. Prints nothing.
bool keep_removed_lines(removed_lines* kept);

/// Closes the file; unless `replaced`, first cuts off what this run added (a file this run made
/// is deleted), so that the file holds what it held before. Prints nothing.
void end_removed_lines(removed_lines* kept, bool replaced);

/// How a reading of the kept lines ended.
enum class removed_lines_read {
  missing,  // there is no file: nothing was kept
  done,
  failed,   // it cannot be opened or read, or is no regular file (errno set)
  stopped,  // `each` returned false
};

/// Hands each line of the file at `path` (removed_lines_path) to `each`, in order, with its line
/// end: a last line without one, which only a crash while adding leaves, is no line. Memory grows
/// with the longest line only. Prints nothing.
removed_lines_read read_removed_lines(const system_path& path,
                                      const std::function<bool(std::string_view line)>& each);

/// Deletes the file at `path` (removed_lines_path), once what it held is on the disk elsewhere,
/// and syncs its folder; true when it is gone (or was never there), false (errno set) when it
/// cannot be deleted. Prints nothing.
bool clear_removed_lines(const system_path& path);

#endif  // QUORVANE_REMOVED_LINES_H_
