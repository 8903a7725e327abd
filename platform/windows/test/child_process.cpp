// Child processes on a Windows host, through CreateProcess with the standard handles redirected.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ratio>

#include "child_process.h"
#include "host_pipe.h"
#include "wine.h"

namespace trivelox::testing {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
  return wide;
}

// One argument as the C runtime's command-line parser gives it back: quoted when it holds a
// blank or a quote, with the backslashes before a quote (or the closing quote) doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) {
    line += L' ';
  }
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The cross build names its programs by their paths on the build machine; under Wine those are
// reached through Wine's mapping of the Unix file system.
std::wstring program_path(const std::string& program) {
  if (!program.empty() && program[0] == '/') {
    const std::wstring mapped = wine_windows_path(program.c_str());
    if (!mapped.empty()) {
      return mapped;
    }
  }
  return widen(program);
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != nullptr) {
      CloseHandle(h_);
    }
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// A file in the temporary folder, gone when its last handle closes.
Handle temporary_file() {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"trv", 0, name) == 0) {
    return {};
  }
  return Handle(CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

std::string read_all(HANDLE file) {
  std::string text;
  if (file == nullptr || SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return text;
  }
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    text.append(buffer, n);
  }
  return text;
}

// One of the child's standard output streams, set up as `sink` says: the handle the child gets,
// and afterwards what reached it.
class Stream {
 public:
  explicit Stream(Sink sink) : sink_(sink), own_(arrange(sink)) {
    if (sink == Sink::slow_nonblocking_pipe) {
      pipe_ = std::make_unique<PipeReader>(PipeReader::Pace::full_then_slow);
    }
  }

  // False when the sink could not be set up (or this host lacks it): no child is started then.
  bool ready() const { return sink_ == Sink::closed || handle() != nullptr; }

  HANDLE handle() const { return pipe_ ? pipe_->write_end() : own_.get(); }

  // What the child wrote, for the sinks that capture it; call after the child has ended.
  std::string received() {
    if (pipe_) {
      return pipe_->finish();
    }
    return sink_ == Sink::captured ? read_all(own_.get()) : std::string();
  }

 private:
  static Handle arrange(Sink sink) {
    switch (sink) {
      case Sink::captured:
        return temporary_file();
      case Sink::closed:
        return {};  // the child's standard handle is null: every write fails, invalid handle
      case Sink::full_device: {
        // Windows has no device that is always full. Under Wine the Unix one is at hand, and its
        // writes fail as a full disk's do (ERROR_DISK_FULL). Elsewhere the closest case where
        // every write fails is taken instead: a pipe whose reader has gone.
        const std::wstring full = wine_windows_path("/dev/full");
        if (!full.empty()) {
          return Handle(CreateFileW(full.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr));
        }
        return arrange(Sink::broken_pipe);
      }
      case Sink::broken_pipe: {
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        if (!CreatePipe(&reader, &writer, &inheritable, 0)) {
          return {};
        }
        CloseHandle(reader);  // the reader is gone before the first byte is written
        return Handle(writer);
      }
      case Sink::terminal:               // see host_lacks
      case Sink::slow_nonblocking_pipe:  // a PipeReader of its own
        return {};
    }
    return {};
  }

  Sink sink_;
  Handle own_;
  std::unique_ptr<PipeReader> pipe_;
};

std::chrono::nanoseconds duration(FILETIME t) {
  using Hundreds = std::chrono::duration<std::uint64_t, std::ratio<1, 10'000'000>>;
  return Hundreds(std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime);
}

// The child's processor time, user and kernel. Windows adds every thread's time into the
// process's. Under Wine (8.0) another process's times stay near zero whatever it ran, while each
// of its threads' times are right. The programs of this build run one thread: the larger of the
// process's times and its main thread's is the child's time on either.
std::chrono::nanoseconds processor_time(const PROCESS_INFORMATION& process) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  std::chrono::nanoseconds of_process{};
  if (GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user)) {
    of_process = duration(kernel) + duration(user);
  }
  std::chrono::nanoseconds of_main_thread{};
  if (GetThreadTimes(process.hThread, &created, &exited, &kernel, &user)) {
    of_main_thread = duration(kernel) + duration(user);
  }
  return std::max(of_process, of_main_thread);
}

}  // namespace

void set_environment(const std::string& name, const char* value) {
  _putenv_s(name.c_str(), value ? value : "");  // "" removes it
}

std::string host_lacks(Sink sink) {
  if (sink == Sink::terminal) {
    return "no terminal for a child on this host: Windows has no pseudo-terminal, and under Wine "
           "(8.0) its pseudo console (CreatePseudoConsole) neither captures the child's output nor "
           "is a console to the child";
  }
  return {};
}

int broken_pipe_signal() {
  return 0;  // the write fails, and the program goes on
}

std::string text_stream(std::string_view text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') {
      bytes += '\r';
    }
    bytes += c;
  }
  return bytes;
}

Outcome run_program(const std::string& program, const ChildRun& run) {
  // A program of a cross build runs natively inside Wine: no emulator in front of it here.
  const std::wstring path = program_path(program);
  std::wstring line;
  append_argument(line, path);
  for (const std::string& arg : run.args) {
    append_argument(line, widen(arg));
  }

  Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, 0, nullptr));
  Stream out(run.out);
  Stream err(run.err);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = out.handle();
  startup.hStdError = err.handle();
  PROCESS_INFORMATION process{};

  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  if (out.ready() && err.ready() &&
      CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    outcome.elapsed = std::chrono::steady_clock::now() - start;
    outcome.cpu = processor_time(process);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // An exception that ends the process (0xC0000005 and the like) stands for a signal.
    if (code >= 0xC0000000u) {
      outcome.signal = int(code);
    } else {
      outcome.status = int(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  outcome.out = out.received();
  outcome.err = err.received();
  return outcome;
}

}  // namespace trivelox::testing
