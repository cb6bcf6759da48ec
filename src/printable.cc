#include "printable.h"

#include "platform.h"

void print_printable(std::string_view text) {
  // A control byte is never part of a longer UTF-8 sequence, so cutting the text at one leaves
  // every character whole.
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      print_text(text.substr(begin, i - begin));
      print_text("?");
      begin = i + 1;
    }
  }
  print_text(text.substr(begin));
}
