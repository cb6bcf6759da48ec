// The cleaner's rules written the plainest way (tests/server_lines_reference.h), run on a whole
// file, to check the tool's output against.
//
//   reference_filter IN OUT [REMOVED]   prints the number of removed lines; REMOVED gets the
//                                       lines that the cleaning keeps in RemovedServers.txt
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "server_lines_reference.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: reference_filter IN OUT [REMOVED]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint64_t removed = 0;
  const std::string written = clean_reference(text, &removed);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(written.data(), static_cast<std::streamsize>(written.size()));
  out.close();
  if (!out) return 1;
  if (argc == 4) {
    const std::string gone = removed_reference(text);
    std::ofstream removed_out(argv[3], std::ios::binary);
    removed_out.write(gone.data(), static_cast<std::streamsize>(gone.size()));
    removed_out.close();
    if (!removed_out) return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(removed));
  return 0;
}
