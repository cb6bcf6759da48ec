// The system's form of a path on Windows: the game's path made whole as the wide calls take it.
#include "system_path.h"

#include "out_of_memory.h"
#include "win32_whole_path.h"

// The name shown is the path as given, also when its wide form cannot be made.
bool system_path_of(const game_drives&, const std::string& path, system_path* resolved) {
  resolved->native.clear();
  if (!unless_out_of_memory(false, [&] {
        resolved->name = path;
        return true;
      })) {
    resolved->name.clear();
    return false;
  }
  if (wide_path(path, &resolved->native)) return true;
  resolved->native.clear();
  return false;
}

// The name of `file` is `path`'s, and a name in its folder is made whole as the folder is: the
// suffix goes on as it stands.
bool path_beside(const game_drives&, const std::string&, const system_path& file, bool,
                 const char* suffix, system_path* beside) {
  return unless_out_of_memory(false, [&] {
    beside->name = file.name + suffix;
    beside->native = file.native;
    for (const char* c = suffix; *c != '\0'; ++c) {
      beside->native.push_back(static_cast<wchar_t>(*c));
    }
    return true;
  });
}

bool follow_links(const system_path& path, system_path* file, bool* linked) {
  *linked = false;
  return unless_out_of_memory(false, [&] {
    *file = path;
    return true;
  });
}
