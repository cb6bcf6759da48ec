// Texts between the tool's UTF-8 and the UTF-16 of the Windows wide calls, for the Windows side
// of the platform layer (files, console, where the game is).
//
// Only the wide calls are used there: the ANSI ones see names through the system's ANSI code page,
// which lacks most of the world's letters (a Cyrillic user name on a Western Windows turns into
// question marks), and stop at MAX_PATH characters. The rest of the tool holds its paths and texts
// in UTF-8; they become UTF-16 only at the system call.
#ifndef QUORVANE_WIN32_WIDE_TEXT_H_
#define QUORVANE_WIN32_WIDE_TEXT_H_

#include <windows.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

/// `text` in UTF-16. With MB_ERR_INVALID_CHARS in `flags` a text that is no valid UTF-8 is
/// refused; without it, each broken sequence becomes U+FFFD. False, with the system's error code
/// set (ERROR_NOT_ENOUGH_MEMORY when memory runs out), when it is refused.
bool to_utf16(std::string_view text, DWORD flags, std::wstring* wide);

/// `wide` in UTF-8. With WC_ERR_INVALID_CHARS in `flags` a lone surrogate, which UTF-8 has no form
/// for, is refused; without it, it becomes U+FFFD. False, with the system's error code set, when
/// it is refused or memory runs out.
bool to_utf8(std::wstring_view wide, DWORD flags, std::string* text);

/// Sets `message` to the system's own wording of the error `error`, in the system's language and
/// in UTF-8, without its final period and line end; "error <number>" when it has none. False when
/// memory runs out.
bool system_message(DWORD error, std::string* message);

/// An ASCII name, as the wide calls take it.
template <std::size_t size>
constexpr std::array<wchar_t, size> widened(const char (&ascii)[size]) {
  std::array<wchar_t, size> wide{};
  for (std::size_t i = 0; i < size; ++i) wide[i] = static_cast<wchar_t>(ascii[i]);
  return wide;
}

#endif  // QUORVANE_WIN32_WIDE_TEXT_H_
