// The verifier on a freestanding host (DOS's TVVERIFY.EXE): the same check as trivelox-verify's
// (tools/verify.h), with no heap, no threads and no C++ library. It runs the whole workload,
// hashes each frame's trace with the project's own SHA-256 as it comes, holds every frame to its
// known digest and prints the verdict and the whole run's digest in the sentences of the hosted
// report, in its host's words (platform::tool_conventions). Then it times rounds of the whole frame
// loop on the host's finest clock (platform::start_fine_clock) and gives the score in the hosted
// report's lines, for the one CPU a freestanding host runs.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "driver/frame.h"
#include "driver/frame_loop.h"
#include "kernel/barrier.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/port.h"
#include "platform/version.h"
#include "tools/known_digests.h"
#include "tools/number_option.h"
#include "tools/round_score.h"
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
    "Usage: TVVERIFY [--rounds N] [--seconds S]\r\n"
    "       TVVERIFY --help | --version\r\n"
    "\r\n"
    "Runs the Trivelox benchmark's whole workload (2000 frames of 2000 triangles,\r\n"
    "untimed) through the benchmark's own frame loop and kernels, hashes each frame's\r\n"
    "trace as TVTRACE writes it, and compares every frame with the known-good SHA-256\r\n"
    "digests. Prints the verdict, the whole run's SHA-256, the version and what the\r\n"
    "machine is. Then it gives the score: it times rounds of the whole frame loop on\r\n"
    "the PC's 8254 timer (1193182 Hz, within the BIOS's 18.2 Hz tick) and prints their\r\n"
    "median in triangles per second and how far apart they are (more than 3 %%: the\r\n"
    "machine was busy and the score may be low), and how fine TRIVELOX's figure is.\r\n"
    "\r\n"
    "Options:\r\n"
    "  --rounds N    time at least N rounds (1 to 1000; default 5)\r\n"
    "  --seconds S   and go on until S seconds of rounds have passed (0 to 600;\r\n"
    "                default 1), at most %d rounds in all\r\n"
    "  --help        show this text (also -h, /?)\r\n"
    "  --version     show the version and the commit it was built from\r\n"
    "\r\n"
    "Exit status: %d when every frame matches, %d when any differs, %d on a usage\r\n"
    "error, %d when standard output could not take the report (a full disk). The\r\n"
    "timing never changes the verdict or the status.\r\n";

// The most rounds timed: each one's triangles per second is kept, for their median.
constexpr int most_rounds = 4096;
double round_rates[most_rounds];

trivelox::Workload workload;

}  // namespace

namespace trivelox::verify {

// The rounds' triangles per second, in round_rates: at least `at_least` rounds and `seconds` of
// them, each the workload prepared (untimed), then all 2000 frames as the program renders them.
// A function of the program's own namespace, not inlined, so that the machine code check finds
// this timed loop apart from the hashed one.
[[gnu::noinline]] int time_rounds(int at_least, double seconds) {
  platform::start_fine_clock();
  int rounds = 0;
  double total = 0;
  while ((rounds < at_least || total < seconds) && rounds < most_rounds) {
    prepare_workload(workload);
    const std::uint64_t start = platform::fine_clock_count();
    run_frames(workload, 0, frame_count);
    clobber_memory();
    const double round = double(platform::fine_clock_count() - start) / platform::fine_clock_hertz;
    round_rates[rounds++] = triangles_per_second(frame_count, round);
    total += round;
  }
  platform::stop_fine_clock();
  return rounds;
}

}  // namespace trivelox::verify

