/*
 * Turns byte strings into printable enciphered text and back. Written data passes through Deflate,
 * StreamCipherApply and ArmourStream; reading runs DearmourStream, the same StreamCipherApply and
 * then Inflate. Both directions derive one 16-byte key by digesting the pass phrase, and that
 * digest is finished by the block cipher, which shares Mix128 with it. Digest and stream contexts
 * carry state from call to call, so their Init must come first and each message needs a freshly
 * set up context. Failures inside the armour namespace travel as exceptions, which the outer
 * functions turn into a false result and a text in the shared ErrorText.
 */
#include "common/armour.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/failure.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"

namespace qvo {
namespace armour {
namespace {

// The first 256 bytes of the fractional part of pi in hexadecimal: the
// starting contents of the digest buffer.
const uint8_t kPiBytes[256] = {
    0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44,
    0xA4, 0x09, 0x38, 0x22, 0x29, 0x9F, 0x31, 0xD0, 0x08, 0x2E, 0xFA, 0x98, 0xEC, 0x4E, 0x6C, 0x89,
    0x45, 0x28, 0x21, 0xE6, 0x38, 0xD0, 0x13, 0x77, 0xBE, 0x54, 0x66, 0xCF, 0x34, 0xE9, 0x0C, 0x6C,
    0xC0, 0xAC, 0x29, 0xB7, 0xC9, 0x7C, 0x50, 0xDD, 0x3F, 0x84, 0xD5, 0xB5, 0xB5, 0x47, 0x09, 0x17,
    0x92, 0x16, 0xD5, 0xD9, 0x89, 0x79, 0xFB, 0x1B, 0xD1, 0x31, 0x0B, 0xA6, 0x98, 0xDF, 0xB5, 0xAC,
    0x2F, 0xFD, 0x72, 0xDB, 0xD0, 0x1A, 0xDF, 0xB7, 0xB8, 0xE1, 0xAF, 0xED, 0x6A, 0x26, 0x7E, 0x96,
    0xBA, 0x7C, 0x90, 0x45, 0xF1, 0x2C, 0x7F, 0x99, 0x24, 0xA1, 0x99, 0x47, 0xB3, 0x91, 0x6C, 0xF7,
    0x08, 0x01, 0xF2, 0xE2, 0x85, 0x8E, 0xFC, 0x16, 0x63, 0x69, 0x20, 0xD8, 0x71, 0x57, 0x4E, 0x69,
    0xA4, 0x58, 0xFE, 0xA3, 0xF4, 0x93, 0x3D, 0x7E, 0x0D, 0x95, 0x74, 0x8F, 0x72, 0x8E, 0xB6, 0x58,
    0x71, 0x8B, 0xCD, 0x58, 0x82, 0x15, 0x4A, 0xEE, 0x7B, 0x54, 0xA4, 0x1D, 0xC2, 0x5A, 0x59, 0xB5,
    0x9C, 0x30, 0xD5, 0x39, 0x2A, 0xF2, 0x60, 0x13, 0xC5, 0xD1, 0xB0, 0x23, 0x28, 0x60, 0x85, 0xF0,
    0xCA, 0x41, 0x79, 0x18, 0xB8, 0xDB, 0x38, 0xEF, 0x8E, 0x79, 0xDC, 0xB0, 0x60, 0x3A, 0x18, 0x0E,
    0x6C, 0x9E, 0x0E, 0x8B, 0xB0, 0x1E, 0x8A, 0x3E, 0xD7, 0x15, 0x77, 0xC1, 0xBD, 0x31, 0x4B, 0x27,
    0x78, 0xAF, 0x2F, 0xDA, 0x55, 0x60, 0x5C, 0x60, 0xE6, 0x55, 0x25, 0xF3, 0xAA, 0x55, 0xAB, 0x94,
    0x57, 0x48, 0x98, 0x62, 0x63, 0xE8, 0x14, 0x40, 0x55, 0xCA, 0x39, 0x6A, 0x2A, 0xAB, 0x10, 0xB6,
    0xB4, 0xCC, 0x5C, 0x34, 0x11, 0x41, 0xE8, 0xCE, 0xA1, 0x54, 0x86, 0xAF, 0x7C, 0x72, 0xE9, 0x93,
};

// The first 8 key bytes of the digest are the little-endian bytes of K0, K1.
void XorKeyByte(uint32_t keyWords[4], int index, uint8_t m) {
  // Index runs from 0 to 7, so only words 0 and 1 receive data: index 5 lands in word 1, shifted
  // by 8 bits. The cast comes before the shift because a promoted signed int would overflow when a
  // byte of 0x80 or more moves up by 24.
  keyWords[index >> 2] ^= uint32_t(m) << (8 * (index & 3));
}

}  // namespace

// Mixes the four words in place with additions that wrap at 32 bits, shifts and XORs. Each
// statement uses the result of the one before it, so none can be reordered or run in parallel
// without changing the output.
void Mix128(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  a += d; d += a; a ^= a >> 7;
  b += a; a += b; b ^= b << 13;
  c += b; b += c; c ^= c >> 17;
  d += c; c += d; d ^= d << 9;
  a += d; d += a; a ^= a >> 3;
  b += a; a += b; b ^= b << 7;
  c += b; b += c; c ^= d >> 15;  // d, not c: the authority's cipher has it so
  d += c; c += d; d ^= d << 11;
}

void BlockCipherInit(BlockCipherContext& ctx, const uint32_t key[4], int32_t rounds, bool encrypt) {
  static const uint32_t kT[4] = {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0xCCCCCCCCu};
  ctx.encrypt = encrypt ? 1 : 0;
  // The upper bound keeps the cipher inside the subkey table: it reads entries 2r and 2r+1, so
  // round 16 uses the last two, 30 and 31.
  ctx.rounds = std::clamp<int32_t>(rounds, 4, 16);
  // Each pass yields eight of the 32 subkeys. The key words are interleaved with a constant that
  // differs from pass to pass; with one constant for them all, the four groups would come out
  // equal.
  for (int p = 0; p < 4; ++p) {
    uint32_t a = key[0], b = kT[p], c = key[1], d = kT[p];
    uint32_t e = key[2], f = kT[p], g = key[3], h = kT[p];
    for (int i = 0; i < 8; ++i) {
      a ^= b << 11; d += a; b += c;
      b ^= c >> 2;  e += b; c += d;
      c ^= d << 8;  f += c; d += e;
      d ^= e >> 16; g += d; e += f;
      e ^= f << 10; h += e; f += g;
      f ^= g >> 4;  a += f; g += h;
      g ^= h << 8;  b += g; h += a;
      h ^= a >> 9;  c += h; a += b;
    }
    uint32_t* k = ctx.subkeys + 8 * p;
    k[0] = a; k[1] = b; k[2] = c; k[3] = d;
    k[4] = e; k[5] = f; k[6] = g; k[7] = h;
  }
}

// A Feistel network: each round computes a function of the left half and two subkeys, XORs it into
// the right half and exchanges the halves. The block is read and written as little-endian words,
// so the result does not depend on the machine's byte order.
void BlockCipherEncrypt(const BlockCipherContext& ctx, uint8_t block[16]) {
  uint32_t l0 = platform::LeGetU32(block), l1 = platform::LeGetU32(block + 4);
  uint32_t r0 = platform::LeGetU32(block + 8), r1 = platform::LeGetU32(block + 12);
  for (int32_t r = 0; r < ctx.rounds; ++r) {
    uint32_t a = l0, b = ctx.subkeys[2 * r], c = l1, d = ctx.subkeys[2 * r + 1];
    Mix128(a, b, c, d);
    // Exchanging the pairs between the two mixes makes each word take a different role in the
    // second one.
    std::swap(a, c);
    std::swap(b, d);
    Mix128(a, b, c, d);
    const uint32_t nl0 = r0 ^ a ^ b, nl1 = r1 ^ c ^ d;
    r0 = l0;
    r1 = l1;
    l0 = nl0;
    l1 = nl1;
  }
  // The right half is written first, which undoes the exchange made by the last round.
  platform::LePutU32(block, r0);
  platform::LePutU32(block + 4, r1);
  platform::LePutU32(block + 8, l0);
  platform::LePutU32(block + 12, l1);
}

void DigestInit(DigestContext& ctx) {
  ctx.digestIndex = 0;
  std::memcpy(ctx.digest, kPiBytes, sizeof ctx.digest);
  ctx.keyIndex = 0;
  for (uint32_t& w : ctx.keyWords) w = 0x55555555u;
}

// Feeds each byte into two places: the 256-byte buffer, where byte 256 wraps round onto byte 0,
// and the key words, which are stirred after every eighth byte. Both positions live in the
// context, so data split over several calls gives the same digest as one call.
void DigestUpdate(DigestContext& ctx, const void* data, size_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t n = 0; n < count; ++n) {
    const uint8_t m = p[n];
    ctx.digest[ctx.digestIndex] ^= m;
    ctx.digestIndex = (ctx.digestIndex + 1) & 255;
    XorKeyByte(ctx.keyWords, ctx.keyIndex, m);
    if (++ctx.keyIndex == 8) {
      // The words are loaded in reverse but stored back in forward order, and this turn is part of
      // the digest. The mixing is also what carries data into words 2 and 3, which XorKeyByte
      // never reaches.
      uint32_t a = ctx.keyWords[3], b = ctx.keyWords[2], c = ctx.keyWords[1], d = ctx.keyWords[0];
      for (int i = 0; i < 4; ++i) Mix128(a, b, c, d);
      ctx.keyWords[0] = a;
      ctx.keyWords[1] = b;
      ctx.keyWords[2] = c;
      ctx.keyWords[3] = d;
      ctx.keyIndex = 0;
    }
  }
}

// Uses up the context: the buffer is enciphered in place, so another digest needs DigestInit
// again.
void DigestFinish(DigestContext& ctx, uint8_t* digest, size_t size) {
  static const uint8_t kPadding[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  // Padding always adds one to eight bytes, a 1 followed by zeros, so that the last key group is
  // complete and gets stirred. After 5 bytes of data it adds 1, 0, 0; after 8 bytes, or none, it
  // adds the whole array.
  DigestUpdate(ctx, kPadding, size_t(8 - ctx.keyIndex));
  BlockCipherContext bc;
  BlockCipherInit(bc, ctx.keyWords, 8, true);
  // The sixteen blocks are enciphered independently under a key that depends on the whole input,
  // so even a short digest taken from the first block reflects data beyond its own bytes.
  for (int i = 0; i < 16; ++i) BlockCipherEncrypt(bc, ctx.digest + 16 * i);
  std::memcpy(digest, ctx.digest, std::min<size_t>(size, sizeof ctx.digest));
}

void HashDigest(uint8_t* digest, size_t size, const void* data, size_t count) {
  DigestContext ctx;
  DigestInit(ctx);
  DigestUpdate(ctx, data, count);
  DigestFinish(ctx, digest, size);
}

void DeriveArmourKey(uint8_t key[16]) {
  const std::string& phrase = ArmourPassPhrase();
  HashDigest(key, 16, phrase.data(), phrase.size());
}

// Shuffles the identity table in three passes steered by the repeated key. Only swaps are made, so
// the table stays a permutation of 0 to 255. A null or empty key is accepted and counts as zeros.
void StreamCipherInit(const uint8_t* key, size_t keyLength, StreamCipherContext& ctx) {
  for (int i = 0; i < 256; ++i) ctx.state[i] = uint8_t(i);
  uint32_t s = 0;
  const bool haveKey = key != nullptr && keyLength > 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t j = 0; j < 256; ++j) {
      s += (haveKey ? key[j % keyLength] : 0u) + ctx.state[j];
      std::swap(ctx.state[j], ctx.state[s & 255]);
    }
  }
  ctx.index = 0;
  // The sum is kept at its full 32 bits through all three passes and becomes the starting
  // accumulator, so masking it earlier would alter the context.
  ctx.accumulator = s;
}

