// SHA-256 in standard C++ alone, for a host with no cryptography library of its own to hash with
// (riscv64's static programs: Debian has no OpenSSL to link in for it). It needs no heap, throws
// nothing and uses no stream: its whole state is the object, on any stack. Bytes are read and
// written one by one with shifts, never as words in memory, so it gives the same digests on a
// big-endian host as on a little-endian one, and on 32-bit and 64-bit ones alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trivelox::platform {

class PortableSha256 {
 public:
  static constexpr std::size_t digest_size = 32;

  PortableSha256() noexcept { start(); }

  void update(const unsigned char* bytes, std::size_t size) noexcept;

  // Writes the digest of everything since the last finish (or construction) to the digest_size
  // bytes at `digest`, and starts afresh.
  void finish(unsigned char* digest) noexcept;

 private:
  static constexpr std::size_t block_size = 64;

  void start() noexcept;
  void compress(const unsigned char* block) noexcept;

  std::uint32_t state_[8];
  std::uint64_t length_;  // bytes hashed since the start, modulo 2^64
  unsigned char block_[block_size];
  std::size_t filled_;  // bytes of block_ waiting for the rest of their block
};

}  // namespace trivelox::platform
