// What is the same on both platforms: the streams' reads and writes but for the seam they pass,
// and the pause that counts in a wait.
#include "files.h"

#include <algorithm>
#include <chrono>

#include "system_calls.h"

unsigned pause_and_count(unsigned milliseconds) {
  const auto paused_at = std::chrono::steady_clock::now();
  pause_before_retry(milliseconds);
  const auto paused = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - paused_at);
  return std::max<unsigned>(milliseconds, static_cast<unsigned>(paused.count()));
}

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
