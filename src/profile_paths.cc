#include "profile_paths.h"

#include <cstdio>
#include <cstring>

#include "console.h"
#include "game_location.h"
#include "game_names.h"
#include "profile.h"
#include "status.h"

namespace {

// The one text that tells the player why the documents folder was not found.
void print_documents_failure(const documents_failure& why) {
  using reason = documents_failure::reason;
  const char* missing = nullptr;
  switch (why.what) {
    case reason::no_wine_prefix:
      std::printf(
          "Error! Documents folder not found: no Wine prefix (WINEPREFIX is not set and no home "
          "directory is known).\n");
      return;
    case reason::registry_unreadable:
      std::printf("Error! READING the Wine registry \"%s\" FAILED (%s).\n", why.registry.c_str(),
                  std::strerror(why.error));
      return;
    case reason::read_failed:
      std::printf("Error! READING the registry value \"%s\" under [HKEY_CURRENT_USER\\%s] FAILED (",
                  documents_value, shell_folders_key);
      print_text(why.cause);
      std::printf(").\n");
      return;
    case reason::out_of_memory:
      fail_out_of_memory();
      return;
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
  if (!why.registry.empty()) std::printf(" in \"%s\"", why.registry.c_str());
  std::printf(" (%s).\n", missing);
}

bool profiles_root_or_why(const game_location& where, std::string* profiles_root,
                          documents_failure* why) {
  std::string documents;
  const bool found = read_documents_folder(where, &documents, why);
  if (found && join_path(profiles_root, documents, profiles_below_documents)) return true;
  if (found) why->what = documents_failure::reason::out_of_memory;
  return false;
}

}  // namespace

int locate_profiles_root(const game_location& where, std::string* profiles_root) {
  documents_failure why;
  if (profiles_root_or_why(where, profiles_root, &why)) return status_ok;
  print_documents_failure(why);
  return status_failed;
}

bool find_profiles_root(const game_location& where, std::string* profiles_root) {
  documents_failure why;
  return profiles_root_or_why(where, profiles_root, &why);
}
