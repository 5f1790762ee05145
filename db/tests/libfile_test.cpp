/*
 * Tests the reader of .tlb library files against files laid down byte by byte. Many cases build a
 * library with TlbBuilder, write it into a temporary folder and go through LibInit,
 * OpenLibraryFile, LibSelectMember and LibReadMember in that order, because a read works on the
 * member chosen by the select before it. One library comes from a Python script instead, as a
 * second opinion on the layout. Others are good files with some bytes changed, paired with the
 * result code they must give. The rest covers paths and the texts made for failures.
 */
#include "db/libfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"

namespace qvo {
namespace {

using testkit::ReadWholeFile;
using testkit::TempDir;
using testkit::TlbBuilder;
using testkit::WriteWholeFile;

// Overwrites bytes of s in place, lowest byte first, and never lengthens it, so at + bytes must
// lie within the string. The cast to unsigned makes negative values come out in two's complement:
// -5 in four bytes is FB FF FF FF.
void PutLe(std::string& s, size_t at, int64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((uint64_t(v) >> (8 * i)) & 0xFF);
}

// Needs a selected member and reads on from its current position until a call gives no bytes.
// count is set to -1 before each call, so a call that fails without setting it ends the loop
// instead of repeating it.
std::string ReadAll(TLibFile& lib, int32_t piece) {
  std::string out;
  std::string buf(size_t(piece > 0 ? piece : 1), '\0');
  for (;;) {
    int32_t count = -1;
    EXPECT_EQ(LibReadMember(lib, buf.data(), piece, count), 0);
    if (count <= 0) break;
    out.append(buf.data(), size_t(count));
  }
  return out;
}

TEST(LibFile, CrcOfBuilderMatchesTheKnownValue) {
  EXPECT_EQ(testkit::TlbCrc16("abc"), 0x1EE4);
  // The length 2 is given because the literal holds a zero byte. Two bytes just fill the 16-bit
  // register and nothing is shifted out of it yet, so 06 00 gives 0x0600, the sum in the header of
  // an empty library.
  EXPECT_EQ(testkit::TlbCrc16(std::string("\x06\x00", 2)), 0x0600);
}

TEST(LibFile, MissingLibraryIsCreatedEmpty) {
  TempDir dir;
  const std::string path = dir / "nova.tlb";
  TLibFile lib;
  LibInit(lib, path);
  ASSERT_EQ(OpenLibraryFile(lib, 0), 0);
  int32_t size = 0;
  EXPECT_EQ(LibSelectMember(lib, 4, 8, "X", size), kLibMemberNotFound);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(LibClose(lib), 0);
  const std::string bytes = ReadWholeFile(path);
  std::string want(32768, '\0');
  // Ten bytes are copied, the last being the literal's own terminating zero: the signature, the
  // CRC 0x0600 with its low byte first, the version 6, the block size 00 80 (32768) and the low
  // byte of an entry count of 0.
  std::memcpy(want.data(), "LIB\x00\x06\x06\x00\x00\x80", 10);
  EXPECT_EQ(bytes, want);
  // The same bytes as a library made by the test builder.
  EXPECT_EQ(bytes, TlbBuilder().Bytes());

  LibInit(lib, path);
  ASSERT_EQ(OpenLibraryFile(lib, 0), 0);
  EXPECT_EQ(LibSelectMember(lib, 4, 8, "X", size), kLibMemberNotFound);
  EXPECT_EQ(LibClose(lib), 0);
  EXPECT_EQ(LibClose(lib), 0);  // closed already
  LibNoOp(lib);
}

TEST(LibFile, MembersReadBackByteExactAndReadOnly) {
  TempDir dir;
  const std::string path = dir / "ULOHA.TLB";
  std::string binary;
  // The size is above 65535, so a length kept in 16 bits would show. As 37 is odd, the pattern
  // runs through all 256 byte values. Read by 4096 it comes as 17 full pieces (69632 bytes) and
  // one of 368.
  for (int i = 0; i < 70000; ++i) binary += char((i * 37) & 0xFF);
  TlbBuilder b;
  b.Add(4, 8, "0312.MODUL", binary, 45123.5);
  b.Add(4, 9, "0312.MODUL", "jiny", 2.0);
  b.Add(4, 8, "PRAZDNY", "", 3.0);
  b.Add(7, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "dlouhe jmeno", 4.0);  // 30 characters
  b.freeCount = 3;
  b.Write(path);

  TLibFile lib;
  LibInit(lib, path);
  ASSERT_EQ(OpenLibraryFile(lib), 0);
  EXPECT_EQ(fcntl(lib.Handle, F_GETFL) & O_ACCMODE, O_RDONLY);
  // The free records lie at the end of the 32768-byte block, 8 bytes each, so three of them start
  // 24 bytes before it ends.
  EXPECT_EQ(lib.FreeRecords, 32768u - 24);
  int32_t size = 0;
  ASSERT_EQ(LibSelectMember(lib, 4, 8, "0312.MODUL", size), 0);
  EXPECT_EQ(size, 70000);
  EXPECT_EQ(ReadAll(lib, 4096), binary);
  ASSERT_EQ(LibSelectMember(lib, 4, 9, "0312.MODUL", size), 0);
  EXPECT_EQ(ReadAll(lib, 3), "jiny");
  // An empty member is found and has size 0, unlike a missing one, whose size is -1.
  ASSERT_EQ(LibSelectMember(lib, 4, 8, "PRAZDNY", size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ReadAll(lib, 10), "");
  // Names compare byte for byte, case included; a long name counts by its first 24.
  EXPECT_EQ(LibSelectMember(lib, 4, 8, "0312.modul", size), kLibMemberNotFound);
  ASSERT_EQ(LibSelectMember(lib, 7, 1, "ABCDEFGHIJKLMNOPQRSTUVWX-something-else", size), 0);
  EXPECT_EQ(ReadAll(lib, 100), "dlouhe jmeno");
  EXPECT_EQ(LibClose(lib), 0);
}

TEST(LibFile, ReadsInPiecesUpToMaxLen) {
  TempDir dir;
  const std::string path = dir / "a.tlb";
  TlbBuilder().Add(4, 8, "M", std::string(100, 'x')).Write(path);
  TLibFile lib;
  LibInit(lib, path);
  ASSERT_EQ(OpenLibraryFile(lib), 0);
  int32_t size, count = -1;
  char buf[64];
  EXPECT_EQ(LibReadMember(lib, buf, 64, count), kLibNoSelection);
  ASSERT_EQ(LibSelectMember(lib, 4, 8, "M", size), 0);
  // 100 bytes through a 64-byte buffer come as 64 and 36; the end is a count of 0 with result 0,
  // not an error code.
  for (int want : {64, 36, 0}) {
    EXPECT_EQ(LibReadMember(lib, buf, 64, count), 0);
    EXPECT_EQ(count, want);
  }
  // A failed select leaves nothing selected.
  EXPECT_EQ(LibSelectMember(lib, 4, 8, "N", size), kLibMemberNotFound);
  EXPECT_EQ(LibReadMember(lib, buf, 64, count), kLibNoSelection);
  EXPECT_EQ(count, 0);
  LibClose(lib);
}

// A library made by a second writer (Python, straight from the layout) reads
// the same and equals the builder's bytes.
TEST(LibFile, LibraryWrittenByPythonReadsBack) {
  TempDir dir;
  const std::string path = dir / "py.tlb";
  // The script's crc shifts data bits in at the low end, so it equals the xmodem sum only after
  // two zero bytes are appended; its assert checks that with crcmod, which the Python used must
  // have. Members start at multiples of 16: the first, at 32768, takes 42 + 768 bytes and ends at
  // 33578, so the second starts at 33584.
  const char* script = R"PY(
import struct, sys
import crcmod.predefined
def crc(data):
    c = 0
    for b in data:
        for i in range(7, -1, -1):
            top = c & 0x8000
            c = ((c << 1) | ((b >> i) & 1)) & 0xFFFF
            if top: c ^= 0x1021
    return c
xmodem = crcmod.predefined.mkCrcFun('xmodem')
assert crc(b'abc') == 0x1EE4 and crc(b'abc\0\0') == xmodem(b'abc')
members = [(4, 8, b'0301.ULOHA', bytes(range(256)) * 3, 12.25), (5, 0, b'X' * 30, b'abc', -1.0)]
block = bytearray(32768)
block[0:3] = b'LIB'
struct.pack_into('<H', block, 5, 6)
struct.pack_into('<H', block, 3, crc(bytes(block[5:7])))
struct.pack_into('<HHH', block, 7, 32768, len(members), 0)
out = bytearray(block)
for i, (t, k, name, data, stamp) in enumerate(members):
    key = bytes([t, k]) + name[:24]
    keyfield = bytes([len(key)]) + key.ljust(26, b'\0')
    while len(out) % 16: out.append(0)
    pos = len(out)
    hdr = bytearray(struct.pack('<Bid', 0, len(data), stamp) + keyfield)
    hdr += struct.pack('<H', crc(bytes(hdr)))
    assert len(hdr) == 42
    out += hdr + data
    struct.pack_into('<B27siid', out, 16 + 44 * i, 0, keyfield, pos, len(data), stamp)
while len(out) % 16: out.append(0)
open(sys.argv[1], 'wb').write(out)
)PY";
  std::string pyout;
  ASSERT_EQ(testkit::RunPython(script, {path}, &pyout), 0) << pyout;
  std::string data0;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 256; ++i) data0 += char(i);
  // The same members in the same order, since their positions follow it and the files are compared
  // whole.
  TlbBuilder b;
  b.Add(4, 8, "0301.ULOHA", data0, 12.25);
  b.Add(5, 0, std::string(30, 'X'), "abc", -1.0);
  EXPECT_EQ(ReadWholeFile(path), b.Bytes());

