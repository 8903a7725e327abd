// trivelox-verify --compare: saved reports of every shape side by side, as text and as a chart;
// files that are no report refused; output that cannot be delivered said so.
// Test label: port
#include "tools/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "driver/frame_loop.h"
#include "output_capture.h"
#include "platform/exit_status.h"
#include "platform/printable.h"
#include "text_lines.h"

namespace trivelox::verify {
namespace {

const std::string reports_dir = TRIVELOX_REPORTS_DIR;

// A folder of the test's own in the temporary folder, removed afterwards.
class Folder {
 public:
  Folder()
      : path_(::testing::TempDir() + "trivelox_compare_" + std::to_string(std::random_device{}())) {
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Writes `bytes` to the file `name` in the folder and returns its path.
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::string path = (path_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::filesystem::path path_;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The working folder changed for a while, so that the reports are named as a user names them.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

struct Compared {
  int status;
  std::string out;
  std::string err;
};

// The comparison, in this process: its status, the table and what it said on standard error.
Compared compare(const std::vector<std::string>& files, const std::string& svg = "",
                 tools::Output::Deliver deliver = testing::capture_output) {
  testing::captured_output.clear();
  tools::Output out(true, deliver);
  ::testing::internal::CaptureStderr();
  const int status = compare_reports(files, svg, out);
  return {status, testing::captured_output, ::testing::internal::GetCapturedStderr()};
}

// The fixtures in tests/data/reports/: reports that the verifier of each version wrote, and the
// shapes still to come (the newest timing, the page's), written by hand.
constexpr const char* first_shape = "1.0.0-f144cb2.json";       // the first --json report
constexpr const char* asked_shape = "1.0.0-a770c8b.json";       // + threads asked and refused
constexpr const char* current_shape = "1.0.0-b9f3299.json";     // the same fields, later
constexpr const char* rounds_shape = "1.0.0-rounds-busy.json";  // + rounds, pinning, busy
constexpr const char* page_shape = "page-wasm32.json";          // the page's: much unknown

// The table's cells by row name, one per report: each column's text from where its file name
// starts to where the next one's does, the lines of a wrapped cell joined by a space.
std::map<std::string, std::vector<std::string>> cells_of(const std::string& table) {
  const std::vector<std::string> lines = testing::lines_of(table);
  std::vector<std::size_t> starts;
  const std::string& header = lines.at(0);
  for (std::size_t at = header.find("  "); at != std::string::npos;) {
    const std::size_t start = header.find_first_not_of(' ', at);
    if (start == std::string::npos) {
      break;
    }
    starts.push_back(start);
    at = header.find("  ", start);
  }
  std::map<std::string, std::vector<std::string>> cells;
  std::string row;
  for (const std::string& line : lines) {
    std::string name = line.substr(0, starts.at(0));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) {
      row = name;
      cells[row].assign(starts.size(), "");
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
      if (line.size() <= starts[i]) {
        continue;
      }
      std::string piece = line.substr(
          starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string::npos);
      piece.erase(piece.find_last_not_of(' ') + 1);
      std::string& cell = cells[row][i];
      cell += (cell.empty() || piece.empty() ? "" : " ") + piece;
    }
  }
  return cells;
}

// Two or three reports as a user compares them, on an 80-column terminal: each value in its row,
// long texts wrapped at spaces, every line within 79 columns.
TEST(Compare, ThreeReportsOfOldAndNewShapesSideBySide) {
  const InFolder in(reports_dir);
  const Compared c = compare({first_shape, asked_shape, rounds_shape});
  EXPECT_EQ(c.status, status_success) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(c.out,
            "report     1.0.0-f144cb2.json     1.0.0-a770c8b.json     1.0.0-rounds-busy.jso\n"
            "                                                         n\n"
            "machine    2 CPUs, Linux          1 CPU, Linux           4 CPUs, Linux\n"
            "           7.3.0-fc-v793          7.3.0-fc-v793          7.3.0-fc-v793\n"
            "processor  AMD EPYC               AMD EPYC               AMD EPYC 7B13 64-Core\n"
            "                                                         Processor\n"
            "OS         Debian GNU/Linux 12    Debian GNU/Linux 12    Debian GNU/Linux 12\n"
            "           (bookworm)             (bookworm)             (bookworm)\n"
            "build      1.0.0, commit          1.0.0, commit          1.0.0, commit\n"
            "           f144cb2f1088, GCC      a770c8bb8aec, GCC      7d41c0a9e2b3, GCC\n"
            "           12.2.0, x86-64, SSE2   12.2.0, x86-64, SSE2   12.2.0, x86-64, SSE2\n"
            "           arithmetic             arithmetic             arithmetic\n"
            "verdict    PASS                   PASS                   PASS\n"
            "one core   45726534 (1.00)        46615670 (1.02)        51032418 (1.12)\n"
            "all CPUs   88691560 (1.00), 2     44460062 (0.50), 1     151220318 (1.71), 4\n"
            "           threads                thread                 threads\n"
            "busy       not said               not said               yes: another process\n"
            "                                                         used 31 % of CPU 2\n"
            "                                                         while it was timed\n");
  for (const std::string& line : testing::lines_of(c.out)) {
    EXPECT_LE(line.size(), comparison_width) << line;
  }
}

// Each shape the report has had, and the page's, beside the first report: every row's value, and
// the scores' ratios to the first report's.
TEST(Compare, EachShapeOfReportGivesItsValues) {
  const struct {
    const char* file;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {first_shape,
       {{"machine", "2 CPUs, Linux 7.3.0-fc-v793"},
        {"processor", "AMD EPYC"},
        {"OS", "Debian GNU/Linux 12 (bookworm)"},
        {"build", "1.0.0, commit f144cb2f1088, GCC 12.2.0, x86-64, SSE2 arithmetic"},
        {"verdict", "PASS"},
        {"one core", "45726534 (1.00)"},
        {"all CPUs", "88691560 (1.00), 2 threads"},
        {"busy", "not said"}}},
      {asked_shape,
       {{"machine", "1 CPU, Linux 7.3.0-fc-v793"},
        {"one core", "46615670 (1.02)"},
        {"all CPUs", "44460062 (0.50), 1 thread"}}},
      {current_shape,
       {{"build", "1.0.0, commit b9f329939d3e, GCC 12.2.0, x86-64, SSE2 arithmetic"},
        {"one core", "46668520 (1.02)"},
        {"all CPUs", "88423392 (1.00), 2 threads"},
        {"busy", "not said"}}},
      {rounds_shape,
       {{"machine", "4 CPUs, Linux 7.3.0-fc-v793"},
        {"processor", "AMD EPYC 7B13 64-Core Processor"},
        {"one core", "51032418 (1.12)"},
        {"all CPUs", "151220318 (1.71), 4 threads"},
        {"busy", "yes: another process used 31 % of CPU 2 while it was timed"}}},
      {page_shape,
       {{"machine", "8 CPUs, kernel unknown"},
        {"processor", "unknown"},
        {"OS", "Linux x86_64, Chromium 156"},
        {"build", "1.0.0, commit b9f329939d3e, Clang 14.0.6, wasm32, WebAssembly arithmetic"},
        {"verdict", "PASS"},
        {"one core", "30769231 (0.67)"},
        {"all CPUs", "not measured"},
        {"busy", "not said"}}},
  };
  const InFolder in(reports_dir);
  for (const auto& c : cases) {
    const Compared compared = compare({first_shape, c.file});
    ASSERT_EQ(compared.status, status_success) << c.file << ": " << compared.err;
    auto cells = cells_of(compared.out);
    EXPECT_EQ(cells["report"], (std::vector<std::string>{first_shape, c.file}));
    for (const auto& [row, value] : c.expected) {
      EXPECT_EQ(cells[row].at(1), value) << c.file << ", row " << row << ":\n" << compared.out;
    }
  }
}

// Values a report lacks, has as null or has of another type: unknown, or a score not measured,
// and a ratio only where both scores are numbers above zero.
TEST(Compare, MissingNullAndMistypedValuesAreUnknownOrNotMeasured) {
  const std::string good =
      R"({"verdict": "PASS", "timing": {"one_core_triangles_per_second": 3e7,
          "all_cpus_triangles_per_second": 6e7, "all_cpus_threads": 2, "busy": false}})";
  // The cells of a report that says nothing the comparison shows.
  const std::map<std::string, std::string> nothing_known = {
      {"machine", "CPUs unknown, kernel unknown"},
      {"processor", "unknown"},
      {"OS", "unknown"},
      {"build", "version unknown, compiler unknown, architecture unknown"},
      {"verdict", "unknown"},
      {"one core", "not measured"},
      {"all CPUs", "not measured"},
      {"busy", "not said"}};
  std::map<std::string, std::string> busy_unknown = nothing_known;
  busy_unknown["busy"] = "unknown";  // said, but not as true or false
  const struct {
    const char* what;
    std::string first, second;
    std::map<std::string, std::string> expected;  // the second report's cells
  } cases[] = {
      {"only the two members a report must have", good, R"({"verdict": null, "timing": null})",
       nothing_known},
      {"each value of another type", good,
       R"({"verdict": 1, "build": {"version": 1, "commit": 2, "compiler": [],
           "architecture": {}}, "machine": {"cpu_model": 5, "logical_cpus": "unknown",
           "os": false, "kernel": null}, "timing": {"one_core_triangles_per_second": "fast",
           "all_cpus_triangles_per_second": true, "all_cpus_threads": "2", "busy": "yes",
           "busy_reason": 7}})",
       busy_unknown},
      {"sections of another type",
       good,
       R"({"verdict": "FAIL", "build": "x", "machine": [1], "timing": 3})",
       {{"machine", "CPUs unknown, kernel unknown"},
        {"build", "version unknown, compiler unknown, architecture unknown"},
        {"verdict", "FAIL"},
        {"one core", "not measured"},
        {"busy", "not said"}}},
      {"counts that are no whole number",
       good,
       R"({"verdict": "PASS", "machine": {"logical_cpus": 2.5}, "timing": {
           "all_cpus_triangles_per_second": 3e7, "all_cpus_threads": -1, "busy": true,
           "busy_reason": null}})",
       {{"machine", "CPUs unknown, kernel unknown"},
        {"all CPUs", "30000000 (0.50), threads unknown"},
        {"busy", "yes"}}},
      {"busy said as null: the machine could not tell",
       good,
       R"({"verdict": "PASS", "timing": {"busy": null, "busy_reason": "no load average"}})",
       {{"busy", "unknown"}}},
      {"scores of zero or below have no ratio",
       good,
       R"({"verdict": "PASS", "timing": {"one_core_triangles_per_second": 0,
           "all_cpus_triangles_per_second": -5, "all_cpus_threads": 0}})",
       {{"one core", "0"}, {"all CPUs", "-5, 0 threads"}}},
      {"no ratio to a first report without a score",
       R"({"verdict": "PASS", "timing": {"one_core_triangles_per_second": null,
           "all_cpus_triangles_per_second": 0}})",
       good,
       {{"one core", "30000000"}, {"all CPUs", "60000000, 2 threads"}, {"busy", "no"}}},
  };
  const Folder folder;
  const InFolder in(folder.path(""));
  for (const auto& c : cases) {
    folder.file("a.json", c.first);
    folder.file("b.json", c.second);
    const Compared compared = compare({"a.json", "b.json"});
    ASSERT_EQ(compared.status, status_success) << c.what << ": " << compared.err;
    auto cells = cells_of(compared.out);
    for (const auto& [row, value] : c.expected) {
      EXPECT_EQ(cells[row].at(1), value) << c.what << ", row " << row << ":\n" << compared.out;
    }
  }
}

