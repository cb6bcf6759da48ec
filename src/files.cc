// What is the same on both platforms: the streams' reads and writes but for the seam they pass,
// and the calls on a path in the game's form, each of which resolves it once and makes its
// system-form twin.
#include "files.h"

#include <algorithm>
#include <chrono>

#include "system_calls.h"

namespace {

// Makes `call` on `path` in the system's form; `failure`, with the errno of system_path_of, when
// that form cannot be made.
template <typename Result, typename Call>
Result on_system_path(const game_drives& drives, const std::string& path, Result failure,
                      Call call) {
  system_path resolved;
  return system_path_of(drives, path, &resolved) ? call(resolved) : failure;
}

}  // namespace

unsigned pause_and_count(unsigned milliseconds) {
  const auto paused_at = std::chrono::steady_clock::now();
  pause_before_retry(milliseconds);
  const auto paused = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - paused_at);
  return std::max<unsigned>(milliseconds, static_cast<unsigned>(paused.count()));
}

std::FILE* open_file_for_reading(const game_drives& drives, const std::string& path) {
  return on_system_path(drives, path, static_cast<std::FILE*>(nullptr),
                        [](const system_path& file) { return open_file_for_reading(file); });
}

bool path_exists(const game_drives& drives, const std::string& path) {
  return on_system_path(drives, path, false,
                        [](const system_path& file) { return path_exists(file); });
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
