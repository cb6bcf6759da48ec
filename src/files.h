// The files, as they differ between Windows and the POSIX systems: how a path in the game's form
// reaches the file system (system_path.h), how a file is opened (file_opens.h), looked at, put in
// place of another or deleted, and how a folder is listed. This header includes the other two, and
// the file layer's own errno values (file_errors.h) and a file's state (file_state.h), so that a
// caller of the file layer includes it alone. files-posix.cc (on the Wine prefix that
// wine_paths.h leads to) and files-win32.cc implement it, as the halves of those two headers
// implement theirs, and the seam of system_calls.h, through which every system call of the layer
// passes. Only the files whose names end in -posix or -win32, or begin with posix_ or win32_,
// include a system header of their platform.
//
// replacement.h builds the one-step replacement of General.con from these calls and states, once,
// what a reader of the file sees at every moment; the promises below are what it rests on.
//
// Files are plain binary streams here. The game's text conventions (CR LF) are applied by the
// tool's own code on top of them, so that both platforms read and write the same bytes.
#ifndef QUORVANE_FILES_H_
#define QUORVANE_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "file_errors.h"
#include "file_opens.h"
#include "file_state.h"
#include "system_path.h"

/// From now on, a write past a file-size limit (ulimit -f) fails with EFBIG, which the run
/// reports like a full disk, and never ends the run (by SIGXFSZ on POSIX systems) before it can
/// delete its copy. Called first in a run. Nothing to do on Windows, which has no such limit.
void fail_writes_past_file_size_limit();

/// Whether a stream of open_file_to_replace keeps replace_file from replacing its file, so that it
/// must be closed first: on Windows, where no file that a program holds open is replaced; not on
/// POSIX systems, where it stays open up to the rename and its lease watches for writers.
bool open_file_blocks_replacement();

/// How long in all another program's hold of a file is waited out (its open for writing at the
/// start of a replacement; on Windows also its hold at the rename, see replace_file), and how
/// often it is looked at meanwhile: a moment's hold is waited out, a stalled one is not, and the
/// run goes on within a few milliseconds of its end.
inline constexpr unsigned hold_wait_ms = 1024;
inline constexpr unsigned hold_poll_ms = 2;

/// Waits about `milliseconds`: the pause before an open that another program's hold refused is
/// tried again (and on Windows a rename, see replace_file); on Windows through a high-resolution
/// timer where the system has one, since Sleep wakes on the system's tick. It passes the hook of
/// system_calls.h ("nanosleep", on Windows "Sleep"), which may cut it short.
void pause_before_retry(unsigned milliseconds);

/// Pauses as pause_before_retry does, and returns how long the pause counts for in a wait such
/// as hold_wait_ms's: as long as it took, since the system's timer may stretch it (a Windows
/// without a high-resolution timer wakes on its tick of 15.6 ms), and at least `milliseconds`,
/// since the hook may cut it short.
unsigned pause_and_count(unsigned milliseconds);

/// Moves the position of `file` to `offset` bytes from its start, for the next read or write
/// (after a write, the buffered bytes are written first); false (errno set) when that fails.
bool seek_file(std::FILE* file, std::uint64_t offset);

/// Writes out what is buffered for `file` and cuts the file to its first `size` bytes; false
/// (errno set) when that fails. The position is then to be set anew with seek_file.
bool truncate_file(std::FILE* file, std::uint64_t size);

/// Gives `copy` what of `original` the new file must keep: on POSIX systems its permission bits,
/// its owner and group where this process may set them (it runs as root, or owns `original`), so
/// that the game, running as the player, can still write the new file, and its extended
/// attributes, which hold its access ACL and the player's user.* attributes; the copy keeps none
/// that `original` lacks. False (errno set) when setting any of them fails; a file system without
/// extended attributes, where `original` can have none, is no failure. On Windows its
/// attributes hidden and system and its security, as win32_kept_file_traits.h says; under Wine,
/// whose security of a file is its Unix mode, as much of that mode as Wine shows and sets.
bool keep_file_attributes(std::FILE* copy, std::FILE* original);

/// The state of the open `file`; false (errno set) when it cannot be told.
bool read_file_state(std::FILE* file, file_state* state);