// A small reader of XML 1.0, enough to tell that the chart is well-formed: the whole of it valid
// UTF-8 of characters XML allows; an XML declaration, then one root element, comments and
// white space; tags that nest and match; attributes quoted, unique and free of '<'; text and
// values whose '&' begins one of the five named references or a character reference. It gives
// the elements, with their text, for the tests to look into.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the character data directly inside, references resolved
  std::vector<Element> children;
};

class XmlReader {
 public:
  explicit XmlReader(std::string_view document) : d_(document) {}

  std::optional<Element> read() {
    if (!characters_allowed()) {
      return std::nullopt;
    }
    if (d_.substr(0, 5) == "<?xml") {
      const std::size_t end = d_.find("?>");
      if (end == std::string_view::npos) {
        fail("an XML declaration without its end");
        return std::nullopt;
      }
      at_ = end + 2;
    }
    misc();
    Element root;
    if (!element(root)) {
      return std::nullopt;
    }
    misc();
    if (at_ != d_.size()) {
      fail("something after the root element");
      return std::nullopt;
    }
    return root;
  }

  const std::string& problem() const { return problem_; }

 private:
  bool fail(const std::string& why) {
    if (problem_.empty()) {
      problem_ = why + " at byte " + std::to_string(at_);
    }
    return false;
  }

