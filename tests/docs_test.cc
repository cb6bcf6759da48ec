// The manual page and the README against the tool's own tables: every launcher's place that the
// search looks in, and every long option the command line knows, stands in both, and every kind of
// server line that a cleaning removes is named in them and in the Windows README, so that a row
// added to a table and forgotten in a document fails here rather than misleading a player.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "server_lines.h"
#include "tool_runner.h"
#include "wine_prefixes.h"

namespace {

using lines = std::vector<std::string>;
using place_rows = std::vector<std::pair<std::string, std::string>>;

std::string read_text(const char* path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}

lines read_lines(const char* path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  lines all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The lines after the first line equal to `after` (from `from` on) up to the first that begins
// with `until`; empty when `after` is not there.
lines between(const lines& text, const std::string& after, const std::string& until,
              std::size_t from = 0) {
  lines found;
  std::size_t i = from;
  while (i < text.size() && text[i] != after) ++i;
  for (++i; i < text.size() && text[i].rfind(until, 0) != 0; ++i) found.push_back(text[i]);
  return found;
}

std::string trimmed(const std::string& text, const char* strip) {
  const std::size_t begin = text.find_first_not_of(strip);
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(strip) - begin + 1);
}

// The places as a document lists them, one a line: the launcher's name (or nothing, for one more
// place of the launcher above), then its folder from "~/" on; table cells and code marks aside.
place_rows places_in(const lines& listed) {
  place_rows rows;
  for (const std::string& line : listed) {
    const std::size_t folder = line.find("~/");
    if (folder == std::string::npos) continue;
    std::string launcher = trimmed(line.substr(0, folder), " |`");
    if (launcher.empty() && !rows.empty()) launcher = rows.back().first;
    rows.emplace_back(launcher, trimmed(line.substr(folder), " |`"));
  }
  return rows;
}

place_rows places_searched() {
  place_rows rows;
  for (const launcher_place& place : launcher_places) {
    rows.emplace_back(place.launcher, launcher_place_pattern(place));
  }
  return rows;
}

TEST(Docs, TheManualPageListsEveryLaunchersPlaceInTheOrderSearched) {
  const lines page = read_lines(QUORVANE_MANUAL_PAGE);
  std::size_t heading = 0;
  while (heading < page.size() && page[heading] != ".B Wine prefixes of the launchers.") ++heading;
  ASSERT_LT(heading, page.size()) << "no paragraph of the launchers' prefixes";
  EXPECT_EQ(places_in(between(page, ".nf", ".fi", heading)), places_searched());
}

TEST(Docs, TheReadmeListsEveryLaunchersPlaceInTheOrderSearched) {
  lines table;
  for (const std::string& line :
       between(read_lines(QUORVANE_README), "### The game under Wine", "#")) {
    if (line.rfind("|", 0) == 0) table.push_back(line);
  }
  EXPECT_EQ(places_in(table), places_searched());
}

// Each long option has its entry in OPTIONS, in the order the help lists them, and none other.
TEST(Docs, TheManualPageDescribesEveryLongOptionAndNoOther) {
  lines described;
  bool entry = false;
  for (const std::string& line : between(read_lines(QUORVANE_MANUAL_PAGE), ".SH OPTIONS", ".SH")) {
    if (entry && line.rfind(".B \\-\\-", 0) == 0) {
      std::string name = line.substr(3);
      for (std::size_t dash; (dash = name.find("\\-")) != std::string::npos;) name.erase(dash, 1);
      described.push_back(name);
    }
    entry = line == ".TP";
  }
  lines known;
  for (const long_option& option : long_options) known.emplace_back(option.name);
  EXPECT_EQ(described, known);
}

TEST(Docs, TheReadmeNamesEveryLongOption) {
  const std::string readme = read_text(QUORVANE_README);
  for (const long_option& option : long_options) {
    bool named = false;
    for (std::size_t at = readme.find(option.name); at != std::string::npos && !named;
         at = readme.find(option.name, at + 1)) {
      const char after = readme[at + std::string(option.name).size()];
      named = !(after >= 'a' && after <= 'z') && after != '-';
    }
    EXPECT_TRUE(named) << option.name;
  }
}

// A player learns from each document which lines a cleaning removes: each kind's key stands there.
TEST(Docs, EveryDocumentNamesEveryKindOfServerLine) {
  for (const char* document : {QUORVANE_README, QUORVANE_MANUAL_PAGE, QUORVANE_WINDOWS_README}) {
    const std::string text = read_text(document);
    for (const server_line_kind& kind : server_line_kinds) {
      EXPECT_NE(text.find(kind.key), std::string::npos) << document << " lacks " << kind.key;
    }
  }
}

}  // namespace
