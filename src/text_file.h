// The game's text conventions, applied by the tool itself on every platform so that Windows and
// POSIX builds read and write the same bytes:
//
// - Reading: a CR LF pair is one line feed, a CR not followed by LF is an ordinary character.
//   A Ctrl-Z byte (0x1A) is an ordinary character too: the game reads its files whole, past any
//   Ctrl-Z, and server names, which come from the servers, may hold one. Every byte of a file is
//   its text, and no file is cut when it is opened.
// - Writing: every line feed goes out as CR LF.
//
// Lines end at LF. Since a CR LF pair is read as LF and written as CR LF, a line that is copied
// whole comes out byte for byte as it went in, but for a bare LF, which gains its CR. So the
// reader below hands out the raw bytes, and a copier of whole lines (the cleaner's filter) only
// adds the CR of a bare LF; only characters taken out of a line, as `read_text_chars` does, need
// the translation spelled out.
#ifndef QUORVANE_TEXT_FILE_H_
#define QUORVANE_TEXT_FILE_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

/// Reads a text file in large blocks up to the end of its text: end of file or a read error,
/// whichever comes first. Memory stays the same for any file and any line length.
/// `data` goes on for `slack` bytes after `end`, zero or left from earlier blocks, so that a scan
/// may read a fixed width past the text and discard what it finds there.
struct text_reader {
  // 64 KiB measured fastest for the cleaner: from 128 KiB on, reading a block and scanning it took
  // markedly longer (the block no longer stays in the processor's near caches), and below 64 KiB
  // the system calls add up.
  static constexpr std::size_t default_block = 64 * 1024;
  static constexpr std::size_t max_keep = 64;
  static constexpr std::size_t slack = 128;

  // Every member starts as zero, so that a reader is cleared in place; a non-zero one would make
  // the compiler copy the whole of `data` from a template in the program's image.
  std::FILE* file = nullptr;
  std::size_t block = 0;  // bytes asked for per read, at most default_block; 0 for default_block
  std::size_t begin = 0;  // unread bytes are data[begin, end)
  std::size_t end = 0;
  bool at_end = false;  // nothing more will be read: end of file or error
  bool failed = false;  // a read failed; the text read so far is incomplete
  char data[default_block + max_keep + slack] = {};
};

/// Makes at least `wanted` (at most text_reader::max_keep) unread bytes available, or all that
/// remain of the text when fewer do. Unread bytes may move to the front of `data`, so any pointer
/// into it is void afterwards. Returns the number of unread bytes; 0 only at the end of the text.
std::size_t fill_text(text_reader* reader, std::size_t wanted);

/// Reads on from the start of a line, at the reader's next unread byte, to the first line that
/// begins with `key` (at most text_reader::max_keep bytes) and leaves the reader just after the
/// key, so that its next unread bytes are the rest of that line. False, with the text read to its
/// end, when no line does. Memory stays the same for any file and any line length.
bool find_line_with_key(text_reader* reader, std::string_view key);

/// Takes up to `wanted` characters of text from the raw bytes of one line, reading CR LF as one
/// LF, and stops after the line's LF. `raw` must hold the rest of the text or at least
/// `wanted` + 1 bytes, so that a CR at its end is known not to be followed by LF. Returns the
/// number of characters stored in `out`.
std::size_t read_text_chars(const char* raw, std::size_t raw_count, char* out, std::size_t wanted);

/// A text read in blocks and taken apart into the pieces of its lines, for a reader that looks at
/// each line as it comes, whatever its length:
///
///   line_splitter lines;
///   lines.file = file;
///   while (read_line_block(&lines)) {           the next block, whole in lines.rest
///     while (next_line_piece(&lines, &piece)) {  ...
///   }
///   lines.failed                                 the text ended at a failed read
///
/// Lines end at LF. A line within one block is one piece, with its LF; a line that runs across
/// blocks, as one longer than a block does, is one piece for each block it touches, and only the
/// last of them ends with its LF. A last line without a line end is handed out as pieces of which
/// none ends with LF, and the text ends after them: whether that is a line is the reader's to say.
/// A read that fails ends the text at once: nothing of what it got is handed out, and `failed` is
/// set (errno set). Memory stays the same for any file and any line length.
struct line_splitter {
  static constexpr std::size_t block_size = 64 * 1024;

  std::FILE* file = nullptr;
  std::string_view rest;  // the bytes of the block that are not handed out yet
  bool failed = false;
  // Left uninitialised: every byte of it that is read was written by a read first.
  char block[block_size];
};

/// Reads the next block of the text into `lines->block`, all of it then in `lines->rest`; false
/// at the end of the text or on a failed read (`lines->failed`, errno set), and then nothing
/// more is read.
bool read_line_block(line_splitter* lines);

/// Takes the next piece of a line out of `lines->rest` into `piece`: up to and with its first
/// LF, or all of it when it holds none. False when the block is used up.
bool next_line_piece(line_splitter* lines, std::string_view* piece);

#endif  // QUORVANE_TEXT_FILE_H_
