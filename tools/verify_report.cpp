/*
 * Turns the findings of a verification run into a report, as text or JSON, and into an exit
 * status. deliver_report has values_of gather everything that can be shown into one flat JSON
 * object keyed by name, and the timing part of it comes from timing_values. The two writers then
 * do little but select and format, led by the table that report_table() supplies: write_text fills
 * its sentences and lines, write_json copies the keys it lists. The names are therefore the
 * contract between table and code, and renaming a value means changing both. What was not measured
 * or does not apply is mostly held as null.
 */
#include "tools/verify_report.h"

#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "build_info.h"
#include "driver/benchmark.h"
#include "driver/trace_record.h"
#include "platform/exit_status.h"
#include "platform/host_info.h"
#include "platform/machine.h"
#include "platform/printable.h"
#include "platform/version.h"
#include "tools/report_table.h"
#include "tools/tool_output.h"

namespace trivelox::verify {
namespace {

constexpr const char* program = "trivelox-verify";

using nlohmann::json;

// Nine significant digits tell any two floats apart, and the bits settle what decimals cannot
// show, such as the payload of a NaN. 0x3F800000 gives "1 (0x3F800000)".
std::string value_text(std::uint32_t bits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9g (0x%08X)", double(std::bit_cast<float>(bits)),
                unsigned(bits));
  return text;
}

// The 11 characters are "0x", eight digits and the terminator.
std::string bits_text(std::uint32_t bits) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(bits));
  return text;
}

// The range runs from the frame to the one after it: frame 7 gives "--frames 7:8".
std::string trace_command(int frame) {
  return "trivelox-trace --frames " + std::to_string(frame) + ":" + std::to_string(frame + 1);
}

// The value is built by the caller even when `present` is false, so the expression passed must be
// valid to evaluate in both cases.
json or_null(bool present, json value) {
  return present ? std::move(value) : json(nullptr);
}

// What the all-CPU line adds when the system would not start every thread asked for.
std::string refused_text(const Pace& pace) {
  // One entry per thread that started: with 8 asked for and 6 entries the text is " (2 of the 8
  // asked for could not start: ...)". Its leading space lets callers append it directly to a
  // sentence, and "" adds nothing.
  const int started = int(pace.all_cpus.threads.size());
  if (!pace.all_cpus_timed() || started >= pace.threads) {
    return "";
  }
  return " (" + std::to_string(pace.threads - started) + " of the " + std::to_string(pace.threads) +
         " asked for could not start: " + pace.all_cpus.refused + ")";
}

