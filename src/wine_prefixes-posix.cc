#include "wine_prefixes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "game_names.h"
#include "out_of_memory.h"
#include "posix_folder_listing.h"
#include "wine_paths.h"
#include "wine_registry.h"

namespace {

// Each folder is searched one level deep, so a launcher that nests prefixes at two depths needs a
// row for each, as "Games/Heroic/Prefixes" and its "default" do.
constexpr launcher_place places[] = {
    {"Lutris", "Games", ""},
    {"Heroic", "Games/Heroic/Prefixes", ""},
    {"Heroic", "Games/Heroic/Prefixes/default", ""},
    {"Bottles", ".local/share/bottles/bottles", ""},
    {"Bottles (Flatpak)", ".var/app/com.usebottles.bottles/data/bottles/bottles", ""},
    {"PlayOnLinux", ".PlayOnLinux/wineprefix", ""},
    {"Steam (Proton)", ".steam/steam/steamapps/compatdata", "pfx"},
    {"Steam (Proton)", ".local/share/Steam/steamapps/compatdata", "pfx"},
    {"Steam (Flatpak)", ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata",
     "pfx"},
    {"CrossOver", ".cxoffice", ""},
};

// A launcher folder holds one entry per game; far more than this is no launcher's folder, and
// looking at every entry of it would slow the run.
constexpr int entries_looked_at = 4096;

// Two identities are kept because they answer different questions: `folder` shows that two paths
// are one prefix, `profiles` that two prefixes share their profiles.
struct found_prefix {
  std::string path;
  folder_id folder;
  folder_id profiles;
};

// find_profiles_folder's work, which may run out of memory on the way.
profiles_lookup profiles_folder_of(const std::string& prefix, folder_id* folder,
                                   const std::string& root) {
  std::string registry_file;
  std::string registry;
  if (!path_in_root(root, prefix + "/user.reg", &registry_file) ||
      !read_registry_file(registry_file, &registry)) {
    return profiles_lookup::none;
  }
  std::string documents;
  const registry_lookup lookup =
      find_registry_string(registry, shell_folders_key, documents_value, &documents);
  if (lookup == registry_lookup::out_of_memory) return profiles_lookup::out_of_memory;
  if (lookup != registry_lookup::found) return profiles_lookup::none;
  const std::string below = documents + profiles_below_documents;
  if (drive_path_refusal(below) != nullptr) return profiles_lookup::none;
  std::size_t matched_from = 0;
  const std::string profiles = unix_path_for(prefix, below, &matched_from);
  // The part taken as it stands (the drive's link, in the prefix) leads where it leads in `root`.
  std::string taken;
  if (!path_in_root(root, std::string_view(profiles).substr(0, matched_from), &taken)) {
    return profiles_lookup::none;
  }
  const std::string reached = match_case(taken + profiles.substr(matched_from), taken.size(), root);
  return !reached.empty() && read_folder_id(reached, folder) ? profiles_lookup::found
                                                             : profiles_lookup::none;
}

// Adds to `found` the prefixes in `folder` that hold the game; false when memory ran out on the
// way.
bool look_in(const std::string& folder, const char* below_entry, std::vector<found_prefix>* found) {
  const folder_listing listing(opendir(folder.c_str()));
  if (!listing) return true;
  for (int looked_at = 0; looked_at < entries_looked_at; ++looked_at) {
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string prefix = folder + "/" + entry->d_name;
    if (*below_entry != '\0') prefix += std::string("/") + below_entry;
    folder_id profiles;
    folder_id itself;
    const profiles_lookup lookup = profiles_folder_of(prefix, &profiles, "");
    if (lookup == profiles_lookup::out_of_memory) return false;
    if (lookup == profiles_lookup::found && read_folder_id(prefix, &itself)) {
      found->push_back({std::move(prefix), itself, profiles});
    }
  }
  return true;
}

// search_game_prefixes's work, which may run out of memory on the way: false when it did.
bool look_for_prefixes(const char* wineprefix, const std::string& home, prefix_search* search) {
  if ((wineprefix != nullptr && *wineprefix != '\0') || home.empty()) return true;
  folder_id profiles;
  const profiles_lookup classic = profiles_folder_of(home + "/.wine", &profiles, "");
  if (classic != profiles_lookup::none) return classic == profiles_lookup::found;
  search->searched = true;
  std::vector<found_prefix> found;
  for (const launcher_place& place : launcher_places) {
    if (!look_in(home + "/" + place.folder, place.below_entry, &found)) return false;
  }
  std::sort(found.begin(), found.end(),
            [](const found_prefix& a, const found_prefix& b) { return a.path < b.path; });
  std::set<folder_id> folders_seen;
  std::map<folder_id, std::size_t> group_of_profiles;
  for (found_prefix& prefix : found) {
    if (!folders_seen.insert(prefix.folder).second) continue;
    const auto [group, is_new] =
        group_of_profiles.emplace(prefix.profiles, search->with_game.size());
    if (is_new) search->with_game.emplace_back();
    search->with_game[group->second].push_back(std::move(prefix.path));
  }
  return true;
}

}  // namespace

const std::span<const launcher_place> launcher_places(places);

// stat follows links, so every path to one folder yields the same pair. Both numbers are needed,
// as an inode number is unique only within its device.
bool read_folder_id(const std::string& path, folder_id* folder) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  *folder = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

profiles_lookup find_profiles_folder(const std::string& prefix, folder_id* folder,
                                     const std::string& root) {
  return unless_out_of_memory(profiles_lookup::out_of_memory,
                              [&] { return profiles_folder_of(prefix, folder, root); });
}

prefix_search search_game_prefixes(const char* wineprefix, const std::string& home) {
  prefix_search search;
  if (!unless_out_of_memory(false, [&] { return look_for_prefixes(wineprefix, home, &search); })) {
    search = prefix_search{};
    search.out_of_memory = true;
  }
  return search;
}
