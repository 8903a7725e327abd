// A pipe and, on a thread of its own, a reader that takes everything written to it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace trivelox::testing {

class PipeReader {
 public:
  enum class Pace {
    at_once,  // the reader takes whatever arrives as soon as it arrives
    // The write end is non-blocking, and the pipe (made as small as the system allows) is full
    // of filler before the first write; the reader waits a while, then takes 1 KiB a
    // millisecond. The filler is not part of what was received.
    full_then_slow,
  };

  explicit PipeReader(Pace pace) {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
      return;
    }
    write_end_ = ends[1];
    if (pace == Pace::full_then_slow) {
      fill();
    }
    reader_ = std::thread([this, read_end = ends[0], pace] { drain(read_end, pace); });
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { finish(); }

  // -1 when no pipe could be made.
  int write_end() const { return write_end_; }

  // Closes this process's write end, waits for the reader to see the end of the stream, and
  // returns what it received.
  const std::string& finish() {
    if (write_end_ >= 0) {
      close(write_end_);
      write_end_ = -1;
    }
    if (reader_.joinable()) {
      reader_.join();
    }
    return received_;
  }

 private:
  void fill() {
#ifdef F_SETPIPE_SZ
    fcntl(write_end_, F_SETPIPE_SZ, 4096);
#endif
    fcntl(write_end_, F_SETFL, fcntl(write_end_, F_GETFL) | O_NONBLOCK);
    const std::string block(4096, '#');
    for (std::size_t size : {block.size(), std::size_t(1)}) {
      while (write(write_end_, block.data(), size) > 0) {
        filler_ += size;
      }
    }
  }

  void drain(int read_end, Pace pace) {
    const bool slowly = pace == Pace::full_then_slow;
    if (slowly) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string all;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(read_end, buffer, slowly ? 1024 : sizeof buffer)) > 0) {
      all.append(buffer, std::size_t(n));
      if (slowly) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    close(read_end);
    received_ = all.substr(filler_ < all.size() ? filler_ : all.size());
  }

  int write_end_ = -1;
  std::size_t filler_ = 0;
  std::string received_;
  std::thread reader_;
};

}  // namespace trivelox::testing
