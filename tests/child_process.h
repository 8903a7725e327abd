// Runs a program of this build as a child process, as a user would, with its standard streams in
// the surroundings a test asks for. Each host has its own implementation of run_program.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace trivelox::testing {

// Where one of the child's standard output streams goes.
enum class Sink {
  captured,     // a temporary file, read back afterwards
  closed,       // the descriptor is closed before the program starts
  full_device,  // a device on which every write fails for want of space
  broken_pipe,  // a pipe whose reader is gone before the first byte (see broken_pipe_signal)
  terminal,     // a pseudo-terminal in raw mode; what arrives on it is captured, byte for byte
  // A non-blocking pipe, full before the program starts, that a slow reader drains: captured,
  // with the filler taken off. Its first writes take nothing (EAGAIN, or a write of no bytes)
  // until the reader makes room.
  slow_nonblocking_pipe,
};

// Why this host cannot put a child's stream in `sink`, for a test to skip with; empty when it can.
// run_program starts no child with a sink its host lacks.
std::string host_lacks(Sink sink);

// The signal with which this host ends a program that writes to a pipe without reader (SIGPIPE),
// or 0 where it has no such signal and the write only fails (Windows).
int broken_pipe_signal();

// The bytes that a program of this host writes for `text` to a C stream in text mode: on Windows
// each LF goes out as CR LF.
std::string text_stream(std::string_view text);

struct ChildRun {
  std::vector<std::string> args;
  Sink out = Sink::captured;
  Sink err = Sink::captured;
};

struct Outcome {
  int status = -1;  // exit status, or -1 when not a normal exit
  int signal = 0;   // the signal that ended it, if any
  std::string out;  // what a captured stream received
  std::string err;
  std::chrono::nanoseconds elapsed{};  // from start to exit, on a steady clock
  std::chrono::nanoseconds cpu{};      // the child's processor time, user and system
};

// Sets the variable `name` of this process's environment, which a child inherits, to `value`;
// removes it for nullptr.
void set_environment(const std::string& name, const char* value);

// `program` is a path to a program of this build; a cross build runs it under its emulator.
Outcome run_program(const std::string& program, const ChildRun& run);

}  // namespace trivelox::testing
