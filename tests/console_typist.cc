// A typist on the console of a program under Wine, for the key waits' tests: runs the program
// given on its command line in its own console, and each time the file named by its first
// argument appears, deletes it and presses Ctrl+C on that console by writing the key's events into
// the console input, as a keyboard would. A terminal cannot do that under Wine, which turns the
// terminal's Ctrl+C into a signal. Ends with the program's exit status.
#include <windows.h>

#include <string>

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
  while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    if (GetFileAttributesA(trigger) == INVALID_FILE_ATTRIBUTES || !DeleteFileA(trigger)) continue;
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
