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

// Which key a line that goes has: history_line, favourite_line, or 0 for a line that stays. It has
// no branch on the bytes: the lines of a General.con are server lines and others in no order that
// a processor could guess.
constexpr unsigned history_line = 1;
constexpr unsigned favourite_line = 2;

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
  return static_cast<unsigned>((history_differs == 0) & (length >= history_key_length)) |
         static_cast<unsigned>((favourite_differs == 0) & (length >= favourite_key_length)) << 1;
}

inline void tally(unsigned kind, std::uint64_t& history, std::uint64_t& favourites) {
  history += kind & history_line;
  favourites += kind >> 1;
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

}  // namespace

bool server_line_goes(const server_line_rule& rule, const char* line, std::size_t length) {
  return line_goes(ignored_by(rule), line, length) != 0;
}

// The block is scanned once for its LFs, and each line whole in it judged at its LF and copied
// to the output. A line that runs across blocks is judged once its first judged_length bytes are
// known, holding them in `carry` until then.
server_line_counts filter_server_lines(unfinished_line* carry, const char* bytes, std::size_t count,
                                       bool last, byte_block* out, const server_line_rule& chosen,
                                       line_end_finder find) {
  // Locals rather than the structs' fields, which the compiler would reload after every store
  // into the output; and the output shares no byte with the input, so that the next line's bytes
  // may be loaded before this one's are stored.
  const ignored_keys ignored = ignored_by(chosen);
  char* __restrict const output = out->data;
  std::size_t used = out->used;
  // Both kinds are counted in every run, cleaning or not: two additions of a verdict's bits cost
  // less than a branch on what the caller wants.
  std::uint64_t history = 0;
  std::uint64_t favourites = 0;
  part at = carry->at;
  std::size_t line = 0;  // where the line that the next LF ends began

  if (at == part::undecided_head) {
    std::size_t take = judged_length - carry->head_size;
    if (take > count) take = count;
    const void* found = std::memchr(bytes, '\n', take);
    if (found != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    std::memcpy(carry->head + carry->head_size, bytes, take);
    carry->head_size += take;
    if (found == nullptr && carry->head_size < judged_length && !last) return {};
    const unsigned kind = line_goes(ignored, carry->head, carry->head_size);
    const bool goes = kind != 0;
    tally(kind, history, favourites);
    if (!goes) used = append(output, used, carry->head, carry->head_size);
    if (found != nullptr) {
      if (!goes) used = append_kept_line(output, used, "", 0, carry->head[carry->head_size - 1]);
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
      if (at == part::kept_rest) {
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
      const unsigned kind = line_goes(ignored, start, length);
      const bool goes = kind != 0;
      // An empty line's LF follows the LF before it, so it is bare.
      const char before_lf = length > 0 ? start[length - 1] : '\n';
      if ((length < copy_width) & (goes | (before_lf == '\r'))) {
        std::memcpy(output + used, start, copy_width);
        used += goes ? 0 : length + 1;
        tally(kind, history, favourites);
      } else if (goes) {
        tally(kind, history, favourites);
      } else {  // a long line, or a bare LF
        used = append_kept_line(output, used, start, length, before_lf);
      }
    }
  }

  // The block ends inside a line, or just after an LF.
  if (at == part::none && line < count) {
    const std::size_t rest = count - line;
    if (rest >= judged_length || last) {
      const unsigned kind = line_goes(ignored, bytes + line, rest);
      const bool goes = kind != 0;
      tally(kind, history, favourites);
      at = goes ? part::removed_rest : part::kept_rest;
    } else {
      std::memcpy(carry->head, bytes + line, rest);
      carry->head_size = rest;
      at = part::undecided_head;
    }
  }
  if (at == part::kept_rest) used = append(output, used, bytes + line, count - line);
  if (count > 0) carry->before = bytes[count - 1];
  carry->at = at;
  out->used = used;
  return {history, favourites};
}
