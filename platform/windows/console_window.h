// The console window of a program started from Explorer: it belongs to the program alone and
// closes when the program ends, so the result would vanish before anyone read it.
#pragma once

#include <windows.h>

#include "driver/console.h"
#include "driver/host.h"

namespace trivelox::platform {

// What one read of the console's input gave.
enum class ConsoleInput { key_pressed, other_event, failed };

// What one input record is to the wait: a key pressed ends it; a key released (the release of
// the key that started the program, say), the mouse, the window's focus or size go on.
inline ConsoleInput console_input_of(const INPUT_RECORD& record) noexcept {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown
             ? ConsoleInput::key_pressed
             : ConsoleInput::other_event;
}

// The system services the wait goes through; the tests put their own in their place.
struct ConsoleWindowCalls {
  // How many processes the console has (0: there is none).
  static DWORD console_processes() noexcept {
    DWORD ids[2];
    return GetConsoleProcessList(ids, 2);
  }
  static HANDLE input() noexcept { return GetStdHandle(STD_INPUT_HANDLE); }
  static bool is_console(HANDLE handle) noexcept {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
  }
  // Drops what was typed during the run, so that only a key pressed after the result counts.
  static void discard_typed(HANDLE handle) noexcept { FlushConsoleInputBuffer(handle); }
  static ConsoleInput read(HANDLE handle) noexcept {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(handle, &record, 1, &count) || count == 0) {
      return ConsoleInput::failed;
    }
    return console_input_of(record);
  }
};

// Whether the program's console window is its own: the console has this process alone (Explorer
// made it for the program; a command prompt's console also has the shell) and the standard input
// reads it (not a redirection, which nobody types into).
template <class Calls>
bool console_window_is_own(Calls& calls) noexcept {
  return calls.console_processes() == 1 && calls.is_console(calls.input());
}

// After the result: in a console window of the program's own, says so and waits for a key (a
// failed read of the console ends the wait). From a command prompt, a redirection or without a
// console it returns at once. Returns whether it waited.
template <Host H, class Calls = ConsoleWindowCalls>
bool wait_for_key_in_own_window(H& host, Calls calls = {}) noexcept {
  if (!console_window_is_own(calls)) {
    return false;
  }
  const HANDLE input = calls.input();
  print(host, "\nPress any key to close this window.\n");
  calls.discard_typed(input);
  while (calls.read(input) == ConsoleInput::other_event) {
  }
  return true;
}

}  // namespace trivelox::platform