  // Every character one that XML 1.0 allows (Char), in well-formed UTF-8.
  bool characters_allowed() {
    for (std::size_t i = 0; i < d_.size();) {
      const std::size_t length = platform::utf8_sequence_length(d_.substr(i));
      if (length == 0) {
        at_ = i;
        return fail("a byte that is not UTF-8");
      }
      std::uint32_t c = static_cast<unsigned char>(d_[i]) & (length == 1   ? 0x7F
                                                             : length == 2 ? 0x1F
                                                             : length == 3 ? 0x0F
                                                                           : 0x07);
      for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(d_[i + k]) & 0x3F);
      }
      const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                           (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
      if (!allowed) {
        at_ = i;
        return fail("a character XML does not allow");
      }
      i += length;
    }
    return true;
  }

  bool space(char c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void spaces() {
    while (at_ < d_.size() && space(d_[at_])) {
      ++at_;
    }
  }
  bool starts(std::string_view s) const { return d_.substr(at_, s.size()) == s; }

  // White space and comments.
  void misc() {
    for (;;) {
      spaces();
      if (!starts("<!--")) {
        return;
      }
      const std::size_t end = d_.find("-->", at_ + 4);
      at_ = end == std::string_view::npos ? d_.size() : end + 3;
    }
  }

  bool name(std::string& out) {
    const auto first = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    };
    const auto rest = [&](char c) {
      return first(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    if (at_ >= d_.size() || !first(d_[at_])) {
      return fail("no name");
    }
    const std::size_t start = at_;
    while (at_ < d_.size() && rest(d_[at_])) {
      ++at_;
    }
    out = std::string(d_.substr(start, at_ - start));
    return true;
  }

  // Character data up to `end` (a '<' or a quote), each reference resolved into `out`.
  bool characters(char end, std::string& out) {
    while (at_ < d_.size() && d_[at_] != end) {
      const char c = d_[at_];
      if (c == '<') {
        return fail("a '<' in a value");
      }
      if (c == '&') {
        const std::size_t semicolon = d_.find(';', at_);
        if (semicolon == std::string_view::npos) {
          return fail("a '&' that begins no reference");
        }
        const std::string_view ref = d_.substr(at_ + 1, semicolon - at_ - 1);
        static const std::map<std::string_view, char> named = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (const auto found = named.find(ref); found != named.end()) {
          out += found->second;
        } else if (ref.size() > 1 && ref[0] == '#' &&
                   ref.find_first_not_of("0123456789", 1) == std::string_view::npos) {
          out += "?";  // a character reference; the tests' texts have none
        } else {
          return fail("a '&' that begins no reference");
        }
        at_ = semicolon + 1;
        continue;
      }
      if (end == '<' && starts("]]>")) {
        return fail("']]>' in text");
      }
      out += c;
      ++at_;
    }
    return true;
  }

  bool element(Element& e) {
    if (!starts("<")) {
      return fail("no element");
    }
    ++at_;
    if (!name(e.name)) {
      return false;
    }
    for (;;) {
      const std::size_t before = at_;
      spaces();
      if (starts("/>")) {
        at_ += 2;
        return true;
      }
      if (starts(">")) {
        ++at_;
        break;
      }
      if (at_ == before) {
        return fail("no space before an attribute");
      }
      std::string key;
      if (!name(key)) {
        return false;
      }
      spaces();
      if (!starts("=")) {
        return fail("an attribute without '='");
      }
      ++at_;
      spaces();
      if (at_ >= d_.size() || (d_[at_] != '"' && d_[at_] != '\'')) {
        return fail("an attribute's value not quoted");
      }
      const char quote = d_[at_++];
      std::string value;
      if (!characters(quote, value) || at_ >= d_.size()) {
        return fail("an attribute's value without its end");
      }
      ++at_;
      if (!e.attributes.emplace(key, value).second) {
        return fail("an attribute given twice");
      }
    }
    for (;;) {
      if (!characters('<', e.text)) {
        return false;
      }
      if (at_ >= d_.size()) {
        return fail("<" + e.name + "> without its end tag");
      }
      if (starts("</")) {
        at_ += 2;
        std::string end;
        if (!name(end)) {
          return false;
        }
        spaces();
        if (end != e.name || !starts(">")) {
          return fail("</" + end + "> closes <" + e.name + ">");
        }
        ++at_;
        return true;
      }
      if (starts("<!--")) {
        misc();
        continue;
      }
      if (starts("<!") || starts("<?")) {
        return fail("markup the chart has no need of");
      }
      e.children.emplace_back();
      if (!element(e.children.back())) {
        return false;
      }
    }
  }

  std::string_view d_;
  std::size_t at_ = 0;
  std::string problem_;
};

// The reader refuses what is not well-formed, and takes what is.
TEST(Compare, TheTestsXmlReaderTellsWellFormedFromNot) {
  const struct {
    const char* document;
    bool well_formed;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<a b=\"1\" c='2'><d/>x &amp; y<!-- c --></a>\n", true},
      {"<a><b></a></b>", false},
      {"<a>", false},
      {"<a b=\"1\" b=\"2\"/>", false},
      {"<a b=1/>", false},
      {"<a>x & y</a>", false},
      {"<a>x < y</a>", false},
      {"<a b=\"<\"/>", false},
      {"<a/><b/>", false},
      {"<a>\x1B</a>", false},
      {"<a>\xFF</a>", false},
      {"<a>\xEF\xBF\xBE</a>", false},  // U+FFFE
      {"<a>\xC2\x85</a>", true},       // U+0085, which XML 1.0 allows
  };
  for (const auto& c : cases) {
    XmlReader reader(c.document);
    EXPECT_EQ(reader.read().has_value(), c.well_formed) << c.document << ": " << reader.problem();
  }
}