/// Whether `path` still names a file in the state `before` (read_file_state of the file it named
/// then): the same file, unchanged. `changed` also when it names another file or nothing;
/// `failed` (errno set) when that cannot be told. It needs no stream of the file, so that the
/// file's reader may be closed first where it must be (open_file_blocks_replacement).
file_check check_file_unchanged(const system_path& path, const file_state& before);

/// Whether another program opened the file of `file`, a stream of open_file_to_replace that is
/// still open, for writing, or truncated it, since it was opened: `changed` then, on Linux, where
/// its read lease tells so. The lease is given up at once when that happens, in a handler of the
/// lease-break signal (SIGIO), so that the writer waits no longer than that; the signal never
/// ends the run. A stop that a terminal sends (SIGTSTP, SIGTTIN, SIGTTOU; not one that the run
/// was started to ignore) gives the lease up too, in its handler, before the run stops as it
/// would without one, so that no writer waits for a stopped run; that counts as `changed` as
/// well. Only the stream opened last by open_file_to_replace is watched so. `unchanged` where no
/// lease was taken, and on Windows; `failed` (errno set) when the lease cannot be looked at.
file_check check_no_writer_came(std::FILE* file);

/// Reads up to `size` bytes of `file` into `into`, as std::fread does, and returns how many it
/// read: fewer only at the end of the file or when reading fails, which `failed` then tells
/// (errno set).
std::size_t read_file_bytes(std::FILE* file, char* into, std::size_t size, bool* failed);

/// Writes the `size` bytes at `from` to `file`, as std::fwrite does; false (errno set) when not
/// all of them were written.
bool write_file_bytes(std::FILE* file, const char* from, std::size_t size);

/// Writes out what is buffered for `file` and waits until the system has it on the disk.
bool flush_file_to_disk(std::FILE* file);

/// Puts the file `from` in place of `to` in one step: at every moment `to` holds either its old
/// content or the new one, and is never missing. `from` may be, and a file made by
/// create_file_for_writing should be, still open: closing it only afterwards keeps other runs
/// from taking it until it has its new name, and closing it at once afterwards keeps them from
/// being refused `to` (on Windows the copy's handle shares nothing). When it returns true `to` has
/// the new content, which sync_folder_of then keeps on the disk; when it returns false `to` is as
/// it was, and `from` is as it was too unless something else removed it (see path_exists). On
/// Windows, where no file that a program holds open can be replaced, a hold of `to` is waited
/// out as hold_wait_ms says before the failure stands (errno target_held_error). `last_look`, when
/// given, is called before each try, once all else that the rename needs is ready, so that nothing
/// but the rename follows it: when it returns false, nothing is renamed, and the result is false
/// with the errno it left.
bool replace_file(const system_path& from, const system_path& to,
                  const std::function<bool()>& last_look = nullptr);

/// Asks the system to keep the entries of the folder that holds `file` on the disk, a name just
/// given by replace_file among them. A folder that cannot be synced, or where the system has no
/// such barrier (Windows may refuse it), is no failure: the rename has happened, and nothing is
/// reported.
void sync_folder_of(const system_path& file);

/// The same for a file just made, whose name must be on the disk before the run goes on: false
/// (errno set) when the folder cannot be opened or synced, but where the system has no such
/// barrier (Windows refusing the folder's open or flush as unsupported or denied), true.
bool flush_folder_to_disk(const system_path& file);

/// Deletes a file, closed or made by create_file_for_writing and still open (it then keeps its
/// data for that stream until it is closed); false when it could not be deleted.
bool remove_file(const system_path& path);

/// The names of the folders in the folder `path` (made from a path in the game's form that ends
/// with a backslash), a link to a folder counting as one, in no particular
/// order; a name that cannot be looked at, such as a link that leads nowhere, is left out. False,
/// with errno set, when the folder cannot be read to its end; nothing is waited for.
bool list_folders(const system_path& path, std::vector<std::string>* names);

/// Whether something exists under `path` (a link counts as itself); false too when that cannot be
/// told, with errno saying why (ENOENT when nothing is there).
bool path_exists(const system_path& path);

#endif  // QUORVANE_FILES_H_