// XORs a key stream over the buffer, so the same call enciphers and deciphers, provided both sides
// start from a freshly initialised context. Consecutive calls continue the stream as if the pieces
// were one buffer.
void StreamCipherApply(StreamCipherContext& ctx, uint8_t* buffer, size_t count) {
  uint8_t* S = ctx.state;
  uint32_t index = ctx.index, acc = ctx.accumulator;
  for (size_t n = 0; n < count; ++n) {
    // The index advances before use, so the first byte works on table entry 1, not 0.
    ++index;
    const uint32_t i = index & 255;
    const uint32_t u = S[i];
    const uint32_t v = u + S[u];
    S[i] = S[v & 255];
    S[v & 255] = uint8_t(u);
    // The sum v can reach 510, so its carry is folded back in: 300 gives 1 + 44 = 45.
    acc += S[((v >> 8) + (v & 255)) & 255];
    buffer[n] ^= uint8_t(acc);
  }
  ctx.index = index;
  ctx.accumulator = acc;
}

void Deflate(std::string_view source, std::string& dest) {
  z_stream zs{};
  // Negative window bits select a raw stream with a 32 KB window; Inflate must be given the same
  // value.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  dest.clear();
  // The bound depends on the parameters set by deflateInit2 and is large enough for one Z_FINISH
  // call to complete the stream.
  dest.resize(deflateBound(&zs, uLong(source.size())));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  zs.avail_in = uInt(source.size());
  zs.next_out = reinterpret_cast<Bytef*>(dest.data());
  zs.avail_out = uInt(dest.size());
  const int rc = deflate(&zs, Z_FINISH);
  const size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  dest.resize(produced);
}

