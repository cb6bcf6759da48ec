#include "win32_console_keys.h"

namespace {

bool is_modifier_or_lock(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// The keys that give two codes with or without a modifier. The keypad's digits and point arrive
// as these same virtual keys when Num Lock is off.
bool is_function_or_cursor_key(WORD key) {
  if (key >= VK_F1 && key <= VK_F12) return true;
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
      return true;
    default:
      return false;
  }
}

constexpr DWORD modifier_state =
    SHIFT_PRESSED | LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

}  // namespace

int codes_of_key_event(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT) return 0;
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  if (!key.bKeyDown) return 0;
  if (key.uChar.UnicodeChar != 0) return 1;
  if (is_modifier_or_lock(key.wVirtualKeyCode)) return 0;
  if (is_function_or_cursor_key(key.wVirtualKeyCode)) return 2;
  return (key.dwControlKeyState & modifier_state) != 0 ? 2 : 0;
}

bool is_stop_key_event(const INPUT_RECORD& event) {
  if (codes_of_key_event(event) == 0) return false;
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  return key.uChar.UnicodeChar == 0x03 || key.wVirtualKeyCode == VK_CANCEL;
}