// The elements named `name` anywhere under `e`, in document order.
void find_all(const Element& e, const std::string& name, std::vector<const Element*>& found) {
  if (e.name == name) {
    found.push_back(&e);
  }
  for (const Element& child : e.children) {
    find_all(child, name, found);
  }
}

std::vector<const Element*> all(const Element& root, const std::string& name) {
  std::vector<const Element*> found;
  find_all(root, name, found);
  return found;
}

bool has_text(const Element& root, const std::string& text) {
  for (const Element* e : all(root, "text")) {
    if (e->text == text) {
      return true;
    }
  }
  return false;
}

// The chart: standalone SVG 1.1, a group for each report with its file name and processor, and
// a bar for one core and one for all CPUs on one scale, each with its score and ratio.
TEST(Compare, TheChartIsWellFormedSvgWithTwoBarsForEachReport) {
  const Folder folder;
  const std::string svg = folder.path("chart.svg");
  const InFolder in(reports_dir);
  const Compared c = compare({first_shape, rounds_shape, page_shape}, svg);
  ASSERT_EQ(c.status, status_success) << c.err;
  EXPECT_EQ(c.err, "");
  const std::string document = contents(svg);
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << document;
  XmlReader reader(document);
  const std::optional<Element> root = reader.read();
  ASSERT_TRUE(root) << reader.problem() << "\n" << document;
  EXPECT_EQ(root->name, "svg");
  EXPECT_EQ(root->attributes.at("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(root->attributes.at("version"), "1.1");
  for (const char* label :
       {first_shape, "AMD EPYC", rounds_shape, "AMD EPYC 7B13 64-Core Processor", page_shape,
        "unknown", "45726534 (1.00)", "88691560 (1.00), 2 threads", "51032418 (1.12)",
        "151220318 (1.71), 4 threads", "30769231 (0.67)", "not measured"}) {
    EXPECT_TRUE(has_text(*root, label)) << "no text '" << label << "' in\n" << document;
  }
  // The bars in order, their lengths in proportion to the scores: the first report's two, the
  // second's two, the page's one core (its all-CPU run not measured has no bar).
  const double scores[] = {45726533.63, 88691560.14, 51032418.0, 151220318.4, 30769230.77};
  std::vector<double> lengths;
  for (const Element* rect : all(*root, "rect")) {
    if (rect->attributes.count("x") != 0) {  // not the background
      lengths.push_back(std::stod(rect->attributes.at("width")));
    }
  }
  ASSERT_EQ(lengths.size(), std::size(scores)) << document;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_NEAR(lengths[i] / lengths[3], scores[i] / scores[3], 0.01) << "bar " << i;
  }
}

// Bytes from outside, in a report's strings and in its file's name: control characters, bytes
// that are not UTF-8 (a hand-edited report), XML's own characters. The table shows them as
// printable() does, the chart stays well-formed, and neither is cut short.
TEST(Compare, HostileBytesLeaveTheTableAndTheChartWholeAndValid) {
  const Folder folder;
  // Escaped control characters as JSON writes them, and raw bytes that no JSON writer would.
  const std::string report =
      "{\"verdict\": \"PASS\\u001b[2J\", \"machine\": {\"cpu_model\": \"<CPU> & \\\"x\\\" "
      "\xFF\xC0\x80\x01\\u0085\xEF\xBF\xBE end\", \"os\": \"\\u0000\\u0007OS\"}, "
      "\"timing\": {\"one_core_triangles_per_second\": 1e7}}";
#if defined(_WIN32)
  const std::string name = "hostile.json";  // Windows allows no control character in a name
#else
  const std::string name = "bad\x1B]0;\xFFname.json";
#endif
  const std::string file = folder.file(name, report);
  const std::string svg = folder.path("chart.svg");
  const Compared c = compare({file}, svg);
  ASSERT_EQ(c.status, status_success) << c.err;
  for (const char byte : c.out) {
    EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << int(byte);
  }
  for (std::string_view rest = c.out; !rest.empty();) {
    const std::size_t length = platform::utf8_sequence_length(rest);
    ASSERT_NE(length, 0u) << "not UTF-8 at " << c.out.size() - rest.size() << ":\n" << c.out;
    rest.remove_prefix(length);
  }
  const auto cells = cells_of(c.out);
  EXPECT_EQ(cells.at("verdict").at(0), "PASS\\x1B[2J") << c.out;
  EXPECT_EQ(cells.at("processor").at(0),
            "<CPU> & \"x\" \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\\x01\\xC2\\x85\xEF\xBF\xBE end")
      << c.out;
  EXPECT_EQ(cells.at("OS").at(0), "\\x00\\x07OS") << c.out;
  EXPECT_EQ(cells.at("one core").at(0), "10000000 (1.00)") << c.out;

  const std::string document = contents(svg);
  XmlReader reader(document);
  const std::optional<Element> root = reader.read();
  ASSERT_TRUE(root) << reader.problem() << "\n" << document;
  EXPECT_TRUE(has_text(*root,
                       "<CPU> & \"x\" \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\\x01\\xC2\\x85"
                       "\\uFFFE end"))
      << document;
  EXPECT_TRUE(has_text(*root, platform::printable(file))) << document;

  // Wrapped in a narrow column, each \xNN stays whole on its line.
  std::string controls;
  for (int i = 0; i < 30; ++i) {
    controls += "\\u0001";
  }
  const std::string narrow =
      folder.file("c.json", R"({"verdict": "PASS", "timing": {}, "machine": {"cpu_model": ")" +
                                controls + "\"}}");
  const Compared three = compare({narrow, narrow, narrow});
  ASSERT_EQ(three.status, status_success) << three.err;
  const auto three_cells = cells_of(three.out);
  for (const std::string& cell : three_cells.at("processor")) {
    // Its lines, joined by a space: each of whole escapes, thirty in all.
    std::istringstream lines(cell);
    int escapes = 0;
    for (std::string line; std::getline(lines, line, ' ');) {
      for (; line.starts_with("\\x01"); line.erase(0, 4)) {
        ++escapes;
      }
      EXPECT_EQ(line, "") << "a cut escape in\n" << three.out;
    }
    EXPECT_EQ(escapes, 30) << three.out;
  }
}

