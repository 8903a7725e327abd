// A pipe and, on a thread of its own, a reader that takes everything written to it. The pipe's
// own calls are the host's: each port's test/host_pipe.h gives them.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace trivelox::testing {

// `Pipe` gives the host's pipe: its Handle type and `none`, open(read_end, write_end),
// make_nonblocking(write_end), write(...) (the bytes taken, 0 when the pipe is full for now, -1 on
// a failure), read(...) (the bytes read, 0 or less at the end of the stream) and close(handle).
template <class Pipe>
class BasicPipeReader {
 public:
  using Handle = typename Pipe::Handle;

  enum class Pace {
    at_once,  // the reader takes whatever arrives as soon as it arrives
    // The write end is non-blocking, and the pipe (made as small as the host allows) is full of
    // filler before the first write; the reader waits a while, then takes 1 KiB a millisecond.
    // The filler is not part of what was received.
    full_then_slow,
  };

  explicit BasicPipeReader(Pace pace) {
    Handle read_end = Pipe::none;
    Handle write_end = Pipe::none;
    if (!Pipe::open(read_end, write_end)) {
      return;
    }
    if (pace == Pace::full_then_slow && !fill(write_end)) {
      Pipe::close(write_end);
      Pipe::close(read_end);
      return;
    }
    write_end_ = write_end;
    reader_ = std::thread([this, read_end, pace] { drain(read_end, pace); });
  }
  BasicPipeReader(const BasicPipeReader&) = delete;
  BasicPipeReader& operator=(const BasicPipeReader&) = delete;
  ~BasicPipeReader() { finish(); }

  // Pipe::none when no pipe could be made, or none that the pace asks for.
  Handle write_end() const { return write_end_; }

  // Closes this process's write end, waits for the reader to see the end of the stream, and
  // returns what it received.
  const std::string& finish() {
    if (write_end_ != Pipe::none) {
      Pipe::close(write_end_);
      write_end_ = Pipe::none;
    }
    if (reader_.joinable()) {
      reader_.join();
    }
    return received_;
  }

 private:
  static constexpr std::size_t most_filler = 1 << 20;

  // Writes filler until the pipe takes no more. False when the write end cannot be made
  // non-blocking (a blocking pipe would hang here), when a write fails, or when the pipe takes
  // far more than any pipe holds: then it is no full non-blocking pipe.
  bool fill(Handle write_end) {
    if (!Pipe::make_nonblocking(write_end)) {
      return false;
    }
    const std::string block(4096, '#');
    for (std::size_t size : {block.size(), std::size_t(1)}) {
      long n = 0;
      do {
        n = Pipe::write(write_end, block.data(), size);
        if (n < 0) {
          return false;
        }
        filler_ += std::size_t(n);
      } while (n > 0 && filler_ < most_filler);
    }
    return filler_ < most_filler;
  }

  void drain(Handle read_end, Pace pace) {
    const bool slowly = pace == Pace::full_then_slow;
    if (slowly) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string all;
    char buffer[4096];
    long n = 0;
    while ((n = Pipe::read(read_end, buffer, slowly ? 1024 : sizeof buffer)) > 0) {
      all.append(buffer, std::size_t(n));
      if (slowly) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    Pipe::close(read_end);
    received_ = all.substr(filler_ < all.size() ? filler_ : all.size());
  }

  Handle write_end_ = Pipe::none;
  std::size_t filler_ = 0;
  std::string received_;
  std::thread reader_;
};

}  // namespace trivelox::testing
