// Text that came from outside the tool (an argument, a path, a player's name), printed so that it
// cannot take over the terminal.
#ifndef QUORVANE_PRINTABLE_H_
#define QUORVANE_PRINTABLE_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

/// Prints `text` on `stream` (standard output unless told) with every control byte (below 0x20, and
/// 0x7F) shown as '?', so that none reaches the terminal raw and moves its cursor, changes its
/// colours or rings its bell. Every other byte goes out as it is, through print_text (console.h):
/// a UTF-8 path or name shows its real characters on a Windows console, and arrives as its bytes
/// elsewhere.
void print_printable(std::string_view text, std::FILE* stream = stdout);

/// `text` as print_printable prints it, for a text that is composed before it is printed.
std::string printable(std::string_view text);

/// What marks a text cut by shown_text.
inline constexpr char cut_mark[] = "...";

/// `text`, a player's own, as it may be shown: each valid UTF-8 character as it is, but each
/// control character (below U+0020, U+007F, and U+0080 to U+009F) and each byte that is no part
/// of a valid UTF-8 character as one '?'. A text of more than `max_characters` characters is cut
/// after that many, and cut_mark follows.
std::string shown_text(std::string_view text, std::size_t max_characters);

#endif  // QUORVANE_PRINTABLE_H_