// A name longer than the chart has room for is cut, and the cut marked.
TEST(Compare, TheChartCutsALongNameAndMarksTheCut) {
  const Folder folder;
  const std::string long_name = std::string(150, 'n') + ".json";
  std::string processor;
  for (int i = 0; i < 100; ++i) {
    processor += "\\u00e9";  // é, two bytes
  }
  const std::string file =
      folder.file(long_name, R"({"verdict": "PASS", "timing": {}, "machine": {"cpu_model": ")" +
                                 processor + "\"}}");
  const std::string svg = folder.path("chart.svg");
  ASSERT_EQ(compare({file}, svg).status, status_success);
  const std::string document = contents(svg);
  XmlReader reader(document);
  const std::optional<Element> root = reader.read();
  ASSERT_TRUE(root) << reader.problem();
  const std::vector<const Element*> texts = all(*root, "text");
  ASSERT_GE(texts.size(), 3u);
  const std::string& shown_name = texts[1]->text;
  const std::string& shown_processor = texts[2]->text;
  EXPECT_TRUE(shown_name.ends_with("nnn\xE2\x80\xA6")) << shown_name;
  EXPECT_LT(shown_name.size(), file.size());
  // Cut between characters: 89 é of two bytes each, then the ellipsis.
  EXPECT_EQ(shown_processor, [] {
    std::string cut;
    for (int i = 0; i < 89; ++i) {
      cut += "\xC3\xA9";
    }
    return cut + "\xE2\x80\xA6";
  }());
}

