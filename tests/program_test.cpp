// The real trivelox executable, run as a user runs it, in good and hostile surroundings.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "expected_stream.h"

extern char** environ;

namespace {

// How standard error is set up for the child.
enum class Stderr { captured, closed, full_device, broken_pipe };

struct Outcome {
  int status = -1;  // exit status, or -1 when not a normal exit
  int signal = 0;   // the signal that ended it, if any
  std::string out;
  std::string err;
};

std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
  }
  return text;
}

Outcome run_trivelox(Stderr mode, std::vector<std::string> args = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
  int pipe_ends[2] = {-1, -1};
  switch (mode) {
    case Stderr::captured:
      posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
      break;
    case Stderr::closed:
      posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
      break;
    case Stderr::full_device:
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case Stderr::broken_pipe:
      EXPECT_EQ(pipe(pipe_ends), 0);
      close(pipe_ends[0]);  // the reader is gone before the first byte is written
      posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
      break;
  }
  // The child starts with broken pipes fatal, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // A cross build runs its programs under the emulator that runs the tests.
  const std::string emulator = TRIVELOX_EMULATOR;
  std::string program = TRIVELOX_PATH;
  std::vector<char*> argv;
  if (!emulator.empty()) {
    argv.push_back(const_cast<char*>(emulator.c_str()));
  }
  argv.push_back(program.data());
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  Outcome outcome;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  EXPECT_EQ(spawned, 0) << argv[0];
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
      outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      outcome.signal = WTERMSIG(status);
    }
  }
  if (pipe_ends[1] >= 0) {
    close(pipe_ends[1]);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  outcome.out = read_all(out);
  outcome.err = read_all(err);
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

// The whole stream: title, empty bar, 50 dots, result line; the rate in plain decimal digits.
void expect_a_whole_run(const Outcome& o, const char* what) {
  EXPECT_EQ(o.signal, 0) << what;
  EXPECT_EQ(o.status, 0) << what;
  EXPECT_EQ(o.out, "") << what << ": nothing goes to standard output";

  const std::string& head = trivelox::testing::stream_head;
  const std::string& tail = trivelox::testing::stream_tail;
  ASSERT_GT(o.err.size(), head.size() + tail.size()) << what << ":\n" << o.err;
  EXPECT_EQ(o.err.substr(0, head.size()), head) << what;
  EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail) << what;
  const std::string rate = o.err.substr(head.size(), o.err.size() - head.size() - tail.size());
  ASSERT_TRUE(rate.size() <= 9 && rate.find_first_not_of("0123456789") == std::string::npos &&
              (rate == "0" || rate[0] != '0'))
      << what << ": rate '" << rate << "'";
  EXPECT_LE(std::stoul(rate), 400000000ul) << what;
}

TEST(Program, WritesTitleBarAndRateToStandardErrorOnly) {
  expect_a_whole_run(run_trivelox(Stderr::captured), "no arguments");
}

TEST(Program, IgnoresItsArguments) {
  expect_a_whole_run(run_trivelox(Stderr::captured, {"--help", "-v", "frames=1"}), "arguments");
}

TEST(Program, CompletesWhenStandardErrorFails) {
  const struct {
    Stderr mode;
    const char* name;
  } cases[] = {
      {Stderr::closed, "standard error closed"},
      {Stderr::full_device, "standard error on a full device"},
      {Stderr::broken_pipe, "standard error a pipe without reader"},
  };
  for (const auto& c : cases) {
    const Outcome o = run_trivelox(c.mode);
    EXPECT_EQ(o.signal, 0) << c.name;
    EXPECT_EQ(o.status, 0) << c.name;
    EXPECT_EQ(o.out, "") << c.name;
  }
}

}  // namespace
