#include "real_reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "out_of_memory.h"
#include "printable.h"

namespace {

// A name longer than any the system takes (the reason then says so) is shown cut.
constexpr std::size_t name_shown_limit = 4096;

}  // namespace

const char* file_error_text(int error) {
  if (error == refused_link_error) return "a symbolic link, which is never emptied";
  if (error == target_locked_error)
    return "another program holds it open and lets no other write it";
  return error == EINVAL || error == ENXIO ? "not a regular file" : std::strerror(error);
}

void print_system_file_name(const system_path& path) {
  std::string shown;
  if (!unless_out_of_memory(false, [&] {
        shown = shown_text(path.name, name_shown_limit);
        return true;
      })) {
    const std::string_view name = path.name;
    print_printable(name.substr(name.find_last_of('\\') + 1), stderr);
    return;
  }
  std::fprintf(stderr, "\"");
  print_printable(shown, stderr);
  std::fprintf(stderr, "\"");
}

void print_file_note(const system_path& path, const char* text) {
  std::fflush(stdout);
  print_system_file_name(path);
  std::fprintf(stderr, ": %s\n", text);
}

void print_real_reason(const system_path& path, int error, int guessed) {
  if (error != guessed) print_file_note(path, file_error_text(error));
}
