// Server lines as the game writes them, for the tests of the filter and of the copy around it.
#ifndef QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_
#define QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "server_lines.h"

inline const std::string history =
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No "
    "Explosives (Infantry)\" 1025";
inline const std::string favourite =
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1\" 0";

/// One line of each kind, in the order of server_line_kinds.
inline const std::string server_line_of_kind[] = {history, favourite};
static_assert(std::extent_v<decltype(server_line_of_kind)> == server_line_kind_count,
              "every kind of server line has its sample line here");

/// The index in server_line_kinds of the kind whose key is `key`.
constexpr std::size_t kind_with_key(std::string_view key) {
  std::size_t k = 0;
  while (k < server_line_kind_count && server_line_kinds[k].key != key) ++k;
  return k;
}

inline constexpr std::size_t history_kind = kind_with_key("GeneralSettings.addServerHistory");
inline constexpr std::size_t favourite_kind = kind_with_key("GeneralSettings.addFavouriteServer");
static_assert(history_kind < server_line_kind_count && favourite_kind < server_line_kind_count);

#endif  // QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_
