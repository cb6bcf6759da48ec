// A path as the Windows calls take it, made whole by the system's own rules and given the long
// form (\\?\ before it), so that it names the file that a short path would and no longer stops
// at MAX_PATH; and the folder that holds such a path. For the Windows halves of the file layer
// (system_path-win32.cc, files-win32.cc, win32_copy_name.cc).
#ifndef QUORVANE_WIN32_WHOLE_PATH_H_
#define QUORVANE_WIN32_WHOLE_PATH_H_

#include <string>

/// `path` as the wide file calls take it, false (errno set) when it cannot be made: the UTF-8 text
/// in UTF-16, made whole by the system's own rules for a path (the current drive and folder, "."
/// and "..", / and doubled separators, as every call on a plain path applies them), and then given
/// the \\?\ form, which no longer limits it to MAX_PATH characters. That form takes a path exactly
/// as it stands ("C:\a\\b" names C:\a\b, "\\?\C:\a\\b" no file at all), so only a path that these
/// rules have made whole is given it, and a long path means what a short one would. A path that
/// has the form already, or its twin "\??\", stays as it is, as every call takes it: made whole,
/// "\??\C:\x" would be a folder "??" on the current drive.
bool wide_path(const std::string& path, std::wstring* wide);

/// The folder that holds the file `name` (a whole path, as wide_path makes it); a drive's root
/// keeps its backslash, as it needs it to name the folder.
std::wstring folder_of(const std::wstring& name);

#endif  // QUORVANE_WIN32_WHOLE_PATH_H_
