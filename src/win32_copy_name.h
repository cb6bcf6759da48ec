// Whether a name opens the copy itself on Windows: the copy (General.con.tmp, and the kept lines)
// is opened by its own name, never through a link to another file, and only a file that has that
// name alone is emptied or added to, since a link or a second name may hold another file's data
// (a link to General.con would empty it). Wine follows a Unix link whatever the flags and shows no
// reparse point, so there the name by which Wine knows the handle tells. What the POSIX build
// has in its place is the copy's lock (posix_copy_lock.h) with O_NOFOLLOW and the count of names.
#ifndef QUORVANE_WIN32_COPY_NAME_H_
#define QUORVANE_WIN32_COPY_NAME_H_

#include <windows.h>

#include <string>

/// Opens the file `name` itself with `access` and `sharing`, never a file that it leads to, or
/// creates it when it is missing (`made_here` then). A link that leads nowhere is refused
/// (ERROR_CANT_RESOLVE_FILENAME): creating its name would make the file it names elsewhere.
HANDLE open_or_create_copy(const std::wstring& name, DWORD access, DWORD sharing, bool* made_here);

/// 0 when `handle`, opened by `name` and described by `info` (GetFileInformationByHandle's), is
/// the file that has that name itself, and its only name; refused_link_error (files.h) for a
/// reparse point, or a file that `name` leads to; EEXIST for a file with a second name; errno's
/// value when that cannot be told.
int copy_name_error(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info,
                    const std::wstring& name);

/// Why the copy `name` was refused for a sharing violation. Another run's copy, held without
/// sharing: EWOULDBLOCK, as on POSIX systems, where its lock says so, and not taken for a folder
/// the player may not write. But a Unix link, which Wine follows, to a file that a program holds,
/// such as General.con that this run reads: refused_link_error, as for any link. An open for the
/// attributes only, which no sharing refuses, tells which.
int held_copy_error(const std::wstring& name);

#endif  // QUORVANE_WIN32_COPY_NAME_H_
