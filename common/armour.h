// The armoured stream: the transport form of the data exchanged with the
// statistical authority (export archives, online-update downloads). Writing
// deflates the data, enciphers it with a byte stream cipher keyed by a digest
// of the pass phrase and encodes it as lines of printable characters; reading
// reverses the three steps. The authority's side reads and writes the same
// bytes, so the cipher and the digest must stay bit-exact.
//
// Memory streams are byte strings: a source is read from its start, a
// destination is replaced by what is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

// Deflates Source, enciphers it and writes the armoured text to Dest.
// Empties ErrorText; false with "Chyba obsahu souboru !" on failure.
bool WriteArmouredStream(std::string_view source, std::string& dest);

// De-armours Source, deciphers and inflates it into Dest. Empties ErrorText;
// a decoding failure leaves its own text, any other "Chyba obsahu souboru !"
// (so does a stream that would inflate past Limit bytes: a small answer
// from outside must not demand gigabytes).
constexpr size_t kArmouredStreamLimit = size_t(256) << 20;
bool ReadArmouredStream(std::string_view source, std::string& dest, size_t limit = kArmouredStreamLimit);

// The armoured text of all of Source (no compression, no cipher).
bool ArmourStream(std::string_view source, std::string& dest);

// Decodes armoured text; the number of bytes in Dest, or -1 with ErrorText.
int64_t DearmourStream(std::string_view source, std::string& dest);

// The cipher pieces, exposed for tests.
namespace armour {

void Mix128(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d);

struct BlockCipherContext {
  uint8_t encrypt = 1;
  int32_t rounds = 0;
  uint32_t subkeys[32] = {};
};
void BlockCipherInit(BlockCipherContext& ctx, const uint32_t key[4], int32_t rounds, bool encrypt);
void BlockCipherEncrypt(const BlockCipherContext& ctx, uint8_t block[16]);

struct DigestContext {
  int32_t digestIndex = 0;
  uint8_t digest[256] = {};
  int32_t keyIndex = 0;
  uint32_t keyWords[4] = {};
};
void DigestInit(DigestContext& ctx);
void DigestUpdate(DigestContext& ctx, const void* data, size_t count);
// Size is at most 256.
void DigestFinish(DigestContext& ctx, uint8_t* digest, size_t size);
void HashDigest(uint8_t* digest, size_t size, const void* data, size_t count);

// The 16-byte cipher key: the digest of the pass phrase setting.
void DeriveArmourKey(uint8_t key[16]);

struct StreamCipherContext {
  uint32_t index = 0;
  uint32_t accumulator = 0;
  uint8_t state[256] = {};
};
void StreamCipherInit(const uint8_t* key, size_t keyLength, StreamCipherContext& ctx);
void StreamCipherApply(StreamCipherContext& ctx, uint8_t* buffer, size_t count);

// Raw deflate (no zlib or gzip wrapping). Throw on a zlib failure; Inflate
// also throws on a damaged or incomplete stream.
void Deflate(std::string_view source, std::string& dest);
void Inflate(std::string_view source, std::string& dest, size_t limit = SIZE_MAX);

}  // namespace armour
}  // namespace qvo
