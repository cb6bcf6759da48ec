#include "text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

TEST(TextFile, OpeningForUpdateCutsOnlyAFinalCtrlZ) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"a\r\n\x1a", "a\r\n"},     {"\x1a", ""},       {"a\x1a\x1a", "a\x1a"},
      {"a\x1a\r\n", "a\x1a\r\n"}, {"a\r\n", "a\r\n"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    temp_dir dir;
    const std::string path = dir.write("General.con", c.before);
    std::FILE* file = open_text_for_update(path);
    ASSERT_NE(file, nullptr);
    std::string seen(64, '\0');
    seen.resize(std::fread(seen.data(), 1, seen.size(), file));
    std::fclose(file);
    EXPECT_EQ(seen, c.after) << "the stream starts at the beginning of the cut file";
    EXPECT_EQ(dir.read("General.con"), c.after);
  }
}

TEST(TextFile, OpeningForUpdateNeverCreatesTheFile) {
  temp_dir dir;
  EXPECT_EQ(open_text_for_update(dir.path + "General.con"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path + "General.con"));
}

// Reads the whole text through fill_text, asking for `wanted` bytes and taking up to 3 each time.
std::string read_all(const std::string& bytes, std::size_t block, std::size_t wanted) {
  std::string copy = bytes;
  std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
  text_reader reader;
  reader.file = file;
  reader.block = block;
  std::string seen;
  while (std::size_t available = fill_text(&reader, wanted)) {
    EXPECT_TRUE(available >= wanted || reader.at_end) << "fewer bytes than asked before the end";
    const std::size_t take = available < 3 ? available : 3;
    seen.append(reader.data + reader.begin, take);
    reader.begin += take;
  }
  EXPECT_FALSE(reader.failed);
  std::fclose(file);
  return seen;
}

TEST(TextFile, ReaderEndsTheTextAtTheFirstCtrlZInAnyBlock) {
  for (const std::size_t block : {1, 2, 5, 64, 65536}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(read_all("line one\r\nline two\x1a"
                       "after\x1a",
                       block, 1),
              "line one\r\nline two");
    EXPECT_EQ(read_all("\x1a"
                       "all gone",
                       block, 10),
              "");
    EXPECT_EQ(read_all(std::string(200, 'x') + "\r\n", block, 64), std::string(200, 'x') + "\r\n");
  }
}

TEST(TextFile, CharactersOfALineReadCrLfAsOneLineFeed) {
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

// What the writer puts in a file from `pieces`, with a buffer of `capacity` bytes (0: none).
std::string written(const std::vector<std::string>& pieces, std::size_t capacity = 0,
                    void (*write)(text_writer*, const char*, std::size_t) = write_text) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  std::vector<char> gather(capacity);
  text_writer writer;
  writer.file = file;
  if (capacity != 0) {
    writer.buffer = gather.data();
    writer.capacity = capacity;
  }
  for (const std::string& piece : pieces) write(&writer, piece.data(), piece.size());
  EXPECT_TRUE(flush_text(&writer));
  std::fclose(file);
  std::string result(buffer, size);
  std::free(buffer);
  return result;
}

TEST(TextFile, WriterPutsACrBeforeEveryBareLineFeed) {
  const struct {
    std::vector<std::string> pieces;
    std::string file;
  } cases[] = {
      {{"a\nb\n"}, "a\r\nb\r\n"},
      {{"a\r\nb\r\n"}, "a\r\nb\r\n"},
      {{"\n\n"}, "\r\n\r\n"},
      {{"a\rb\r\r\n"}, "a\rb\r\r\n"},
      {{"a\r", "\n"}, "a\r\n"},        // the CR of a pair may come in an
                                       // earlier piece
      {{"a\r\n", "\n"}, "a\r\n\r\n"},  // an empty line after a CR LF line
      {{"last line"}, "last line"},
      {{"", "x", ""}, "x"},
  };
  for (const auto& c : cases) {
    for (const std::size_t capacity : {0, 1, 2, 3, 64}) {
      SCOPED_TRACE(c.file + ", buffer " + std::to_string(capacity));
      EXPECT_EQ(written(c.pieces, capacity), c.file);
    }
  }
}

// Runs shorter than the buffer, filling it exactly, and larger than it several times over.
TEST(TextFile, BufferedRawBytesGoOutWholeAndInOrder) {
  std::vector<std::string> pieces;
  std::string all;
  for (std::size_t length = 0; length < 40; ++length) {
    pieces.push_back(std::string(length, static_cast<char>('a' + length % 26)) + "\n");
    all += pieces.back();
  }
  for (const std::size_t capacity : {0, 1, 7, 8, 16, 100}) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(written(pieces, capacity, write_raw), all) << "raw bytes are never changed";
  }
}

// A full disk: nothing is taken. Counts the attempts in its cookie.
ssize_t refuse_write(void* cookie, const char*, std::size_t) {
  ++*static_cast<int*>(cookie);
  errno = ENOSPC;
  return 0;
}

TEST(TextFile, AFailedWriteIsReportedByTheFlushAndEndsTheWriting) {
  int attempts = 0;
  std::FILE* file = fopencookie(&attempts, "wb", {nullptr, refuse_write, nullptr, nullptr});
  std::setvbuf(file, nullptr, _IONBF, 0);
  char gather[8];
  text_writer writer;
  writer.file = file;
  writer.buffer = gather;
  writer.capacity = sizeof gather;
  write_raw(&writer, "abc", 3);
  EXPECT_FALSE(writer.failed) << "the bytes still wait in the buffer";
  EXPECT_FALSE(flush_text(&writer));
  EXPECT_TRUE(writer.failed);
  const int after_failure = attempts;
  write_raw(&writer, "defghijklmn", 11);
  write_text(&writer, "x\n", 2);
  EXPECT_FALSE(flush_text(&writer));
  EXPECT_EQ(attempts, after_failure) << "nothing is written after a failure";
  std::fclose(file);
}

}  // namespace
