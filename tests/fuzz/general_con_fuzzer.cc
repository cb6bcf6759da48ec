// Feeds arbitrary bytes to the General.con line filter, read in arbitrary pieces, and checks its
// output and count against the plain statement of the rules in server_lines_reference.h.
//
// The first two input bytes choose the filter's read size and the size of the pieces the input
// stream hands out; the rest is the file.
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "general_con.h"
#include "server_lines_reference.h"

namespace {

struct pieces {
  std::string_view rest;
  std::size_t piece;
};

ssize_t read_piece(void* cookie, char* buffer, std::size_t size) {
  auto* in = static_cast<pieces*>(cookie);
  const std::size_t count = std::min({size, in->piece, in->rest.size()});
  std::memcpy(buffer, in->rest.data(), count);
  in->rest.remove_prefix(count);
  return static_cast<ssize_t>(count);
}

// Small read sizes cut lines and keys most often; large ones reach the block's full size.
std::size_t size_from(unsigned char choice) {
  if (choice < 192) return choice + 1u;
  return std::size_t{1} << (8 + (choice - 192) % 9);  // 256 .. 64 KiB
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t block = size_from(data[0]);
  pieces input{std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2),
               size_from(data[1])};
  const std::string expected_text = std::string(input.rest);

  std::FILE* in = fopencookie(&input, "rb", {read_piece, nullptr, nullptr, nullptr});
  char* out_bytes = nullptr;
  std::size_t out_size = 0;
  std::FILE* out = open_memstream(&out_bytes, &out_size);
  if (in == nullptr || out == nullptr) std::abort();

  std::uint64_t removed = 0;
  const filter_result result = filter_server_lines(in, out, &removed, block);
  std::fclose(in);
  std::fclose(out);

  std::uint64_t expected_removed = 0;
  const std::string expected = clean_reference(expected_text, &expected_removed);
  if (result != filter_result::done || removed != expected_removed ||
      std::string_view(out_bytes, out_size) != expected) {
    std::fprintf(stderr, "block %zu, piece %zu: %zu bytes out, %zu expected; %llu removed, %llu\n",
                 block, size_from(data[1]), out_size, expected.size(),
                 static_cast<unsigned long long>(removed),
                 static_cast<unsigned long long>(expected_removed));
    std::abort();
  }
  std::free(out_bytes);
  return 0;
}
