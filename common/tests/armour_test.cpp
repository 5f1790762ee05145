/*
 * Tests the armoured stream from several sides: exact bytes for tiny inputs, round trips, a
 * separate Python reader that must understand the C++ output, and damaged input that must end in a
 * Czech error text. Writing compresses the data, enciphers it with a key digested from the pass
 * phrase and sets it as lines of text; reading undoes these steps in reverse. The pass phrase and
 * ErrorText are shared by the whole process, so the fixture sets them before a test and resets
 * them afterwards.
 */
#include "common/armour.h"

#include <gtest/gtest.h>

#include <random>

#include "common/failure.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/mutate.h"

using namespace qvo;

namespace {

// Gives its tests the phrase "testklic", which the Python reader also receives on its command
// line; the two must stay equal or the independent reading fails.
class ArmourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    SetArmourPassPhrase("testklic");
  }
  void TearDown() override {
    ResetKeySettings();
    ResetFailureState();
  }
};

// The C++ standard fixes the output of mt19937, so one seed gives the same bytes on every run and
// a failure can be repeated.
std::string Bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng() & 0xFF);
  return s;
}

// Half readable text, half noise: compresses like a real export archive.
std::string MixedData(size_t n) {
  std::string s;
  s.reserve(n);
  // Each repeat gets the current length appended, so the records differ a little, as real ones do,
  // and still compress well.
  const std::string words = "ALL.DATA.VYKAZ|12345678|2024|hodnota ^ pole|";
  while (s.size() < n / 2) s += words + std::to_string(s.size()) + "\r\n";
  // The loop can run past the half, so the text is cut back before the noise fills the rest. For n
  // = 1 the half is 0 and the single byte is noise.
  s.resize(n / 2);
  s += Bytes(n - s.size(), 7);
  return s;
}

// The reader on the authority's side, written again from the format
// description: de-armour, decipher, then Python's own zlib inflates. The
// digest starts from pi computed here, not from our table.
const char kPythonReader[] = R"PY(
import sys, zlib

M = 0xFFFFFFFF

def pi_bytes(n):
    def arctan_inv(x, one):
        s = t = one // x; x2 = x * x; k = 1; sign = -1
        while t:
            t //= x2; k += 2; s += sign * (t // k); sign = -sign
        return s
    bits = 8 * n + 64
    one = 1 << bits
    pi = 4 * (4 * arctan_inv(5, one) - arctan_inv(239, one))
    return bytearray(((pi - (3 << bits)) >> 64).to_bytes(n, 'big'))

def mix(a, b, c, d):
    a = (a + d) & M; d = (d + a) & M; a ^= a >> 7
    b = (b + a) & M; a = (a + b) & M; b ^= (b << 13) & M
    c = (c + b) & M; b = (b + c) & M; c ^= c >> 17
    d = (d + c) & M; c = (c + d) & M; d ^= (d << 9) & M
    a = (a + d) & M; d = (d + a) & M; a ^= a >> 3
    b = (b + a) & M; a = (a + b) & M; b ^= (b << 7) & M
    c = (c + b) & M; b = (b + c) & M; c ^= d >> 15
    d = (d + c) & M; c = (c + d) & M; d ^= (d << 11) & M
    return a, b, c, d

def subkeys(k):
    out = []
    for t in (0x55555555, 0xAAAAAAAA, 0x33333333, 0xCCCCCCCC):
        a, b, c, d, e, f, g, h = k[0], t, k[1], t, k[2], t, k[3], t
        for _ in range(8):
            a ^= (b << 11) & M; d = (d + a) & M; b = (b + c) & M
            b ^= c >> 2;        e = (e + b) & M; c = (c + d) & M
            c ^= (d << 8) & M;  f = (f + c) & M; d = (d + e) & M
            d ^= e >> 16;       g = (g + d) & M; e = (e + f) & M
            e ^= (f << 10) & M; h = (h + e) & M; f = (f + g) & M
            f ^= g >> 4;        a = (a + f) & M; g = (g + h) & M
            g ^= (h << 8) & M;  b = (b + g) & M; h = (h + a) & M
            h ^= a >> 9;        c = (c + h) & M; a = (a + b) & M
        out += [a, b, c, d, e, f, g, h]
    return out

