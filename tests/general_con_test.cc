#include "general_con.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "line_end_finders.h"

namespace {

const std::string history =
    "GeneralSettings.addServerHistory \"135.125.56.26\" 29940 \"=DOG= No "
    "Explosives (Infantry)\" 1025";
const std::string favourite =
    "GeneralSettings.addFavouriteServer \"37.230.210.130\" 29900 \"PlayBF2! T~GAMER #1\" 0";

struct filtered {
  filter_result result;
  std::string out;
  std::uint64_t removed;
};

filtered filter(const std::string& in, std::size_t block = text_reader::default_block,
                line_end_finder find = find_line_ends) {
  std::string copy = in;
  std::FILE* input = fmemopen(copy.data(), copy.size(), "rb");
  if (copy.empty()) input = std::fopen("/dev/null", "rb");  // fmemopen refuses an empty buffer
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* output = open_memstream(&buffer, &size);
  filtered f{};
  f.result = find == find_line_ends
                 ? filter_server_lines(input, output, &f.removed, block)
                 : filter_server_lines_using(input, output, &f.removed, block, find);
  std::fclose(input);
  std::fclose(output);
  f.out.assign(buffer, size);
  std::free(buffer);
  return f;
}

struct filter_case {
  const char* what;
  std::string in;
  std::string out;
  std::uint64_t removed;
};

// Block sizes around the 34 bytes that decide a line, and the real one.
const std::size_t blocks[] = {
    1, 2, 3, 7, 31, 32, 33, 34, 35, 36, 64, 299, text_reader::default_block};

TEST(GeneralCon, RemovesExactlyTheServerLinesInBlocksOfAnySize) {
  const std::string long_text(70000, 'x');
  const filter_case cases[] = {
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
      {"Ctrl-Z ends the text", "a\r\nb\x1a" + history + "\r\nc\r\n", "a\r\nb", 0},
      {"a Ctrl-Z inside a server line ends it too", "a\r\nGeneralSettings.add\x1aServerHistory",
       "a\r\nGeneralSettings.add", 0},
      {"special characters and zero bytes are copied",
       std::string("%s %d %n \\ \"\0\xff\r\n", 16) + history + "\r\n",
       std::string("%s %d %n \\ \"\0\xff\r\n", 16), 1},
      {"a long server line goes whole, counted once",
       "a\r\n" + history + long_text + "GeneralSettings.addServerHistory\r\nb\r\n", "a\r\nb\r\n",
       1},
      {"a long kept line keeps keys inside it",
       "a" + std::string(296, 'y') + history + long_text + favourite + "\r\n" + favourite + "\n",
       "a" + std::string(296, 'y') + history + long_text + favourite + "\r\n", 1},
      {"a long line of bare line feeds", long_text + "\n" + history + "\n" + long_text + "\n",
       long_text + "\r\n" + long_text + "\r\n", 1},
  };
  for (const filter_case& c : cases) {
    for (const finder& line_ends : finders) {
      for (const std::size_t block : blocks) {
        SCOPED_TRACE(std::string(c.what) + ", " + line_ends.name + ", block " +
                     std::to_string(block));
        const filtered f = filter(c.in, block, line_ends.find);
        EXPECT_EQ(f.result, filter_result::done);
        EXPECT_EQ(f.removed, c.removed);
        EXPECT_TRUE(f.out == c.out)
            << "output differs (" << f.out.size() << " bytes, expected " << c.out.size() << ")";
      }
    }
  }
}

// The rules spelled out the plainest way, as the oracle for texts built at random.
filtered filter_plainly(const std::string& in) {
  const std::string text = in.substr(0, in.find('\x1a'));
  std::string read;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') read += text[i];
  }
  filtered f{filter_result::done, "", 0};
  for (std::size_t start = 0; start < read.size();) {
    const std::size_t lf = read.find('\n', start);
    const std::size_t end = lf == std::string::npos ? read.size() : lf + 1;
    const std::string line = read.substr(start, end - start);
    if (line.starts_with(server_history_key) || line.starts_with(favourite_server_key)) {
      ++f.removed;
    } else {
      for (const char c : line) f.out += c == '\n' ? "\r\n" : std::string(1, c);
    }
    start = end;
  }
  return f;
}

// Texts made of the pieces where a filter goes wrong: line ends of each kind, a CR before the
// line's end or alone, keys whole, cut short or not at the start, empty lines, lines longer than
// a block and than a scanned piece, a Ctrl-Z now and then. Each is read in blocks that put every
// byte of it at a block's end, and in large blocks that cross the scanner's pieces.
TEST(GeneralCon, MatchesThePlainRulesOnRandomTextsSplitAnywhere) {
  const std::string pieces[] = {
      "\r\n",
      "\n",
      "\r",
      "\r\r\n",
      "x",
      "GeneralSettings.setMaxBots 16",
      history,
      favourite,
      "GeneralSettings.add",
      "GeneralSettings.addServerHistor",
      "GeneralSettings.addFavouriteServe",
      " " + history,
      std::string(5000, 'k'),
  };
  std::uint32_t seed = 1;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 43; ++round) {
    std::string in;
    // Short texts for every small block; longer ones that cross pieces and blocks; the longest
    // fill the output's buffer several times.
    const std::size_t length = round < 30 ? 400 : round < 40 ? 40000 : 300000;
    while (in.size() < length) {
      in += pieces[next(sizeof pieces / sizeof pieces[0])];
      if (next(4) == 0) in += "\r\n";
    }
    if (next(5) == 0) in.insert(next(static_cast<std::uint32_t>(in.size())), "\x1a");
    const filtered expected = filter_plainly(in);
    std::vector<std::size_t> sizes = {4095, 4096, 4097, 5000, text_reader::default_block};
    if (round < 30) {
      for (std::size_t block = 1; block <= 70; ++block) sizes.push_back(block);
    }
    for (const finder& line_ends : finders) {
      for (const std::size_t block : sizes) {
        SCOPED_TRACE("text " + std::to_string(round) + ", " + line_ends.name + ", block " +
                     std::to_string(block));
        const filtered f = filter(in, block, line_ends.find);
        ASSERT_EQ(f.result, filter_result::done);
        ASSERT_EQ(f.removed, expected.removed);
        ASSERT_TRUE(f.out == expected.out) << "output differs (" << f.out.size()
                                           << " bytes, expected " << expected.out.size() << ")";
      }
    }
  }
}