namespace {

// `value` with `places` decimals (0 to 3), for a formatter without %f.
struct Fixed {
  char text[32];
  Fixed(double value, int places) {
    std::uint64_t scale = 1;
    for (int i = 0; i < places; ++i) {
      scale *= 10;
    }
    const std::uint64_t scaled = value > 0 ? std::uint64_t(value * double(scale) + 0.5) : 0;
    char digits[24];
    int count = 0;
    std::uint64_t rest = scaled;
    do {
      digits[count++] = char('0' + rest % 10);
      rest /= 10;
    } while (rest != 0 || count <= places);
    int at = 0;
    while (count > 0) {
      text[at++] = digits[--count];
      if (count == places && places > 0) {
        text[at++] = '.';
      }
    }
    text[at] = '\0';
  }
};

// The score of `rounds` rounds in round_rates, in the hosted report's lines (made from its
// table, with strings for its numbers).
template <class Out>
void report_score(Out& out, int rounds, const char* newline) {
  using namespace trivelox;
  using namespace trivelox::verify;
  const double median = median_of(std::span(round_rates, std::size_t(rounds)));
  const double spread = spread_percent_of(std::span(round_rates, std::size_t(rounds)), median);
  const auto line = [&out, newline](const char* text, auto... values) {
    out.printf(text, values...);
    out.printf("%s", newline);
  };
  if (!(median > 0)) {
    line("score: not measured: the clock did not move over the rounds");
    return;
  }
  line(sentences::score_line, Fixed(median, 0).text, "the only CPU DOS runs");
  char busy[96];
  if (spread > vouched_spread_percent) {
    std::snprintf(busy, sizeof busy, "yes: the rounds were %s %% apart; the score may be low",
                  Fixed(spread, 1).text);
  } else {
    std::snprintf(busy, sizeof busy, "no: the rounds agree within %s %%",
                  Fixed(vouched_spread_percent, 0).text);
  }
  line(sentences::busy_line, busy);
  char count[12];
  std::snprintf(count, sizeof count, "%d", rounds);
  line(sentences::one_core_line, count, Fixed(spread, 1).text, "");
  const Fineness f = fineness(triangles_per_second(frame_count, 1) / median);
  char figure[12], whole[12], next_figure[12], next_whole[12];
  std::snprintf(figure, sizeof figure, "%u", unsigned(f.figure));
  std::snprintf(whole, sizeof whole, "%u", unsigned(f.whole_ticks));
  std::snprintf(next_figure, sizeof next_figure, "%u", unsigned(f.next_figure));
  std::snprintf(next_whole, sizeof next_whole, "%u", unsigned(f.whole_ticks + 1));
  line(sentences::timed_run_line, Fixed(f.ticks, 1).text, Fixed(f.step_percent, 1).text);
  line(sentences::figure_line, figure, whole, next_figure, next_whole);
  line("clock: %s, %s Hz", trivelox::platform::fine_clock_name,
       Fixed(trivelox::platform::fine_clock_hertz, 0).text);
}

int run(int argc, char** argv) {
  using namespace trivelox;
  const char* const newline = platform::tool_conventions().newline;
  double asked_rounds = 5;
  double asked_seconds = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (tools::asks_for_help(arg)) {
      tools::ToolOutput out;
      out.printf(help_text, most_rounds, status_success, status_mismatch, status_usage,
                 status_output_lost);
      return tools::finish_output(out, program, "the help text", status_success);
    }
    if (tools::is_option(arg, "--version")) {
      tools::ToolOutput out;
      out.printf("%s %.*s%s", program, int(version_words.size()), version_words.data(), newline);
      return tools::finish_output(out, program, "the version", status_success);
    }
    const bool rounds = tools::is_option(arg, "--rounds") || tools::is_option(arg, "--rounds=");
    if (rounds || tools::is_option(arg, "--seconds") || tools::is_option(arg, "--seconds=")) {
      const std::size_t equals = arg.find('=');
      if (equals == std::string_view::npos && i + 1 == argc) {
        return tools::usage_error(program, "missing number after", argv[i]);
      }
      const char* given = equals == std::string_view::npos ? argv[++i] : argv[i] + equals + 1;
      const auto value =
          rounds ? tools::number_in(given, 1, 1000, false) : tools::number_in(given, 0, 600, true);
      if (!value) {
        return tools::usage_error(program,
                                  rounds ? "--rounds takes a whole number from 1 to 1000, not"
                                         : "--seconds takes a number from 0 to 600, not",
                                  given);
      }
      (rounds ? asked_rounds : asked_seconds) = *value;
      continue;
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
  report_score(out, verify::time_rounds(int(asked_rounds), asked_seconds), newline);
  return tools::finish_output(out, program, "the report",
                              check.pass() ? status_success : status_mismatch);
}

}  // namespace

int main(int argc, char** argv) {
  argv = trivelox::platform::utf8_arguments(argc, argv);
  return trivelox::platform::finish_tool(run(argc, argv));
}
