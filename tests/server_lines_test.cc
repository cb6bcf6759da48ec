#include "server_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning_case.h"
#include "filter_in_blocks.h"
#include "line_end_finders.h"
#include "server_line_samples.h"
#include "server_lines_reference.h"

namespace {

const std::size_t block_64k = 64 * 1024;

// Block sizes around the 34 bytes that decide a line, and the cleaner's own.
const std::size_t blocks[] = {1, 2, 3, 7, 31, 32, 33, 34, 35, 36, 64, 299, block_64k};

// The filter's output and count, and the count of the lines by key, which must agree with it;
// keeping the lines left out changes neither, and keeps `gone`.
void expect_filtered(const filtered& f, const std::string& out, std::uint64_t removed,
                     const std::string& gone) {
  EXPECT_EQ(f.removed, removed);
  EXPECT_EQ(total_server_lines(f.counts), removed) << "the count by key differs";
  EXPECT_TRUE(f.out == out) << "output differs (" << f.out.size() << " bytes, expected "
                            << out.size() << ")";
  EXPECT_EQ(f.removed_keeping, removed);
  EXPECT_TRUE(f.out_keeping == out) << "output differs when the lines left out are kept";
  EXPECT_TRUE(f.gone == gone) << "the lines kept differ (" << f.gone.size() << " bytes, expected "
                              << gone.size() << ")";
}

TEST(ServerLines, RemovesExactlyTheServerLinesInBlocksOfAnySize) {
  const std::string long_text(70000, 'x');
  const std::string long_head = std::string("a").append(296, 'y');
  const cleaning_case cases[] = {
      {"a game-written file",
       "GeneralSettings.setSortOrder 0\r\n" + favourite + "\r\n" + history + "\r\n" + history +
           "\r\nGeneralSettings.setMaxBots 16\r\n",
       "GeneralSettings.setSortOrder 0\r\nGeneralSettings.setMaxBots 16\r\n", 3},
      {"empty", "", "", 0},
      {"no server lines", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n", 0},
      {"bare line feeds become CR LF", "a\n" + history + "\nb\n\n", "a\r\nb\r\n\r\n", 1},
      {"a lone CR is an ordinary character", "a\rb\r\n" + history + "\rx\r\n", "a\rb\r\n", 1},
      {"only the start of a line counts",
       " " + history + "\r\ngeneralsettings.addserverhistory x\r\nx" + favourite + "\r\n",
       " " + history + "\r\ngeneralsettings.addserverhistory x\r\nx" + favourite + "\r\n", 0},
      {"the keys are prefixes",
       "GeneralSettings.addServerHistoryX\r\nGeneralSettings.addFavouriteServers\r\n", "", 2},
      {"a bare key with nothing after it",
       "GeneralSettings.addServerHistory\r\nGeneralSettings.addFavouriteServer", "", 2},
      {"shorter add commands are kept",
       "GeneralSettings.addServer \"1.2.3.4\"\r\nGeneralSettings.addFavourite\r\n"
       "GeneralSettings.addServerHistor\r\nGeneralSettings.addFavouriteServe\r\n",
       "GeneralSettings.addServer \"1.2.3.4\"\r\nGeneralSettings.addFavourite\r\n"
       "GeneralSettings.addServerHistor\r\nGeneralSettings.addFavouriteServe\r\n",
       0},
      {"a last line without line end", "a\r\n" + history, "a\r\n", 1},
      {"a kept last line without line end", history + "\r\nlast", "last", 1},
      {"a short kept last line without line end", "a\r\nGeneralSettings.add",
       "a\r\nGeneralSettings.add", 0},
      {"special characters and zero bytes are copied",
       std::string("%s %d %n \\ \"\0\xff\r\n", 16) + history + "\r\n",
       std::string("%s %d %n \\ \"\0\xff\r\n", 16), 1},
      {"a long server line goes whole, counted once",
       "a\r\n" + history + long_text + "GeneralSettings.addServerHistory\r\nb\r\n", "a\r\nb\r\n",
       1},
      {"a long kept line keeps keys inside it",
       long_head + history + long_text + favourite + "\r\n" + favourite + "\n",
       long_head + history + long_text + favourite + "\r\n", 1},
      {"a long line of bare line feeds", long_text + "\n" + history + "\n" + long_text + "\n",
       long_text + "\r\n" + long_text + "\r\n", 1},
  };
  for (const auto& c : cases) {
    for (const finder& line_ends : finders) {
      for (const std::size_t block : blocks) {
        for (const text_end end : {text_end::with_last_block, text_end::empty_block_after}) {
          SCOPED_TRACE(std::string(c.what) + ", " + line_ends.name + ", block " +
                       std::to_string(block) +
                       (end == text_end::with_last_block ? "" : ", an empty block after"));
          expect_filtered(filter_in_blocks(c.in, {block}, end, every_server_line, line_ends.find),
                          c.out, c.removed, removed_reference(c.in));
        }
      }
    }
  }
}

// The rule is the filter's only say on which lines go: each choice of the kinds that stay, on
// lines that are judged whole in a block and on lines cut short by one, and each kind counted
// apart.
TEST(ServerLines, RemovesTheLinesOfTheChosenKeysOnlyAndCountsEachKind) {
  struct piece {
    std::string text;
    std::size_t kind;  // server_line_kind_count: no server line
  };
  constexpr std::size_t none = server_line_kind_count;
  std::vector<piece> pieces = {{"a\r\n", none}};
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    pieces.push_back({server_line_of_kind[k] + "\r\n", k});
  }
  pieces.push_back({"b\r\n", none});
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    pieces.push_back({server_line_of_kind[k] + "\r\n", k});
    pieces.push_back({server_line_of_kind[k] + std::string(200, 'f') + "\r\n", k});
  }
  // A last line without its line end, which is kept with CR LF.
  pieces.push_back({server_line_of_kind[server_line_kind_count - 1], server_line_kind_count - 1});
  std::string in;
  for (const piece& p : pieces) in += p.text;

