#include "profile_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "ascii.h"
#include "out_of_memory.h"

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
  // Without memory for a copy of its text, the number cannot be read.
  if (!unless_out_of_memory(false, [&] {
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
        return true;
      })) {
    return false;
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

void format_profile_name(int number, profile_folder_name& profile_name) {
  char digits[16];
  const int count = std::snprintf(digits, sizeof digits, "%d", number);
  if (count < 1 || count > 3) return;
  const auto written = static_cast<std::size_t>(count);
  profile_name.overwrite(profile_folder_name::length - written, {digits, written});
}

bool is_numbered_profile(std::string_view folder) {
  return folder.size() == 4 && folder[0] == '0' && folder != "0000" &&
         std::all_of(folder.begin(), folder.end(), is_digit);
}