// The chart goes to its file whole or not at all: an older file is replaced whole, and a chart
// that cannot be written leaves nothing beside it and ends with status 3.
TEST(Compare, TheChartIsWrittenWholeOrNotAtAll) {
  const Folder folder;
  const std::string report = reports_dir + "/" + first_shape;
  const std::string old_chart = folder.file("chart.svg", std::string(100000, 'x'));
  const Compared replaced = compare({report}, old_chart);
  EXPECT_EQ(replaced.status, status_success) << replaced.err;
  EXPECT_TRUE(XmlReader(contents(old_chart)).read().has_value()) << contents(old_chart);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"chart.svg"});

  std::filesystem::create_directory(folder.path("a folder"));
  const struct {
    const char* what;
    std::string svg;
  } cases[] = {{"a folder", folder.path("a folder")},
               {"in a folder that is not there", folder.path("none") + "/chart.svg"}};
  for (const auto& c : cases) {
    const Compared lost = compare({report}, c.svg);
    EXPECT_EQ(lost.status, status_output_lost) << c.what;
    EXPECT_EQ(lost.err.rfind("trivelox-verify: " + c.svg + ": could not write the chart: ", 0), 0u)
        << c.what << ": " << lost.err;
    EXPECT_EQ(std::count(lost.err.begin(), lost.err.end(), '\n'), 1) << lost.err;
    EXPECT_TRUE(lost.out.starts_with("report ")) << "the table is written: " << lost.out;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a folder", "chart.svg"})) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path("a folder")));
  }
}