// Grows dest step by step because the inflated size is not known beforehand. On an exception dest
// may be left holding partial output.
void Inflate(std::string_view source, std::string& dest, size_t limit) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  dest.clear();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  zs.avail_in = uInt(source.size());
  int rc = Z_OK;
  size_t have = 0;
  size_t chunk = std::max<size_t>(source.size() * 3, 64 * 1024);
  try {
    while (rc != Z_STREAM_END) {
      if (have == dest.size()) {
        // One byte past the limit tells that the stream goes on beyond it.
        if (have > limit) throw std::length_error("inflate limit");
        // An unlimited call is singled out because SIZE_MAX + 1 would wrap to zero.
        dest.resize(std::min(dest.size() + chunk, limit == SIZE_MAX ? SIZE_MAX : limit + 1));
      }
      // The pointer is taken anew on each turn, since the resize may have moved the string's
      // storage.
      zs.next_out = reinterpret_cast<Bytef*>(dest.data() + have);
      zs.avail_out = uInt(std::min<size_t>(dest.size() - have, 1u << 30));
      const uInt before = zs.avail_out;
      rc = inflate(&zs, Z_NO_FLUSH);
      have += before - zs.avail_out;
      if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // the stream stops short
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
      chunk = std::min<size_t>(chunk * 2, size_t(1) << 28);
    }
  } catch (...) {
    // Growing dest can throw, as can the limit check, and zlib's own state must be released before
    // the exception leaves.
    inflateEnd(&zs);
    throw;
  }
  inflateEnd(&zs);
  dest.resize(have);
  // Needed besides the check in the loop: with a limit of 100, a stream of exactly 101 bytes can
  // end in the same call that fills the extra byte.
  if (have > limit) throw std::length_error("inflate limit");
  if (rc != Z_STREAM_END) throw std::runtime_error("inflate");
}

}  // namespace armour

