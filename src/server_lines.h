// The line filter at the heart of the cleaning: which lines of a General.con go, and a scan that
// leaves them out of a text handed to it block by block. It reads and writes no file and makes
// no system call, so that whoever holds the bytes (the cleaner, a count, a test) can drive it.
#ifndef QUORVANE_SERVER_LINES_H_
#define QUORVANE_SERVER_LINES_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "line_ends.h"

/// A kind of server line, and everything about it. Only the first characters of a line are
/// judged, and a line is judged whole, however long it is.
struct server_line_kind {
  std::string_view key;       // what its lines begin with, case-sensitively, at their first byte
  std::string_view column;    // its count's name in --list ("history 12")
  std::string_view one;       // one such line at the confirmation ("1 favourite")
  std::string_view many;      // any other number of them ("0 favourites", "3 favourites")
  bool kept_with_favourites;  // whether --keep-favourites keeps its lines
};

/// Every kind of server line, one row each, in the order that --list and the confirmation name
/// them: a kind more is a row here, and everything else (the rule, the counts, the list's columns,
/// the confirmation) follows from it. server_lines.cc checks that every row is whole and that no
/// key begins another.
inline constexpr server_line_kind server_line_kinds[] = {
    {.key = "GeneralSettings.addServerHistory",
     .column = "history",
     .one = "server in the history",
     .many = "servers in the history",
     .kept_with_favourites = false},
    {.key = "GeneralSettings.addFavouriteServer",
     .column = "favourites",
     .one = "favourite",
     .many = "favourites",
     .kept_with_favourites = true},
};

/// How many kinds there are: the length of every array indexed by kind.
inline constexpr std::size_t server_line_kind_count = std::size(server_line_kinds);

/// Which lines go: those that begin with the key of a kind that is not kept. The default keeps
/// none.
struct server_line_rule {
  bool kept[server_line_kind_count] = {};
};

/// What cleaning removes: every server line.
inline constexpr server_line_rule every_server_line{};

/// What a cleaning removes: every server line, or with `keep_favourites` (--keep-favourites) those
/// of the kinds whose row is not kept_with_favourites.
constexpr server_line_rule cleaning_rule(bool keep_favourites) {
  server_line_rule rule;
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    rule.kept[k] = keep_favourites && server_line_kinds[k].kept_with_favourites;
  }
  return rule;
}

/// How many lines went, by their kind: `of[k]` counts the lines of server_line_kinds[k].
struct server_line_counts {
  std::uint64_t of[server_line_kind_count] = {};
};

/// Adds the counts of `more` to `sum`, kind by kind.
constexpr void add_server_line_counts(server_line_counts* sum, const server_line_counts& more) {
  for (std::size_t k = 0; k < server_line_kind_count; ++k) sum->of[k] += more.of[k];
}

/// The lines of every kind together.
constexpr std::uint64_t total_server_lines(const server_line_counts& counts) {
  std::uint64_t total = 0;
  for (const std::uint64_t count : counts.of) total += count;
  return total;
}

/// The bytes that decide a line: as many as the longest key has.
inline constexpr std::size_t judged_length = [] {
  std::size_t longest = 0;
  for (const server_line_kind& kind : server_line_kinds) {
    if (kind.key.size() > longest) longest = kind.key.size();
  }
  return longest;
}();

/// What the scan carries from one block to the next: where in a line the block before ended, the
/// byte it ended with, and the first bytes of a line too short yet to judge.
struct unfinished_line {
  enum class part { none, undecided_head, kept_rest, removed_rest };
  part at = part::none;  // none: the next block starts a line
  char before = 0;       // the last byte of the block before, to tell a bare LF at the start
  std::size_t head_size = 0;
  char head[judged_length] = {};
};

/// An output block that the filter appends to: bytes [0, used) of `data` are filled. Its room is
/// the caller's to provide (filter_output_room).
struct byte_block {
  char* data = nullptr;
  std::size_t used = 0;
};

/// How many bytes past a block's end the filter may read (and ignore), and so how many must be
/// readable there.
inline constexpr std::size_t filter_input_slack = 128;

/// The free room `out` needs before a block of `count` bytes is filtered: every kept byte, a CR
/// for every bare LF, the held head of a line, and a fixed-width copy reaching past the last one.
constexpr std::size_t filter_output_room(std::size_t count) {
  return 2 * count + judged_length + 2 + filter_input_slack;
}

/// Filters the next `count` bytes of a text: appends to `out` every line that does not go under
/// `rule`, byte for byte but for a bare LF, which gains its CR, and returns the number of lines
/// left out whose judging ended in this block (a line is counted once, however many blocks it
/// spans). `last` says that no bytes follow; a final line without LF is then judged as it is.
/// Every byte is text, a Ctrl-Z too. `bytes` must be readable for filter_input_slack bytes past
/// `count`, and `out` must have filter_output_room (`count`) bytes free, none of them among
/// those; a caller that only counts may empty `out` after each call. `line` starts as a fresh
/// unfinished_line and is passed to every call for the same text. With `gone`, which needs the
/// same room as `out`, every line left out is appended to it byte for byte as it was read, its
/// line end included (a bare LF stays bare); a last line without a line end gains CR LF there.
std::uint64_t filter_server_lines(unfinished_line* line, const char* bytes, std::size_t count,
                                  bool last, byte_block* out,
                                  const server_line_rule& rule = every_server_line,
                                  line_end_finder find = find_line_ends,
                                  byte_block* gone = nullptr);

/// Counts, by kind, the lines that filter_server_lines would leave out of the same blocks, and
/// writes nothing; its carry `line` and its input are as for filter_server_lines. The cleaning
/// leaves telling the kinds apart to this, so that its own scan does no more per line.
server_line_counts count_server_lines(unfinished_line* line, const char* bytes, std::size_t count,
                                      bool last, const server_line_rule& rule = every_server_line,
                                      line_end_finder find = find_line_ends);

#endif  // QUORVANE_SERVER_LINES_H_
