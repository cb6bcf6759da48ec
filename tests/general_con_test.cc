#include "general_con.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cleaning_case.h"
#include "server_line_samples.h"

namespace {

// `in` as a stream to read.
std::FILE* stream_of(std::string& in) {
  if (in.empty()) return std::fopen("/dev/null", "rb");  // fmemopen refuses an empty buffer
  return fmemopen(in.data(), in.size(), "rb");
}

std::string cr_lf_lines(std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += "\r\n";
  return lines;
}

// What copy_kept_lines puts out for `in`, read from a memory stream; `unchanged` is checked
// against the output itself.
std::string copied(const std::string& in, replacement_status* result, std::uint64_t* removed,
                   const server_line_rule& rule = every_server_line) {
  std::string copy = in;
  std::FILE* input = stream_of(copy);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* output = open_memstream(&buffer, &size);
  bool unchanged = false;
  *result = copy_kept_lines(input, output, rule, removed, &unchanged);
  std::fclose(input);
  std::fclose(output);
  std::string out(buffer, size);
  std::free(buffer);
  EXPECT_EQ(unchanged, out == in) << "whether the text read came out as it was";
  return out;
}

// The file's side of the copy: every byte is text, a Ctrl-Z too, and a text of many reads comes
// out whole; the lines themselves are the filter's tests.
TEST(GeneralCon, CopiesTheKeptLinesOfTheWholeTextPastAnyCtrlZ) {
  std::string large;
  std::string large_kept;
  for (int i = 0; i < 5000; ++i) {
    large += "GeneralSettings.setMaxBots 16\r\n" + history + "\r\n";
    large_kept += "GeneralSettings.setMaxBots 16\r\n";
  }
  const cleaning_case cases[] = {
      {"empty", "", "", 0},
      {"a game-written file", "a\r\n" + favourite + "\r\n" + history + "\nb\n", "a\r\nb\r\n", 2},
      {"a Ctrl-Z is an ordinary byte of its line", "a\r\nb\x1a" + history + "\r\nc\r\n",
       "a\r\nb\x1a" + history + "\r\nc\r\n", 0},
      {"a Ctrl-Z inside a key makes it no key", "a\r\nGeneralSettings.add\x1aServerHistory",
       "a\r\nGeneralSettings.add\x1aServerHistory", 0},
      {"a text of many reads", large, large_kept, 5000},
      {"a Ctrl-Z after many reads", large + "x\x1a" + history, large_kept + "x\x1a" + history,
       5000},
      {"nothing to remove", "a\r\nb", "a\r\nb", 0},
      {"a bare LF, and nothing else to remove", "a\r\nb\n", "a\r\nb\r\n", 0},
      // As long as what was read, but not the same text.
      {"a line gone and as many CRs gained",
       history + "\r\n" + std::string(history.size() + 2, '\n'), cr_lf_lines(history.size() + 2),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    replacement_status result = replacement_status::read_failed;
    std::uint64_t removed = 0;
    const std::string out = copied(c.in, &result, &removed);
    EXPECT_EQ(result, replacement_status::done);
    EXPECT_EQ(removed, c.removed);
    std::string copy = c.in;
    std::FILE* input = stream_of(copy);
    server_line_counts counts;
    EXPECT_TRUE(count_lines_in(input, &counts));
    EXPECT_EQ(total_server_lines(counts), c.removed);
    std::fclose(input);
    EXPECT_TRUE(out == c.out) << "output differs (" << out.size() << " bytes, expected "
                              << c.out.size() << ")";
  }
}

// A list of profiles counts each kind in one pass without writing anything; keeping the
// favourites leaves them in the copy and out of the cleaning's count.
TEST(GeneralCon, CountsEachKindAndKeepsFavouritesOnRequest) {
  std::string in = "a\r\n";
  for (int i = 0; i < 3000; ++i) in += history + "\r\n" + favourite + "\n" + history + "\r\nb\r\n";
  std::string without_history = "a\r\n";
  for (int i = 0; i < 3000; ++i) without_history += favourite + "\r\nb\r\n";
  std::FILE* input = stream_of(in);
  server_line_counts counts;
  EXPECT_TRUE(count_lines_in(input, &counts));
  std::fclose(input);
  EXPECT_EQ(counts.of[history_kind], 6000u);
  EXPECT_EQ(counts.of[favourite_kind], 3000u);

  replacement_status result = replacement_status::read_failed;
  std::uint64_t removed = 0;
  const std::string kept = copied(in, &result, &removed, cleaning_rule(true));
  EXPECT_EQ(result, replacement_status::done);
  EXPECT_EQ(removed, 6000u);
  EXPECT_TRUE(kept == without_history) << kept.substr(0, 300);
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
  bool unchanged = false;
  EXPECT_EQ(copy_kept_lines(input, output, every_server_line, &removed, &unchanged),
            replacement_status::read_failed);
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
    bool unchanged = false;
    EXPECT_EQ(copy_kept_lines(input, output, every_server_line, &removed, &unchanged),
              replacement_status::write_failed);
    std::fclose(input);
    std::fclose(output);
  }
}

// Removed lines that cannot be kept end the copy at once, as a failed write does; which of the
// two it was is the caller's keep to tell.
TEST(GeneralCon, AKeepThatRefusesEndsTheCopyAsAFailedWrite) {
  std::string in;
  while (in.size() < 300000) in += history + "\r\nb\r\n";
  std::FILE* input = stream_of(in);
  std::FILE* output = std::fopen("/dev/null", "wb");
  std::uint64_t removed = 0;
  bool unchanged = true;
  int offered = 0;
  EXPECT_EQ(copy_kept_lines(input, output, every_server_line, &removed, &unchanged,
                            [&](const char*, std::size_t) {
                              ++offered;
                              return false;
                            }),
            replacement_status::write_failed);
  EXPECT_EQ(offered, 1) << "the copy goes on after the keep refused";
  std::fclose(input);
  std::fclose(output);
}

}  // namespace