// The program as a user runs it: what it says and how it ends.
testing::Outcome verify(std::vector<std::string> args,
                        testing::Sink out = testing::Sink::captured) {
  testing::Outcome o = testing::run_program(TRIVELOX_VERIFY_PATH, {args, out});
  std::erase(o.out, '\r');  // Windows's text mode
  std::erase(o.err, '\r');
  return o;
}

// Files that are no report, and command lines that name none: one line each on standard error,
// nothing on standard output, status 2; a chart asked for is not written.
TEST(Compare, FilesThatAreNoReportAreRefusedEachOnItsLine) {
  const Folder folder;
  const std::string good = reports_dir + "/" + first_shape;
  std::filesystem::create_directory(folder.path("folder.json"));
  const struct {
    const char* what;
    std::string file;
    std::string said;  // what follows "trivelox-verify: FILE: "
  } cases[] = {
      {"missing", folder.path("none.json"), "cannot be read: "},
      {"a folder", folder.path("folder.json"), "is a directory, not a report"},
      {"empty", folder.file("empty.json", ""), "is not JSON (at byte 1)"},
      {"text", folder.file("report.txt", "trivelox-verify: PASS: all 2000 frames match\n"),
       "is not JSON (at byte 3)"},
      {"JSON cut short", folder.file("cut.json", contents(good).substr(0, 300)), "is not JSON"},
      {"an array", folder.file("array.json", "[{\"verdict\": \"PASS\", \"timing\": {}}]"),
       "is JSON (array), not a trivelox-verify --json report"},
      {"a number", folder.file("number.json", "42"),
       "is JSON (number), not a trivelox-verify --json report"},
      {"an object without a verdict", folder.file("no-verdict.json", R"({"timing": {}})"),
       "is a JSON object without \"verdict\", not a trivelox-verify --json report"},
      {"an object without timing", folder.file("no-timing.json", R"({"verdict": "PASS"})"),
       "is a JSON object without \"timing\", not a trivelox-verify --json report"},
      {"larger than a report",
       folder.file("large.json", R"({"verdict": "PASS", "timing": {})" +
                                     std::string(std::size_t(1) << 20, ' ') + "}"),
       "is larger than a report (1 MiB)"},
  };
  const std::string svg = folder.path("chart.svg");
  std::vector<std::string> all_bad = {"--compare", good};
  std::string all_said;
  for (const auto& c : cases) {
    const testing::Outcome o = verify({"--compare", good, c.file, "--svg", svg});
    EXPECT_EQ(o.status, status_usage) << c.what << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.what;
    const std::string line = "trivelox-verify: " + c.file + ": " + c.said;
    EXPECT_EQ(o.err.rfind(line, 0), 0u) << c.what << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.what << ": " << o.err;
    EXPECT_FALSE(std::filesystem::exists(svg)) << c.what;
    all_bad.push_back(c.file);
    all_said += o.err;
  }
  // All at once: each named, in order, and no other line.
  const testing::Outcome o = verify(all_bad);
  EXPECT_EQ(o.status, status_usage);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, all_said);
}

