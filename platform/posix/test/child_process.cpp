// Child processes on a POSIX system, through posix_spawn.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "child_process.h"
#include "host_pipe.h"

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

// A pseudo-terminal in raw mode for one of the child's streams. A thread copies what arrives on
// the master side into the capture file (so the child never blocks on a full terminal) until
// every descriptor of the slave side is closed: the child's at its end, the parent's after it.
class Terminal {
 public:
  explicit Terminal(std::FILE* capture) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return;
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave_ < 0 || tcgetattr(slave_, &mode) != 0) {
      return;
    }
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
    reader_ = std::thread([this, capture] {
      char buffer[4096];
      ssize_t n = 0;
      while ((n = read(master_, buffer, sizeof buffer)) > 0) {
        std::fwrite(buffer, 1, std::size_t(n), capture);
      }
    });
  }
  ~Terminal() {
    if (reader_.joinable()) {
      reader_.join();
    }
    if (master_ >= 0) {
      close(master_);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
};

// The file-size limit of a child with a stream past_size_limit.
constexpr long size_limit = 1 << 16;

// What a captured stream received, without the filler of a stream past the size limit.
std::string received(std::FILE* file, Sink sink) {
  const std::string all = read_all(file);
  const std::size_t filler = sink == Sink::past_size_limit ? size_limit - size_limit_room : 0;
  return all.substr(std::min(filler, all.size()));
}

// The lowest descriptor that the child starts without: the standard streams and whatever this
// process holds open without FD_CLOEXEC come before it.
rlim_t first_free_descriptor() {
  int fd = STDERR_FILENO + 1;
  for (int flags = fcntl(fd, F_GETFD); flags != -1 && (flags & FD_CLOEXEC) == 0;
       flags = fcntl(fd, F_GETFD)) {
    ++fd;
  }
  return rlim_t(fd);
}

// A resource limit for a child, in force from its creation: this process's own soft limit is
// lowered for the moment of the spawn (nothing here writes or opens meanwhile) and put back
// after it. A limit of 0 changes nothing.
class ChildLimit {
 public:
  ChildLimit(int resource, rlim_t limit) : resource_(resource) {
    if (limit != 0 && getrlimit(resource, &saved_) == 0) {
      rlimit lowered = saved_;
      lowered.rlim_cur = limit;
      active_ = setrlimit(resource, &lowered) == 0;
    }
  }
  ~ChildLimit() {
    if (active_) {
      setrlimit(resource_, &saved_);
    }
  }
  ChildLimit(const ChildLimit&) = delete;
  ChildLimit& operator=(const ChildLimit&) = delete;

 private:
  int resource_;
  rlimit saved_{};
  bool active_ = false;
};

// Sets up descriptor `fd` of the child as `sink` says; returns the write end of a pipe, or the
// slave side of a terminal, to close in the parent afterwards, or -1.
int arrange(posix_spawn_file_actions_t& actions, int fd, Sink sink, std::FILE* capture,
            std::unique_ptr<Terminal>& terminal, std::unique_ptr<PipeReader>& reader) {
  switch (sink) {
    case Sink::captured:
      posix_spawn_file_actions_adddup2(&actions, fileno(capture), fd);
      return -1;
    case Sink::closed:
      posix_spawn_file_actions_addclose(&actions, fd);
      return -1;
    case Sink::full_device:
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/full", O_WRONLY, 0);
      return -1;
    case Sink::broken_pipe: {
      int ends[2] = {-1, -1};
      if (pipe(ends) != 0) {
        return -1;
      }
      close(ends[0]);  // the reader is gone before the first byte is written
      posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
      return ends[1];
    }
    case Sink::terminal:
      terminal = std::make_unique<Terminal>(capture);
      if (terminal->slave() >= 0) {
        posix_spawn_file_actions_adddup2(&actions, terminal->slave(), fd);
      }
      return terminal->slave();
    case Sink::past_size_limit:
      // Filler up to the room before the limit; the child writes on from there.
      for (long i = 0; i < size_limit - size_limit_room; ++i) {
        std::fputc('#', capture);
      }
      std::fflush(capture);
      posix_spawn_file_actions_adddup2(&actions, fileno(capture), fd);
      return -1;
    case Sink::slow_nonblocking_pipe:
      reader = std::make_unique<PipeReader>(PipeReader::Pace::full_then_slow);
      posix_spawn_file_actions_adddup2(&actions, reader->write_end(), fd);
      return -1;  // the reader closes its write end when it finishes
  }
  return -1;
}

std::chrono::nanoseconds duration(timeval t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

}  // namespace

void set_environment(const std::string& name, const char* value) {
  if (value) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}

// Every sink, a pseudo-terminal and a non-blocking pipe included, where the system has a full
// device (Linux and the BSDs have /dev/full; POSIX names none).
std::string host_lacks(Sink sink) {
  if (sink == Sink::full_device && access("/dev/full", W_OK) != 0) {
    return "no /dev/full";
  }
  return {};
}

int broken_pipe_signal() {
  return SIGPIPE;
}

std::string text_stream(std::string_view text) {
  return std::string(text);
}

Outcome run_program(const std::string& program, const ChildRun& run) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  for (std::FILE* capture : {out, err}) {
    fcntl(fileno(capture), F_SETFD, FD_CLOEXEC);  // the child has its copy where a sink puts it
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::unique_ptr<Terminal> out_terminal;
  std::unique_ptr<Terminal> err_terminal;
  std::unique_ptr<PipeReader> out_reader;
  std::unique_ptr<PipeReader> err_reader;
  const int out_pipe = arrange(actions, STDOUT_FILENO, run.out, out, out_terminal, out_reader);
  const int err_pipe = arrange(actions, STDERR_FILENO, run.err, err, err_terminal, err_reader);

  // The child starts with broken pipes and file-size limits fatal, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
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
  const bool spawned = [&] {
    const bool sized = run.out == Sink::past_size_limit || run.err == Sink::past_size_limit;
    const ChildLimit size(RLIMIT_FSIZE, sized ? size_limit : 0);
    const ChildLimit descriptors(
        RLIMIT_NOFILE,
        run.free_descriptors == 0 ? 0 : first_free_descriptor() + rlim_t(run.free_descriptors));
    return posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0;
  }();
  if (spawned) {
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
  for (int fd : {out_pipe, err_pipe}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  out_terminal.reset();  // all that reached a terminal is in its capture file now
  err_terminal.reset();
  outcome.out = out_reader ? out_reader->finish() : received(out, run.out);
  outcome.err = err_reader ? err_reader->finish() : received(err, run.err);
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

}  // namespace trivelox::testing