def encrypt_block(sk, blk):
    l0, l1, r0, r1 = (int.from_bytes(blk[i:i + 4], 'little') for i in (0, 4, 8, 12))
    for r in range(8):
        a, b, c, d = mix(l0, sk[2 * r], l1, sk[2 * r + 1])
        a, b, c, d = mix(c, d, a, b)
        r0, r1, l0, l1 = l0, l1, r0 ^ a ^ b, r1 ^ c ^ d
    return b''.join(w.to_bytes(4, 'little') for w in (r0, r1, l0, l1))

def digest(msg, n=16):
    buf = pi_bytes(256)
    kb = bytearray(b'\x55' * 16)
    ki = 0
    di = 0
    def update(data):
        nonlocal ki, di
        for m in data:
            buf[di] ^= m; di = (di + 1) & 255
            kb[ki] ^= m; ki += 1
            if ki == 8:
                k = [int.from_bytes(kb[i:i + 4], 'little') for i in (0, 4, 8, 12)]
                a, b, c, d = k[3], k[2], k[1], k[0]
                for _ in range(4):
                    a, b, c, d = mix(a, b, c, d)
                for i, w in enumerate((a, b, c, d)):
                    kb[4 * i:4 * i + 4] = w.to_bytes(4, 'little')
                ki = 0
    update(msg)
    update(bytes([1, 0, 0, 0, 0, 0, 0, 0])[:8 - ki])
    sk = subkeys([int.from_bytes(kb[i:i + 4], 'little') for i in (0, 4, 8, 12)])
    for i in range(16):
        buf[16 * i:16 * i + 16] = encrypt_block(sk, bytes(buf[16 * i:16 * i + 16]))
    return bytes(buf[:n])

def decipher(key, data):
    S = list(range(256)); s = 0
    for _ in range(3):
        for j in range(256):
            s = (s + key[j % len(key)] + S[j]) & M
            S[j], S[s & 255] = S[s & 255], S[j]
    idx = 0; acc = s
    out = bytearray(data)
    for n in range(len(out)):
        idx = (idx + 1) & M
        i = idx & 255
        u = S[i]; v = u + S[u]
        S[i] = S[v & 255]; S[v & 255] = u
        acc = (acc + S[((v >> 8) + (v & 255)) & 255]) & M
        out[n] ^= acc & 255
    return bytes(out)

def dearmour(text):
    head, rest = text.split(b';\r\n', 1)
    length = int(head)
    lines = rest.split(b'\r\n')
    assert lines[-1] == b'' and lines[-2].endswith(b'*'), 'trailer'
    body = b''.join(lines[:-1])[:-1]
    full = [l for l in lines[:-2]]
    assert all(len(l) == 64 for l in full), 'full lines'
    assert len(lines[-2]) - 1 < 64, 'last line'
    out = bytearray()
    for g in range(0, len(body), 4):
        c = [x - 48 for x in body[g:g + 4]]
        assert all(0 <= x < 64 for x in c), 'alphabet'
        out += bytes([((c[0] << 2) | (c[1] >> 4)) & 255,
                      ((c[1] << 4) | (c[2] >> 2)) & 255,
                      ((c[2] << 6) | c[3]) & 255])
    assert len(body) == (length + 2) // 3 * 4, 'group count'
    return bytes(out[:length])

mode = sys.argv[1]
if mode == 'digest':
    for h in sys.argv[2:]:
        print(digest(bytes.fromhex(h)).hex())
else:
    phrase, armoured, plain = sys.argv[2].encode(), sys.argv[3], sys.argv[4]
    data = decipher(digest(phrase), dearmour(open(armoured, 'rb').read()))
    d = zlib.decompressobj(-15)
    out = d.decompress(data) + d.flush()
    assert d.eof, 'deflate end'
    assert out == open(plain, 'rb').read(), 'content'
    print('ok')
)PY";

}  // namespace

