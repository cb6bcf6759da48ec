#include "general_con.h"

#include <cerrno>
#include <cstring>
#include <string_view>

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

static_assert(std::string_view(server_history_key).substr(0, 16) ==
                  std::string_view(favourite_server_key).substr(0, 16),
              "the keys share their first 16 bytes");

inline std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether a line that is wholly in memory, `length` bytes before its LF, is a server line. At
// least judged_length bytes must be readable at `line`, past the line's end if need be. It has no
// branch on the bytes: the lines of a General.con are server lines and others in no order that a
// processor could guess.
inline bool is_server_line(const char* line, std::size_t length) {
  std::uint16_t tail;
  std::uint16_t favourite_tail;
  std::memcpy(&tail, line + 32, sizeof tail);
  std::memcpy(&favourite_tail, favourite_server_key + 32, sizeof favourite_tail);
  const std::uint64_t common = (word_at(line) ^ word_at(server_history_key)) |
                               (word_at(line + 8) ^ word_at(server_history_key + 8));
  const std::uint64_t third = word_at(line + 16);
  const std::uint64_t fourth = word_at(line + 24);
  const std::uint64_t history_differs = common | (third ^ word_at(server_history_key + 16)) |
                                        (fourth ^ word_at(server_history_key + 24));
  const std::uint64_t favourite_differs = common | (third ^ word_at(favourite_server_key + 16)) |
                                          (fourth ^ word_at(favourite_server_key + 24)) |
                                          static_cast<std::uint16_t>(tail ^ favourite_tail);
  return ((history_differs == 0) & (length >= history_key_length)) |
         ((favourite_differs == 0) & (length >= favourite_key_length));
}

static_assert(history_key_length == 2 * 16 && favourite_key_length == 2 * 16 + 2,
              "is_server_line compares 32 bytes and a 2-byte tail");

enum class position { line_start, in_kept_line, in_removed_line };

// Line ends are looked for in pieces of this many bytes, so that their offsets fit a small array.
constexpr std::size_t scan_piece = 4096;
constexpr std::size_t output_block = 64 * 1024;
// A line of this many bytes or fewer, LF included, is copied in one step of fixed width, whether
// it is kept or not; only a kept one is counted in the output. That takes no branch on the
// verdict. The reader's slack makes the step safe at the end of its text.
constexpr std::size_t copy_width = text_reader::slack;
static_assert(copy_width >= judged_length);

// Writes a whole kept line of `length` bytes before its LF; `before_lf` is the byte before the
// LF, which tells whether the LF is bare.
void write_kept_line(text_writer* writer, const char* line, std::size_t length, char before_lf) {
  write_raw(writer, line, length);
  write_raw(writer, before_lf == '\r' ? "\n" : "\r\n", before_lf == '\r' ? 1 : 2);
}

}  // namespace

