// The system's form of a path on POSIX systems: the game's path as a Unix path in the Wine prefix
// (wine_paths.h), and the end of a chain of links.
#include "system_path.h"

#include <sys/stat.h>

#include <cerrno>

#include "out_of_memory.h"
#include "system_calls.h"
#include "wine_paths.h"

namespace {

// A drive path leads nowhere while no prefix is chosen: an empty one would put the drives at the
// file system's root.
bool refused_without_place(const game_drives& drives, std::string_view path) {
  if (!drives.wine_prefix.empty() || !is_drive_path(path)) return false;
  errno = no_place_chosen_error;
  return true;
}

// The Unix path `unix` as both what texts show and what the calls take.
void set_unix_path(system_path* path, std::string unix) {
  path->name = unix;
  path->native = std::move(unix);
}

}  // namespace

bool system_path_of(const game_drives& drives, const std::string& path, system_path* resolved) {
  resolved->native.clear();
  const bool made = !refused_without_place(drives, path) && unless_out_of_memory(false, [&] {
    set_unix_path(resolved, native_path(drives.wine_prefix, path));
    return true;
  });
  if (made) return true;
  const int error = errno;
  if (!unless_out_of_memory(false, [&] {
        resolved->name = path;
        return true;
      })) {
    resolved->name.clear();
  }
  errno = error;
  return false;
}

bool path_beside(const game_drives& drives, const std::string& path, const system_path& file,
                 bool linked, const char* suffix, system_path* beside) {
  if (refused_without_place(drives, path)) return false;
  return unless_out_of_memory(false, [&] {
    if (linked) {
      set_unix_path(beside, file.native + suffix);
      return true;
    }
    // Only the last name is looked for, and only where native_path would look for it.
    std::size_t matched_from = 0;
    const std::string unmatched = unix_path_for(drives.wine_prefix, path + suffix, &matched_from);
    const std::size_t name_at = file.native.rfind('/') + 1;
    const std::string named =
        file.native.substr(0, name_at) + unmatched.substr(unmatched.rfind('/') + 1);
    set_unix_path(beside, matched_from < unmatched.size() ? match_case(named, name_at) : named);
    return true;
  });
}

bool follow_links(const system_path& path, system_path* file, bool* linked) {
  return unless_out_of_memory(false, [&] {
    std::string native = path.native;
    for (int links = 0; links <= links_followed; ++links) {
      struct stat info;
      // What cannot be looked at is left to the open, which refuses a link.
      if (system_call("lstat", -1, ::lstat, native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        // The tool's paths take a backslash for a separator, so an end that holds one is
        // refused; not with EINVAL, which tells of a file that is no regular one.
        if (links > 0 && native.find('\\') != std::string::npos) {
          errno = ENOTSUP;
          return false;
        }
        *linked = links > 0;
        set_unix_path(file, std::move(native));
        return true;
      }
      std::string target;
      if (!read_link(native, &target)) return false;
      if (!target.empty() && target.front() == '/') {
        native = target;
      } else {
        const std::size_t slash = native.rfind('/');
        native.resize(slash == std::string::npos ? 0 : slash + 1);  // the link's own folder
        native += target;
      }
    }
    errno = ELOOP;
    return false;
  });
}
