/*
 * Checks that key and field tables survive being written to a description file and read back, and
 * that damaged or impossible files are refused. Each test builds its tables in memory, writes them
 * with the writer or the encoder, then reads them into fresh pointers. The outcome of a read is
 * judged by DataErrorText, shared state that has to be reset before each further read whose result
 * matters. A refused file leaves the field pointer empty and is found again under its name plus
 * ".bad". One test has Python decode the bytes, so the layout does not rest on the C++ reader and
 * writer agreeing with each other.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/crc.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "db/descr.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo {
namespace {

class Descr : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  // The second key is 26 long: 20 characters of NAZEV plus the 6 of KOD. Neither name occurs among
  // the POLE fields made by Fields(); the reader still accepts the pair, because a key naming an
  // unknown field is not refused at reading.
  TKeyTable Keys() {
    TKeyTable k;
    k.Keys[0].Description = "KOD";
    k.Keys[0].KeyLength = 6;
    k.Keys[1].Description = "NAZEV<1,20\\+KOD";
    k.Keys[1].KeyLength = 26;
    k.Keys[1].Duplicates = 1;
    k.Count = 2;
    return k;
  }
  TDbFieldTable Fields(int n) {
    TDbFieldTable t;
    int32_t off = 4;
    for (int i = 0; i < n; ++i) {
      TFieldDescr f;
      f.Name = "POLE" + std::to_string(i);
      f.Type = i % 2 ? 'I' : 'C';
      f.Length = i % 2 ? 4 : 12;
      f.Decimals = uint8_t(i % 3);
      f.Offset = off;
      f.Picture = i % 2 ? ' ' : 'X';
      f.Flags = uint8_t(i % 3);
      f.FieldText = uint16_t(i + 1);
      f.MaskText = uint16_t(i * 7);
      off += f.Length;
      t.Fields.push_back(f);
    }
    return t;
  }
  ui::ScriptedUi ui;
  testkit::TempDir dir;
};

TEST_F(Descr, RoundTripIsExactAndLengthMatches) {
  const std::string path = dir / "a.tkd";
  TKeyTable keys = Keys();
  TDbFieldTable fields = Fields(5);
  WriteComplexDescription(path, &keys, &fields);
  ASSERT_TRUE(DataErrorText.empty());
  const std::string bytes = testkit::ReadWholeFile(path);
  // 4 bytes of head, 1240 of keys, 4 of key sum, 2 of field count and 4 of field sum make 1254;
  // five descriptors of 44 bytes add 220, giving 1474.
  EXPECT_EQ(bytes.size(), 1254u + 44 * 5);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\x0B\x02\x09", 4));

  std::unique_ptr<TKeyTable> k;
  std::unique_ptr<TDbFieldTable> f;
  // Starts at a value the reader does not give here, so the later check for 0 proves that the
  // reader set it.
  uint8_t old = 9;
  int32_t crcs[2] = {0, 0};
  ReadComplexDescription(path, k, f, 1, old, crcs);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(old, 0);
  EXPECT_EQ(k->Count, 2);
  EXPECT_EQ(k->Keys[1].Description, "NAZEV<1,20\\+KOD");
  EXPECT_EQ(k->Keys[1].KeyLength, 26);
  EXPECT_EQ(k->Keys[1].Duplicates, 1);
  ASSERT_EQ(f->Fields.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const TFieldDescr& a = fields.Fields[i];
    const TFieldDescr& b = f->Fields[i];
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.Offset, b.Offset);
    EXPECT_EQ(a.Length, b.Length);
    EXPECT_EQ(a.Decimals, b.Decimals);
    EXPECT_EQ(a.Picture, b.Picture);
    EXPECT_EQ(a.Flags, b.Flags);
    EXPECT_EQ(a.FieldText, b.FieldText);
    EXPECT_EQ(a.MaskText, b.MaskText);
  }
  // The second CRC covers the 1240 key bytes with their sum, the first covers the descriptors with
  // theirs. The head and the two-byte count at 1248 lie outside both ranges.
  EXPECT_EQ(crcs[1], Crc16Buf(bytes.data() + 4, 1244));
  EXPECT_EQ(crcs[0], Crc16Buf(bytes.data() + 1250, 44 * 5 + 4));
  // Written again, the bytes are the same.
  WriteComplexDescription(path, k.get(), f.get());
  EXPECT_EQ(testkit::ReadWholeFile(path), bytes);
}

TEST_F(Descr, PythonAgreesWithTheLayout) {
  const std::string path = dir / "a.tkd";
  TKeyTable keys = Keys();
  TDbFieldTable fields = Fields(3);
  WriteComplexDescription(path, &keys, &fields);
  // The key sum adds the block's 620 little-endian words and is stored as a signed 32-bit number,
  // hence the folding in the script. The literal is raw so that its backslashes reach Python
  // unchanged. A failed assert ends Python with a nonzero exit code, which the test then sees.
  const std::string script = R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert struct.unpack_from('<I', b, 0)[0] == 0x09020B01
kb = b[4:4 + 1240]
assert struct.unpack_from('<i', b, 1244)[0] == sum(struct.unpack('<620H', kb)) % 2**32 - (2**32 if sum(struct.unpack('<620H', kb)) % 2**32 >= 2**31 else 0)
n = struct.unpack_from('<H', b, 1248)[0]
assert n == 3 and len(b) == 1254 + 44 * n
name = b[1250:1250 + 31].split(b'\0')[0]
typ, off, ln = b[1250 + 31], struct.unpack_from('<i', b, 1250 + 32)[0], b[1250 + 36]
assert (name, chr(typ), off, ln) == (b'POLE0', 'C', 4, 12), (name, typ, off, ln)
assert kb[62:62 + 1 + kb[62]][1:] == b'NAZEV<1,20\\+KOD'
)PY";
  EXPECT_EQ(testkit::RunPython(script, {path}), 0);
}

TEST_F(Descr, OlderFormatIsReadAndConverted) {
  // n = 3 (odd): 75 bytes of descriptors, one pad byte, the word sum.
  const std::string path = dir / "old.tkd";
  ASSERT_EQ(testfix::WriteOlderFormatTkd(path, R"([["KOD", 6, 0]])",
                                         R"([["KOD", "C", 4, 6, 0, 5], ["CISLO", "I", 10, 4, 0, 65],
                                             ["DLOUHEJMENO", "C", 14, 3, 1, 66]])"),
            0);
  std::unique_ptr<TKeyTable> k;
  std::unique_ptr<TDbFieldTable> f;
  uint8_t old = 0;
  int32_t crcs[2];
  ReadComplexDescription(path, k, f, 1, old, crcs);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(old, 1);
  EXPECT_EQ(k->Count, 1);
  ASSERT_EQ(f->Fields.size(), 3u);
  EXPECT_EQ(f->Fields[0].Picture, ' ');  // below 32
  EXPECT_EQ(f->Fields[1].Picture, 'A');
  EXPECT_EQ(f->Fields[2].Name, "DLOUHEJMENO");
  EXPECT_EQ(f->Fields[2].Offset, 14);
  EXPECT_EQ(f->Fields[2].Decimals, 1);
  EXPECT_EQ(f->Fields[2].Flags, 0);
}

TEST_F(Descr, BadFilesAreKeptAsideWithTheirTexts) {
  TKeyTable keys = Keys();
  struct Case {
    const char* what;
    int fields;
    // A value of 0 or more is the byte in which one bit is flipped, and -2 cuts three bytes off
    // the end. Byte 10 lies in the key block, behind the text KOD, so even bytes after a
    // description count towards the sum; byte 1260 lies in the first field descriptor. A wrong sum
    // and a wrong size get different texts.
    int flipAt;  // -1 none
    const char* text;
  } cases[] = {
      {"no fields", 0, -1, " je zřejmě poškozen."},
      {"sumk", 4, 10, " narušen."},
      {"sumf", 4, 1260, " narušen."},
      {"short", 4, -2, " je zřejmě poškozen."},
  };
  for (const Case& c : cases) {
    ResetFailureState();
    const std::string path = dir / (std::string(c.what) + ".tkd");
    TDbFieldTable fields = Fields(c.fields);
    std::string bytes = EncodeComplexDescription(keys, &fields);
    if (c.flipAt >= 0) bytes[c.flipAt] ^= 0x10;
    if (c.flipAt == -2) bytes.resize(bytes.size() - 3);
    testkit::WriteWholeFile(path, bytes);
    std::unique_ptr<TKeyTable> k;
    std::unique_ptr<TDbFieldTable> f;
    uint8_t old;
    int32_t crcs[2];
    ReadComplexDescription(path, k, f, 1, old, crcs);
    EXPECT_EQ(ShownText(DataErrorText), Cz("Soubor ") + path + Cz(c.text)) << c.what;
    EXPECT_FALSE(f) << c.what;
    EXPECT_FALSE(platform::FileExists(path)) << c.what;
    // The file set aside must hold the damaged bytes exactly as they were found.
    EXPECT_EQ(testkit::ReadWholeFile(path + ".bad"), bytes) << c.what;
  }
  ResetFailureState();
  std::unique_ptr<TKeyTable> k;
  std::unique_ptr<TDbFieldTable> f;
  uint8_t old;
  int32_t crcs[2];
  ReadComplexDescription(dir / "none.tkd", k, f, 1, old, crcs);
  EXPECT_EQ(ShownText(DataErrorText), dir / "none.tkd" + Cz(" neexistuje."));
}

// A field whose type letter no reader knows (a hand-edited file with its
// sums made good) is refused when read, as a damaged file, and kept aside.
TEST_F(Descr, AFieldOfAnUnknownTypeIsRefusedWhenRead) {
  // The lower-case c shows that type letters are matched by case.
  for (char type : {'Z', 'L', '\0', 'c'}) {
    SCOPED_TRACE(int(type));
    ResetFailureState();
    TKeyTable keys = Keys();
    TDbFieldTable fields = Fields(4);
    fields.Fields[2].Type = type;
    const std::string path = dir / "t.tkd";
    // The writer does not check types, so this yields a file with correct sums, and only the type
    // letter can cause the refusal.
    WriteComplexDescription(path, &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
    std::unique_ptr<TKeyTable> k;
    std::unique_ptr<TDbFieldTable> f;
    uint8_t old;
    int32_t crcs[2];
    ReadComplexDescription(path, k, f, 1, old, crcs);
    EXPECT_EQ(ShownText(DataErrorText), Cz("Soubor ") + path + Cz(" je zřejmě poškozen."));
    EXPECT_FALSE(f);
    EXPECT_TRUE(platform::FileExists(path + ".bad"));
    // A leftover copy would let the next round's check for the .bad file pass without the reader
    // having made one.
    std::remove((path + ".bad").c_str());
  }
}

// A key part must lie in the record (up to the last field's end), or no
// key value could be built from a record: such a file is refused when it is
// read, with the reader's text, and kept aside.
TEST_F(Descr, KeyPartBeyondTheRecordIsRefusedWhenRead) {
  struct Case {
    const char* what;
    const char* key;
    int32_t offset;  // of field POLE1 (an I field, 4 bytes)
    bool refused;
  } cases[] = {
      {"inside", "POLE0+POLE1", 16, false},
      {"ends at the record's end", "POLE1", 44, false},
      {"beyond the record", "POLE1", 45, true},
      {"far beyond", "POLE0<2,3+POLE1/", 0x7FFFFF00, true},
      {"negative offset", "POLE1\\", -4, true},
      {"substring beyond", "POLE2<5,8", 0, true},
      {"unknown name is left to the opening", "JINE", 9999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    TDbFieldTable fields = Fields(5);  // C12 at 4, I at 16, C12 at 20, I at 32, C12 at 36..48
    fields.Fields[1].Offset = c.offset;
    // POLE2 now runs from 40 to 52, so the key's part <5,8 reaches past the record's end at 48.
    if (std::string(c.what) == "substring beyond") fields.Fields[2].Offset = 40;
    TKeyTable keys;
    keys.Keys[0].Description = c.key;
    keys.Count = 1;
    const std::string path = dir / "k.tkd";
    WriteComplexDescription(path, &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
    std::unique_ptr<TKeyTable> k;
    std::unique_ptr<TDbFieldTable> f;
    uint8_t old;
    int32_t crcs[2];
    ReadComplexDescription(path, k, f, 1, old, crcs);
    if (c.refused) {
      EXPECT_EQ(ShownText(DataErrorText), Cz("Soubor ") + path + Cz(" je zřejmě poškozen."));
      EXPECT_FALSE(f);
      EXPECT_TRUE(platform::FileExists(path + ".bad"));
    } else {
      EXPECT_EQ(DataErrorText, "");
      ASSERT_TRUE(f && k);
      // What was accepted gives key values without an internal error.
      ParseKeyDescriptions(*k, *f, "x");
      // A key that names no field may be reported by the parser, and then there is no key value to
      // build.
      if (DataErrorText.empty()) {
        std::vector<uint8_t> record(48, 0);
        EXPECT_LE(KeyValueFromRecord(*k, record.data(), 48, 1).size(), 40u);
      }
    }
    std::remove((path + ".bad").c_str());
  }
}

// No description the program makes lays a field past the record of the
// most fields of the longest values behind the record's mark; a field
// there, named by a key or not, would have a task make a record of
// gigabytes for it. Such a file is refused with the reader's text and kept
// aside; a field ending right at that end, or anywhere before it, is read.
TEST_F(Descr, AFieldEndingPastTheLongestRecordIsRefusedWhenRead) {
  // A length is one byte, so 255 is the longest a field can be; the 4 is the mark in front of the
  // first field.
  constexpr int64_t kLongest = 4 + int64_t(kMaxFieldCount) * 255;
  struct Case {
    const char* what;
    size_t field;  // of the five (C12 I C12 I C12)
    char type;
    uint8_t length;
    int64_t offset;
    bool refused;
  } cases[] = {
      {"last C field ending at the longest record", 4, 'C', 255, kLongest - 255, false},
      {"last C field one past it", 4, 'C', 255, kLongest - 254, true},
      {"last B field ending at it", 4, 'B', 1, kLongest - 1, false},
      {"last I field one past it", 4, 'I', 4, kLongest - 3, true},
      {"last field far beyond, named by no key", 4, 'C', 12, 0x7FFFFF00, true},
      {"last field at the largest offset", 4, 'X', 10, 0x7FFFFFFF, true},
      {"a middle field far beyond", 1, 'I', 4, 0x40000000, true},
      {"a gap well inside", 4, 'C', 12, 9999, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    TDbFieldTable fields = Fields(5);
    fields.Fields[c.field].Type = c.type;
    fields.Fields[c.field].Length = c.length;
    fields.Fields[c.field].Offset = int32_t(c.offset);
    TKeyTable keys;
    // POLE0 stays at 4 to 16, inside the record in each case, so a refusal comes from the field
    // limit and not from the key check.
    keys.Keys[0].Description = "POLE0";
    keys.Count = 1;
    const std::string path = dir / "r.tkd";
    WriteComplexDescription(path, &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
    std::unique_ptr<TKeyTable> k;
    std::unique_ptr<TDbFieldTable> f;
    uint8_t old;
    int32_t crcs[2];
    ReadComplexDescription(path, k, f, 1, old, crcs);
    if (c.refused) {
      EXPECT_EQ(ShownText(DataErrorText), Cz("Soubor ") + path + Cz(" je zřejmě poškozen."));
      EXPECT_FALSE(f);
      EXPECT_TRUE(platform::FileExists(path + ".bad"));
    } else {
      EXPECT_EQ(DataErrorText, "");
      ASSERT_TRUE(f);
      EXPECT_EQ(f->Fields[c.field].Offset, c.offset);
    }
    std::remove((path + ".bad").c_str());
  }
}

TEST_F(Descr, WriterWithoutKeysLeavesTheOldFile) {
  const std::string path = dir / "a.tkd";
  testkit::WriteWholeFile(path, "old");
  WriteComplexDescription(path, nullptr, nullptr);
  EXPECT_EQ(testkit::ReadWholeFile(path), "old");
  TKeyTable keys = Keys();
  WriteComplexDescription(path, &keys, nullptr);
  // Without a field table the file stops after the key sum: 4 + 1240 + 4 bytes, with no count and
  // no field sum.
  EXPECT_EQ(testkit::ReadWholeFile(path).size(), 1248u);
}

// The length passed in, 33, counts only for C; the other listed types have a fixed size whatever
// is passed, and Q gives 0.
TEST_F(Descr, FieldSizes) {
  const std::pair<char, int> sizes[] = {{'B', 1}, {'D', 4}, {'I', 4}, {'S', 4}, {'O', 8},
                                        {'P', 8}, {'R', 6}, {'X', 10}, {'Q', 0}};
  for (auto [t, s] : sizes) EXPECT_EQ(FieldSizeByType(t, 33), s) << t;
  EXPECT_EQ(FieldSizeByType('C', 33), 33);
}

}  // namespace
}  // namespace qvo
