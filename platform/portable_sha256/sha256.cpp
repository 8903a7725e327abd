// The port's SHA-256 (platform/port.h) from the project's own standard C++ one, for a build that
// takes it (TRIVELOX_SHA256=portable): a host with no cryptography library to link.
#include "platform/port.h"
#include "platform/portable_sha256/portable_sha256.h"

namespace trivelox::platform {

struct Sha256::State {
  PortableSha256 hash;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}

Sha256::~Sha256() = default;

void Sha256::update(const unsigned char* bytes, std::size_t size) {
  state_->hash.update(bytes, size);
}

Digest Sha256::finish() {
  static_assert(Digest().size() == PortableSha256::digest_size);
  Digest digest{};
  state_->hash.finish(digest.data());
  return digest;
}

}  // namespace trivelox::platform
