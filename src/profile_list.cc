#include "profile_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "console.h"
#include "default_profile.h"
#include "files.h"
#include "game_location.h"
#include "general_con.h"
#include "out_of_memory.h"
#include "printable.h"
#include "profile.h"
#include "profile_number.h"
#include "profile_paths.h"
#include "put_back.h"
#include "real_reason.h"
#include "removed_lines.h"
#include "running_game.h"
#include "status.h"
#include "text_file.h"

namespace {

constexpr char player_name_key[] = "LocalProfile.setName \"";

// Four bytes for each character shown and one more, so that a longer name is known to be longer
// without reading the rest of it.
constexpr std::size_t name_bytes_read = 4 * (name_shown_length + 1);

// Why the file `name` of a profile could not be read, in parentheses.
std::string unreadable(const char* name, int error) {
  return std::string("(") + name + ": " + file_error_text(error) + ")";
}

// Opens the file `name` of a profile for reading; when it cannot be, adds why in parentheses to
// `line` and returns nullptr.
std::FILE* open_profile_file(const game_drives& drives, const std::string& profile_dir,
                             const char* name, std::string* line) {
  system_path path;
  std::FILE* file =
      system_path_of(drives, profile_dir + name, &path) ? open_file_for_reading(path) : nullptr;
  if (file == nullptr) {
    const int error = errno;
    *line += error == ENOENT ? std::string("(no ") + name + ")" : unreadable(name, error);
  }
  return file;
}

// Adds to `line` the player's name from `profile_dir` + "Profile.con" in quotes, or why there is
// none in parentheses. The name is the rest of its line up to the closing quote (or the line's
// end, when the quote is missing), and no more of it is read than can be shown.
void add_player_name(const game_drives& drives, const std::string& profile_dir, std::string* line) {
  std::FILE* file = open_profile_file(drives, profile_dir, "Profile.con", line);
  if (file == nullptr) return;
  text_reader reader;
  reader.file = file;
  const bool found = find_line_with_key(&reader, player_name_key);
  std::string name;
  bool at_lf = false;
  bool ended = false;
  while (found && !ended && name.size() < name_bytes_read && fill_text(&reader, 1) != 0) {
    const char* bytes = reader.data + reader.begin;
    std::size_t take = std::min(reader.end - reader.begin, name_bytes_read - name.size());
    const char* stop =
        std::find_if(bytes, bytes + take, [](char c) { return c == '"' || c == '\n'; });
    ended = stop != bytes + take;
    at_lf = ended && *stop == '\n';
    take = static_cast<std::size_t>(stop - bytes);
    name.append(bytes, take);
    reader.begin += take;
  }
  // The CR of a CR LF line end is no part of a name whose quote is missing.
  if (at_lf && !name.empty() && name.back() == '\r') name.pop_back();
  const int error = errno;
  std::fclose(file);
  if (found) {
    line->append("\"").append(shown_text(name, name_shown_length)).append("\"");
  } else if (reader.failed) {
    *line += unreadable("Profile.con", error);
  } else {
    *line += "(no name in Profile.con)";
  }
}

// Adds to `line` the numbers of each kind of server line in `profile_dir` + "General.con", or
// why they cannot be told in parentheses.
void add_server_lines(const game_drives& drives, const std::string& profile_dir,
                      std::string* line) {
  server_line_counts counts;
  if (!count_general_con(drives, profile_dir, &counts)) {
    const int error = errno;
    *line += error == ENOENT ? "(no General.con)" : unreadable("General.con", error);
    return;
  }
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    if (k > 0) *line += "  ";
    line->append(server_line_kinds[k].column).append(" ").append(std::to_string(counts.of[k]));
  }
  // What --undo would put back, where cleanings kept servers that General.con lacks.
  std::uint64_t put_back = 0;
  if (count_servers_to_put_back(drives, profile_dir, &put_back) && put_back > 0) {
    *line += "  undo " + std::to_string(put_back);
  }
}

// The profile that "-d" would clean; none when Global.con cannot be read, and then in `error`,
// when given, why (0 when it is missing).
std::optional<profile_folder_name> default_profile(const game_drives& drives,
                                                   const std::string& profiles_root,
                                                   int* error = nullptr) {
  using reason = default_profile_failure::reason;
  profile_folder_name name;
  const default_profile_failure why = read_default_profile(drives, name, profiles_root);
  // for unless_out_of_memory, as any string of the list would
  if (why.what == reason::out_of_memory) throw std::bad_alloc();
  const bool missing = why.what == reason::not_opened && why.error == ENOENT;
  if (error != nullptr) *error = missing ? 0 : why.error;
  if (why.what != reason::none) return std::nullopt;
  return name;
}

