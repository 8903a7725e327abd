// A host whose clock is a script and whose console is a string, for driving whole runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox::testing {

inline TimeOfDay time_from_hundredths(std::uint32_t h) {
  return {int(h / 360000), int(h / 6000 % 60), int(h / 100 % 60), int(h % 100)};
}

class FakeHost {
 public:
  // Clock readings, in hundredths since midnight, handed out in turn; the last one repeats.
  explicit FakeHost(std::vector<std::uint32_t> readings) : readings_(std::move(readings)) {}

  TimeOfDay time_of_day() {
    const std::uint32_t now = readings_[next_ < readings_.size() ? next_ : readings_.size() - 1];
    ++next_;
    events_ += 'R';
    return time_from_hundredths(now);
  }

  void write_console(const char* bytes, std::size_t size) {
    console_.append(bytes, size);
    events_ += 'W';
  }

  const std::string& console() const { return console_; }
  // 'R' for each clock reading and 'W' for each console write, in order.
  const std::string& events() const { return events_; }

 private:
  std::vector<std::uint32_t> readings_;
  std::size_t next_ = 0;
  std::string console_;
  std::string events_;
};

static_assert(Host<FakeHost>);

}  // namespace trivelox::testing
