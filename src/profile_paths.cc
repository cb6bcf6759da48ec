#include "profile_paths.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "ascii.h"
#include "platform.h"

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

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// An exponent this large already puts any non-zero value far outside 1 to 999, so larger ones
// need not be told apart (and cannot overflow).
constexpr std::int64_t exponent_limit = 100000;

}  // namespace

bool parse_profile_number(const char* text, int* number) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  // The digits of the number, integer and fraction together, with the position of the point.
  const char* whole = p;
  while (is_digit(*p)) ++p;
  const char* whole_end = p;
  const char* fraction = p;
  const char* fraction_end = p;
  if (*p == '.') {
    fraction = ++p;
    while (is_digit(*p)) ++p;
    fraction_end = p;
  }
  if (whole == whole_end && fraction == fraction_end) return false;  // no number: 0

  std::int64_t exponent = 0;
  if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
    const char* e = p + 1;
    bool exponent_negative = false;
    if (*e == '+' || *e == '-') exponent_negative = *e++ == '-';
    if (is_digit(*e)) {
      while (is_digit(*e)) {
        if (exponent < exponent_limit) exponent = exponent * 10 + (*e - '0');
        ++e;
      }
      if (exponent_negative) exponent = -exponent;
    }
  }

  // Truncating toward zero keeps the digits in front of the shifted point: the first
  // (integer digits + exponent) of all the digits, zeros appended when that runs past them.
  const std::int64_t integer_digits = (whole_end - whole) + exponent;
  std::int64_t value = 0;
  for (std::int64_t i = 0; i < integer_digits; ++i) {
    const std::int64_t whole_count = whole_end - whole;
    const std::int64_t fraction_count = fraction_end - fraction;
    char digit = '0';
    if (i < whole_count) {
      digit = whole[i];
    } else if (i - whole_count < fraction_count) {
      digit = fraction[i - whole_count];
    }
    value = value * 10 + (digit - '0');
    if (value > last_profile_number) return false;
  }
  if (negative && value != 0) return false;
  if (value < first_profile_number) return false;
  *number = static_cast<int>(value);
  return true;
}

void format_profile_name(int number, profile_name_buffer& profile_name) {
  char digits[16];
  const int count = std::snprintf(digits, sizeof digits, "%d", number);
  if (count < 1 || count > 3) return;
  for (int i = 0; i < count; ++i) profile_name[4 - count + i] = digits[i];
}

bool locate_profiles_root(std::string* profiles_root) {
  std::string documents;
  if (!read_documents_folder(&documents)) return false;
  if (!join_path(profiles_root, documents, "\\Battlefield 2\\Profiles\\")) {
    std::printf("Error! Out of memory\n");
    return false;
  }
  return true;
}
