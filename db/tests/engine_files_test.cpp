// The bottom layer: file primitives and their codes, name helpers, key bytes
// and the dBASE-style error texts and file object.
#include <cerrno>
#include <array>
#include <cmath>
#include <limits>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/dbfile.h"
#include "db/engine_files.h"
#include "db/fileops.h"
#include "db/keybytes.h"
#include "platform/cp1250.h"
#include "testkit/process.h"
#include <gtest/gtest.h>

namespace qvo {
namespace {

// SplitNameList trims the list and cuts it at the first ';' only, so the index part may itself
// hold further ';' as in "b.tkx;c". A list with one name gives that name to both the data and the
// index.
TEST(EngineNamesTest, SplitAndExtensions) {
  std::string d, i;
  SplitNameList("  /data/a.tk3  ", d, i);
  EXPECT_EQ(d, "/data/a.tk3");
  EXPECT_EQ(i, "/data/a.tk3");
  SplitNameList(" a.tk3;b.tkx;c ", d, i);
  EXPECT_EQ(d, "a.tk3");
  EXPECT_EQ(i, "b.tkx;c");
  // A name without an extension gets its last part in lower case, while the folder keeps its case
  // and its dot. A name that has one keeps its case and only swaps the extension.
  EXPECT_EQ(ForceFileExt("/Data.2024/Firma/DATA", "tk3"), "/Data.2024/Firma/data.tk3");
  EXPECT_EQ(ForceFileExt("/Data/Firma/DATA.TKX", "dia"), "/Data/Firma/DATA.dia");
  size_t pos = 0;
  // The only dot belongs to the folder, so there is no extension, yet pos still reports where the
  // dot stands. Positions count from one: the dot is the second character.
  EXPECT_FALSE(FindFileExt("a.b/c", pos));
  EXPECT_EQ(pos, 2u);
  // Neighbouring delimiters count as one gap and leading ones are skipped, so ", " makes no empty
  // word. A word number past the last word gives an empty string.
  EXPECT_EQ(ExtractWordStr(2, "  one, two;three", " ,;"), "two");
  EXPECT_EQ(ExtractWordStr(4, "one two", " "), "");
  EXPECT_TRUE(FindWordStart(3, "a b c", " ", pos));
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(TrimLongStr("\t x \r\n"), "x");
}

// A base whose last part holds a '.' keeps it whole: the extension goes
// after it, and as a name list's word it carries one for the engine to
// replace. A base without one stays as the engine has always named it.
TEST(EngineNamesTest, ABaseKeepsTheDotOfItsOwnName) {
  struct Case {
    std::string base, appended, word, index;
  } cases[] = {
      {"/u/vyk0712", "/u/vyk0712.tk3", "/u/vyk0712", "/u/vyk0712.tkx"},
      {"/u/Vyk0712", "/u/vyk0712.tk3", "/u/Vyk0712", "/u/vyk0712.tkx"},
      {"/Data.2024/Firma/DATA", "/Data.2024/Firma/data.tk3", "/Data.2024/Firma/DATA", "/Data.2024/Firma/data.tkx"},
      {"/u/d.vo0712", "/u/d.vo0712.tk3", "/u/d.vo0712.tk3", "/u/d.vo0712.tkx"},
      {"/u/D.Vo0712", "/u/d.vo0712.tk3", "/u/d.vo0712.tk3", "/u/d.vo0712.tkx"},
      {"/u.x/d.vo", "/u.x/d.vo.tk3", "/u.x/d.vo.tk3", "/u.x/d.vo.tkx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppendFileExt(c.base, kExtData), c.appended) << c.base;
    EXPECT_EQ(NameListWord(c.base, kExtData), c.word) << c.base;
    // The word for /u/d.vo0712 already ends in .tk3, so forcing .tkx replaces that ending and
    // .vo0712 survives. The word for /u/Vyk0712 has no dot and keeps its capital; it turns to
    // lower case only here.
    EXPECT_EQ(ForceFileExt(NameListWord(c.base, kExtData), kExtIndex), c.index) << c.base;
  }
}

// BTStatus and the installed file operations are global, so both are put back around each test.
// TearDown also runs after an ASSERT has left a test early, when a fault object on the test's
// stack is already gone.
class PrimitiveTest : public ::testing::Test {
 protected:
  void SetUp() override { BTResetStatus(); }
  void TearDown() override {
    SetFileOps(nullptr);
    BTResetStatus();
  }
  testkit::TempDir dir_;
};

// A missing folder gives 9900 for create and open alike, a missing file in an existing folder
// gives 9903, and a failed open leaves the handle at 0. The status is reset between calls so that
// each code belongs to the call just before it.
TEST_F(PrimitiveTest, CodesOfCreateAndOpen) {
  TBTFile f;
  BTSetFileName(f, dir_ / "missing/x.tk3");
  BTCreateFile(f);
  EXPECT_EQ(BTStatus.code, 9900);
  BTResetStatus();
  BTOpenFile(f, false);
  EXPECT_EQ(BTStatus.code, 9900);
  BTResetStatus();
  BTSetFileName(f, dir_ / "x.tk3");
  BTOpenFile(f, false);
  EXPECT_EQ(BTStatus.code, 9903);
  EXPECT_EQ(f.handle, 0);
  BTResetStatus();
  // A long name is kept whole: cut, it would name another file.
  BTSetFileName(f, std::string(300, 'a'));
  EXPECT_EQ(BTGetFileName(f).size(), 300u);
}

TEST_F(PrimitiveTest, ReadsWritesAndTheirFailures) {
  TBTFile f;
  BTSetFileName(f, dir_ / "x.bin");
  BTCreateFile(f);
  ASSERT_TRUE(BTStatus.ok);
  BTWriteZerosAt(f, 0, 0);
  EXPECT_TRUE(BTStatus.ok);
  // Writing zeros past the end lengthens the file: 10 + 3000 = 3010 bytes, which leaves 10 to read
  // from position 3000.
  BTWriteZerosAt(f, 10, 3000);
  int64_t size = 0;
  BTFileSize(f, size);
  EXPECT_EQ(size, 3010);
  char buf[16];
  BTReadAt(f, 3000, 16, buf);  // 10 bytes are there
  EXPECT_EQ(BTStatus.code, 10070);
  BTResetStatus();
  // Positions past 2 GiB are refused, never wrapped.
  BTWriteAt(f, int64_t(1) << 31, 4, buf);
  EXPECT_EQ(BTStatus.code, 10140);
  BTResetStatus();
  // The start is still below the limit but the four bytes end beyond it, so the whole range has to
  // be checked, not only its first position.
  BTWriteAt(f, kBTMaxFilePos - 1, 4, buf);
  EXPECT_EQ(BTStatus.code, 10140);
  BTResetStatus();

  FaultFileOps faults(&CurrentFileOps());
  SetFileOps(&faults);
  // An err of 0 cuts the transfer short instead of failing it with an errno, and short writes and
  // short reads have codes of their own. The same errno gives the same code for each kind of call
  // listed with it.
  struct {
    FaultFileOps::Kind kind;
    int err;
    int32_t code;
  } cases[] = {{FaultFileOps::kWrite, 0, 10075},     {FaultFileOps::kWrite, EBADF, 9904},
               {FaultFileOps::kWrite, EIO, 10140},   {FaultFileOps::kRead, EIO, 10140},
               {FaultFileOps::kRead, 0, 10070},      {FaultFileOps::kSync, EIO, 10140},
               {FaultFileOps::kSync, EBADF, 9904}};
  for (auto c : cases) {
    BTResetStatus();
    // The count of 1 arms the very next call of that kind, so nothing else may touch the file
    // between this line and the call under test.
    faults.FailAt(c.kind, 1, c.err);
    if (c.kind == FaultFileOps::kWrite) BTWriteAt(f, 0, 8, buf);
    if (c.kind == FaultFileOps::kRead) BTReadAt(f, 0, 8, buf);
    if (c.kind == FaultFileOps::kSync) BTFlushFile(f);
    EXPECT_EQ(BTStatus.code, c.code) << c.kind << " " << c.err;
  }
  BTResetStatus();
  faults.FailAt(FaultFileOps::kClose, 1, EIO);
  BTCloseFile(f);
  EXPECT_EQ(BTStatus.code, 10140);
  SetFileOps(nullptr);
}

// Keys are ordered by their raw bytes, so each number type must be encoded in a way that makes
// byte order equal numeric order.
TEST(KeyBytesTest, NumbersSortAsTheirBytes) {
  auto lessBytes = [](const std::string& a, const std::string& b) {
    // The bytes are compared unsigned; with a signed char, 0x80 would sort before 0x00.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  };
  // Values must be listed in ascending order. Checking strict order between neighbours is enough
  // for the whole list, and it also requires -0.0 and 0.0 to have different keys, although they
  // compare equal as numbers.
  auto ordered = [&](auto values, int type) {
    for (size_t i = 0; i + 1 < values.size(); ++i) {
      auto a = values[i], b = values[i + 1];
      EXPECT_TRUE(lessBytes(ValueKeyBytes(&a, type), ValueKeyBytes(&b, type))) << type << " at " << i;
    }
  };
  ordered(std::vector<int8_t>{-128, -1, 0, 1, 127}, kKeyInt8);
  ordered(std::vector<uint16_t>{0, 1, 255, 256, 65535}, kKeyWord);
  ordered(std::vector<int16_t>{-32768, -256, -1, 0, 1, 256, 32767}, kKeyInt16);
  ordered(std::vector<int32_t>{INT32_MIN, -65536, -1, 0, 1, 65536, INT32_MAX}, kKeyInt32);
  ordered(std::vector<int64_t>{INT64_MIN, -(int64_t(1) << 40), -1, 0, 1, int64_t(1) << 40, INT64_MAX}, kKeyComp);
  ordered(std::vector<float>{-1e30f, -2.5f, -1e-30f, -0.0f, 0.0f, 1e-30f, 2.5f, 1e30f}, kKeySingle);
  ordered(std::vector<double>{-1e300, -2.5, -1e-300, -0.0, 0.0, 1e-300, 2.5, 1e300}, kKeyDouble);
  // 1e4000 is far beyond the range of a double, so these values need a long double with a wider
  // exponent.
  ordered(std::vector<long double>{-1e4000L, -2.5L, -0.0L, 0.0L, 2.5L, 1e4000L}, kKeyExtended);
  // Six-byte reals: exponent byte (bias 129, 0 = zero), mantissa, sign bit.
  auto real48 = [](double v) {
    std::array<uint8_t, 6> b{};
    if (v == 0) return b;
    int e;
    double m = std::frexp(std::fabs(v), &e);  // 0.5 <= m < 1
    // The leading mantissa bit is always 1 and is masked off, which frees its place for the sign.
    // For 3.0, m is 0.75 and e is 2: b[0] becomes 130 and b[5] 0x40, and -3.0 differs only in
    // b[5], which is 0xC0.
    uint64_t mant = uint64_t(std::ldexp(m, 40)) & ((uint64_t(1) << 39) - 1);
    b[0] = uint8_t(e + 128);
    for (int i = 1; i <= 5; ++i) b[size_t(i)] = uint8_t(mant >> (8 * (i - 1)));
    if (v < 0) b[5] |= 0x80;
    return b;
  };
  std::vector<double> r48{-1e10, -3.0, -0.5, 0.0, 0.5, 3.0, 1e10};
  for (size_t i = 0; i + 1 < r48.size(); ++i) {
    auto a = real48(r48[i]), b = real48(r48[i + 1]);
    EXPECT_TRUE(lessBytes(ValueKeyBytes(a.data(), kKeyReal48), ValueKeyBytes(b.data(), kKeyReal48))) << i;
  }
  EXPECT_EQ(ValueKeyBytes("x", kKeyString), "");
  int32_t one = 1;
  // The highest byte comes first, with the sign bit flipped. The explicit length keeps the zero
  // bytes, which would otherwise end the literal.
  EXPECT_EQ(ValueKeyBytes(&one, kKeyInt32), std::string("\x80\x00\x00\x01", 4));
}

// The input starts with its length byte, and the result moves that length to the last byte of the
// key. With a key length of 6, five characters remain: "abc" is followed by two zeros and a 3,
// while ten characters are cut to "abcde" but still record 10.
TEST(KeyBytesTest, StringKeysHaveExactlyTheKeyLength) {
  uint8_t b[20] = {3, 'a', 'b', 'c'};
  NormalizeKeyBytes(b, kKeyString, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), std::string("abc\0\0\3", 6));
  uint8_t c[20] = {10, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  NormalizeKeyBytes(c, kKeyString, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c), 6), std::string("abcde\x0a", 6));
}

TEST(DbErrorTest, TextsAndTheFileObject) {
  ResetFailureState();
  DbErrorHandler.SetError(2, "/x/y.dbf");
  EXPECT_EQ(ShownText(DataErrorText), Cz("DB: Soubor nebyl nalezen (/x/y.dbf)."));
  DbErrorHandler.SetError(0, "whatever");
  EXPECT_EQ(DataErrorText, "");
  DbErrorHandler.SetError(999, "");
  EXPECT_EQ(DataErrorText, "DB: ???.");
  EXPECT_EQ(DbErrorHandler.ErrorText(0), "");

  testkit::TempDir dir;
  TDbFile f;
  f.Init();
  f.Assign(dir / "t.dbf");
  ResetFailureState();
  // Mode 3 is refused and mode 0 needs an existing file. Mode 2 creates the missing file and
  // allows both reading and writing.
  f.Open(3);
  EXPECT_EQ(ShownText(DataErrorText), Cz("DB: Neplatný kód přístupu do souboru (") + dir / "t.dbf" + ").");
  EXPECT_FALSE(f.IsOpen());
  ResetFailureState();
  f.Open(0);
  EXPECT_EQ(ShownText(DataErrorText), Cz("DB: Soubor nebyl nalezen (") + dir / "t.dbf" + ").");
  ResetFailureState();
  f.Open(2);
  f.WriteBlock("abcdef", 6);
  f.Seek(0);
  char buf[10];
  // Six of the ten bytes asked for are accepted without an error text, whereas a single byte below
  // sets the read error, though its count is still returned.
  EXPECT_EQ(f.ReadBlock(buf, 10, true), 6u);
  EXPECT_EQ(DataErrorText, "");
  f.Seek(5);
  EXPECT_EQ(f.ReadBlock(buf, 10, true), 1u);  // a single byte is still short
  EXPECT_EQ(ShownText(DataErrorText), Cz("DB: Chyba čtení disku (") + dir / "t.dbf" + ").");
  ResetFailureState();
  f.Close();
  EXPECT_EQ(DataErrorText, "");
  // The object keeps its assigned name across Close, so it can be opened again directly; mode 1
  // then refuses the write.
  f.Open(1);
  f.WriteBlock("x", 1);
  EXPECT_NE(DataErrorText.find(Cz("není otevřen pro zápis")), std::string::npos);
  f.Close();
  ResetFailureState();
}

}  // namespace
}  // namespace qvo