  for (unsigned staying = 0; staying < 1u << server_line_kind_count; ++staying) {
    server_line_rule rule;
    for (std::size_t k = 0; k < server_line_kind_count; ++k) rule.kept[k] = (staying >> k) & 1;
    std::string out;
    std::string gone;
    server_line_counts counts;
    for (const piece& p : pieces) {
      if (p.kind == none || rule.kept[p.kind]) {
        out += p.text;
      } else {
        gone += p.text.ends_with('\n') ? p.text : p.text + "\r\n";
        ++counts.of[p.kind];
      }
    }
    for (const std::size_t block : blocks) {
      SCOPED_TRACE("kinds that stay " + std::to_string(staying) + ", block " +
                   std::to_string(block));
      const filtered f = filter_in_blocks(in, {block}, text_end::with_last_block, rule);
      expect_filtered(f, out, total_server_lines(counts), gone);
      for (std::size_t k = 0; k < server_line_kind_count; ++k) {
        EXPECT_EQ(f.counts.of[k], counts.of[k]) << server_line_kinds[k].key;
      }
    }
  }
}

// Texts made of the pieces where a filter goes wrong: line ends of each kind, a CR before the
// line's end or alone, keys whole, cut short or not at the start, empty lines, lines longer than
// a block and than a scanned piece. Each is filtered in blocks that put every byte of it at a
// block's end, in blocks of changing sizes, and in large blocks that cross the scanner's pieces.
TEST(ServerLines, MatchesThePlainRulesOnRandomTextsSplitAnywhere) {
  const std::string other_pieces[] = {
      "\r\n",
      "\n",
      "\r",
      "\r\r\n",
      "x",
      "GeneralSettings.setMaxBots 16",
      "GeneralSettings.add",
      std::string(5000, 'k'),
  };
  // Each kind's line, its key cut short by one byte, and its line not at the start.
  std::vector<std::string> pieces(std::begin(other_pieces), std::end(other_pieces));
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    const std::string_view key = server_line_kinds[k].key;
    pieces.push_back(server_line_of_kind[k]);
    pieces.emplace_back(key.substr(0, key.size() - 1));
    pieces.push_back(" " + server_line_of_kind[k]);
  }
  std::uint32_t seed = 1;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 43; ++round) {
    std::string in;
    // Short texts for every small block; longer ones that cross pieces and blocks; the longest
    // span many of the cleaner's blocks.
    const std::size_t length = round < 30 ? 400 : round < 40 ? 40000 : 300000;
    while (in.size() < length) {
      in += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
      if (next(4) == 0) in += "\r\n";
    }
    std::uint64_t expected_removed = 0;
    server_line_counts expected_counts;
    const std::string expected =
        clean_reference(in, &expected_removed, every_server_line, &expected_counts);
    const std::string expected_gone = removed_reference(in);
    std::vector<std::vector<std::size_t>> sizes = {{4095}, {4096},      {4097},
                                                   {5000}, {block_64k}, {1, 33, 35, 4096, 2}};
    if (round < 30) {
      for (std::size_t block = 1; block <= 70; ++block) sizes.push_back({block});
    }
    for (const finder& line_ends : finders) {
      for (const std::vector<std::size_t>& turns : sizes) {
        for (const text_end end : {text_end::with_last_block, text_end::empty_block_after}) {
          SCOPED_TRACE("text " + std::to_string(round) + ", " + line_ends.name + ", block " +
                       std::to_string(turns[0]) + (turns.size() > 1 ? " and others" : "") +
                       (end == text_end::with_last_block ? "" : ", an empty block after"));
          const filtered f = filter_in_blocks(in, turns, end, every_server_line, line_ends.find);
          ASSERT_EQ(f.removed, expected_removed);
          for (std::size_t k = 0; k < server_line_kind_count; ++k) {
            ASSERT_EQ(f.counts.of[k], expected_counts.of[k]) << server_line_kinds[k].key;
          }
          ASSERT_TRUE(f.out == expected) << "output differs (" << f.out.size()
                                         << " bytes, expected " << expected.size() << ")";
          ASSERT_TRUE(f.out_keeping == expected) << "output differs when the lines are kept";
          ASSERT_EQ(f.removed_keeping, expected_removed);
          ASSERT_TRUE(f.gone == expected_gone)
              << "the lines kept differ (" << f.gone.size() << " bytes, expected "
              << expected_gone.size() << ")";
        }
      }
    }
  }
}

