// Replacing a file in one step with a new content made beside it: the cleaner's way of writing
// General.con, which holds all of a player's settings.
//
// The calling sequence:
//
//   replacement r;
//   begin_replacement(&r, path);   follows the links of `path` to the file that is replaced (the
//                                  target), opens it for reading as r.original and notes its
//                                  state, then creates the copy beside it (the target's name with
//                                  ".tmp") as r.copy, locked as this run's
//   ... read r.original, write the new content to r.copy ...
//   commit_replacement(&r);        gives the copy the target's owner, mode and attributes, closes
//                                  the original, syncs the copy to the disk, checks that the
//                                  target is still the file that was read, unchanged, renames the
//                                  copy over it, closes the copy, and syncs the folder
//   or rollback_replacement(&r);   closes the original, deletes the copy and then closes it
//
// After a begin that fails, nothing is open and nothing is left to roll back. After one that
// succeeds, exactly one of commit and rollback follows; a commit that fails has rolled back what
// it could already.
//
// The states the files pass through, and what a reader of the target sees in each:
//
// - before begin, and after a failed begin: the target alone, as it was (a leftover copy of an
//   earlier run may lie beside it; begin empties and reuses it, unless it is a link or a second
//   name of another file, or another run holds it, when it is left as it is);
// - begun: the target as it was; the copy, empty or partly written, this run's alone: another
//   run's begin on the same target is refused (copy_refused) until this run has closed it;
// - committing: the target as it was, until the rename; from the rename on, the complete copy
//   under the target's name, already on the disk;
// - committed: the new content under the target's name, and no copy;
// - rolled back: the target as it was, and no copy.
//
// So at every moment the target holds either its old content or the complete new one, and it is
// never missing; the only other file that can appear is the copy. A crash or a power cut at any
// moment leaves the target old or new and at most a copy, which the next begin reuses.
//
// What each failure leaves (`error` holds the errno of the failure that the status reports):
//
// - target_unreadable, out_of_memory, copy_refused, and read_failed from begin: the target as
//   it was, no copy of this run's;
// - read_failed, write_failed (commit, before the rename, or a copying that the caller gave up
//   with rollback): the target as it was, the copy deleted;
// - target_changed (commit): another program changed or replaced the target after begin; it is
//   left as that program wrote it, and the copy is deleted;
// - rename_failed (commit): the target as it was; the complete copy beside it when `copy_left`,
//   which the next begin empties and reuses.
//
// What it cannot promise: a save by another program that lands between the check and the rename
// is lost under the copy, and so is one that leaves the target with the same size and times (a
// rewrite of the same length within the file system's timestamp granularity). A program that
// writes the target in place is seen only by those times. One that empties it first and then
// writes may be caught empty; a caller whose new content would be the very content read (as the
// cleaner's is for an empty text) rolls back instead of committing, so that the target stays the
// file such a save is writing. What still remains then is a save whose first part lands before
// the target is read and whose rest lands after the rename: the copy holds the new content of the
// first part, and the rest goes into the file that was replaced.
//
// Every file call that this module makes ends in system calls that pass through the hook of
// system_calls.h, which tests use to fail each of them in turn.
#ifndef QUORVANE_REPLACEMENT_H_
#define QUORVANE_REPLACEMENT_H_

#include <cstdio>
#include <string>

#include "files.h"

enum class replacement_status {
  done,
  target_unreadable,  // the target cannot be opened: missing, write-protected, a broken link
  out_of_memory,      // no memory for the copy's path
  copy_refused,       // the copy cannot be created, or another run holds it
  read_failed,        // the target cannot be read, or what it is cannot be told
  write_failed,       // the copy's owner, mode, attributes or sync failed
  target_changed,     // another program changed the target after begin
  rename_failed,      // the copy could not be put in place
};

struct replacement {
  std::string target;     // the file replaced: the end of the links of the path given
  std::string copy_path;  // the target's name with ".tmp"
  std::FILE* original = nullptr;
  std::FILE* copy = nullptr;
  file_state read_state;   // the target's, when it was opened
  int error = 0;           // the errno of the failure reported
  bool copy_left = false;  // after rename_failed: the complete copy is still beside the target
};

/// Starts replacing the file `path` (in the game's path form): `r` then holds the open original
/// and the open, empty copy. Prints nothing. On failure nothing is left open and the target and
/// the files beside it are as they were (but for a copy that was made and deleted again).
replacement_status begin_replacement(replacement* r, const std::string& path);

/// Puts the copy, whose content is complete, in place of the target as above, and closes both.
/// Prints nothing.
replacement_status commit_replacement(replacement* r);

/// Gives up the replacement: closes the original, deletes the copy (before it is closed, so that
/// it is never another run's meanwhile) and closes it.
void rollback_replacement(replacement* r);

#endif  // QUORVANE_REPLACEMENT_H_
