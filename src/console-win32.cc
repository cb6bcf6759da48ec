// The console on Windows: the arguments read again as wide text, texts written as UTF-16 to a
// console, and the key wait on the console input device.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "out_of_memory.h"
#include "win32_console_keys.h"
#include "win32_wide_text.h"
#include "win32_wine_host.h"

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

// Whether the console was made by Wine for a program started from a Unix terminal. Its window is
// a hidden one for messages; a console window that Wine shows (wineconsole) has its own keyboard
// and screen, whatever the standard handles are.
bool wine_console_is_hidden() {
  if (!under_wine()) return false;
  const HWND window = GetConsoleWindow();
  if (window == nullptr) return true;
  // Loaded here alone, so that on Windows the tool never loads the window library.
  const HMODULE user32 = LoadLibraryW(L"user32.dll");
  if (user32 == nullptr) return false;
  const auto is_visible = reinterpret_cast<BOOL(WINAPI*)(HWND)>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "IsWindowVisible")));
  return is_visible != nullptr && is_visible(window) == FALSE;
}

// Whether the console has no keyboard: one that Wine made for a Unix terminal reads the terminal
// only through the program's standard input, when that is the terminal.
bool wine_console_without_keyboard() {
  return !answer_is_typed() && wine_console_is_hidden();
}

// Whether the console was made by Wine for a program started from a Unix terminal whose standard
// output and standard error both go elsewhere ("> out.txt 2>&1"): Wine then shows that console's
// screen nowhere (its conhost writes it to /dev/null), and a question written there is never
// seen. Wine shows it on the terminal when either of them is the terminal, and so the console.
bool wine_console_without_screen() {
  return wine_console_is_hidden() && !is_console(GetStdHandle(STD_OUTPUT_HANDLE)) &&
         !is_console(GetStdHandle(STD_ERROR_HANDLE));
}

// The console input, opened on the first wait; INVALID_HANDLE_VALUE when there is none, or when
// no key can come from it, or no question can be seen that asks for one.
HANDLE console_input() {
  static const HANDLE input =
      wine_console_without_keyboard() || wine_console_without_screen()
          ? INVALID_HANDLE_VALUE
          : CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
  return input;
}

// A key that gives two codes leaves its second one here for the next wait.
bool second_code_pending = false;

HANDLE console_output() {
  static const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  return output;
}

// Where a text for the player shows besides standard output.
enum class shown { unless_output_shows_it, also_beside_output };

// Shows `text` on the console unless standard output does (or, with also_beside_output, where a
// player answers, also then): the player at the keyboard learns what is asked, though the text
// went to a file or a pipe.
void show_on_console(std::string_view text, shown where = shown::unless_output_shows_it) {
  if (is_console(GetStdHandle(STD_OUTPUT_HANDLE)) &&
      !(where == shown::also_beside_output && answer_is_typed())) {
    return;
  }
  if (is_console(console_output())) write_to_console(console_output(), text);
}

// Set by the console's control handler when Ctrl+C or Ctrl+Break raise their event during a wait:
// Ctrl+Break raises it whatever the input mode, and another program may raise either.
HANDLE stop_event() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI take_stop_event(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  SetEvent(stop_event());
  return TRUE;
}

// Reads the console input `input`, in mode 0, up to the first event that ends a wait, or up to
// a stop event, which the handler takes meanwhile.
key_answer read_one_key(HANDLE input) {
  const HANDLE stop = stop_event();
  if (stop == nullptr || !SetConsoleCtrlHandler(take_stop_event, TRUE)) return key_answer::go_ahead;
  ResetEvent(stop);
  key_answer answer = key_answer::go_ahead;
  const HANDLE ready[] = {input, stop};
  INPUT_RECORD event;
  DWORD count = 0;
  while (WaitForMultipleObjects(2, ready, FALSE, INFINITE) == WAIT_OBJECT_0) {
    if (!ReadConsoleInputW(input, &event, 1, &count) || count != 1) break;
    const int codes = codes_of_key_event(event);
    if (codes == 0) continue;
    second_code_pending = codes == 2;
    if (is_stop_key_event(event)) answer = key_answer::stop;
    break;
  }
  if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) answer = key_answer::stop;
  SetConsoleCtrlHandler(take_stop_event, FALSE);
  return answer;
}

key_answer wait_at_console(std::string_view text, shown where) {
  std::fflush(stdout);
  // A pending second code is the rest of a key pressed at an earlier wait, not typed ahead.
  if (second_code_pending) {
    second_code_pending = false;
    return key_answer::go_ahead;
  }
  const HANDLE input = console_input();
  if (input == INVALID_HANDLE_VALUE) return key_answer::go_ahead;
  FlushConsoleInputBuffer(input);
  show_on_console(text, where);
  DWORD saved = 0;
  if (!GetConsoleMode(input, &saved) || !SetConsoleMode(input, 0)) return key_answer::go_ahead;
  const key_answer answer = read_one_key(input);
  SetConsoleMode(input, saved);
  return answer;
}

}  // namespace

key_answer wait_for_key(std::string_view prompt) {
  return wait_at_console(prompt, shown::also_beside_output);
}

key_answer wait_for_answer(std::string_view question) {
  return wait_at_console(question, shown::unless_output_shows_it);
}

void tell_at_keyboard(std::string_view text) {
  print_text(text);
  show_on_console(text);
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
