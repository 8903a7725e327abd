// The machine as a Linux host finds it, with the kernel's and the distribution's texts replaced:
// each case runs in a child process with a private mount namespace of its own, where
// /proc/cpuinfo, /etc and /usr/lib/os-release show what the case gives, and a system call filter
// makes the affinity read fail as it fails on other machines. The readers' own cases are in
// tests/machine_test.cpp; these are what the port does with the files, and what the programs
// print of it.
// Test label: port
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/printable.h"

namespace trivelox::platform {
namespace {

// What the child sees; nullptr: the file is not there.
struct Texts {
  const char* cpuinfo = nullptr;
  const char* etc_os_release = nullptr;
  const char* lib_os_release = nullptr;
};

// The process's affinity read (`sched_getaffinity(0, ...)`): as the kernel gives it, refused
// with `error` for a mask smaller than `smallest` bytes (a machine with more CPUs than the mask
// holds: EINVAL), or for every mask. A read by thread id is left alone: the C library reads a
// new thread's own that way, and the sanitizers' runtime cannot start a thread without it.
struct Affinity {
  int error = 0;  // 0: untouched
  std::uint32_t smallest = UINT32_MAX;
};

bool filter_affinity(const Affinity& a) {
  if (a.error == 0) {
    return true;
  }
  constexpr std::uint32_t high_half = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 0 : 4;
  constexpr std::uint32_t low_half = 4 - high_half;
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sched_getaffinity, 0, 7),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]) + low_half),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]) + high_half),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1]) + low_half),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, a.smallest, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(a.error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void write_file(const std::string& path, const char* text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool bind(const std::string& from, const char* to) {
  return mount(from.c_str(), to, nullptr, MS_BIND, nullptr) == 0;
}

// In the child: the files of `texts` in place. False where this host allows no private mounts.
bool show(const Texts& texts, const std::string& folder) {
  const std::string uid_map = "0 " + std::to_string(getuid()) + " 1";
  const std::string gid_map = "0 " + std::to_string(getgid()) + " 1";
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return false;
  }
  write_file("/proc/self/setgroups", "deny");
  write_file("/proc/self/uid_map", uid_map.c_str());
  write_file("/proc/self/gid_map", gid_map.c_str());
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return false;
  }
  // /etc/os-release may be a link to /usr/lib/os-release: an empty /etc of its own breaks it.
  const std::string cpuinfo = folder + "/cpuinfo";
  const std::string lib = folder + "/lib-os-release";
  write_file(cpuinfo, texts.cpuinfo != nullptr ? texts.cpuinfo : "");
  write_file(lib, texts.lib_os_release != nullptr ? texts.lib_os_release : "");
  if (mount("tmpfs", "/etc", "tmpfs", 0, nullptr) != 0 || !bind(cpuinfo, "/proc/cpuinfo") ||
      !bind(lib, "/usr/lib/os-release")) {
    return false;
  }
  if (texts.lib_os_release == nullptr) {
    umount2("/usr/lib/os-release", MNT_DETACH);
    bind("/dev/null", "/usr/lib/os-release");  // unreadable as a file: nothing in it
  }
  if (texts.cpuinfo == nullptr) {
    umount2("/proc/cpuinfo", MNT_DETACH);
    bind("/dev/null", "/proc/cpuinfo");
  }
  if (texts.etc_os_release != nullptr) {
    write_file("/etc/os-release", texts.etc_os_release);
  }
  return true;
}

constexpr int no_private_mounts = 99;