TEST(Compare, CommandLinesWithoutAReportAreUsageErrors) {
  const std::string good = reports_dir + "/" + first_shape;
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--compare"}, "trivelox-verify: missing file after '--compare'\n"},
      {{"--svg", "chart.svg"}, "trivelox-verify: only with --compare: '--svg'\n"},
      {{"--compare", good, "--svg"}, "trivelox-verify: missing file after '--svg'\n"},
      {{"--compare", good, "--svg="}, "trivelox-verify: missing file after '--svg'\n"},
      {{"--compare", good, "--json"}, "trivelox-verify: not with --compare: '--json'\n"},
      {{"--against", good, "--compare", good},
       "trivelox-verify: not with --compare: '--against'\n"},
      {{"--compare", good, "--rounds", "9"},
       "trivelox-verify: not with --compare: '--rounds'\n"},
      {{"--compare", good, "-x"}, "trivelox-verify: unknown argument '-x'\n"},
  };
  for (const auto& c : cases) {
    const testing::Outcome o = verify(c.args);
    EXPECT_EQ(o.status, status_usage) << c.said;
    EXPECT_EQ(o.out, "") << c.said;
    EXPECT_EQ(o.err.rfind(c.said, 0), 0u) << o.err;
  }
}

// A table that cannot be delivered ends with status 3 and says so, as the report does.
TEST(Compare, ATableThatCannotBeWrittenEndsWithStatusThree) {
  const std::string good = reports_dir + "/" + first_shape;
  const Compared in_process = compare({good}, "", testing::refuse_output);
  EXPECT_EQ(in_process.status, status_output_lost);
  EXPECT_EQ(in_process.err,
            "trivelox-verify: could not write the comparison to standard output: No space left on "
            "device\n");
  for (const testing::Sink sink : {testing::Sink::full_device, testing::Sink::closed}) {
    if (!testing::host_lacks(sink).empty()) {
      continue;
    }
    const testing::Outcome o = verify({"--compare", good, good}, sink);
    EXPECT_EQ(o.status, status_output_lost) << o.err;
    EXPECT_EQ(
        o.err.rfind("trivelox-verify: could not write the comparison to standard output: ", 0), 0u)
        << o.err;
  }
}

// The comparison reads the files and runs no workload: past its start-up, the program spends
// less than half the time of one run of the frame loop (the least of the workload's pieces), timed
// here in this build. Natively: under an emulator the start-up alone takes longer.
TEST(Compare, RunsNoWorkload) {
  if (*TRIVELOX_EMULATOR != '\0') {
    GTEST_SKIP() << "under an emulator the start-up's processor time says nothing";
  }
  const auto load = std::make_unique<Workload>();
  prepare_workload(*load);
  const auto started = std::chrono::steady_clock::now();
  run_frames(*load, 0, frame_count);
  const std::chrono::duration<double> frame_loop = std::chrono::steady_clock::now() - started;
  const std::chrono::nanoseconds start_up = verify({"--version"}).cpu;
  const Folder folder;
  const testing::Outcome o =
      verify({"--svg=" + folder.path("chart.svg"), "--compare", reports_dir + "/" + first_shape,
              reports_dir + "/" + rounds_shape});
  EXPECT_EQ(o.status, status_success) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(o.out.starts_with("report ")) << o.out;
  EXPECT_TRUE(XmlReader(contents(folder.path("chart.svg"))).read().has_value());
  EXPECT_LT(o.cpu - start_up, frame_loop / 2)
      << o.cpu.count() << " ns of processor time, " << start_up.count() << " ns of it a start-up; "
      << "the frame loop took " << frame_loop.count() << " s";
}

}  // namespace
}  // namespace trivelox::verify
