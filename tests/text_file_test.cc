#include "text_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "failing_calls.h"
#include "files.h"
#include "resolved_path.h"
#include "temp_dir.h"

namespace {

TEST(TextFile, OpeningForUpdateChangesNoByteNotEvenAFinalCtrlZ) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"a\r\n\x1a", "a\r\n\x1a"}, {"\x1a", "\x1a"},   {"a\x1a\x1a", "a\x1a\x1a"},
      {"a\x1a\r\n", "a\x1a\r\n"}, {"a\r\n", "a\r\n"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    temp_dir dir;
    const std::string path = dir.write("General.con", c.before);
    std::FILE* file = open_file_to_replace(resolved(path));
    ASSERT_NE(file, nullptr);
    std::string seen(64, '\0');
    seen.resize(std::fread(seen.data(), 1, seen.size(), file));
    std::fclose(file);
    EXPECT_EQ(seen, c.after) << "the stream starts at the beginning of the file";
    EXPECT_EQ(dir.read("General.con"), c.after);
  }
}

TEST(TextFile, OpeningForUpdateNeverCreatesTheFile) {
  temp_dir dir;
  EXPECT_EQ(open_file_to_replace(resolved(dir.path + "General.con")), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "General.con"));
}

// Reads the whole text through fill_text, asking for `wanted` bytes and taking up to 3 each time.
std::string read_all(const std::string& bytes, std::size_t block, std::size_t wanted) {
  // fmemopen takes a writable buffer and does not own it, so the copy has to live until fclose.
  std::string copy = bytes;
  std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
  text_reader reader;
  reader.file = file;
  reader.block = block;
  std::string seen;
  while (std::size_t available = fill_text(&reader, wanted)) {
    EXPECT_TRUE(available >= wanted || reader.at_end) << "fewer bytes than asked before the end";
    // With 10 wanted and 3 taken, at least 7 bytes can stay unread, and the next fill_text has to
    // keep them ahead of the new ones.
    const std::size_t take = available < 3 ? available : 3;
    seen.append(reader.data + reader.begin, take);
    reader.begin += take;
  }
  EXPECT_FALSE(reader.failed);
  std::fclose(file);
  return seen;
}

TEST(TextFile, ReaderTakesCtrlZForAnOrdinaryByteInAnyBlock) {
  for (const std::size_t block : {1, 2, 5, 64, 65536}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(read_all("line one\r\nline two\x1a"
                       "after\x1a",
                       block, 1),
              "line one\r\nline two\x1a"
              "after\x1a");
    EXPECT_EQ(read_all("\x1a"
                       "all kept",
                       block, 10),
              "\x1a"
              "all kept");
    EXPECT_EQ(read_all(std::string(200, 'x') + "\r\n", block, 64), std::string(200, 'x') + "\r\n");
  }
}

TEST(TextFile, CharactersOfALineReadCrLfAsOneLineFeed) {
  // `wanted` counts characters after translation: 03"\r\n gives 4 of them from 5 bytes.
  const struct {
    std::string raw;
    std::size_t wanted;
    std::string chars;
  } cases[] = {
      {"0003\"\r\n", 4, "0003"},
      {"03\"\r\n", 4, "03\"\n"},
      {"3\"\r\nnext", 4, "3\"\n"},
      {"3\"\nnext", 4, "3\"\n"},
      {"ab\rc", 4, "ab\rc"},
      {"ab\r", 4, "ab\r"},  // the text ends with a lone CR
      {"", 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    char out[8] = {};
    const std::size_t stored = read_text_chars(c.raw.data(), c.raw.size(), out, c.wanted);
    EXPECT_EQ(std::string(out, stored), c.chars);
  }
}

// The pieces that a line_splitter hands out for `bytes`, a "|" before each block's first; reads
// until the splitter ends, and tells whether it ended at a failed read.
std::vector<std::string> pieces_of(const std::string& bytes, bool* failed) {
  std::string copy = bytes;
  std::FILE* file = copy.empty() ? std::fopen("/dev/null", "rb")  // fmemopen refuses ""
                                 : fmemopen(copy.data(), copy.size(), "rb");
  line_splitter lines;
  lines.file = file;
  std::vector<std::string> pieces;
  while (read_line_block(&lines)) {
    pieces.emplace_back("|");
    std::string_view piece;
    while (next_line_piece(&lines, &piece)) pieces.emplace_back(piece);
  }
  *failed = lines.failed;
  std::fclose(file);
  return pieces;
}

TEST(TextFile, SplitterHandsOutEachLineWithItsLfAndALongOneInAPieceForEachBlock) {
  constexpr std::size_t block = line_splitter::block_size;
  const std::string x(block, 'x');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty", "", {}},
      {"lines with LF and CR LF", "a\nb\r\n\r\n", {"|", "a\n", "b\r\n", "\r\n"}},
      {"a last line without its line end", "a\r\nb", {"|", "a\r\n", "b"}},
      {"a lone CR is no line end", "a\rb\n", {"|", "a\rb\n"}},
      {"a line as long as a block", x + "\n" + "y", {"|", x, "|", "\n", "y"}},
      {"a line longer than two blocks",
       x + x + "zz\r\nw\n",
       {"|", x, "|", x, "|", "zz\r\n", "w\n"}},
      {"the block ends with an LF",
       x.substr(1) + "\n" + "next\n",
       {"|", x.substr(1) + "\n", "|", "next\n"}},
      {"the block ends between CR and LF",
       x.substr(1) + "\r\nb",
       {"|", x.substr(1) + "\r", "|", "\n", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = true;
    EXPECT_EQ(pieces_of(c.text, &failed), c.pieces);
    EXPECT_FALSE(failed);
  }
}

TEST(TextFile, SplitterEndsAtAFailedReadWithNothingOfItHandedOut) {
  std::string text = std::string(line_splitter::block_size - 2, 'a') + "\r\nb\r\nc\r\n";
  std::FILE* file = fmemopen(text.data(), text.size(), "rb");
  line_splitter lines;
  lines.file = file;
  failing_calls::name = "fread";
  failing_calls::occurrence = 2;
  failing_calls::occurrences_seen = 0;
  set_system_call_hook(failing_calls::fail_chosen);
  ASSERT_TRUE(read_line_block(&lines));
  EXPECT_EQ(lines.rest, text.substr(0, line_splitter::block_size));
  EXPECT_FALSE(read_line_block(&lines));
  EXPECT_TRUE(lines.failed);
  EXPECT_TRUE(lines.rest.empty()) << "nothing of the failed read is handed out";
  EXPECT_FALSE(read_line_block(&lines));
  set_system_call_hook(nullptr);
  std::fclose(file);
  EXPECT_EQ(failing_calls::occurrences_seen, 2) << "nothing is read after the failed read";
}

}  // namespace
