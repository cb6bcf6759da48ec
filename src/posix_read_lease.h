// The read lease on the file to be replaced (Linux): while this run holds it, the system tells
// it when another program opens the file for writing or truncates it, and holds that program up
// until the lease is given up. The lease is given up at once, in a handler of the lease-break
// signal (SIGIO), and before a stop that a terminal sends, so that no writer waits for this run;
// check_no_writer_came (files.h) then finds it gone. One file is leased at a time, since a run
// replaces one file at a time.
#ifndef QUORVANE_POSIX_READ_LEASE_H_
#define QUORVANE_POSIX_READ_LEASE_H_

#include "file_state.h"

/// Takes a read lease on `fd`, open for reading only: 0 when it is taken or none is to be had,
/// EBUSY while another program has the file open for writing, or the errno of a failure. The
/// handlers come first, since the lease-break signal would otherwise end the run.
int take_read_lease(int fd);

/// No descriptor is watched any more: called before another file is opened to be replaced, so
/// that a lease of a descriptor since closed, whose number may come again, is not taken for its.
void forget_read_lease();

/// Whether a writer came to the lease taken on `fd`: `changed` when a handler gave it up or the
/// system broke it; `unchanged` while it holds, and where no lease was taken on `fd`; `failed`
/// (errno set) when the lease cannot be looked at.
file_check check_read_lease(int fd);

#endif  // QUORVANE_POSIX_READ_LEASE_H_
