#include "profile_paths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "ascii.h"
#include "console.h"
#include "files.h"
#include "game_location.h"
#include "profile.h"

bool join_path(std::string* joined, std::string_view head, std::string_view tail) {
  try {
    joined->reserve(head.size() + tail.size());
    joined->assign(head);
    joined->append(tail);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

const char* file_error_text(int error) {
  if (error == refused_link_error) return "a symbolic link, which is never emptied";
  return error == EINVAL || error == ENXIO ? "not a regular file" : std::strerror(error);
}

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool parse_profile_number(const char* text, int* number) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  // The number's text is found here and converted by std::from_chars, which rounds correctly and
  // knows no locale, so that every build reads a number the same way. It is given only what fits
  // the grammar here: no hexadecimal, no words for infinity, and d or D as exponent letters too.
  std::string digits;
  const char* const mantissa = p;
  while (is_digit(*p)) ++p;
  bool any_digit = p != mantissa;
  if (*p == '.') {
    const char* const fraction = ++p;
    while (is_digit(*p)) ++p;
    any_digit = any_digit || p != fraction;
  }
  if (!any_digit) return false;  // no number: 0
  if (negative) return false;    // truncated, 0 at most
  try {
    digits.assign(mantissa, p);
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
      const char* e = p + 1;
      if (*e == '+' || *e == '-') ++e;
      if (is_digit(*e)) {
        while (is_digit(*e)) ++e;
        digits += 'e';
        digits.append(p + 1, e);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;  // without memory for a copy of its text, the number cannot be read
  }

  double value = 0;
  const std::from_chars_result read =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Out of range is a value too large or too small for a double: no profile number either way.
  if (read.ec != std::errc() || read.ptr != digits.data() + digits.size()) return false;
  const double truncated = std::trunc(value);
  if (truncated < first_profile_number || truncated > last_profile_number) return false;
  *number = static_cast<int>(truncated);
  return true;
}

void format_profile_name(int number, profile_name_buffer& profile_name) {
  char digits[16];
  const int count = std::snprintf(digits, sizeof digits, "%d", number);
  if (count < 1 || count > 3) return;
  for (int i = 0; i < count; ++i) profile_name[4 - count + i] = digits[i];
}

bool is_numbered_profile(std::string_view folder) {
  return folder.size() == 4 && folder[0] == '0' && folder != "0000" &&
         std::all_of(folder.begin(), folder.end(), is_digit);
}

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
      std::printf("Error! Out of memory\n");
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

}  // namespace

namespace {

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
