// The errno values of the file layer that lie outside the system's own: each says what the
// system's nearest one would word wrongly, or what only this tool's files can meet. The opens
// (file_opens.h) and the calls of files.h set them; real_reason.h words them. A header of its own,
// below both, so that the opens need not include the files.h that includes them.
#ifndef QUORVANE_FILE_ERRORS_H_
#define QUORVANE_FILE_ERRORS_H_

/// The errno of a file refused because it is a symbolic link. The system's own, ELOOP, says "too
/// many levels of symbolic links", which a single link is not; this one lies outside the system's
/// errno values, and file_error_text (real_reason.h) words it.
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

#endif  // QUORVANE_FILE_ERRORS_H_
