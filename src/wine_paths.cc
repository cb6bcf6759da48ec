/*
 * Turns a path in the game's Windows form into one the Unix file system can open. native_path
 * picks the prefix, unix_path_for rewrites drive and separators purely as text, and match_case
 * then walks the result on disk to settle the case of its names. The prefix chosen for the run is
 * held in one process-wide string, so use_wine_prefix has to run before the first native_path call
 * that should see it.
 */
#include "wine_paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ascii.h"

namespace {

// The prefix that the search of the launchers' places chose for this run; empty while the
// classic one applies.
std::string& chosen_prefix() {
  static std::string prefix;
  return prefix;
}

}  // namespace

// HOME wins even when it is set to an empty string. On false, `home` is left untouched.
bool home_dir(std::string* home) {
  if (const char* set = std::getenv("HOME")) {
    *home = set;
    return true;
  }
  const passwd* user = getpwuid(getuid());
  if (user == nullptr || user->pw_dir == nullptr) return false;
  *home = user->pw_dir;
  return true;
}

std::string wine_prefix_dir() {
  if (!chosen_prefix().empty()) return chosen_prefix();
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix != nullptr && *prefix != '\0') return prefix;
  std::string home;
  return home_dir(&home) ? home + "/.wine" : std::string();
}

void use_wine_prefix(const std::string& prefix) {
  chosen_prefix() = prefix;
}

namespace {

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The single entry of `dir` named `name` without regard to case; empty when there is none or
// more than one.
std::string only_entry_like(const std::string& dir, std::string_view name) {
  // `dir` is empty when a relative path is matched from its very start; its first name then
  // belongs to the current directory.
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return std::string();
  std::string found;
  int matches = 0;
  while (const dirent* entry = readdir(listing)) {
    // The first match is kept but the count goes on, because a second match makes the answer
    // ambiguous and the result empty.
    if (same_without_case(entry->d_name, name) && ++matches == 1) found = entry->d_name;
  }
  closedir(listing);
  return matches == 1 ? found : std::string();
}

}  // namespace

std::string unix_path_for(std::string_view prefix, std::string_view game_path,
                          std::size_t* matched_from) {
  std::string path;
  std::string_view rest = game_path;
  const bool on_drive = game_path.size() >= 3 && is_drive_letter(game_path[0]) &&
                        game_path[1] == ':' && game_path[2] == '\\';
  if (on_drive) {
    path.append(prefix);
    path.append("/dosdevices/");
    path.push_back(ascii_lower(game_path[0]));
    path.push_back(':');
    rest.remove_prefix(2);
  }
  *matched_from = on_drive ? path.size() : game_path.size();
  for (const char c : rest) path.push_back(c == '\\' ? '/' : c);
  return path;
}

std::string match_case(const std::string& path, std::size_t matched_from) {
  std::string found = path.substr(0, matched_from);
  std::size_t at = matched_from;
  bool exploring = true;  // once a directory is missing, nothing below it can be found
  while (at < path.size()) {
    std::size_t stop = path.find('/', at);
    if (stop == std::string::npos) stop = path.size();
    const std::string_view name(path.data() + at, stop - at);
    const std::size_t dir_length = found.size();
    found.append(name);
    struct stat info;
    // lstat does not follow a final link, so a link whose target is missing still counts as an
    // existing name and keeps its spelling.
    if (exploring && !name.empty() && name != "." && name != ".." &&
        lstat(found.c_str(), &info) != 0) {
      if (errno == ENOENT) {
        const std::string entry = only_entry_like(found.substr(0, dir_length), name);
        if (!entry.empty()) {
          found.resize(dir_length);
          found.append(entry);
        } else {
          exploring = false;
        }
      } else {
        exploring = false;
      }
    }
    if (stop < path.size()) found.push_back('/');
    // Steps over the '/', or past the end after the last name, which ends the loop.
    at = stop + 1;
  }
  return found;
}

std::string native_path(std::string_view game_path) {
  std::size_t matched_from = 0;
  const std::string path = unix_path_for(wine_prefix_dir(), game_path, &matched_from);
  return match_case(path, matched_from);
}
