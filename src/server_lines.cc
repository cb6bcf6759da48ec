#include "server_lines.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t history_key_length = sizeof(server_history_key) - 1;
constexpr std::size_t favourite_key_length = sizeof(favourite_server_key) - 1;
static_assert(judged_length >= history_key_length && judged_length >= favourite_key_length);

static_assert(std::string_view(server_history_key).substr(0, 16) ==
                  std::string_view(favourite_server_key).substr(0, 16),
              "the keys share their first 16 bytes");
static_assert(history_key_length == 2 * 16 && favourite_key_length == 2 * 16 + 2,
              "line_goes compares 32 bytes and a 2-byte tail");

inline std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// A rule as the scan applies it: all ones for a key whose lines stay, so that such a line always
// differs from it. Bits rather than flags keep the judging free of branches.
struct ignored_keys {
  std::uint64_t history;
  std::uint64_t favourite;
};

inline ignored_keys ignored_by(const server_line_rule& rule) {
  return {rule.history ? 0 : ~std::uint64_t{0}, rule.favourites ? 0 : ~std::uint64_t{0}};
}

// Whether a line goes: non-zero when it does, and `by_key`, 1 for a history line and 2 for a
// favourite line. It has no branch on the bytes: the lines of a General.con are server lines and
// others in no order that a processor could guess.
template <bool by_key>
inline unsigned line_goes(ignored_keys ignored, const char* line, std::size_t length) {
  std::uint16_t tail;
  std::uint16_t favourite_tail;
  std::memcpy(&tail, line + 32, sizeof tail);
  std::memcpy(&favourite_tail, favourite_server_key + 32, sizeof favourite_tail);
  const std::uint64_t common = (word_at(line) ^ word_at(server_history_key)) |
                               (word_at(line + 8) ^ word_at(server_history_key + 8));
  const std::uint64_t third = word_at(line + 16);
  const std::uint64_t fourth = word_at(line + 24);
  const std::uint64_t history_differs = common | (third ^ word_at(server_history_key + 16)) |
                                        (fourth ^ word_at(server_history_key + 24)) |
                                        ignored.history;
  const std::uint64_t favourite_differs = common | (third ^ word_at(favourite_server_key + 16)) |
                                          (fourth ^ word_at(favourite_server_key + 24)) |
                                          static_cast<std::uint16_t>(tail ^ favourite_tail) |
                                          ignored.favourite;
  const bool history = (history_differs == 0) & (length >= history_key_length);
  const bool favourite = (favourite_differs == 0) & (length >= favourite_key_length);
  if constexpr (by_key) {
    return static_cast<unsigned>(history) | static_cast<unsigned>(favourite) << 1;
  } else {
    return history | favourite;
  }
}

// The lines a scan left out, and with `by_key` how many of them were favourite lines.
struct left_out {
  std::uint64_t lines = 0;
  std::uint64_t favourites = 0;
};

template <bool by_key>
inline void tally(unsigned verdict, left_out& removed) {
  removed.lines += verdict != 0;
  if constexpr (by_key) removed.favourites += verdict >> 1;
}

using part = unfinished_line::part;

// Line ends are looked for in pieces of this many bytes, so that their offsets fit a small array.
constexpr std::size_t scan_piece = 4096;
// A line of this many bytes or fewer, LF included, is copied in one step of fixed width, whether
// it goes or not; only a kept one is counted in the output. That takes no branch on the verdict.
// The input's slack and the output's room make the step safe at the end of either.
constexpr std::size_t copy_width = filter_input_slack;
static_assert(copy_width >= judged_length);

inline std::size_t append(char* output, std::size_t used, const char* bytes, std::size_t count) {
  std::memcpy(output + used, bytes, count);
  return used + count;
}

// Appends a whole kept line of `length` bytes before its LF; `before_lf` is the byte before the
// LF, which tells whether the LF is bare.
std::size_t append_kept_line(char* output, std::size_t used, const char* line, std::size_t length,
                             char before_lf) {
  used = append(output, used, line, length);
  return before_lf == '\r' ? append(output, used, "\n", 1) : append(output, used, "\r\n", 2);
}

