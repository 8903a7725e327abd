#include "platform/fpu.h"

#include "platform/processor.h"

namespace trivelox::platform {

void reset_fpu() noexcept {
  Processor::load(Processor::run_setting);
}

FpuSetting current_fpu_setting() noexcept {
  return {Processor::unit, Processor::register_name,
          std::uint32_t(Processor::read()) & Processor::control_bits};
}

std::uint32_t expected_fpu_setting() noexcept {
  return Processor::run_setting;
}

}  // namespace trivelox::platform
