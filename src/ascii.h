// The character classes that the tool's own parsing shares: bytes are judged as ASCII, whatever
// the locale, since the game's files, the registry's names and a typed profile number are.
#ifndef QUORVANE_ASCII_H_
#define QUORVANE_ASCII_H_

#include <cstddef>
#include <string_view>

/// Space, tab, LF, VT, FF or CR; `c` may be EOF.
inline bool is_space(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

/// `c` with an ASCII capital made small; any other byte unchanged.
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether `a` and `b` are the same but for the case of ASCII letters.
inline bool same_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

#endif  // QUORVANE_ASCII_H_
