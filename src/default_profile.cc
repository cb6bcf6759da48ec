#include "default_profile.h"

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "text_file.h"

namespace {

constexpr char default_user_key[] = "GlobalSettings.setDefaultUser \"";
constexpr std::size_t key_length = sizeof(default_user_key) - 1;
constexpr std::size_t name_length = 4;

}  // namespace

int read_default_profile(profile_name_buffer& profile_name, const std::string& profiles_root) {
  std::string path;
  if (!join_path(&path, profiles_root, "Global.con")) {
    std::printf("Error! Out of memory\n");
    return status_failed;
  }
  std::FILE* file = open_file_for_reading(path);
  if (file == nullptr) {
    std::printf(
        "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n"
        "File not found!\n");
    return status_failed;
  }

  text_reader reader;
  reader.file = file;
  bool at_line_start = true;
  bool found = false;
  // One byte more than the name, so that a CR before the line's LF is read as part of its end.
  while (fill_text(&reader, key_length + name_length + 1) != 0) {
    const char* line = reader.data + reader.begin;
    const std::size_t available = reader.end - reader.begin;
    if (at_line_start && available >= key_length &&
        std::memcmp(line, default_user_key, key_length) == 0) {
      char name[name_length] = {};
      read_text_chars(line + key_length, available - key_length, name, name_length);
      std::memcpy(profile_name, name, name_length);
      found = true;
      break;
    }
    const void* lf = std::memchr(line, '\n', available);
    reader.begin = lf != nullptr
                       ? static_cast<std::size_t>(static_cast<const char*>(lf) - reader.data) + 1
                       : reader.end;
    at_line_start = lf != nullptr;
  }
  const int error = errno;
  const bool failed = reader.failed && !found;
  std::fclose(file);
  if (failed) {
    std::printf(
        "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n%s!\n",
        std::strerror(error));
    return status_failed;
  }
  return status_ok;
}
