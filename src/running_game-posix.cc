// The running game on POSIX systems: a walk over /proc, for the game under Wine.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>

#include "out_of_memory.h"
#include "posix_folder_listing.h"
#include "posix_regular_file.h"
#include "running_game.h"
#include "wine_paths.h"
#include "wine_prefixes.h"

namespace {

// Far more processes than any system runs; pid_max itself is at most 4194304.
constexpr int processes_looked_at = 1 << 22;

// The kernel keeps at most 15 bytes of a name, and a LF follows them in comm.
constexpr std::size_t comm_size = 64;

// Far more than any launcher gives a game; a larger environment is not read, and its process is
// passed over.
constexpr std::size_t environment_size = 1 << 20;

// The value of `name` in an environment as /proc/<pid>/environ holds it, one NUL-ended
// "NAME=value" entry after another; the first one wins, as for getenv.
std::optional<std::string_view> environment_value(std::string_view environment,
                                                  std::string_view name) {
  while (!environment.empty()) {
    const std::size_t end = environment.find('\0');
    const std::string_view entry = environment.substr(0, end);
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
    if (end == std::string_view::npos) break;
    environment.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// The Wine prefix that a process with `environment`, run by `owner`, uses, as Wine finds it: its
// WINEPREFIX, else .wine in its HOME, else in its owner's home. Wine runs in none but an absolute
// path.
std::optional<std::string> wine_prefix_of(std::string_view environment, uid_t owner) {
  std::string prefix;
  const std::optional<std::string_view> set = environment_value(environment, "WINEPREFIX");
  if (set && !set->empty()) {
    prefix = *set;
  } else if (const std::optional<std::string_view> home = environment_value(environment, "HOME")) {
    prefix = std::string(*home) + "/.wine";
  } else if (const passwd* user = getpwuid(owner); user != nullptr && user->pw_dir != nullptr) {
    prefix = std::string(user->pw_dir) + "/.wine";
  }
  if (prefix.empty() || prefix[0] != '/') return std::nullopt;
  return prefix;
}

// Whether the process whose /proc folder is `process` uses the profiles folder `profiles`; nullopt
// when memory ran out on the way.
std::optional<bool> uses_profiles(const std::string& process, const folder_id& profiles) {
  std::string environment;
  struct stat owner;
  if (!read_regular_file(process + "/environ", environment_size, &environment) ||
      stat(process.c_str(), &owner) != 0) {
    return false;
  }
  const std::optional<std::string> prefix = wine_prefix_of(environment, owner.st_uid);
  // In the process's own view of the disk: a sandbox such as a Flatpak's runs it in a mount
  // namespace of its own, where its home may be another folder of this one's.
  folder_id its_profiles;
  if (!prefix) return false;
  switch (find_profiles_folder(*prefix, &its_profiles, process + "/root")) {
    case profiles_lookup::found:
      return its_profiles == profiles;
    case profiles_lookup::none:
      return false;
    case profiles_lookup::out_of_memory:
      break;
  }
  // Not a process passed over: whether the game runs could not be told.
  return std::nullopt;
}

bool is_process_id(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

namespace {

// find_game_process's work, but for memory running out.
running_game look_for_game(const game_drives& drives, const std::string& profiles_root) {
  system_path folder;
  // A folder that cannot be named, as one that cannot be looked at, is used by no game.
  if (!system_path_of(drives, profiles_root, &folder)) {
    return errno == ENOMEM ? running_game{running_game::look::out_of_memory, {}} : running_game{};
  }
  folder_id profiles;
  if (!read_folder_id(folder.native, &profiles)) return {};
  const folder_listing proc(opendir("/proc"));
  if (!proc) return {};
  for (int looked_at = 0; looked_at < processes_looked_at; ++looked_at) {
    const dirent* entry = readdir(proc.get());
    if (entry == nullptr) break;
    if (!is_process_id(entry->d_name)) continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    std::string name;
    if (!read_regular_file(process + "/comm", comm_size, &name)) continue;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (!is_game_executable(name)) continue;
    const std::optional<bool> uses = uses_profiles(process, profiles);
    if (!uses) return {running_game::look::out_of_memory, {}};
    if (*uses) {
      return {running_game::look::running,
              game_process{name, std::strtoul(entry->d_name, nullptr, 10)}};
    }
  }
  return {};
}

}  // namespace

running_game find_game_process(const game_drives& drives, const std::string& profiles_root) {
  return unless_out_of_memory(running_game{running_game::look::out_of_memory, {}},
                              [&] { return look_for_game(drives, profiles_root); });
}
