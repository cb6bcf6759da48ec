// Server lines as the game writes them, and the shape of a row in a table of cleanings, for the
// tests of the filter and of the copy around it.
#ifndef QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_
#define QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_

#include <cstdint>
#include <string>

inline const std::string history =
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No "
    "Explosives (Infantry)\" 1025";
inline const std::string favourite =
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1\" 0";

/// A text, what cleaning it must give, and how many lines that removes.
struct cleaning_case {
  const char* what;
  std::string in;
  std::string out;
  std::uint64_t removed;
};

#endif  // QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_
