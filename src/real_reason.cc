#include "real_reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "out_of_memory.h"
#include "printable.h"

namespace {

// A name longer than any the system takes (the reason then says so) is shown cut.
constexpr std::size_t name_shown_limit = 4096;

// Prints the system's name `file` of the file that `path` names, as print_system_file_name says;
// `file` is nullptr when memory ran out for it.
void print_name(const std::string* file, std::string_view path) {
  std::string shown;
  if (file == nullptr || !unless_out_of_memory(false, [&] {
        shown = shown_text(*file, name_shown_limit);
        return true;
      })) {
    print_printable(path.substr(path.find_last_of('\\') + 1), stderr);
    return;
  }
  std::fprintf(stderr, "\"");
  print_printable(shown, stderr);
  std::fprintf(stderr, "\"");
}

// Prints the note's line, with `print_name` printing the file's name.
template <typename Name>
void print_note(Name print_name, const char* text) {
  std::fflush(stdout);
  print_name();
  std::fprintf(stderr, ": %s\n", text);
}

}  // namespace

const char* file_error_text(int error) {
  if (error == refused_link_error) return "a symbolic link, which is never emptied";
  if (error == target_locked_error)
    return "another program holds it open and lets no other write it";
  return error == EINVAL || error == ENXIO ? "not a regular file" : std::strerror(error);
}

void print_system_file_name(const game_drives& drives, const std::string& path) {
  std::string file;
  print_name(system_file_name(drives, path, &file) ? &file : nullptr, path);
}

void print_system_file_name(const system_path& path) {
  print_name(&path.name, path.name);
}

void print_file_note(const game_drives& drives, const std::string& path, const char* text) {
  print_note([&] { print_system_file_name(drives, path); }, text);
}

void print_file_note(const system_path& path, const char* text) {
  print_note([&] { print_system_file_name(path); }, text);
}

void print_real_reason(const game_drives& drives, const std::string& path, int error, int guessed) {
  if (error != guessed) print_file_note(drives, path, file_error_text(error));
}

void print_real_reason(const system_path& path, int error, int guessed) {
  if (error != guessed) print_file_note(path, file_error_text(error));
}
