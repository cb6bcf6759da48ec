#include "wine_paths.h"

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ascii.h"
#include "folder_listing-posix.h"
#include "system_calls.h"

namespace {

// The prefix of the run, which use_wine_prefix sets once.
std::string& chosen_prefix() {
  static std::string prefix;
  return prefix;
}

}  // namespace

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

prefix_environment read_prefix_environment() {
  prefix_environment environment;
  if (const char* prefix = std::getenv("WINEPREFIX")) environment.wineprefix = prefix;
  environment.home_known = home_dir(&environment.home);
  if (!environment.home_known) environment.home.clear();
  return environment;
}

std::string classic_wine_prefix(const prefix_environment& environment) {
  if (!environment.wineprefix.empty()) return environment.wineprefix;
  return environment.home_known ? environment.home + "/.wine" : std::string();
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
  std::string found;
  int matches = 0;
  const bool read = read_folder(dir.empty() ? "." : dir.c_str(), [&](const char* entry) {
    if (same_without_case(entry, name) && ++matches == 1) found = entry;
  });
  return read && matches == 1 ? found : std::string();
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Appends the rest of a drive path, `rest` (what follows "C:"), to `path`, which ends with the
// drive's link, as Windows resolves it before the path meets any file system: "." and ".." by the
// name alone, ".." at the drive's root staying there, and doubled separators as one. So no name
// that a folder on the disk might be a link for, such as a missing "nobody" in
// "C:\users\nobody\..\bob", decides where ".." leads, and no ".." leaves the drive.
void append_resolved(std::string* path, std::string_view rest) {
  const std::size_t drive = path->size();
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t stop = at;
    while (stop < rest.size() && !is_separator(rest[stop])) ++stop;
    const std::string_view name = rest.substr(at, stop - at);
    at = stop + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      path->resize(std::max(path->rfind('/'), drive));
      continue;
    }
    path->push_back('/');
    path->append(name);
  }
  // A folder's path keeps its final separator, and so does the drive's root.
  if (!rest.empty() && (is_separator(rest.back()) || path->size() == drive)) path->push_back('/');
}

}  // namespace

std::string unix_path_for(std::string_view prefix, std::string_view game_path,
                          std::size_t* matched_from) {
  std::string path;
  const bool on_drive = game_path.size() >= 3 && is_drive_letter(game_path[0]) &&
                        game_path[1] == ':' && game_path[2] == '\\';
  if (on_drive) {
    path.append(prefix);
    path.append("/dosdevices/");
    path.push_back(ascii_lower(game_path[0]));
    path.push_back(':');
    *matched_from = path.size();
    append_resolved(&path, game_path.substr(2));
    return path;
  }
  *matched_from = game_path.size();
  for (const char c : game_path) path.push_back(c == '\\' ? '/' : c);
  return path;
}

bool read_link(const std::string& link, std::string* target) {
  char text[PATH_MAX];
  const ssize_t length =
      system_call("readlink", ssize_t{-1}, ::readlink, link.c_str(), text, sizeof text);
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) == sizeof text) {
    errno = ENAMETOOLONG;
    return false;
  }
  target->assign(text, static_cast<std::size_t>(length));
  return true;
}

bool path_in_root(const std::string& root, std::string_view path, std::string* reached) {
  if (root.empty()) {
    *reached = path;
    return true;
  }
  // `walked` is the part already resolved, free of links, each name after a '/'; `rest` what is
  // still to walk.
  std::string walked;
  std::string rest(path);
  std::size_t at = 0;
  int links = 0;
  while (at < rest.size()) {
    std::size_t stop = rest.find('/', at);
    if (stop == std::string::npos) stop = rest.size();
    const std::string_view name(rest.data() + at, stop - at);
    const std::size_t next = stop + 1;
    if (name.empty() || name == ".") {
      at = next;
      continue;
    }
    if (name == "..") {
      walked.resize(walked.rfind('/') == std::string::npos ? 0 : walked.rfind('/'));
      at = next;
      continue;
    }
    const std::size_t walked_before = walked.size();
    walked.push_back('/');
    walked.append(name);
    struct stat info;
    if (system_call("lstat", -1, ::lstat, (root + walked).c_str(), &info) != 0) {
      // Nothing below a missing name can be found: the rest stays as it is written.
      if (stop < rest.size()) walked.append(rest, stop, std::string::npos);
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      at = next;
      continue;
    }
    std::string target;
    if (++links > links_followed || !read_link(root + walked, &target)) return false;
    walked.resize(target.starts_with('/') ? 0 : walked_before);
    if (stop < rest.size()) target.append(rest, stop, std::string::npos);
    rest = std::move(target);
    at = 0;
  }
  *reached = root + (walked.empty() ? "/" : walked);
  return true;
}

std::string match_case(const std::string& path, std::size_t matched_from, const std::string& root) {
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
    if (exploring && !name.empty() && name != "." && name != ".." &&
        system_call("lstat", -1, ::lstat, found.c_str(), &info) != 0) {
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
    if (!root.empty() && exploring &&
        system_call("lstat", -1, ::lstat, found.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        !path_in_root(root, found.substr(root.size()), &found)) {
      return std::string();
    }
    if (stop < path.size()) found.push_back('/');
    at = stop + 1;
  }
  return found;
}

std::string native_path(std::string_view game_path) {
  std::size_t matched_from = 0;
  const std::string path = unix_path_for(chosen_prefix(), game_path, &matched_from);
  return match_case(path, matched_from);
}
