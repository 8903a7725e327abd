// trivelox-verify: runs the whole workload and checks every frame's results against the
// known-good digests, then reports how this copy was built and what it computes on.
#include "tools/verify.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "build_info.h"
#include "platform/fpu.h"
#include "platform/host_info.h"
#include "tools/known_digests.h"

namespace {

constexpr const char* usage_text =
    "Usage: trivelox-verify\n"
    "\n"
    "Runs the Trivelox benchmark's whole workload (2000 frames of 2000 triangles, untimed)\n"
    "through the benchmark's own frame loop and kernels, hashes each frame's trace as\n"
    "trivelox-trace writes it, and compares every frame with the known-good SHA-256 digests.\n"
    "Prints the verdict and how this build computes.\n"
    "\n"
    "Exit status: 0 when every frame matches, 1 when any differs, 2 on a usage error.\n";

void print_report(const trivelox::verify::Verdict& v) {
  using namespace trivelox;
  if (v.pass) {
    std::printf("trivelox-verify: PASS: all %d frames match the known-good digests\n", frame_count);
  } else {
    std::printf("trivelox-verify: FAIL: %d of %d frames differ from the known-good digests\n",
                v.differing_frames, frame_count);
    std::printf("first frame that differs: %d\n", v.first_differing_frame);
    std::printf("its values: trivelox-trace --frames %d:%d --text\n", v.first_differing_frame,
                v.first_differing_frame + 1);
  }
  if (v.whole_run == verify::known_whole_run) {
    std::printf("whole run SHA-256: %s (known good)\n", v.whole_run.c_str());
  } else {
    std::printf("whole run SHA-256: %s, known good: %.*s\n", v.whole_run.c_str(),
                int(verify::known_whole_run.size()), verify::known_whole_run.data());
  }
  std::printf("compiler:     %s\n", platform::compiler_description().c_str());
  std::printf("build:        %s, %s\n", TRIVELOX_BUILD_TYPE, TRIVELOX_BUILD_FLAGS);
  std::printf("architecture: %s\n", platform::architecture_description().c_str());
  std::printf("FPU:          %s\n", platform::fpu_description().c_str());
  std::printf("C library:    %s\n", platform::c_library_description().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage_text, stdout);
      return 0;
    }
    std::fprintf(stderr, "trivelox-verify: unknown argument '%s'\nTry 'trivelox-verify --help'.\n",
                 argv[i]);
    return 2;
  }
  trivelox::platform::reset_fpu();
  auto load = std::make_unique<trivelox::Workload>();
  const auto digests =
      trivelox::verify::hash_workload(*load, [](int, int, trivelox::trace::Record&) {});
  const auto verdict = trivelox::verify::compare(digests, trivelox::verify::known_frame_digests());
  print_report(verdict);
  return verdict.pass ? 0 : 1;
}
