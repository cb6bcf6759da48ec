#include "win32_console_keys.h"

#include <gtest/gtest.h>

namespace {

INPUT_RECORD key(WORD virtual_key, wchar_t character, DWORD state = 0, bool down = true) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  event.Event.KeyEvent.uChar.UnicodeChar = character;
  event.Event.KeyEvent.dwControlKeyState = state;
  return event;
}

TEST(ConsoleKeys, TellWhichEventsEndAWaitAndHowManyCodesTheyGive) {
  const struct {
    const char* what;
    INPUT_RECORD event;
    int codes;
  } cases[] = {
      {"a letter", key('X', 'x'), 1},
      {"a letter with Shift", key('X', 'X', SHIFT_PRESSED), 1},
      {"Enter", key(VK_RETURN, '\r'), 1},
      {"Escape", key(VK_ESCAPE, 0x1B), 1},
      {"Ctrl+C, as mode 0 delivers it", key('C', 0x03, LEFT_CTRL_PRESSED), 1},
      {"a keypad digit with Num Lock on", key(VK_NUMPAD7, '7', NUMLOCK_ON), 1},
      {"a non-ASCII letter", key(VK_OEM_3, L'\u00f6'), 1},
      {"a CJK letter, whose low byte is zero", key('A', L'\u4e00'), 1},
      {"the letter's release", key('X', 'x', 0, false), 0},
      {"F1", key(VK_F1, 0), 2},
      {"F12", key(VK_F12, 0), 2},
      {"Shift+F5", key(VK_F5, 0, SHIFT_PRESSED), 2},
      {"Ctrl+Alt+F10", key(VK_F10, 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED), 2},
      {"Up", key(VK_UP, 0, ENHANCED_KEY), 2},
      {"Page Down", key(VK_NEXT, 0, ENHANCED_KEY), 2},
      {"Delete", key(VK_DELETE, 0, ENHANCED_KEY), 2},
      {"Insert", key(VK_INSERT, 0, ENHANCED_KEY), 2},
      {"keypad Home with Num Lock off", key(VK_HOME, 0), 2},
      {"keypad Left with Num Lock off", key(VK_LEFT, 0), 2},
      {"Ctrl+Right", key(VK_RIGHT, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), 2},
      {"Ctrl+2, which types nothing", key('2', 0, LEFT_CTRL_PRESSED), 2},
      {"Ctrl+Alt+Q, typing nothing", key('Q', 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED), 2},
      {"the release of F1", key(VK_F1, 0, 0, false), 0},
      {"Shift alone", key(VK_SHIFT, 0, SHIFT_PRESSED), 0},
      {"right Ctrl alone", key(VK_CONTROL, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), 0},
      {"Alt alone", key(VK_MENU, 0, LEFT_ALT_PRESSED), 0},
      {"Shift pressed while Ctrl is held", key(VK_SHIFT, 0, SHIFT_PRESSED | LEFT_CTRL_PRESSED), 0},
      {"AltGr, as Ctrl and Alt", key(VK_MENU, 0, LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), 0},
      {"the Windows key", key(VK_LWIN, 0, ENHANCED_KEY), 0},
      {"Caps Lock", key(VK_CAPITAL, 0, CAPSLOCK_ON), 0},
      {"Num Lock", key(VK_NUMLOCK, 0, NUMLOCK_ON | ENHANCED_KEY), 0},
      {"Scroll Lock", key(VK_SCROLL, 0, SCROLLLOCK_ON), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codes_of_key_event(c.event), c.codes);
  }
}

// The keys that stop a program on a console say no at a confirmation; every other key, Ctrl+Z
// among them (no stop key on a console), goes ahead, and so does the release of a stop key.
TEST(ConsoleKeys, TellTheKeysThatStopAProgram) {
  const struct {
    const char* what;
    INPUT_RECORD event;
    bool stops;
  } cases[] = {
      {"Ctrl+C, as mode 0 delivers it", key('C', 0x03, LEFT_CTRL_PRESSED), true},
      {"Ctrl+C with the right Ctrl key", key('C', 0x03, RIGHT_CTRL_PRESSED), true},
      {"Ctrl+Break, as a key event", key(VK_CANCEL, 0x03, LEFT_CTRL_PRESSED), true},
      {"Ctrl+Break typing nothing", key(VK_CANCEL, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), true},
      {"the release of Ctrl+C", key('C', 0x03, LEFT_CTRL_PRESSED, false), false},
      {"the letter c", key('C', 'c'), false},
      {"Ctrl+Z", key('Z', 0x1A, LEFT_CTRL_PRESSED), false},
      {"Ctrl+Backslash", key(VK_OEM_5, 0x1C, LEFT_CTRL_PRESSED), false},
      {"Ctrl alone", key(VK_CONTROL, 0, LEFT_CTRL_PRESSED), false},
      {"Escape", key(VK_ESCAPE, 0x1B), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_stop_key_event(c.event), c.stops);
  }
}

TEST(ConsoleKeys, EventsThatAreNoKeysNeverEndAWait) {
  INPUT_RECORD mouse{};
  mouse.EventType = MOUSE_EVENT;
  mouse.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  focus.Event.FocusEvent.bSetFocus = TRUE;
  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resize.Event.WindowBufferSizeEvent.dwSize = {80, 25};
  for (const INPUT_RECORD& event : {mouse, focus, resize}) {
    EXPECT_EQ(codes_of_key_event(event), 0) << "event type " << event.EventType;
  }
}

}  // namespace