// The block is scanned once for its LFs, and each line whole in it judged at its LF and copied
// to the output. A line that runs across blocks is judged once its first judged_length bytes are
// known, holding them in `carry` until then. A count (`counting`) tells the keys apart and copies
// nothing; a cleaning needs neither, and its scan keeps the one addition per line that it had.
template <bool counting>
left_out scan(unfinished_line* carry, const char* bytes, std::size_t count, bool last,
              byte_block* out, const server_line_rule& chosen, line_end_finder find) {
  // Locals rather than the structs' fields, which the compiler would reload after every store
  // into the output; and the output shares no byte with the input, so that the next line's bytes
  // may be loaded before this one's are stored.
  const ignored_keys ignored = ignored_by(chosen);
  char* __restrict const output = counting ? nullptr : out->data;
  std::size_t used = counting ? 0 : out->used;
  left_out removed;
  part at = carry->at;
  std::size_t line = 0;  // where the line that the next LF ends began

  if (at == part::undecided_head) {
    std::size_t take = judged_length - carry->head_size;
    if (take > count) take = count;
    const void* found = std::memchr(bytes, '\n', take);
    if (found != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    std::memcpy(carry->head + carry->head_size, bytes, take);
    carry->head_size += take;
    if (found == nullptr && carry->head_size < judged_length && !last) return removed;
    const unsigned verdict = line_goes<counting>(ignored, carry->head, carry->head_size);
    const bool goes = verdict != 0;
    tally<counting>(verdict, removed);
    const bool kept = !counting && !goes;
    if (kept) used = append(output, used, carry->head, carry->head_size);
    if (found != nullptr) {
      if (kept) used = append_kept_line(output, used, "", 0, carry->head[carry->head_size - 1]);
      at = part::none;
      line = take + 1;
    } else {
      at = goes ? part::removed_rest : part::kept_rest;
      line = take;
    }
    carry->head_size = 0;
  }

  std::uint32_t ends[scan_piece];
  for (std::size_t piece = line; piece < count; piece += scan_piece) {
    const std::size_t found =
        find(bytes + piece, count - piece < scan_piece ? count - piece : scan_piece, ends);
    std::size_t i = 0;
    if (at != part::none && found != 0) {  // the end of a line begun before
      const std::size_t lf = piece + ends[i++];
      if (!counting && at == part::kept_rest) {
        used = append_kept_line(output, used, bytes + line, lf - line,
                                lf > 0 ? bytes[lf - 1] : carry->before);
      }
      at = part::none;
      line = lf + 1;
    }
    for (; i < found; ++i) {
      const std::size_t lf = piece + ends[i];
      const char* const start = bytes + line;
      const std::size_t length = lf - line;
      line = lf + 1;
      const unsigned verdict = line_goes<counting>(ignored, start, length);
      const bool goes = verdict != 0;
      if constexpr (counting) {
        tally<counting>(verdict, removed);
        continue;
      }
      // An empty line's LF follows the LF before it, so it is bare.
      const char before_lf = length > 0 ? start[length - 1] : '\n';
      if ((length < copy_width) & (goes | (before_lf == '\r'))) {
        std::memcpy(output + used, start, copy_width);
        used += goes ? 0 : length + 1;
        removed.lines += goes;
      } else if (goes) {
        ++removed.lines;
      } else {  // a long line, or a bare LF
        used = append_kept_line(output, used, start, length, before_lf);
      }
    }
  }

  // The block ends inside a line, or just after an LF.
  if (at == part::none && line < count) {
    const std::size_t rest = count - line;
    if (rest >= judged_length || last) {
      const unsigned verdict = line_goes<counting>(ignored, bytes + line, rest);
      const bool goes = verdict != 0;
      tally<counting>(verdict, removed);
      at = goes ? part::removed_rest : part::kept_rest;
    } else {
      std::memcpy(carry->head, bytes + line, rest);
      carry->head_size = rest;
      at = part::undecided_head;
    }
  }
  if (!counting && at == part::kept_rest) used = append(output, used, bytes + line, count - line);
  if (count > 0) carry->before = bytes[count - 1];
  carry->at = at;
  if (!counting) out->used = used;
  return removed;
}

}  // namespace

std::uint64_t filter_server_lines(unfinished_line* line, const char* bytes, std::size_t count,
                                  bool last, byte_block* out, const server_line_rule& rule,
                                  line_end_finder find) {
  return scan<false>(line, bytes, count, last, out, rule, find).lines;
}

server_line_counts count_server_lines(unfinished_line* line, const char* bytes, std::size_t count,
                                      bool last, const server_line_rule& rule,
                                      line_end_finder find) {
  const left_out removed = scan<true>(line, bytes, count, last, nullptr, rule, find);
  return {removed.lines - removed.favourites, removed.favourites};
}
