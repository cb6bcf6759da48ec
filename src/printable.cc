#include "printable.h"

#include "console.h"

namespace {

// A C0 control byte or DEL: what moves a terminal's cursor, changes its colours or rings its bell.
bool is_control_byte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Hands `text` to `emit` in pieces, each control byte as a "?" of its own. A control byte is never
// part of a longer UTF-8 sequence, so cutting the text at one leaves every character whole.
template <typename Emit>
void in_printable_pieces(std::string_view text, Emit emit) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_control_byte(static_cast<unsigned char>(text[i]))) {
      emit(text.substr(begin, i - begin));
      emit("?");
      begin = i + 1;
    }
  }
  emit(text.substr(begin));
}

}  // namespace

void print_printable(std::string_view text, std::FILE* stream) {
  in_printable_pieces(text, [stream](std::string_view piece) { print_text(piece, stream); });
}

std::string printable(std::string_view text) {
  std::string shown;
  in_printable_pieces(text, [&shown](std::string_view piece) { shown.append(piece); });
  return shown;
}

namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character at the start of `text`, or 0 when its first byte begins
// none: overlong forms, surrogates and values past U+10FFFF are no characters.
std::size_t utf8_length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(at(i))) return 0;
  }
  return length;
}

bool is_control(std::string_view character) {
  const unsigned char first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return is_control_byte(first);
  return first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t max_characters) {
  std::string shown;
  std::size_t characters = 0;
  while (!text.empty()) {
    if (characters == max_characters) return shown + cut_mark;
    std::size_t length = utf8_length(text);
    if (length == 0 || is_control(text.substr(0, length))) {
      shown += '?';
      if (length == 0) length = 1;
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
    ++characters;
  }
  return shown;
}
