// trivelox-trace: the benchmark's workload, frame by frame, with every triangle's results shown.
// The same program on every host, DOS's TVTRACE.EXE too, in its host's words
// (platform::trace_words and tool_conventions).
#include <optional>
#include <string_view>

#include "driver/frame.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/port.h"
#include "platform/version.h"
#include "tools/known_digests.h"
#include "tools/tool_output.h"
#include "tools/trace.h"
#include "tools/trace_options.h"

namespace {

using trivelox::platform::trace_words;

int usage_error(const char* message, const char* argument) {
  return trivelox::tools::usage_error(trace_words().program, message, argument,
                                      trace_words().usage);
}

trivelox::Workload workload;

// The run, whose status the program ends with.
int run(int argc, char** argv) {
  using namespace trivelox;
  const platform::TraceWords& words = trace_words();
  const char* const program = words.program;
  platform::prepare_tool_output();
  trace::FrameRange range;
  bool text = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::optional<trace::FrameRange> parsed;
    if (tools::asks_for_help(arg)) {
      tools::ToolOutput out;
      out.printf(words.help, int(verify::known_whole_run.size()), verify::known_whole_run.data(),
                 status_success, status_usage, status_output_lost, status_terminal);
      return tools::finish_output(out, program, "the help text", status_success);
    } else if (tools::is_option(arg, "--version")) {
      tools::ToolOutput out;
      out.printf("%s %.*s%s", program, int(version_words.size()), version_words.data(),
                 platform::tool_conventions().newline);
      return tools::finish_output(out, program, "the version", status_success);
    } else if (!platform::freestanding && arg == "--text") {
      text = true;
    } else if (tools::is_option(arg, "--frames")) {
      if (i + 1 == argc) {
        return usage_error("missing frame range after", argv[i]);
      }
      if (!(parsed = trace::parse_frame_range(argv[++i]))) {
        return usage_error("invalid frame range", argv[i]);
      }
      range = *parsed;
    } else if (tools::is_option(arg, "--frames=")) {
      if (!(parsed = trace::parse_frame_range(arg.substr(9)))) {
        return usage_error("invalid frame range", argv[i] + 9);
      }
      range = *parsed;
    } else {
      return usage_error("unknown argument", argv[i]);
    }
  }
  if (!text && platform::output_is_terminal()) {
    tools::say(words.terminal_refused, program, platform::trace_redirect_hint());
    return status_terminal;
  }

  platform::reset_fpu();
  // The trace is bytes, not text (its text lines too end in LF alone): where the host has a text
  // mode, the C runtime must not put a CR before each LF.
  if (!platform::set_binary_output()) {
    tools::say("%s: cannot set standard output to binary mode\n", program);
    return status_output_lost;
  }
  // Bytes as they are, its text lines too.
  tools::ToolOutput out(false);
  trace::write_trace(workload, out, range.first, range.end, text);
  return tools::finish_output(out, program, "the trace", status_success);
}

}  // namespace

int main(int argc, char** argv) {
  argv = trivelox::platform::utf8_arguments(argc, argv);
  return trivelox::platform::finish_tool(run(argc, argv));
}
