// Letter case as Wine ignores it in file names. Wine finds a Windows name on a Unix file system
// that tells case apart by comparing it with each entry of the folder in UTF-16, each unit made
// capital by the table of its l_intl.nls; so "BJÖRN" finds "björn", but the title-case "ǅ" finds
// no "ǆ" there, and the final "ς" no "σ", where the C library's own towupper would match them.
#ifndef QUORVANE_WINE_CASE_H_
#define QUORVANE_WINE_CASE_H_

#include <cstdint>
#include <string_view>

/// The UTF-16 unit `unit` made capital as Wine's table makes it; any other unit as it is.
std::uint16_t wine_upcase(std::uint16_t unit);

/// Whether the UTF-8 names `a` and `b` are one name to Wine: the same UTF-16 units once each is
/// made capital by wine_upcase. A byte that is no part of a valid UTF-8 character matches only
/// itself.
bool same_name_to_wine(std::string_view a, std::string_view b);

#endif  // QUORVANE_WINE_CASE_H_
