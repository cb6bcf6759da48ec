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

// Whether a line that is wholly in memory, `length` bytes before its LF, is a server line. The
// keys hold no LF, so a key longer than the line cannot match it.
bool is_server_line(const char* line, std::size_t length) {
  return (length >= history_key_length &&
          std::memcmp(line, server_history_key, history_key_length) == 0) ||
         (length >= favourite_key_length &&
          std::memcmp(line, favourite_server_key, favourite_key_length) == 0);
}

enum class position { line_start, in_kept_line, in_removed_line };

// Line ends are looked for in pieces of this many bytes, so that their offsets fit a small array.
constexpr std::size_t scan_piece = 4096;
constexpr std::size_t output_block = 64 * 1024;

}  // namespace

// Each block is scanned once for its LFs. Kept lines are not copied one by one: the bytes since
// the last removed line (or the last bare LF, whose CR goes in between) go out in one run.
filter_result filter_server_lines_using(std::FILE* in, std::FILE* out, std::uint64_t* removed,
                                        std::size_t block, line_end_finder find) {
  text_reader reader;
  reader.file = in;
  reader.block = block == 0 ? 1 : block;
  char output[output_block];
  text_writer writer;
  writer.file = out;
  writer.buffer = output;
  writer.capacity = sizeof output;
  *removed = 0;

  std::uint32_t ends[scan_piece];
  position at = position::line_start;
  char before = 0;  // the byte of the text just before data[begin], to tell a bare LF there
  while (fill_text(&reader, at == position::line_start ? judged_length : 1) != 0) {
    const char* const data = reader.data;
    const std::size_t begin = reader.begin;
    const std::size_t end = reader.end;
    std::size_t line = begin;       // where the line that the next LF ends began
    std::size_t kept_from = begin;  // kept bytes from here on have not been written yet
    for (std::size_t piece = begin; piece < end; piece += scan_piece) {
      const std::size_t found =
          find(data + piece, end - piece < scan_piece ? end - piece : scan_piece, ends);
      for (std::size_t i = 0; i < found; ++i) {
        const std::size_t lf = piece + ends[i];
        bool drop = at == position::in_removed_line;
        if (at == position::line_start && is_server_line(data + line, lf - line)) {
          write_raw(&writer, data + kept_from, line - kept_from);
          ++*removed;
          drop = true;
        }
        if (drop) {
          kept_from = lf + 1;
        } else if ((lf > begin ? data[lf - 1] : before) != '\r') {
          write_raw(&writer, data + kept_from, lf - kept_from);
          write_raw(&writer, "\r", 1);
          kept_from = lf;
        }
        at = position::line_start;
        line = lf + 1;
      }
    }
    // The block ends inside a line, or just after an LF.
    std::size_t consumed = end;
    if (at == position::line_start && line < end) {
      const verdict v = judge_line(data + line, end - line, reader.at_end);
      if (v == verdict::undecided) {
        consumed = line;  // its head comes again, whole, with the next block
      } else if (v == verdict::remove) {
        ++*removed;
        write_raw(&writer, data + kept_from, line - kept_from);
        at = position::in_removed_line;
      } else {
        at = position::in_kept_line;
      }
    }
    if (at != position::in_removed_line) write_raw(&writer, data + kept_from, consumed - kept_from);
    if (consumed > begin) before = data[consumed - 1];
    reader.begin = consumed;
    if (writer.failed) return filter_result::write_failed;
  }
  if (!flush_text(&writer)) return filter_result::write_failed;
  return reader.failed ? filter_result::read_failed : filter_result::done;
}

filter_result filter_server_lines(std::FILE* in, std::FILE* out, std::uint64_t* removed,
                                  std::size_t block) {
  return filter_server_lines_using(in, out, removed, block, find_line_ends);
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
  // The filter writes whole blocks of its own; a stream buffer would only split and copy them.
  std::setvbuf(temporary, nullptr, _IONBF, 0);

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
