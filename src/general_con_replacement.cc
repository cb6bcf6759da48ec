#include "general_con_replacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "files.h"
#include "printable.h"
#include "real_reason.h"
#include "status.h"

namespace {

// General.con is a link, and what it leads to is missing: the file is not where the link says,
// and the player is told where that is.
void print_missing_link_target(const system_path& link, const system_path& target) {
  std::fflush(stdout);
  print_system_file_name(link);
  std::fprintf(stderr, ": a link to ");
  print_system_file_name(target);
  std::fprintf(stderr, ", which does not exist\n");
}

// What the screen says while the run waits for another program that holds General.con open: the
// player then knows why nothing seems to happen, and that a key now answers nothing.
constexpr char writer_wait_text[] =
    "Waiting for another program to finish writing General.con...\n";

}  // namespace

// Classic text, kept byte for byte ("profilenumber" too).
void print_general_con_not_found() {
  std::printf(
      "Error! READING from file \"General.con\" FAILED.\n"
      "File not found (invalid profilenumber?)!\n");
}

replacement_status wait_out_hold(replacement* r, const game_drives& drives, const std::string& path,
                                 replacement_status status) {
  if (status != replacement_status::target_being_written &&
      status != replacement_status::target_locked) {
    return status;
  }
  return begin_replacement_after_writer(r, drives, path, [] { show_on_screen(writer_wait_text); });
}

// The one "Error! " text of a cleaning or a putting back, as `words` tell, that failed with
// `status`. The READING, CREATING and out-of-memory texts are those of the first version, kept
// byte for byte as players and scripts know them: "profilenumber", the missing blank before
// "FAILED" and the "!" after "Out of memory" of the copy's path included.
void print_replacement_failure(replacement_status status, const replacement& r,
                               const run_words& words) {
  switch (status) {
    case replacement_status::done:
      break;
    case replacement_status::target_unreadable:
      print_general_con_not_found();
      if (r.error == ENOENT && r.through_link) {
        print_missing_link_target(r.given, r.target);
      } else {
        print_real_reason(r.given, r.error, ENOENT);
      }
      break;
    case replacement_status::target_locked:
      // The first version could not open such a file either, and said so with its READING text.
      print_general_con_not_found();
      print_real_reason(r.given, r.error, ENOENT);
      break;
    case replacement_status::target_being_written:
      std::printf(
          "Error! Another program is writing \"General.con\"; it was left as that program "
          "writes it, and %s.\n",
          words.nothing_done);
      break;
    case replacement_status::out_of_memory:
      fail_out_of_memory(out_of_memory_text::copy_path);
      break;
    case replacement_status::copy_refused:
      // Classic text, kept byte for byte (no blank before "FAILED" too).
      std::printf("Error! CREATING file \"General.con.TMP\"FAILED (File already exists?)\n");
      // Another run's copy, which this run may not take, is a copy that exists.
      print_real_reason(r.copy_path, r.error == EWOULDBLOCK ? EEXIST : r.error, EEXIST);
      break;
    case replacement_status::read_failed:
      std::printf("Error! READING from file \"General.con\" FAILED (%s).\nNothing was changed.\n",
                  std::strerror(r.error));
      break;
    case replacement_status::write_failed:
      std::printf(
          "Error! WRITING file \"General.con.tmp\" FAILED (%s).\n"
          "General.con was not changed.\n",
          std::strerror(r.error));
      break;
    case replacement_status::target_changed:
      std::printf(
          "Error! Another program changed \"General.con\" during %s (the game saving it?).\n"
          "It was left as that program wrote it; %s.\n",
          words.run, words.nothing_done);
      break;
    case replacement_status::rename_failed:
      std::printf("Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED (%s).\n",
                  std::strerror(r.error));
      if (!r.copy_left) {
        std::printf("General.con was not changed; no %s was left.\n", words.copy);
      } else if (!r.through_link) {
        std::printf("General.con was not changed; the %s is General.con.tmp.\n", words.copy);
      } else {
        // Beside the file that General.con links to, where the player would not look for it.
        std::printf("General.con was not changed; the %s is \"", words.copy);
        print_printable(r.copy_path.name);
        std::printf("\".\n");
      }
      break;
  }
}