// The usual file: every line short and ended by CR LF, so that every line takes the fixed-width
// copy, over many blocks.
TEST(ServerLines, AGameWrittenFileLargerThanABlockComesOutRight) {
  const std::string lines[] = {history, favourite, "GeneralSettings.setMaxBots 16",
                               "GeneralSettings.setServerFilter \"\"", history + " extra"};
  std::string in;
  for (std::size_t i = 0; in.size() < 400000; ++i) {
    in += lines[(i * 7 + i / 5) % 5] + std::string(i % 40, 'z') + "\r\n";
  }
  std::uint64_t expected_removed = 0;
  const std::string expected = clean_reference(in, &expected_removed);
  for (const finder& line_ends : finders) {
    for (const std::size_t block : {std::size_t{4097}, block_64k}) {
      SCOPED_TRACE(std::string(line_ends.name) + ", block " + std::to_string(block));
      expect_filtered(filter_in_blocks(in, {block}, text_end::with_last_block, every_server_line,
                                       line_ends.find),
                      expected, expected_removed, removed_reference(in));
    }
  }
}

// Short lines are copied in one step of a fixed width whether they are kept or not, and long ones
// go another way; the lengths about that width, kept and removed, CR LF and bare LF, must agree.
TEST(ServerLines, LinesOfEveryLengthAboutTheCopyWidthComeOutRight) {
  std::string lines;
  for (std::size_t length = 100; length < 160; ++length) {
    lines += std::string(length, 'k') + "\r\n" + std::string(length, 'b') + "\n";
    lines += (history + std::string(length, 'h')).substr(0, length) + "\r\n";
    lines += (favourite + std::string(length, 'f')).substr(0, length) + "\n";
    lines += "\n\r\n";
  }
  std::size_t run = 0;
  for (const finder& line_ends : finders) {
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{4096}, block_64k}) {
      SCOPED_TRACE(std::string(line_ends.name) + ", block " + std::to_string(block));
      // A first line of another length each time, so that no run's bytes line up with the one
      // before's.
      const std::string in = std::string(++run, 'p') + "\r\n" + lines;
      std::uint64_t expected_removed = 0;
      const std::string expected = clean_reference(in, &expected_removed);
      ASSERT_EQ(expected_removed, 120u);
      expect_filtered(filter_in_blocks(in, {block}, text_end::with_last_block, every_server_line,
                                       line_ends.find),
                      expected, expected_removed, removed_reference(in));
    }
  }
}

}  // namespace
