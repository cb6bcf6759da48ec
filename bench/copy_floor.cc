// The least a read/write cleaner can cost: reads IN in blocks as the tool does, writes as many
// bytes as the tool keeps without looking at any of them (and, given REMOVED, as many as it
// removes to that file, as the tool keeps them), and puts the copy in place of IN, so that the old
// file is freed within the time as the tool's is. The table shows it to tell the system's share of
// the tool's time from the scanning.
//
//   copy_floor IN OUT KEPT_BYTES [REMOVED REMOVED_BYTES]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: copy_floor IN OUT KEPT_BYTES [REMOVED REMOVED_BYTES]\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  std::FILE* gone = argc == 6 ? std::fopen(argv[4], "ab") : nullptr;
  if (in == nullptr || out == nullptr || (argc == 6 && gone == nullptr)) return 1;
  std::setvbuf(out, nullptr, _IONBF, 0);
  if (gone != nullptr) std::setvbuf(gone, nullptr, _IONBF, 0);
  std::uint64_t left = std::strtoull(argv[3], nullptr, 10);
  std::uint64_t gone_left = argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 0;
  std::vector<char> block(64 * 1024);
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), in)) > 0 && left > 0) {
    // An even share of every block, so that writing keeps pace with reading as in the tool.
    std::size_t put = static_cast<std::size_t>(got * 0.4);
    if (put > left) put = static_cast<std::size_t>(left);
    if (std::fwrite(block.data(), 1, put, out) != put) return 1;
    left -= put;
    std::size_t away = got - static_cast<std::size_t>(got * 0.4);
    if (away > gone_left) away = static_cast<std::size_t>(gone_left);
    if (away > 0 && std::fwrite(block.data(), 1, away, gone) != away) return 1;
    gone_left -= away;
  }
  while (gone_left > 0) {
    const std::size_t away =
        gone_left < block.size() ? static_cast<std::size_t>(gone_left) : block.size();
    if (std::fwrite(block.data(), 1, away, gone) != away) return 1;
    gone_left -= away;
  }
  while (left > 0) {  // the kept share is above 40 %
    const std::size_t put = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    if (std::fwrite(block.data(), 1, put, out) != put) return 1;
    left -= put;
  }
  std::fclose(in);
  if (gone != nullptr && std::fclose(gone) != 0) return 1;
  if (std::fclose(out) != 0) return 1;
  return std::rename(argv[2], argv[1]) == 0 ? 0 : 1;
}
