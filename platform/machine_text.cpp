#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/machine.h"

namespace trivelox::platform {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The pieces of `text` between one `separator` and the next, the empty ones too where
// `keep_empty` says so. A separator at the very end closes the last piece and opens none.
std::vector<std::string_view> pieces_of(std::string_view text, char separator, bool keep_empty) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    const std::string_view piece = text.substr(0, end);
    if (keep_empty || !piece.empty()) {
      pieces.push_back(piece);
    }
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return pieces;
}

// Every line, blank ones too.
std::vector<std::string_view> lines_of(std::string_view text) {
  return pieces_of(text, '\n', true);
}

// Every word between separators; two separators in a row make no empty word.
std::vector<std::string_view> words_of(std::string_view text, char separator) {
  return pieces_of(text, separator, false);
}

// The value of the first "key : value" line of /proc/cpuinfo with this key and a value.
std::optional<std::string_view> cpuinfo_field(const std::vector<std::string_view>& lines,
                                              std::string_view key) {
  for (std::string_view line : lines) {
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && trimmed(line.substr(0, colon)) == key) {
      const std::string_view value = trimmed(line.substr(colon + 1));
      if (!value.empty()) {
        return value;
      }
    }
  }
  return std::nullopt;
}

// A value of os-release: unquoted, with its backslash escapes resolved.
std::string os_release_value(std::string_view raw) {
  raw = trimmed(raw);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    raw = raw.substr(1, raw.size() - 2);
  }
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      ++i;
    }
    value += raw[i];
  }
  return value;
}

bool has_word(std::string_view list, std::string_view word) {
  for (std::string_view w : words_of(list, ',')) {
    if (w == word) {
      return true;
    }
  }
  return false;
}

// A number alone on its line, as the kernel writes it.
std::optional<long long> whole_number(std::string_view text) {
  text = trimmed(text.substr(0, text.find('\n')));
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A cgroup hierarchy that holds the CPU controller: where it is mounted, which of its folders
// that mount shows, and this process's folder in it.
struct CpuHierarchy {
  bool v2 = false;
  std::string mount_point;
  std::string mount_root;
  std::string own;
};

// The CPUs a quota gives, over its period, or none: cpu.max's "QUOTA PERIOD" (v2), or the two
// numbers of cpu.cfs_quota_us and cpu.cfs_period_us (v1, -1 for none).
std::optional<double> quota_cpus(const CpuHierarchy& h, const std::string& folder,
                                 FileReader read) {
  std::optional<long long> quota;
  std::optional<long long> period;
  if (h.v2) {
    const std::string text = read(folder + "/cpu.max");
    const std::vector<std::string_view> max =
        words_of(std::string_view(text).substr(0, text.find('\n')), ' ');
    if (max.size() == 2) {
      quota = whole_number(max[0]);
      period = whole_number(max[1]);
    }
  } else {
    quota = whole_number(read(folder + "/cpu.cfs_quota_us"));
    period = whole_number(read(folder + "/cpu.cfs_period_us"));
  }
  if (!quota || !period || *quota <= 0 || *period <= 0) {
    return std::nullopt;
  }
  return double(*quota) / double(*period);
}

}  // namespace

