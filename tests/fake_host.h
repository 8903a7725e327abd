// A host whose clock is a script and whose console is a string, for driving whole runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/host.h"
#include "driver/tick_clock.h"

namespace trivelox::testing {

class FakeHost {
 public:
  // Clock readings, times of day in hundredths since midnight, handed out in turn (the last one
  // repeats), each less than a day after the one before: the first is the time of day, each
  // reading of the steady count (in hundredths) moves on to the next.
  explicit FakeHost(std::vector<std::uint32_t> readings)
      : readings_(std::move(readings)), last_(readings_.front()) {}

  std::uint32_t hundredths_of_day() const { return readings_.front(); }

  std::uint64_t steady_count() {
    const std::uint32_t now = readings_[next_ < readings_.size() ? next_ : readings_.size() - 1];
    ++next_;
    note('R');
    steady_ += (now + ticks_per_day - last_) % ticks_per_day;
    last_ = now;
    return steady_;
  }
  static std::uint64_t steady_per_second() { return ticks_per_second; }

  void write_console(const char* bytes, std::size_t size) {
    console_.append(bytes, size);
    note('W');
  }

  // From now on, each event is also noted with the value that `progress` holds at that moment
  // (the test's count of finished triangle passes, say).
  void watch(const std::uint64_t& progress) { progress_ = &progress; }

  const std::string& console() const { return console_; }
  // 'R' for each clock reading and 'W' for each console write, in order.
  const std::string& events() const { return events_; }
  // The watched events, each as its letter, '@' and the watched value: "W@0 R@0 ... W@2000 ".
  const std::string& timeline() const { return timeline_; }

 private:
  void note(char event) {
    events_ += event;
    if (progress_ != nullptr) {
      timeline_ += event;
      timeline_ += '@' + std::to_string(*progress_) + ' ';
    }
  }

  std::vector<std::uint32_t> readings_;
  std::size_t next_ = 0;
  std::uint32_t last_;
  std::uint64_t steady_ = 0;
  const std::uint64_t* progress_ = nullptr;
  std::string console_;
  std::string events_;
  std::string timeline_;
};

static_assert(Host<FakeHost>);

}  // namespace trivelox::testing