// What `body` writes to standard output in a child that sees `texts` and `affinity`; nullopt
// where this host allows no private mounts or no filter.
// A body that runs a program may end with any status the program gives (a verdict, say).
std::optional<std::string> in_child(const Texts& texts, const Affinity& affinity,
                                    const std::function<void()>& body, bool any_status = false) {
  char folder[] = "/tmp/trivelox-machine-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    return std::nullopt;
  }
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    return std::nullopt;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], 1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    if (!show(texts, folder) || !filter_affinity(affinity)) {
      _exit(no_private_mounts);
    }
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    out.append(buffer, std::size_t(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  for (const char* name : {"/cpuinfo", "/lib-os-release"}) {
    std::remove((std::string(folder) + name).c_str());
  }
  rmdir(folder);
  if (WIFEXITED(status) && WEXITSTATUS(status) == no_private_mounts) {
    return std::nullopt;
  }
  EXPECT_TRUE(WIFEXITED(status) && (any_status || WEXITSTATUS(status) == 0))
      << "child status " << status;
  return out;
}

void print_machine() {
  const MachineIdentity m = machine_identity();
  std::printf("%s\n%d\n%s\n%s\n", m.cpu_model.c_str(), m.logical_cpus, m.os.c_str(),
              m.kernel.c_str());
}

utsname uname_names() {
  utsname names{};
  uname(&names);
  return names;
}

int cpus_in_affinity() {
  cpu_set_t* mask = CPU_ALLOC(1 << 16);
  const std::size_t size = CPU_ALLOC_SIZE(1 << 16);
  CPU_ZERO_S(size, mask);
  const int count = sched_getaffinity(0, size, mask) == 0 ? CPU_COUNT_S(size, mask) : -1;
  CPU_FREE(mask);
  return count;
}

// The CPUs the machine's description gives: the affinity's, or fewer where a CPU quota gives
// fewer (a quota the tests' private mounts leave as it is).
int cpus_expected() {
  return std::min(cpus_in_affinity(), usable_cpus());
}

#define SKIP_WITHOUT_PRIVATE_MOUNTS(outcome)                                                  \
  if (!(outcome)) {                                                                           \
    GTEST_SKIP() << "this host allows no private mount namespace or system call filter here"; \
  }

TEST(MachineFiles, EachValueComesFromItsFileOrItsFallbackOrIsUnknown) {
  const utsname names = uname_names();
  const std::string system = names.sysname;
  const std::string kernel = system + " " + names.release;
  const struct {
    const char* what;
    Texts texts;
    const char* cpu_model;
    std::string os;
  } cases[] = {
      {"CRLF texts with quotes",
       {"processor\t: 0\r\nmodel name\t: Some CPU @ 3.00GHz\r\n",
        "PRETTY_NAME=\"Debian GNU/Linux 12\"\r\nNAME=\"Debian\"\r\n", "PRETTY_NAME=Other\n"},
       "Some CPU @ 3.00GHz",
       "Debian GNU/Linux 12"},
      {"no /etc/os-release",
       {"cpu\t\t: POWER9\n", nullptr, "NAME='Lib Linux'\nVERSION=\"7 (seven)\"\n"},
       "POWER9",
       "Lib Linux 7 (seven)"},
      {"an /etc/os-release with no name",
       {"uarch\t: sifive,u74\n", "ID=x\n", "NAME=Lib\n"},
       "sifive,u74",
       "Lib"},
      {"neither os-release, no processor name",
       {"processor\t: 0\n", nullptr, nullptr},
       "unknown",
       system},
      {"no cpuinfo", {nullptr, "NAME=Etc\n", nullptr}, "unknown", "Etc"},
  };
  for (const auto& c : cases) {
    const auto out = in_child(c.texts, {}, print_machine);
    SKIP_WITHOUT_PRIVATE_MOUNTS(out);
    EXPECT_EQ(*out, std::string(c.cpu_model) + "\n" + std::to_string(cpus_expected()) + "\n" +
                        c.os + "\n" + kernel + "\n")
        << c.what;
  }
}

// The CPUs counted, then the mask's list of them.
void print_cpus() {
  std::printf("%d", usable_cpus());
  for (int cpu : affinity_cpu_list()) {
    std::printf(" %d", cpu);
  }
}

TEST(MachineFiles, CpusAreCountedWithAMaskAsLargeAsTheKernelsAndUnknownWhenUnread) {
  std::string expected = std::to_string(cpus_expected());
  for (int cpu : affinity_cpu_list()) {
    expected += ' ';
    expected += std::to_string(cpu);
  }
  ASSERT_GE(cpus_expected(), 1);
  // A kernel built for more CPUs than a 1024-bit mask holds refuses that mask with EINVAL.
  for (std::uint32_t smallest : {256u, 4096u}) {
    const auto out = in_child({}, {EINVAL, smallest}, print_cpus);
    SKIP_WITHOUT_PRIVATE_MOUNTS(out);
    EXPECT_EQ(*out, expected) << "masks below " << smallest << " bytes refused";
  }
  const auto refused = in_child({}, {EPERM}, print_cpus);
  SKIP_WITHOUT_PRIVATE_MOUNTS(refused);
  EXPECT_EQ(*refused, "0");
}

// A thread kept on a CPU of the mask has that CPU alone in its own mask, and the process's other
// threads keep theirs; a CPU the machine does not have is refused.
TEST(MachineFiles, AThreadIsKeptOnTheCpuItAsks) {
  const std::vector<int> mask = affinity_cpu_list();
  ASSERT_FALSE(mask.empty());
  ASSERT_EQ(int(mask.size()), cpus_in_affinity());
  for (std::size_t i = 0; i < mask.size() && i < 4; ++i) {
    std::vector<int> seen;
    bool pinned = false;
    std::thread([&] {
      pinned = pin_this_thread(mask[i]);
      seen = affinity_cpu_list();
    }).join();
    EXPECT_TRUE(pinned) << "CPU " << mask[i];
    EXPECT_EQ(seen, std::vector<int>{mask[i]});
  }
  EXPECT_EQ(affinity_cpu_list(), mask) << "this thread's mask is its own";
  // A CPU the machine does not have (a thread may widen its own mask to any CPU it has).
  for (const int none : {-1, (1 << 20) - 1, 1 << 20}) {
    bool pinned = true;
    std::thread([&] { pinned = pin_this_thread(none); }).join();
    EXPECT_FALSE(pinned) << "CPU " << none;
  }
}

void run(const char* program, std::vector<const char*> args) {
  args.insert(args.begin(), program);
  args.push_back(nullptr);
  execv(program, const_cast<char* const*>(args.data()));
  _exit(127);
}

// The programs say what they could not find as unknown, in every form they write.
TEST(MachineFiles, TheProgramsSayUnknownForWhatTheyCouldNotRead) {
  if (*TRIVELOX_VERIFY_PATH == '\0') {
    GTEST_SKIP() << "this build has no trivelox-verify";
  }
  const Texts nothing{"processor\t: 0\r\n", nullptr, "PRETTY_NAME=\"Quoted OS 1\"\r\n"};
  const auto text = in_child(
      nothing, {EPERM}, [] { run(TRIVELOX_VERIFY_PATH, {}); }, true);
  SKIP_WITHOUT_PRIVATE_MOUNTS(text);
  for (const char* line : {"\nprocessor:    unknown\n", "\nlogical CPUs: unknown\n",
                           "\nOS:           Quoted OS 1\n"}) {
    EXPECT_NE(text->find(line), std::string::npos) << line << " in\n" << *text;
  }
  const auto json = in_child(
      nothing, {EPERM}, [] { run(TRIVELOX_VERIFY_PATH, {"--json"}); }, true);
  SKIP_WITHOUT_PRIVATE_MOUNTS(json);
  for (const char* field :
       {R"("cpu_model": "unknown")", R"("logical_cpus": "unknown")", R"("os": "Quoted OS 1")"}) {
    EXPECT_NE(json->find(field), std::string::npos) << field << " in\n" << *json;
  }
#if defined(TRIVELOX_BENCH_PATH)
  const auto bench = in_child(
      {"model name\t: Bench CPU\n", "NAME=B\n", nullptr}, {EPERM},
      [] {
        run(TRIVELOX_BENCH_PATH, {"--benchmark_filter=BM_set_view$", "--benchmark_min_time=0.001",
                                  "--benchmark_format=json"});
      },
      true);
  SKIP_WITHOUT_PRIVATE_MOUNTS(bench);
  for (const char* field : {R"("trivelox_cpu_model": "Bench CPU")",
                            R"("trivelox_logical_cpus": "unknown")", R"("trivelox_os": "B")"}) {
    EXPECT_NE(bench->find(field), std::string::npos) << field << " in\n" << *bench;
  }
#endif
}

// Well-formed UTF-8 throughout.
bool utf8(std::string_view text) {
  for (std::size_t length = 0; !text.empty(); text.remove_prefix(length)) {
    if ((length = utf8_sequence_length(text)) == 0) {
      return false;
    }
  }
  return true;
}

// Names that are not UTF-8 (Latin-1), or that hold a terminal's control bytes, leave every report
// whole and readable: the text shows those bytes escaped, the JSON stays valid UTF-8.
TEST(MachineFiles, NamesOfAnyBytesLeaveEveryReportWhole) {
  if (*TRIVELOX_VERIFY_PATH == '\0') {
    GTEST_SKIP() << "this build has no trivelox-verify";
  }
  const Texts hostile{"model name\t: Fast\xE9 \x1B[2J CPU\n", "PRETTY_NAME=\"Deb\xE9ian\"\n",
                      nullptr};
  const auto text = in_child(hostile, {}, [] { run(TRIVELOX_VERIFY_PATH, {}); });
  SKIP_WITHOUT_PRIVATE_MOUNTS(text);
  for (const char* line :
       {"\nprocessor:    Fast\\xE9 \\x1B[2J CPU\n", "\nOS:           Deb\\xE9ian\n"}) {
    EXPECT_NE(text->find(line), std::string::npos) << line << " in\n" << *text;
  }
  const auto json = in_child(hostile, {}, [] { run(TRIVELOX_VERIFY_PATH, {"--json"}); });
  SKIP_WITHOUT_PRIVATE_MOUNTS(json);
  EXPECT_TRUE(utf8(*json)) << *json;
  for (const char* field :
       {"\"cpu_model\": \"Fast\xEF\xBF\xBD \\u001b[2J CPU\"", "\"os\": \"Deb\xEF\xBF\xBDian\""}) {
    EXPECT_NE(json->find(field), std::string::npos) << field << " in\n" << *json;
  }
#if defined(TRIVELOX_BENCH_PATH)
  const auto bench = in_child(hostile, {}, [] {
    run(TRIVELOX_BENCH_PATH, {"--benchmark_filter=BM_set_view$", "--benchmark_min_time=0.001",
                              "--benchmark_format=json"});
  });
  SKIP_WITHOUT_PRIVATE_MOUNTS(bench);
  EXPECT_TRUE(utf8(*bench)) << *bench;
  EXPECT_EQ(bench->find('\x1B'), std::string::npos) << *bench;
  EXPECT_NE(bench->find("\"trivelox_os\": \"Deb\\\\xE9ian\""), std::string::npos) << *bench;
#endif
}

}  // namespace
}  // namespace trivelox::platform
