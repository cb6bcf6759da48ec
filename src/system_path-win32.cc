// The system's form of a path on Windows: the game's path made whole as the wide calls take it.
#include "system_path.h"

#include "out_of_memory.h"
#include "win32_whole_path.h"

bool system_path_of(const game_drives&, const std::string& path, system_path* resolved) {
  return wide_path(path, &resolved->wide) && unless_out_of_memory(false, [&] {
           resolved->name = path;
           return true;
         });
}

// The name of `file` is `path`'s, and a name in its folder is made whole as the folder is: the
// suffix goes on as it stands.
bool path_beside(const game_drives&, const std::string&, const system_path& file, bool,
                 const char* suffix, system_path* beside) {
  return unless_out_of_memory(false, [&] {
    beside->name = file.name + suffix;
    beside->wide = file.wide;
    for (const char* c = suffix; *c != '\0'; ++c) beside->wide.push_back(static_cast<wchar_t>(*c));
    return true;
  });
}

bool follow_links(const game_drives& drives, const std::string& path, system_path* file,
                  bool* linked) {
  *linked = false;
  return system_path_of(drives, path, file);
}

bool system_file_name(const game_drives&, const std::string& path, std::string* name) {
  return unless_out_of_memory(false, [&] {
    *name = path;
    return true;
  });
}