// Pins the digest to a fixed value. Comparing with Python alone would not notice a change made in
// the same way on both sides.
TEST_F(ArmourTest, DigestOfAbcIsTheKnownVector) {
  uint8_t d[16];
  armour::HashDigest(d, 16, "abc", 3);
  EXPECT_EQ(testkit::HexOf(d, 16), "2aa17baa76a4c4cd4b73a5f934b4cc1a");
}

TEST_F(ArmourTest, DigestAgreesWithIndependentReaderIncludingEmptyAndLongMessages) {
  // The lengths exercise the padding of 8-byte key blocks: 0 and 8 bytes are followed by a whole
  // padding block, 7 leave room for a single byte, 3 for five. The 300 bytes also wrap round the
  // 256-byte buffer.
  const std::vector<std::string> messages = {"", "abc", "testklic", "1234567", Bytes(300, 3)};
  std::vector<std::string> args{"digest"};
  std::string expected;
  for (const auto& m : messages) {
    // Messages travel as hexadecimal because a command-line argument cannot hold a zero byte. The
    // empty message becomes an empty argument, which Python turns back into no bytes.
    args.push_back(testkit::HexOf(reinterpret_cast<const uint8_t*>(m.data()), m.size()));
    uint8_t d[16];
    armour::HashDigest(d, 16, m.data(), m.size());
    // Python prints one digest per line, so each expected digest ends with a line feed.
    expected += testkit::HexOf(d, 16) + "\n";
  }
  std::string out;
  ASSERT_EQ(testkit::RunPython(kPythonReader, args, &out), 0);
  EXPECT_EQ(out, expected);
}

TEST_F(ArmourTest, LineLayoutAt0And48And49Bytes) {
  std::string out;
  ASSERT_TRUE(ArmourStream("", out));
  // Even an empty stream has its header and its star; a reader can thus tell it from a file that
  // was cut off.
  EXPECT_EQ(out, "0;\r\n*\r\n");

  ASSERT_TRUE(ArmourStream(Bytes(48, 1), out));
  // 48 bytes are 16 groups of 3, each written as 4 characters, so they fill one line of 64
  // exactly. The sum is the header "48;" with its line end (5), the line (64), its line end (2)
  // and the star with its own (3).
  ASSERT_EQ(out.size(), 5u + 64 + 2 + 3);
  EXPECT_EQ(out.substr(0, 5), "48;\r\n");
  EXPECT_EQ(out.substr(5 + 64), "\r\n*\r\n");
  // A character is a six-bit value plus 48, so 0 gives '0' and 63 gives 'o'.
  for (char c : out.substr(5, 64)) EXPECT_TRUE(c >= '0' && c <= 'o') << int(c);

  ASSERT_TRUE(ArmourStream(Bytes(49, 1), out));
  // The 49th byte opens a second line with one padded group of 4 characters, and the star follows
  // it directly on that line.
  ASSERT_EQ(out.size(), 5u + 64 + 2 + 4 + 3);
  EXPECT_EQ(out.substr(0, 5), "49;\r\n");
  EXPECT_EQ(out.substr(5 + 64, 2), "\r\n");
  EXPECT_EQ(out.substr(5 + 66 + 4), "*\r\n");
}

TEST_F(ArmourTest, KnownGroupsAndTheirDecoding) {
  std::string out;
  // The explicit length keeps the leading zero byte, which would otherwise end the literal at
  // once.
  ASSERT_TRUE(ArmourStream(std::string("\x00\xFF\x10\xAB", 4), out));
  // 00 FF 10 -> 0, 15, 60, 16; AB -> 42, 48 (missing bytes as zero).
  EXPECT_EQ(out, "4;\r\n0?l@Z`00*\r\n");
  std::string back;
  EXPECT_EQ(DearmourStream(out, back), 4);
  EXPECT_EQ(back, std::string("\x00\xFF\x10\xAB", 4));
}

