#include "tools/verify_report.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "build_info.h"
#include "driver/benchmark.h"
#include "driver/frame_loop.h"
#include "kernel/barrier.h"
#include "platform/exit_status.h"
#include "platform/fpu.h"
#include "platform/host_info.h"
#include "platform/machine.h"
#include "platform/version.h"
#include "tools/tool_output.h"

namespace trivelox::verify {
namespace {

constexpr const char* program = "trivelox-verify";

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point start, Clock::time_point stop) {
  return std::chrono::duration<double>(stop - start).count();
}

void render_all_frames(Workload& load) {
  run_frames(load, 0, frame_count);
  clobber_memory();
}

std::string value_text(std::uint32_t bits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9g (0x%08X)", double(std::bit_cast<float>(bits)),
                unsigned(bits));
  return text;
}

std::string trace_command(int frame) {
  return "trivelox-trace --frames " + std::to_string(frame) + ":" + std::to_string(frame + 1);
}

// Everything the report says beyond the verdict, gathered once for both formats.
struct Context {
  platform::MachineIdentity machine = platform::machine_identity();
  Fineness fineness;
  double one_core = 0;  // triangles per second
  double all_cpus = 0;
  double speed_up = 0;
};

Context context_of(const Pace& pace) {
  Context c;
  c.fineness = fineness(pace.one_core_seconds);
  c.one_core = triangles_per_second(frame_count, pace.one_core_seconds);
  c.all_cpus = triangles_per_second(double(pace.all_cpus.frames), pace.all_cpus.seconds);
  c.speed_up = c.one_core > 0 ? c.all_cpus / c.one_core : 0;
  return c;
}

void write_text(tools::Output& out, const Findings& findings, const Context& c) {
  const Verdict& v = findings.verdict;
  if (v.pass) {
    out.printf("%s: PASS: all %d frames match the known-good digests\n", program, frame_count);
  } else {
    out.printf("%s: FAIL: %d of %d frames differ from the known-good digests\n", program,
               v.differing_frames, frame_count);
    if (v.first_differing_frame >= 0) {
      const int frame = v.first_differing_frame;
      out.printf("first frame that differs: %d\n", frame);
      out.printf("its values: %s --text\n", trace_command(frame).c_str());
      if (const auto& d = findings.difference) {
        out.printf("first differing value: triangle %d, value %d (%s)\n", d->triangle, d->value,
                   value_name(d->value).c_str());
        out.printf("  here:       %s\n", value_text(d->here).c_str());
        out.printf("  known good: %s, from %s\n", value_text(d->known_good).c_str(),
                   d->source.c_str());
      } else if (!findings.against_problem.empty()) {
        out.printf("known-good values: none: %s\n", findings.against_problem.c_str());
      } else if (findings.against.empty()) {
        out.printf(
            "known-good values: %s > FILE on a machine that passes, then "
            "trivelox-verify --against FILE here\n",
            trace_command(frame).c_str());
      }
    } else {
      out.printf("every frame matches, but the whole run does not\n");
    }
  }
  if (v.whole_run == known_whole_run) {
    out.printf("whole run SHA-256: %s (known good)\n", v.whole_run.c_str());
  } else {
    out.printf("whole run SHA-256: %s, known good: %.*s\n", v.whole_run.c_str(),
               int(known_whole_run.size()), known_whole_run.data());
  }
  out.printf("version:      %s\n", version_line(program).c_str());
  out.printf("compiler:     %s\n", platform::compiler_description().c_str());
  out.printf("build:        %s, %s\n", TRIVELOX_BUILD_TYPE, TRIVELOX_BUILD_FLAGS);
  out.printf("architecture: %s\n", platform::architecture_description().c_str());
  out.printf("FPU:          %s\n", platform::fpu_description().c_str());
  out.printf("C library:    %s\n", platform::c_library_description().c_str());
  out.printf("processor:    %s\n", c.machine.cpu_model.c_str());
  if (c.machine.logical_cpus > 0) {
    out.printf("logical CPUs: %d usable by this process\n", c.machine.logical_cpus);
  } else {
    out.printf("logical CPUs: %s\n", platform::unknown_value);
  }
  out.printf("OS:           %s\n", c.machine.os.c_str());
  out.printf("kernel:       %s\n", c.machine.kernel.c_str());

  const Fineness& f = c.fineness;
  out.printf("timed run:    %.1f ticks here; neighbouring figures are %.1f %% apart\n", f.ticks,
             f.step_percent);
  out.printf("pace:         %.0f triangles per second on one core, in the frame loop alone\n",
             c.one_core);
  out.printf(
      "all CPUs:     %.0f triangles per second on %d threads at once, %.2f times one "
      "core\n",
      c.all_cpus, findings.pace.threads, c.speed_up);
  out.printf("figure:       %u (%u whole ticks) or %u (%u): up to one step off the pace\n",
             unsigned(f.figure), unsigned(f.whole_ticks), unsigned(f.next_figure),
             unsigned(f.whole_ticks + 1));
}

