// trivelox-trace: the benchmark's workload, frame by frame, with every triangle's results shown.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "driver/frame.h"
#include "platform/fpu.h"
#include "tools/trace_format.h"

namespace {

constexpr const char* usage_text =
    "Usage: trivelox-trace [--frames A:B] [--text]\n"
    "\n"
    "Runs the Trivelox benchmark's workload (the same scene, frame loop and kernels, untimed)\n"
    "and writes, for each frame in order and each of its 2000 triangles in order, the triangle's\n"
    "work record after its pass: sx, sy of vertices 0, 1, 2; cx, cy, cz of vertices 0, 1, 2;\n"
    "u, v, w of vertices 0, 1, 2.\n"
    "\n"
    "By default each record is 24 little-endian IEEE binary32 values (96 bytes), every NaN\n"
    "written as 0x7FC00000, on standard output. Its SHA-256 over frames 0 to 1999 is\n"
    "c18c3e450f0cf69336655339189d1844827e6beba0eee23dadcd7198e9dfae14.\n"
    "\n"
    "Options:\n"
    "  --frames A:B  only frames A to B-1 (0 <= A <= B <= 2000; default 0:2000)\n"
    "  --text        one readable line per triangle instead: frame, triangle, the 24 values\n"
    "  --help        show this text\n";

bool parse_int(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty();
}

bool parse_frames(std::string_view text, int& first, int& end) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  return parse_int(text.substr(0, colon), first) && parse_int(text.substr(colon + 1), end) &&
         0 <= first && first <= end && end <= trivelox::frame_count;
}

int usage_error(const char* message, const char* argument) {
  std::fprintf(stderr, "trivelox-trace: %s '%s'\nTry 'trivelox-trace --help'.\n", message,
               argument);
  return 2;
}

trivelox::Workload workload;

}  // namespace

int main(int argc, char** argv) {
  int first = 0;
  int end = trivelox::frame_count;
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (arg == "--text") {
      text = true;
    } else if (arg == "--frames") {
      if (i + 1 == argc) {
        return usage_error("missing frame range after", argv[i]);
      }
      if (!parse_frames(argv[++i], first, end)) {
        return usage_error("invalid frame range", argv[i]);
      }
    } else if (arg.starts_with("--frames=")) {
      if (!parse_frames(arg.substr(9), first, end)) {
        return usage_error("invalid frame range", argv[i] + 9);
      }
    } else {
      return usage_error("unknown argument", argv[i]);
    }
  }

  trivelox::platform::reset_fpu();
#if defined(_WIN32)
  // The trace is bytes, not text: the C runtime must not put a CR before each LF.
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) {
    std::fprintf(stderr, "trivelox-trace: cannot set standard output to binary mode\n");
    return 1;
  }
#endif
  static std::vector<char> buffer(1 << 20);
  std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());

  trivelox::prepare_workload(workload);
  for (int frame = first; frame < end; ++frame) {
    if (text) {
      trivelox::render_frame(workload, frame, [](int f, int t, const trivelox::TriangleWork& w) {
        trivelox::trace::write_text_record(stdout, f, t, w);
      });
    } else {
      trivelox::render_frame(workload, frame, [](int, int, const trivelox::TriangleWork& w) {
        const trivelox::trace::Record record = trivelox::trace::encode_record(w);
        std::fwrite(record.data(), 1, record.size(), stdout);
      });
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "trivelox-trace: cannot write the trace: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