namespace {

const char kContentError[] = "Chyba obsahu souboru !";

std::string NotFoundText(char expected) {
  return Cz("Řetězec '") + expected + Cz("' nenalezen.");
}

}  // namespace

// Writes the length in decimal, then four characters for every 3 bytes, each holding 6 bits as a
// character from '0' to 'o'. The single byte 'A' (0x41) becomes "1;", a line break, "@@00" and
// "*". Source must not view dest, which is cleared before the bytes are read.
bool ArmourStream(std::string_view source, std::string& dest) {
  ErrorText.clear();
  try {
    const size_t n = source.size();
    const size_t groups = (n + 2) / 3;
    dest.clear();
    dest.reserve(16 + groups * 4 + (groups / 16) * 2 + 3);
    dest += std::to_string(n);
    dest += ";\r\n";
    const uint8_t* p = reinterpret_cast<const uint8_t*>(source.data());
    char line[66];
    size_t inLine = 0;
    for (size_t g = 0; g < groups; ++g) {
      const size_t at = 3 * g;
      const uint8_t b0 = p[at];
      // Missing bytes of the last group count as zeros; the length in the header lets the reader
      // drop them.
      const uint8_t b1 = at + 1 < n ? p[at + 1] : 0;
      const uint8_t b2 = at + 2 < n ? p[at + 2] : 0;
      char* c = line + inLine;
      c[0] = char(48 + (b0 >> 2));
      c[1] = char(48 + (((b0 & 3) << 4) | (b1 >> 4)));
      c[2] = char(48 + (((b1 & 15) << 2) | (b2 >> 6)));
      c[3] = char(48 + (b2 & 63));
      inLine += 4;
      // Sixteen groups, or 48 source bytes, fill a line. Since inLine grows by 4 it meets 64
      // exactly, and a break never splits a group.
      if (inLine == 64) {
        line[64] = '\r';
        line[65] = '\n';
        dest.append(line, 66);
        inLine = 0;
      }
    }
    dest.append(line, inLine);
    dest += "*\r\n";
    return true;
  } catch (const std::bad_alloc&) {
    SetErrorTextCz("Nedostatek volné paměti.");
  } catch (const std::exception& e) {
    SetErrorText(e.what());
  }
  return false;
}

