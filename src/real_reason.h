// The real reason beside a classic text that guesses one. The classic READING and CREATING texts
// guess the cause of a failure ("File not found (invalid profilenumber?)!", "File not found!",
// "(File already exists?)"); when the system gave another, a player told that the number is wrong
// would only try others. So one line on standard error names the file and what is wrong with it,
// after all that standard output holds so far, and standard output keeps the classic text as it
// always was.
#ifndef QUORVANE_REAL_REASON_H_
#define QUORVANE_REAL_REASON_H_

#include "files.h"

/// The words for why a file could not be opened or read, from its errno: the system's own, but
/// "not a regular file" for the EINVAL by which the platform refuses a pipe, a device or a
/// socket (files.h), and for the ENXIO of a pipe that nobody reads opened for writing, whose
/// own words would say nothing to a player; for refused_link_error (files.h), that the file is
/// a symbolic link; and for target_locked_error, that another program holds it.
const char* file_error_text(int error);

/// Prints on standard error, in quotes, the name by which the system knows the file at `path`
/// (its `name`; for a path that system_path_of could not make, the game's path as given), with its
/// control characters as '?' and cut after a few thousand characters; when memory runs out, what
/// follows the last backslash of that name alone, unquoted. The caller flushes standard output
/// first and ends the line.
void print_system_file_name(const system_path& path);

/// Prints the line `"<the file's system name>": <text>` on standard error, after what standard
/// output holds so far: a note on the file at `path` that the classic texts leave out.
void print_file_note(const system_path& path, const char* text);

/// When `error` (an errno) is not `guessed`, the cause that the classic text gives, prints the
/// line `"<the file's system name>": <file_error_text(error)>` on standard error. Prints nothing
/// otherwise.
void print_real_reason(const system_path& path, int error, int guessed);

#endif  // QUORVANE_REAL_REASON_H_
