// The machine as a Windows host finds it: the registry's processor name (else the processor's
// own brand string), the process affinity, the system's product name and version numbers. Under
// Wine the kernel line also names the system Wine runs on.
#include <windows.h>

#include <cstdio>

#include "platform/machine.h"
#include "platform/processor.h"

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

// The processor's name for itself, where it gives one.
std::string processor_brand() {
  return trimmed(Processor::brand().data());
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

std::vector<int> affinity_cpu_list() {
  // The process's mask within its processor group: the CPUs of the group it runs in.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  std::vector<int> list;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (int cpu = 0; cpu < int(8 * sizeof process); ++cpu) {
      if ((process >> cpu) & 1) {
        list.push_back(cpu);
      }
    }
  }
  return list;
}

bool pin_this_thread(int cpu) noexcept {
  if (cpu < 0 || cpu >= int(8 * sizeof(DWORD_PTR))) {
    return false;
  }
  return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << cpu) != 0;
}

double thread_cpu_seconds() noexcept {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
    return -1;
  }
  const auto seconds = [](const FILETIME& t) {
    return double((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) *
           1e-7;  // in 100 ns
  };
  return seconds(kernel) + seconds(user);
}

int usable_cpus() {
  return int(affinity_cpu_list().size());
}

MachineIdentity machine_identity() {
  MachineIdentity machine;
  std::string cpu =
      registry_text("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString");
  machine.cpu_model = or_unknown(cpu.empty() ? processor_brand() : cpu);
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
