#include "general_con.h"

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "printable.h"
#include "profile.h"
#include "server_lines.h"
#include "text_file.h"

namespace {

// Hands the text of `in` to `each` block by block, with whether it is
// the last; `each` returns false when writing failed, which ends the reading at once.
template <typename Block>
filter_result read_text_blocks(std::FILE* in, Block each) {
  static_assert(text_reader::slack >= filter_input_slack);
  text_reader reader;
  reader.file = in;
  do {
    const std::size_t count = fill_text(&reader, 1);
    const bool written = each(reader.data + reader.begin, count, reader.at_end);
    reader.begin = reader.end;
    if (!written) return filter_result::write_failed;
  } while (!reader.at_end);
  return reader.failed ? filter_result::read_failed : filter_result::done;
}

}  // namespace

// Every block is filtered whole into an output of the room that needs, and written at once; the
// filter's own appends are then the only copy the kept bytes take.
filter_result copy_kept_lines(std::FILE* in, std::FILE* out, const server_line_rule& rule,
                              std::uint64_t* removed) {
  char output[filter_output_room(text_reader::default_block)];
  byte_block kept{output, sizeof output, 0};
  unfinished_line line;
  *removed = 0;
  return read_text_blocks(in, [&](const char* bytes, std::size_t count, bool last) {
    *removed += filter_server_lines(&line, bytes, count, last, &kept, rule);
    const bool written = kept.used == 0 || std::fwrite(output, 1, kept.used, out) == kept.used;
    kept.used = 0;
    return written;
  });
}

filter_result count_lines_in(std::FILE* in, server_line_counts* counts) {
  unfinished_line line;
  *counts = {};
  return read_text_blocks(in, [&](const char* bytes, std::size_t count, bool last) {
    const server_line_counts block = count_server_lines(&line, bytes, count, last);
    counts->history += block.history;
    counts->favourites += block.favourites;
    return true;
  });
}

int clean_general_con(const std::string& profile_dir, const server_line_rule& rule) {
  std::string path;
  if (!join_path(&path, profile_dir, "General.con")) {
    std::printf("Error! Out of memory\n");
    return status_failed;
  }
  // A General.con that is a link stays one: the file it leads to is the one cleaned, and its copy
  // is made beside that file.
  std::string file;
  std::FILE* general = follow_links(path, &file) ? open_file_for_update(file) : nullptr;
  if (general == nullptr) {
    std::printf(
        "Error! READING from file \"General.con\" FAILED.\n"
        "File not found (invalid profilenumber?)!\n");
    return status_failed;
  }
  // What General.con was when its reading began; a save by the game meanwhile changes it.
  file_state read_state;
  if (!read_file_state(general, &read_state)) {
    const int error = errno;
    std::fclose(general);
    std::printf("Error! READING from file \"General.con\" FAILED (%s).\nNothing was changed.\n",
                std::strerror(error));
    return status_failed;
  }
  std::string temporary_path;
  if (!join_path(&temporary_path, file, ".tmp")) {
    std::fclose(general);
    std::printf("Error! Out of memory!\n");
    return status_failed;
  }
  std::FILE* temporary = create_file_for_writing(temporary_path);
  if (temporary == nullptr) {
    std::fclose(general);
    std::printf("Error! CREATING file \"General.con.TMP\"FAILED (File already exists?)\n");
    return status_failed;
  }
  // The kept lines go out in whole blocks of their own; a stream buffer would only split and copy
  // them.
  std::setvbuf(temporary, nullptr, _IONBF, 0);

  std::uint64_t removed = 0;
  filter_result result = copy_kept_lines(general, temporary, rule, &removed);
  int error = errno;
  // Before the sync and the rename, so that the new General.con never stands in place with the
  // wrong owner, mode or ACL.
  if (result == filter_result::done && !keep_file_attributes(temporary, general)) {
    result = filter_result::write_failed;
    error = errno;
  }
  std::fclose(general);
  if (result == filter_result::done && !flush_file_to_disk(temporary)) {
    result = filter_result::write_failed;
    error = errno;
  }
  // As late as can be: a save made after this check and before the rename is the one that is
  // still lost.
  file_check check = file_check::unchanged;
  if (result == filter_result::done) {
    check = check_file_unchanged(file, read_state);
    if (check == file_check::failed) {
      result = filter_result::read_failed;
      error = errno;
    }
  }
  if (result != filter_result::done || check != file_check::unchanged) {
    // An incomplete copy must not be mistaken for a cleaned one, nor a copy of what the game has
    // since replaced. It is deleted before it is closed, so that it is never another run's
    // meanwhile.
    remove_file(temporary_path);
    std::fclose(temporary);
    if (check == file_check::changed) {
      std::printf(
          "Error! Another program changed \"General.con\" during the cleaning (the game saving "
          "it?).\n"
          "It was left as that program wrote it; nothing was removed.\n");
    } else if (result == filter_result::read_failed) {
      std::printf("Error! READING from file \"General.con\" FAILED (%s).\nNothing was changed.\n",
                  std::strerror(error));
    } else {
      std::printf(
          "Error! WRITING file \"General.con.tmp\" FAILED (%s).\n"
          "General.con was not changed.\n",
          std::strerror(error));
    }
    return status_failed;
  }
  // The copy stays open until it has its new name, so that no other run empties it or puts it in
  // place before then. Its data reached the disk with the sync above; closing it loses nothing.
  const bool replaced = replace_file(temporary_path, file);
  error = errno;
  const bool copy_left = !replaced && path_exists(temporary_path);
  std::fclose(temporary);
  if (!replaced) {
    std::printf("Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED (%s).\n",
                std::strerror(error));
    if (!copy_left) {
      std::printf("General.con was not changed; no cleaned copy was left.\n");
    } else if (file == path) {
      std::printf("General.con was not changed; the cleaned copy is General.con.tmp.\n");
    } else {
      // Beside the file that General.con links to, where the player would not look for it.
      std::printf("General.con was not changed; the cleaned copy is \"");
      print_printable(temporary_path);
      std::printf("\".\n");
    }
    return status_failed;
  }
  std::printf("Done! %llu Servers removed.\n", static_cast<unsigned long long>(removed));
  return status_ok;
}
