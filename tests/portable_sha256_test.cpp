// The project's own SHA-256 against published digests: FIPS 180-4's examples and a table of
// NIST's byte-oriented SHAVS vectors, whole and fed in pieces that end on each side of the
// padding's and the block's edges. It runs on every target, so the big-endian (s390x) and 32-bit
// (i386, armhf) builds hash these too.
// Test label: target
#include "platform/portable_sha256/portable_sha256.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/port.h"
#include "tools/verify.h"

namespace trivelox::platform {
namespace {

int nibble(char digit) {
  return digit <= '9' ? digit - '0' : digit - 'a' + 10;
}

std::vector<unsigned char> from_hex(std::string_view hex) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return bytes;
}

std::string finish_hex(PortableSha256& hash) {
  Digest digest{};
  hash.finish(digest.data());
  return verify::to_hex(digest);
}

std::string hash_hex(const std::vector<unsigned char>& message) {
  PortableSha256 hash;
  hash.update(message.data(), message.size());
  return finish_hex(hash);
}

struct Vector {
  int bits;  // Len, as the response file gives it
  const char* message;
  const char* digest;
};

// From NIST's SHA256ShortMsg.rsp and SHA256LongMsg.rsp (CAVS 11.0, byte-oriented), as published;
// each digest was also checked with `sha256sum` over the same bytes. Lengths in bytes: 0 to 4 and
// 7, 8, 16, 32, 33; then 55 (the longest whose padding fits its block), 56 (the shortest that needs
// a second), 57, 62, 63, 64; then 163 and 262 (LongMsg's first two).
constexpr Vector shavs[] = {
    {0, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {8, "d3", "28969cdfa74a12c82f3bad960b0b000aca2ac329deea5c2328ebc6f2ba9802c1"},
    {16, "11af", "5ca7133fa735326081558ac312c620eeca9970d1e70a4b95533d956f072d1f98"},
    {24, "b4190e", "dff2e73091f6c05e528896c4c831b9448653dc2ff043528f6769437bc7b975c2"},
    {32, "74ba2521", "b16aa56be3880d18cd41e68384cf1ec8c17680c45a02b1575dc1518923ae8b0e"},
    {56, "06e076f5a442d5", "3fd877e27450e6bbd5d74bb82f9870c64c66e109418baa8e6bbcff355e287926"},
    {64, "5738c929c4f4ccb6", "963bb88f27f512777aab6c8b1a02c70ec0ad651d428f870036e1917120fb48bf"},
    {128, "0a27847cdc98bd6f62220b046edd762b",
     "80c25ec1600587e7f28b18b1b18e3cdc89928e39cab3bc25e4d4a4c139bcedc4"},
    {256, "09fc1accc230a205e4a208e64a8f204291f581a12756392da4b8c0cf5ef02b95",
     "4f44c1c7fbebb6f9601829f3897bfd650c56fa07844be76489076356ac1886a4"},
    {264, "0546f7b8682b5b95fd32385faf25854cb3f7b40cc8fa229fbd52b16934aab388a7",
     "b31ad3cd02b10db282b3576c059b746fb24ca6f09fef69402dc90ece7421cbb7"},
    {440,
     "3ebfb06db8c38d5ba037f1363e118550aad94606e26835a01af05078533cc25f2f39573c04b632f62f68c294ab31f"
     "2"
     "a3e2a1a0d8c2be51",
     "6595a2ef537a69ba8583dfbf7f5bec0ab1f93ce4c8ee1916eff44a93af5749c4"},
    {448,
     "2d52447d1244d2ebc28650e7b05654bad35b3a68eedc7f8515306b496d75f3e73385dd1b002625024b81a02f2fd6d"
     "f"
     "fb6e6d561cb7d0bd7a",
     "cfb88d6faf2de3a69d36195acec2e255e2af2b7d933997f348e09f6ce5758360"},
    {456,
     "4cace422e4a015a75492b3b3bbfbdf3758eaff4fe504b46a26c90dacc119fa9050f603d2b58b398cad6d6d9fa922a"
     "1"
     "54d9e0bc4389968274b0",
     "4d54b2d284a6794581224e08f675541c8feab6eefa3ac1cfe5da4e03e62f72e4"},
    {496,
     "6511a2242ddb273178e19a82c57c85cb05a6887ff2014cf1a31cb9ba5df1695aadb25c22b3c5ed51c10d047d256b8"
     "e"
     "3442842ae4e6c525f8d7a5a944af2a",
     "d6859c0b5a0b66376a24f56b2ab104286ed0078634ba19112ace0d6d60a9c1ae"},
    {504,
     "e2f76e97606a872e317439f1a03fcd92e632e5bd4e7cbc4e97f1afc19a16fde92d77cbe546416b51640cddb92af99"
     "6"
     "534dfd81edb17c4424cf1ac4d75aceeb",
     "18041bd4665083001fba8c5411d2d748e8abbfdcdfd9218cb02b68a78e7d4c23"},
    {512,
     "5a86b737eaea8ee976a0a24da63e7ed7eefad18a101c1211e2b3650c5187c2a8a650547208251f6d4237e661c7bf4"
     "c"
     "77f335390394c37fa1a9f9be836ac28509",
     "42e61e174fbb3897d6dd6cef3dd2802fe67b331953b06114a65c772859dfc1aa"},
    {1304,
     "451101250ec6f26652249d59dc974b7361d571a8101cdfd36aba3b5854d3ae086b5fdd4597721b66e3c0dc5d8c606"
     "d"
     "9657d0e323283a5217d1f53f2f284f57b85c8a61ac8924711f895c5ed90ef17745ed2d728abd22a5f7a13479a462d"
     "7"
     "1b56c19a74a40b655c58edfe0a188ad2cf46cbf30524f65d423c837dd1ff2bf462ac4198007345bb44dbb7b1c8612"
     "9"
     "8cdf61982a833afc728fae1eda2f87aa2c9480858bec",
     "3c593aa539fdcdae516cdf2f15000f6634185c88f505b39775fb9ab137a10aa2"},
    {2096,
     "6b918fb1a5ad1f9c5e5dbdf10a93a9c8f6bca89f37e79c9fe12a57227941b173ac79d8d440cde8c64c4ebc84a4c80"
     "3"
     "d198a296f3de060900cc427f58ca6ec373084f95dd6c7c427ecfbf781f68be572a88dbcbb188581ab200bfb99a3a8"
     "1"
     "6407e7dd6dd21003554d4f7a99c93ebfce5c302ff0e11f26f83fe669acefb0c1bbb8b1e909bd14aa48ba3445c88b0"
     "e"
     "1190eef765ad898ab8ca2fe507015f1578f10dce3c11a55fb9434ee6e9ad6cc0fdc4684447a9b3b156b908646360f"
     "2"
     "4fec2d8fa69e2c93db78708fcd2eef743dcb9353819b8d667c48ed54cd436fb1476598c4a1d7028e6f2ff50751db3"
     "6"
     "ab6bc32435152a00abd3d58d9a8770d9a3e52d5a3628ae3c9e0325",
     "46500b6ae1ab40bde097ef168b0f3199049b55545a1588792d39d594f493dca7"},
};

TEST(PortableSha256, GivesTheDigestsOfFips180Examples) {
  const std::string_view abc = "abc";
  const std::string_view two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(hash_hex({abc.begin(), abc.end()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hash_hex({two_blocks.begin(), two_blocks.end()}),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // One million 'a', in pieces of 1000 (whole blocks and parts of them by turns).
  const std::vector<unsigned char> thousand(1000, 'a');
  PortableSha256 hash;
  for (int i = 0; i < 1000; ++i) {
    hash.update(thousand.data(), thousand.size());
  }
  EXPECT_EQ(finish_hex(hash), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(PortableSha256, GivesTheDigestsOfNistShortAndLongMessages) {
  for (const Vector& vector : shavs) {
    const std::vector<unsigned char> message = from_hex(vector.message);
    ASSERT_EQ(message.size() * 8, std::size_t(vector.bits));
    EXPECT_EQ(hash_hex(message), vector.digest) << "Len = " << vector.bits;
  }
}

// The same digests however the bytes arrive: in two pieces split anywhere, in three split on
// each side of where the padding needs a block of its own (55, 56 bytes into a block) and of the
// block's end (63, 64), a byte at a time, and with empty pieces between.
TEST(PortableSha256, GivesTheSameDigestsFedInPieces) {
  const std::vector<std::size_t> edges = {0,  1,  54,  55,  56,  57,  62,  63,  64,
                                          65, 66, 119, 120, 127, 128, 129, 163, 200};
  for (const Vector& vector : shavs) {
    const std::vector<unsigned char> message = from_hex(vector.message);
    const unsigned char* bytes = message.data();
    const std::size_t size = message.size();
    for (std::size_t split = 0; split <= size; ++split) {
      PortableSha256 hash;
      hash.update(bytes, split);
      hash.update(bytes + split, size - split);
      EXPECT_EQ(finish_hex(hash), vector.digest) << "Len = " << vector.bits << ", " << split;
    }
    for (std::size_t first : edges) {
      for (std::size_t second : edges) {
        if (first > second || second > size) {
          continue;
        }
        PortableSha256 hash;
        hash.update(bytes, first);
        hash.update(bytes + first, 0);
        hash.update(bytes + first, second - first);
        hash.update(bytes + second, size - second);
        EXPECT_EQ(finish_hex(hash), vector.digest)
            << "Len = " << vector.bits << ", " << first << " + " << second - first;
      }
    }
    PortableSha256 hash;
    for (std::size_t i = 0; i < size; ++i) {
      hash.update(bytes + i, 1);
    }
    EXPECT_EQ(finish_hex(hash), vector.digest) << "Len = " << vector.bits << ", byte by byte";
  }
}

// finish starts afresh: the next message's digest owes nothing to the last one, whatever was
// left of it in the block.
TEST(PortableSha256, StartsAfreshAfterEachDigest) {
  PortableSha256 hash;
  for (const Vector& vector : shavs) {
    const std::vector<unsigned char> message = from_hex(vector.message);
    hash.update(message.data(), message.size());
    EXPECT_EQ(finish_hex(hash), vector.digest) << "Len = " << vector.bits << " after another";
  }
  EXPECT_EQ(finish_hex(hash), shavs[0].digest) << "nothing, after the last";
}

}  // namespace
}  // namespace trivelox::platform
