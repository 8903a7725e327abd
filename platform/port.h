// What every port provides. A port is one folder under platform/, one per operating system
// (linux/, windows/, wasi/), and nothing outside it knows which system runs: each port defines
// these in its port.cpp and sha256.cpp, and gives the driver its clocks and console as
// `SystemHost` in its system_host.h (a `Host`), which its trivelox_main.cpp runs. The POSIX-like
// ports (linux/, wasi/) share that host and that program (posix_like/), each over its own system
// calls; a POSIX system's port (linux/) builds on what every POSIX system has (posix/), and gives
// its own machine facts and C library. platform/port.cmake picks the port. The hosted ports share
// their tools' words and standard error (tool_words.cpp). DOS (dos/) is freestanding: its port.cpp
// defines what its tools use of this, in its own words, and starts a tool's main itself.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trivelox::platform {

// Whether the host is freestanding (DOS): no C++ library is linked and nothing is allocated, and
// printing goes through the port's own formatter, which has no %g. There the tools write from
// fixed buffers, show arguments as they came (the console shows the code page's characters) and
// offer no readable trace. Its port's build defines TRIVELOX_FREESTANDING.
#if defined(TRIVELOX_FREESTANDING)
inline constexpr bool freestanding = true;
#else
inline constexpr bool freestanding = false;
#endif

// The benchmark program's start-up, before its clock's zero point: the floating-point unit first
// (reset_fpu), then whatever the host's standard error needs so that each print reaches the
// device unbuffered and no failed print ends the process.
void start_up() noexcept;

// Whether standard output is a terminal the user reads (on Windows a console; the null device
// and other character devices are not).
bool output_is_terminal() noexcept;

// Whether standard error is such a terminal, where a tool may show that it is working.
bool error_is_terminal() noexcept;

// The width of that terminal in columns, as it is now; 0 when it cannot be told.
int error_terminal_columns() noexcept;

// Puts standard output in binary mode, where the host has a text mode: every byte goes out as it
// is. False when it cannot. Without a standard output at all there is no mode to set, and that is
// no failure: the writes then fail, and the tool reports the loss as any other.
bool set_binary_output() noexcept;

// Opens every closed standard stream on the null device, so that no file opened later takes its
// place (a results file would receive the console output as well). Returns whether standard
// output was closed: all that is written there is lost.
bool hold_closed_standard_streams() noexcept;

// Readies a tool's process for its output: a write past a file-size limit fails ("File too
// large") instead of ending the process. Broken pipes keep the host's usual behaviour.
void prepare_tool_output() noexcept;

// Writes all `size` bytes to standard output: a partial write goes on with the rest, an
// interrupted one is retried, and an output that would block (a non-blocking pipe whose reader is
// slow) is waited on, as the benchmark waits on its console. `text` asks for the host's text mode
// (LF as CR LF on Windows; nothing to do on POSIX). Returns 0, or the cause of the failure as an
// errno value (describe it with std::strerror). When standard output is a regular file, a failed
// delivery is taken back from the file: it holds whole deliveries only.
int write_standard_output(const char* bytes, std::size_t size, bool text) noexcept;

// Runs `print`, gathering what it writes to the C library's standard output instead of writing it
// (the bench's library prints its help there), so that it can go out as the rest of standard
// output does. Where the host cannot gather it, it is written as usual and nothing is returned.
std::string gather_printed(void (*print)());

// Ends a tool's run with `status`: where the program's console window is its own (Windows, started
// from Explorer), it first says so and waits for a key, so that its words can be read. Elsewhere it
// returns at once.
int finish_tool(int status) noexcept;

// How a user of this host writes the binary trace somewhere and hashes it, for the message that
// refuses to write it to a terminal: "redirect standard output (trivelox-trace | sha256sum)".
const char* trace_redirect_hint() noexcept;

// Prints on standard error as std::vfprintf does to stderr: unbuffered, in the host's text mode,
// a failed print lost. On DOS through the port's formatter, from a buffer of 2 KiB.
void print_error(const char* format, std::va_list arguments) noexcept;

// How every tool of this host speaks to its user: what ends its lines, the printf formats of its
// messages on standard error, and the spellings of its options it takes.
struct ToolConventions {
  // What ends each line of its text output ("\n"; on DOS, whose handles take bytes as they are,
  // "\r\n").
  const char* newline;
  // A refused command line: the program, what is wrong, the argument, the program again.
  const char* usage_error;
  // Output that standard output did not take: the program, which output ("the trace"), and the
  // cause (std::strerror's text; empty on a freestanding host, which has none).
  const char* output_lost;
  // Whether each option is taken in upper case too ("--HELP" as "--help"; not mixed case).
  bool upper_case_options;
  // Whether "/?" asks for the help text, as "--help" does.
  bool slash_help;
};
const ToolConventions& tool_conventions() noexcept;

// The words of trivelox-trace, the trace program, on this host.
struct TraceWords {
  // Its name in its messages and its version line.
  const char* program;
  // The help text: a printf format of the whole run's known digest (%.*s), then the statuses
  // success, usage error, output lost and terminal refused (%d each).
  const char* help;
  // What follows the usage error's line: a summary of the command line, or nothing.
  const char* usage;
  // The refusal to write the binary trace to a terminal: a printf format of the program and
  // trace_redirect_hint().
  const char* terminal_refused;
};
const TraceWords& trace_words() noexcept;

// What a freestanding host (DOS) tells of its machine in the verifier's report: the processor (its
// CPUID vendor and family, or, without CPUID, which processor that leaves), and the memory manager
// the program runs under. Only a freestanding host's port defines it.
struct FreestandingMachine {
  char processor[64];
  const char* memory_manager;
};
FreestandingMachine freestanding_machine() noexcept;

// A freestanding host's finest steady clock, for the verifier's timed rounds: started before the
// first reading (the host may set a timer of its machine for it), stopped after the last (the
// timer put back as it was). Its count is steady from the start, `fine_clock_hertz` a second, and
// `fine_clock_name` says what it counts. Only a freestanding host's port defines them.
void start_fine_clock() noexcept;
std::uint64_t fine_clock_count() noexcept;
void stop_fine_clock() noexcept;
extern const double fine_clock_hertz;
extern const char* const fine_clock_name;

// The program's command-line arguments as UTF-8 text. Windows hands main its arguments in the
// ANSI code page, where a name it cannot spell is lost: there they are taken from the wide command
// line instead (argc updated; the storage lasts as long as the process). Elsewhere argv is
// returned as it came, its bytes as the user gave them.
char** utf8_arguments(int& argc, char** argv);

// The C library the programs run on, for reports: "glibc 2.36", "msvcrt (MinGW-w64 ...)".
std::string c_library_description();

using Digest = std::array<unsigned char, 32>;

// SHA-256 over a stream of bytes, from the host's maintained cryptography library (OpenSSL's
// libcrypto on POSIX, CNG on Windows); nothing else sees the library's headers. A target whose
// host has no such library to link takes the project's own instead (portable_sha256/, chosen by
// TRIVELOX_SHA256=portable); a build with neither has none (and then no verifier).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const unsigned char* bytes, std::size_t size);

  // The digest of everything since the last finish (or construction); starts afresh.
  Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace trivelox::platform