TEST_F(ArmourTest, DearmourAcceptsAnyLineEndsBetweenGroups) {
  const std::string data = Bytes(100, 5);
  std::string text;
  ASSERT_TRUE(ArmourStream(data, text));
  // Rebuild the body with CR alone, LF alone, TABs and extra blank lines.
  const size_t bodyStart = text.find('\n') + 1;
  // Line ends and the star (code 42) lie below '0' (code 48), so the loop keeps just the
  // characters of the groups.
  std::string groups;
  for (size_t i = bodyStart; i < text.size(); ++i)
    if (text[i] >= '0') groups += text[i];
  // Control characters also stand before the length, so the reader has to skip them there as well.
  std::string odd = "\t\r\n100;\n";
  const char* seps[] = {"\r", "\n", "\t", "\r\n\r\n", ""};
  // 100 bytes make 34 groups, so each of the five separators is used at least six times. They fall
  // between groups and never inside one, and the empty one leaves two groups joined.
  for (size_t g = 0; g * 4 < groups.size(); ++g) odd += groups.substr(g * 4, 4) + seps[g % 5];
  odd += "*\n\n";
  std::string back;
  EXPECT_EQ(DearmourStream(odd, back), 100) << ErrorText;
  EXPECT_EQ(back, data);
}

TEST_F(ArmourTest, RoundTripsEmptySmallAndOneMegabyte) {
  // 0 and 1 are the edges, with no data and with one padded group's worth of input; the larger
  // sizes run over very many lines.
  for (size_t n : {size_t(0), size_t(1), size_t(100 * 1024), size_t(1024 * 1024)}) {
    const std::string data = MixedData(n);
    std::string armoured, back;
    ASSERT_TRUE(WriteArmouredStream(data, armoured)) << n;
    EXPECT_TRUE(ErrorText.empty());
    ASSERT_TRUE(ReadArmouredStream(armoured, back)) << n << " " << ErrorText;
    EXPECT_EQ(back, data) << n;
  }
}

TEST_F(ArmourTest, IndependentReaderDecodesOurOutput) {
  testkit::TempDir dir;
  // A full megabyte makes the cipher's running state and the line breaks agree over a long
  // stretch, not just in the first block.
  const std::string data = MixedData(1024 * 1024);
  std::string armoured;
  ASSERT_TRUE(WriteArmouredStream(data, armoured));
  testkit::WriteWholeFile(dir / "plain.bin", data);
  testkit::WriteWholeFile(dir / "data.arm", armoured);
  std::string out;
  // A failed assert makes Python leave with a nonzero code, and "ok" is printed only after the
  // content has been compared. Checking both shows that the script ran to its end.
  EXPECT_EQ(testkit::RunPython(kPythonReader, {"read", "testklic", dir / "data.arm", dir / "plain.bin"}, &out), 0);
  EXPECT_EQ(out, "ok\n");
}

// A small stream that inflates far beyond its size is refused at the
// bound, without holding more than the bound; one up to it reads whole.
TEST_F(ArmourTest, AStreamInflatingPastTheBoundIsAContentError) {
  const std::string zeros(4 << 20, '\0');
  std::string armoured, back;
  ASSERT_TRUE(WriteArmouredStream(zeros, armoured));
  // Shows that the case is a real one: 4 MiB of zeros shrink below 64 KiB, so the size of the
  // input gives no hint of the size of the output.
  ASSERT_LT(armoured.size(), 64u * 1024);
  EXPECT_FALSE(ReadArmouredStream(armoured, back, 1 << 20));
  EXPECT_EQ(ErrorText, "Chyba obsahu souboru !");
  // The one byte over the bound leaves room for a reader that notices the excess by producing a
  // byte too many.
  EXPECT_LE(back.size(), size_t(1 << 20) + 1);
  // The bound is inclusive: a limit equal to the exact size of the data must still read it whole.
  EXPECT_TRUE(ReadArmouredStream(armoured, back, zeros.size()));
  EXPECT_EQ(back, zeros);
  EXPECT_GE(kArmouredStreamLimit, size_t(64) << 20);  // program files of the update fit
}

// A wrong phrase leaves the armour intact, so length, groups and star are all read. The data then
// deciphers to noise, and the failure must be the content error rather than one about the armour.
TEST_F(ArmourTest, WrongPassPhraseIsAContentError) {
  std::string armoured, back;
  ASSERT_TRUE(WriteArmouredStream(MixedData(5000), armoured));
  SetArmourPassPhrase("jinyklic");
  EXPECT_FALSE(ReadArmouredStream(armoured, back));
  EXPECT_EQ(ErrorText, "Chyba obsahu souboru !");
}

