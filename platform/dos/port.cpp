// What a DOS tool's program has of platform/port.h, over the start-up's link to DOS, and its start
// as a C runtime's: trivelox_entry takes the words of the command tail in the PSP as argv, runs
// main, and ends the process with its status. DOS's handles take bytes as they are (no text mode
// to set; its tools' words end their lines CR LF), and its console is where its users read.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/port.h"

namespace trivelox::platform {

namespace {

dos::Link* link = nullptr;

// The trace's help text, every line within the console's 80 columns.
constexpr const char* trace_help =
    "Usage: TVTRACE [--frames A:B] > FILE\r\n"
    "       TVTRACE --help | --version\r\n"
    "\r\n"
    "Runs the Trivelox benchmark's workload (the same scene, frame loop and kernels,\r\n"
    "untimed) and writes, for each frame in order and each of its 2000 triangles in\r\n"
    "order, the triangle's work record after its pass: sx, sy of vertices 0, 1, 2;\r\n"
    "cx, cy, cz of vertices 0, 1, 2; u, v, w of vertices 0, 1, 2.\r\n"
    "\r\n"
    "Each record is 24 little-endian IEEE binary32 values (96 bytes), every NaN\r\n"
    "written as 0x7FC00000, on standard output, which must not be the console.\r\n"
    "Its SHA-256 over frames 0 to 1999 is\r\n"
    "%.*s.\r\n"
    "\r\n"
    "Options:\r\n"
    "  --frames A:B  only frames A to B-1 (0 <= A <= B <= 2000; default 0:2000)\r\n"
    "  --help        show this text (also -h, /?)\r\n"
    "  --version     show the version and the commit it was built from\r\n"
    "\r\n"
    "Exit status: %d when the whole trace was written, %d on a usage error, %d when\r\n"
    "standard output could not take it (a full disk), %d when standard output is\r\n"
    "the console.\r\n";

// What follows a usage error's line.
constexpr const char* trace_usage =
    "Usage: TVTRACE [--frames A:B]\r\n"
    "Writes the trace of frames A to B-1 (0 <= A <= B <= 2000; default 0:2000) to standard\r\n"
    "output, which must not be the console: 96 bytes for each triangle of each frame.\r\n";

}  // namespace

void prepare_tool_output() noexcept {}

bool output_is_terminal() noexcept {
  return dos::is_console(*link, 1);
}

bool set_binary_output() noexcept {
  return true;
}

int write_standard_output(const char* bytes, std::size_t size, bool) noexcept {
  return dos::write(*link, 1, bytes, size) ? 0 : EIO;
}

void print_error(const char* format, std::va_list arguments) noexcept {
  char text[2048];
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  if (length > 0) {
    (void)dos::write(*link, 2, text,
                     std::size_t(length) < sizeof text ? std::size_t(length) : sizeof text - 1);
  }
}

int finish_tool(int status) noexcept {
  return status;
}

const char* trace_redirect_hint() noexcept {
  return "redirect standard output (TVTRACE > T.BIN)";
}

// The tail's bytes are the arguments, as the user typed them.
char** utf8_arguments(int&, char** argv) {
  return argv;
}

namespace {

constexpr std::uint32_t ac_flag = 1u << 18;  // alignment check: a 486 or later can set it
constexpr std::uint32_t id_flag = 1u << 21;  // a processor that can set it has CPUID

// Whether `flag` of EFLAGS can be changed (it is put back as it was).
bool flag_changes(std::uint32_t flag) noexcept {
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  asm volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl %2, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      : "ri"(flag)
      : "cc");
  return ((before ^ after) & flag) != 0;
}

void cpuid(std::uint32_t leaf, std::uint32_t (&r)[4]) noexcept {
  asm volatile("cpuid" : "=a"(r[0]), "=b"(r[1]), "=c"(r[2]), "=d"(r[3]) : "a"(leaf), "c"(0));
}

}  // namespace