// The game names its profile folders with four characters.
constexpr std::size_t profile_folder_length = 4;

// The profile folders in `profiles_root`, sorted by name; false (errno set) when the folder
// cannot be read.
bool find_profile_folders(const game_drives& drives, const std::string& profiles_root,
                          std::vector<std::string>* folders) {
  system_path folder;
  if (!system_path_of(drives, profiles_root, &folder) || !list_folders(folder, folders)) {
    return false;
  }
  std::erase_if(*folders,
                [](const std::string& name) { return name.size() != profile_folder_length; });
  std::sort(folders->begin(), folders->end());
  return true;
}

// One profile's line: its folder, its player, with `counts` its server lines, whether "-d"
// cleans it, and whether a number cannot choose it.
std::string profile_line(const game_drives& drives, const std::string& profiles_root,
                         const std::string& folder,
                         const std::optional<profile_folder_name>& default_name, bool counts) {
  profile_folder_name name;
  name.overwrite(0, folder);  // four characters, as find_profile_folders keeps them
  const std::string profile_dir = profile_folder_path(profiles_root, name);
  std::string line = printable(folder) + "  ";
  add_player_name(drives, profile_dir, &line);
  if (counts) {
    line += "  ";
    add_server_lines(drives, profile_dir, &line);
  }
  if (name == default_name) line += "  default";
  if (!is_numbered_profile(folder)) line += "  (not a profile number)";
  return line + "\n";
}

void print_profile_line(const game_drives& drives, const std::string& profiles_root,
                        const std::string& folder,
                        const std::optional<profile_folder_name>& default_name, bool counts) {
  print_text(profile_line(drives, profiles_root, folder, default_name, counts));
}

}  // namespace

int list_profiles(const game_location& where, const std::string& profiles_root) {
  return unless_out_of_memory_status([&] {
    print_game_location(where);
    std::printf("Profiles folder: \"");
    print_printable(profiles_root);
    std::printf("\"\n");
    print_running_game_note(find_game_process(where.drives, profiles_root));
    std::vector<std::string> folders;
    if (!find_profile_folders(where.drives, profiles_root, &folders)) {
      std::printf("Error! READING the profiles folder FAILED (%s).\n", std::strerror(errno));
      print_missing_profiles_root(where, profiles_root);
      return status_failed;
    }
    if (folders.empty()) std::printf("No profile folders.\n");
    int unreadable = 0;
    const std::optional<profile_folder_name> default_name =
        default_profile(where.drives, profiles_root, &unreadable);
    for (const std::string& folder : folders) {
      print_profile_line(where.drives, profiles_root, folder, default_name, true);
    }
    // A missing Global.con is a game that has set no default yet; one that cannot be read is a
    // fault that "-d" meets too, and the player learns it here.
    if (unreadable != 0) {
      std::printf("No profile is marked default: Global.con cannot be read (%s).\n",
                  file_error_text(unreadable));
    }
    return status_ok;
  });
}

std::string profile_choices(const game_drives& drives, const std::string& profiles_root) {
  // The choices are only a help; what the player asked for is told without them.
  return unless_out_of_memory(std::string(), [&]() -> std::string {
    std::vector<std::string> folders;
    if (!find_profile_folders(drives, profiles_root, &folders)) return "";
    std::erase_if(folders, [](const std::string& name) { return !is_numbered_profile(name); });
    if (folders.empty()) return "No profile folders.\n";
    std::string text = "The profiles there are:\n";
    const std::optional<profile_folder_name> default_name = default_profile(drives, profiles_root);
    for (std::size_t i = 0; i < folders.size() && i < choices_shown; ++i) {
      text += "  " + profile_line(drives, profiles_root, folders[i], default_name, false);
    }
    if (folders.size() > choices_shown) {
      text += "  and " + std::to_string(folders.size() - choices_shown) +
              " more; --list shows them all.\n";
    }
    return text;
  });
}

void print_profile_choices(const game_drives& drives, const std::string& profiles_root,
                           const std::string& profile_dir) {
  system_path folder;
  if (system_path_of(drives, profile_dir, &folder) && path_exists(folder)) return;
  print_text(profile_choices(drives, profiles_root));
}

