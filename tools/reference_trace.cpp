#include "tools/reference_trace.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

#include "platform/argument_path.h"
#include "tools/known_digests.h"
#include "tools/verify.h"

namespace trivelox::verify {
namespace {

// The known-good frame whose digest these records have, or -1.
int known_frame_of(const std::vector<unsigned char>& bytes) {
  Sha256 hash;
  hash.update(bytes.data(), bytes.size());
  const std::string hex = to_hex(hash.finish());
  const std::span<const std::string_view> known = known_frame_digests();
  for (std::size_t f = 0; f < known.size(); ++f) {
    if (known[f] == hex) {
      return int(f);
    }
  }
  return -1;
}

}  // namespace

bool ReferenceTrace::read_next(std::vector<unsigned char>& bytes) {
  bytes.resize(bytes_per_frame);
  in_.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  got_ = std::size_t(in_.gcount());
  return got_ == bytes.size();
}

std::string ReferenceTrace::open(const std::string& path) {
  path_ = path;
  const std::string remedy =
      "; write it with trivelox-trace --frames A:B > FILE (binary, not --text)";
  const std::filesystem::path file = platform::argument_path(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) {
    return "'" + path + "' is a directory, not a binary trace" + remedy;
  }
  errno = 0;
  in_.open(file, std::ios::binary);
  if (!in_) {
    const int cause = errno != 0 ? errno : error.value();
    return "cannot open '" + path + "': " + (cause != 0 ? std::strerror(cause) : "open failed");
  }
  const std::string whole_frames = " bytes each)" + remedy;
  std::uintmax_t size = 0;
  stream_ = !std::filesystem::is_regular_file(status);
  if (!stream_) {
    size = std::filesystem::file_size(file, error);
    if (error) {
      return "cannot tell the size of '" + path + "': " + error.message();
    }
    if (size == 0 || size % bytes_per_frame != 0) {
      return "'" + path + "' is " + std::to_string(size) +
             " bytes, not a whole number of frames of a binary trace (" +
             std::to_string(bytes_per_frame) + whole_frames;
    }
  }
  std::vector<unsigned char> bytes;
  if (!read_next(bytes)) {
    if (!stream_) {
      return "cannot read '" + path + "'";
    }
    return "'" + path + "' ended after " + std::to_string(got_) +
           " bytes, not a whole number of frames of a binary trace (" +
           std::to_string(bytes_per_frame) + whole_frames;
  }
  first_ = known_frame_of(bytes);
  if (first_ < 0) {
    return "'" + path +
           "' is not a known-good trace of this workload: its first frame matches no known-good "
           "frame" +
           remedy + " on a machine where trivelox-verify passes";
  }
  if (stream_) {
    frames_ = 1;
    first_bytes_ = std::move(bytes);
    return "";
  }
  const std::uintmax_t frames = size / bytes_per_frame;
  if (frames > std::uintmax_t(frame_count - first_)) {
    return "'" + path + "' is " + std::to_string(size) + " bytes, " + std::to_string(frames) +
           " frames from frame " + std::to_string(first_) + ", but the workload ends at frame " +
           std::to_string(frame_count - 1) + ": it is not a trace of this workload" + remedy;
  }
  frames_ = (long long)frames;
  return "";
}

std::string ReferenceTrace::read_frame(int frame, std::vector<unsigned char>& bytes) {
  const auto not_held = [&](const std::string& held) {
    return "'" + path_ + "' holds frames " + held + ", not frame " + std::to_string(frame) +
           "; write it with trivelox-trace --frames " + std::to_string(frame) + ":" +
           std::to_string(frame + 1) + " > FILE";
  };
  const std::string held = std::to_string(first_frame()) + " to " + std::to_string(end_frame() - 1);
  if (frame < first_frame() || (!stream_ && frame >= end_frame())) {
    return not_held(held);
  }
  if (stream_) {
    // On from the frames read so far, which are gone but for the first.
    if (frame == first_frame()) {
      bytes = first_bytes_;
    } else if (frame < end_frame()) {
      return "'" + path_ + "' is read as a stream, and frame " + std::to_string(frame) +
             " has passed";
    } else {
      while (end_frame() <= frame) {
        if (!read_next(bytes)) {
          return not_held(std::to_string(first_frame()) + " to " + std::to_string(end_frame() - 1) +
                          (got_ > 0 ? " and part of the next" : ""));
        }
        ++frames_;
      }
    }
  } else {
    bytes.resize(bytes_per_frame);
    in_.clear();
    in_.seekg(std::streamoff(frame - first_frame()) * std::streamoff(bytes_per_frame));
    if (!in_.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
      return "cannot read frame " + std::to_string(frame) + " of '" + path_ + "'";
    }
  }
  if (known_frame_of(bytes) != frame) {
    return "'" + path_ + "' holds values for frame " + std::to_string(frame) +
           " that are not the known-good ones: it is not a known-good trace";
  }
  return "";
}

}  // namespace trivelox::verify
