/*
 * Works in two layers: read_default_profile opens and closes Global.con and prints each failure,
 * while scan_default_profile parses the open stream silently and leaves errno for its caller's
 * message.
 */
#include "default_profile.h"

#include <cerrno>
#include <cstring>

#include "files.h"
#include "text_file.h"

namespace {

constexpr char default_user_key[] = "GlobalSettings.setDefaultUser \"";
constexpr std::size_t name_length = 4;

}  // namespace

bool scan_default_profile(std::FILE* file, profile_name_buffer& profile_name) {
  text_reader reader;
  reader.file = file;
  // No match can mean the end of the file or a failed read; only reader.failed tells them apart.
  if (!find_line_with_key(&reader, default_user_key)) return !reader.failed;
  // One byte more than the name, so that a CR before the line's LF is read as part of its end.
  const std::size_t available = fill_text(&reader, name_length + 1);
  char name[name_length] = {};
  read_text_chars(reader.data + reader.begin, available, name, name_length);
  // Overwrites exactly four bytes and adds no terminator, so what profile_name holds after them
  // stays.
  std::memcpy(profile_name, name, name_length);
  return true;
}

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
  const bool read = scan_default_profile(file, profile_name);
  // Saved before fclose, which may change errno and so the cause printed below.
  const int error = errno;
  std::fclose(file);
  if (!read) {
    std::printf(
        "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n%s!\n",
        std::strerror(error));
    return status_failed;
  }
  return status_ok;
}
