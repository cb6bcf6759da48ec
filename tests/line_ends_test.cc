/*
 * Checks each finder in the shared table against answers reached without it. One test compares its
 * offsets with those of a plain byte loop over repeatable noise, the other uses blocks that are
 * all LF or hold none. A finder gets a start, a length and room for the offsets, and returns how
 * many it wrote.
 */
#include "line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "line_end_finders.h"

namespace {

std::vector<std::uint32_t> ends_of(const std::string& bytes, std::size_t from, std::size_t count) {
  std::vector<std::uint32_t> ends;
  for (std::size_t i = 0; i < count; ++i) {
    // The offset counts from `from`, not from the start of `bytes`, because the finder sees only a
    // pointer to its first byte.
    if (bytes[from + i] == '\n') ends.push_back(static_cast<std::uint32_t>(i));
  }
  return ends;
}

// Every byte value, LFs in runs and alone, and near-misses of LF (0x0B, 0x8A, 0x0A with the high
// bit, CR) at every position of the 16- and 64-byte groups; each start alignment and length.
TEST(LineEnds, EachFinderFindsEveryLfAtAnyAlignmentAndLength) {
  std::string bytes;
  std::uint32_t seed = 7;
  for (int i = 0; i < 600; ++i) {
    seed = seed * 1103515245 + 12345;
    const unsigned pick = (seed >> 16) % 8;
    bytes += pick < 2    ? '\n'
             : pick == 2 ? '\r'
             : pick == 3 ? '\x8a'
             : pick == 4 ? '\x0b'
                         : static_cast<char>(seed >> 8);
  }
  for (const finder& f : finders) {
    for (std::size_t from = 0; from < 64; ++from) {
      for (std::size_t count = 0; from + count <= bytes.size(); count += count < 140 ? 1 : 37) {
        // The spare element gives even a count of 0 a real buffer.
        std::vector<std::uint32_t> found(count + 1, 0xdeadbeef);
        const std::size_t n = f.find(bytes.data() + from, count, found.data());
        found.resize(n);
        ASSERT_EQ(found, ends_of(bytes, from, count))
            << f.name << ", from " << from << ", " << count << " bytes";
      }
    }
  }
}

TEST(LineEnds, EachFinderHandlesAllLfsAndNone) {
  for (const finder& f : finders) {
    SCOPED_TRACE(f.name);
    for (const std::size_t count : {1, 15, 16, 17, 63, 64, 65, 200, 4096}) {
      // With all LFs, `count` offsets fill this buffer exactly.
      std::vector<std::uint32_t> found(count);
      const std::string all(count, '\n');
      ASSERT_EQ(f.find(all.data(), count, found.data()), count);
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(found[i], i);
      const std::string none(count, 'G');
      EXPECT_EQ(f.find(none.data(), count, found.data()), 0u);
    }
  }
}

}  // namespace