// Each block is scanned once for its LFs, and each line whole in it judged at its LF and copied to
// the output's buffer; lines that run across blocks go out piece by piece through write_raw.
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
  std::uint64_t count = 0;  // not *removed, which the compiler would have to reload after stores
  const auto finish = [&](filter_result result) {
    *removed = count;
    return result;
  };

  std::uint32_t ends[scan_piece];
  position at = position::line_start;
  char before = 0;  // the byte of the text just before data[begin], to tell a bare LF there
  while (fill_text(&reader, at == position::line_start ? judged_length : 1) != 0) {
    const char* const data = reader.data;
    const std::size_t begin = reader.begin;
    const std::size_t end = reader.end;
    std::size_t line = begin;  // where the line that the next LF ends began
    // writer.used, in a variable of the loop's own: the writer's field would be reloaded after
    // every store into the buffer
    std::size_t used = writer.used;
    for (std::size_t piece = begin; piece < end; piece += scan_piece) {
      const std::size_t found =
          find(data + piece, end - piece < scan_piece ? end - piece : scan_piece, ends);
      std::size_t i = 0;
      if (at != position::line_start && found != 0) {  // the end of a line begun in a block before
        const std::size_t lf = piece + ends[i++];
        if (at == position::in_kept_line) {
          writer.used = used;
          write_kept_line(&writer, data + line, lf - line, lf > begin ? data[lf - 1] : before);
          used = writer.used;
        }
        at = position::line_start;
        line = lf + 1;
      }
      // The lines copied whole advance the output by at most a piece and the head of a line
      // begun before it, and the last copy reaches copy_width further.
      if (sizeof output - used < scan_piece + 2 * copy_width) {
        writer.used = used;
        if (!flush_text(&writer)) return finish(filter_result::write_failed);
        used = writer.used;
      }
      for (; i < found; ++i) {
        const std::size_t lf = piece + ends[i];
        const char* const start = data + line;
        const std::size_t length = lf - line;
        line = lf + 1;
        const bool server = is_server_line(start, length);
        // An empty line's LF follows the LF before it, so it is bare.
        const char before_lf = length > 0 ? start[length - 1] : '\n';
        if ((length < copy_width) & (server | (before_lf == '\r'))) {
          std::memcpy(output + used, start, copy_width);
          used += server ? 0 : length + 1;
          count += server;
        } else if (server) {
          ++count;
        } else {
          // A long line, or a bare LF. Room for the rest of the piece is made again.
          writer.used = used;
          write_kept_line(&writer, start, length, before_lf);
          if (writer.failed ||
              (sizeof output - writer.used < scan_piece + 2 * copy_width && !flush_text(&writer))) {
            return finish(filter_result::write_failed);
          }
          used = writer.used;
        }
      }
    }
    writer.used = used;
    // The block ends inside a line, or just after an LF.
    std::size_t consumed = end;
    if (at == position::line_start && line < end) {
      const verdict v = judge_line(data + line, end - line, reader.at_end);
      if (v == verdict::undecided) {
        consumed = line;  // its head comes again, whole, with the next block
      } else if (v == verdict::remove) {
        ++count;
        at = position::in_removed_line;
      } else {
        at = position::in_kept_line;
      }
    }
    if (at == position::in_kept_line) write_raw(&writer, data + line, end - line);
    if (consumed > begin) before = data[consumed - 1];
    reader.begin = consumed;
    if (writer.failed) return finish(filter_result::write_failed);
  }
  if (!flush_text(&writer)) return finish(filter_result::write_failed);
  return finish(reader.failed ? filter_result::read_failed : filter_result::done);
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
  // A General.con that is a link stays one: the file it leads to is the one cleaned, and its copy
  // is made beside that file.
  std::string file;
  std::FILE* general = follow_links(path, &file) ? open_text_for_update(file) : nullptr;
  if (general == nullptr) {
    std::printf(
        "Error! READING from file \"General.con\" FAILED.\n"
        "File not found (invalid profilenumber?)!\n");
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
  // The filter writes whole blocks of its own; a stream buffer would only split and copy them.
  std::setvbuf(temporary, nullptr, _IONBF, 0);

  std::uint64_t removed = 0;
  filter_result result = filter_server_lines(general, temporary, &removed);
  int error = errno;
  // Before the sync and the rename, so that the new General.con never stands in place with the
  // wrong owner or mode.
  if (result == filter_result::done && !keep_owner_and_mode(temporary, general)) {
    result = filter_result::write_failed;
    error = errno;
  }
  std::fclose(general);
  if (result == filter_result::done && !flush_file_to_disk(temporary)) {
    result = filter_result::write_failed;
    error = errno;
  }
  if (result != filter_result::done) {
    // An incomplete copy must not be mistaken for a cleaned one. It is deleted before it is
    // closed, so that it is never another run's meanwhile.
    remove_file(temporary_path);
    std::fclose(temporary);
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
  // The copy stays open until it has its new name, so that no other run empties it or puts it in
  // place before then. Its data reached the disk with the sync above; closing it loses nothing.
  const bool replaced = replace_file(temporary_path, file);
  error = errno;
  const bool copy_left = !replaced && path_exists(temporary_path);
  std::fclose(temporary);
  if (!replaced) {
    std::printf("Error! REPLACING \"General.con\" with \"General.con.tmp\" FAILED (%s).\n%s",
                std::strerror(error),
                copy_left ? "General.con was not changed; the cleaned copy is General.con.tmp.\n"
                          : "General.con was not changed; no cleaned copy was left.\n");
    return status_failed;
  }
  std::printf("Done! %llu Servers removed.\n", static_cast<unsigned long long>(removed));
  return status_ok;
}
