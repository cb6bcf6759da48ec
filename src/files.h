// The files, as they differ between Windows and the POSIX systems: how a path in the game's form
// reaches the file system, how a file is opened, looked at, put in place of another or deleted,
// and how a folder is listed. files-posix.cc (on the Wine prefix that wine_paths.h leads to) and
// files-win32.cc implement this header and the seam of system_calls.h, through which every
// system call they make passes. Only the files whose names end in -posix or -win32 include a
// system header of their platform.
//
// replacement.h builds the one-step replacement of General.con from these calls and states, once,
// what a reader of the file sees at every moment; the promises below are what it rests on.
//
// Files are plain binary streams here. The game's text conventions (CR LF) are applied by the
// tool's own code on top of them, so that both platforms read and write the same bytes.
//
// A path comes in two forms, of two types. The game's form (std::string) is Windows text with
// backslashes, as profile.h builds it; on Windows it holds UTF-8, and it may be longer than
// MAX_PATH; a path that is no valid UTF-8 names no file there, so opening it fails as for a
// missing file (errno EILSEQ). The system's form (system_path) is what the platform's calls take,
// made from the game's form by this layer only, and once: a caller that names one file several
// times resolves it once and hands the result on. Each call below that takes a path in the game's
// form resolves it (system_path_of) and does what its system-form twin does.
#ifndef QUORVANE_FILES_H_
#define QUORVANE_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

/// A path in the system's form. Only this layer makes one (system_path_of, follow_links,
/// path_beside), and nothing turns it into a path in the game's form or back, so that neither
/// form can be passed as the other.
struct system_path {
  // The name by which the system knows the file, for the player's texts: on POSIX systems the
  // Unix path in the Wine prefix that the calls take (wine_paths.h: the drive's link, and each
  // name in the case it has on the disk); on Windows the path in the game's form, as given.
  std::string name;
  // Windows: what the calls take, the UTF-16 path made whole in the \\?\ form (files-win32.cc).
  // Empty on POSIX systems.
  std::wstring wide;
};

/// `path` in the system's form. False (errno set) when it cannot be made: when memory runs out
/// (ENOMEM), and on Windows when `path` is no valid UTF-8 (EILSEQ) or cannot be made whole.
bool system_path_of(const std::string& path, system_path* resolved);

/// The file that `path` names, for a file that is to be replaced, in the system's form: on POSIX
/// systems, where `path` may be a symbolic link, the end of its chain of links, so that the link
/// stays a link and the file it leads to is the one replaced (`linked` then); `path` itself when
/// it is no link, and on Windows. False (errno set) when the chain goes in a circle or is longer
/// than the system follows (ELOOP), when a link cannot be read, or when the path it leads to
/// holds a backslash, which the tool's paths take for a separator (ENOTSUP). A link that leads
/// nowhere gives its missing end, which then fails to open.
bool follow_links(const std::string& path, system_path* file, bool* linked);

/// The path of the file beside `file` whose name is its name with `suffix` (ASCII), where `file`
/// and `linked` are what follow_links gave for the game's `path`: beside a link's end, that end's
/// name with `suffix` as it stands; otherwise the name that `path` with `suffix` has, found as
/// system_path_of finds it, in the folder of `file`, which is not looked for again. False (errno
/// ENOMEM) when memory runs out.
bool path_beside(const std::string& path, const system_path& file, bool linked, const char* suffix,
                 system_path* beside);

/// From now on, a write past a file-size limit (ulimit -f) fails with EFBIG, which the run
/// reports like a full disk, and never ends the run (by SIGXFSZ on POSIX systems) before it can
/// delete its copy. Called first in a run. Nothing to do on Windows, which has no such limit.
void fail_writes_past_file_size_limit();

/// The three opens below take regular files only: a folder, a pipe or a device is refused
/// (nullptr) at once, without waiting for anything.

