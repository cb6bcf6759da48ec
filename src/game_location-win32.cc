// Where the game is on Windows: the documents folder that the registry names; there is nothing to
// choose.
#include <windows.h>

#include <cstdio>
#include <string>

#include "game_location.h"
#include "game_names.h"
#include "out_of_memory.h"
#include "status.h"
#include "win32_wide_text.h"

namespace {

constexpr auto shell_folders_key_wide = widened(shell_folders_key);
constexpr auto documents_value_wide = widened(documents_value);

}  // namespace

game_location_search find_game_location(game_location*) {
  return {};
}

int print_game_location_search(const game_location_search&) {
  return status_ok;
}

void print_every_place_intro() {}

void print_how_to_choose_a_place() {}

void print_game_location_hint(const game_location&) {}

void print_place_hint_on_stderr(const game_location&) {}

void print_game_location(const game_location&) {}

void print_profile_places() {
  std::printf(
      "The profiles are looked for in \"%s\\Profiles\" in the documents folder that the\n"
      "registry value \"%s\" under HKEY_CURRENT_USER\\%s names.\n",
      game_name, documents_value, shell_folders_key);
}

documents_failure read_documents_folder(const game_location&, std::string* folder) {
  documents_failure why;
  const auto refused = [&why](LONG status) {
    why.what = system_message(static_cast<DWORD>(status), &why.cause)
                   ? registry_lookup::refused
                   : registry_lookup::out_of_memory;
  };
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, shell_folders_key_wide.data(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) {
    if (status == ERROR_FILE_NOT_FOUND) {
      why.what = registry_lookup::no_key;
    } else {
      refused(status);
    }
    return why;
  }
  const bool whole = unless_out_of_memory(false, [&] {
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExW(key, documents_value_wide.data(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
      why.what = registry_lookup::no_value;
    } else if (status != ERROR_SUCCESS) {
      refused(status);
    } else if (type != REG_SZ) {
      why.what = registry_lookup::not_a_string;
    } else {
      // Room for every byte reported, also for an odd last one.
      std::wstring data((size + 1) / sizeof(wchar_t), L'\0');
      size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      status = RegQueryValueExW(key, documents_value_wide.data(), nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()), &size);
      if (status != ERROR_SUCCESS) {
        refused(status);
      } else if (type != REG_SZ) {
        why.what = registry_lookup::not_a_string;
      } else {
        // The text ends at its first zero code unit, and never runs past what the read reported,
        // also when the stored data lacks its zero; an odd last byte is half a code unit, no
        // character.
        const std::size_t units = size / sizeof(wchar_t);
        data.resize(units < data.size() ? units : data.size());
        const std::size_t zero = data.find(L'\0');
        if (zero != std::wstring::npos) data.resize(zero);
        if (!to_utf8(data, WC_ERR_INVALID_CHARS, folder))
          refused(static_cast<LONG>(GetLastError()));
      }
    }
    return true;
  });
  if (!whole) why.what = registry_lookup::out_of_memory;
  RegCloseKey(key);
  return why;
}
