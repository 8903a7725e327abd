// What the reports say about the machine: the processor's name from each architecture's kernel
// description, the distribution from os-release, and the CPUs a process may use.
// Test label: target
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "affinity.h"
#include "platform/processor.h"
#include "processor_probe.h"

namespace trivelox::platform {
namespace {

TEST(Machine, ProcessorNameComesFromTheFieldItsKernelFills) {
  const struct {
    const char* what;
    const char* cpuinfo;
    const char* model;
  } cases[] = {
      {"x86-64",
       "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 1\n"
       "model name\t: AMD EPYC 7763 64-Core Processor\ncpu MHz\t\t: 2445.406\n\n"
       "processor\t: 1\nmodel name\t: AMD EPYC 7763 64-Core Processor\n",
       "AMD EPYC 7763 64-Core Processor"},
      // A field named like the wanted one but longer is not it; an empty value is no name.
      {"x86-64 without a name",
       "processor\t: 0\ncpu family\t: 6\ncpu MHz\t\t: 2400.000\nmodel name\t: \n", ""},
      {"32-bit ARM",
       "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\nBogoMIPS\t: 38.40\n",
       "ARMv7 Processor rev 4 (v7l)"},
      {"older 32-bit ARM", "Processor\t: ARMv6-compatible processor rev 7 (v6l)\n",
       "ARMv6-compatible processor rev 7 (v6l)"},
      {"64-bit ARM",
       "processor\t: 0\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd evtstrm\n"
       "CPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x3\nCPU part\t: 0xd0c\n",
       "CPU implementer 0x41, part 0xd0c"},
      {"POWER",
       "processor\t: 0\ncpu\t\t: POWER9 (raw), altivec supported\nclock\t\t: 2200.000000MHz\n",
       "POWER9 (raw), altivec supported"},
      {"RISC-V",
       "processor\t: 0\nhart\t\t: 1\nisa\t\t: rv64imafdc\nmmu\t\t: sv39\nuarch\t\t: "
       "sifive,u74-mc\n",
       "sifive,u74-mc"},
      {"IBM Z",
       "vendor_id       : IBM/S390\n# processors    : 2\n"
       "processor 0: version = 00,  identification = 0C9A48,  machine = 8561\n",
       "IBM/S390, machine type 8561"},
      {"CRLF lines", "processor\t: 0\r\nmodel name\t: Some CPU\r\n", "Some CPU"},
      // The kernel's own field wins over one that another architecture's kernel fills, wherever
      // each stands; a key given with no value is passed over for the next that has one.
      {"a name after a POWER line", "cpu\t\t: POWER9\nmodel name\t: The Name\n", "The Name"},
      {"an empty name, then one", "model name\t:\t\nmodel name\t: Second\n", "Second"},
      {"an empty name, then another field", "model name\t: \r\nProcessor\t: Old ARM\n", "Old ARM"},
      {"a cpu line before the Processor one", "cpu\t\t: POWER9\nProcessor\t: Old ARM\n", "Old ARM"},
      {"IBM Z, more after the machine type",
       "vendor_id       : IBM/S390\r\n"
       "processor 0: version = FF,  identification = 0C9A48,  machine = 3906,  extra = 1\r\n",
       "IBM/S390, machine type 3906"},
      {"64-bit ARM without a part", "CPU implementer\t: 0x41\nCPU part\t:\n", ""},
      {"64-bit ARM without an implementer", "CPU part\t: 0xd0c\n", ""},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cpu_model_from_cpuinfo(c.cpuinfo), c.model) << c.what;
  }
}

// The processor's name for itself, read with its own instruction, is the name its kernel shows
// (which reads the same instruction), where the kernel's description can be read; a processor
// without such a name gives none.
TEST(Machine, TheProcessorsOwnNameIsTheOneItsKernelShows) {
  std::string brand = Processor::brand().data();
  if (!Probe::names_itself) {
    EXPECT_EQ(brand, "");
    return;
  }
  std::ifstream file("/proc/cpuinfo");
  std::ostringstream cpuinfo;
  cpuinfo << file.rdbuf();
  if (!file || cpuinfo.str().empty()) {
    GTEST_SKIP() << "no /proc/cpuinfo here to hold the name to";
  }
  brand.erase(0, brand.find_first_not_of(' '));
  brand.erase(brand.find_last_not_of(' ') + 1);
  EXPECT_EQ(brand, cpu_model_from_cpuinfo(cpuinfo.str()));
}

TEST(Machine, DistributionComesFromOsRelease) {
  const struct {
    const char* what;
    const char* os_release;
    const char* os;
  } cases[] = {
      {"Debian",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"no pretty name", "# comment\nNAME='Some Linux'\nVERSION=3.1\n", "Some Linux 3.1"},
      {"escapes", "PRETTY_NAME=\"A \\\"quoted\\\" \\\\ name\"\n", "A \"quoted\" \\ name"},
      {"a name alone", "NAME=Plain\n", "Plain"},
      {"CRLF lines", "NAME=\"Debian GNU/Linux\"\r\nPRETTY_NAME=\"Debian GNU/Linux 12\"\r\n",
       "Debian GNU/Linux 12"},
      {"CRLF, single quotes, no pretty name", "NAME='Some Linux'\r\nVERSION='3.1'\r\n",
       "Some Linux 3.1"},
      {"an empty pretty name", "PRETTY_NAME=\"\"\nNAME=N\nVERSION=V\n", "N V"},
      {"a version without a name", "VERSION=\"12\"\n", ""},
      {"nothing", "ID=debian\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os_from_os_release(c.os_release), c.os) << c.what;
  }
}

// The CPUs counted are the ones the affinity mask allows, not the machine's (and no more than a
// CPU quota gives, which no affinity changes).
TEST(Machine, LogicalCpusFollowTheAffinity) {
  if (testing::LimitedAffinity(1).cpus() == 0) {
    GTEST_SKIP() << "this host has no affinity to restrict (WASI): its CPUs are unknown";
  }
  const int all = usable_cpus();
  ASSERT_GE(all, 1);
  for (int limit : {1, 2}) {
    const testing::LimitedAffinity limited(limit);
    ASSERT_GE(limited.cpus(), 1);
    EXPECT_EQ(usable_cpus(), limited.usable()) << "limited to " << limit;
    EXPECT_EQ(machine_identity().logical_cpus, limited.usable()) << "limited to " << limit;
  }
  EXPECT_EQ(usable_cpus(), all) << "restored";
}

// A cgroup file system as this process sees it, path by path.
std::map<std::string, std::string> cgroup_files;
std::string cgroup_file(const std::string& path) {
  const auto found = cgroup_files.find(path);
  return found == cgroup_files.end() ? "" : found->second;
}

constexpr const char* v1_mounts =
    "25 1 0:22 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
    "37 25 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "38 25 0:34 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";
constexpr const char* v2_mounts =
    "30 1 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";

// The CPUs a quota allows, rounded up, from the process's own cgroup or any parent's, on either
// version of cgroups; none without a quota.
// Test label: port (the host's cgroup files)
TEST(CpuQuota, TheSmallestQuotaOfTheCgroupAndItsParentsRoundedUp) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    int cpus;
  } cases[] = {
      {"v2, half a CPU (docker --cpus=0.5)",
       {{"/proc/self/mountinfo", v2_mounts},
        {"/proc/self/cgroup", "0::/docker/abc\n"},
        {"/sys/fs/cgroup/docker/abc/cpu.max", "50000 100000\n"}},
       1},
      {"v2, 2.5 CPUs in a parent, none below",
       {{"/proc/self/mountinfo", v2_mounts},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "250000 100000\n"}},
       3},
      {"v2, a parent's larger quota leaves the child's",
       {{"/proc/self/mountinfo", v2_mounts},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "150000 100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "400000 100000\n"}},
       2},
      {"v2 in a container: the mount shows the process's own cgroup as its top",
       {{"/proc/self/mountinfo",
         "40 30 0:26 /kubepods/pod1 /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/kubepods/pod1\n"},
        {"/sys/fs/cgroup/cpu.max", "300000 100000\n"}},
       3},
      {"v2, 1.2 CPUs: rounded up, not to the nearest",
       {{"/proc/self/mountinfo", v2_mounts},
        {"/proc/self/cgroup", "0::/a\n"},
        {"/sys/fs/cgroup/a/cpu.max", "120000 100000\n"}},
       2},
      {"v2, a cgroup whose name begins with the mount's root, not below it: the mount's top",
       {{"/proc/self/mountinfo", "40 30 0:26 /a /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/ab/c\n"},
        {"/sys/fs/cgroupb/c/cpu.max", "100000 100000\n"},
        {"/sys/fs/cgroup/cpu.max", "300000 100000\n"}},
       3},
      {"v2, a cgroup path that climbs (/..) is not followed",
       {{"/proc/self/mountinfo", v2_mounts},
        {"/proc/self/cgroup", "0::/a/../b\n"},
        {"/sys/fs/cgroup/a/../b/cpu.max", "100000 100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "100000 100000\n"}},
       0},
      {"v2, no quota",
       {{"/proc/self/mountinfo", v2_mounts},
        {"/proc/self/cgroup", "0::/\n"},
        {"/sys/fs/cgroup/cpu.max", "max 100000\n"}},
       0},
      {"v1, half a CPU",
       {{"/proc/self/mountinfo", v1_mounts},
        {"/proc/self/cgroup", "4:cpuset:/\n3:cpu,cpuacct:/job\n1:name=systemd:/\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "50000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       1},
      {"v1, a parent's quota is smaller than the child's",
       {{"/proc/self/mountinfo", v1_mounts},
        {"/proc/self/cgroup", "3:cpu,cpuacct:/a/b\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_quota_us", "800000"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_period_us", "100000"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "150000"},
        {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000"}},
       2},
      {"v1, the cpuset hierarchy's files are not the CPU controller's",
       {{"/proc/self/mountinfo", v1_mounts},
        {"/proc/self/cgroup", "4:cpuset:/x\n3:cpu,cpuacct:/\n"},
        {"/sys/fs/cgroup/cpuset/x/cpu.cfs_quota_us", "50000"},
        {"/sys/fs/cgroup/cpuset/x/cpu.cfs_period_us", "100000"}},
       0},
      {"unreadable or garbled files",
       {{"/proc/self/mountinfo", v2_mounts},
        {"/proc/self/cgroup", "0::/a\n"},
        {"/sys/fs/cgroup/a/cpu.max", "50000x 100000"}},
       0},
      {"no cgroups at all", {}, 0},
  };
  for (const auto& c : cases) {
    cgroup_files = c.files;
    EXPECT_EQ(cpus_of_cgroup_quota(cgroup_file), c.cpus) << c.what;
  }
  cgroup_files.clear();
}

// The CPUs counted are the affinity's, no more than the cgroup's quota gives: whichever of the
// two is fewer; the affinity's alone without a quota; unknown when the affinity is.
// Test label: port (the host's cgroup files)
TEST(CpuQuota, TheCpusCountedAreTheFewerOfTheAffinitysAndTheQuotas) {
  const auto v2_quota = [](const char* cpu_max) {
    return std::map<std::string, std::string>{{"/proc/self/mountinfo", v2_mounts},
                                              {"/proc/self/cgroup", "0::/job\n"},
                                              {"/sys/fs/cgroup/job/cpu.max", cpu_max}};
  };
  const struct {
    const char* what;
    int affinity;
    std::map<std::string, std::string> files;
    int cpus;
  } cases[] = {
      {"8 CPUs of affinity, a quota of 1.5", 8, v2_quota("150000 100000\n"), 2},
      {"2 CPUs of affinity, a quota of 6", 2, v2_quota("600000 100000\n"), 2},
      {"1 CPU of affinity, a quota of 3", 1, v2_quota("300000 100000\n"), 1},
      {"4 CPUs of affinity, a quota of 4", 4, v2_quota("400000 100000\n"), 4},
      {"4 CPUs of affinity, no quota", 4, v2_quota("max 100000\n"), 4},
      {"affinity unknown, a quota of 2", 0, v2_quota("200000 100000\n"), 0},
  };
  for (const auto& c : cases) {
    cgroup_files = c.files;
    EXPECT_EQ(cpus_within_quota(c.affinity, cpus_of_cgroup_quota(cgroup_file)), c.cpus) << c.what;
  }
  cgroup_files.clear();
}

TEST(Machine, EveryValueIsFoundOrSaidUnknown) {
  const MachineIdentity machine = machine_identity();
  for (const std::string* value : {&machine.cpu_model, &machine.os, &machine.kernel}) {
    EXPECT_FALSE(value->empty());
    EXPECT_EQ(value->find('\n'), std::string::npos) << *value;
  }
}

}  // namespace
}  // namespace trivelox::platform
