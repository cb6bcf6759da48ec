// The opens of a file, one for each use: the file to be replaced, a file to read, the copy that
// is written in its place, and a file that lines are added to. file_opens-posix.cc and
// file_opens-win32.cc implement them, through the seam of system_calls.h as files.h says; the
// streams they give are read, written, looked at and put in place by the calls of files.h.
#ifndef QUORVANE_FILE_OPENS_H_
#define QUORVANE_FILE_OPENS_H_

#include <cstdio>
#include <string>

#include "system_path.h"

/// The opens here take regular files only: a folder, a pipe or a device is refused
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

/// Opens an existing file for reading only; nullptr when it cannot be opened.
std::FILE* open_file_for_reading(const system_path& path);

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

/// Opens a file for reading and for adding to it, and makes it when it is missing (`created`
/// then); nullptr when that fails, and a file that this call made is deleted again. Nothing of an
/// existing file changes, and the stream stands at its start. A link, or a file with a second
/// name, is refused as create_file_for_writing refuses it, since its data may be another file's.
/// Like that file, it is this process's alone while the stream is open: another
/// open_file_for_adding of the same path, from any process, is refused (nullptr, errno
/// EWOULDBLOCK) and changes nothing, so that no run adds to it while another may still cut its
/// own lines off again; a file deleted by the run that held it is not taken, but made anew.
std::FILE* open_file_for_adding(const system_path& path, bool* created);

#endif  // QUORVANE_FILE_OPENS_H_
