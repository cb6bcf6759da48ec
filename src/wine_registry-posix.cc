#include "wine_registry.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "ascii.h"
#include "out_of_memory.h"
#include "posix_regular_file.h"

namespace {

// Wine's user.reg of a prefix in long use stays within a few MiB.
constexpr std::size_t largest_registry = 64 * 1024 * 1024;

}  // namespace

bool read_registry_file(const std::string& path, std::string* content) {
  return read_regular_file(path, largest_registry, content);
}

namespace {

constexpr std::string_view registry_signature = "WINE REGISTRY Version 2";

// Builds UTF-8 text from UTF-16 code units and raw bytes, up to the first zero code unit.
struct text_builder {
  std::string* out;
  std::uint32_t high_surrogate = 0;  // waiting for its low half
  bool ended = false;                // a zero code unit was seen

  // Writes one to four bytes depending on the size of `c`: 0xE9 becomes C3 A9, and 0x1F600 becomes
  // F0 9F 98 80.
  void put_code_point(std::uint32_t c) {
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // A high half whose partner did not follow becomes U+FFFD, because a surrogate on its own has no
  // valid UTF-8 form. Does nothing when none is waiting.
  void drop_lone_surrogate() {
    if (high_surrogate != 0) put_code_point(0xFFFD);
    high_surrogate = 0;
  }

  // A high half is held back until the next unit shows whether it has a partner. D83D then DE00
  // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. After the zero unit, later input is ignored.
  void put_unit(std::uint32_t unit) {
    if (ended) return;
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate != 0) {
      put_code_point(0x10000 + ((high_surrogate - 0xD800) << 10) + (unit - 0xDC00));
      high_surrogate = 0;
      return;
    }
    drop_lone_surrogate();
    if (unit == 0) {
      ended = true;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      put_code_point(0xFFFD);
    } else {
      put_code_point(unit);
    }
  }

  // A byte of the file itself, which is UTF-8 already; a zero byte ends the text as \0 does.
  void put_raw(char byte) {
    if (byte == '\0') return put_unit(0);
    if (ended) return;
    // A raw byte cannot complete a pair, so a waiting high half is settled first to keep the
    // output in order.
    drop_lone_surrogate();
    out->push_back(byte);
  }

  // Needed after the last unit, since a high half at the very end is still waiting. Once a zero
  // has ended the text, nothing can be.
  void finish() {
    if (!ended) drop_lone_surrogate();
  }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes an escaped string from line[*pos] up to the unescaped `terminator`, which is consumed.
// False when the line ends first.
bool decode_string(std::string_view line, std::size_t* pos, char terminator, std::string* out) {
  // Text is appended to `out`, so callers clear it first. On failure `*pos` is unchanged, but
  // `out` may already hold part of the string.
  text_builder text{out};
  std::size_t i = *pos;
  while (i < line.size() && line[i] != terminator) {
    // A backslash that is the last character of the line escapes nothing and is taken as itself.
    if (line[i] != '\\' || i + 1 >= line.size()) {
      text.put_raw(line[i++]);
      continue;
    }
    const char e = line[i + 1];
    // Both characters of the escape are consumed together, so an escaped terminator does not end
    // the string.
    i += 2;
    switch (e) {
      case 'n':
        text.put_unit('\n');
        break;
      case 'r':
        text.put_unit('\r');
        break;
      case 't':
        text.put_unit('\t');
        break;
      case 'a':
        text.put_unit('\a');
        break;
      case 'b':
        text.put_unit('\b');
        break;
      case 'e':
        text.put_unit(0x1B);
        break;
      case 'f':
        text.put_unit('\f');
        break;
      case 'v':
        text.put_unit('\v');
        break;
      case 'x': {
        std::uint32_t unit = 0;
        int digits = 0;
        // Takes as many hex digits as follow, up to four: \x41B is the single unit 0x41B, not 'A'
        // followed by 'B'.
        while (digits < 4 && i < line.size() && hex_value(line[i]) >= 0) {
          unit = unit * 16 + static_cast<std::uint32_t>(hex_value(line[i++]));
          ++digits;
        }
        if (digits == 0) {
          text.put_raw('x');
        } else {
          text.put_unit(unit);
        }
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          std::uint32_t unit = static_cast<std::uint32_t>(e - '0');
          // Octal escapes take at most three digits, so \101 is 'A', while \0 gives the zero unit
          // that ends the text. The scan still goes on to the terminator, so that `*pos` ends up
          // behind it.
          for (int digits = 1; digits < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7';
               ++digits) {
            unit = unit * 8 + static_cast<std::uint32_t>(line[i++] - '0');
          }
          text.put_unit(unit);
        } else {
          text.put_raw(e);  // \\, \", \[, \] and any other escaped character stand for themselves
        }
    }
  }
  if (i >= line.size()) return false;
  text.finish();
  *pos = i + 1;
  return true;
}

// Splits the file into lines, a CR before the LF dropped.
struct line_cursor {
  std::string_view text;
  std::size_t next = 0;

