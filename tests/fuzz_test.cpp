// Machine texts and arguments of any bytes: the readers never fail, and what they give a report
// is shown whole, without a control byte. Under the sanitize preset these also catch a read out
// of bounds or undefined behaviour on such input. The inputs are random but the same each run.
// Test label: port
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/printable.h"
#include "tools/trace_options.h"

namespace trivelox::platform {
namespace {

constexpr int rounds = 3000;

// Random text, mostly from pieces that the readers look for, with bytes of every kind between.
class Texts {
 public:
  std::string next(std::size_t pieces) {
    static const std::vector<std::string> known = {
        "model name",
        "Processor",
        "cpu",
        "uarch",
        "vendor_id",
        "processor 0: ",
        "machine = ",
        "CPU implementer",
        "CPU part",
        "PRETTY_NAME",
        "NAME",
        "VERSION",
        ":",
        "=",
        "\"",
        "'",
        "\\",
        " ",
        "\t",
        "\r",
        "\n",
        "#",
        ",",
        "/",
        "..",
        " - ",
        "cgroup",
        "cgroup2",
        "cpu,cpuacct",
        "0::",
        "3:cpu:",
        "/sys/fs/cgroup",
        "max",
        "50000",
        "100000",
        "-1",
        "99999999999999999999",
        "\xC3\xA9",
        "\xE9",
        "\xFF",
        "\xC2\x9B",
        "\x1B[2J",
        std::string(1, '\0'),
    };
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) {
      if (random_() % 4 == 0) {
        text += char(random_() % 256);
      } else {
        text += known[random_() % known.size()];
      }
    }
    return text;
  }
  std::mt19937& random() { return random_; }

 private:
  std::mt19937 random_{20261225};
};

// Shown as a report shows it: well-formed UTF-8 with no control character, and, where the
// original was, the same text.
void expect_shown_whole(const std::string& text) {
  const std::string shown = printable(text);
  std::string_view rest = shown;
  while (!rest.empty()) {
    const std::size_t length = utf8_sequence_length(rest);
    ASSERT_GT(length, 0u) << "not UTF-8: " << shown;
    const auto lead = static_cast<unsigned char>(rest[0]);
    EXPECT_FALSE(lead < 0x20 || lead == 0x7F) << shown;
    EXPECT_FALSE(length == 2 && lead == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0)
        << shown;
    rest.remove_prefix(length);
  }
  EXPECT_EQ(printable(shown), shown) << "shown again, it stays as it is";
}

TEST(Fuzz, MachineTextsOfAnyBytesAreReadAndShownWhole) {
  Texts texts;
  for (int i = 0; i < rounds; ++i) {
    const std::string text = texts.next(texts.random()() % 40);
    expect_shown_whole(text);
    expect_shown_whole(cpu_model_from_cpuinfo(text));
    expect_shown_whole(os_from_os_release(text));
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
}

std::map<std::string, std::string> files;
std::string file(const std::string& path) {
  const auto found = files.find(path);
  return found == files.end() ? "" : found->second;
}

TEST(Fuzz, CgroupTextsOfAnyBytesGiveAQuotaOrNone) {
  Texts texts;
  std::mt19937& random = texts.random();
  // A well-formed choice, or now and then one with random pieces added.
  const auto pick = [&](const std::vector<std::string>& choices) {
    std::string text = choices[random() % choices.size()];
    if (random() % 3 == 0) {
      const std::size_t at = random() % (text.size() + 1);
      text.insert(at, texts.next(1 + random() % 3));
    }
    return text;
  };
  int quotas = 0;
  for (int i = 0; i < rounds; ++i) {
    files.clear();
    files["/proc/self/mountinfo"] = "1 0 0:1 " + pick({"/", "/a", "/a/b"}) + " " +
                                    pick({"/sys/fs/cgroup", "/sys/fs/cgroup/cpu"}) + " rw - " +
                                    pick({"cgroup2 cgroup2 rw", "cgroup cgroup rw,cpu"}) + "\n";
    files["/proc/self/cgroup"] =
        pick({"0::/a\n", "0::/\n", "0::/a/b\n", "3:cpu:/a\n", "3:cpu:/\n"});
    // Each folder the reader may look in, with a quota of any bytes.
    for (const std::string folder : {"/sys/fs/cgroup", "/sys/fs/cgroup/a", "/sys/fs/cgroup/a/b",
                                     "/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu/a"}) {
      files[folder + "/cpu.max"] = pick({"50000 100000\n", "max 100000\n", "1 1000\n"});
      files[folder + "/cpu.cfs_quota_us"] = pick({"150000\n", "-1\n", "9223372036854775807\n"});
      files[folder + "/cpu.cfs_period_us"] = pick({"100000\n", "1\n"});
    }
    const int cpus = cpus_of_cgroup_quota(file);
    EXPECT_GE(cpus, 0);
    EXPECT_LE(cpus, 1000000);
    quotas += cpus > 0;
  }
  EXPECT_GT(quotas, rounds / 20) << "the texts reach the quotas";
  files.clear();
}

TEST(Fuzz, FrameRangesOfAnyBytesAreRangesOfTheWorkloadOrRefused) {
  Texts texts;
  std::uniform_int_distribution<int> number(-3, frame_count + 3);
  for (int i = 0; i < rounds; ++i) {
    std::string text = i % 2 == 0 ? texts.next(texts.random()() % 6)
                                  : std::to_string(number(texts.random())) + ":" +
                                        std::to_string(number(texts.random())) + texts.next(i % 3);
    if (const auto range = trace::parse_frame_range(text)) {
      EXPECT_LE(0, range->first) << text;
      EXPECT_LE(range->first, range->end) << text;
      EXPECT_LE(range->end, frame_count) << text;
    }
  }
}

}  // namespace
}  // namespace trivelox::platform
