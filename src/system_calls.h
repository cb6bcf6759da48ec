// The seam for failure tests: every system call that the file functions of files.h make, and the
// case matching of wine_paths.h beneath them (open, lock, look, list, sync, rename, delete and the
// like; on Windows CreateFileW, FindFirstFileW, FlushFileBuffers, MoveFileExW and their kin),
// passes through one hook by its name, as the calls of a database's file layer pass through a
// table that its tests may change. A test sets the hook, learns the calls of a run from it, and
// makes any one of them fail at any of its occurrences; the tool itself never sets it.
// system_calls.cc holds the hook for both platforms, files-posix.cc and files-win32.cc say what
// error a failed call leaves, and files.cc passes the reads and writes of the streams (fread,
// fwrite) through it as well.
//
// Only these calls of the file functions go straight to the system, each for its reason:
// - the closing of a descriptor, handle, listing or stream (close, closedir, _close, CloseHandle,
//   FindClose, fclose), which frees it whether or not it reports a failure, so that nothing
//   could be done about one;
// - the deletion of a copy that an open has just made and could not use (unlink, DeleteFileW),
//   which undoes a step that has failed already: should it fail too, the file it leaves holds
//   nothing of the player's, and the next run takes and empties it as a copy left by a run that
//   has ended;
// - the lease-break handler's fcntl, since a signal handler may not call the hook, and the system
//   breaks the lease itself should the call fail;
// - what looks at no file and cannot fail: geteuid, fileno, sigemptyset, _get_osfhandle and the
//   conversions between UTF-8 and UTF-16.
// The other platform code (the search for the game's process, the registry and the prefixes, the
// console) does not pass the hook but for the case matching that it uses.
#ifndef QUORVANE_SYSTEM_CALLS_H_
#define QUORVANE_SYSTEM_CALLS_H_

/// Called with the system call's name (such as "fsync" or "FlushFileBuffers") before each call.
/// When it returns true the call is not made and fails as the system fails it on a broken disk:
/// with its failure value and EIO (on Windows ERROR_IO_DEVICE, which the file functions turn
/// into EIO).
using system_call_hook = bool (*)(const char* name);

/// Sets the hook; nullptr, the start, makes every call as it is.
void set_system_call_hook(system_call_hook hook);

/// For the file functions themselves: whether the hook fails the call `name`, which is then not
/// made; errno is EIO then (on Windows with ERROR_IO_DEVICE).
bool failed_by_hook(const char* name);

/// For failed_by_hook: leaves the error of a call that a broken disk failed (EIO; on Windows
/// ERROR_IO_DEVICE as well). files-posix.cc and files-win32.cc define it.
void set_broken_disk_error();

/// Makes the system call `call` with `args`, or, when the hook fails it, returns `failure`
/// without making it.
template <typename Result, typename Call, typename... Args>
Result system_call(const char* name, Result failure, Call call, Args... args) {
  return failed_by_hook(name) ? failure : call(args...);
}

#endif  // QUORVANE_SYSTEM_CALLS_H_
