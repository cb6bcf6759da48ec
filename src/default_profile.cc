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

default_profile_failure read_default_profile(const game_drives& drives,
                                             profile_folder_name& profile_name,
                                             const std::string& profiles_root, bool* named) {
  using reason = default_profile_failure::reason;
  default_profile_failure why;
  std::string path;
  if (!join_path(&path, profiles_root, "Global.con")) {
    why.what = reason::out_of_memory;
    return why;
  }
  std::FILE* file =
      system_path_of(drives, path, &why.file) ? open_file_for_reading(why.file) : nullptr;
  if (file == nullptr) {
    why.what = reason::not_opened;
    why.error = errno;
    return why;
  }
  if (!scan_default_profile(file, profile_name, named)) {
    why.what = reason::not_read;
    why.error = errno;
  }
  std::fclose(file);
  return why;
}

int print_default_profile_failure(const default_profile_failure& why) {
  switch (why.what) {
    case default_profile_failure::reason::none:
      return status_ok;
    case default_profile_failure::reason::out_of_memory:
      return fail_out_of_memory();
    case default_profile_failure::reason::not_opened:
      // Classic text, kept byte for byte; the real reason follows it (real_reason.h).
      std::printf(
          "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n"
          "File not found!\n");
      print_real_reason(why.file, why.error, ENOENT);
      return status_failed;
    case default_profile_failure::reason::not_read:
      std::printf(
          "Error! READING from file \"Global.con\" FAILED (needed for DefaultProfile).\n%s!\n",
          std::strerror(why.error));
      return status_failed;
  }
  return status_failed;
}

bool names_profile_folder(const profile_folder_name& profile_name) {
  const std::string_view name = profile_name.folder();
  return name.find_first_of("/\\") == std::string_view::npos && name != "." && name != "..";
}

void print_missing_default_profile(const game_drives& drives,
                                   const profile_folder_name& profile_name, bool named,
                                   const std::string& profiles_root,
                                   const std::string& profile_dir) {
  const bool one_folder = names_profile_folder(profile_name);
  system_path dir;
  if (one_folder && system_path_of(drives, profile_dir, &dir) && path_exists(dir)) return;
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
  // A name that cannot be made into the system's form is shown as the game gives it.
  system_path shown;
  system_path_of(drives, std::string(folder, 0, folder.find_last_not_of('\\') + 1), &shown);
  print_system_file_name(shown);
  std::fprintf(stderr, "\n");
}
