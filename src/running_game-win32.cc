// The running game on Windows: a snapshot of the session's processes.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <memory>

#include "out_of_memory.h"
#include "running_game.h"

namespace {

// Puts `wide` into `name` when every character of it is ASCII, as every name of game_executables
// is; false otherwise.
bool ascii_name(const wchar_t* wide, std::string* name) {
  name->clear();
  for (; *wide != L'\0'; ++wide) {
    if (*wide > 0x7F) return false;
    name->push_back(static_cast<char>(*wide));
  }
  return true;
}

// Another user's session has documents of its own. A process whose session cannot be told
// counts, as does every one when the run's own session cannot be told.
bool in_session(DWORD process, bool session_known, DWORD own_session) {
  DWORD session = 0;
  return !session_known || ProcessIdToSessionId(process, &session) == 0 || session == own_session;
}

struct close_handle {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

}  // namespace

namespace {

running_game look_for_game() {
  const HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (taken == INVALID_HANDLE_VALUE) return {};
  const std::unique_ptr<void, close_handle> snapshot(taken);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD own_session = 0;
  const bool session_known = ProcessIdToSessionId(GetCurrentProcessId(), &own_session) != 0;
  std::string name;
  for (BOOL more = Process32FirstW(taken, &entry); more; more = Process32NextW(taken, &entry)) {
    if (ascii_name(entry.szExeFile, &name) && is_game_executable(name) &&
        in_session(entry.th32ProcessID, session_known, own_session)) {
      return {running_game::look::running, game_process{name, entry.th32ProcessID}};
    }
  }
  return {};
}

}  // namespace

running_game find_game_process(const game_drives&, const std::string&) {
  return unless_out_of_memory(running_game{running_game::look::out_of_memory, {}}, look_for_game);
}