// Zero is a valid result for empty data, so callers must test for a negative value.
int64_t DearmourStream(std::string_view source, std::string& dest) {
  ErrorText.clear();
  dest.clear();
  const size_t size = source.size();
  size_t pos = 0;
  auto skipControls = [&] {
    while (pos < size && uint8_t(source[pos]) < 32) ++pos;
  };

  skipControls();
  uint64_t length = 0;
  size_t digits = 0;
  while (pos < size && source[pos] >= '0' && source[pos] <= '9') {
    length = length * 10 + uint64_t(source[pos] - '0');
    // Stopping here also keeps the next multiplication by ten far from overflowing 64 bits.
    if (length > 0x7FFFFFFFu) break;  // no such number fits the header
    ++pos;
    ++digits;
  }
  if (digits == 0 || length > 0x7FFFFFFFu) {
    SetErrorTextCz("Chyba čtení čísla.");
    return -1;
  }
  if (pos >= size) {
    SetErrorText(NotFoundText(';'));
    return -1;
  }
  ++pos;  // stands in for ';'

  // Every 3 bytes need 4 characters and the trailer one more; a header that
  // promises more than the rest of the text can hold would end, after reading
  // the missing characters as zeros, on the missing trailer anyway. Refusing
  // it here keeps a damaged header from driving the allocation.
  const uint64_t needed = (length + 2) / 3 * 4 + 1;
  // The subtraction cannot wrap: pos was below size before the separator was stepped over.
  if (needed > size - pos) {
    SetErrorText(NotFoundText('*'));
    return -1;
  }

  try {
    dest.resize(size_t(length));
  } catch (const std::bad_alloc&) {
    dest.clear();
    SetErrorTextCz("Chyba čtení obsahu streamu (málo paměti) !");
    return -1;
  }
  uint8_t* out = reinterpret_cast<uint8_t*>(dest.data());
  size_t produced = 0;
  while (produced < length) {
    // Line breaks are skipped only between groups; a control character inside a group would be
    // decoded as data.
    skipControls();
    uint8_t c[4];
    for (uint8_t& ch : c) ch = pos < size ? uint8_t(uint8_t(source[pos++]) - 48) : uint8_t(0 - 48);
    // Reverses the packing: for "@@00" the values are 16, 16, 0, 0, and the first byte is 64 + 1 =
    // 65, 'A'.
    const uint8_t bytes[3] = {uint8_t((c[0] << 2) + (c[1] >> 4)), uint8_t((c[1] << 4) + (c[2] >> 2)),
                              uint8_t((c[2] << 6) + c[3])};
    // The last group may stand for fewer than 3 bytes; copying only what the header still owes
    // keeps the write within dest.
    const size_t take = std::min<size_t>(3, length - produced);
    std::memcpy(out + produced, bytes, take);
    produced += take;
  }
  if (pos >= size) {
    SetErrorText(NotFoundText('*'));
    return -1;
  }
  ++pos;  // stands in for '*'
  skipControls();
  return int64_t(dest.size());
}

bool WriteArmouredStream(std::string_view source, std::string& dest) {
  ErrorText.clear();
  try {
    std::string packed;
    armour::Deflate(source, packed);
    uint8_t key[16];
    armour::DeriveArmourKey(key);
    armour::StreamCipherContext ctx;
    armour::StreamCipherInit(key, sizeof key, ctx);
    armour::StreamCipherApply(ctx, reinterpret_cast<uint8_t*>(packed.data()), packed.size());
    // A false result does not return here but falls through to the general error text, as
    // exceptions do.
    if (ArmourStream(packed, dest)) return true;
  } catch (...) {
  }
  SetErrorText(kContentError);
  return false;
}

bool ReadArmouredStream(std::string_view source, std::string& dest, size_t limit) {
  ErrorText.clear();
  try {
    std::string packed;
    // Returns at once so that the decoder's more exact message is kept.
    if (DearmourStream(source, packed) < 0) return false;
    uint8_t key[16];
    armour::DeriveArmourKey(key);
    armour::StreamCipherContext ctx;
    armour::StreamCipherInit(key, sizeof key, ctx);
    armour::StreamCipherApply(ctx, reinterpret_cast<uint8_t*>(packed.data()), packed.size());
    armour::Inflate(packed, dest, limit);
    return true;
  } catch (...) {
  }
  SetErrorText(kContentError);
  return false;
}

}  // namespace qvo