void write_json(tools::Output& out, const Findings& findings, const Context& c) {
  using nlohmann::json;
  const Verdict& v = findings.verdict;
  json report;
  report["verdict"] = v.pass ? "PASS" : "FAIL";
  report["frames"] = frame_count;
  report["differing_frames"] = v.differing_frames;
  report["first_differing_frame"] =
      v.first_differing_frame >= 0 ? json(v.first_differing_frame) : json(nullptr);
  report["first_differing_frame_command"] =
      v.first_differing_frame >= 0 ? json(trace_command(v.first_differing_frame) + " --text")
                                   : json(nullptr);
  json difference = nullptr;
  if (const auto& d = findings.difference) {
    const auto value = [](std::uint32_t bits) {
      const double number = std::bit_cast<float>(bits);
      return std::isfinite(number) ? json(number) : json(nullptr);
    };
    char here[11], known[11];
    std::snprintf(here, sizeof here, "0x%08X", unsigned(d->here));
    std::snprintf(known, sizeof known, "0x%08X", unsigned(d->known_good));
    difference = {{"frame", d->frame},
                  {"triangle", d->triangle},
                  {"value", d->value},
                  {"value_name", value_name(d->value)},
                  {"here", value(d->here)},
                  {"here_bits", here},
                  {"known_good", value(d->known_good)},
                  {"known_good_bits", known},
                  {"known_good_source", d->source}};
  }
  report["first_differing_value"] = difference;
  report["against"] = findings.against.empty() ? json(nullptr) : json(findings.against);
  report["against_problem"] =
      findings.against_problem.empty() ? json(nullptr) : json(findings.against_problem);
  report["whole_run_sha256"] = v.whole_run;
  report["known_good_whole_run_sha256"] = std::string(known_whole_run);
  report["build"] = {
      {"version", TRIVELOX_VERSION},
      {"commit", *TRIVELOX_GIT_COMMIT != '\0' ? json(TRIVELOX_GIT_COMMIT) : json(nullptr)},
      {"compiler", platform::compiler_description()},
      {"build_type", TRIVELOX_BUILD_TYPE},
      {"flags", TRIVELOX_BUILD_FLAGS},
      {"architecture", platform::architecture_description()},
      {"fpu", platform::fpu_description()},
      {"c_library", platform::c_library_description()}};
  report["machine"] = {{"cpu_model", c.machine.cpu_model},
                       {"logical_cpus", c.machine.logical_cpus > 0 ? json(c.machine.logical_cpus)
                                                                   : json(platform::unknown_value)},
                       {"os", c.machine.os},
                       {"kernel", c.machine.kernel}};
  const Fineness& f = c.fineness;
  report["timing"] = {{"ticks", f.ticks},
                      {"step_percent", f.step_percent},
                      {"one_core_triangles_per_second", c.one_core},
                      {"all_cpus_threads", findings.pace.threads},
                      {"all_cpus_frames", findings.pace.all_cpus.frames},
                      {"all_cpus_seconds", findings.pace.all_cpus.seconds},
                      {"all_cpus_triangles_per_second", c.all_cpus},
                      {"speed_up", c.speed_up},
                      {"figure", f.figure},
                      {"figure_whole_ticks", f.whole_ticks},
                      {"next_figure", f.next_figure},
                      {"next_figure_whole_ticks", f.whole_ticks + 1}};
  out.append(report.dump(2) + "\n");
}

}  // namespace

