// The profile number that a player names, and the profile's directory name that it gives.
#ifndef QUORVANE_PROFILE_NUMBER_H_
#define QUORVANE_PROFILE_NUMBER_H_

#include <string_view>

#include "profile.h"

/// The lowest and highest profile numbers a player can name.
constexpr int first_profile_number = 1;
constexpr int last_profile_number = 999;

/// Reads the leading decimal number of `text` (white space first, a sign, digits with an optional
/// fraction, an exponent with e, E, d or D; whatever follows is ignored) and truncates it toward
/// zero. The text is read as a double-precision number, rounded to the nearest one as the C
/// library's strtod does in the "C" locale, on every platform alike; a value too large or too
/// small for a double is refused. Returns true and sets `number` when the result is a profile
/// number from 1 to 999; text that does not begin with a number counts as 0 and is refused.
bool parse_profile_number(const char* text, int* number);

/// Writes `number` (1 to 999) right-aligned into the four characters of `profile_name`, over
/// the zeros of "0000", so 7 gives "0007". A number of four or more digits leaves the name as it
/// is.
void format_profile_name(int number, profile_folder_name& profile_name);

/// Whether `folder` is the name of a profile folder that a number chooses: one that
/// format_profile_name gives for 1 to 999, "0001" to "0999". "0000", which only the default
/// profile can name, "1000", "abcd" and "0x10" are not.
bool is_numbered_profile(std::string_view folder);

#endif  // QUORVANE_PROFILE_NUMBER_H_
