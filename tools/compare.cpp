#include "tools/compare.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/argument_path.h"
#include "platform/exit_status.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "tools/tool_output.h"

namespace trivelox::verify {
namespace {

constexpr const char* program = "trivelox-verify";
constexpr const char* not_measured = "not measured";

using nlohmann::json;

// A report is a few kilobytes; anything much larger is something else (/dev/zero, say).
constexpr std::size_t largest_report = std::size_t(1) << 20;

// What the comparison shows of one report: texts as the report gives them (shown through
// printable() or as XML text), scores as numbers.
struct Compared {
  std::string file;
  std::string machine, processor, os, build, verdict, busy;
  std::optional<double> one_core, all_cpus;
  std::optional<long long> threads;
};

// A JSON document's bytes made readable by a parser that takes only valid UTF-8 and escaped
// control characters, for a report edited by hand: inside a string each control byte becomes its
// \u escape (the same character) and each byte that is not part of well-formed UTF-8 becomes
// U+FFFD, as the report's writer replaces it. Outside strings nothing changes.
std::string readable_json(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  bool in_string = false;
  while (!bytes.empty()) {
    const auto c = static_cast<unsigned char>(bytes[0]);
    std::size_t length = platform::utf8_sequence_length(bytes);
    if (in_string && length == 0) {
      text += "\xEF\xBF\xBD";
      length = 1;
    } else if (in_string && c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(c));
      text += escape;
    } else {
      length = std::max<std::size_t>(length, 1);
      text.append(bytes.substr(0, length));
      if (c == '"') {
        in_string = !in_string;
      } else if (c == '\\' && in_string && bytes.size() > 1 &&
                 static_cast<unsigned char>(bytes[1]) >= 0x20 &&
                 static_cast<unsigned char>(bytes[1]) < 0x80) {
        text += bytes[1];  // an escaped quote does not end the string
        length = 2;
      }
    }
    bytes.remove_prefix(length);
  }
  return text;
}

// The member `key` of the report's section `section` ("": the top level), or nullptr.
const json* member(const json& report, const char* section, const char* key) {
  const json* in = &report;
  if (*section != '\0') {
    const auto found = report.find(section);
    if (found == report.end() || !found->is_object()) {
      return nullptr;
    }
    in = &*found;
  }
  const auto found = in->find(key);
  return found == in->end() ? nullptr : &*found;
}

// A text value; "unknown", as the writers say it, is none.
std::optional<std::string> text_of(const json* value) {
  if (value == nullptr || !value->is_string() ||
      value->get_ref<const std::string&>() == platform::unknown_value) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<double> number_of(const json* value) {
  if (value == nullptr || !value->is_number() || !std::isfinite(value->get<double>())) {
    return std::nullopt;
  }
  return value->get<double>();
}

// A count of CPUs or threads: a whole number, not negative.
std::optional<long long> count_of(const json* value) {
  const std::optional<double> n = number_of(value);
  if (!n || *n < 0 || *n > 1e9 || *n != std::floor(*n)) {
    return std::nullopt;
  }
  return static_cast<long long>(*n);
}

std::string counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

Compared compared(const std::string& file, const json& report) {
  const auto text = [&](const char* section, const char* key, const char* otherwise) {
    return text_of(member(report, section, key)).value_or(otherwise);
  };
  Compared c;
  c.file = file;
  const std::optional<long long> cpus = count_of(member(report, "machine", "logical_cpus"));
  c.machine = (cpus ? counted(*cpus, "CPU", "CPUs") : "CPUs unknown") + ", " +
              text("machine", "kernel", "kernel unknown");
  c.processor = text("machine", "cpu_model", platform::unknown_value);
  c.os = text("machine", "os", platform::unknown_value);
  c.build = text("build", "version", "version unknown");
  if (const auto commit = text_of(member(report, "build", "commit")); commit && !commit->empty()) {
    c.build += ", commit " + *commit;
  }
  c.build += ", " + text("build", "compiler", "compiler unknown") + ", " +
             text("build", "architecture", "architecture unknown");
  c.verdict = text("", "verdict", platform::unknown_value);
  c.one_core = number_of(member(report, "timing", "one_core_triangles_per_second"));
  c.all_cpus = number_of(member(report, "timing", "all_cpus_triangles_per_second"));
  c.threads = count_of(member(report, "timing", "all_cpus_threads"));
  const json* busy = member(report, "timing", "busy");
  if (busy == nullptr) {
    c.busy = "not said";
  } else if (!busy->is_boolean()) {
    c.busy = platform::unknown_value;
  } else if (!busy->get<bool>()) {
    c.busy = "no";
  } else {
    c.busy = "yes";
    const auto reason = text_of(member(report, "timing", "busy_reason"));
    if (reason && !reason->empty()) {
      c.busy += ": " + *reason;
    }
  }
  return c;
}

// The report in `file`, or nothing and why not in `problem`.
std::optional<Compared> read_report(const std::string& file, std::string& problem) {
  const std::filesystem::path path = platform::argument_path(file);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    problem = "is a directory, not a report";
    return std::nullopt;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int cause = errno != 0 ? errno : error.value();
    problem = std::string("cannot be read: ") + (cause != 0 ? std::strerror(cause) : "open failed");
    return std::nullopt;
  }
  std::string bytes(largest_report + 1, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  if (in.bad()) {
    problem = "cannot be read";
    return std::nullopt;
  }
  bytes.resize(std::size_t(in.gcount()));
  if (bytes.size() > largest_report) {
    problem = "is larger than a report (1 MiB)";
    return std::nullopt;
  }
  json report;
  try {
    report = json::parse(readable_json(bytes));
  } catch (const json::parse_error& e) {
    problem = "is not JSON (at byte " + std::to_string(e.byte) + ")";
    return std::nullopt;
  }
  if (!report.is_object()) {
    problem =
        std::string("is JSON (") + report.type_name() + "), not a trivelox-verify --json report";
    return std::nullopt;
  }
  for (const char* key : {"verdict", "timing"}) {
    if (!report.contains(key)) {
      problem = std::string("is a JSON object without \"") + key +
                "\", not a trivelox-verify --json report";
      return std::nullopt;
    }
  }
  return compared(file, report);
}

std::string formatted(const char* format, double value) {
  char text[400];  // the longest %.0f or %.2f of a double is 312 characters
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A score, with its ratio to the first report's where both are numbers above zero.
std::string score_text(std::optional<double> score, std::optional<double> first) {
  if (!score) {
    return not_measured;
  }
  std::string text = formatted("%.0f", *score);
  if (first && *first > 0 && *score > 0 && std::isfinite(*score / *first)) {
    text += formatted(" (%.2f)", *score / *first);
  }
  return text;
}

std::string all_cpus_text(const Compared& c, std::optional<double> first) {
  if (!c.all_cpus && !c.threads) {
    return not_measured;
  }
  return score_text(c.all_cpus, first) + ", " +
         (c.threads ? counted(*c.threads, "thread", "threads") : "threads unknown");
}

// Shown text in the units that take one column each and are never split: each character, and
// each \xNN that printable() writes for a byte.
std::vector<std::string_view> units_of(std::string_view shown) {
  std::vector<std::string_view> units;
  while (!shown.empty()) {
    std::size_t length = std::max<std::size_t>(platform::utf8_sequence_length(shown), 1);
    if (shown.size() >= 4 && shown[0] == '\\' && shown[1] == 'x') {
      length = 4;
    }
    units.push_back(shown.substr(0, length));
    shown.remove_prefix(length);
  }
  return units;
}

// The columns a unit takes: \xNN four, a character one.
std::size_t width_of(std::string_view unit) {
  return unit.size() == 4 && unit[0] == '\\' && unit[1] == 'x' ? 4 : 1;
}

std::size_t width_of(const std::vector<std::string_view>& units) {
  std::size_t width = 0;
  for (const std::string_view unit : units) {
    width += width_of(unit);
  }
  return width;
}

// `text` shown in lines of at most `width` columns: broken at spaces, and a word wider than a
// line cut where it reaches the edge.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines(1);
  std::size_t used = 0;
  const std::string shown = platform::printable(text);
  const std::vector<std::string_view> units = units_of(shown);
  for (std::size_t i = 0; i < units.size();) {
    if (units[i] == " ") {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::size_t word = 0;
    while (end < units.size() && units[end] != " ") {
      word += width_of(units[end++]);
    }
    const std::size_t gap = used == 0 ? 0 : 1;
    if (used + gap + word > width && used != 0) {
      lines.emplace_back();
      used = 0;
    } else if (gap != 0) {
      lines.back() += ' ';
      used += 1;
    }
    // The word, or as much of it as the line takes (at least one unit, however wide).
    for (; i < end; ++i) {
      const std::size_t w = width_of(units[i]);
      if (used + w > width && used != 0) {
        lines.emplace_back();
        used = 0;
      }
      lines.back() += units[i];
      used += w;
    }
  }
  return lines;
}

struct Row {
  const char* name;
  std::vector<std::string> cells;
};

std::vector<Row> rows_of(const std::vector<Compared>& reports) {
  std::vector<Row> rows = {{"report", {}},   {"machine", {}},  {"processor", {}},
                           {"OS", {}},       {"build", {}},    {"verdict", {}},
                           {"one core", {}}, {"all CPUs", {}}, {"busy", {}}};
  const Compared& first = reports.front();
  for (const Compared& c : reports) {
    const std::string cells[] = {c.file,
                                 c.machine,
                                 c.processor,
                                 c.os,
                                 c.build,
                                 c.verdict,
                                 score_text(c.one_core, first.one_core),
                                 all_cpus_text(c, first.all_cpus),
                                 c.busy};
    for (std::size_t r = 0; r < rows.size(); ++r) {
      rows[r].cells.push_back(cells[r]);
    }
  }
  return rows;
}

std::string table(const std::vector<Compared>& reports) {
  const std::vector<Row> rows = rows_of(reports);
  std::size_t names = 0;
  for (const Row& row : rows) {
    names = std::max(names, std::strlen(row.name));
  }
  constexpr std::size_t gap = 2;
  const std::size_t n = reports.size();
  // Each column as wide as its widest text, where the line has room for that; the room left by
  // the narrow ones is shared by the others, each at least `narrowest` wide.
  std::vector<std::size_t> natural(n, 0);
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < n; ++i) {
      natural[i] = std::max(natural[i], width_of(units_of(platform::printable(row.cells[i]))));
    }
  }
  constexpr std::size_t narrowest = 12;
  std::size_t room = comparison_width - names - n * gap;
  std::vector<std::size_t> widths(n, 0);
  for (std::size_t open = n, fitted = 1; open > 0 && fitted > 0;) {
    const std::size_t share = std::max(narrowest, room / open);
    fitted = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (widths[i] == 0 && natural[i] <= share) {
        widths[i] = natural[i];
        room -= std::min(room, natural[i]);
        --open;
        ++fitted;
      }
    }
    if (fitted == 0) {
      for (std::size_t& width : widths) {
        width = width == 0 ? share : width;
      }
    }
  }
  std::string text;
  for (const Row& row : rows) {
    std::vector<std::vector<std::string>> cells;
    std::size_t height = 0;
    for (std::size_t i = 0; i < n; ++i) {
      cells.push_back(wrapped(row.cells[i], widths[i]));
      height = std::max(height, cells.back().size());
    }
    for (std::size_t line = 0; line < height; ++line) {
      std::string shown = line == 0 ? row.name : "";
      std::size_t used = width_of(units_of(shown));
      std::size_t column = names;
      for (std::size_t i = 0; i < n; ++i) {
        column += gap;
        shown.append(column > used ? column - used : 0, ' ');
        if (line < cells[i].size()) {
          shown += cells[i][line];
        }
        used = width_of(units_of(shown));
        column += widths[i];
      }
      shown.erase(shown.find_last_not_of(' ') + 1);
      text += shown + "\n";
    }
  }
  return text;
}