Fineness fineness(double seconds) {
  Fineness f;
  f.ticks = seconds * ticks_per_second;
  const double whole = std::floor(f.ticks);
  f.whole_ticks = whole < 1 ? 1 : whole >= rate_numerator ? rate_numerator : std::uint32_t(whole);
  // The program's own rule from elapsed ticks to the figure.
  f.figure = triangle_rate(0, f.whole_ticks);
  f.next_figure = triangle_rate(0, f.whole_ticks + 1);
  f.step_percent =
      f.next_figure == 0 ? 0 : (double(f.figure) / double(f.next_figure) - 1.0) * 100.0;
  return f;
}

double triangles_per_second(double frames, double seconds) {
  return seconds > 0 ? frames * double(triangle_count) / seconds : 0;
}

double time_frame_loop(Workload& load) {
  prepare_workload(load);
  const auto start = Clock::now();
  render_all_frames(load);
  return seconds_between(start, Clock::now());
}

RunAtOnce render_at_once(std::span<OwnWorkload> loads, double seconds) {
  // Every thread prepares its workload, then waits for the start: the clock starts there.
  std::mutex gate;
  std::condition_variable changed;
  std::size_t prepared = 0;
  bool started = false;
  std::atomic<bool> stop{seconds <= 0};  // no time: one frame each
  std::vector<long long> frames(loads.size());
  std::vector<std::thread> threads;
  threads.reserve(loads.size());
  for (std::size_t i = 0; i < loads.size(); ++i) {
    threads.emplace_back([&, &own = loads[i].load, &done = frames[i]] {
      platform::reset_fpu();  // a new thread's setting is the host's, not the start-up's
      prepare_workload(own);
      {
        std::unique_lock lock(gate);
        ++prepared;
        changed.notify_all();
        changed.wait(lock, [&] { return started; });
      }
      const auto go_on = [&](int) {
        ++done;
        return !stop.load(std::memory_order_relaxed);
      };
      do {
        run_frames(own, 0, frame_count, NoObserver{}, go_on);
      } while (!stop.load(std::memory_order_relaxed));
      clobber_memory();
    });
  }
  Clock::time_point start;
  {
    std::unique_lock lock(gate);
    changed.wait(lock, [&] { return prepared == loads.size(); });
    started = true;
    start = Clock::now();
  }
  changed.notify_all();
  std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
  stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads) {
    thread.join();
  }
  RunAtOnce run;
  run.seconds = seconds_between(start, Clock::now());
  for (long long n : frames) {
    run.frames += n;
  }
  run.thread_frames = std::move(frames);
  return run;
}

std::string value_name(int value) {
  static constexpr const char* names[] = {"sx", "sy", "cx", "cy", "cz", "u", "v", "w"};
  // Two screen values, then three camera values, then three gradient samples per vertex.
  const int group = value < 6 ? 0 : value < 15 ? 1 : 2;
  const int first = group == 0 ? 0 : group == 1 ? 6 : 15;
  const int width = group == 0 ? 2 : 3;
  const int name = (group == 0 ? 0 : group == 1 ? 2 : 5) + (value - first) % width;
  return std::string(names[name]) + " of vertex " + std::to_string((value - first) / width);
}

int deliver_report(tools::Output& out, const Findings& findings, Format format) {
  const Context context = context_of(findings.pace);
  if (format == Format::json) {
    write_json(out, findings, context);
  } else {
    write_text(out, findings, context);
  }
  const bool pass = findings.verdict.pass;
  const int status = pass ? status_success : status_mismatch;
  if (!tools::delivered(out, program, "the report")) {
    std::fprintf(stderr, "%s: verdict: %s\n", program, pass ? "PASS" : "FAIL");
    return status_output_lost;
  }
  return status;
}

}  // namespace trivelox::verify
