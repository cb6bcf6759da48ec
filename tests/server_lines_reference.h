// The cleaning rules written the plainest way, for comparing the streaming filter against: the
// whole text in memory, translated to characters, cut into lines, judged, translated back.
#ifndef QUORVANE_TESTS_SERVER_LINES_REFERENCE_H_
#define QUORVANE_TESTS_SERVER_LINES_REFERENCE_H_

#include <cstdint>
#include <string>
#include <string_view>

/// What cleaning `file` must give: the whole text, CR LF read as LF (a bare CR and a Ctrl-Z are
/// ordinary characters), each line that begins with one of the two keys left out and
/// counted in `removed`, every LF written as CR LF.
inline std::string clean_reference(std::string_view file, std::uint64_t* removed) {
  std::string text;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    text += file[i];
  }
  std::string out;
  *removed = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end;
    if (line.starts_with("GeneralSettings.addServerHistory") ||
        line.starts_with("GeneralSettings.addFavouriteServer")) {
      ++*removed;
      continue;
    }
    for (const char c : line) {
      if (c == '\n') out += '\r';
      out += c;
    }
  }
  return out;
}

/// The lines that cleaning `file` leaves out, each as it stands in `file`, its line end
/// included, and a last one without a line end with CR LF.
inline std::string removed_reference(std::string_view file) {
  std::string gone;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t end = file.find('\n', start);
    const bool ended = end != std::string_view::npos;
    end = ended ? end + 1 : file.size();
    const std::string_view line = file.substr(start, end - start);
    start = end;
    if (line.starts_with("GeneralSettings.addServerHistory") ||
        line.starts_with("GeneralSettings.addFavouriteServer")) {
      gone.append(line);
      if (!ended) gone += "\r\n";
    }
  }
  return gone;
}

#endif  // QUORVANE_TESTS_SERVER_LINES_REFERENCE_H_
