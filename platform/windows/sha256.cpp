// SHA-256 from Windows' own cryptography API (CNG, bcrypt.dll).
#include <windows.h>
// windows.h first: bcrypt.h builds on its types.
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/port.h"

namespace trivelox::platform {
namespace {

// A call that fails leaves no digest to give: the tool stops rather than report a wrong one.
void check(NTSTATUS status, const char* call) {
  if (!BCRYPT_SUCCESS(status)) {
    throw std::runtime_error(std::string("SHA-256 from CNG: ") + call + " failed");
  }
}

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;

  void start() {
    check(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  }
  ~State() {
    if (hash != nullptr) {
      BCryptDestroyHash(hash);
    }
    if (algorithm != nullptr) {
      BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  check(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
        "BCryptOpenAlgorithmProvider");
  state_->start();
}

Sha256::~Sha256() = default;

void Sha256::update(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ULONG chunk = ULONG(std::min<std::size_t>(size, 1u << 30));
    check(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), chunk, 0), "BCryptHashData");
    bytes += chunk;
    size -= chunk;
  }
}

Digest Sha256::finish() {
  Digest digest{};
  check(BCryptFinishHash(state_->hash, digest.data(), ULONG(digest.size()), 0), "BCryptFinishHash");
  BCryptDestroyHash(state_->hash);
  state_->hash = nullptr;
  state_->start();
  return digest;
}

}  // namespace trivelox::platform