TEST_F(ArmourTest, DamagedArmourGivesCzechErrorsQuickly) {
  std::string good;
  ASSERT_TRUE(WriteArmouredStream(MixedData(3000), good));
  const std::string star = Cz("Řetězec '*' nenalezen.");
  const std::string number = Cz("Chyba čtení čísla.");
  const std::string content = "Chyba obsahu souboru !";

  // The last 40 characters include the star, so the reader runs out of text while still looking
  // for it.
  std::string truncated = good.substr(0, good.size() - 40);
  std::string lineCut = good;
  // Removes the fifth character of a line, which leaves 63 on it. That is no multiple of 4, so a
  // group is broken off by the line end.
  lineCut.erase(lineCut.find('\n', 200) + 5, 1);  // a group loses a character
  std::string junkLine = good;
  // '~' is code 126, and 126 - 48 = 78 lies above the largest six-bit value, 63. The whole line is
  // replaced up to its CR, so the line structure stays correct and just the alphabet is wrong.
  for (size_t i = junkLine.find('\n', 100) + 1; junkLine[i] != '\r'; ++i) junkLine[i] = '~';

  // Each case pairs a damaged text with the one error it must give. 4000000000 does not fit a
  // signed 32-bit number and fails as a number; 2000000000 fits, so it is accepted as a length and
  // fails later, when the data ends long before it.
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", number},
      {"no digits", "abc;\r\n*\r\n", number},
      {"header beyond 32 bits", "4000000000;\r\n0000*\r\n", number},
      {"huge header", "2000000000;\r\n" + good.substr(good.find('\n') + 1), star},
      {"header longer than the data", "3000;\r\n0000*\r\n", star},
      {"only controls after header", "3;\r\n\r\n\r\n\r\n\r\n\r\n", star},
      {"no separator", "12", Cz("Řetězec ';' nenalezen.")},
      {"truncated", truncated, star},
      {"line with a missing character", lineCut, content},
      {"line of foreign characters", junkLine, content},
  };
  for (const auto& c : cases) {
    std::string back;
    // Without this reset a text left by the case before could pass for the error of this one.
    ResetFailureState();
    EXPECT_FALSE(ReadArmouredStream(c.text, back)) << c.name;
    EXPECT_EQ(ErrorText, c.error) << c.name;
  }
}

TEST_F(ArmourTest, HeaderOfZeroAndTrailerDecodesEmpty) {
  // The old content shows that the output is really emptied and not just left unwritten. The
  // result 0 is a byte count here, so the empty error text is what marks success.
  std::string back = "old";
  EXPECT_EQ(DearmourStream("0;\r\n*\r\n", back), 0);
  EXPECT_TRUE(back.empty());
  EXPECT_TRUE(ErrorText.empty());
}

// Damaged streams end with a Czech text or a clean result, never a crash,
// and never with more than twice the data.
TEST(ArmourDamaged, MutatedStreamsFailCleanly) {
  // This test has no fixture and sets no phrase: writing and reading both use the key settings as
  // they stand, which must not change between the two.
  ResetFailureState();
  testkit::TempDir dir;
  // The fixed seed repeats the same 400 damaged streams on every run, so the index printed on a
  // failure identifies one of them.
  std::mt19937 rng{20261214};
  std::string data;
  // 251 is prime, so the values pass through 0 to 250 in a mixed order and repeat after 251 bytes.
  // The data therefore compresses.
  for (int i = 0; i < 4000; ++i) data.push_back(char(i * 7 % 251));
  std::string good;
  ASSERT_TRUE(WriteArmouredStream(data, good));
  for (int i = 0; i < 400; ++i) {
    const std::string bad = testkit::Mutate(good, rng);
    std::string back;
    ResetFailureState();
    // A change may leave the stream readable, so success is accepted, but then no error text may
    // remain.
    if (ReadArmouredStream(bad, back)) {
      EXPECT_TRUE(ErrorText.empty());
    } else {
      EXPECT_FALSE(ErrorText.empty()) << i;
      EXPECT_LE(back.size(), data.size() * 2) << i;
    }
  }
  ResetFailureState();
}