/// Opens an existing file that is to be replaced, for reading, once it is known that this process
/// may write it: fails (nullptr) when the file is missing or cannot be written; nothing is
/// created, and no byte of it changes. On POSIX systems a link is refused (follow_links gives the
/// file it leads to), and so is a file without any write permission bit, also for root: it is
/// write-protected on purpose, as a read-only file is on Windows, where not even an administrator
/// opens it for writing.
///
/// It is refused too (nullptr, errno EBUSY) while another program has the file open for writing:
/// on Linux where the file system grants this process a read lease on it; on Windows (errno
/// target_locked_error) while the program lets no other one write it, or read it (a writer that
/// shares reading and writing, as
/// the C library's fopen does, is seen only at the rename, see replace_file). No open here keeps
/// another program from any open that a save asks for. Where no lease is to be had (a file system
/// without leases, such as NFS, or a file that the player does not own), a writer is not seen and
/// the file opens as before. Other programs may go on reading and writing the file while the
/// stream is open, and replacing or deleting it where the system lets them (see
/// check_file_unchanged and check_no_writer_came).
std::FILE* open_file_to_replace(const system_path& path);
std::FILE* open_file_to_replace(const std::string& path);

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

/// Opens an existing file for reading only; nullptr when it cannot be opened.
std::FILE* open_file_for_reading(const system_path& path);
std::FILE* open_file_for_reading(const std::string& path);

/// Creates a file for writing, or empties it when it exists; nullptr when that fails. A link, or a
/// file with a second name, is refused rather than emptied, since its data may be another file's
/// (a link with errno refused_link_error, a second name with EEXIST; on Windows a reparse point
/// counts as a link, and under Wine so does a Unix link, which Wine itself follows).
/// The file is this process's alone while the stream is open: another create_file_for_writing of
/// the same path, from any process, is refused (nullptr, errno EWOULDBLOCK) and changes nothing,
/// also when the file has just been given another name by replace_file. A file left by a stream
/// that was closed, or by a process that has ended, is emptied and reused; when that fails
/// (nullptr), it is left as it was, and only a file that this call made is deleted again.
std::FILE* create_file_for_writing(const system_path& path);
std::FILE* create_file_for_writing(const std::string& path);

/// Opens a file for reading and for adding to it, and makes it when it is missing (`created`
/// then); nullptr when that fails, and a file that this call made is deleted again. Nothing of an
/// existing file changes, and the stream stands at its start. A link, or a file with a second
/// name, is refused as create_file_for_writing refuses it, since its data may be another file's.
/// Like that file, it is this process's alone while the stream is open: another
/// open_file_for_adding of the same path, from any process, is refused (nullptr, errno
/// EWOULDBLOCK) and changes nothing, so that no run adds to it while another may still cut its
/// own lines off again; a file deleted by the run that held it is not taken, but made anew.
std::FILE* open_file_for_adding(const system_path& path, bool* created);

/// Moves the position of `file` to `offset` bytes from its start, for the next read or write
/// (after a write, the buffered bytes are written first); false (errno set) when that fails.
bool seek_file(std::FILE* file, std::uint64_t offset);

/// Writes out what is buffered for `file` and cuts the file to its first `size` bytes; false
/// (errno set) when that fails. The position is then to be set anew with seek_file.
bool truncate_file(std::FILE* file, std::uint64_t size);

/// The errno of a file refused because it is a symbolic link. The system's own, ELOOP, says "too
/// many levels of symbolic links", which a single link is not; this one lies outside the system's
/// errno values, and file_error_text (profile.h) words it.
inline constexpr int refused_link_error = 0x10000;

/// The errno of a replace_file that Windows refused for about a second because another program
/// held the file to be replaced open (Windows replaces no open file); never given on POSIX
/// systems. Like refused_link_error it lies outside the system's errno values.
inline constexpr int target_held_error = 0x10001;

