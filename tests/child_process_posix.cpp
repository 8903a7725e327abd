// Child processes on a POSIX host, through posix_spawn.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "child_process.h"
#include "pipe_reader_posix.h"

extern char** environ;

namespace trivelox::testing {
namespace {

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

// One of the child's streams: how it is set up, and what it received.
class Stream {
 public:
  Stream(posix_spawn_file_actions_t& actions, int fd, Sink sink) : sink_(sink) {
    switch (sink) {
      case Sink::captured:
        capture_ = std::tmpfile();
        posix_spawn_file_actions_adddup2(&actions, fileno(capture_), fd);
        break;
      case Sink::closed:
        posix_spawn_file_actions_addclose(&actions, fd);
        break;
      case Sink::full_device:
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/full", O_WRONLY, 0);
        break;
      case Sink::broken_pipe: {
        int ends[2] = {-1, -1};
        if (pipe(ends) == 0) {
          close(ends[0]);  // the reader is gone before the first byte is written
          posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
          pipe_end_ = ends[1];
        }
        break;
      }
      case Sink::slow_nonblocking_pipe:
        reader_ = std::make_unique<PipeReader>(PipeReader::Pace::full_then_slow);
        posix_spawn_file_actions_adddup2(&actions, reader_->write_end(), fd);
        break;
    }
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (capture_) {
      std::fclose(capture_);
    }
    if (pipe_end_ >= 0) {
      close(pipe_end_);
    }
  }

  // Once the child has ended.
  std::string received() {
    if (sink_ == Sink::captured) {
      return read_all(capture_);
    }
    return reader_ ? reader_->finish() : std::string();
  }

 private:
  Sink sink_;
  std::FILE* capture_ = nullptr;
  int pipe_end_ = -1;
  std::unique_ptr<PipeReader> reader_;
};

std::chrono::nanoseconds duration(timeval t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

}  // namespace

Outcome run_program(const std::string& program, const ChildRun& run) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  Stream out(actions, STDOUT_FILENO, run.out);
  Stream err(actions, STDERR_FILENO, run.err);

  // The child starts with broken pipes fatal, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // A cross build runs its programs under the emulator that runs the tests.
  std::string emulator = TRIVELOX_EMULATOR;
  std::string path = program;
  std::vector<std::string> args = run.args;
  std::vector<char*> argv;
  if (!emulator.empty()) {
    argv.push_back(emulator.data());
  }
  argv.push_back(path.data());
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  Outcome outcome;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    outcome.elapsed = std::chrono::steady_clock::now() - start;
    outcome.cpu = duration(usage.ru_utime) + duration(usage.ru_stime);
    if (WIFEXITED(status)) {
      outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      outcome.signal = WTERMSIG(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  outcome.out = out.received();
  outcome.err = err.received();
  return outcome;
}

}  // namespace trivelox::testing
