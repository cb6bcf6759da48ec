#include "server_lines.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr std::size_t kinds = server_line_kind_count;
static_assert(kinds <= 8 * sizeof(unsigned), "a line's verdict has a bit per kind");

constexpr bool every_row_whole() {
  for (const server_line_kind& kind : server_line_kinds) {
    if (kind.key.empty() || kind.column.empty() || kind.one.empty() || kind.many.empty()) {
      return false;
    }
  }
  return true;
}
static_assert(every_row_whole(),
              "every kind has its key, its column and its words at the "
              "confirmation");

constexpr bool no_key_begins_another() {
  for (const server_line_kind& a : server_line_kinds) {
    for (const server_line_kind& b : server_line_kinds) {
      if (&a != &b && b.key.substr(0, a.key.size()) == a.key) return false;
    }
  }
  return true;
}
static_assert(no_key_begins_another(), "a line is of one kind at most, and counted once");

// The key of kind `k` from its byte 8 * `w` on, at most 8 bytes of it, as leading_bytes would load
// them from a text with zeros after the key: a constant, which no comparison has to build.
template <std::size_t k, std::size_t w>
constexpr std::uint64_t key_word = [] {
  constexpr std::string_view key = server_line_kinds[k].key;
  std::array<char, sizeof(std::uint64_t)> bytes{};
  for (std::size_t i = 0; i < bytes.size() && 8 * w + i < key.size(); ++i) {
    bytes[i] = key[8 * w + i];
  }
  return std::bit_cast<std::uint64_t>(bytes);
}();

// The first `count` bytes at `bytes`, at most 8, with zeros after them, as key_word holds a key.
template <std::size_t count>
inline std::uint64_t leading_bytes(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, count);
  return word;
}

// Non-zero when the first bytes of `line` differ from the key of kind `k`; the bytes past the
// line's end are read but decide nothing, its length does. The keys are constants, so each
// comparison is a few loads and exclusive ors, and the words that two keys share are compared
// once.
template <std::size_t k, std::size_t... w>
inline std::uint64_t differs_from_key(const char* line, std::index_sequence<w...>) {
  constexpr std::size_t size = server_line_kinds[k].key.size();
  return ((leading_bytes<(size - 8 * w < 8 ? size - 8 * w : 8)>(line + 8 * w) ^ key_word<k, w>) |
          ...);
}

template <std::size_t k>
inline std::uint64_t differs_from_key(const char* line) {
  constexpr std::size_t words = (server_line_kinds[k].key.size() + 7) / 8;
  return differs_from_key<k>(line, std::make_index_sequence<words>{});
}

// A rule as the scan applies it: all ones for a kind whose lines stay, so that such a line always
// differs from its key. Bits rather than flags keep the judging free of branches.
struct ignored_kinds {
  std::uint64_t of[kinds];
};

inline ignored_kinds ignored_by(const server_line_rule& rule) {
  ignored_kinds ignored{};
  for (std::size_t k = 0; k < kinds; ++k) {
    ignored.of[k] = rule.kept[k] ? ~std::uint64_t{0} : 0;
  }
  return ignored;
}

// Whether a line goes: non-zero when it does, and `by_kind`, bit k set for a line of kind k. It
// has no branch on the bytes: the lines of a General.con are server lines and others in no order
// that a processor could guess.
template <bool by_kind, std::size_t... k>
inline unsigned line_goes(ignored_kinds ignored, const char* line, std::size_t length,
                          std::index_sequence<k...>) {
  const unsigned of_kind[] = {
      (static_cast<unsigned>((differs_from_key<k>(line) | ignored.of[k]) == 0) &
       static_cast<unsigned>(length >= server_line_kinds[k].key.size()))...};
  if constexpr (by_kind) {
    return ((of_kind[k] << k) | ...);
  } else {
    return (of_kind[k] | ...);
  }
}

template <bool by_kind>
inline unsigned line_goes(ignored_kinds ignored, const char* line, std::size_t length) {
  return line_goes<by_kind>(ignored, line, length, std::make_index_sequence<kinds>{});
}

// The lines a scan left out, or with `by_kind` how many of each kind.
struct left_out {
  std::uint64_t lines = 0;
  std::uint64_t of[kinds] = {};
};

template <bool by_kind>
inline void tally(unsigned verdict, left_out& removed) {
  if constexpr (by_kind) {
    for (std::size_t k = 0; k < kinds; ++k) removed.of[k] += (verdict >> k) & 1;
  } else {
    removed.lines += verdict != 0;
  }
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
// known, holding them in `carry` until then. A count (`counting`) tells the kinds apart and copies
// nothing; a cleaning needs neither, and its scan keeps the one addition per line that it had.
// With `keeping`, the lines left out go to `gone_out` as they were read, the fixed-width step
// copying every short line there too, so that keeping them takes no branch either.
template <bool counting, bool keeping>
left_out scan(unfinished_line* carry, const char* bytes, std::size_t count, bool last,
              byte_block* out, byte_block* gone_out, const server_line_rule& chosen,
              line_end_finder find) {
  // Locals rather than the structs' fields, which the compiler would reload after every store
  // into the output; and the output shares no byte with the input, so that the next line's bytes
  // may be loaded before this one's are stored.
  const ignored_kinds ignored = ignored_by(chosen);
  char* __restrict const output = counting ? nullptr : out->data;
  std::size_t used = counting ? 0 : out->used;
  char* __restrict const gone = keeping ? gone_out->data : nullptr;
  std::size_t gone_used = keeping ? gone_out->used : 0;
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
    if (keeping && goes) gone_used = append(gone, gone_used, carry->head, carry->head_size);
    if (found != nullptr) {
      if (kept) used = append_kept_line(output, used, "", 0, carry->head[carry->head_size - 1]);
      if (keeping && goes) gone_used = append(gone, gone_used, "\n", 1);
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
      if (keeping && at == part::removed_rest) {
        gone_used = append(gone, gone_used, bytes + line, lf + 1 - line);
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
        if constexpr (keeping) {
          std::memcpy(gone + gone_used, start, copy_width);
          gone_used += goes ? length + 1 : 0;
        }
      } else if (goes) {
        ++removed.lines;
        if constexpr (keeping) gone_used = append(gone, gone_used, start, length + 1);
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
  if (keeping && at == part::removed_rest) {
    gone_used = append(gone, gone_used, bytes + line, count - line);
    // A last line without its line end is kept with one, so that lines kept after it never run
    // into it.
    if (last) gone_used = append(gone, gone_used, "\r\n", 2);
  }
  if (count > 0) carry->before = bytes[count - 1];
  carry->at = at;
  if (!counting) out->used = used;
  if (keeping) gone_out->used = gone_used;
  return removed;
}

}  // namespace

std::uint64_t filter_server_lines(unfinished_line* line, const char* bytes, std::size_t count,
                                  bool last, byte_block* out, const server_line_rule& rule,
                                  line_end_finder find, byte_block* gone) {
  return gone != nullptr
             ? scan<false, true>(line, bytes, count, last, out, gone, rule, find).lines
             : scan<false, false>(line, bytes, count, last, out, nullptr, rule, find).lines;
}

server_line_counts count_server_lines(unfinished_line* line, const char* bytes, std::size_t count,
                                      bool last, const server_line_rule& rule,
                                      line_end_finder find) {
  const left_out removed =
      scan<true, false>(line, bytes, count, last, nullptr, nullptr, rule, find);
  server_line_counts counts;
  for (std::size_t k = 0; k < kinds; ++k) counts.of[k] = removed.of[k];
  return counts;
}