/// The errno of an open for update that Windows refused because another program holds the file
/// open and lets no other program write it (or even read it): there the first version's open
/// failed too, and said so with its READING text. Never given on POSIX systems, where such a hold
/// does not exist; outside the system's errno values like refused_link_error.
inline constexpr int target_locked_error = 0x10002;

/// Gives `copy` what of `original` the new file must keep: on POSIX systems its permission bits,
/// its owner and group where this process may set them (it runs as root, or owns `original`), so
/// that the game, running as the player, can still write the new file, and its extended
/// attributes, which hold its access ACL and the player's user.* attributes; the copy keeps none
/// that `original` lacks. False (errno set) when setting any of them fails; a file system without
/// extended attributes, where `original` can have none, is no failure. On Windows its
/// attributes hidden and system and its security, as win32_kept_file_traits.h says; under Wine,
/// whose security of a file is its Unix mode, as much of that mode as Wine shows and sets.
bool keep_file_attributes(std::FILE* copy, std::FILE* original);

/// What tells one state of a file from another: which file it is (its volume and its number
/// there), how many names it has, and its size and times. Any write, truncation or replacement
/// of the file gives it another state, but for a write of the same size within the system's
/// timestamp granularity (a few milliseconds at most).
struct file_state {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's own units
  std::int64_t changed = 0;   // the inode's change time on POSIX systems; 0 on Windows
  std::uint64_t names = 1;    // its hard links, counted where the system tells them
  bool operator==(const file_state&) const = default;
};

/// The state of the open `file`; false (errno set) when it cannot be told.
bool read_file_state(std::FILE* file, file_state* state);

enum class file_check { unchanged, changed, failed };

/// Whether `path` still names a file in the state `before` (read_file_state of the file it named
/// then): the same file, unchanged. `changed` also when it names another file or nothing;
/// `failed` (errno set) when that cannot be told. It needs no stream of the file, so that the
/// file's reader may be closed first where it must be (open_file_blocks_replacement).
file_check check_file_unchanged(const system_path& path, const file_state& before);
file_check check_file_unchanged(const std::string& path, const file_state& before);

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
bool replace_file(const std::string& from, const std::string& to,
                  const std::function<bool()>& last_look = nullptr);

/// Asks the system to keep the entries of the folder that holds `file` on the disk, a name just
/// given by replace_file among them. A folder that cannot be synced, or where the system has no
/// such barrier (Windows may refuse it), is no failure: the rename has happened, and nothing is
/// reported.
void sync_folder_of(const system_path& file);
void sync_folder_of(const std::string& file);

/// The same for a file just made, whose name must be on the disk before the run goes on: false
/// (errno set) when the folder cannot be opened or synced, but where the system has no such
/// barrier (Windows refusing the folder's open or flush as unsupported or denied), true.
bool flush_folder_to_disk(const system_path& file);

/// Deletes a file, closed or made by create_file_for_writing and still open (it then keeps its
/// data for that stream until it is closed); false when it could not be deleted.
bool remove_file(const system_path& path);
bool remove_file(const std::string& path);

/// The names of the folders in the folder `path` (in the game's path form, ending with a
/// backslash), a link to a folder counting as one, in no particular order; a name that cannot be
/// looked at, such as a link that leads nowhere, is left out. False, with errno set, when the
/// folder cannot be read to its end; nothing is waited for.
bool list_folders(const std::string& path, std::vector<std::string>* names);

/// Whether something exists under `path` (a link counts as itself); false too when that cannot be
/// told, with errno saying why (ENOENT when nothing is there).
bool path_exists(const system_path& path);
bool path_exists(const std::string& path);

/// The name by which the system knows the file at `path` (in the game's path form), for a text
/// that tells the player which file the system refused: on POSIX systems the Unix path that it
/// leads to in the Wine prefix, on Windows `path` itself. False (errno ENOMEM) when memory runs
/// out.
bool system_file_name(const std::string& path, std::string* name);

#endif  // QUORVANE_FILES_H_
