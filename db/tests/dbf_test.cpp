/*
 * Drives the table, index and cursor classes over real files in temporary folders and checks the
 * bytes they leave behind. An embedded Python script builds the input tables and indexes from the
 * file layouts and verifies finished indexes against their tables, so that the C++ code is not
 * judged by its own reading. Errors travel through the global DataErrorText: library calls set it,
 * tests compare it or require it empty, and it has to be reset before the next case. Most cursor
 * tests follow one path: make a table and an empty index, post records, close with Done, then walk
 * the index again and run the checker. Other tests patch single header or node bytes and expect
 * either a named refusal or an orderly opening.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "db/dbfcursor.h"
#include "db/dbftable.h"
#include "db/fileops.h"
#include "platform/cp1250.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/rights.h"

namespace qvo {
namespace {

using testkit::HexOf;
using testkit::ReadWholeFile;
using testkit::TempDir;
using testkit::WriteWholeFile;

// Independent tools written from the file layouts: a table writer, an empty
// index writer and a checker of index files against their table.
const char* kTools = R"PY(
import json, struct, sys

def mkdbf(path, layout):
    fields = layout['fields']; recs = layout['records']; deleted = set(layout.get('deleted', []))
    width = lambda f: 4 if f[1] == 'I' else 6 if f[1] == 'R' else f[2]
    reclen = 1 + sum(width(f) for f in fields)
    hdrlen = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack('<B3BIHH20x', 3, 124, 5, 17, len(recs), hdrlen, reclen))
    for name, typ, length, dec in fields:
        out += struct.pack('<11sc4xBB14x', name.encode('cp1250'), typ.encode(), length, dec)
    out += b'\r'
    for i, r in enumerate(recs):
        out += b'*' if i + 1 in deleted else b' '
        for f, v in zip(fields, r):
            if f[1] == 'I': out += struct.pack('<i', v)
            elif f[1] == 'R': out += bytes.fromhex(v)
            else: out += v.encode('cp1250').ljust(f[2], b' ')[:f[2]]
    out += b'\x1a'
    open(path, 'wb').write(out)

def mkndx(path, keylen, maxent, itemsize, expr):
    hdr = bytearray(512)
    struct.pack_into('<iiiHHHH', hdr, 0, 1, 2, 0, keylen, maxent, 0, itemsize)
    hdr[24:24 + len(expr)] = expr.encode('cp1250')
    open(path, 'wb').write(bytes(hdr) + bytes(512))

def mkfullndx(path, keylen, expr):
    # Laid out as other writers do: item size rounded up to 4, at most
    # (512 - 8) // item keys in every node, leaf or inner, all nodes full.
    item = (keylen + 8 + 3) // 4 * 4
    maxent = (512 - 8) // item
    n = maxent * (maxent + 3)
    entries = sorted((str(i * 37 % n).rjust(keylen, '0')[-keylen:].encode(), i + 1) for i in range(n))
    blocks = [None]; level = []
    for s in range(0, n, maxent):
        chunk = entries[s:s + maxent]
        blk = bytearray(512); struct.pack_into('<i', blk, 0, len(chunk))
        for j, (k, r) in enumerate(chunk):
            struct.pack_into('<ii', blk, 4 + j * item, 0, r); blk[12 + j * item:12 + j * item + keylen] = k
        blocks.append(blk); level.append((len(blocks) - 1, chunk[-1][0]))
    while len(level) > 1:
        up = []
        for s in range(0, len(level), maxent + 1):
            group = level[s:s + maxent + 1]
            blk = bytearray(512); struct.pack_into('<i', blk, 0, len(group) - 1)
            for j, (b, k) in enumerate(group):
                struct.pack_into('<i', blk, 4 + j * item, b)
                if j < len(group) - 1: blk[12 + j * item:12 + j * item + keylen] = k
            blocks.append(blk); up.append((len(blocks) - 1, group[-1][1]))
        level = up
    hdr = bytearray(512)
    struct.pack_into('<iiiHHHH', hdr, 0, level[0][0], len(blocks), 0, keylen, maxent, 0, item)
    hdr[24:24 + len(expr)] = expr.encode('cp1250')
    open(path, 'wb').write(bytes(hdr) + b''.join(blocks[1:]))
    for k, r in entries: print(k.hex(), r)

def read_dbf(path):
    d = open(path, 'rb').read()
    count, hdrlen, reclen = struct.unpack_from('<IHH', d, 4)
    fields = []; off = 1; p = 32
    while d[p] != 0x0D:
        name = d[p:p + 11].split(b'\0')[0].decode('cp1250'); typ = chr(d[p + 11]); length = d[p + 16]
        w = 4 if typ == 'I' else 6 if typ == 'R' else length
        fields.append((name, typ, length, off)); off += w; p += 32
    recs = [d[hdrlen + i * reclen: hdrlen + (i + 1) * reclen] for i in range(count)]
    return fields, recs

def ndxcheck(path, dbfpath, coll, keyfields):
    d = open(path, 'rb').read()
    root, nextfree = struct.unpack_from('<ii', d, 0)
    keylen, maxent = struct.unpack_from('<HH', d, 12); itemsize = struct.unpack_from('<H', d, 18)[0]
    assert len(d) == nextfree * 512, ('size', len(d), nextfree)
    seen = set(); leaves = []; depths = set()
    def node(b, depth, is_root):
        assert 1 <= b < nextfree and b not in seen, ('block', b)
        seen.add(b)
        blk = d[b * 512:(b + 1) * 512]
        n = struct.unpack_from('<i', blk, 0)[0]
        child0 = struct.unpack_from('<i', blk, 4)[0]
        if child0 == 0:
            assert n <= maxent and (n >= 1 or is_root), ('leaf count', b, n)
            depths.add(depth)
            ks = []
            for i in range(n):
                c, r = struct.unpack_from('<ii', blk, 4 + i * itemsize)
                assert c == 0
                ks.append((blk[12 + i * itemsize: 12 + i * itemsize + keylen], r))
            leaves.extend(ks)
            return [k for k, _ in ks]
        # Nodes of fewer than four entries fill their inner nodes to the maximum in keys.
        assert n + 1 <= maxent or (maxent < 4 and n <= maxent), ('inner count', b, n)
        allk = []
        prev_sep = None
        for i in range(n + 1):
            c = struct.unpack_from('<i', blk, 4 + i * itemsize)[0]
            sub = node(c, depth + 1, False)
            assert sub, ('empty child', c)
            # Separators bound their child from above and the next child from below.
            if prev_sep is not None:
                assert min(sub) >= prev_sep, ('child below separator', b, i)
            if i < n:
                sep = blk[12 + i * itemsize: 12 + i * itemsize + keylen]
                assert max(sub) <= sep, ('separator below child', b, i)
                prev_sep = sep
            allk.extend(sub)
        return allk
    node(root, 1, True)
    assert len(depths) <= 1, ('leaf depths', depths)
    keys = [k for k, _ in leaves]
    assert keys == sorted(keys), 'leaf order'
    # Every live record once, with the key built from its fields.
    fields, recs = read_dbf(dbfpath)
    byname = {f[0]: f for f in fields}
    want = []
    for i, r in enumerate(recs):
        if r[0:1] == b'*': continue
        k = b''
        for fname in keyfields:
            name, typ, length, off = byname[fname]
            if typ == 'C': k += bytes(coll[c] for c in r[off:off + length])
            elif typ == 'I': k += bytes([0x80, 0, 0, r[off]])
        want.append((k[:keylen].ljust(keylen, b' '), i + 1))
    got = sorted(leaves)
    assert got == sorted(want), ('entries', len(got), len(want), [x for x in got if x not in want][:3], [x for x in want if x not in got][:3])
    print(json.dumps([k.hex() for k in sorted(k for k, _ in want)]))

cmd = sys.argv[1]
if cmd == 'mkdbf': mkdbf(sys.argv[2], json.loads(sys.argv[3]))
elif cmd == 'mkndx': mkndx(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
elif cmd == 'mkfullndx': mkfullndx(sys.argv[2], int(sys.argv[3]), sys.argv[4])
elif cmd == 'ndxcheck': ndxcheck(sys.argv[2], sys.argv[3], bytes.fromhex(sys.argv[4]), sys.argv[5].split('+'))
)PY";

// Runs one command of kTools, the first argument naming it. A nonzero exit is recorded as a
// non-fatal failure showing the script's output, so callers that cannot go on without the file
// also assert on the returned code, while helpers such as MakeTable may ignore it.
int Tool(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string o;
  int rc = testkit::RunPython(kTools, args, &o);
  if (out) *out = o;
  if (rc != 0) ADD_FAILURE() << o;
  return rc;
}

// The checker needs the library's collation because it rebuilds each character key itself: every
// byte c of a C field becomes coll[c], and 'ndxcheck' receives that table as hex on its command
// line.
std::string CollationHex() { return testkit::HexOf(CollationTable().data(), CollationTable().size()); }

// DataErrorText outlives a single test, so the state is cleared on both sides: before, so that an
// earlier failure does not stop this test, and after, so that an expected refusal does not leak
// into the next one. Each test object has its own folder, which lets tests reuse plain file names.
class Dbf : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override { ResetFailureState(); }
  TempDir dir;
};

TEST_F(Dbf, TableWrittenByUsIsReadByDbfread) {
  const std::string path = dir / "tab.dbf";
  // R values are given as hex of their six stored bytes; Python's fromhex skips the blank. The
  // first byte is the exponent: 0x81 is 129, so "8100000000 00" is 1 * 2^0 = 1.0, and an exponent
  // of zero stands for 0.
  ASSERT_EQ(Tool({"mkdbf", path,
                  R"({"fields": [["KOD", "C", 6, 0], ["POCET", "I", 4, 0], ["CENA", "R", 6, 0]],
                      "records": [["A1", 7, "8100000000 00"], ["B2", -3, "0000000000 00"]]})"}),
            0);
  TDbfCursor c;
  c.OpenTable(path);
  ASSERT_EQ(DataErrorText, "");
  ASSERT_EQ(c.Table->FieldCount, 3);
  c.NewRecord();
  char t;
  uint8_t len, dec, *addr;
  // FieldInfo hands back an address inside the cursor's record buffer, so the writes through addr
  // below change the pending record directly. The number comes from a lower-case name although the
  // table stores "KOD".
  ASSERT_TRUE(c.FieldInfo(c.FieldNumber("kod"), t, len, dec, addr));
  EXPECT_EQ(t, 'C');
  // The text takes one byte a letter in code page 1250, so four letters fit the six-byte field and
  // PadField blanks the other two.
  PadField(Cz("Žluť"), addr, len);
  ASSERT_TRUE(c.FieldInfo(2, t, len, dec, addr));
  // The file holds integers with the low byte first, which is what memcpy gives on a little-endian
  // machine.
  const int32_t v = 123456;
  std::memcpy(addr, &v, 4);
  ASSERT_TRUE(c.FieldInfo(3, t, len, dec, addr));
  // Exponent 0x82 gives 2^1, the top bit of the last byte 0xC9 is the sign, and the other 39 bits,
  // 0x490FDAA221, make the fraction 0.570796. Together: -(1 + 0.570796) * 2 = -3.141593.
  const uint8_t minusPi[6] = {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0xC9};
  std::memcpy(addr, minusPi, 6);
  // Filling the buffer alone stores nothing: the record has to be marked, and Done then writes the
  // marked record before it closes the table.
  c.MarkModified();
  c.Done();
  ASSERT_EQ(DataErrorText, "");
  const std::string bytes = ReadWholeFile(path);
  // The end mark has to move behind the appended record, and the count in the header has to go
  // from 2 to 3.
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_EQ(uint8_t(bytes[4]), 3);
  // The year of the last update counts from 1900 (any machine's clock is past 2024).
  EXPECT_GE(uint8_t(bytes[1]), 124);

  // dbfread looks up a parser method by the type letter, and R is not one it knows, hence parseR.
  // It decodes the six-byte real on its own terms: exponent less 129, 39 fraction bits under an
  // implied leading 1, sign in the top bit of the last byte.
  const char* script = R"PY(
import sys, struct, dbfread
from dbfread import FieldParser
class P(FieldParser):
    def parseR(self, field, data):
        if data[0] == 0: return 0.0
        m = int.from_bytes(data[1:5], 'little') | ((data[5] & 0x7F) << 32)
        v = (1 + m / 2**39) * 2.0 ** (data[0] - 129)
        return -v if data[5] & 0x80 else v
t = dbfread.DBF(sys.argv[1], encoding='cp1250', parserclass=P)
print(len(t), [(f.name, f.type, f.length) for f in t.fields])
for r in t: print(r['KOD'], r['POCET'], round(r['CENA'], 6))
)PY";
  std::string out;
  ASSERT_EQ(testkit::RunPython(script, {path}, &out), 0) << out;
  // The third row proves three things at once: the text decodes from code page 1250, the integer
  // kept its byte order, and the real kept its sign and fraction.
  EXPECT_EQ(out,
            "3 [('KOD', 'C', 6), ('POCET', 'I', 4), ('CENA', 'R', 6)]\n"
            "A1 7 1.0\nB2 -3 0.0\n\xC5\xBDlu\xC5\xA5 123456 -3.141593\n");
}

TEST_F(Dbf, FieldsAndRecords) {
  const std::string path = dir / "t.tkn";
  ASSERT_EQ(Tool({"mkdbf", path,
                  R"({"fields": [["CISLO", "I", 10, 0], ["JMENO", "C", 5, 0]],
                      "records": [[258, "abc"], [3, "xyz"]]})"}),
            0);
  TDbfTable t;
  t.Init(path);
  t.Open(64);
  ASSERT_EQ(DataErrorText, "");
  // Length 10 in the descriptor, 4 bytes in the record.
  EXPECT_EQ(t.Fields[1].Offset, 5);
  // One byte of deletion mark, four of the integer and five of text make 10.
  EXPECT_EQ(t.RecordLength, 10);
  std::vector<uint8_t> buf(t.RecordLength);
  t.First(buf.data());
  // For an integer field the text is its four raw bytes, not its digits.
  EXPECT_EQ(t.FieldText(1, buf.data()).size(), 4u);
  EXPECT_EQ(t.FieldText(2, buf.data()), "abc  ");
  // Field 0 is the deletion mark in front of the fields, a blank for a live record.
  EXPECT_EQ(t.FieldText(0, buf.data()), " ");
  // Without a record the text is blanks of the field's width, so a caller can lay out an empty
  // row.
  EXPECT_EQ(t.FieldText(2, nullptr), "     ");
  // 258 is 0x0102 and the low byte is stored first, so the byte read is 2.
  EXPECT_EQ(t.FieldByte(1, buf.data()), 2);
  EXPECT_EQ(t.FieldNumber("jmeno"), 2);
  EXPECT_EQ(t.FieldNumber("nic"), -1);
  t.Next(buf.data());
  // The table has two records, so the second step from record 1 runs past the last one and sets
  // AtEnd.
  t.Next(buf.data());
  EXPECT_TRUE(t.AtEnd);
  t.Prev(buf.data());
  EXPECT_TRUE(t.AtEnd);  // nothing until positioned again
  // Reading a record number above the count sets the error text; the path in it lets the user see
  // which table is meant.
  t.ReadRec(3, buf.data());
  EXPECT_EQ(ShownText(DataErrorText), Cz("DB: Pokus o čtení neex. věty. Vadný index ?? (") + path + ").");
  ResetFailureState();
  // The file is read while the table is still open, so the comparison after Close shows that
  // closing a table that was only read leaves even the header's date alone.
  const std::string before = ReadWholeFile(path);
  t.Close();
  EXPECT_EQ(ReadWholeFile(path), before);  // unchanged: nothing written
}

TEST_F(Dbf, KeyExpressions) {
  const std::string path = dir / "k.dbf";
  ASSERT_EQ(Tool({"mkdbf", path,
                  R"({"fields": [["NAZEV", "C", 8, 0], ["POCET", "I", 4, 0], ["CENA", "R", 6, 0]],
                      "records": [["ABCDEFGH", 513, "0012345678 80"]]})"}),
            0);
  TDbfTable t;
  t.Init(path);
  t.Open(64);
  std::vector<uint8_t> buf(t.RecordLength);
  t.First(buf.data());
  std::string key;
  // The expression joins a piece of a field, a literal and a number whose trailing backslash
  // inverts its bytes, so that larger numbers sort first.
  BuildIndexKey(t, "NAZEV<2,5+'X'+POCET\\", buf.data(), key);
  EXPECT_EQ(DataErrorText, "");
  // "<2,5" takes five characters from position 2 of ABCDEFGH, giving BCDEF. Of the integer only
  // the low byte enters the key: 513 is 0x0201, so the plain part is 80 00 00 01, and inverting
  // each bit gives 7F FF FF FE.
  const std::string want = MakeSortKey("BCDEF", true) + "X" + std::string("\x7F\xFF\xFF\xFE", 4);
  EXPECT_EQ(HexOf(key), HexOf(want));
  // A refused expression must leave the caller's key as it was, so the key starts with a value no
  // expression here would produce.
  key = "keep";
  BuildIndexKey(t, "NAZEV<5,2", buf.data(), key);
  EXPECT_EQ(DataErrorText, Cz("Chybné zadání podřetězce jako složky klíče indexu"));
  EXPECT_EQ(key, "keep");
  ResetFailureState();
  // A zero exponent is the number 0 whatever the other bytes hold.
  BuildIndexKey(t, "CENA", buf.data(), key);
  // The stored bytes are 00 12 34 56 78 80: the fraction is not zero and the sign bit is set, but
  // the key is still the one for plain zero and FieldReal gives 0 as well.
  EXPECT_EQ(HexOf(key), "800000000000");
  EXPECT_EQ(t.FieldReal(3, buf.data()), 0.0L);
  t.Close();
}

TEST_F(Dbf, FieldNamesOfAnyCaseAndMissingKeyFields) {
  std::string keys[2];
  // The same record is stored twice, once under lower- or mixed-case field names and once under
  // capitals; the keys of both runs are kept and compared after the loop.
  for (int lower = 0; lower < 2; ++lower) {
    // A '~' of the table's name stays in the refusal's text.
    const std::string path = dir / (lower ? "lower~1.dbf" : "upper~1.dbf");
    const std::string fields = lower ? R"([["kod", "C", 6, 0], ["Cislo", "I", 4, 0]])"
                                     : R"([["KOD", "C", 6, 0], ["CISLO", "I", 4, 0]])";
    ASSERT_EQ(Tool({"mkdbf", path, R"({"fields": )" + fields + R"(, "records": [["ab", 7]]})"}), 0);
    TDbfTable t;
    t.Init(path);
    t.Open(64);
    ASSERT_EQ(DataErrorText, "");
    EXPECT_EQ(t.FieldNumber("KOD"), 1);
    EXPECT_EQ(t.FieldNumber("cislo"), 2);
    EXPECT_EQ(t.FieldNumber("CisLO"), 2);
    std::vector<uint8_t> buf(t.RecordLength);
    t.First(buf.data());
    BuildIndexKey(t, "KOD+CISLO", buf.data(), keys[lower]);
    EXPECT_EQ(DataErrorText, "");
    // A name no field has is refused, not taken for the first field.
    std::string key = "keep";
    // KOD exists and POZN does not, so the failure comes after part of the key could already be
    // built; "keep" shows that no half-built key gets out.
    BuildIndexKey(t, "KOD+POZN", buf.data(), key);
    EXPECT_EQ(ShownText(DataErrorText), Cz("V tabulce ") + path + Cz(" chybí pole POZN klíče indexu."));
    EXPECT_EQ(key, "keep");
    ResetFailureState();
    t.Close();
  }
  EXPECT_EQ(HexOf(keys[1]), HexOf(keys[0]));
  // Six bytes of text and four of the number, with nothing between them.
  EXPECT_EQ(keys[0].size(), 10u);
}

TEST_F(Dbf, BadTablesAreRefused) {
  const std::string path = dir / "bad.dbf";
  ASSERT_EQ(Tool({"mkdbf", path, R"({"fields": [["A", "C", 5, 0]], "records": [["x"]]})"}), 0);
  const std::string good = ReadWholeFile(path);
  // One patch of a good file: bytes replaces what stands at offset at. An empty bytes marks the
  // case that cuts the file instead.
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    std::string text;
  };
  // The good file has a 65-byte header, one record of 6 bytes and an end mark, 72 bytes in all.
  // Offset 4 is the record count, 8 the header length, 10 the record length, and 48 the length
  // byte of the first field, at 16 within its descriptor at 32. Two records would need 77 bytes,
  // so even a count that is one too high is refused.
  const std::vector<Case> cases = {
      {"record length below the fields", 10, std::string("\x03\x00", 2), Cz("DB: Neplatný formát (") + path + ")."},
      {"field wider than the record", 48, std::string("\xC8", 1), Cz("DB: Neplatný formát (") + path + ")."},
      {"header length too short", 8, std::string("\x20\x00", 2), Cz("DB: Neplatný formát (") + path + ")."},
      {"negative count", 4, std::string("\xFF\xFF\xFF\xFF", 4), Cz("DB: Neplatný formát (") + path + ")."},
      {"largest count", 4, std::string("\xFF\xFF\xFF\x7F", 4), Cz("DB: Neplatný formát (") + path + ")."},
      {"one record more than the file", 4, std::string("\x02\x00\x00\x00", 4), Cz("DB: Neplatný formát (") + path + ")."},
      {"short header", 0, "", Cz("DB: Chyba čtení disku (") + path + ")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    // Twenty bytes are fewer than the 32 of the fixed header, so this case ends in a read error
    // and not in a format error.
    if (c.bytes.empty())
      b.resize(20);
    else
      b.replace(c.at, c.bytes.size(), c.bytes);
    WriteWholeFile(path, b);
    TDbfTable t;
    t.Init(path);
    t.Open(64);
    EXPECT_EQ(ShownText(DataErrorText), c.text);
    // After a refusal the object must look as if it had never been opened: no open file and no
    // fields left over from a half-read header.
    EXPECT_FALSE(t.IsOpen());
    EXPECT_TRUE(t.Fields.empty());
    ResetFailureState();
  }
}

// Records counted by the header must be in the file; what follows them (the
// end mark, or more bytes) does not matter, and appends go right after them.
TEST_F(Dbf, CountThatFitsTheFileOpensAndAppendsAfterIt) {
  const std::string path = dir / "fit.dbf";
  ASSERT_EQ(Tool({"mkdbf", path, R"({"fields": [["A", "C", 5, 0]], "records": [["x"], ["y"]]})"}), 0);
  const std::string good = ReadWholeFile(path);
  // The header is 32 bytes, one descriptor of 32 and the closing byte; a record is the deletion
  // mark and five characters. With two records and the end mark the file has 78 bytes.
  const size_t hdr = 32 + 32 + 1, rec = 6;
  ASSERT_EQ(good.size(), hdr + 2 * rec + 1);
  // The same two records followed by the end mark, by nothing, and by the end mark with 100 stray
  // bytes.
  for (const std::string& bytes : {good, good.substr(0, good.size() - 1), good + std::string(100, 'z')}) {
    WriteWholeFile(path, bytes);
    TDbfTable t;
    t.Init(path);
    t.Open(0);
    ASSERT_EQ(DataErrorText, "");
    EXPECT_EQ(t.RecordCount, 2);
    // The buffer starts as zeros and only the field is filled, so its first byte is 0. The blank
    // deletion mark expected in the file below therefore has to come from AppendRec.
    std::vector<uint8_t> buf(rec);
    PadField("new", buf.data() + 1, 5);
    t.AppendRec(buf.data());
    ASSERT_EQ(DataErrorText, "");
    t.Close();
    const std::string after = ReadWholeFile(path);
    // Only a lower bound, since stray bytes behind the new end mark may stay in the file.
    ASSERT_GE(after.size(), hdr + 3 * rec + 1);
    // The third record starts at 65 + 2 * 6 = 77, right behind the second, and overwrites the old
    // end mark or stray bytes there; a new end mark follows it.
    EXPECT_EQ(after.substr(hdr + 2 * rec, rec + 1), " new  \x1a");
    EXPECT_EQ(after[4], '\x03');
  }
}

// The open descriptors of the process.
int OpenFds() {
  // The count includes the entries "." and ".." and the descriptor that reads the folder itself.
  // That excess is the same at each call, so only the difference between two counts means
  // anything.
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Each field of a table's header (record count, header length, record
// length) at zero, one, its limit and its type's: the table is refused
// naming it, or it opens, every record is read and one appended, the file
// growing by that record alone; no file stays open.
TEST_F(Dbf, TableHeaderFieldsAtTheirLimitsOpenOrAreRefused) {
  const std::string path = dir / "lim.dbf";
  ASSERT_EQ(Tool({"mkdbf", path, R"({"fields": [["A", "C", 5, 0], ["B", "I", 4, 0]], "records": [["x", 1], ["y", 2]]})"}), 0);
  const std::string good = ReadWholeFile(path);
  // Both lengths are two-byte numbers with the low byte first: here 32 + 2 * 32 + 1 = 97 and 1 + 5
  // + 4 = 10, in a file of 118 bytes.
  const int64_t headerLength = uint8_t(good[8]) | uint8_t(good[9]) << 8;
  const int64_t recordLength = uint8_t(good[10]) | uint8_t(good[11]) << 8;
  const std::string format = Cz("DB: Neplatný formát (") + path + ").";
  struct Case {
    std::string what;
    size_t at;
    int width;
    int64_t value;
  };
  std::vector<Case> cases;
  // Adds one case per value and puts the value into the name, so a failing case identifies itself
  // in the trace.
  auto field = [&](const char* name, size_t at, int width, std::vector<int64_t> values) {
    for (int64_t v : values) cases.push_back({std::string(name) + " " + std::to_string(v), at, width, v});
  };
  field("record count", 4, 4, {0, 1, 2, 3, INT32_MAX, -1});
  // The neighbours of the right value matter most. With a header length of 98 the two records end
  // at byte 118, exactly the end of the file, so the size alone does not give the change away.
  field("header length", 8, 2, {0, 1, 32, headerLength - 1, headerLength + 1, int64_t(good.size()), 65535});
  field("record length", 10, 2, {0, 1, recordLength - 1, recordLength + 1, 65535});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    // Writes the value with its low byte first over width bytes; -1 becomes FF in each of them.
    for (int i = 0; i < c.width; ++i) b[c.at + size_t(i)] = char((uint64_t(c.value) >> (8 * i)) & 255);
    WriteWholeFile(path, b);
    ResetFailureState();
    // Counted before the table object exists and compared after its scope has closed, so both a
    // refused opening and a completed one have to give their descriptor back.
    const int fds = OpenFds();
    {
      TDbfTable t;
      t.Init(path);
      t.Open(66);
      if (DataErrorText.empty()) {
        // One byte more than the record length, so the buffer has storage even if a table with
        // length zero should open.
        std::vector<uint8_t> buf(size_t(t.RecordLength) + 1);
        for (int32_t n = 1; n <= t.RecordCount && DataErrorText.empty(); ++n) t.ReadRec(n, buf.data());
        if (DataErrorText.empty()) t.AppendRec(buf.data());
        // An append may add one record and at most an end mark that the file did not have. A wrong
        // header length that sent the append far behind the data would break this bound.
        EXPECT_LE(std::filesystem::file_size(path), b.size() + size_t(t.RecordLength) + 1);
      }
      t.Close();
    }
    // Either the whole sequence went through or the format error names the file; any other message
    // fails, including a read error met halfway.
    EXPECT_TRUE(DataErrorText.empty() || ShownText(DataErrorText) == format) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(OpenFds(), fds);
    ResetFailureState();
  }
}

// A table and an empty index made by the Python tools.
struct Fixture {
  std::string table, index;
};

Fixture MakeTable(TempDir& dir, int maxEntries, const std::string& records = "[]",
                  const std::string& deleted = "[]") {
  // The file names are fixed, so a second call in the same folder replaces the first pair. Loops
  // that need a fresh pair make their own TempDir.
  Fixture f{dir / "data.dbf", dir / "data.ndx"};
  // In a record KOD starts at byte 1, CISLO at 7 and POZN at 11, behind the deletion mark at 0;
  // tests that write straight into the record buffer rely on these offsets.
  Tool({"mkdbf", f.table,
        R"({"fields": [["KOD", "C", 6, 0], ["CISLO", "I", 4, 0], ["POZN", "C", 3, 0]], "records": )" + records +
            R"(, "deleted": )" + deleted + "}"});
  // The index starts empty even if the table has records, so a test that wants them indexed adds
  // the keys itself. A key is 6 + 4 = 10 bytes; with two four-byte numbers in front an item needs
  // 18, rounded up to 20. A small maxEntries makes nodes split after a few keys.
  Tool({"mkndx", f.index, "10", std::to_string(maxEntries), "20", "KOD+CISLO"});
  return f;
}

// Reads the whole index through a fresh object, so it sees what has reached the file and not what
// another object holds in memory. An error ends the walk early and stays in DataErrorText, so a
// short result has to be told from a failure by the caller.
std::vector<std::pair<std::string, int32_t>> IndexWalk(const std::string& path) {
  TNdxIndex ix;
  ix.Init(path);
  ix.Open(64);
  std::vector<std::pair<std::string, int32_t>> out;
  for (ix.First(); !ix.AtEnd && DataErrorText.empty(); ix.Next()) out.emplace_back(ix.CurrentKey, ix.CurrentRecNo);
  ix.Close();
  return out;
}

TEST_F(Dbf, EmptyIndexAndRootSplit) {
  Fixture f = MakeTable(dir, 4);
  {
    TNdxIndex ix;
    ix.Init(f.index);
    ix.Open(66);
    ASSERT_EQ(DataErrorText, "");
    EXPECT_TRUE(ix.AtEnd);
    // Seeking in an index without entries has to end at AtEnd without an error.
    ix.Seek("A");
    EXPECT_TRUE(ix.AtEnd);
    // The keys are B to F with record numbers 1 to 5, one more than a node of four can hold.
    for (int i = 1; i <= 5; ++i) ix.AddKey(std::string(1, char('A' + i)), i);
    ASSERT_EQ(DataErrorText, "");
    ix.Close();
  }
  // Four entries split 2/2, the fifth joins the upper leaf; a new root of one key.
  const std::string b = ReadWholeFile(f.index);
  // Four blocks: the header, the two leaves and the new root, which was allocated last and so has
  // the highest number.
  ASSERT_EQ(b.size(), 4u * 512);
  auto get32 = [&](size_t at) { int32_t v; std::memcpy(&v, b.data() + at, 4); return v; };
  EXPECT_EQ(get32(0), 3);   // root
  EXPECT_EQ(get32(4), 4);   // next free block
  EXPECT_EQ(get32(512), 2);       // lower leaf
  EXPECT_EQ(get32(1024), 3);      // upper leaf
  EXPECT_EQ(get32(1536), 1);      // root keys
  EXPECT_EQ(get32(1536 + 4), 1);  // separator's child: the old root block
  // The separator is the largest key of its left child, filled with blanks to the key length of
  // 10.
  EXPECT_EQ(b.substr(1536 + 12, 10), "C         ");
  // Items are 20 bytes apart and the first child stands at 4, so the child behind the only key is
  // at 4 + 20 = 24.
  EXPECT_EQ(get32(1536 + 24), 2);  // trailing child: the new block
  auto walk = IndexWalk(f.index);
  ASSERT_EQ(walk.size(), 5u);
  EXPECT_EQ(walk.front().first.substr(0, 1), "B");
  EXPECT_EQ(walk.back().second, 5);

  // Deleting the last key of the lower leaf updates its parent key.
  {
    TNdxIndex ix;
    ix.Init(f.index);
    ix.Open(66);
    // C is the largest key of the lower leaf. If the root kept C as its separator it would no
    // longer equal the largest key below it, so the deletion has to reach up into the parent.
    ix.DeleteKey("C", 2);
    ix.Close();
  }
  const std::string a = ReadWholeFile(f.index);
  EXPECT_EQ(a.substr(1536 + 12, 10), "B         ");
  EXPECT_EQ(IndexWalk(f.index).size(), 4u);
}

TEST_F(Dbf, PythonTableWalksInIndexOrderSkippingDeleted) {
  Fixture f = MakeTable(dir, 5, R"([["dd", 1, ""], ["bb", 2, ""], ["aa", 3, ""], ["cc", 4, ""], ["ee", 5, ""]])",
                        "[4]");
  // Build the index entries through a cursor rewrite of every record.
  TDbfCursor c;
  c.OpenTable(f.table);
  c.AddIndex(f.index);
  ASSERT_EQ(DataErrorText, "");
  // All five records are indexed, the deleted record 4 among them. The walks below therefore show
  // that the cursor itself skips it and does not depend on the index leaving it out.
  for (int r = 1; r <= 5; ++r) {
    std::string key;
    c.Table->ReadRec(r, c.RecordBuffer());
    BuildIndexKey(*c.Table, c.Indexes[0]->Expression, c.RecordBuffer(), key);
    c.Indexes[0]->AddKey(key, r);
  }
  std::vector<std::string> seen;
  // No SelectIndex has been called yet, and the order is already that of the keys: the stored
  // order backwards would begin ee, aa.
  for (c.Last(); !c.AtEnd(); c.Prev()) seen.push_back(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2));
  EXPECT_EQ(seen, (std::vector<std::string>{"ee", "dd", "bb", "aa"}));
  // Forwards the same, in index order and in the table's own order.
  for (const int index : {1, 0}) {
    c.SelectIndex(index);
    seen.clear();
    for (c.First(); !c.AtEnd(); c.Next()) seen.push_back(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2));
    const std::vector<std::string> byIndex = {"aa", "bb", "dd", "ee"}, stored = {"dd", "bb", "aa", "ee"};
    EXPECT_EQ(seen, index ? byIndex : stored);
  }
  c.SelectIndex(1);
  c.First();
  EXPECT_EQ(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2), "aa");
  // A key between two records positions on the larger, inexactly.
  c.Seek(MakeSortKey("c", true));
  EXPECT_EQ(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2), "dd");
  EXPECT_TRUE(c.LastSeekInexact());
  // A key above the high key of the range gives the last record in it.
  c.HighKey = MakeSortKey("dz", true);
  c.Seek(MakeSortKey("zz", true));
  EXPECT_EQ(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2), "dd");
  // Prev and Next from a blank new record are First.
  for (const bool next : {false, true}) {
    c.NewRecord();
    next ? c.Next() : c.Prev();
    EXPECT_EQ(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2), "aa");
  }
  c.Done();
  EXPECT_EQ(DataErrorText, "");
}

// The deleted records are read once and kept as writes change them: a
// rewrite stores its record live, an append adds a live one, and a new
// opening reads the file again.
TEST_F(Dbf, DeletedRecordsAreCountedAndKeptAsWritesChangeThem) {
  Fixture f = MakeTable(dir, 5, R"([["dd", 1, ""], ["bb", 2, ""], ["aa", 3, ""], ["cc", 4, ""], ["ee", 5, ""]])",
                        "[2, 4, 5]");
  TDbfTable t;
  t.Init(f.table);
  t.Open(0);
  ASSERT_EQ(DataErrorText, "");
  std::vector<uint8_t> b(t.RecordLength);
  // A write, then the expected number of deleted records and, for n from 1 to 6, how many stand
  // before record n.
  struct Step {
    const char* what;
    std::function<void()> write;
    int32_t count;
    std::vector<int32_t> before;  // deleted before records 1 .. 6
  };
  // The steps build on each other, so their order matters. At first 2, 4 and 5 are deleted, which
  // puts 2 of them before record 5 and 3 before record 6. Rewriting record 4 leaves 2 and 5, so
  // only one remains before record 5. The appended record 6 is live and changes nothing.
  const Step steps[] = {
      {"as read", [] {}, 3, {0, 0, 1, 1, 2, 3}},
      {"record 4 written", [&] {
         t.ReadRec(4, b.data());
         t.RewriteRec(4, b.data());
       }, 2, {0, 0, 1, 1, 1, 2}},
      {"a record appended", [&] { t.AppendRec(b.data()); }, 2, {0, 0, 1, 1, 1, 2}},
      {"opened again", [&] {
         t.Close();
         t.Open(0);
       }, 2, {0, 0, 1, 1, 1, 2}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.write();
    ASSERT_EQ(DataErrorText, "");
    EXPECT_EQ(t.DeletedRecordCount(), s.count);
    std::vector<int32_t> before;
    // Six is one past the last record at first, and the query has to answer for that position too,
    // giving the whole count.
    for (int32_t n = 1; n <= 6; ++n) before.push_back(t.DeletedRecordsBefore(n));
    EXPECT_EQ(before, s.before);
  }
  t.Close();
  EXPECT_EQ(DataErrorText, "");
}

// A step back past the first visible record, over a deleted one, keeps the
// record held before it: the deleted one is neither shown nor written back.
TEST_F(Dbf, MovingPastTheFirstRecordKeepsTheHeldOne) {
  // The step back is made once through the index and once in stored order, because each order
  // finds the previous record in its own way.
  for (int order : {1, 0}) {
    SCOPED_TRACE(order);
    TempDir d;
    Fixture f = MakeTable(d, 5, R"([["aa", 1, "x"], ["bb", 2, "y"], ["cc", 3, "z"]])", "[1]");
    TDbfCursor c;
    c.OpenTable(f.table);
    c.AddIndex(f.index);
    ASSERT_EQ(DataErrorText, "");
    for (int r = 1; r <= 3; ++r) {
      std::string key;
      c.Table->ReadRec(r, c.RecordBuffer());
      BuildIndexKey(*c.Table, c.Indexes[0]->Expression, c.RecordBuffer(), key);
      c.Indexes[0]->AddKey(key, r);
    }
    c.SelectIndex(order);
    c.First();
    ASSERT_EQ(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2), "bb");
    c.Prev();
    EXPECT_TRUE(c.AtEnd());
    // Passing over the deleted record 1 sets AtEnd, but the record number and the buffer still
    // belong to record 2. If the buffer held aa here, the change below would be written over the
    // wrong record.
    EXPECT_EQ(c.Record.RecNo, 2);
    EXPECT_EQ(c.RecordBuffer()[0], ' ');
    EXPECT_EQ(c.Table->FieldText(1, c.RecordBuffer()).substr(0, 2), "bb");
    // A change now goes to the record held.
    PadField("new", c.RecordBuffer() + 11, 3);
    c.MarkModified();
    // Reread stores the marked record before it reads it again. The second round shows that the
    // cursor still aims at record 2 after the first write.
    c.Reread();
    c.MarkModified();
    c.Reread();
    c.Done();
    ASSERT_EQ(DataErrorText, "");
    const std::string raw = ReadWholeFile(f.table);
    // The header takes 129 bytes and a record 14, so record 2 starts at 143 and its POZN at 143 +
    // 11 = 154.
    const size_t header = 32 + 3 * 32 + 1, len = 1 + 6 + 4 + 3;
    // Record 1 has to keep its mark and its text; writing it back would have made it live again.
    EXPECT_EQ(raw.substr(header, 3), "*aa");
    EXPECT_EQ(raw.substr(header + len, 3), " bb");
    EXPECT_EQ(raw.substr(header + len + 11, 3), "new");
  }
}

TEST_F(Dbf, RewriteTouchesOnlyTheIndexWhoseKeyChanged) {
  Fixture f = MakeTable(dir, 6, R"([["aa", 1, "x"], ["bb", 2, "y"]])");
  const std::string second = dir / "pozn.ndx";
  // A key of 3 bytes with its two numbers takes 11, rounded up to 12.
  Tool({"mkndx", second, "3", "6", "12", "POZN"});
  TDbfCursor c;
  c.OpenTable(f.table);
  c.AddIndex(f.index);
  c.AddIndex(second);
  // Index both records through posts.
  for (int r = 1; r <= 2; ++r) {
    c.Table->ReadRec(r, c.RecordBuffer());
    for (auto& ix : c.Indexes) {
      std::string key;
      BuildIndexKey(*c.Table, ix->Expression, c.RecordBuffer(), key);
      ix->AddKey(key, r);
    }
  }
  c.First();
  const std::string before1 = ReadWholeFile(f.index), before2 = ReadWholeFile(second);
  // Marking a record without changing it still forces a rewrite of the table, while both index
  // files have to stay equal byte for byte: an unchanged key is neither deleted nor added again.
  c.MarkModified();
  c.Reread();  // a rewrite with no key change
  EXPECT_EQ(ReadWholeFile(f.index), before1);
  EXPECT_EQ(ReadWholeFile(second), before2);
  char t;
  uint8_t len, dec, *addr;
  ASSERT_TRUE(c.FieldInfo(3, t, len, dec, addr));
  // POZN is a part of the second key only, so the first index must stay as it is. The second file
  // is read while the cursor is open, so Reread has to bring the change to the disk by itself.
  addr[0] = 'z';
  c.MarkModified();
  c.Reread();
  EXPECT_EQ(ReadWholeFile(f.index), before1);
  EXPECT_NE(ReadWholeFile(second), before2);
  c.Done();
  // Still two entries: the old key of the changed record was removed when the new one went in.
  EXPECT_EQ(IndexWalk(second).size(), 2u);
}

TEST_F(Dbf, PostAfterFailedMoveKeepsOneEntry) {
  // The move behind a post fails at the n-th read; the first n for which the
  // post itself went through is the case: the record is then changed and
  // posted again, and the index must still hold one entry for it.
  bool exercised = false;
  // How many reads the post and the move take is not fixed here, so n grows until the failure
  // falls into the move. Each try starts with a new folder, since the one before may have left a
  // half-finished pair.
  for (long n = 1; n < 40 && !exercised; ++n) {
    TempDir d;
    Fixture f = MakeTable(d, 6);
    TDbfCursor c;
    c.OpenTable(f.table);
    c.AddIndex(f.index);
    c.NewRecord();
    PadField("aa", c.RecordBuffer() + 1, 6);
    c.MarkModified();
    c.Reread();
    ASSERT_EQ(DataErrorText, "");
    PadField("bb", c.RecordBuffer() + 1, 6);
    c.MarkModified();
    // The faults object is local and installed by pointer, so it has to be taken out again before
    // the scope ends, and before the repair and closing below, which must run without failures.
    FaultFileOps faults(&CurrentFileOps());
    SetFileOps(&faults);
    faults.FailAt(FaultFileOps::kRead, n, EIO);
    // First has to store the pending bb before it can move, so the failing read hits either that
    // post or the move behind it.
    c.First();
    SetFileOps(nullptr);
    // State zero together with an error is taken as a post that went through followed by a move
    // that failed. It has to be worked out before the reset, which clears the text.
    const bool moveFailed = !DataErrorText.empty() && c.Record.State == 0;
    ResetFailureState();
    if (moveFailed) {
      exercised = true;
      // The index holds the key for bb at this point. If the cursor still believed aa to be the
      // stored key, it would look for the wrong entry to delete and leave two for one record.
      PadField("cc", c.RecordBuffer() + 1, 6);
      c.MarkModified();
      c.Reread();
      ASSERT_EQ(DataErrorText, "");
    }
    c.Done();
    if (!moveFailed) continue;
    auto walk = IndexWalk(f.index);
    ASSERT_EQ(walk.size(), 1u);
    // The new record's number has a low byte of 0, so its part of the key is 80 00 00 00.
    EXPECT_EQ(walk[0].first, MakeSortKey("cc    ", true) + std::string("\x80\x00\x00\x00", 4));
    std::string out;
    ASSERT_EQ(Tool({"ndxcheck", f.index, f.table, CollationHex(), "KOD+CISLO"}, &out), 0);
  }
  // Without this the test would pass silently if no n ever hit the wanted case.
  EXPECT_TRUE(exercised);
}

TEST_F(Dbf, AppendedCountReachesDiskAtFlush) {
  Fixture f = MakeTable(dir, 6);
  TDbfCursor c;
  c.OpenTable(f.table);
  c.AddIndex(f.index);
  for (int i = 0; i < 3; ++i) {
    // Each NewRecord stores the marked record before it, so only the third one is still waiting
    // when Reread is called.
    c.NewRecord();
    PadField(std::to_string(i), c.RecordBuffer() + 1, 6);
    c.MarkModified();
  }
  c.Reread();
  // Without a close the header already counts the appended records.
  const std::string b = ReadWholeFile(f.table);
  EXPECT_EQ(uint8_t(b[4]), 3);
  std::string out;
  // The checker reads both files while the cursor is open, so the index too has to be complete on
  // disk by then.
  ASSERT_EQ(Tool({"ndxcheck", f.index, f.table, CollationHex(), "KOD+CISLO"}, &out), 0);
  c.Done();
}

TEST_F(Dbf, NodesFilledToTheMaximumOfOtherWritersOpenWalkAndGrow) {
  // The lengths give nodes of very different capacity. At 10 an item is (10 + 8 + 3) / 4 * 4 = 20
  // bytes and a node holds 504 / 20 = 25; the tool writes 25 * 28 = 700 keys into 28 leaves, of
  // which 26 hang under one full inner node and 2 under another. At 64 a node holds only 7.
  for (int keyLength : {1, 4, 10, 21, 64}) {
    SCOPED_TRACE(keyLength);
    const std::string path = dir / ("full" + std::to_string(keyLength) + ".ndx");
    std::string out;
    ASSERT_EQ(Tool({"mkfullndx", path, std::to_string(keyLength), "KOD"}, &out), 0);
    std::vector<std::pair<std::string, int32_t>> want;
    std::istringstream lines(out);
    std::string hex;
    int32_t rec = 0;
    while (lines >> hex >> rec) want.emplace_back(hex, rec);
    ASSERT_GT(want.size(), 40u);
    auto walk = IndexWalk(path);
    ASSERT_EQ(DataErrorText, "");
    ASSERT_EQ(walk.size(), want.size());
    for (size_t i = 0; i < walk.size(); ++i) {
      ASSERT_EQ(HexOf(walk[i].first), want[i].first) << i;
      ASSERT_EQ(walk[i].second, want[i].second) << i;
    }
    // New keys land in full leaves and full inner nodes, which split.
    TNdxIndex ix;
    ix.Init(path);
    ix.Open(66);
    ASSERT_EQ(DataErrorText, "");
    const size_t added = want.size() / 3;
    for (size_t i = 0; i < added; ++i) {
      // The step of 97 shares no factor with the sizes used, so the keys are copied from different
      // entries spread over the leaves. Each new key equals a stored one, and the record numbers
      // from 100000 up keep the new entries distinct.
      const std::string& k = walk[(i * 97) % walk.size()].first;
      ix.AddKey(k, int32_t(100000 + i));
      ASSERT_EQ(DataErrorText, "") << i;
      // After an insertion the index has to stand on the new entry, even if the split moved it
      // into another block.
      ASSERT_EQ(ix.CurrentRecNo, int32_t(100000 + i));
    }
    ix.Close();
    const auto grown = IndexWalk(path);
    ASSERT_EQ(DataErrorText, "");
    EXPECT_EQ(grown.size(), want.size() + added);
    // Only the keys are compared, because the order of record numbers within equal keys is not
    // part of this check.
    EXPECT_TRUE(std::is_sorted(grown.begin(), grown.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
  }
}

TEST_F(Dbf, CorruptIndexesAreRefusedWithoutHanging) {
  Fixture f = MakeTable(dir, 4);
  {
    TNdxIndex ix;
    ix.Init(f.index);
    ix.Open(66);
    // Twenty keys at four to a node give a root with children, which the patches of its first
    // child need.
    for (int i = 0; i < 20; ++i) ix.AddKey(std::string(1, char('A' + i)), i + 1);
    ix.Close();
  }
  const std::string good = ReadWholeFile(f.index);
  auto put32 = [](std::string& s, size_t at, int32_t v) { std::memcpy(s.data() + at, &v, 4); };
  int32_t root;
  std::memcpy(&root, good.data(), 4);
  const std::string structure = Cz("Vadná struktura indexů prim. souboru. Zrušte je !!!");
  const std::string format = Cz("DB: Neplatný formát (") + f.index + ").";
  struct Case {
    const char* what;
    std::function<void(std::string&)> patch;
    std::string text;
  };
  // The number at root * 512 is the node's key count and the one at + 4 its first child. Open can
  // see the last three faults from the header: 30 items of 20 bytes exceed a block, an item of 12
  // is below 10 + 8, and block 50 lies outside the file. The others show only when the tree is
  // entered, with the structure message.
  const std::vector<Case> cases = {
      {"cycle to the root", [&](std::string& s) { put32(s, size_t(root) * 512 + 4, root); }, structure},
      {"child beyond the file", [&](std::string& s) { put32(s, size_t(root) * 512 + 4, 999); }, structure},
      {"count above the maximum", [&](std::string& s) { put32(s, size_t(root) * 512, 77); }, structure},
      {"negative count", [&](std::string& s) { put32(s, size_t(root) * 512, -1); }, structure},
      {"largest count", [&](std::string& s) { put32(s, size_t(root) * 512, 0x7FFFFFFF); }, structure},
      {"items larger than a block", [&](std::string& s) { s[14] = 30; }, format},
      {"item size below the key", [&](std::string& s) { s[18] = 12; }, format},
      {"root beyond the blocks", [&](std::string& s) { put32(s, 0, 50); }, format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    c.patch(b);
    WriteWholeFile(f.index, b);
    TNdxIndex ix;
    ix.Init(f.index);
    ix.Open(66);
    if (DataErrorText.empty()) {
      // Going to the last entry need not touch the damaged place, so a search and an insertion
      // follow, each only while no error has been met.
      ix.Last();
      if (DataErrorText.empty()) ix.Seek("K");
      if (DataErrorText.empty()) ix.AddKey("K", 99);
    }
    EXPECT_EQ(ShownText(DataErrorText), c.text);
    ResetFailureState();
    ix.Close();
  }
}

// Each field of an index's header at zero, one, its limit and its type's:
// the index is refused naming it, or it opens and takes a hundred keys,
// growing by no more blocks than their splits need; no file stays open.
TEST_F(Dbf, IndexHeaderFieldsAtTheirLimitsOpenOrAreRefused) {
  Fixture f = MakeTable(dir, 4);
  {
    TNdxIndex ix;
    ix.Init(f.index);
    ix.Open(66);
    for (int i = 0; i < 20; ++i) ix.AddKey(std::string(1, char('A' + i)), i + 1);
    ix.Close();
  }
  const std::string good = ReadWholeFile(f.index);
  const int64_t blocks = int64_t(good.size()) / 512;
  int32_t root = 0;
  std::memcpy(&root, good.data(), 4);
  const std::string format = Cz("DB: Neplatný formát (") + f.index + ").";
  struct Case {
    std::string what;
    size_t at;
    int width;
    int64_t value;
  };
  std::vector<Case> cases;
  auto field = [&](const char* name, size_t at, int width, std::vector<int64_t> values) {
    for (int64_t v : values) cases.push_back({std::string(name) + " " + std::to_string(v), at, width, v});
  };
  // As a 32-bit number -1 sets all bits of the field, the largest value an unsigned reading would
  // see.
  const int64_t kMax = INT32_MAX, kAll = -1;
  field("root", 0, 4, {0, 1, root, blocks - 1, blocks, kMax, kAll});
  field("next free", 4, 4, {0, 1, root + 1, blocks, blocks + 1, kMax, kAll});
  field("key length", 12, 2, {0, 1, 10, 11, 65535});
  // 25 is the limit here, as 25 items of 20 bytes still fit into the 504 usable bytes of a block.
  field("maximum entries", 14, 2, {0, 1, 2, 4, 25, 65535});
  // An item needs at least 10 bytes of key and 8 of numbers, so 17 is one too small and 18 just
  // enough.
  field("item size", 18, 2, {0, 1, 17, 18, 20, 504, 65535});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    for (int i = 0; i < c.width; ++i) b[c.at + size_t(i)] = char((uint64_t(c.value) >> (8 * i)) & 255);
    WriteWholeFile(f.index, b);
    ResetFailureState();
    const int fds = OpenFds();
    {
      TNdxIndex ix;
      ix.Init(f.index);
      ix.Open(66);
      // A hundred keys above the stored ones make the accepted header values matter: splits use
      // the next free block, the maximum and the item size.
      for (int i = 0; i < 100 && DataErrorText.empty(); ++i) ix.AddKey("Z" + std::to_string(i), 100 + i);
      ix.Close();
    }
    // A wrong header may pass Open and be noticed only in the tree, for example when a root value
    // points into a lower node's child, so the structure message is accepted too.
    EXPECT_TRUE(DataErrorText.empty() || ShownText(DataErrorText) == format ||
                DataErrorText == Cz("Vadná struktura indexů prim. souboru. Zrušte je !!!"))
        << Cp1250ToUtf8(DataErrorText);
    // A hundred keys of four to a node split into fewer than a hundred blocks.
    EXPECT_LE(std::filesystem::file_size(f.index), good.size() + 100 * 512);
    EXPECT_EQ(OpenFds(), fds);
    ResetFailureState();
  }
}

// An index whose inner nodes all point to one child (no cycle, but every
// walk would meet the same nodes again and again, each level multiplying
// the work) is refused as soon as a walk reaches a node a second time, in
// either direction and from any start.
TEST_F(Dbf, IndexWhoseNodesShareAChildIsRefused) {
  // Block 1 the root; blocks 1 to 5 inner nodes of three children, all the
  // next block; block 6 a leaf of three keys.
  constexpr int kInner = 5, kLeafKeys = 3;
  // Seven blocks: the header, five inner nodes and the leaf. Followed blindly, three children on
  // each of five levels would show the leaf 3^5 = 243 times.
  std::string b(size_t(kInner + 2) * 512, '\0');
  auto put32 = [&](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  put32(0, 1);
  // The next free block equals the number of blocks in the file, so the header is consistent and
  // Open has no reason to refuse it.
  put32(4, kInner + 2);
  b[12] = 4;    // key length
  b[14] = 30;   // maximum of entries
  b[18] = 12;   // item size
  b.replace(24, 3, "KOD");
  for (int n = 1; n <= kInner; ++n) {
    const size_t at = size_t(n) * 512;
    // Two keys mean three children. The third child stands behind the last key and has none of its
    // own, which is why only two separators are written.
    put32(at, 2);
    for (int i = 0; i < 3; ++i) {
      put32(at + 4 + size_t(i) * 12, n + 1);
      if (i < 2) b.replace(at + 12 + size_t(i) * 12, 4, "ZZZZ");
    }
  }
  const size_t leaf = size_t(kInner + 1) * 512;
  put32(leaf, kLeafKeys);
  for (int i = 0; i < kLeafKeys; ++i) {
    // In a leaf item the child number at + 4 stays 0, which marks the node as a leaf; the record
    // number follows at + 8 and the key at + 12.
    put32(leaf + 8 + size_t(i) * 12, i + 1);
    b.replace(leaf + 12 + size_t(i) * 12, 4, std::string(4, char('A' + i)));
  }
  const std::string path = dir / "shared.ndx";
  WriteWholeFile(path, b);
  const std::string structure = Cz("Vadná struktura indexů prim. souboru. Zrušte je !!!");
  struct Case {
    const char* what;
    std::function<void(TNdxIndex&)> start;
    bool forward;
  };
  const Case cases[] = {
      {"from the first", [](TNdxIndex& ix) { ix.First(); }, true},
      {"from the last", [](TNdxIndex& ix) { ix.Last(); }, false},
      {"from a key", [](TNdxIndex& ix) { ix.Seek("BBBB"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    TNdxIndex ix;
    ix.Init(path);
    ix.Open(64);
    ASSERT_EQ(DataErrorText, "");
    c.start(ix);
    int entries = 0;
    // The limit turns a walk that never ends into a failed test instead of a hanging one.
    while (!ix.AtEnd && DataErrorText.empty() && entries < 100000) {
      ++entries;
      c.forward ? ix.Next() : ix.Prev();
    }
    EXPECT_EQ(DataErrorText, structure);
    // The first visit to the leaf may yield its three entries; the step after that has to meet the
    // leaf a second time and stop with the error.
    EXPECT_LE(entries, kLeafKeys);
    ix.Close();
  }
  ResetFailureState();
}

// Random posts through a cursor: appends and rewrites that change the key.
// The Python checker then verifies the index against the table, and the
// walk through the index equals the sorted keys of the live records.
void RandomPosts(TempDir& dir, int maxEntries, unsigned seed) {
  Fixture f = MakeTable(dir, maxEntries);
  TDbfCursor c;
  c.OpenTable(f.table);
  c.AddIndex(f.index);
  ASSERT_EQ(DataErrorText, "");
  std::mt19937 rng(seed);
  // One to five characters always leave a blank in the six-byte field. The size of the array less
  // one keeps its closing zero byte out of the choice.
  auto randomKod = [&] {
    static const char alpha[] = "ABDEGKMNOPSTUVZ0123456789";
    std::string s;
    const int n = int(1 + rng() % 5);
    for (int i = 0; i < n; ++i) s += alpha[rng() % (sizeof alpha - 1)];
    return s;
  };
  int records = 0;
  for (int step = 0; step < 5000; ++step) {
    // The first step has to append, since there is nothing to rewrite yet; later about 55 of 100
    // steps do.
    if (records == 0 || rng() % 100 < 55) {
      c.NewRecord();
      PadField(randomKod(), c.RecordBuffer() + 1, 6);
      const int32_t v = int32_t(rng() % 1000);
      std::memcpy(c.RecordBuffer() + 7, &v, 4);
      c.MarkModified();
      ++records;
    } else {
      // A random key seldom exists, so the cursor takes the next larger record, or the last one if
      // the key lies above them all.
      c.Seek(MakeSortKey(randomKod(), true));
      if (c.AtEnd()) c.Last();
      ASSERT_FALSE(c.AtEnd());
      if (rng() % 2)
        PadField(randomKod(), c.RecordBuffer() + 1, 6);
      else
        c.RecordBuffer()[7] = uint8_t(rng());
      // Marking writes nothing yet: the NewRecord, Seek or First that follows stores the record,
      // and Done the last one. A failed post therefore shows up in the check of a later step.
      c.MarkModified();
    }
    if (step % 7 == 0) c.First();
    ASSERT_EQ(DataErrorText, "") << "step " << step;
  }
  c.Done();
  ASSERT_EQ(DataErrorText, "");
  std::string out;
  ASSERT_EQ(Tool({"ndxcheck", f.index, f.table, CollationHex(), "KOD+CISLO"}, &out), 0);
  auto walk = IndexWalk(f.index);
  ASSERT_EQ(walk.size(), size_t(records));
  std::string got = "[";
  // Rebuilds the list exactly as json.dumps prints it, with a comma and a blank between items, so
  // one comparison covers the number of keys, their values and their order.
  for (size_t i = 0; i < walk.size(); ++i) got += (i ? ", \"" : "\"") + HexOf(walk[i].first) + "\"";
  got += "]\n";
  EXPECT_EQ(got, out);
}

// Equal keys over many leaves and levels, deleted in any order: every delete
// removes its entry, also once the leaf that held the last of a run is gone.
TEST_F(Dbf, EveryEntryAmongEqualKeysCanBeDeleted) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TempDir d;
    const std::string path = d / "eq.ndx";
    // There is no table here; the record numbers serve only to tell equal keys apart.
    Tool({"mkndx", path, "4", "4", "12", "KOD"});
    TNdxIndex ix;
    ix.Init(path);
    ix.Open(66);
    ASSERT_EQ(DataErrorText, "");
    std::mt19937 rng(seed);
    std::vector<std::pair<std::string, int32_t>> entries;
    for (int32_t r = 1; r <= 300; ++r) {
      // Three hundred entries share 20 letters, about 15 to a key, so with four to a node a run of
      // equal keys stretches over several leaves.
      entries.emplace_back(std::string(1, char('A' + rng() % 20)), r);
      ix.AddKey(entries.back().first, r);
    }
    ASSERT_EQ(DataErrorText, "");
    std::shuffle(entries.begin(), entries.end(), rng);
    size_t left = entries.size();
    for (const auto& [key, r] : entries) {
      // Key and record number together name the entry. Searching by key alone may land on another
      // entry of the run.
      ix.DeleteKey(key, r);
      ASSERT_EQ(DataErrorText, "");
      --left;
      size_t n = 0;
      bool found = false;
      // A full walk after each deletion counts what is left and looks for the removed number, so a
      // wrong deletion fails at the step that made it.
      for (ix.First(); !ix.AtEnd && DataErrorText.empty(); ix.Next(), ++n) found = found || ix.CurrentRecNo == r;
      ASSERT_FALSE(found) << key << " " << r;
      ASSERT_EQ(n, left) << key << " " << r;
    }
    ix.Close();
  }
}

// Keys of a dozen values only, so that runs of equal keys span leaves: a
// rewrite must find and delete the old entry wherever the run has moved it,
// also after a leaf lost its last key.
TEST_F(Dbf, RandomPostsWithEqualKeysLeaveOneEntryPerRecord) {
  for (int maxEntries : {4, 6}) {
    SCOPED_TRACE(maxEntries);
    TempDir d;
    Fixture f{d / "data.dbf", d / "data.ndx"};
    Tool({"mkdbf", f.table,
          R"({"fields": [["KOD", "C", 6, 0], ["CISLO", "I", 4, 0], ["POZN", "C", 3, 0]], "records": [], "deleted": []})"});
    // The key length is 10 although KOD has only 6 bytes; the rest of the key is filled with
    // blanks, as the checker does with its own.
    Tool({"mkndx", f.index, "10", std::to_string(maxEntries), "20", "KOD"});
    TDbfCursor c;
    c.OpenTable(f.table);
    c.AddIndex(f.index);
    ASSERT_EQ(DataErrorText, "");
    std::mt19937 rng(11 + unsigned(maxEntries));
    auto kod = [&] { return std::string(1, char('A' + rng() % 12)); };
    int records = 0;
    for (int step = 0; step < 1500; ++step) {
      // The first 40 steps only append, so that runs of equal keys exist before rewrites begin.
      if (records < 40 || rng() % 100 < 30) {
        c.NewRecord();
        PadField(kod(), c.RecordBuffer() + 1, 6);
        ++records;
      } else {
        c.Seek(MakeSortKey(kod(), true));
        if (c.AtEnd()) c.Last();
        ASSERT_FALSE(c.AtEnd());
        // Seek lands at one end of a run; up to four steps back pick other records of it or of the
        // run before. Stepping off the front ends in AtEnd, and First then gives a position again.
        for (int k = int(rng() % 5); k > 0 && !c.AtEnd(); --k) c.Prev();
        if (c.AtEnd()) c.First();
        PadField(kod(), c.RecordBuffer() + 1, 6);
      }
      c.MarkModified();
      ASSERT_EQ(DataErrorText, "") << "step " << step;
    }
    c.Done();
    ASSERT_EQ(DataErrorText, "");
    std::string out;
    ASSERT_EQ(Tool({"ndxcheck", f.index, f.table, CollationHex(), "KOD"}, &out), 0);
    // One entry per record: an old entry left behind by a rewrite would make the walk longer than
    // the table.
    EXPECT_EQ(IndexWalk(f.index).size(), size_t(records));
  }
}

// The levels of an index and its inner nodes that hold no key (a lone
// child), read straight from the file.
struct IndexShape {
  int levels = 0;
  int keylessInner = 0;
};

// Follows the child numbers by recursion and takes the deepest branch, so it relies on a tree
// without cycles; the walk before it has already passed without an error. Reads outside the file
// yield 0, which ends a branch as if it were a leaf.
IndexShape ShapeOf(const std::string& path) {
  const std::string b = ReadWholeFile(path);
  auto get32 = [&](size_t at) {
    int32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  const size_t item = uint8_t(b[18]) | size_t(uint8_t(b[19])) << 8;
  IndexShape s;
  std::function<int(int32_t)> levels = [&](int32_t block) {
    const size_t at = size_t(block) * 512;
    const int32_t keys = get32(at);
    if (get32(at + 4) == 0) return 1;
    if (keys == 0) ++s.keylessInner;
    int below = 0;
    // A node of n keys has n + 1 children, the last one behind the last key.
    for (int32_t i = 0; i <= keys; ++i) below = std::max(below, levels(get32(at + 4 + size_t(i) * item)));
    return below + 1;
  };
  s.levels = levels(get32(0));
  return s;
}

// Records appended in ascending, descending and random key order into
// nodes of two to five entries: every append keeps an index the next run
// opens, no inner node is left without a key, so the levels grow with the
// logarithm of the keys, and the checker finds the index sound.
TEST_F(Dbf, KeysInOneOrderKeepSmallNodesShallowAndSound) {
  enum Order { kAscending, kDescending, kRandom };
  for (int maxEntries : {2, 3, 4, 5}) {
    for (Order order : {kAscending, kDescending, kRandom}) {
      SCOPED_TRACE(testing::Message() << "maximum " << maxEntries << ", order " << order);
      TempDir d;
      Fixture f = MakeTable(d, maxEntries);
      TDbfCursor c;
      c.OpenTable(f.table);
      c.AddIndex(f.index);
      ASSERT_EQ(DataErrorText, "");
      std::mt19937 rng(5);
      const int n = 1500;
      for (int i = 0; i < n; ++i) {
        // Ascending keys arrive at the right end of the tree and descending ones at the left, the
        // two orders in which splits can leave lopsided nodes. All values have at most six digits,
        // so each text fills KOD.
        const int v = order == kAscending ? i : order == kDescending ? n - i : int(rng() % 100000);
        char kod[8];
        std::snprintf(kod, sizeof kod, "%06d", v);
        c.NewRecord();
        PadField(kod, c.RecordBuffer() + 1, 6);
        c.MarkModified();
        ASSERT_EQ(DataErrorText, "") << "record " << i + 1;
      }
      c.Done();
      ASSERT_EQ(DataErrorText, "");
      EXPECT_EQ(IndexWalk(f.index).size(), size_t(n));
      ASSERT_EQ(DataErrorText, "");
      const IndexShape shape = ShapeOf(f.index);
      EXPECT_EQ(shape.keylessInner, 0);
      // Two children or more below every inner node: at most 1 + log2(1500) levels.
      EXPECT_LE(shape.levels, 12);
      std::string out;
      EXPECT_EQ(Tool({"ndxcheck", f.index, f.table, CollationHex(), "KOD+CISLO"}, &out), 0);
    }
  }
}

TEST_F(Dbf, RandomPostsKeepTheIndexSoundSmallNodes) { RandomPosts(dir, 4, 7); }
// 24 items of 20 bytes take 480 of a block's 512, so the nodes are nearly full blocks.
TEST_F(Dbf, RandomPostsKeepTheIndexSoundFullNodes) { RandomPosts(dir, 24, 8); }
// With a maximum below four the checker lets an inner node hold as many keys as the maximum; from
// four up it expects room for one more.
TEST_F(Dbf, RandomPostsKeepTheIndexSoundNodesOfTwoEntries) { RandomPosts(dir, 2, 9); }
TEST_F(Dbf, RandomPostsKeepTheIndexSoundNodesOfThreeEntries) { RandomPosts(dir, 3, 10); }

// A table and its index in a folder far deeper than 80 characters are found
// under their whole names, and a missing one is named whole.
TEST_F(Dbf, TablesInADeepFolderAreFoundAndNamedWhole) {
  std::string deep = dir.path();
  // Each pass adds 28 characters, 140 in all, so the path passes 150 once the temporary folder
  // itself is counted.
  for (int i = 0; i < 5; ++i) deep += "a_rather_long_folder_name_" + std::to_string(i) + "/";
  std::filesystem::create_directories(deep);
  ASSERT_GT(deep.size(), 150u);
  ASSERT_EQ(Tool({"mkdbf", deep + "cd.dbf",
                  R"({"fields": [["KOD", "C", 6, 0], ["CISLO", "I", 4, 0], ["POZN", "C", 3, 0]],
                      "records": [["B", 2, "x"], ["A", 1, "y"]]})"}),
            0);
  ASSERT_EQ(Tool({"mkndx", deep + "cd.ndx", "10", "4", "20", "KOD+CISLO"}), 0);
  {
    TNdxIndex ix;
    ix.Init(deep + "cd.ndx");
    ix.Open(66);
    ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
    // The keys follow the stored records: B is record 1 and A record 2, so the walk has to begin
    // with record 2.
    ix.AddKey("B", 1);
    ix.AddKey("A", 2);
    ix.Close();
  }
  const auto walk = IndexWalk(deep + "cd.ndx");
  ASSERT_EQ(walk.size(), 2u);
  EXPECT_EQ(walk.front().second, 2);
  TDbfTable t;
  t.Init(deep + "cd.dbf");
  t.Open(64);
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  EXPECT_EQ(t.RecordCount, 2);
  t.Close();
  TDbfTable missing;
  missing.Init(deep + "none.dbf");
  missing.Open(64);
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "DB: Soubor nebyl nalezen (" + deep + "none.dbf).");
}

// A table the user may only read (a code list installed read-only) is
// opened for reading where the cursor asked for writing: its records are
// read, and a write is refused naming the file, which stays as it was.
TEST_F(Dbf, ATableTheUserMayOnlyReadIsReadAndAWriteIsRefused) {
  ASSERT_EQ(Tool({"mkdbf", dir / "cd.dbf", R"({"fields": [["KOD", "C", 6, 0]], "records": [["B"], ["A"]]})"}), 0);
  ASSERT_EQ(Tool({"mkndx", dir / "cd.ndx", "10", "4", "20", "KOD"}), 0);
  {
    TNdxIndex ix;
    ix.Init(dir / "cd.ndx");
    ix.Open(66);
    ix.AddKey("B", 1);
    ix.AddKey("A", 2);
    ix.Close();
  }
  // Both files are read before the rights are taken away; the copies are compared at the end to
  // show that the refused write changed neither.
  const std::string table = testkit::ReadWholeFile(dir / "cd.dbf"), index = testkit::ReadWholeFile(dir / "cd.ndx");
  ::chmod((dir / "cd.dbf").c_str(), 0444);
  ::chmod((dir / "cd.ndx").c_str(), 0444);
  {
    // Mode 0444 does not hold back a process with root's rights, so the refusal can only be seen
    // while the process acts without them.
    testkit::WithoutRightsOverride user;
    TDbfCursor cur;
    cur.OpenTable(dir / "cd.dbf");
    cur.AddIndex(dir / "cd.ndx");
    ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
    cur.First();
    ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
    // A is stored second, so getting it first shows that the read-only index was opened and is
    // being followed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cur.RecordBuffer()) + 1, 1), "A");
    // The buffer is unchanged, but a marked record is written anyway, and that attempt is what has
    // to be refused.
    cur.MarkModified();
    cur.Reread();
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "DB: Soubor není otevřen pro zápis (" + dir / "cd.dbf" + ").");
    // Cleared before Done so that the refusal already checked does not stand in the way of
    // closing.
    ResetFailureState();
    cur.Done();
  }
  EXPECT_EQ(testkit::ReadWholeFile(dir / "cd.dbf"), table);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "cd.ndx"), index);
}

}  // namespace
}  // namespace qvo
