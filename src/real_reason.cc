#include "real_reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files.h"
#include "out_of_memory.h"
#include "printable.h"

namespace {

// A name longer than any the system takes (the reason then says so) is shown cut.
constexpr std::size_t name_shown_limit = 4096;

}  // namespace

const char* file_error_text(int error) {
  if (error == refused_link_error) return "a symbolic link, which is never emptied";
  return error == EINVAL || error == ENXIO ? "not a regular file" : std::strerror(error);
}

void print_system_file_name(const std::string& path) {
  std::string file;
  if (!system_file_name(path, &file) || !unless_out_of_memory(false, [&] {
        file = shown_text(file, name_shown_limit);
        return true;
      })) {
    print_printable(std::string_view(path).substr(path.find_last_of('\\') + 1), stderr);
    return;
  }
  std::fprintf(stderr, "\"");
  print_printable(file, stderr);
  std::fprintf(stderr, "\"");
}

void print_file_note(const std::string& path, const char* text) {
  std::fflush(stdout);
  print_system_file_name(path);
  std::fprintf(stderr, ": %s\n", text);
}

void print_real_reason(const std::string& path, int error, int guessed) {
  if (error != guessed) print_file_note(path, file_error_text(error));
}
