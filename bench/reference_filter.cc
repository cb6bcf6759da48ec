// The cleaner's rules written the plainest way, to check the tool's output against: the whole
// file in memory, cut at the first Ctrl-Z, split at every LF, CR LF read as LF, server lines
// left out, every LF written as CR LF. Speed and memory do not matter here; being obviously
// right does.
//
//   reference_filter IN OUT     prints the number of removed lines
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference_filter IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const std::size_t ctrl_z = text.find('\x1a');
  if (ctrl_z != std::string::npos) text.resize(ctrl_z);

  std::string read;  // the text as read: each CR LF becomes LF
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    read += text[i];
  }

  std::string kept;
  unsigned long long removed = 0;
  std::size_t start = 0;
  while (start < read.size()) {
    std::size_t end = read.find('\n', start);
    end = end == std::string::npos ? read.size() : end + 1;
    const std::string line = read.substr(start, end - start);
    if (line.starts_with("GeneralSettings.addServerHistory") ||
        line.starts_with("GeneralSettings.addFavouriteServer")) {
      ++removed;
    } else {
      kept += line;
    }
    start = end;
  }

  std::string written;
  for (const char c : kept) {
    if (c == '\n') written += '\r';
    written += c;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(written.data(), static_cast<std::streamsize>(written.size()));
  out.close();
  if (!out) return 1;
  std::printf("%llu\n", removed);
  return 0;
}
