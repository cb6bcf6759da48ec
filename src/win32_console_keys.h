// Which console key events end a key wait on Windows, and how many codes a key press gives a
// program that reads the keyboard one code at a time.
//
// A key that types a character gives that one character. The keys without a character that
// still count as a key press (F1 to F12, the cursor and editing keys, also on the keypad with
// Num Lock off, and Shift, Ctrl or Alt combinations that type nothing) give two codes, a lead
// code (0 or 0xE0) and the key's scan code; the second one ends the next wait at once. Shift,
// Ctrl, Alt, the Windows keys and the lock keys alone give nothing, and neither does a key
// release or any event that is not a key.
#ifndef QUORVANE_WIN32_CONSOLE_KEYS_H_
#define QUORVANE_WIN32_CONSOLE_KEYS_H_

#include <windows.h>

/// How many codes a console input event, as ReadConsoleInputW gives it, gives: 0 (it does not
/// end a wait), 1 or 2.
int codes_of_key_event(const INPUT_RECORD& event);

/// Whether a console input event that ends a wait is a key that stops a program: Ctrl+C, as it
/// arrives in input mode 0, or Ctrl+Break.
bool is_stop_key_event(const INPUT_RECORD& event);

#endif  // QUORVANE_WIN32_CONSOLE_KEYS_H_
