// Drives the server-line filter over a text held in memory, the way the cleaner drives it over a
// file, but in blocks of sizes the caller picks: where a block ends is where a filter goes wrong.
#ifndef QUORVANE_TESTS_FILTER_IN_BLOCKS_H_
#define QUORVANE_TESTS_FILTER_IN_BLOCKS_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server_lines.h"

struct filtered {
  std::string out;
  std::uint64_t removed = 0;
  server_line_counts counts;  // by count_server_lines over the same blocks
  // By the filter over the same blocks with the lines left out kept: its output, its count, and
  // the lines it kept.
  std::string out_keeping;
  std::uint64_t removed_keeping = 0;
  std::string gone;
};

/// How the end of the text is told: with its last bytes, or by an empty block after them, as a
/// reader does that fills its last block exactly.
enum class text_end { with_last_block, empty_block_after };

/// Filters `text`, and counts its server lines, in blocks of the sizes in `sizes` (none 0), taken
/// in turn and over again. Each block is copied to a buffer of its own, and the input's slack and
/// the output are filled with a byte the text need not hold, so that a filter that reads or keeps
/// what is not the text's is seen (and a sanitizer sees a read past the slack). The filter runs
/// a second time over the same blocks keeping the lines it leaves out.
inline filtered filter_in_blocks(std::string_view text, const std::vector<std::size_t>& sizes,
                                 text_end end = text_end::with_last_block,
                                 const server_line_rule& rule = every_server_line,
                                 line_end_finder find = find_line_ends) {
  filtered f;
  unfinished_line line;
  unfinished_line counted_line;
  unfinished_line keeping_line;
  std::vector<char> in;
  std::vector<char> out;
  std::vector<char> gone;
  std::size_t turn = 0;
  const auto filter = [&](std::string_view block, bool last) {
    in.assign(block.begin(), block.end());
    in.resize(block.size() + filter_input_slack, '\xEE');
    out.assign(filter_output_room(block.size()), '\xEE');
    byte_block kept{out.data(), 0};
    f.removed += filter_server_lines(&line, in.data(), block.size(), last, &kept, rule, find);
    const server_line_counts counts =
        count_server_lines(&counted_line, in.data(), block.size(), last, rule, find);
    add_server_line_counts(&f.counts, counts);
    f.out.append(out.data(), kept.used);
    out.assign(filter_output_room(block.size()), '\xEE');
    gone.assign(filter_output_room(block.size()), '\xEE');
    byte_block kept_too{out.data(), 0};
    byte_block went{gone.data(), 0};
    f.removed_keeping += filter_server_lines(&keeping_line, in.data(), block.size(), last,
                                             &kept_too, rule, find, &went);
    f.out_keeping.append(out.data(), kept_too.used);
    f.gone.append(gone.data(), went.used);
  };
  do {
    const std::size_t size = std::min(sizes[turn++ % sizes.size()], text.size());
    filter(text.substr(0, size), size == text.size() && end == text_end::with_last_block);
    text.remove_prefix(size);
  } while (!text.empty());
  if (end == text_end::empty_block_after) filter({}, true);
  return f;
}

#endif  // QUORVANE_TESTS_FILTER_IN_BLOCKS_H_
