// What the reports say about the machine: the processor's name from each architecture's kernel
// description, the distribution from os-release, and the CPUs a process may use.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <string>

#include "affinity.h"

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

// The CPUs counted are the ones the affinity mask allows, not the machine's.
TEST(Machine, LogicalCpusFollowTheAffinity) {
  if (testing::LimitedAffinity(1).cpus() == 0) {
    GTEST_SKIP() << "this host has no affinity to restrict (WASI): its CPUs are unknown";
  }
  const int all = usable_cpus();
  ASSERT_GE(all, 1);
  for (int limit : {1, 2}) {
    const testing::LimitedAffinity limited(limit);
    ASSERT_GE(limited.cpus(), 1);
    EXPECT_EQ(usable_cpus(), limited.cpus()) << "limited to " << limit;
    EXPECT_EQ(machine_identity().logical_cpus, limited.cpus()) << "limited to " << limit;
  }
  EXPECT_EQ(usable_cpus(), all) << "restored";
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