  // The lines are views into `text`, which must outlive them. A final LF does not produce an extra
  // empty line, and a last line without LF is still returned.
  bool get(std::string_view* line) {
    if (next >= text.size()) return false;
    std::size_t stop = text.find('\n', next);
    if (stop == std::string_view::npos) stop = text.size();
    *line = text.substr(next, stop - next);
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    next = stop + 1;
    return true;
  }
};

// The type in "str(N):" or "hex(N):" at line[*pos], or -1 when there is none.
long read_type(std::string_view line, std::size_t* pos) {
  long type = 0;
  std::size_t i = *pos;
  int digits = 0;
  // The number is hexadecimal and has at most eight digits; a ninth would stand where "):" is
  // required and give -1. On -1, `*pos` stays where it was.
  while (i < line.size() && hex_value(line[i]) >= 0 && digits < 8) {
    type = type * 16 + hex_value(line[i++]);
    ++digits;
  }
  if (digits == 0 || line.substr(i, 2) != "):") return -1;
  *pos = i + 2;
  return type;
}

// The bytes of a hex: list from line[pos] on, continued on the next lines after a final '\'.
void read_hex_bytes(std::string_view line, std::size_t pos, line_cursor* lines,
                    std::vector<unsigned char>* bytes) {
  for (;;) {
    std::size_t i = pos;
    while (i < line.size()) {
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == ',') {
        ++i;
      } else if (i + 1 < line.size() && hex_value(c) >= 0 && hex_value(line[i + 1]) >= 0) {
        bytes->push_back(static_cast<unsigned char>(hex_value(c) * 16 + hex_value(line[i + 1])));
        i += 2;
      } else {
        break;
      }
    }
    // Reading goes on only when the scan stopped at a backslash and another line exists. "41,00,\"
    // followed by "  42,00" gives the bytes 41 00 42 00. Any other character ends the list, and
    // the bytes so far are kept.
    if (i >= line.size() || line[i] != '\\' || !lines->get(&line)) return;
    pos = 0;
  }
}

constexpr long reg_sz = 1;

registry_lookup look_up_string(std::string_view file_text, std::string_view key_name,
                               std::string_view value_name, std::string* text) {
  line_cursor lines{file_text};
  std::string_view line;
  // Only the start of the line is compared, so text after the signature is accepted.
  if (!lines.get(&line) || line.substr(0, registry_signature.size()) != registry_signature) {
    return registry_lookup::not_a_registry;
  }
  bool key_seen = false;
  bool in_key = false;
  std::string name;
  while (lines.get(&line)) {
    if (!line.empty() && line[0] == '[') {
      // Leaving at the next key means that a later section with the same name is not looked at.
      if (in_key) break;  // the key's values have all been seen
      std::size_t pos = 1;
      name.clear();
      in_key = decode_string(line, &pos, ']', &name) && same_without_case(name, key_name);
      key_seen = key_seen || in_key;
      continue;
    }
    // Passes over whatever does not start with a quote, such as blank lines and the continuation
    // lines of another value's hex data.
    if (!in_key || line.empty() || line[0] != '"') continue;
    std::size_t pos = 1;
    name.clear();
    if (!decode_string(line, &pos, '"', &name) || !same_without_case(name, value_name)) continue;
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;

    // Stays -1 for forms not recognised below, "hex:" and "dword:" among them, so they end as
    // not_a_string.
    long type = -1;
    bool is_hex = false;
    if (line.substr(pos, 1) == "\"") {
      type = reg_sz;
    } else if (line.substr(pos, 4) == "str(") {
      pos += 4;
      type = read_type(line, &pos);
      // A type must be followed directly by the opening quote.
      if (line.substr(pos, 1) != "\"") type = -1;
    } else if (line.substr(pos, 4) == "hex(") {
      pos += 4;
      type = read_type(line, &pos);
      is_hex = true;
    }
    if (type != reg_sz) return registry_lookup::not_a_string;

    text->clear();
    if (is_hex) {
      // A REG_SZ whose data lacks its final zero is written as UTF-16LE bytes.
      std::vector<unsigned char> bytes;
      read_hex_bytes(line, pos, &lines, &bytes);
      text_builder builder{text};
      // Units are little-endian: bytes 41 04 give 0x0441. An odd last byte has no partner and is
      // left out.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        builder.put_unit(static_cast<std::uint32_t>(bytes[i] | (bytes[i + 1] << 8)));
      }
      builder.finish();
      return registry_lookup::found;
    }
    // Steps over the opening quote, where `pos` stands for both the plain and the str(1) form.
    ++pos;
    if (!decode_string(line, &pos, '"', text)) return registry_lookup::not_a_string;
    return registry_lookup::found;
  }
  return key_seen ? registry_lookup::no_value : registry_lookup::no_key;
}

}  // namespace

registry_lookup find_registry_string(std::string_view file_text, std::string_view key_name,
                                     std::string_view value_name, std::string* text) {
  return unless_out_of_memory(registry_lookup::out_of_memory, [&] {
    return look_up_string(file_text, key_name, value_name, text);
  });
}