// Text for an SVG document: printable (no control character, valid UTF-8), with XML's special
// characters as references and the two characters XML forbids that printable() keeps (U+FFFE,
// U+FFFF) written as \uFFFE and \uFFFF; cut to `most` units, the cut marked with an ellipsis.
std::string xml_text(const std::string& text, std::size_t most = 200) {
  const std::string shown = platform::printable(text);
  std::vector<std::string_view> units = units_of(shown);
  bool cut = false;
  if (units.size() > most) {
    units.resize(most - 1);
    cut = true;
  }
  std::string escaped;
  for (const std::string_view unit : units) {
    if (unit == "&") {
      escaped += "&amp;";
    } else if (unit == "<") {
      escaped += "&lt;";
    } else if (unit == ">") {
      escaped += "&gt;";
    } else if (unit == "\"") {
      escaped += "&quot;";
    } else if (unit == "\xEF\xBF\xBE") {
      escaped += "\\uFFFE";
    } else if (unit == "\xEF\xBF\xBF") {
      escaped += "\\uFFFF";
    } else {
      escaped += unit;
    }
  }
  return cut ? escaped + "\xE2\x80\xA6" : escaped;
}

// The chart: for each report its file name and processor, then a bar for its score on one core
// and one for all CPUs, on one scale of triangles per second, each with the table's text.
std::string chart(const std::vector<Compared>& reports) {
  constexpr int width = 720, top = 48, group = 84, left = 16, bars = 96, longest_bar = 420;
  const int height = top + group * int(reports.size()) + 8;
  double most = 0;
  for (const Compared& c : reports) {
    most = std::max({most, c.one_core.value_or(0), c.all_cpus.value_or(0)});
  }
  const Compared& first = reports.front();
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
         std::to_string(width) + " " + std::to_string(height) +
         "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  const std::string title =
      "Triangles per second on one core and on all CPUs (ratio to the first report)";
  svg += "<title>" + title + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  svg += "<text x=\"" + std::to_string(left) + "\" y=\"24\" font-weight=\"bold\">" + title +
         "</text>\n";
  const auto text = [&](int x, int y, const std::string& shown, const char* extra = "") {
    svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" + extra + ">" +
           shown + "</text>\n";
  };
  const auto bar = [&](int y, const char* name, std::optional<double> score,
                       const std::string& label, const char* colour) {
    text(left, y + 12, name);
    int length = 0;
    if (score && *score > 0 && most > 0) {
      length = std::max(1, int(std::lround(*score / most * longest_bar)));
      svg += "<rect x=\"" + std::to_string(bars) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(length) + "\" height=\"16\" fill=\"" + colour + "\"/>\n";
    }
    text(bars + length + 6, y + 12, xml_text(label));
  };
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Compared& c = reports[i];
    const int y = top + group * int(i);
    text(left, y + 12, xml_text(c.file, 90), " font-weight=\"bold\"");
    text(left, y + 28, xml_text(c.processor, 90));
    bar(y + 36, "one core", c.one_core, score_text(c.one_core, first.one_core), "#37a");
    bar(y + 56, "all CPUs", c.all_cpus, all_cpus_text(c, first.all_cpus), "#e80");
  }
  svg += "</svg>\n";
  return svg;
}

