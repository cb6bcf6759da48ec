// The cleaning rules written the plainest way, for comparing the streaming filter against: the
// whole text in memory, translated to characters, cut into lines, judged, translated back. The
// keys and which of them go come from the kinds' table (server_lines.h); nothing else of the
// filter is used.
#ifndef QUORVANE_TESTS_SERVER_LINES_REFERENCE_H_
#define QUORVANE_TESTS_SERVER_LINES_REFERENCE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "server_lines.h"

/// The kind of server line that `line` is under `rule`: its index in server_line_kinds, or
/// server_line_kind_count for a line that stays.
inline std::size_t reference_kind(std::string_view line, const server_line_rule& rule) {
  for (std::size_t k = 0; k < server_line_kind_count; ++k) {
    if (!rule.kept[k] && line.starts_with(server_line_kinds[k].key)) return k;
  }
  return server_line_kind_count;
}

/// What cleaning `file` under `rule` must give: the whole text, CR LF read as LF (a bare CR and a
/// Ctrl-Z are ordinary characters), each line that begins with the key of a kind that goes left
/// out and counted in `removed` (and by kind in `by_kind`, when given), every LF written as CR LF.
inline std::string clean_reference(std::string_view file, std::uint64_t* removed,
                                   const server_line_rule& rule = every_server_line,
                                   server_line_counts* by_kind = nullptr) {
  std::string text;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    text += file[i];
  }
  std::string out;
  *removed = 0;
  if (by_kind != nullptr) *by_kind = {};
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end;
    const std::size_t kind = reference_kind(line, rule);
    if (kind < server_line_kind_count) {
      ++*removed;
      if (by_kind != nullptr) ++by_kind->of[kind];
      continue;
    }
    for (const char c : line) {
      if (c == '\n') out += '\r';
      out += c;
    }
  }
  return out;
}

/// The lines that cleaning `file` under `rule` leaves out, each as it stands in `file`, its line
/// end included, and a last one without a line end with CR LF.
inline std::string removed_reference(std::string_view file,
                                     const server_line_rule& rule = every_server_line) {
  std::string gone;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t end = file.find('\n', start);
    const bool ended = end != std::string_view::npos;
    end = ended ? end + 1 : file.size();
    const std::string_view line = file.substr(start, end - start);
    start = end;
    if (reference_kind(line, rule) < server_line_kind_count) {
      gone.append(line);
      if (!ended) gone += "\r\n";
    }
  }
  return gone;
}

#endif  // QUORVANE_TESTS_SERVER_LINES_REFERENCE_H_
