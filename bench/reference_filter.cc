// The cleaner's rules written the plainest way (tests/server_lines_reference.h), run on a whole
// file, to check the tool's output against.
//
//   reference_filter IN OUT     prints the number of removed lines
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "server_lines_reference.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference_filter IN OUT\n");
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
  std::printf("%llu\n", static_cast<unsigned long long>(removed));
  return 0;
}
