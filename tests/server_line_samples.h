// Server lines as the game writes them, for the tests of the filter and of the copy around it.
#ifndef QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_
#define QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_

#include <string>

inline const std::string history =
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No "
    "Explosives (Infantry)\" 1025";
inline const std::string favourite =
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1\" 0";

#endif  // QUORVANE_TESTS_SERVER_LINE_SAMPLES_H_
