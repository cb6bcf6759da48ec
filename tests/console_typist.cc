// A typist on the console of a program under Wine, for the key waits' tests: runs the program
// given on its command line in its own console, and each time the file named by its first
// argument appears, deletes it and presses Ctrl+C on that console by writing the key's events into
// the console input, as a keyboard would. A terminal cannot do that under Wine, which turns the
// terminal's Ctrl+C into a signal. When the file holds "event", it raises the console's control
// event instead, as Ctrl+Break does on Windows whatever the input mode (Wine raises no
// CTRL_BREAK_EVENT, only CTRL_C_EVENT, which a program's handler meets the same way): the event
// goes to every program on the console, the typist too, which takes it and goes on. It also reads
// the console's screen for the tests that check what the player sees: each time that file's name
// with ".screen" appears, it deletes it and writes the screen's text to the name with ".shown", in
// UTF-8, each row without its trailing blanks and with a line feed, the blank rows after the last
// text left out; the file appears complete, under its name at once. Ends with the program's exit
// status.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// One key event of Ctrl+C: the C key, with the left Ctrl key held.
INPUT_RECORD ctrl_c(bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = 'C';
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW('C', MAPVK_VK_TO_VSC));
  record.Event.KeyEvent.uChar.UnicodeChar = 0x03;
  record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  return record;
}

BOOL WINAPI take_control_event(DWORD) {
  return TRUE;
}

// The text of the console's screen, as the header above describes it.
std::string screen_text() {
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) {
    return "(no console screen)\n";
  }
  std::string text;
  std::size_t text_end = 0;
  std::vector<wchar_t> row(static_cast<std::size_t>(info.dwSize.X));
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD got = 0;
    if (!ReadConsoleOutputCharacterW(output, row.data(), static_cast<DWORD>(row.size()), {0, y},
                                     &got)) {
      break;
    }
    while (got > 0 && row[got - 1] == L' ') --got;
    char bytes[4096];
    const int length = WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(got), bytes,
                                           sizeof bytes, nullptr, nullptr);
    text.append(bytes, length > 0 ? static_cast<std::size_t>(length) : 0);
    text += '\n';
    if (got > 0) text_end = text.size();
  }
  CloseHandle(output);
  return text.substr(0, text_end);
}

void write_screen(const std::string& shown) {
  const std::string text = screen_text();
  const std::string partial = shown + ".part";
  const HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExA(partial.c_str(), shown.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

// The arguments are ASCII, with no quotes in them: each is quoted as it is.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* trigger = argv[1];
  std::string command;
  for (int i = 2; i < argc; ++i) command += std::string(i > 2 ? " \"" : "\"") + argv[i] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 3;
  }
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  SetConsoleCtrlHandler(take_control_event, TRUE);
  const std::string screen_request = std::string(trigger) + ".screen";
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    if (GetFileAttributesA(screen_request.c_str()) != INVALID_FILE_ATTRIBUTES &&
        DeleteFileA(screen_request.c_str())) {
      write_screen(std::string(trigger) + ".shown");
    }
    if (GetFileAttributesA(trigger) == INVALID_FILE_ATTRIBUTES) continue;
    char content[8] = {};
    DWORD got = 0;
    const HANDLE file = CreateFileA(trigger, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ReadFile(file, content, sizeof content - 1, &got, nullptr);
      CloseHandle(file);
    }
    if (!DeleteFileA(trigger)) continue;
    if (std::string(content, got) == "event") {
      if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) TerminateProcess(process.hProcess, 5);
      continue;
    }
    const INPUT_RECORD press[] = {ctrl_c(true), ctrl_c(false)};
    DWORD written = 0;
    if (input == INVALID_HANDLE_VALUE || !WriteConsoleInputW(input, press, 2, &written)) {
      TerminateProcess(process.hProcess, 4);
    }
  }
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