std::string number_text(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Separate from or_null because the optional may be dereferenced only when it holds a value.
json percent_or_null(const std::optional<double>& percent) {
  return percent ? json(*percent) : json(nullptr);
}

// What a thread's share of its CPU adds to a line, `who` ("on its CPU") had it: "" where the host
// cannot tell.
std::string on_cpu_text(const std::optional<double>& percent, const char* who) {
  // The leading comma continues the caller's sentence: 99.5 with "on its CPU" gives ", on its CPU
  // 99.5 % of the time".
  return percent ? ", " + std::string(who) + " " + number_text(*percent, 1) + " % of the time" : "";
}

// The timing's values: the score on one core and on all CPUs, their rounds, and whether the
// machine was busy. What was not measured is null.
json timing_values(const Pace& pace) {
  const Score one = score_of(pace.one_core);
  // Turns the median rate back into the seconds one run of the workload takes: the rate of a run
  // lasting one second, divided by the measured rate. If the first is 1000 and the median 500, the
  // run takes 2 seconds. A median of 0 gives 0 instead of a division by zero.
  const double one_core_seconds =
      one.median > 0 ? triangles_per_second(frame_count, 1) / one.median : 0;
  const Fineness f = fineness(one_core_seconds);
  // An empty reason means the machine was not busy; the three busy values below all follow from
  // it.
  const std::string reason = busy_reason(pace);
  // The library makes an object of such a list only while every entry is a pair that starts with a
  // string. One entry of another shape would make it an array, and the update calls below would
  // throw.
  json values = {{"ticks", f.ticks},
                 {"step_percent", f.step_percent},
                 {"one_core_triangles_per_second", one.median},
                 {"one_core_rounds", one.rounds},
                 {"one_core_rounds_count", one.rounds.size()},
                 {"one_core_spread_percent", one.spread_percent},
                 {"one_core_on_cpu_percent", percent_or_null(pace.one_core.on_cpu_percent)},
                 {"one_core_on_cpu_text", on_cpu_text(pace.one_core.on_cpu_percent, "on its CPU")},
                 {"all_cpus_threads_asked", pace.threads},
                 {"busy", !reason.empty()},
                 {"busy_reason", or_null(!reason.empty(), reason)},
                 {"busy_text", reason.empty() ? "no: the rounds agree within " +
                                                    number_text(vouched_spread_percent, 0) +
                                                    " % and no thread waited for its CPU"
                                              : "yes: " + reason + "; the score may be low"},
                 {"figure", f.figure},
                 {"figure_whole_ticks", f.whole_ticks},
                 {"next_figure", f.next_figure},
                 {"next_figure_whole_ticks", f.whole_ticks + 1}};
  // This branch and the one for several CPUs set the same keys. A key set in only one of them
  // would show up in the text report as an unfilled {KEY}.
  if (!pace.all_cpus_timed()) {
    // One CPU: all of them is the one, by definition.
    double seconds = 0;
    for (double s : pace.one_core.seconds) {
      seconds += s;
    }
    // Each round runs the whole workload, so 5 rounds count as 5 times frame_count frames. The
    // cast comes before the product so that it is computed in long long.
    values.update({{"all_cpus_threads", 1},
                   {"all_cpus_threads_refused", nullptr},
                   {"all_cpus_refused_text", ""},
                   {"all_cpus_frames", (long long)(pace.one_core.seconds.size()) * frame_count},
                   {"all_cpus_seconds", seconds},
                   {"all_cpus_triangles_per_second", one.median},
                   {"all_cpus_rounds", one.rounds},
                   {"all_cpus_spread_percent", one.spread_percent},
                   {"all_cpus_on_cpu_percent", percent_or_null(pace.one_core.on_cpu_percent)},
                   {"all_cpus_pinned", nullptr},
                   {"speed_up", 1.0},
                   {"score_all_cpus_text", "and the same on all, as this process may use 1 CPU"},
                   {"all_cpus_text", "1 CPU: the one-core rounds, by definition"}});
    return values;
  }
  const RoundsAtOnce& run = pace.all_cpus;
  const Score all = score_at_once(run);
  // Without a started thread or a positive median there is no score: the measured fields become
  // null and the texts say "not measured", with the refusal where there is one.
  const bool timed = !run.threads.empty() && all.median > 0;
  // Added up thread by thread, so the threads need not have done equally many rounds: 4 threads of
  // 5 rounds give 20 times frame_count.
  long long frames = 0;
  for (const Rounds& thread : run.threads) {
    frames += (long long)(thread.seconds.size()) * frame_count;
  }
  const std::optional<double> least = least_on_cpu_percent(run);
  // Medians of 4000 on all CPUs and 1000 on one core give 4, shown as "4.00 times one core". The
  // test of one.median guards the division.
  const double speed_up = timed && one.median > 0 ? all.median / one.median : 0;
  // The threads that started, not the number asked for; refused_text accounts for the rest.
  const std::string threads = std::to_string(run.threads.size());
  values.update(
      {{"all_cpus_threads", run.threads.size()},
       {"all_cpus_threads_refused", or_null(!run.refused.empty(), run.refused)},
       {"all_cpus_refused_text", refused_text(pace)},
       {"all_cpus_frames", frames},
       {"all_cpus_seconds", or_null(timed, run.seconds)},
       {"all_cpus_triangles_per_second", or_null(timed, all.median)},
       {"all_cpus_rounds", or_null(timed, all.rounds)},
       {"all_cpus_spread_percent", or_null(timed, all.spread_percent)},
       {"all_cpus_on_cpu_percent", percent_or_null(timed ? least : std::nullopt)},
       {"all_cpus_pinned", or_null(timed, run.pinned)},
       {"speed_up", or_null(timed, speed_up)},
       {"score_all_cpus_text", timed ? number_text(all.median, 0) + " on all " + threads +
                                           " CPUs at once (" + number_text(speed_up, 2) +
                                           " times one core)"
                                     : "not measured on all CPUs" + refused_text(pace)},
       {"all_cpus_text",
        timed ? threads + " threads at once, " +
                    (run.pinned ? "each kept on a CPU of its own" : "where the system put them") +
                    ", median of " + std::to_string(all.rounds.size()) + " rounds each, " +
                    number_text(all.spread_percent, 1) + " % apart" +
                    on_cpu_text(least, "the least on its CPU") + refused_text(pace)
              : "not measured" + refused_text(pace)}});
  return values;
}

// Every value the report shows, by the names its table uses: the fields of the JSON report and
// the texts that only the text report shows.
json values_of(const Findings& findings) {
  const Verdict& v = findings.verdict;
  // The frame is -1 when no frame differs. That can happen with a FAIL too, when only the whole
  // run's digest is wrong.
  const bool differs = v.first_differing_frame >= 0;
  const std::string trace = trace_command(v.first_differing_frame);
  json values = {
      {"verdict", v.pass ? "PASS" : "FAIL"},
      {"frames", frame_count},
      {"differing_frames", v.differing_frames},
      {"first_differing_frame", or_null(differs, v.first_differing_frame)},
      {"first_differing_frame_command", or_null(differs, trace + " --text")},
      {"first_differing_frame_trace", trace},
      {"against", or_null(!findings.against.empty(), findings.against)},
      {"against_problem", or_null(!findings.against_problem.empty(), findings.against_problem)},
      {"whole_run_sha256", v.whole_run},
      {"known_good_whole_run_sha256", std::string(known_whole_run)},
      {"version_line", version_line(program)},
      {"version", TRIVELOX_VERSION},
      {"commit", or_null(*TRIVELOX_GIT_COMMIT != '\0', TRIVELOX_GIT_COMMIT)},
      {"compiler", platform::compiler_description()},
      {"build_type", TRIVELOX_BUILD_TYPE},
      {"flags", TRIVELOX_BUILD_FLAGS},
      {"architecture", platform::architecture_description()},
      {"fpu", platform::fpu_description()},
      {"c_library", platform::c_library_description()}};
  // These names exist only when a differing value was found. write_text uses the sentences about
  // it under the same condition, and write_json puts null for names that are absent.
  if (const auto& d = findings.difference) {
    // JSON has no infinity or NaN, so those become null here; the matching _bits and _text entries
    // still show them.
    const auto number = [](std::uint32_t bits) {
      const double value = std::bit_cast<float>(bits);
      return or_null(std::isfinite(value), value);
    };
    values.update({{"frame", d->frame},
                   {"triangle", d->triangle},
                   {"value", d->value},
                   {"value_name", value_name(d->value)},
                   {"here", number(d->here)},
                   {"here_bits", bits_text(d->here)},
                   {"here_text", value_text(d->here)},
                   {"known_good", number(d->known_good)},
                   {"known_good_bits", bits_text(d->known_good)},
                   {"known_good_text", value_text(d->known_good)},
                   {"known_good_source", d->source}});
  }
  const platform::MachineIdentity machine = platform::machine_identity();
  // A count of 0 or less means the host could not tell, and the unknown text then stands in place
  // of the number.
  const bool cpus_known = machine.logical_cpus > 0;
  values.update(
      {{"cpu_model", machine.cpu_model},
       {"logical_cpus", cpus_known ? json(machine.logical_cpus) : json(platform::unknown_value)},
       {"logical_cpus_text", cpus_known
                                 ? std::to_string(machine.logical_cpus) + " usable by this process"
                                 : std::string(platform::unknown_value)},
       {"os", machine.os},
       {"kernel", machine.kernel}});
  // update overwrites a name that is already there, so the timing names must stay distinct from
  // those set above.
  values.update(timing_values(findings.pace));
  return values;
}

// Parsed at the first call and kept for the rest of the process, so references into it stay valid
// while the writers walk it. A malformed table makes parse throw.
const nlohmann::ordered_json& table() {
  static const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(report_table());
  return parsed;
}

// A line of the table with each {KEY} replaced by the value's text and each {KEY:.Nf} by the
// number with N decimals. A name without a value stays as it is, braces and all, to be seen.
std::string fill(std::string_view line, const json& values) {
  std::string text;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t open = line.find('{', at);
    // When no '{' is left, open is npos and this search finds nothing either, so the rest of the
    // line is copied as it stands.
    const std::size_t close = line.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) {
      text += line.substr(at);
      break;
    }
    text += line.substr(at, open - at);
    const std::string_view field = line.substr(open + 1, close - open - 1);
    const std::size_t colon = field.find(':');
    // Without a colon, substr takes the whole field as the name. A format on a value that is not a
    // number is ignored, and the value is written as plain text.
    const auto value = values.find(std::string(field.substr(0, colon)));
    if (value == values.end()) {
      text += line.substr(open, close + 1 - open);
    } else if (colon != std::string_view::npos && value->is_number()) {
      char number[64];
      // Skips the colon and the dot, and atoi stops at the 'f': for "speed_up:.2f" the colon is at
      // 8, reading starts at 10 and yields 2. The format must therefore have exactly the form
      // ":.Nf".
      std::snprintf(number, sizeof number, "%.*f", std::atoi(field.data() + colon + 2),
                    value->get<double>());
      text += number;
    } else {
      // Text from outside (file names, the machine's names) as a terminal may be handed it.
      text += value->is_string() ? platform::printable(value->get<std::string>()) : value->dump();
    }
    // Continues after the placeholder in the line, never in the inserted text, so braces within a
    // value, say in a file name, are not expanded.
    at = close + 1;
  }
  return text + "\n";
}

