#include "tools/reference_trace.h"

#include <cerrno>
#include <cstring>

#include "tools/known_digests.h"
#include "tools/verify.h"

namespace trivelox::verify {
namespace {

// The known-good frame whose digest these records have, or -1.
int known_frame_of(const std::vector<unsigned char>& bytes) {
  Sha256 hash;
  hash.update(bytes.data(), bytes.size());
  const std::string hex = to_hex(hash.finish());
  const std::vector<std::string_view>& known = known_frame_digests();
  for (std::size_t f = 0; f < known.size(); ++f) {
    if (known[f] == hex) {
      return int(f);
    }
  }
  return -1;
}

}  // namespace

std::string ReferenceTrace::open(const std::string& path) {
  path_ = path;
  errno = 0;
  in_.open(path, std::ios::binary);
  if (!in_) {
    return "cannot open '" + path + "': " + (errno != 0 ? std::strerror(errno) : "open failed");
  }
  in_.seekg(0, std::ios::end);
  const std::streamoff size = in_.tellg();
  in_.seekg(0);
  const std::string remedy =
      "; write it with trivelox-trace --frames A:B > FILE (binary, not --text)";
  if (size <= 0 || size % std::streamoff(bytes_per_frame) != 0) {
    return "'" + path + "' is " + std::to_string(size) +
           " bytes, not a whole number of frames of a binary trace (" +
           std::to_string(bytes_per_frame) + " bytes each)" + remedy;
  }
  frames_ = int(size / std::streamoff(bytes_per_frame));
  std::vector<unsigned char> bytes(bytes_per_frame);
  if (!in_.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
    return "cannot read '" + path + "'";
  }
  first_ = known_frame_of(bytes);
  if (first_ < 0 || first_ + frames_ > frame_count) {
    return "'" + path +
           "' is not a known-good trace of this workload: its first frame matches no known-good "
           "frame" +
           remedy + " on a machine where trivelox-verify passes";
  }
  return "";
}

std::string ReferenceTrace::read_frame(int frame, std::vector<unsigned char>& bytes) {
  if (frame < first_frame() || frame >= end_frame()) {
    return "'" + path_ + "' holds frames " + std::to_string(first_frame()) + " to " +
           std::to_string(end_frame() - 1) + ", not frame " + std::to_string(frame) +
           "; write it with trivelox-trace --frames " + std::to_string(frame) + ":" +
           std::to_string(frame + 1) + " > FILE";
  }
  bytes.resize(bytes_per_frame);
  in_.clear();
  in_.seekg(std::streamoff(frame - first_frame()) * std::streamoff(bytes_per_frame));
  if (!in_.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
    return "cannot read frame " + std::to_string(frame) + " of '" + path_ + "'";
  }
  if (known_frame_of(bytes) != frame) {
    return "'" + path_ + "' holds values for frame " + std::to_string(frame) +
           " that are not the known-good ones: it is not a known-good trace";
  }
  return "";
}

}  // namespace trivelox::verify