int cpus_of_cgroup_quota(FileReader read) {
  // The hierarchies with the CPU controller, from this process's mount table: "ID PARENT DEV ROOT
  // MOUNT_POINT OPTIONS ... - TYPE SOURCE SUPER_OPTIONS".
  std::vector<CpuHierarchy> hierarchies;
  const std::string mounts = read("/proc/self/mountinfo");
  for (std::string_view line : lines_of(mounts)) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) {
      continue;
    }
    const std::vector<std::string_view> mount = words_of(line.substr(0, dash), ' ');
    const std::vector<std::string_view> kind = words_of(line.substr(dash + 3), ' ');
    if (mount.size() < 5 || kind.size() < 3) {
      continue;
    }
    const bool v2 = kind[0] == "cgroup2";
    if (v2 || (kind[0] == "cgroup" && has_word(kind[2], "cpu"))) {
      hierarchies.push_back({v2, std::string(mount[4]), std::string(mount[3]), ""});
    }
  }
  // This process's folder in each: "0::PATH" (v2), "ID:CONTROLLERS:PATH" (v1).
  const std::string cgroups = read("/proc/self/cgroup");
  for (std::string_view line : lines_of(cgroups)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
      continue;
    }
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const bool v2 = line.substr(0, first) == "0" && controllers.empty();
    for (CpuHierarchy& h : hierarchies) {
      if (h.v2 == v2 && (v2 || has_word(controllers, "cpu"))) {
        h.own = std::string(line.substr(second + 1));
      }
    }
  }
  std::optional<double> fewest;
  for (const CpuHierarchy& h : hierarchies) {
    if (h.own.empty() || h.mount_point.find("..") != std::string::npos) {
      continue;
    }
    // The folder as this mount shows it: the path below the mount's root; a path outside it (the
    // process sits above a container's root) is limited by what the mount shows, its top.
    std::string below;
    if (h.mount_root == "/") {
      below = h.own;
    } else if (h.own.starts_with(h.mount_root) &&
               (h.own.size() == h.mount_root.size() || h.own[h.mount_root.size()] == '/')) {
      below = h.own.substr(h.mount_root.size());
    }
    if (below.find("/..") != std::string::npos) {
      continue;
    }
    while (!below.empty() && below.back() == '/') {
      below.pop_back();
    }
    // The folder, then each parent up to the mount's top: each limit holds.
    for (;;) {
      if (const auto cpus = quota_cpus(h, h.mount_point + below, read)) {
        fewest = fewest ? std::min(*fewest, *cpus) : *cpus;
      }
      if (below.empty()) {
        break;
      }
      const std::size_t parent = below.rfind('/');
      below.erase(parent == std::string::npos ? 0 : parent);
    }
  }
  if (!fewest) {
    return 0;
  }
  const double up = std::ceil(*fewest);
  return up < 1 ? 1 : up > 1e6 ? 1000000 : int(up);
}

std::string cpu_model_from_cpuinfo(std::string_view cpuinfo) {
  const std::vector<std::string_view> lines = lines_of(cpuinfo);
  for (std::string_view key : {"model name", "Processor", "cpu", "uarch"}) {
    if (const auto value = cpuinfo_field(lines, key)) {
      return std::string(*value);
    }
  }
  // IBM Z: "processor 0: version = 00,  identification = 0C9A48,  machine = 8561".
  if (const auto vendor = cpuinfo_field(lines, "vendor_id")) {
    for (std::string_view line : lines) {
      const std::size_t at = line.find("machine = ");
      if (line.starts_with("processor ") && at != std::string_view::npos) {
        std::string_view type = line.substr(at + 10);
        type = trimmed(type.substr(0, type.find(',')));
        if (!type.empty()) {
          return std::string(*vendor) + ", machine type " + std::string(type);
        }
      }
    }
  }
  const auto implementer = cpuinfo_field(lines, "CPU implementer");
  const auto part = cpuinfo_field(lines, "CPU part");
  if (implementer && part) {
    return "CPU implementer " + std::string(*implementer) + ", part " + std::string(*part);
  }
  return "";
}

std::string os_from_os_release(std::string_view os_release) {
  std::string pretty;
  std::string name;
  std::string version;
  for (std::string_view line : lines_of(os_release)) {
    const std::size_t equals = line.find('=');
    if (line.starts_with('#') || equals == std::string_view::npos) {
      continue;
    }
    const std::string_view key = trimmed(line.substr(0, equals));
    std::string* target = key == "PRETTY_NAME" ? &pretty
                          : key == "NAME"      ? &name
                          : key == "VERSION"   ? &version
                                               : nullptr;
    if (target != nullptr) {
      *target = os_release_value(line.substr(equals + 1));
    }
  }
  if (!pretty.empty()) {
    return pretty;
  }
  if (!name.empty() && !version.empty()) {
    return name + " " + version;
  }
  return name;
}

int cpus_within_quota(int affinity_cpus, int quota_cpus) {
  return quota_cpus > 0 && affinity_cpus > 0 ? std::min(affinity_cpus, quota_cpus) : affinity_cpus;
}

}  // namespace trivelox::platform