void write_text(tools::Output& out, const Findings& findings, const json& values) {
  const auto& sentences = table()["sentences"];
  // The table is const, and operator[] on a const object requires the key to exist, so each
  // sentence named below must be in the table.
  const auto say = [&](const char* name, const std::string& before = "") {
    out.append(before + fill(sentences[name].get<std::string>(), values));
  };
  const std::string program_prefix = std::string(program) + ": ";
  const Verdict& v = findings.verdict;
  if (v.pass) {
    say("pass", program_prefix);
  } else {
    say("fail", program_prefix);
    if (v.first_differing_frame >= 0) {
      say("first_frame");
      say("its_values");
      // The most specific help available: the differing value itself, else why the given trace
      // yielded none, else, when no trace was given, how to find out.
      if (findings.difference) {
        say("value");
        say("here");
        say("known_good");
      } else if (!findings.against_problem.empty()) {
        say("no_known_good");
      } else if (findings.against.empty()) {
        say("how_to_know");
      }
    } else {
      // A verdict fails on differing frames or on the whole run's digest; with no differing frame
      // it can only be the digest.
      say("whole_run_only");
    }
  }
  say(v.whole_run == known_whole_run ? "whole_run_known" : "whole_run_differs");
  for (const auto& line : table()["lines"]) {
    // A line may be meant for several outputs; only those whose "in" list names "report" are
    // written here.
    for (const auto& where : line["in"]) {
      if (where == "report") {
        out.append(fill(line["text"].get<std::string>(), values));
      }
    }
  }
}