// The usual file: every line short and ended by CR LF, so that every line takes the fixed-width
// copy and the output's buffer fills and is written many times over within blocks.
TEST(GeneralCon, AGameWrittenFileLargerThanEveryBufferComesOutRight) {
  const std::string lines[] = {history, favourite, "GeneralSettings.setMaxBots 16",
                               "GeneralSettings.setServerFilter \"\"", history + " extra"};
  std::string in;
  for (std::size_t i = 0; in.size() < 400000; ++i) {
    in += lines[(i * 7 + i / 5) % 5] + std::string(i % 40, 'z') + "\r\n";
  }
  const filtered expected = filter_plainly(in);
  for (const finder& line_ends : finders) {
    for (const std::size_t block : {std::size_t{4097}, text_reader::default_block}) {
      SCOPED_TRACE(std::string(line_ends.name) + ", block " + std::to_string(block));
      const filtered f = filter(in, block, line_ends.find);
      EXPECT_EQ(f.result, filter_result::done);
      EXPECT_EQ(f.removed, expected.removed);
      EXPECT_TRUE(f.out == expected.out) << "output differs";
    }
  }
}

// Short lines are copied in one step of a fixed width whether they are kept or not, and long ones
// go another way; the lengths about that width, kept and removed, CR LF and bare LF, must agree.
TEST(GeneralCon, LinesOfEveryLengthAboutTheCopyWidthComeOutRight) {
  std::string lines;
  for (std::size_t length = 100; length < 160; ++length) {
    lines += std::string(length, 'k') + "\r\n" + std::string(length, 'b') + "\n";
    lines += (history + std::string(length, 'h')).substr(0, length) + "\r\n";
    lines += (favourite + std::string(length, 'f')).substr(0, length) + "\n";
    lines += "\n\r\n";
  }
  std::size_t run = 0;
  for (const finder& line_ends : finders) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{127}, std::size_t{128},
                                    std::size_t{4096}, text_reader::default_block}) {
      SCOPED_TRACE(std::string(line_ends.name) + ", block " + std::to_string(block));
      // A first line of another length each time, so that no run finds the bytes it should
      // write left in memory by the one before.
      const std::string in = std::string(++run, 'p') + "\r\n" + lines;
      const filtered expected = filter_plainly(in);
      ASSERT_EQ(expected.removed, 120u);
      const filtered f = filter(in, block, line_ends.find);
      EXPECT_EQ(f.result, filter_result::done);
      EXPECT_EQ(f.removed, expected.removed);
      EXPECT_TRUE(f.out == expected.out) << "output differs";
    }
  }
}

// A stream that yields `bytes` and then fails every read, like a disk that stops answering.
struct failing_source {
  std::string bytes;
  std::size_t at = 0;
  int reads_after_failure = 0;
};

ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
  auto* source = static_cast<failing_source*>(cookie);
  if (source->at == source->bytes.size()) {
    ++source->reads_after_failure;
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(size, source->bytes.size() - source->at);
  std::memcpy(buffer, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<ssize_t>(n);
}

// A full disk: nothing is taken (a cookie's write reports a failure as 0, never as -1).
ssize_t refuse_write(void*, const char*, std::size_t) {
  errno = ENOSPC;
  return 0;
}

TEST(GeneralCon, AReadErrorEndsTheFilterAsFailed) {
  failing_source source{"a\r\n" + history + "\r\nhalf a li"};
  std::FILE* input = fopencookie(&source, "rb", {read_then_fail, nullptr, nullptr, nullptr});
  std::FILE* output = std::fopen("/dev/null", "wb");
  std::uint64_t removed = 0;
  EXPECT_EQ(filter_server_lines(input, output, &removed, 4), filter_result::read_failed);
  EXPECT_LE(source.reads_after_failure, 1) << "a failed stream must not be read again";
  std::fclose(input);
  std::fclose(output);
}

// Large output fails while the text is still being read (a long line, or a buffer full of short
// ones), a short one only when the last kept bytes go out at the end; each must be reported.
TEST(GeneralCon, AWriteErrorEndsTheFilterAsFailed) {
  std::string short_lines;
  while (short_lines.size() < 200000) short_lines += "GeneralSettings.setMaxBots 16\r\n";
  for (const std::string& in :
       {std::string(200000, 'k') + "\r\n", short_lines, std::string("a\r\n")}) {
    SCOPED_TRACE(in.size());
    std::string copy = in;
    std::FILE* input = fmemopen(copy.data(), copy.size(), "rb");
    std::FILE* output = fopencookie(nullptr, "wb", {nullptr, refuse_write, nullptr, nullptr});
    std::setvbuf(output, nullptr, _IONBF, 0);  // the stream's own buffer would hide the failure
    std::uint64_t removed = 0;
    EXPECT_EQ(filter_server_lines(input, output, &removed), filter_result::write_failed);
    std::fclose(input);
    std::fclose(output);
  }
}

}  // namespace
