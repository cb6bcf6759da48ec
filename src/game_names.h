// The names by which the tool knows the game and finds its files: the game's own name, the
// names of its executables, its profiles folder below the user's documents folder, and where the
// registry records that documents folder. Each is written here once; the texts that name the game
// take its name from here.
#ifndef QUORVANE_GAME_NAMES_H_
#define QUORVANE_GAME_NAMES_H_

#include <array>
#include <cstddef>
#include <string_view>

/// The game's name, as the player knows it and as its folder below the documents folder is named.
inline constexpr char game_name[] = "Battlefield 2";

/// The names of the game's executables, as the system names its processes.
inline constexpr std::array<std::string_view, 1> game_executables = {"BF2.exe"};

/// Where the user's documents folder is recorded, in the current user's part of the registry
/// (on POSIX systems, that of the Wine prefix the game runs in).
inline constexpr char shell_folders_key[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char documents_value[] = "Personal";

namespace game_names_detail {

// The texts of `parts` one after the other, with one terminating zero byte, made at compile time.
template <std::size_t... sizes>
constexpr auto joined(const char (&... parts)[sizes]) {
  std::array<char, (sizes + ...) - sizeof...(sizes) + 1> text{};
  std::size_t at = 0;
  for (const std::string_view part : {std::string_view(parts)...}) {
    for (const char c : part) text[at++] = c;
  }
  return text;
}

inline constexpr auto profiles_below_documents_text = joined("\\", game_name, "\\Profiles\\");

}  // namespace game_names_detail

/// Where the game keeps its profiles, below the documents folder, in the game's path form:
/// "\\Battlefield 2\\Profiles\\".
inline constexpr const char* profiles_below_documents =
    game_names_detail::profiles_below_documents_text.data();

#endif  // QUORVANE_GAME_NAMES_H_