void write_json(tools::Output& out, const json& values) {
  json report;
  for (const auto& [section, keys] : table()["json"].items()) {
    json fields = json::object();
    // Whether at least one key of the section exists in values; a key that exists but holds null
    // counts as well.
    bool any = false;
    for (const auto& key : keys) {
      const std::string name = key.get<std::string>();
      const bool present = values.contains(name);
      any = any || present;
      // The presence test must come first, as values is const and indexing it with a missing name
      // is not allowed.
      fields[name] = present ? values[name] : json(nullptr);
    }
    // Keys under the empty section name go to the top level of the report. A named section becomes
    // an object, or a single null when none of its keys exists.
    if (section.empty()) {
      report.update(fields);
    } else {
      report[section] = any ? fields : json(nullptr);
    }
  }
  // Text that is not UTF-8 (a file name or a machine's name in another encoding) has each byte
  // that is not part of well-formed UTF-8 replaced by U+FFFD.
  out.append(report.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace

// The index is not checked: the value must be within the record, 0 to 23.
std::string value_name(int value) {
  return std::string(trace::value_names[std::size_t(value)]);
}

int deliver_report(tools::Output& out, const Findings& findings, Format format) {
  const json values = values_of(findings);
  if (format == Format::json) {
    write_json(out, values);
  } else {
    write_text(out, findings, values);
  }
  const bool pass = findings.verdict.pass;
  const int status = pass ? status_success : status_mismatch;
  // A report that was lost must not pass for a verdict, so its own status replaces success or
  // mismatch, and standard error still carries the result.
  if (!tools::delivered(out, program, "the report")) {
    std::fprintf(stderr, "%s: verdict: %s\n", program, pass ? "PASS" : "FAIL");
    return status_output_lost;
  }
  return status;
}

}  // namespace trivelox::verify
