#include "printable.h"

#include <cstdio>

void print_printable(std::string_view text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    std::putchar(byte < 0x20 || byte == 0x7F ? '?' : byte);
  }
}
