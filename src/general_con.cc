#include "general_con.h"

#include <cerrno>
#include <cstring>

#include "platform.h"
#include "profile.h"

namespace {

constexpr std::size_t history_key_length = sizeof(server_history_key) - 1;
constexpr std::size_t favourite_key_length = sizeof(favourite_server_key) - 1;
constexpr std::size_t judged_length =
    history_key_length > favourite_key_length ? history_key_length : favourite_key_length;

enum class verdict { keep, remove, undecided };

bool key_may_match(const char* line, std::size_t available, const char* key, std::size_t length,
                   bool* matched) {
  if (available >= length) {
    *matched = std::memcmp(line, key, length) == 0;
    return true;
  }
  *matched = false;
  return std::memcmp(line, key, available) != 0;  // a mismatch so far is final
}

// Judges a line from its first bytes. `available` bytes of it are in memory; `whole` says that
// no more of the text will come, so a line shorter than a key is known to be short.
verdict judge_line(const char* line, std::size_t available, bool whole) {
  bool history = false;
  bool favourite = false;
  const bool history_known =
      key_may_match(line, available, server_history_key, history_key_length, &history);
  const bool favourite_known =
      key_may_match(line, available, favourite_server_key, favourite_key_length, &favourite);
  if (history || favourite) return verdict::remove;
  if ((history_known && favourite_known) || whole) return verdict::keep;
  return verdict::undecided;
}

enum class position { line_start, in_kept_line, in_removed_line };

}  // namespace

filter_result filter_server_lines(std::FILE* in, std::FILE* out, std::uint64_t* removed,
                                  std::size_t block) {
  text_reader reader;
  reader.file = in;
  reader.block = block == 0 ? 1 : block;
  text_writer writer;
  writer.file = out;
  *removed = 0;

  position at = position::line_start;
  while (fill_text(&reader, at == position::line_start ? judged_length : 1) != 0) {
    const char* const data = reader.data;
    const std::size_t end = reader.end;
    std::size_t pos = reader.begin;
    std::size_t kept_from = pos;  // kept lines since here go out in one piece
    while (pos < end) {
      if (at == position::line_start) {
        const verdict v = judge_line(data + pos, end - pos, reader.at_end);
        if (v == verdict::undecided) break;  // the line's head runs into the next block
        if (v == verdict::remove) {
          write_text(&writer, data + kept_from, pos - kept_from);
          ++*removed;
          at = position::in_removed_line;
        } else {
          at = position::in_kept_line;
        }
      }
      const void* lf = std::memchr(data + pos, '\n', end - pos);
      pos = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1 : end;
      if (at == position::in_removed_line) kept_from = pos;
      if (lf != nullptr) at = position::line_start;
    }
    write_text(&writer, data + kept_from, pos - kept_from);
    reader.begin = pos;
    if (writer.failed) return filter_result::write_failed;
  }
  return reader.failed ? filter_result::read_failed : filter_result::done;
}

int clean_general_con(const std::string& profile_dir) {
  std::string path;
  if (!join_path(&path, profile_dir, "General.con")) {
    std::printf("Error! Out of memory\n");
    return status_failed;
  }
  std::FILE* general = open_text_for_update(path);
  if (general == nullptr) {
    std::printf(
        "Error! READING from file \"General.con\" FAILED.\n"
        "File not found (invalid profilenumber?)!\n");
    return status_failed;
  }
  std::string temporary_path;
  if (!join_path(&temporary_path, path, ".tmp")) {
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

  std::uint64_t removed = 0;
  filter_result result = filter_server_lines(general, temporary, &removed);
  int error = errno;
  std::fclose(general);
  if (result == filter_result::done && !flush_file_to_disk(temporary)) {
    result = filter_result::write_failed;
    error = errno;
  }
  if (std::fclose(temporary) != 0 && result == filter_result::done) {
    result = filter_result::write_failed;
    error = errno;
  }
  if (result != filter_result::done) {
    remove_file(temporary_path);  // an incomplete copy must not be mistaken for a cleaned one
    if (result == filter_result::read_failed) {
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
  if (!replace_file(temporary_path, path)) {
    std::printf(
        "Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED (%s).\n"
        "General.con was not changed; the cleaned copy is General.con.tmp.\n",
        std::strerror(errno));
    return status_failed;
  }
  std::printf("Done! %llu Servers removed.\n", static_cast<unsigned long long>(removed));
  return status_ok;
}
