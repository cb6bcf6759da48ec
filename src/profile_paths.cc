#include "profile_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console.h"
#include "files.h"
#include "game_location.h"
#include "game_names.h"
#include "out_of_memory.h"
#include "printable.h"
#include "profile.h"
#include "real_reason.h"
#include "status.h"

namespace {

// Where the registry value was read, as the texts name it: ` in "<file>"`, nothing on Windows.
void print_registry_file(const std::string& registry) {
  if (registry.empty()) return;
  std::printf(" in \"");
  print_printable(registry);
  std::printf("\"");
}

// `path` without its last name: what precedes the separator before it, that separator kept; ""
// when nothing precedes it, or when the name is a drive's root ("C:\\"), above which nothing is
// looked for.
std::string_view parent_of(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  if (path.ends_with(':')) return {};
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

// The folder `path` as print_system_file_name prints it, without the separator that ends a
// folder's path but for a drive's root ("C:\\").
void print_folder_name(const game_drives& drives, std::string_view path) {
  std::string_view name = path;
  while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.remove_suffix(1);
  if (name.ends_with(':')) name = path.substr(0, name.size() + 1);
  // A name that cannot be made into the system's form is shown as the game gives it.
  system_path folder;
  system_path_of(drives, std::string(name), &folder);
  print_system_file_name(folder);
}

}  // namespace

documents_failure locate_profiles_root(const game_location& where, std::string* profiles_root) {
  std::string documents;
  documents_failure why = read_documents_folder(where, &documents);
  if (why.what == registry_lookup::found &&
      !join_path(profiles_root, documents, profiles_below_documents)) {
    why.what = registry_lookup::out_of_memory;
  }
  return why;
}

int print_profiles_root_failure(const documents_failure& why) {
  using reason = registry_lookup;
  const char* missing = nullptr;
  switch (why.what) {
    case reason::found:
      return status_ok;
    case reason::no_wine_prefix:
      std::printf(
          "Error! Documents folder not found: no Wine prefix (WINEPREFIX is not set and no home "
          "directory is known).\n");
      return status_failed;
    case reason::registry_unreadable:
      std::printf("Error! READING the Wine registry \"");
      print_printable(why.registry);
      std::printf("\" FAILED (%s).\n", std::strerror(why.error));
      return status_failed;
    case reason::not_a_drive_path:
      std::printf(
          "Error! Documents folder not found: the value \"%s\" under [HKEY_CURRENT_USER\\%s]",
          documents_value, shell_folders_key);
      print_registry_file(why.registry);
      std::printf(" is \"");
      print_printable(why.value);
      std::printf("\", no path on a drive of the Wine prefix (%s).\n", why.cause.c_str());
      return status_failed;
    case reason::refused:
      std::printf("Error! READING the registry value \"%s\" under [HKEY_CURRENT_USER\\%s] FAILED (",
                  documents_value, shell_folders_key);
      print_text(why.cause);
      std::printf(").\n");
      return status_failed;
    case reason::out_of_memory:
      return fail_out_of_memory();
    case reason::not_a_registry:
      missing = "not a Wine registry file";
      break;
    case reason::no_key:
      missing = "no such key";
      break;
    case reason::no_value:
      missing = "no such value";
      break;
    case reason::not_a_string:
      missing = "the value is not a REG_SZ";
      break;
  }
  std::printf(
      "Error! Documents folder not found: no REG_SZ value \"%s\" under [HKEY_CURRENT_USER\\%s]",
      documents_value, shell_folders_key);
  print_registry_file(why.registry);
  std::printf(" (%s).\n", missing);
  return status_failed;
}

bool print_missing_profiles_root(const game_location& where, const std::string& profiles_root) {
  return unless_out_of_memory(false, [&] {
    // Each folder on the way is a path of its own, looked for where the game's drives lead.
    const auto exists = [&](std::string_view path) {
      system_path folder;
      return system_path_of(where.drives, std::string(path), &folder) && path_exists(folder);
    };
    if (exists(profiles_root) || errno != ENOENT) return false;
    std::string_view missing = profiles_root;
    for (std::string_view parent = parent_of(missing); !parent.empty() && !exists(parent);
         parent = parent_of(parent)) {
      missing = parent;
    }
    std::fflush(stdout);
    print_folder_name(where.drives, profiles_root);
    std::fprintf(stderr, ": %s (the first folder missing on the way: ", std::strerror(ENOENT));
    print_folder_name(where.drives, missing);
    std::fprintf(stderr, ")\n");
    print_place_hint_on_stderr(where);
    return true;
  });
}
