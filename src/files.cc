// The streams' reads and writes, the same on both platforms but for the seam they pass.
#include "files.h"

#include "system_calls.h"

std::size_t read_file_bytes(std::FILE* file, char* into, std::size_t size, bool* failed) {
  *failed = failed_by_hook("fread");
  if (*failed) return 0;
  const std::size_t got = std::fread(into, 1, size, file);
  *failed = got < size && std::ferror(file) != 0;
  return got;
}

bool write_file_bytes(std::FILE* file, const char* from, std::size_t size) {
  return !failed_by_hook("fwrite") && std::fwrite(from, 1, size, file) == size;
}
