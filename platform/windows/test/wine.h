// What the tests need of Wine when they run under it.
#pragma once

#include <windows.h>

#include <string>

namespace trivelox::testing {

// The Windows path of a Unix path, when the tests run under Wine; empty elsewhere.
inline std::wstring wine_windows_path(const char* unix_path) {
  using ToWindows = WCHAR*(CDECL*)(LPCSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const FARPROC proc = kernel ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
  if (proc == nullptr) {
    return {};
  }
  WCHAR* mapped = reinterpret_cast<ToWindows>(reinterpret_cast<void (*)()>(proc))(unix_path);
  if (mapped == nullptr) {
    return {};
  }
  std::wstring path = mapped;
  HeapFree(GetProcessHeap(), 0, mapped);
  return path;
}

}  // namespace trivelox::testing
