#include "default_profile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files.h"
#include "printable.h"
#include "real_reason.h"
#include "status.h"
#include "text_file.h"

namespace {

constexpr char default_user_key[] = "GlobalSettings.setDefaultUser \"";
constexpr std::size_t name_length = 4;

// The reading over Global.con opened as `file`: false, with the name as it was, when reading failed
// before the line was found.
bool scan_default_profile(std::FILE* file, profile_folder_name& profile_name, bool* named) {
  text_reader reader;
  reader.file = file;
  const bool found = find_line_with_key(&reader, default_user_key);
  if (named != nullptr) *named = found;
  if (!found) return !reader.failed;
  // One byte more than the name, so that a CR before the line's LF is read as part of its end.
  const std::size_t available = fill_text(&reader, name_length + 1);
  char name[name_length] = {};
  read_text_chars(reader.data + reader.begin, available, name, name_length);
  profile_name.overwrite(0, {name, name_length});
  return true;
}

}  // namespace

default_profile_read find_default_profile(const game_drives& drives,
                                          profile_folder_name& profile_name,
                                          const std::string& profiles_root, bool* named) {
  std::string path;
  if (!join_path(&path, profiles_root, "Global.con")) return default_profile_read::out_of_memory;
  std::FILE* file = open_file_for_reading(drives, path);
  if (file == nullptr) return default_profile_read::not_opened;
  const bool read = scan_default_profile(file, profile_name, named);
  const int error = errno;
  std::fclose(file);
  errno = error;
  return read ? default_profile_read::done : default_profile_read::not_read;
}

int read_default_profile(const game_drives& drives, profile_folder_name& profile_name,
                         const std::string& profiles_root, bool* named) {
  // The path for the reason's line, made first: a run out of memory says so before anything.
  std::string path;
  if (!join_path(&path, profiles_root, "Global.con")) return fail_out_of_memory();
  const default_profile_read read =
      find_default_profile(drives, profile_name, profiles_root, named);
  const int error = errno;
  switch (read) {
    case default_profile_read::done:
      return status_ok;
    case default_profile_read::out_of_memory:
      return fail_out_of_memory();
    case default_profile_read::not_opened:
      // Classic text, kept byte for byte; the real reason follows it (real_reason.h).
      std::printf(
          "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n"
          "File not found!\n");
      print_real_reason(drives, path, error, ENOENT);
      return status_failed;
    case default_profile_read::not_read:
      std::printf(
          "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n%s!\n",
          std::strerror(error));
      return status_failed;
  }
  return status_failed;
}

bool names_profile_folder(const profile_folder_name& profile_name) {
  const std::string_view name = profile_name.folder();
  return name.find_first_of("/\\") == std::string_view::npos && name != "." && name != "..";
}

void explain_missing_default_profile(const game_drives& drives,
                                     const profile_folder_name& profile_name, bool named,
                                     const std::string& profiles_root,
                                     const std::string& profile_dir) {
  const bool one_folder = names_profile_folder(profile_name);
  if (one_folder && path_exists(drives, profile_dir)) return;
  const std::string_view name = profile_name.folder();
  std::fflush(stdout);
  if (named) {
    std::fprintf(stderr, "Global.con names the default profile \"");
    print_printable(name, stderr);
    std::fprintf(stderr, "\", which has no folder: ");
  } else {
    std::fprintf(stderr, "Global.con names no default profile, and the profile \"");
    print_printable(name, stderr);
    std::fprintf(stderr, "\" taken then has no folder: ");
  }
  if (!one_folder) std::fprintf(stderr, "it names no single folder in ");
  const std::string& folder = one_folder ? profile_dir : profiles_root;
  print_system_file_name(drives, std::string(folder, 0, folder.find_last_not_of('\\') + 1));
  std::fprintf(stderr, "\n");
}
