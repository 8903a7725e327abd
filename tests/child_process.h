// Runs a program of this build as a child process, as a user would, with its standard streams in
// the surroundings a test asks for. Each host has its own implementation of run_program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace trivelox::testing {

// Where one of the child's standard output streams goes.
enum class Sink {
  captured,     // a temporary file, read back afterwards
  closed,       // the descriptor is closed before the program starts
  full_device,  // a device on which every write fails for want of space
  broken_pipe,  // a pipe whose reader is gone before the first byte
  terminal,     // a pseudo-terminal in raw mode; what arrives on it is captured, byte for byte
  // A non-blocking pipe, full before the program starts, that a slow reader drains: captured,
  // with the filler taken off. Its first writes fail with EAGAIN until the reader makes room.
  slow_nonblocking_pipe,
};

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

// `program` is a path to a program of this build; a cross build runs it under its emulator.
Outcome run_program(const std::string& program, const ChildRun& run);

}  // namespace trivelox::testing
