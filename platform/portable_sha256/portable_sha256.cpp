// SHA-256 as FIPS 180-4 defines it (sections 4.1.2, 4.2.2, 5.1.1, 5.3.3 and 6.2), over whole
// bytes.
#include "platform/portable_sha256/portable_sha256.h"

namespace trivelox::platform {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::uint32_t initial_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Every value is reduced to 32 bits where it is made, so that a host whose std::uint32_t is
// narrower than int (none here yet) computes the same.
constexpr std::uint32_t rotate_right(std::uint32_t x, unsigned n) {
  return std::uint32_t((x >> n) | (x << (32 - n)));
}

std::uint32_t load_big_endian(const unsigned char* bytes) {
  return std::uint32_t(std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                       std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]));
}

void store_big_endian(std::uint32_t value, unsigned char* bytes) {
  bytes[0] = static_cast<unsigned char>(value >> 24 & 0xff);
  bytes[1] = static_cast<unsigned char>(value >> 16 & 0xff);
  bytes[2] = static_cast<unsigned char>(value >> 8 & 0xff);
  bytes[3] = static_cast<unsigned char>(value & 0xff);
}

}  // namespace

void PortableSha256::start() noexcept {
  for (std::size_t i = 0; i < 8; ++i) {
    state_[i] = initial_state[i];
  }
  length_ = 0;
  filled_ = 0;
}

void PortableSha256::compress(const unsigned char* block) noexcept {
  std::uint32_t schedule[64];
  for (std::size_t t = 0; t < 16; ++t) {
    schedule[t] = load_big_endian(block + 4 * t);
  }
  for (std::size_t t = 16; t < 64; ++t) {
    const std::uint32_t w15 = schedule[t - 15];
    const std::uint32_t w2 = schedule[t - 2];
    const std::uint32_t sigma0 = rotate_right(w15, 7) ^ rotate_right(w15, 18) ^ (w15 >> 3);
    const std::uint32_t sigma1 = rotate_right(w2, 17) ^ rotate_right(w2, 19) ^ (w2 >> 10);
    schedule[t] = std::uint32_t(sigma1 + schedule[t - 7] + sigma0 + schedule[t - 16]);
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (std::size_t t = 0; t < 64; ++t) {
    const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    const std::uint32_t choose = std::uint32_t((e & f) ^ (~e & g));
    const std::uint32_t t1 = std::uint32_t(h + sum1 + choose + round_constants[t] + schedule[t]);
    const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = std::uint32_t(sum0 + majority);
    h = g;
    g = f;
    f = e;
    e = std::uint32_t(d + t1);
    d = c;
    c = b;
    b = a;
    a = std::uint32_t(t1 + t2);
  }
  state_[0] = std::uint32_t(state_[0] + a);
  state_[1] = std::uint32_t(state_[1] + b);
  state_[2] = std::uint32_t(state_[2] + c);
  state_[3] = std::uint32_t(state_[3] + d);
  state_[4] = std::uint32_t(state_[4] + e);
  state_[5] = std::uint32_t(state_[5] + f);
  state_[6] = std::uint32_t(state_[6] + g);
  state_[7] = std::uint32_t(state_[7] + h);
}

void PortableSha256::update(const unsigned char* bytes, std::size_t size) noexcept {
  length_ += size;
  while (size > 0) {
    if (filled_ == 0 && size >= block_size) {  // a whole block, hashed where it lies
      compress(bytes);
      bytes += block_size;
      size -= block_size;
      continue;
    }
    std::size_t take = block_size - filled_;
    if (take > size) {
      take = size;
    }
    for (std::size_t i = 0; i < take; ++i) {
      block_[filled_ + i] = bytes[i];
    }
    filled_ += take;
    bytes += take;
    size -= take;
    if (filled_ == block_size) {
      compress(block_);
      filled_ = 0;
    }
  }
}

void PortableSha256::finish(unsigned char* digest) noexcept {
  // The message, a 1 bit, zeros, and its length in bits as 64 bits, big-endian, ending a block.
  const std::uint64_t bits = length_ * 8;
  block_[filled_++] = 0x80;
  if (filled_ > block_size - 8) {  // no room for the length: it goes in a block of its own
    while (filled_ < block_size) {
      block_[filled_++] = 0;
    }
    compress(block_);
    filled_ = 0;
  }
  while (filled_ < block_size - 8) {
    block_[filled_++] = 0;
  }
  store_big_endian(std::uint32_t(bits >> 32 & 0xffffffff), block_ + 56);
  store_big_endian(std::uint32_t(bits & 0xffffffff), block_ + 60);
  compress(block_);
  for (std::size_t i = 0; i < 8; ++i) {
    store_big_endian(state_[i], digest + 4 * i);
  }
  start();
}

}  // namespace trivelox::platform
