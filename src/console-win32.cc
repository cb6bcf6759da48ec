// The console on Windows: the arguments read again as wide text, texts written as UTF-16 to a
// console, and the key wait on the console input device.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "console_keys-win32.h"
#include "out_of_memory.h"
#include "wide_text-win32.h"
#include "wine_host-win32.h"

void set_up_process() {}

// The C runtime's own split of the command line into wide arguments, by the rules by which it
// splits `argv`; its startup code calls it for a program whose entry point is wmain.
struct quorvane_startup_info {
  int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expand_wildcards, quorvane_startup_info* info);

const char* const* arguments_in_utf8(int* argc, char** argv) {
  static std::vector<std::string> texts;
  static std::vector<const char*> arguments;
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  quorvane_startup_info info{};
  // No wildcards expanded, as the startup expands none in `argv`.
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) < 0 || wide == nullptr) return argv;
  const bool converted = unless_out_of_memory(false, [&] {
    texts.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      // A lone surrogate, which UTF-8 has no form for, becomes U+FFFD: such an argument is no
      // profile number or known option anyway, and shows as what it is when refused.
      if (!to_utf8(wide[i], 0, &texts[static_cast<std::size_t>(i)])) return false;
    }
    for (const std::string& text : texts) arguments.push_back(text.c_str());
    arguments.push_back(nullptr);
    return true;
  });
  if (!converted) return argv;
  *argc = count;
  return arguments.data();
}

namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Writes `text` to the console `output` as UTF-16, which a console shows as it is, whatever its
// code page; false, with nothing written, when the text cannot be made UTF-16.
bool write_to_console(HANDLE output, std::string_view text) {
  std::wstring wide;
  if (!to_utf16(text, 0, &wide)) return false;
  // In pieces that older consoles take whole, never splitting a surrogate pair.
  constexpr std::size_t piece = 8192;
  for (std::size_t begin = 0; begin < wide.size();) {
    std::size_t end = wide.size() - begin > piece ? begin + piece : wide.size();
    if (end < wide.size() && IS_HIGH_SURROGATE(wide[end - 1])) --end;
    DWORD written = 0;
    if (!WriteConsoleW(output, wide.data() + begin, static_cast<DWORD>(end - begin), &written,
                       nullptr) ||
        written == 0) {
      return true;
    }
    begin += written;
  }
  return true;
}

}  // namespace

void print_text(std::string_view text, std::FILE* stream) {
  std::fflush(stream);
  const HANDLE output = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  // A file or a pipe gets the bytes.
  if (!is_console(output) || !write_to_console(output, text)) {
    std::fwrite(text.data(), 1, text.size(), stream);
  }
}

int write_error() {
  // The C library keeps the system's code of the failure it mapped last; a closed pipe is one of
  // the codes it maps to no better than EINVAL: ERROR_NO_DATA on Windows, ERROR_PIPE_NOT_CONNECTED
  // under Wine.
  const unsigned long code = _doserrno;
  if (errno == EINVAL &&
      (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED)) {
    return EPIPE;
  }
  return errno;
}

void fail_writes_to_closed_pipes() {}

namespace {

// Whether the console was made by Wine for a program started from a Unix terminal, and has no
// keyboard: such a console reads the terminal only through the program's standard input, when
// that is the terminal. Its window is a hidden one for messages; a console window that Wine
// shows (wineconsole) has its own keyboard, whatever standard input is.
bool wine_console_without_keyboard() {
  if (!under_wine() || answer_is_typed()) return false;
  const HWND window = GetConsoleWindow();
  if (window == nullptr) return true;
  // Loaded here alone, so that on Windows the tool never loads the window library.
  const HMODULE user32 = LoadLibraryW(L"user32.dll");
  if (user32 == nullptr) return false;
  const auto is_visible = reinterpret_cast<BOOL(WINAPI*)(HWND)>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "IsWindowVisible")));
  return is_visible != nullptr && is_visible(window) == FALSE;
}

// The console input, opened on the first wait; INVALID_HANDLE_VALUE when there is none, or when
// no key can come from it.
HANDLE console_input() {
  static const HANDLE input =
      wine_console_without_keyboard()
          ? INVALID_HANDLE_VALUE
          : CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
  return input;
}

// A key that gives two codes leaves its second one here for the next wait.
bool second_code_pending = false;

// Shows `question` on the console unless standard output does: the player at the keyboard learns
// what is asked, though the text went to a file or a pipe.
void show_on_console(std::string_view question) {
  if (is_console(GetStdHandle(STD_OUTPUT_HANDLE))) return;
  static const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (is_console(output)) write_to_console(output, question);
}

}  // namespace

void wait_for_key(std::string_view prompt) {
  std::fflush(stdout);
  if (second_code_pending) {
    second_code_pending = false;
    return;
  }
  const HANDLE input = console_input();
  if (input == INVALID_HANDLE_VALUE) return;
  show_on_console(prompt);
  DWORD saved = 0;
  if (!GetConsoleMode(input, &saved) || !SetConsoleMode(input, 0)) return;
  INPUT_RECORD event;
  DWORD count = 0;
  while (ReadConsoleInputW(input, &event, 1, &count) && count == 1) {
    const int codes = codes_of_key_event(event);
    if (codes == 0) continue;
    second_code_pending = codes == 2;
    break;
  }
  SetConsoleMode(input, saved);
}

void wait_for_new_key(std::string_view prompt) {
  // A pending second code is the rest of a key pressed at an earlier wait, not typed ahead.
  if (!second_code_pending && console_input() != INVALID_HANDLE_VALUE) {
    FlushConsoleInputBuffer(console_input());
  }
  wait_for_key(prompt);
}

bool answer_is_typed() {
  return is_console(GetStdHandle(STD_INPUT_HANDLE));
}

void show_question(std::string_view question) {
  print_text(question);
  if (answer_is_typed()) show_on_console(question);
}

void show_on_screen(std::string_view text) {
  if (!answer_is_typed()) return;
  std::fflush(stdout);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_console(output) || !write_to_console(output, text)) show_on_console(text);
}
