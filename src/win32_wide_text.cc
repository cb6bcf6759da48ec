#include "win32_wide_text.h"

#include <climits>

#include "out_of_memory.h"

namespace {

// Runs one of the system's text conversions, which tell the length of their result when given no
// room for it: `convert(into, room)` converts the text's `size` units into `into`.
template <typename Text, typename Convert>
bool convert_text(std::size_t size, Text* result, Convert convert) {
  result->clear();
  if (size == 0) return true;
  if (size > INT_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const int length = convert(nullptr, 0);
  if (length == 0) return false;
  if (!unless_out_of_memory(false, [&] {
        result->resize(static_cast<std::size_t>(length));
        return true;
      })) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return convert(result->data(), length) == length;
}

}  // namespace

bool to_utf16(std::string_view text, DWORD flags, std::wstring* wide) {
  return convert_text(text.size(), wide, [&](wchar_t* into, int room) {
    return MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), into,
                               room);
  });
}

bool to_utf8(std::wstring_view wide, DWORD flags, std::string* text) {
  return convert_text(wide.size(), text, [&](char* into, int room) {
    return WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), into,
                               room, nullptr, nullptr);
  });
}

bool system_message(DWORD error, std::string* message) {
  wchar_t text[256] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text / sizeof text[0], nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L' ' || text[length - 1] == L'.')) {
    text[--length] = L'\0';
  }
  if (length != 0 && to_utf8(std::wstring_view(text, length), WC_ERR_INVALID_CHARS, message)) {
    return true;
  }
  return unless_out_of_memory(false, [&] {
    *message = "error " + std::to_string(error);
    return true;
  });
}