  TLibFile lib;
  LibInit(lib, path);
  ASSERT_EQ(OpenLibraryFile(lib), 0);
  int32_t size;
  ASSERT_EQ(LibSelectMember(lib, 4, 8, "0301.ULOHA", size), 0);
  EXPECT_EQ(ReadAll(lib, 500), data0);
  ASSERT_EQ(LibSelectMember(lib, 5, 0, std::string(24, 'X'), size), 0);
  EXPECT_EQ(ReadAll(lib, 500), "abc");
  LibClose(lib);
}

// One file and the codes it must give. bytes is called inside the loop, so each case builds its
// own library; selectResult is looked at only when openResult is 0.
struct Crafted {
  const char* what;
  std::function<std::string()> bytes;
  uint8_t openResult;
  uint8_t selectResult;  // for member "M" of type 4, kind 8 when the open succeeds
};

std::string Good(std::vector<uint32_t>* pos = nullptr) {
  return TlbBuilder().Add(4, 8, "M", "0123456789", 5.0).Bytes(pos);
}

TEST(LibFile, CraftedFilesGiveTheirResultCodes) {
  // The header CRC covers just the two version bytes, so block size, entry count and free count
  // can be changed without disturbing it. Entries take 44 bytes from offset 16: 745 of them end at
  // 32796, past 32768, while 744 would fit. 4090 free records begin at 32768 - 32720 = 48, inside
  // the first entry (16 to 59), and 5000 need 40000 bytes. A file cut to 16 bytes still has a
  // valid length, so it fails later, when the directory is read.
  const std::vector<Crafted> cases = {
      {"good", [] { return Good(); }, 0, 0},
      {"no signature", [] { auto s = Good(); s[0] = 'X'; return s; }, kLibNotLibrary, 0},
      {"length not a multiple of 16", [] { return Good() + "x"; }, kLibNotLibrary, 0},
      {"file shorter than its directory", [] { return Good().substr(0, 16); }, kLibReadError, 0},
      {"version 7", [] { TlbBuilder b; b.version = 7; return b.Bytes(); }, kLibBadVersion, 0},
      {"header crc", [] { auto s = Good(); s[3] = 0x01; return s; }, kLibHeaderCrc, 0},
      {"block size below 16", [] { auto s = Good(); PutLe(s, 7, 8, 2); return s; }, kLibNotLibrary, 0},
      {"entries beyond the block",
       [] { auto s = Good(); PutLe(s, 9, 745, 2); return s; }, kLibNotLibrary, 0},
      {"free records over the entries",
       [] { auto s = Good(); PutLe(s, 11, 4090, 2); return s; }, kLibNotLibrary, 0},
      {"free records beyond the block",
       [] { auto s = Good(); PutLe(s, 11, 5000, 2); return s; }, kLibNotLibrary, 0},
      {"member crc",
       [] { std::vector<uint32_t> p; auto s = Good(&p); s[p[0] + 40] ^= 1; return s; }, 0, kLibMemberCrc},
      {"header size differs",
       [] {
         std::vector<uint32_t> p;
         auto s = Good(&p);
         // The entry now says 9 bytes and the member header 10. The header is untouched, so its
         // CRC still holds and it is the comparison of the two that fails.
         PutLe(s, TlbBuilder::EntryOffset(1) + 32, 9, 4);
         return s;
       }, 0, kLibMemberHeader},
      {"header stamp differs",
       [] {
         std::vector<uint32_t> p;
         auto s = Good(&p);
         // Byte 43 is the last of the entry's 8-byte stamp, which starts at 36; the header keeps
         // the old stamp.
         s[TlbBuilder::EntryOffset(1) + 43] ^= 0x40;
         return s;
       }, 0, kLibMemberHeader},
      {"header key differs",
       [] {
         TlbBuilder b;
         b.Add(4, 8, "M", "0123456789", 5.0);
         std::vector<uint32_t> p;
         auto s = b.Bytes(&p);
         s[p[0] + 15] = 'N';  // key character in the member header, CRC made anew
         // The sum covers the header's first 40 bytes and is stored behind them. Without renewing
         // it the case would end at kLibMemberCrc and never reach the comparison of keys.
         PutLe(s, p[0] + 40, testkit::TlbCrc16(s.substr(p[0], 40)), 2);
         return s;
       }, 0, kLibMemberHeader},
      {"negative size",
       [] { auto s = Good(); PutLe(s, TlbBuilder::EntryOffset(1) + 32, -5, 4); return s; }, 0, kLibMemberHeader},
      {"member inside the directory",
       [] { auto s = Good(); PutLe(s, TlbBuilder::EntryOffset(1) + 28, 100, 4); return s; }, 0, kLibMemberHeader},
      {"member beyond the file",
       [] { auto s = Good(); PutLe(s, TlbBuilder::EntryOffset(1) + 32, 1000, 4); return s; }, 0, kLibMemberHeader},
      {"member position negative",
       [] { auto s = Good(); PutLe(s, TlbBuilder::EntryOffset(1) + 28, -64, 4); return s; }, 0, kLibMemberHeader},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "t.tlb";
    WriteWholeFile(path, c.bytes());
    TLibFile lib;
    LibInit(lib, path);
    ASSERT_EQ(OpenLibraryFile(lib), c.openResult);
    if (c.openResult != 0) {
      EXPECT_TRUE(lib.Directory.empty());
      EXPECT_EQ(LibClose(lib), 0);
      continue;
    }
    int32_t size = 0;
    EXPECT_EQ(LibSelectMember(lib, 4, 8, "M", size), c.selectResult);
    if (c.selectResult != 0) {
      EXPECT_EQ(size, -1);
      char buf[8];
      int32_t count;
      EXPECT_EQ(LibReadMember(lib, buf, 8, count), kLibNoSelection);
    }
    LibClose(lib);
  }
}

TEST(LibFile, UnopenableFileKeepsItsCode) {
  TempDir dir;
  ::mkdir((dir / "slozka.tlb").c_str(), 0700);
  TLibFile lib;
  LibInit(lib, dir / "slozka.tlb");
  EXPECT_EQ(OpenLibraryFile(lib), kLibAccessDenied);
  LibInit(lib, dir / "chybi/x.tlb");
  EXPECT_EQ(OpenLibraryFile(lib), 3);  // path not found; nothing created
  EXPECT_FALSE(testkit::RunProcess({"test", "-e", dir / "chybi"}) == 0);
}

// A library whose folder cannot be searched (not a folder, a loop of links,
// no search right) is refused with a text naming that folder.
TEST(LibFile, AFolderThatCannotBeSearchedIsNamed) {
  TempDir dir;
  testkit::WriteWholeFile(dir / "soubor", "x");
  // A link that points to itself never resolves to a folder, while soubor is an ordinary file used
  // as one.
  ASSERT_EQ(::symlink((dir / "smycka").c_str(), (dir / "smycka").c_str()), 0);
  for (const char* folder : {"soubor", "smycka"}) {
    SCOPED_TRACE(folder);
    TLibFile lib;
    LibInit(lib, dir / (std::string(folder) + "/x.tlb"));
    const uint8_t r = OpenLibraryFile(lib);
    EXPECT_EQ(r, kLibFolderNotSearchable);
    // The text gives the path in small letters, as every library text does.
    std::string path = dir / folder;
    for (char& c : path) c = char(std::tolower(uint8_t(c)));
    EXPECT_EQ(Cp1250ToUtf8(LibraryErrorText(lib, r)),
              "Knihovna ~" + path + "/x.tlb~ : složku ~" + path + "/~ nelze prohledat.");
  }
}

TEST(LibFile, ErrorTexts) {
  TLibFile lib;
  LibInit(lib, "/DATA/ULOHY/VYKAZ.TLB");
  EXPECT_EQ(LibraryErrorText(lib, 0), "");
  EXPECT_EQ(LibraryErrorText(lib, 26), Cz("Knihovna ~/data/ulohy/vykaz.tlb~ : člen nebyl nalezen."));
  EXPECT_EQ(LibraryErrorText(lib, 23), Cz("Knihovna ~/data/ulohy/vykaz.tlb~ : neznámá chyba č.23."));
  EXPECT_EQ(LibraryErrorText(lib, 5), Cz("Knihovna ~/data/ulohy/vykaz.tlb~ : není přístup k souboru."));
  EXPECT_EQ(LibraryErrorText(lib, 47), Cz("Knihovna ~/data/ulohy/vykaz.tlb~ : špatný příznak zrušení."));
  LibInit(lib, Cz("/ČÍSELNÍKY/") + std::string(300, 'A'));
  const std::string t = LibraryErrorText(lib, 20);
  // The name gives way in its middle; the reason stays.
  EXPECT_LE(t.size(), 255u);
  // 0x85 is the ellipsis in code page 1250; it stands where part of the name was left out to stay
  // within 255 bytes.
  EXPECT_EQ(t.substr(0, 11), Cz("Knihovna ~") + "\x85");
  EXPECT_NE(t.find("aaaa~ : "), std::string::npos) << t;
}

// A library in a folder whose name has Czech letters opens and reads.
TEST(LibFile, FolderWithCzechLetters) {
  TempDir dir;
  const std::string folder = dir / Cz("Žluťoučký/");
  ASSERT_TRUE(std::filesystem::create_directory(platform::PathToOs(folder)));
  TlbBuilder b;
  b.Add(4, 8, "MODUL", "obsah");
  b.Write(platform::PathToOs(folder + "ULOHA.TLB"));
  TLibFile lib;
  // The file was written as ULOHA.TLB and is asked for in small letters, so the opening has to
  // find it regardless of case. LibInit takes the path in code page 1250, while std::filesystem
  // gets it through PathToOs.
  LibInit(lib, folder + "uloha.tlb");
  ASSERT_EQ(OpenLibraryFile(lib), 0);
  int32_t size = 0;
  ASSERT_EQ(LibSelectMember(lib, 4, 8, "MODUL", size), 0);
  EXPECT_EQ(size, 5);
  LibClose(lib);
}

}  // namespace
}  // namespace qvo