// Writes `bytes` to `file` whole or not at all: to a new file beside it, then renamed over it.
// Returns "" or why it could not.
std::string write_whole(const std::string& file, const std::string& bytes) {
  const std::filesystem::path target = platform::argument_path(file);
  std::filesystem::path temporary = target;
  temporary += ".tmp" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::error_code error;
  errno = 0;
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) {
    return errno != 0 ? std::strerror(errno) : "cannot create a file beside it";
  }
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  std::string problem;
  if (!out) {
    problem = errno != 0 ? std::strerror(errno) : "write failed";
  } else {
    std::filesystem::rename(temporary, target, error);
    if (error) {
      problem = error.message();
    }
  }
  if (!problem.empty()) {
    std::filesystem::remove(temporary, error);
  }
  return problem;
}

}  // namespace

int compare_reports(const std::vector<std::string>& files, const std::string& svg_file,
                    tools::Output& out) {
  std::vector<Compared> reports;
  bool refused = false;
  for (const std::string& file : files) {
    std::string problem;
    if (std::optional<Compared> c = read_report(file, problem)) {
      reports.push_back(std::move(*c));
    } else {
      std::fprintf(stderr, "%s: %s: %s\n", program, platform::printable(file).c_str(),
                   platform::printable(problem).c_str());
      refused = true;
    }
  }
  if (refused || reports.empty()) {
    return status_usage;
  }
  out.append(table(reports));
  int status = tools::finish_output(out, program, "the comparison", status_success);
  if (!svg_file.empty()) {
    if (const std::string problem = write_whole(svg_file, chart(reports)); !problem.empty()) {
      std::fprintf(stderr, "%s: %s: could not write the chart: %s\n", program,
                   platform::printable(svg_file).c_str(), platform::printable(problem).c_str());
      status = status_output_lost;
    }
  }
  return status;
}

int compare_reports(const std::vector<std::string>& files, const std::string& svg_file) {
  tools::Output out;
  return compare_reports(files, svg_file, out);
}

}  // namespace trivelox::verify
