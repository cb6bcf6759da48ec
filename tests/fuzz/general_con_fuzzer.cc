// Feeds arbitrary bytes to the General.con line filter, in blocks of arbitrary sizes, and checks
// its output and count against the plain statement of the rules in server_lines_reference.h.
//
// The first two input bytes choose the sizes of the blocks, taken in turn, and (by the second's
// lowest bit) whether the end of the text comes with its last block or in an empty one after it;
// the rest is the file, every byte of it, as the cleaner's reader takes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "filter_in_blocks.h"
#include "server_lines_reference.h"

namespace {

// Small sizes cut lines and keys most often; large ones reach the cleaner's full block.
std::size_t size_from(unsigned char choice) {
  if (choice < 192) return choice + 1u;
  return std::size_t{1} << (8 + (choice - 192) % 9);  // 256 .. 64 KiB
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::vector<std::size_t> sizes = {size_from(data[0]), size_from(data[1])};
  const text_end end = data[1] % 2 == 0 ? text_end::with_last_block : text_end::empty_block_after;
  const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);

  const filtered f = filter_in_blocks(file, sizes, end);
  std::uint64_t expected_removed = 0;
  server_line_counts expected_counts;
  const std::string expected =
      clean_reference(file, &expected_removed, every_server_line, &expected_counts);
  bool counts_differ = false;
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    counts_differ |= f.counts.of[k] != expected_counts.of[k];
  }
  if (f.removed != expected_removed || counts_differ || f.out != expected) {
    std::fprintf(stderr, "blocks %zu and %zu: %zu bytes out, %zu expected; %llu removed, %llu\n",
                 sizes[0], sizes[1], f.out.size(), expected.size(),
                 static_cast<unsigned long long>(f.removed),
                 static_cast<unsigned long long>(expected_removed));
    std::abort();
  }
  return 0;
}
