// The wait for a key after the result, with scripted console services: only in a console window
// of the program's own (started from Explorer), only after the prompt, and never without end.
// Test label: port
#include "platform/windows/console_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/host.h"

namespace trivelox::platform {
namespace {

// What the services and the host were asked, in order: W a console write, D the typed input
// dropped, R a read of the input.
struct Log {
  std::string events;
  std::string console;
};

struct LoggingHost {
  Log* log;
  std::uint32_t hundredths_of_day() noexcept { return 0; }
  std::uint64_t steady_count() noexcept { return 0; }
  std::uint64_t steady_per_second() noexcept { return 1; }
  void write_console(const char* bytes, std::size_t size) noexcept {
    log->events += 'W';
    log->console.append(bytes, size);
  }
};
static_assert(Host<LoggingHost>);

HANDLE const console_input = reinterpret_cast<HANDLE>(std::intptr_t{0x44});
HANDLE const redirected_input = reinterpret_cast<HANDLE>(std::intptr_t{0x48});

struct ScriptedConsole {
  Log* log;
  DWORD processes;
  HANDLE standard_input;
  std::vector<ConsoleInput> reads;  // what each read gives, in turn
  std::size_t next = 0;

  DWORD console_processes() const noexcept { return processes; }
  HANDLE input() const noexcept { return standard_input; }
  bool is_console(HANDLE handle) const noexcept { return handle == console_input; }
  void discard_typed(HANDLE handle) noexcept {
    EXPECT_EQ(handle, console_input);
    log->events += 'D';
  }
  ConsoleInput read(HANDLE handle) noexcept {
    EXPECT_EQ(handle, console_input);
    log->events += 'R';
    if (next < reads.size()) {
      return reads[next++];
    }
    // A read beyond the script would wait for ever on a console: the case fails instead, and a
    // wait that reads on after a failed read ends the test at once rather than spinning.
    ADD_FAILURE() << "a read past the script";
    if (++past_script > 1) {
      std::fprintf(stderr, "the wait reads on after a failed read: it would never end\n");
      std::abort();
    }
    return ConsoleInput::failed;
  }
  int past_script = 0;
};

TEST(ConsoleWindow, WaitsForAKeyOnlyInAWindowOfItsOwn) {
  using enum ConsoleInput;
  struct Case {
    const char* situation;
    DWORD processes;
    HANDLE input;
    std::vector<ConsoleInput> reads;
    bool waits;
    const char* events;
  };
  const Case cases[] = {
      {"no console at all", 0, console_input, {}, false, ""},
      {"a command prompt's console", 2, console_input, {}, false, ""},
      {"a console shared by three", 3, console_input, {}, false, ""},
      {"its own window, input redirected", 1, redirected_input, {}, false, ""},
      {"from Explorer, a key", 1, console_input, {key_pressed}, true, "WDR"},
      {"from Explorer, a mouse move and a key release first",
       1,
       console_input,
       {other_event, other_event, key_pressed},
       true,
       "WDRRR"},
      {"from Explorer, the console gone", 1, console_input, {failed}, true, "WDR"},
  };
  for (const Case& c : cases) {
    Log log;
    LoggingHost host{&log};
    const bool waited =
        wait_for_key_in_own_window(host, ScriptedConsole{&log, c.processes, c.input, c.reads});
    EXPECT_EQ(waited, c.waits) << c.situation;
    EXPECT_EQ(log.events, c.events) << c.situation;
    EXPECT_EQ(log.console, c.waits ? "\r\nPress any key to close this window.\r\n" : "")
        << c.situation;
  }
}

TEST(ConsoleWindow, OnlyAKeyPressedEndsTheWait) {
  struct Case {
    const char* record;
    WORD type;
    BOOL key_down;
    ConsoleInput expected;
  };
  const Case cases[] = {
      {"a key pressed", KEY_EVENT, TRUE, ConsoleInput::key_pressed},
      {"a key released", KEY_EVENT, FALSE, ConsoleInput::other_event},
      {"the mouse", MOUSE_EVENT, TRUE, ConsoleInput::other_event},
      {"the focus", FOCUS_EVENT, TRUE, ConsoleInput::other_event},
      {"the window's size", WINDOW_BUFFER_SIZE_EVENT, TRUE, ConsoleInput::other_event},
  };
  for (const Case& c : cases) {
    INPUT_RECORD record{};
    record.EventType = c.type;
    // The union's first word is a key event's bKeyDown, and a mouse event's position: set for
    // every kind, so that only the kind tells them apart.
    record.Event.KeyEvent.bKeyDown = c.key_down;
    EXPECT_EQ(console_input_of(record), c.expected) << c.record;
  }
}

}  // namespace
}  // namespace trivelox::platform
