// The Windows port's start-up, standard streams and C runtime.
#include "platform/port.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/argument_path.h"
#include "platform/fpu.h"
#include "platform/windows/console_window.h"
#include "platform/windows/system_host.h"

namespace trivelox::platform {

// The console is the standard error handle itself, written without the C runtime's buffering,
// and a pipe whose reader is gone fails a write without ending the process, so nothing but the
// floating-point unit needs preparing.
void start_up() noexcept {
  reset_fpu();
}

// A console: the C runtime's isatty counts every character device, the NUL device included.
bool output_is_terminal() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))), &mode) != 0;
}

namespace {

// The handle under the C runtime's standard error stream.
HANDLE error_handle() noexcept {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
}

}  // namespace

bool error_is_terminal() noexcept {
  DWORD mode = 0;
  return GetConsoleMode(error_handle(), &mode) != 0;
}

int finish_tool(int status) noexcept {
  SystemHost host(GetStdHandle(STD_ERROR_HANDLE));
  wait_for_key_in_own_window(host);
  return status;
}

const char* trace_redirect_hint() noexcept {
  return "write it to a file from Command Prompt and hash the file (trivelox-trace.exe > "
         "trace.bin, then certutil -hashfile trace.bin SHA256)";
}

int error_terminal_columns() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(error_handle(), &info)) {
    return 0;
  }
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// Without it the C runtime puts a CR before each LF. Without a standard output at all (EBADF)
// there is no mode to set.
bool set_binary_output() noexcept {
  return _setmode(_fileno(stdout), _O_BINARY) != -1 || errno == EBADF;
}

// The C runtime keeps the three standard slots for itself when their handles are missing, so no
// later open takes one: nothing needs holding, and standard output is closed when its handle is.
bool hold_closed_standard_streams() noexcept {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output == nullptr || output == INVALID_HANDLE_VALUE;
}

namespace {

// UTF-16 text as UTF-8, an unpaired surrogate as U+FFFD.
std::string utf8_text(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return {};
  }
  std::string text(std::size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminating null
  return text;
}

}  // namespace

char** utf8_arguments(int& argc, char** argv) {
  int count = 0;
  LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return argv;
  }
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) {
    texts.push_back(utf8_text(wide[i]));
  }
  LocalFree(wide);
  pointers.clear();
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  argc = count;
  return pointers.data();
}

std::filesystem::path argument_path(const std::string& name) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, name.data(), int(name.size()), nullptr, 0);
  std::wstring wide(std::size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, name.data(), int(name.size()), wide.data(), size);
  }
  return wide;
}

// The C runtime MinGW-w64 links against; under Wine it is Wine's own implementation of it.
std::string c_library_description() {
#if defined(_UCRT)
  std::string runtime = "UCRT";
#else
  std::string runtime = "msvcrt";
#endif
  runtime += " (MinGW-w64 " __MINGW64_VERSION_STR ")";
  using WineVersion = const char* (*)();
  if (const HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
    if (const auto wine_version = reinterpret_cast<WineVersion>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version")))) {
      runtime += std::string(", Wine ") + wine_version();
    }
  }
  return runtime;
}

}  // namespace trivelox::platform
