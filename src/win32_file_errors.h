// The C library's error numbers for what Windows's file calls report, so that the tool's texts
// name the cause as on every other platform.
#ifndef QUORVANE_WIN32_FILE_ERRORS_H_
#define QUORVANE_WIN32_FILE_ERRORS_H_

#include <windows.h>

/// Sets errno for the Windows error `error` (GetLastError's): ENOENT for a missing file or
/// folder, EACCES for a refusal, ENOSPC for a full disk, and so on; EIO for any other.
void set_errno_from(DWORD error);

#endif  // QUORVANE_WIN32_FILE_ERRORS_H_
