// Replacing a file in one step with a new content made beside it: the cleaner's way of writing
// General.con, which holds all of a player's settings.
//
// The calling sequence:
//
//   replacement r;
//   begin_replacement(&r, drives, path);   follows the links of `path` to the file that is replaced
//   (the
//                                  target), whose path in the system's form every later call
//                                  takes (files.h: it is resolved once), opens it for reading as
//                                  r.original (on Linux under a read lease) when no other program
//                                  has it open for writing, and notes its state, then creates the
//                                  copy beside it (the target's name with ".tmp") as r.copy, locked
//                                  as this run's; while another program has it open for writing,
//                                  it says so at once (target_being_written), and
//   begin_replacement_after_writer(&r, drives, path, ...);  waits for that program to close it, and
//   then
//                                  begins as above
//   ... read r.original, write the new content to r.copy ...
//   commit_replacement(&r);        gives the copy the target's owner, mode and attributes, syncs
//                                  the copy to the disk, checks that the target is still the file
//                                  that was read, unchanged, and that no program opened it for
//                                  writing meanwhile (the lease), renames the copy over it, closes
//                                  both (on Windows the original before the sync, since no open
//                                  file is replaced there), and syncs the folder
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
// - target_being_written (begin): another program held the target open for writing (after
//   begin_replacement_after_writer: still after about a second); it is left as that program
//   writes it, and no copy was made; on Windows also from commit, when another program held the
//   target open through the rename's wait (Windows replaces no open file): the target as it was,
//   the copy deleted;
// - target_locked (begin, Windows only): another program held the target open letting no other
//   program write it (after begin_replacement_after_writer: still after about a second), so that
//   it could not be opened for writing at all, as for the first version, which said so with its
//   READING text: the target as it was, no copy;
// - read_failed, write_failed (commit, before the rename, or a copying that the caller gave up
//   with rollback): the target as it was, the copy deleted;
// - target_changed (commit): another program changed or replaced the target after begin, or
//   opened it for writing; it is left as that program wrote it, and the copy is deleted;
// - rename_failed (commit): the target as it was; the complete copy beside it when `copy_left`,
//   which the next begin empties and reuses.
//
// Under the lease, a save by another program, in place or by a rename, is never lost under the copy
// but in one moment: between the last looks and the rename, which follow each other with nothing
// between (replace_file makes the looks once the paths it needs are ready). A save that begins in
// that moment goes, when written in place, into the file that the rename replaces. Where no lease
// is to be had (Windows, a file system without leases such as NFS, a target that the player does
// not own, where the lease needs a privilege), a writer is seen only while it holds the target
// (on Windows: at begin when it lets no other program write, at the rename when it does) or not
// at all, and a save in place only by the target's size and times: one that leaves them as they
// were (a rewrite of the same length within the file system's timestamp granularity) is lost then,
// and so is one whose first part lands before the target is read and whose rest lands after the
// rename. A caller whose new content would be the very content read (as the cleaner's is for an
// empty text) rolls back instead of committing, so that the target stays the file such a save is
// writing. On Linux the writer that opens the target while the lease is held waits until this
// process has given the lease up, which its handler does at once (where the lease-break signal,
// SIGIO, is blocked, it waits until the original is closed, 45 s at most). A run that a terminal
// stops (Ctrl+Z, SIGTTIN, SIGTTOU) gives the lease up before it stops, so that a writer goes ahead
// at once, and that counts as a change (target_changed); only SIGSTOP, which no program can catch,
// leaves a stopped run holding the lease, and a writer waiting for the kernel's lease-break-time.
//
// A target with other names (hard links) is replaced under its own name only: the others keep the
// old content. read_state.names tells how many it had.
//
// Every file call that this module makes ends in system calls that pass through the hook of
// system_calls.h, which tests use to fail each of them in turn.
#ifndef QUORVANE_REPLACEMENT_H_
#define QUORVANE_REPLACEMENT_H_

#include <cstdio>
#include <functional>
#include <string>

#include "files.h"

enum class replacement_status {
  done,
  target_unreadable,     // the target cannot be opened: missing, write-protected, a broken link
  target_being_written,  // another program holds the target open for writing
  target_locked,         // another program holds it so that nobody else may write it (Windows)
  out_of_memory,         // no memory for the copy's path
  copy_refused,          // the copy cannot be created, or another run holds it
  read_failed,           // the target cannot be read, or what it is cannot be told
  write_failed,          // the copy's owner, mode, attributes or sync failed
  target_changed,        // another program changed the target after begin
  rename_failed,         // the copy could not be put in place
};

struct replacement {
  system_path given;          // the path given, in the system's form, for the texts that name it
  system_path target;         // the file replaced: the end of the links of the path given
  system_path copy_path;      // the target's name with ".tmp"
  bool through_link = false;  // the path given is a link, and `target` is the file it leads to
  std::FILE* original = nullptr;
  std::FILE* copy = nullptr;
  file_state read_state;   // the target's, when it was opened
  int error = 0;           // the errno of the failure reported
  bool copy_left = false;  // after rename_failed: the complete copy is still beside the target
};

/// Starts replacing the file `path` (in the game's path form, found where `drives` leads): `r` then
/// holds the open original
/// and the open, empty copy. Prints nothing. On failure nothing is left open and the target and
/// the files beside it are as they were (but for a copy that was made and deleted again). While
/// another program has the target open for writing it waits for nothing: target_being_written,
/// with `r.target` the file that program holds, which the caller may look at as it stands
/// (open_file_for_reading) before it leaves it to that program or waits for it (below).
replacement_status begin_replacement(replacement* r, const game_drives& drives,
                                     const std::string& path);

/// After begin_replacement(r, drives, path) gave target_being_written or target_locked: waits for
/// the other program to close the target, for about a second in all, looking every 2 ms, so that
/// the replacement begins within a few milliseconds of the close, as begin_replacement does;
/// target_being_written or target_locked, as the hold is then, when the program still holds it.
/// `long_wait`, when given, is called once when the wait has lasted 0.1 s, long enough to be seen,
/// so that the caller may say that it waits. Prints nothing.
replacement_status begin_replacement_after_writer(replacement* r, const game_drives& drives,
                                                  const std::string& path,
                                                  const std::function<void()>& long_wait);

/// Puts the copy, whose content is complete, in place of the target as above, and closes both.
/// Prints nothing.
replacement_status commit_replacement(replacement* r);

/// Gives up the replacement: closes the original, deletes the copy (before it is closed, so that
/// it is never another run's meanwhile) and closes it.
void rollback_replacement(replacement* r);

#endif  // QUORVANE_REPLACEMENT_H_
