// The machine as a Windows host finds it: the registry's processor name (else the processor's
// own brand string), the process affinity, the system's product name and version numbers. Under
// Wine the kernel line also names the system Wine runs on.
#include <windows.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"

namespace trivelox::platform {
namespace {

std::string trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) {
    text.pop_back();
  }
  std::size_t first = 0;
  while (first < text.size() && blank(text[first])) {
    ++first;
  }
  return text.substr(first);
}

// A string value under HKEY_LOCAL_MACHINE, or "" when there is none.
std::string registry_text(const char* key, const char* name) {
  char value[512];
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return "";
  }
  value[sizeof value - 1] = '\0';
  return trimmed(value);
}

// The processor's brand string (CPUID leaves 0x80000002 to 0x80000004), or "" without one.
std::string cpuid_brand() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned regs[12] = {};
  unsigned highest = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0x80000000u, &highest, &b, &c, &d) == 0 || highest < 0x80000004u) {
    return "";
  }
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    __get_cpuid(0x80000002u + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2],
                &regs[4 * leaf + 3]);
  }
  char brand[sizeof regs + 1] = {};
  std::memcpy(brand, regs, sizeof regs);
  return trimmed(brand);
#else
  return "";
#endif
}

template <class Function>
Function ntdll_function(const char* name) {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll == nullptr ? nullptr
                          : reinterpret_cast<Function>(
                                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

std::string or_unknown(std::string value) {
  return value.empty() ? unknown_value : value;
}

}  // namespace

int usable_cpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    return 0;
  }
  return std::popcount(static_cast<unsigned long long>(process));
}

MachineIdentity machine_identity() {
  MachineIdentity machine;
  std::string cpu =
      registry_text("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString");
  machine.cpu_model = or_unknown(cpu.empty() ? cpuid_brand() : cpu);
  machine.logical_cpus = usable_cpus();

  // The version numbers from the kernel itself: GetVersionEx answers what the program's
  // manifest declares.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  const auto get_version = ntdll_function<GetVersion>("RtlGetVersion");
  const bool versioned = get_version != nullptr && get_version(&version) == 0;
  char numbers[64] = "";
  if (versioned) {
    std::snprintf(numbers, sizeof numbers, "%lu.%lu.%lu", version.dwMajorVersion,
                  version.dwMinorVersion, version.dwBuildNumber);
  }
  const char* const current = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  std::string os = registry_text(current, "ProductName");
  const std::string display = registry_text(current, "DisplayVersion");
  if (!os.empty() && !display.empty()) {
    os += " " + display;
  }
  if (!os.empty() && versioned) {
    os += std::string(" (") + numbers + ")";
  }
  machine.os = or_unknown(os);
  machine.kernel = versioned ? std::string("Windows NT ") + numbers : std::string(unknown_value);
  using HostVersion = void (*)(const char**, const char**);
  if (const auto host_version = ntdll_function<HostVersion>("wine_get_host_version")) {
    const char* sysname = nullptr;
    const char* release = nullptr;
    host_version(&sysname, &release);
    if (sysname != nullptr && release != nullptr) {
      machine.kernel += std::string(", under Wine on ") + sysname + " " + release;
    }
  }
  return machine;
}

}  // namespace trivelox::platform
