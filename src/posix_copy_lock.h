// The copy's lock on POSIX systems: the copy (General.con.tmp, and the kept lines) is this run's
// alone while it writes it, and a copy left by a run that has ended is free again. What the Windows
// build has in its place is an open that shares nothing, by the copy's own name
// (win32_copy_name.h).
#ifndef QUORVANE_POSIX_COPY_LOCK_H_
#define QUORVANE_POSIX_COPY_LOCK_H_

#include <sys/stat.h>

#include <string>

/// A copy that moves away between the open and the lock is looked for this many times in all;
/// each time another run must have made, written and put in place a whole new copy meanwhile.
inline constexpr int copy_attempts = 3;

/// Opens a copy, made here or left by an earlier run. `made_here` tells which: only a file made by
/// this open may be deleted again when it cannot be used, since a leftover copy may hold all that
/// is left of a cleaning.
int open_copy(const std::string& native, int flags, bool* made_here);

/// Locks the open copy `fd`, which is `info`, so that no other run on the profile empties it or
/// puts it in place while this one writes it (and the kept lines likewise, so that no other run
/// adds to them while this one may still cut its own off). The lock goes with the process: a file
/// left by a run that has ended is free again. `held`: another run has it. `moved`: its run put it
/// in place (or deleted the kept lines it made) between this open and the lock, so this run would
/// have locked that run's new General.con, or a file that no name leads to.
enum class copy_lock { taken, held, moved, failed };
copy_lock lock_copy(int fd, const std::string& native, const struct stat& info);

#endif  // QUORVANE_POSIX_COPY_LOCK_H_
