// What the tests need of Wine when they run under it.
#pragma once

#include <windows.h>

#include <string>

namespace trivelox::testing {

// The Windows path of a Unix path, when the tests run under Wine; empty elsewhere.
inline std::wstring wine_dos_path(const char* unix_path) {
  using ToDos = WCHAR*(CDECL*)(LPCSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const FARPROC proc = kernel ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
  if (proc == nullptr) {
    return {};
  }
  WCHAR* dos = reinterpret_cast<ToDos>(reinterpret_cast<void (*)()>(proc))(unix_path);
  if (dos == nullptr) {
    return {};
  }
  std::wstring path = dos;
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}

}  // namespace trivelox::testing
