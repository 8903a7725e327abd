// SHA-256 over a stream of bytes, from the host's maintained cryptography library (each host's
// implementation lives in its own source file; nothing else sees the library's headers).
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace trivelox::verify {

using Digest = std::array<unsigned char, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const unsigned char* bytes, std::size_t size);

  // The digest of everything since the last finish (or construction); starts afresh.
  Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace trivelox::verify
