// The verifier on a freestanding host (DOS's TVVERIFY.EXE): the same check as trivelox-verify's
// (tools/verify.h), with no heap, no threads and no C++ library. It runs the whole workload,
// hashes each frame's trace with the project's own SHA-256 as it comes, holds every frame to its
// known digest and prints the verdict and the whole run's digest in the sentences of the hosted
// report, in its host's words (platform::tool_conventions).
#include <cstdio>
#include <span>
#include <string_view>

#include "driver/frame.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/port.h"
#include "platform/version.h"
#include "tools/known_digests.h"
#include "tools/tool_output.h"
#include "tools/verify.h"
#include "verdict_sentences.h"

// A test build plants a wrong value in one frame (its first triangle's sx of vertex 0), to see
// the verdict name that frame.
#if defined(TRIVELOX_PLANTED_FRAME)
inline constexpr int planted_frame = TRIVELOX_PLANTED_FRAME;
#else
inline constexpr int planted_frame = -1;
#endif

namespace {

constexpr const char* program = "TVVERIFY";

// Every line within the console's 80 columns.
constexpr const char* help_text =
    "Usage: TVVERIFY\r\n"
    "       TVVERIFY --help | --version\r\n"
    "\r\n"
    "Runs the Trivelox benchmark's whole workload (2000 frames of 2000 triangles,\r\n"
    "untimed) through the benchmark's own frame loop and kernels, hashes each frame's\r\n"
    "trace as TVTRACE writes it, and compares every frame with the known-good SHA-256\r\n"
    "digests. Prints the verdict, the whole run's SHA-256 and the version.\r\n"
    "\r\n"
    "Options:\r\n"
    "  --help        show this text (also -h, /?)\r\n"
    "  --version     show the version and the commit it was built from\r\n"
    "\r\n"
    "Exit status: %d when every frame matches, %d when any differs, %d on a usage\r\n"
    "error, %d when standard output could not take the report (a full disk).\r\n";

trivelox::Workload workload;

int run(int argc, char** argv) {
  using namespace trivelox;
  const char* const newline = platform::tool_conventions().newline;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (tools::asks_for_help(arg)) {
      tools::ToolOutput out;
      out.printf(help_text, status_success, status_mismatch, status_usage, status_output_lost);
      return tools::finish_output(out, program, "the help text", status_success);
    }
    if (tools::is_option(arg, "--version")) {
      tools::ToolOutput out;
      out.printf("%s %.*s%s", program, int(version_words.size()), version_words.data(), newline);
      return tools::finish_output(out, program, "the version", status_success);
    }
    return tools::usage_error(program, "unknown argument", argv[i]);
  }

  platform::reset_fpu();
  verify::FrameCheck check(verify::known_frame_digests());
  const verify::Digest whole_run = verify::hash_frames(
      workload,
      [](int frame, int triangle, trace::EncodedRecord& record) {
        if (frame == planted_frame && triangle == 0) {
          record[0] ^= 1;
        }
      },
      [&check](int, const verify::Digest& digest) { check.frame(digest); });
  check.finish(whole_run);

  tools::ToolOutput out;
  const std::string_view hex = verify::view(check.whole_run());
  // The sentences of the hosted report (verdict_sentences.h, made from its table), each ended
  // in the host's words.
  const auto line = [&out, newline](const char* sentence, auto... values) {
    out.printf(sentence, values...);
    out.printf("%s", newline);
  };
  const int first = check.first_differing_frame();
  if (check.pass()) {
    line(verify::sentences::pass, frame_count);
  } else {
    line(verify::sentences::fail, check.differing_frames(), frame_count);
    if (first >= 0) {
      line(verify::sentences::first_frame, first);
      char command[64];  // room for any two ints
      std::snprintf(command, sizeof command, "TVTRACE --frames %d:%d > FRAME.BIN", first,
                    first + 1);
      line(verify::sentences::its_values, command);
    } else {
      line(verify::sentences::whole_run_only);
    }
  }
  if (hex == verify::known_whole_run) {
    line(verify::sentences::whole_run_known, int(hex.size()), hex.data());
  } else {
    line(verify::sentences::whole_run_differs, int(hex.size()), hex.data(),
         int(verify::known_whole_run.size()), verify::known_whole_run.data());
  }
  out.printf("version: %s %.*s%s", program, int(version_words.size()), version_words.data(),
             newline);
  const platform::FreestandingMachine machine = platform::freestanding_machine();
  const platform::FpuSetting fpu = platform::current_fpu_setting();
  out.printf("processor: %s%s", machine.processor, newline);
  // The port's formatter has no %X: four hexadecimal digits by hand.
  char word[5] = {};
  for (int i = 0; i < 4; ++i) {
    word[i] = "0123456789ABCDEF"[fpu.value >> (12 - 4 * i) & 0xF];
  }
  out.printf("fpu: %s %s 0x%s%s", fpu.unit, fpu.register_name, word, newline);
  out.printf("memory manager: %s%s", machine.memory_manager, newline);
  return tools::finish_output(out, program, "the report",
                              check.pass() ? status_success : status_mismatch);
}

}  // namespace

int main(int argc, char** argv) {
  argv = trivelox::platform::utf8_arguments(argc, argv);
  return trivelox::platform::finish_tool(run(argc, argv));
}
