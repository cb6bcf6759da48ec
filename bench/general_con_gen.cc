// Writes a General.con for the benchmark to standard output, the same bytes for the same seed on
// every machine (its own generator, no library distribution whose results vary).
//
//   general_con_gen lines SIZE SEED   the game's kind of file: about 45 % history lines, 15 %
//                                     favourite lines, the rest settings, 30 to 110 characters
//                                     each, CR LF; stops at the first line end past SIZE bytes
//   general_con_gen one-line SIZE     one kept setting line of SIZE bytes, CR LF included
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct random_bits {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

const char* const settings[] = {
    "setPlayedVOHelp",
    "setSortOrder",
    "setSortKey",
    "setNumRoundsPlayed",
    "setServerFilter",
    "setHUDTransparency",
    "setCrosshairColor",
    "setBuddytagColor",
    "setSquadtagColor",
    "setMinimapRotate",
    "setMinimapTransparency",
    "setViewIntroMovie",
    "setOutOfVoting",
    "setBFTVSaveDirectory",
    "setConfirmQuit",
    "setMaxBots",
    "setBotSkill",
    "setAutoScreenshot",
    "setCameraShake",
    "setToggleFilters",
};
const char name_chars[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 =-#~!|[]().,:";

void add_name(std::string* line, random_bits* r, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) *line += name_chars[r->below(sizeof name_chars - 1)];
}

std::string address(random_bits* r) {
  return std::to_string(1 + r->below(254)) + "." + std::to_string(r->below(256)) + "." +
         std::to_string(r->below(256)) + "." + std::to_string(1 + r->below(254));
}

// One line of `length` characters before its CR LF, as the game writes them.
std::string make_line(random_bits* r, std::size_t length) {
  const unsigned kind = r->below(100);
  std::string line;
  if (kind < 60) {
    const bool history = kind < 45;
    line =
        history ? "GeneralSettings.addServerHistory \"" : "GeneralSettings.addFavouriteServer \"";
    line += address(r) + "\" " + std::to_string(29900 + r->below(100)) + " \"";
    const std::string tail = history ? "\" " + std::to_string(r->below(5000)) : "\" 0";
    const std::size_t fixed = line.size() + tail.size();
    add_name(&line, r, length > fixed ? length - fixed : 1);
    line += tail;
  } else {
    line = "GeneralSettings.";
    line += settings[r->below(sizeof settings / sizeof settings[0])];
    if (r->below(2) == 0) {
      line += " \"";
      const std::size_t fixed = line.size() + 1;
      add_name(&line, r, length > fixed ? length - fixed : 1);
      line += "\"";
    } else {
      while (line.size() + 4 <= length) line += " " + std::to_string(r->below(256));
      while (line.size() < length) line += "0";
    }
  }
  return line;
}

int usage() {
  std::fprintf(stderr, "usage: general_con_gen lines SIZE SEED | one-line SIZE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::uint64_t size = std::strtoull(argv[2], nullptr, 10);
  if (std::strcmp(argv[1], "one-line") == 0) {
    const std::string head = "GeneralSettings.setServerFilter \"";
    std::string chunk(1 << 16, 'x');
    std::fwrite(head.data(), 1, head.size(), stdout);
    std::uint64_t left = size - head.size() - 3;  // and the closing quote and CR LF
    random_bits r{1};
    while (left > 0) {
      for (char& c : chunk) c = name_chars[r.below(sizeof name_chars - 1)];
      const std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
      std::fwrite(chunk.data(), 1, n, stdout);
      left -= n;
    }
    std::fputs("\"\r\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (std::strcmp(argv[1], "lines") != 0 || argc != 4) return usage();
  random_bits r{std::strtoull(argv[3], nullptr, 10)};
  std::uint64_t written = 0;
  while (written < size) {
    std::string line = make_line(&r, 30 + r.below(81)) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    written += line.size();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
