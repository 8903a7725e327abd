// The DOS programs' arithmetic on this machine's own x87, which has the 80-bit registers DOSBox's
// lacks: the trace of frames A to B-1 on standard output, as TVTRACE writes it, from the same
// kernel, driver, run-time (platform/dos/runtime.cpp) and C library (musl's static one, its sine
// and cosine through the run-time's), linked with musl's start-up as a static Linux program.
//   native_trace --frames A:B
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "driver/frame_loop.h"
#include "driver/trace_record.h"
#include "platform/fpu.h"
#include "tools/trace_options.h"

namespace {

trivelox::Workload workload;
unsigned char bytes[trivelox::trace::bytes_per_record * 500];
std::size_t size = 0;
bool delivered = true;

void flush() {
  for (std::size_t done = 0; delivered && done < size;) {
    const ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
    delivered = n > 0;
    done += delivered ? std::size_t(n) : 0;
  }
  size = 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trivelox;
  const std::optional<trace::FrameRange> range =
      argc == 3 && std::string_view(argv[1]) == "--frames" ? trace::parse_frame_range(argv[2])
                                                           : std::nullopt;
  if (!range) {
    return 2;
  }
  platform::reset_fpu();
  prepare_workload(workload);
  run_frames(workload, range->first, range->end, [](int, int, const TriangleWork& work) {
    if (size + trace::bytes_per_record > sizeof bytes) {
      flush();
    }
    trace::encode_record(work, bytes + size);
    size += trace::bytes_per_record;
  });
  flush();
  return delivered ? 0 : 3;
}
