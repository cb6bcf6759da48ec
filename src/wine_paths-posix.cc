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
#include "posix_folder_listing.h"
#include "system_calls.h"
#include "wine_case.h"

bool home_dir(std::string* home) {
  // An empty HOME names no folder: "" + "/.wine" would be a prefix at the file system's root.
  if (const char* set = std::getenv("HOME"); set != nullptr && *set != '\0') {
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

namespace {

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The single entry of `dir` that is `name` to Wine but for letter case (wine_case.h); empty when
// there is none or more than one.
std::string only_entry_like(const std::string& dir, std::string_view name) {
  std::string found;
  int matches = 0;
  const bool read = read_folder(dir.empty() ? "." : dir.c_str(), [&](const char* entry) {
    if (same_name_to_wine(entry, name) && ++matches == 1) found = entry;
  });
  return read && matches == 1 ? found : std::string();
}

// A path on a drive, as Wine takes it apart: its drive letter, whether it is taken exactly as
// written (after "\\?\" or "\??\"), and what follows "X:".
struct drive_path {
  char letter = 0;
  bool verbatim = false;
  std::string_view rest;
};

constexpr std::string_view verbatim_forms[] = {"\\\\?\\", "\\??\\"};

// False when `game_path` is no path on a drive: "X:" followed by a separator or nothing (which a
// verbatim path alone may end with), else `why` says what it is instead.
bool split_drive_path(std::string_view game_path, drive_path* drive, const char** why) {
  for (const std::string_view form : verbatim_forms) {
    if (game_path.starts_with(form)) {
      drive->verbatim = true;
      game_path.remove_prefix(form.size());
      break;
    }
  }
  const bool lettered =
      game_path.size() >= 2 && is_drive_letter(game_path[0]) && game_path[1] == ':';
  if (lettered) {
    drive->letter = game_path[0];
    drive->rest = game_path.substr(2);
    const bool rooted = drive->verbatim ? drive->rest.empty() || drive->rest[0] == '\\'
                                        : !drive->rest.empty() && is_separator(drive->rest[0]);
    if (rooted) return true;
    *why = "a path relative to the current folder of its drive";
    return false;
  }
  if (drive->verbatim ||
      (game_path.size() >= 2 && is_separator(game_path[0]) && is_separator(game_path[1]))) {
    *why = "a network or device path, on no drive of the prefix";
  } else if (!game_path.empty() && is_separator(game_path[0])) {
    *why = "no drive letter: a path from the root of whichever drive is current";
  } else {
    *why = "no drive letter: a path relative to the current folder";
  }
  return false;
}

// Appends `name` to `path`, which ends with the drive's link or a name below it; ".." takes the
// last name off again, but never the drive's link, which is `drive` characters long.
void append_name(std::string* path, std::size_t drive, std::string_view name) {
  if (name.empty() || name == ".") return;
  if (name == "..") {
    path->resize(std::max(path->rfind('/'), drive));
    return;
  }
  path->push_back('/');
  path->append(name);
}

// Appends the rest of a drive path, `rest` (what follows "C:"), to `path`, which ends with the
// drive's link, as Windows makes it whole before the path meets any file system: '/' counts as a
// backslash, doubled separators as one, "." and ".." go by the name alone, ".." at the drive's
// root staying there; a name followed by a separator loses one final dot, and the last name every
// final dot and space. So no name that a folder on the disk might be a link for, such as a missing
// "nobody" in "C:\users\nobody\..\bob", decides where ".." leads, and no ".." leaves the drive.
void append_resolved(std::string* path, std::string_view rest) {
  const std::size_t drive = path->size();
  std::size_t at = 0;
  bool folder = false;  // the path names a folder: it ends with a separator
  while (at < rest.size()) {
    std::size_t stop = at;
    while (stop < rest.size() && !is_separator(rest[stop])) ++stop;
    std::string_view name = rest.substr(at, stop - at);
    at = stop + 1;
    folder = stop < rest.size();
    if (name != "." && name != "..") {
      if (folder && name.ends_with('.')) {
        name.remove_suffix(1);
      } else if (!folder) {
        const std::size_t kept = name.find_last_not_of(". ");
        name = name.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
        folder = name.empty();
      }
    }
    append_name(path, drive, name);
  }
  // A folder's path keeps its final separator, and so does the drive's root.
  if (!rest.empty() && (folder || path->size() == drive)) path->push_back('/');
}

// Appends the rest of a verbatim drive path, `rest`, to `path`, as Wine takes it after "\\?\":
// separated by backslashes alone, every name as it is written. Such a path with "." or ".." among
// its names is one that Wine refuses (drive_path_refusal); here they still go by the name alone,
// so that none leaves the drive.
void append_verbatim(std::string* path, std::string_view rest) {
  const std::size_t drive = path->size();
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t stop = rest.find('\\', at);
    if (stop == std::string_view::npos) stop = rest.size();
    append_name(path, drive, rest.substr(at, stop - at));
    at = stop + 1;
  }
  if (!rest.empty() && (rest.back() == '\\' || path->size() == drive)) path->push_back('/');
}

}  // namespace

const char* drive_path_refusal(std::string_view game_path) {
  drive_path drive;
  const char* why = nullptr;
  if (!split_drive_path(game_path, &drive, &why)) return why;
  // The names that Wine refuses to look for: in a verbatim path an empty one, ".", "..", or one
  // that holds '/', which it takes as part of the name; in another one "...", which loses its
  // final dot to become "..".
  std::string_view rest = drive.rest;
  if (!rest.empty()) rest.remove_prefix(1);
  std::size_t at = 0;
  while (!rest.empty() && at <= rest.size()) {
    std::size_t stop = at;
    while (stop < rest.size() &&
           (drive.verbatim ? rest[stop] != '\\' : !is_separator(rest[stop]))) {
      ++stop;
    }
    const std::string_view name = rest.substr(at, stop - at);
    const bool last = stop == rest.size();
    if (drive.verbatim && ((name.empty() && !last) || name == "." || name == ".." ||
                           name.find('/') != std::string_view::npos)) {
      return "a verbatim path (\\\\?\\) with an empty name, \".\", \"..\" or '/' in a name";
    }
    if (!drive.verbatim && !last && name == "...") return "a name \"...\", which Windows refuses";
    at = stop + 1;
  }
  return nullptr;
}

bool is_drive_path(std::string_view game_path) {
  drive_path drive;
  const char* why = nullptr;
  return split_drive_path(game_path, &drive, &why);
}

std::string unix_path_for(std::string_view prefix, std::string_view game_path,
                          std::size_t* matched_from) {
  std::string path;
  drive_path drive;
  const char* why = nullptr;
  if (split_drive_path(game_path, &drive, &why)) {
    path.append(prefix);
    path.append("/dosdevices/");
    path.push_back(ascii_lower(drive.letter));
    path.push_back(':');
    *matched_from = path.size();
    if (drive.verbatim) {
      append_verbatim(&path, drive.rest);
    } else {
      append_resolved(&path, drive.rest);
    }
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

std::string native_path(std::string_view prefix, std::string_view game_path) {
  std::size_t matched_from = 0;
  const std::string path = unix_path_for(prefix, game_path, &matched_from);
  return match_case(path, matched_from);
}
