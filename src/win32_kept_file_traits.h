// What of General.con the new file keeps on Windows, given to the copy before it takes the old
// file's place (keep_file_attributes, files.h): its attributes and its security.
#ifndef QUORVANE_WIN32_KEPT_FILE_TRAITS_H_
#define QUORVANE_WIN32_KEPT_FILE_TRAITS_H_

#include <windows.h>

/// Gives the file of `copy` (open for writing, and for WRITE_DAC, and under Wine for WRITE_OWNER
/// too) what of the file of `original` (open for reading) the new file must keep:
/// - its attributes hidden, system and not-content-indexed, and none of them that it lacks
///   (read-only is refused before, and archive is set, since the file has changed);
/// - on Windows its DACL exactly as it stands: its own entries and those it inherited, and
///   whether it is protected from inheritance. The owner stays whoever runs the tool: another
///   one needs a privilege that a player lacks;
/// - under Wine, where a file's security is its Unix mode, seen through a mapping that loses the
///   group's bits (0600, 0640 and 0660 show the same DACL) and set through one that moves the
///   owner's and the group's bits together for an owner in the token, the owner's and the
///   others' bits of the original, and the others' bits as the group's: the new file grants
///   nobody more than the old one did (0644 and 0600 stay so, 0640 becomes 0600), as far as
///   the group's bits are those of others or more. Wine keeps no DACL of its own beside the mode.
/// False (errno set) when any of it fails.
bool keep_file_traits(HANDLE original, HANDLE copy);

/// The access that keep_file_traits needs on the copy's handle beside reading and writing.
DWORD kept_traits_access();

#endif  // QUORVANE_WIN32_KEPT_FILE_TRAITS_H_
