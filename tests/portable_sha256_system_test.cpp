// The project's own SHA-256 against the host's library (OpenSSL's libcrypto on POSIX, CNG on
// Windows), where the build has that library as its SHA-256: the same digest for pseudo-random
// messages of every length from 0 to 300 bytes and of some longer ones, each fed to the two in the
// same pseudo-random pieces. The messages are the same each run.
// Test label: target
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/port.h"
#include "platform/portable_sha256/portable_sha256.h"
#include "tools/verify.h"

namespace trivelox::platform {
namespace {

TEST(PortableSha256, GivesTheHostLibrarysDigestsOfPseudoRandomMessages) {
  std::mt19937 random(20240611);
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 300; ++length) {
    lengths.push_back(length);
  }
  for (std::size_t length : {511, 512, 513, 1000, 4095, 4096, 4097, 65536 + 55, 100000}) {
    lengths.push_back(length);
  }
  Sha256 system;  // reused, as the verifier reuses its own
  PortableSha256 portable;
  int differing = 0;
  for (std::size_t length : lengths) {
    std::vector<unsigned char> message(length);
    for (unsigned char& byte : message) {
      byte = static_cast<unsigned char>(random() & 0xff);
    }
    for (std::size_t at = 0; at < length;) {
      std::size_t piece = std::size_t(random() % 130);
      if (piece > length - at) {
        piece = length - at;
      }
      system.update(message.data() + at, piece);
      portable.update(message.data() + at, piece);
      at += piece;
    }
    Digest mine{};
    portable.finish(mine.data());
    const Digest theirs = system.finish();
    if (mine != theirs && ++differing <= 5) {
      ADD_FAILURE() << length << " bytes: " << verify::to_hex(mine) << ", the host's "
                    << verify::to_hex(theirs);
    }
  }
  EXPECT_EQ(differing, 0) << "of " << lengths.size() << " messages";
}

}  // namespace
}  // namespace trivelox::platform