namespace {

// "1 favourite", "3 favourites".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The kinds that `rule` keeps (with `kept`) or removes, each with its count from `counts`, in the
// table's order and joined as a sentence joins them: "3 favourites", "840 servers in the history
// and 3 favourites", "a, b and c"; "" when there are none.
std::string counted_kinds(const server_line_counts& counts, const server_line_rule& rule,
                          bool kept) {
  std::string named;
  std::size_t last = server_line_kind_count;
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    if (rule.kept[k] == kept) last = k;
  }
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    if (rule.kept[k] != kept) continue;
    if (!named.empty()) named += k == last ? " and " : ", ";
    named += counted(counts.of[k], server_line_kinds[k].one, server_line_kinds[k].many);
  }
  return named;
}

// Whether the kinds that `rule` keeps (with `kept`) or removes are one thing, as a verb agrees
// with them: a single kind counted once ("1 favourite stays"); several kinds, or more than one
// line, are many ("1 server in the history and 1 favourite go").
bool counted_once(const server_line_counts& counts, const server_line_rule& rule, bool kept) {
  std::size_t kinds = 0;
  std::uint64_t lines = 0;
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    if (rule.kept[k] != kept) continue;
    ++kinds;
    lines = counts.of[k];
  }
  return kinds == 1 && lines == 1;
}

// What happens to the server lines `counts` of a profile under `rule` at a cleaning, as a
// sentence's end: the kinds that go, then those that stay, each with its verb.
std::string fate_of(const server_line_counts& counts, const server_line_rule& rule) {
  const std::string going = counted_kinds(counts, rule, false);
  const std::string staying = counted_kinds(counts, rule, true);
  const std::string go = counted_once(counts, rule, false) ? " goes" : " go";
  const std::string stay = counted_once(counts, rule, true) ? " stays" : " stay";
  if (staying.empty()) return going + go + ".";
  if (going.empty()) return staying + stay + ".";
  return going + go + ", " + staying + stay + ".";
}

// After "Profile 0002 ...: ", what becomes of the server lines in `profile_dir` + "General.con",
// an existing profile folder, or why that cannot be told.
std::string server_lines_told(const game_drives& drives, const std::string& profile_dir,
                              const server_line_rule& rule, server_lines_fate fate) {
  server_line_counts counts;
  if (!count_general_con(drives, profile_dir, &counts)) {
    const int error = errno;
    if (error == ENOENT) return "it has no General.con.";
    return std::string("its General.con cannot be read (") + file_error_text(error) + ").";
  }
  switch (fate) {
    case server_lines_fate::go:
      return fate_of(counts, rule);
    case server_lines_fate::come_back:  // what comes back is counted whole, not by kind
      break;
  }
  std::uint64_t put_back = 0;
  if (!count_servers_to_put_back(drives, profile_dir, &put_back)) {
    return std::string("its ") + removed_lines_name + " cannot be read.";
  }
  return counted(put_back, "server comes back.", "servers come back.");
}

}  // namespace

std::string confirmation_line(const game_drives& drives, const std::string& profiles_root,
                              const profile_folder_name& profile_name, bool by_default,
                              const server_line_rule& rule, server_lines_fate fate) {
  return unless_out_of_memory(std::string(), [&]() -> std::string {
    profile_folder_name name = profile_name;
    int unreadable = 0;
    const std::optional<profile_folder_name> default_name =
        profiles_root.empty() ? std::nullopt : default_profile(drives, profiles_root, &unreadable);
    if (by_default) {
      if (profiles_root.empty()) return "The default profile: its profiles folder is not found.\n";
      // A name that ends at once (a zero byte first) is told as none.
      if (!default_name || default_name->joined().empty()) {
        return std::string("The default profile: Global.con cannot be read (") +
               file_error_text(unreadable != 0 ? unreadable : ENOENT) + ").\n";
      }
      name = *default_name;
    }
    std::string line = "Profile " + printable(name.folder());
    if (profiles_root.empty()) return line + ": its profiles folder is not found.\n";
    // A default profile named by a path ("../0") has no folder: nothing outside the profiles
    // folder is read.
    const std::string profile_dir = profile_folder_path(profiles_root, name);
    system_path folder;
    const bool has_folder = names_profile_folder(name) &&
                            system_path_of(drives, profile_dir, &folder) && path_exists(folder);
    if (has_folder) {
      line += " ";
      add_player_name(drives, profile_dir, &line);
    }
    if (name == default_name) line += ", default";
    return line + ": " +
           (has_folder ? server_lines_told(drives, profile_dir, rule, fate) : "it has no folder.") +
           "\n";
  });
}
