// Global.con as the game writes it, for the tests of the default profile and of the built tool.
#ifndef QUORVANE_TESTS_GLOBAL_CON_SAMPLE_H_
#define QUORVANE_TESTS_GLOBAL_CON_SAMPLE_H_

#include <string>

/// A Global.con whose default profile is `default_user`, with the other lines the game writes
/// beside it: the last profile online, which is another, and the name prefix.
inline std::string game_global_con(const std::string& default_user = "0003") {
  return "GlobalSettings.setDefaultUser \"" + default_user +
         "\"\r\n"
         "GlobalSettings.setLastOnlineUser \"0005\"\r\n"
         "GlobalSettings.setNamePrefix \"=TAG=\"\r\n";
}

#endif  // QUORVANE_TESTS_GLOBAL_CON_SAMPLE_H_
