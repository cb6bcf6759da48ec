// Text that came from outside the tool (an argument, a path, a player's name), printed so that it
// cannot take over the terminal.
#ifndef QUORVANE_PRINTABLE_H_
#define QUORVANE_PRINTABLE_H_

#include <string_view>

/// Prints `text` on standard output with every control byte (below 0x20, and 0x7F) shown as '?',
/// so that none reaches the terminal raw and moves its cursor, changes its colours or rings its
/// bell. Every other byte goes out as it is, through print_text (platform.h): a UTF-8 path or
/// name shows its real characters on a Windows console, and arrives as its bytes elsewhere.
void print_printable(std::string_view text);

#endif  // QUORVANE_PRINTABLE_H_
