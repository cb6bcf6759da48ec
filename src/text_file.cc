#include "text_file.h"

#include <cstring>

#include "files.h"

std::size_t fill_text(text_reader* reader, std::size_t wanted) {
  if (wanted > text_reader::max_keep) wanted = text_reader::max_keep;
  while (reader->end - reader->begin < wanted && !reader->at_end) {
    // Fewer than `wanted` bytes, so at most 63, are kept here; once they are at the front, a full
    // block fits behind them and ends before the slack.
    const std::size_t kept = reader->end - reader->begin;
    if (reader->begin != 0) std::memmove(reader->data, reader->data + reader->begin, kept);
    reader->begin = 0;
    reader->end = kept;
    const std::size_t block = reader->block == 0 || reader->block > text_reader::default_block
                                  ? text_reader::default_block
                                  : reader->block;
    bool failed = false;
    const std::size_t got = read_file_bytes(reader->file, reader->data + kept, block, &failed);
    if (got < block) {
      reader->at_end = true;
      reader->failed = failed;
    }
    reader->end = kept + got;
  }
  return reader->end - reader->begin;
}

bool find_line_with_key(text_reader* reader, std::string_view key) {
  bool at_line_start = true;
  while (fill_text(reader, key.size()) != 0) {
    const char* line = reader->data + reader->begin;
    const std::size_t available = reader->end - reader->begin;
    if (at_line_start && available >= key.size() &&
        std::memcmp(line, key.data(), key.size()) == 0) {
      reader->begin += key.size();
      return true;
    }
    const void* lf = std::memchr(line, '\n', available);
    reader->begin = lf != nullptr
                        ? static_cast<std::size_t>(static_cast<const char*>(lf) - reader->data) + 1
                        : reader->end;
    // Without an LF the window was dropped in mid-line, so the next bytes must not be compared
    // with the key.
    at_line_start = lf != nullptr;
  }
  return false;
}

std::size_t read_text_chars(const char* raw, std::size_t raw_count, char* out, std::size_t wanted) {
  std::size_t stored = 0;
  for (std::size_t i = 0; i < raw_count && stored < wanted; ++i) {
    // A CR that is the last raw byte is stored as a character, since no LF is seen after it.
    if (raw[i] == '\r' && i + 1 < raw_count && raw[i + 1] == '\n') continue;
    out[stored++] = raw[i];
    if (raw[i] == '\n') break;
  }
  return stored;
}

bool read_line_block(line_splitter* lines) {
  if (lines->failed) return false;
  const std::size_t got =
      read_file_bytes(lines->file, lines->block, sizeof lines->block, &lines->failed);
  lines->rest = lines->failed ? std::string_view() : std::string_view(lines->block, got);
  return !lines->rest.empty();
}

bool next_line_piece(line_splitter* lines, std::string_view* piece) {
  if (lines->rest.empty()) return false;
  const std::size_t lf = lines->rest.find('\n');
  const std::size_t size = lf == std::string_view::npos ? lines->rest.size() : lf + 1;
  *piece = lines->rest.substr(0, size);
  lines->rest.remove_prefix(size);
  return true;
}
