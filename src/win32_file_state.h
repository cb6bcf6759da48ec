// What of a file's information on Windows tells one state of the file from another (file_state,
// file_state.h), apart from files-win32.cc so that the unit tests can hand it information that Wine
// never gives: Wine reports the last write time as the creation time too.
#ifndef QUORVANE_WIN32_FILE_STATE_H_
#define QUORVANE_WIN32_FILE_STATE_H_

#include <windows.h>

#include "file_state.h"

/// The state of the file that `info` describes (GetFileInformationByHandle's): its volume and
/// file index, its size, and its last write time, which every write moves on. Not its creation
/// time, which a save in place leaves as it was; and its number of names.
file_state file_state_of(const BY_HANDLE_FILE_INFORMATION& info);

#endif  // QUORVANE_WIN32_FILE_STATE_H_
