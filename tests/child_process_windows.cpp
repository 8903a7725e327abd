// Child processes on a Windows host, through CreateProcess with the standard handles redirected.
#include <windows.h>

#include <cstdint>

#include "child_process.h"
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

// The handle the child gets for one of its standard output streams, as `sink` says.
Handle arrange(Sink sink) {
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
  }
  return {};
}

}  // namespace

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
  Handle out = arrange(run.out);
  Handle err = arrange(run.err);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process{};

  Outcome outcome;
  if (CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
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
  if (run.out == Sink::captured) {
    outcome.out = read_all(out.get());
  }
  if (run.err == Sink::captured) {
    outcome.err = read_all(err.get());
  }
  return outcome;
}

}  // namespace trivelox::testing
