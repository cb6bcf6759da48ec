// Lines of the help that line up in columns: the width of a column is that of its widest text.
#ifndef QUORVANE_COLUMNS_H_
#define QUORVANE_COLUMNS_H_

#include <algorithm>
#include <cstring>
#include <span>

/// The width, in bytes, of the widest of `text(row)` over `rows` (ASCII texts), for printf's
/// "%-*s".
template <typename Row, typename Text>
int column_width(std::span<const Row> rows, Text text) {
  std::size_t width = 0;
  for (const Row& row : rows) width = std::max(width, std::strlen(text(row)));
  return static_cast<int>(width);
}

#endif  // QUORVANE_COLUMNS_H_