FreestandingMachine freestanding_machine() noexcept {
  FreestandingMachine machine{};
  if (!flag_changes(id_flag)) {
    std::snprintf(machine.processor, sizeof machine.processor, "%s",
                  flag_changes(ac_flag) ? "a 486 without CPUID" : "a 386 (no CPUID)");
  } else {
    std::uint32_t r[4];
    cpuid(0, r);
    char vendor[13];
    std::memcpy(vendor, &r[1], 4);
    std::memcpy(vendor + 4, &r[3], 4);
    std::memcpy(vendor + 8, &r[2], 4);
    vendor[12] = '\0';
    unsigned family = 0;
    unsigned model = 0;
    if (r[0] >= 1) {
      cpuid(1, r);
      family = r[0] >> 8 & 0xF;
      model = r[0] >> 4 & 0xF;
      if (family == 0xF) {
        family += r[0] >> 20 & 0xFF;
      }
      if (family >= 6) {
        model += (r[0] >> 16 & 0xF) << 4;
      }
    }
    std::snprintf(machine.processor, sizeof machine.processor, "%s family %u model %u (CPUID)",
                  vendor, family, model);
  }
  switch (dos::MemoryManager(link->manager)) {
    case dos::MemoryManager::vcpi:
      machine.memory_manager = "VCPI (EMM386 or the like)";
      break;
    case dos::MemoryManager::xms:
      machine.memory_manager = "XMS alone (HIMEM.SYS or the like), real mode";
      break;
    default:
      machine.memory_manager = "none, real mode";
      break;
  }
  return machine;
}

namespace {

dos::FineClock fine_clock;

}  // namespace

void start_fine_clock() noexcept {
  fine_clock.start();
}

std::uint64_t fine_clock_count() noexcept {
  return fine_clock.count();
}

void stop_fine_clock() noexcept {
  fine_clock.stop();
}

const double fine_clock_hertz = dos::timer_hertz;
const char* const fine_clock_name = "the 8254 timer's count within the BIOS's tick";

const ToolConventions& tool_conventions() noexcept {
  static constexpr ToolConventions conventions{
      .newline = "\r\n",
      .usage_error = "%s: %s %s\r\n",
      .output_lost = "%s: standard output could not take %s\r\n",
      .upper_case_options = true,
      .slash_help = true,
  };
  return conventions;
}

const TraceWords& trace_words() noexcept {
  static constexpr TraceWords words{
      .program = "TVTRACE",
      .help = trace_help,
      .usage = trace_usage,
      .terminal_refused = "%s: not writing the binary trace to the console; %s\r\n",
  };
  return words;
}

}  // namespace trivelox::platform

namespace {

// The words of the command tail (at most 126 characters, ended by a CR), each ended by a NUL,
// and argv over them, after an empty argv[0]: the program's name is not at hand.
char tail[128];
char empty_name[] = "";
char* arguments[66] = {empty_name};

int split_tail(const unsigned char* psp) noexcept {
  const std::size_t length = psp[0x80] < 127 ? psp[0x80] : 127;
  int count = 1;
  bool in_word = false;
  for (std::size_t i = 0; i < length && psp[0x81 + i] != '\r'; ++i) {
    const char c = char(psp[0x81 + i]);
    const bool blank = c == ' ' || c == '\t';
    tail[i] = blank ? '\0' : c;
    if (!blank && !in_word) {
      arguments[count++] = &tail[i];
    }
    in_word = !blank;
  }
  arguments[count] = nullptr;
  return count;
}

}  // namespace

// The tool's main, by the name the C runtime calls it by.
extern "C" int trivelox_tool_main(int argc, char** argv) __asm__("main");

extern "C" [[noreturn]] [[gnu::section(".text.trivelox_entry")]] void trivelox_entry(
    trivelox::dos::Link* link) {
  trivelox::platform::link = link;
  const int argc =
      split_tail(reinterpret_cast<const unsigned char*>(std::uintptr_t(link->psp) << 4));
  trivelox::dos::exit(*link, trivelox_tool_main(argc, arguments));
}
