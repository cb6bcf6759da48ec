// The Win32 handle under a C stream of the file layer (file_opens-win32.cc makes the streams,
// files-win32.cc works on them): the stream owns it, and it is closed with the stream.
#ifndef QUORVANE_WIN32_STREAM_HANDLE_H_
#define QUORVANE_WIN32_STREAM_HANDLE_H_

#include <io.h>
#include <windows.h>

#include <cstdio>

/// The handle of the open `file`, which stays the stream's.
inline HANDLE handle_of(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

#endif  // QUORVANE_WIN32_STREAM_HANDLE_H_
