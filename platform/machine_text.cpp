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

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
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

}  // namespace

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

}  // namespace trivelox::platform
