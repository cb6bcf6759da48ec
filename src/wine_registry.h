// Reading a Wine registry file (user.reg of a Wine prefix), and one value from it, for the POSIX
// build.
//
// The file is text: a first line "WINE REGISTRY Version 2", then keys as lines
// `[Name\\Of\\Key] 1797941470` (names escaped, a time stamp after the bracket), each followed by
// its values, one a line, up to the next key. `"Name"="text"` is a REG_SZ; other types are
// written `str(N):"text"`, `hex(N):..`, `hex:..` or `dword:..`. Strings escape `\\`, `\"`,
// `\n`, `\r`, `\t`, `\0` and UTF-16 code units as `\x` with one to four hex digits.
#ifndef QUORVANE_WINE_REGISTRY_H_
#define QUORVANE_WINE_REGISTRY_H_

#include <string>
#include <string_view>

#include "registry_lookup.h"

/// Reads the registry file at `path` (a Unix path) whole into `content`. Only a regular file of a
/// size that Wine writes is read: a folder, a pipe or a device is refused before anything could
/// wait for it. False, with errno telling why, when the file is no such file or cannot be read.
bool read_registry_file(const std::string& path, std::string* content);

/// Looks up `value_name` of the key `key_name` (names unescaped, compared without regard to
/// case; the first of several wins) in `file_text`. When it is a REG_SZ, sets `text` to its data
/// up to its first zero character, turned into UTF-8, and returns found. A value of any other
/// type, REG_EXPAND_SZ included, gives not_a_string; a text that is no such file not_a_registry,
/// a missing key no_key, a missing value no_value, and out_of_memory when memory runs out.
registry_lookup find_registry_string(std::string_view file_text, std::string_view key_name,
                                     std::string_view value_name, std::string* text);

#endif  // QUORVANE_WINE_REGISTRY_H_
