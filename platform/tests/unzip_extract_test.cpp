/*
 * Builds small archives with an embedded Python script, extracts or reads them with the unzip
 * code, and compares result codes, file contents and folder listings. Each archive test names a
 * kind, which Build turns into a file inside a temporary folder of that test, so the tests share
 * no state on disk. Extraction is checked as all or nothing: a refused archive must leave the
 * target's listing as it was. The reader test works on an opened archive instead, where damage in
 * a member's data shows when that member is read, not on opening.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/unzip.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::platform;
using qvo::testkit::Listing;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::RunPython;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

// Builds the test archives with Python's zipfile (or by hand where zipfile
// refuses to write the damage): argv[1] the kind, argv[2] the output path.
const char* kBuilder = R"PY(
import struct, sys, zipfile, zlib
kind, out = sys.argv[1], sys.argv[2]

def patch_both(data, name, fn):
    # fn(buffer, header_offset, is_central) edits a local or central header
    b = bytearray(data)
    i = 0
    while True:
        i = b.find(b'PK\x03\x04', i)
        if i < 0: break
        fn(b, i, False); i += 4
    i = 0
    while True:
        i = b.find(b'PK\x01\x02', i)
        if i < 0: break
        fn(b, i, True); i += 4
    return bytes(b)

def simple(names, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(out, 'w', method) as z:
        for n in names:
            z.writestr(n, ('data of ' + n + '\n') * 50)

if kind == 'tree':
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr('QVO.CFG', "Ico='12345678'\r\n", zipfile.ZIP_DEFLATED)
        z.writestr('sub/', '')
        z.writestr('sub/deep/a.txt', 'a' * 100000, zipfile.ZIP_DEFLATED)
        z.writestr('sub/b.bin', bytes(range(256)) * 3, zipfile.ZIP_STORED)
        z.writestr('empty.txt', '', zipfile.ZIP_STORED)
        z.writestr('\u017elu\u0165.txt', 'k\u016f\u0148'.encode('utf-8'), zipfile.ZIP_DEFLATED)
        zi = zipfile.ZipInfo('dated.txt', date_time=(2021, 3, 28, 2, 30, 10))
        z.writestr(zi, 'dated')
elif kind == 'backslash':
    simple(['dir\\inner.txt'])
elif kind in ('dotdot', 'dotdotback', 'absolute', 'drive'):
    name = {'dotdot': '../x.txt', 'dotdotback': '..\\x.txt', 'absolute': '/tmp/x.txt',
            'drive': 'C:\\x.txt'}[kind]
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr('good.txt', 'good')
        zi = zipfile.ZipInfo('placeholder')
        zi.filename = name      # zipfile would clean the name given to ZipInfo
        z.writestr(zi, 'bad')
elif kind == 'link':
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr('good.txt', 'good')
        zi = zipfile.ZipInfo('ln')
        zi.create_system = 3
        zi.external_attr = (0o120777 << 16)
        z.writestr(zi, '/etc/passwd')
elif kind == 'crc':
    simple(['good.txt', 'bad.txt'])
    data = open(out, 'rb').read()
    def fn(b, i, central):
        off = i + (16 if central else 14)
        nlen = struct.unpack_from('<H', b, i + (28 if central else 26))[0]
        name = bytes(b[i + (46 if central else 30): i + (46 if central else 30) + nlen])
        if name == b'bad.txt':
            b[off] ^= 0xFF
    open(out, 'wb').write(patch_both(data, 'bad.txt', fn))
elif kind == 'overrun':
    simple(['good.txt', 'long.txt'])
    data = open(out, 'rb').read()
    def fn(b, i, central):
        nlen = struct.unpack_from('<H', b, i + (28 if central else 26))[0]
        name = bytes(b[i + (46 if central else 30): i + (46 if central else 30) + nlen])
        if name == b'long.txt':
            struct.pack_into('<I', b, i + (24 if central else 22), 10)
    open(out, 'wb').write(patch_both(data, 'long.txt', fn))
elif kind in ('zip64huge', 'zip64small'):
    # One stored member with its sizes in the zip64 field: 2**50 bytes
    # claimed, or the true three.
    name = b'big.bin'; body = b'abc'; big = (1 << 50) if kind == 'zip64huge' else 3
    crc = zlib.crc32(body)
    ex = struct.pack('<HHQQ', 1, 16, big, big)
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0x21, crc,
                        0xFFFFFFFF, 0xFFFFFFFF, len(name), len(ex)) + name + ex + body
    cen = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0x21, crc,
                      0xFFFFFFFF, 0xFFFFFFFF, len(name), len(ex), 0, 0, 0, 0, 0) + name + ex
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(cen), len(local), 0)
    open(out, 'wb').write(local + cen + end)
elif kind == 'encrypted':
    simple(['good.txt'])
    data = open(out, 'rb').read()
    def fn(b, i, central):
        off = i + (8 if central else 6)
        struct.pack_into('<H', b, off, struct.unpack_from('<H', b, off)[0] | 1)
    open(out, 'wb').write(patch_both(data, '', fn))
elif kind == 'longname':
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr('a.txt', 'new a')
        z.writestr('newdir/new.txt', 'new')
        z.writestr('z/' + 'n' * 300 + '.txt', 'too long a name for the file system')
elif kind in ('blanks', 'blankcase', 'blankfolder'):
    # Two members that a Windows file system keeps as one file.
    names = {'blanks': ['a.txt', 'a.txt '], 'blankcase': ['Sub/a.txt', 'SUB /A.TXT  '],
             'blankfolder': ['d/x.txt', 'd  \\x.txt']}[kind]
    with zipfile.ZipFile(out, 'w') as z:
        for n in names:
            zi = zipfile.ZipInfo('placeholder')
            zi.filename = n     # zipfile would clean the name given to ZipInfo
            z.writestr(zi, 'data of ' + n)
elif kind == 'members':
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('vyk\\A1.VYK', 'first')
        z.writestr('odd/b2.odd', 'second' * 1000)
        z.writestr('\u010cESK\u00c9.txt', 'czech')
)PY";

// The kind is both the script's branch and the file name, so "crc" gives crc.zip in the test's
// folder. A failing script is reported with EXPECT because gtest's ASSERT macros need a function
// returning void; the path comes back all the same, and the caller then fails on the archive
// itself.
std::string Build(const TempDir& d, const std::string& kind) {
  std::string path = d / (kind + ".zip");
  EXPECT_EQ(RunPython(kBuilder, {kind, path}), 0) << kind;
  return path;
}

}  // namespace

TEST(UnzipExtract, TreeEqualsPythonExtraction) {
  TempDir d;
  std::string zip = Build(d, "tree");
  std::filesystem::create_directory(d / "ours");
  std::filesystem::create_directory(d / "theirs");
  // An older file of another case is the one overwritten.
  WriteWholeFile(d / "ours/qvo.cfg", "old");
  // The target is given here with a trailing slash and in other tests without one; both forms have
  // to work.
  ExtractResult r = ExtractArchive(zip, d / "ours/");
  ASSERT_EQ(r.code, kUnzipOk) << r.member;
  EXPECT_EQ(ReadWholeFile(d / "ours/qvo.cfg"), "Ico='12345678'\r\n");
  EXPECT_FALSE(std::filesystem::exists(d / "ours/QVO.CFG"));
  // Our extraction kept the old file's lower-case name, while Python writes the member's own
  // QVO.CFG. Without this rename the two listings would differ in that name alone.
  std::filesystem::rename(d / "ours/qvo.cfg", d / "ours/QVO.CFG");
  ASSERT_EQ(RunPython("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n",
                      {zip, d / "theirs"}),
            0);
  // One comparison covers the nested folders, the empty file, the stored and deflated members and
  // the name with Czech letters.
  EXPECT_EQ(Listing(d / "ours"), Listing(d / "theirs"));

  // The member's DOS time is the file's local time; nothing is executable.
  struct stat st;
  ASSERT_EQ(::stat((d / "ours/dated.txt").c_str(), &st), 0);
  struct tm t;
  time_t m = st.st_mtime;
  localtime_r(&m, &t);
  // The hour and minute are left out on purpose of the comparison: 02:30 on 28 March 2021 falls in
  // the hour that Central European clocks skip, so the conversion may shift it. The second, 10, is
  // even because DOS times count in steps of two seconds.
  EXPECT_EQ(t.tm_year + 1900, 2021);
  EXPECT_EQ(t.tm_mday, 28);
  EXPECT_EQ(t.tm_sec, 10);
  for (auto& e : std::filesystem::recursive_directory_iterator(d / "ours"))
    if (e.is_regular_file()) {
      // ASSERT, because after a failed stat the structure would still hold the previous file's
      // mode and the check below would judge the wrong file.
      ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0111, 0u) << e.path();
    }
}

TEST(UnzipExtract, BackslashNamesKeepTheirFolders) {
  TempDir d;
  std::string zip = Build(d, "backslash");
  std::filesystem::create_directory(d / "out");
  ASSERT_EQ(ExtractArchive(zip, d / "out").code, kUnzipOk);
  EXPECT_TRUE(FileExists(d / "out/dir/inner.txt"));
}

// A bad package leaves the target folder exactly as it was.
TEST(UnzipExtract, BadPackagesExtractNothing) {
  // In "crc" the stored checksum has one byte inverted. In "overrun" long.txt claims 10 bytes but
  // inflates to 850 (17 characters, 50 times). In "zip64huge" three bytes claim to be 2**50, so
  // the disk-full answer has to come from the claimed size, not from writing.
  struct Case {
    const char* kind;
    int code;
  } cases[] = {
      {"dotdot", kUnzipDamaged},    {"dotdotback", kUnzipDamaged}, {"absolute", kUnzipDamaged},
      {"drive", kUnzipDamaged},     {"link", kUnzipDamaged},       {"crc", kUnzipBadCrc},
      {"overrun", kUnzipDamaged},   {"zip64huge", kUnzipDiskFull}, {"encrypted", kUnzipEncrypted},
  };
  for (const Case& c : cases) {
    TempDir d;
    std::string zip = Build(d, c.kind);
    // The target lies one level below the folder being listed. A "../x.txt" that got out of
    // user/inner would land in user/x.txt and change the listing.
    std::filesystem::create_directories(d / "user/inner");
    WriteWholeFile(d / "user/good.txt", "mine");
    std::string before = Listing(d / "user");
    ExtractResult r = ExtractArchive(zip, d / "user/inner/");
    EXPECT_EQ(r.code, c.code) << c.kind;
    // Where an archive holds two members, good.txt comes first. An empty list therefore shows that
    // a good member is not kept when a later one is bad.
    EXPECT_TRUE(r.written.empty()) << c.kind;
    EXPECT_EQ(Listing(d / "user"), before) << c.kind;
    EXPECT_FALSE(std::filesystem::exists(d / "x.txt")) << c.kind;
  }
}

// Members whose names differ only in trailing blanks (and case) would land
// in one file: the archive is refused, naming the second of them, in either
// way of extracting.
TEST(UnzipExtract, NamesAlikeButForBlanksRefuseTheArchive) {
  // The expected member is the name as the archive reports it: backslashes become slashes, but
  // blanks and case stay. "SUB /A.TXT  " collides with "Sub/a.txt" because blanks are ignored at
  // the end of each folder name as well as of the file name.
  struct Case {
    const char* kind;
    const char* member;
  } cases[] = {{"blanks", "a.txt "}, {"blankcase", "SUB /A.TXT  "}, {"blankfolder", "d  /x.txt"}};
  for (const Case& c : cases) {
    // With base names the folders drop out, yet each pair still meets: "d/x.txt" and "d  /x.txt"
    // both become x.txt.
    for (const bool baseNames : {false, true}) {
      TempDir d;
      const std::string zip = Build(d, c.kind);
      std::filesystem::create_directories(d / "out");
      ExtractOptions options;
      options.baseNames = baseNames;
      const ExtractResult r = ExtractArchive(zip, d / "out", options);
      EXPECT_EQ(r.code, kUnzipDamaged) << c.kind << baseNames;
      EXPECT_EQ(r.member, c.member) << c.kind << baseNames;
      EXPECT_TRUE(std::filesystem::is_empty(d / "out")) << c.kind << baseNames;
    }
  }
}

// A member that fails only when it is put in place (its name is too long for
// the file system) takes back what the members before it did.
TEST(UnzipExtract, ALateFailureUndoesTheEarlierMembers) {
  // The order of members matters: a.txt replaces an existing file and newdir/new.txt needs a new
  // folder before the third member fails. Its last part is 304 characters long, beyond the 255
  // bytes that common Linux file systems allow.
  TempDir d;
  std::string zip = Build(d, "longname");
  std::filesystem::create_directory(d / "out");
  WriteWholeFile(d / "out/a.txt", "old a");
  std::string before = Listing(d / "out");
  ExtractResult r = ExtractArchive(zip, d / "out");
  EXPECT_EQ(r.code, kUnzipCreateFailed);
  // Equality asks for both kinds of undoing: "old a" is back in a.txt, and the folders made on the
  // way are gone.
  EXPECT_EQ(Listing(d / "out"), before);
}

TEST(UnzipExtract, LinksInTheTargetAreNeverFollowed) {
  TempDir d;
  std::string zip = Build(d, "backslash");  // writes dir/inner.txt
  std::filesystem::create_directories(d / "out");
  std::filesystem::create_directories(d / "elsewhere");
  // The member's folder "dir" already exists in the target as a link. Following it would create
  // elsewhere/inner.txt, outside the target, so the archive is refused instead.
  std::filesystem::create_directory_symlink(d / "elsewhere", d / "out/dir");
  EXPECT_EQ(ExtractArchive(zip, d / "out").code, kUnzipDamaged);
  EXPECT_TRUE(std::filesystem::is_empty(d / "elsewhere"));
}

TEST(UnzipExtract, MissingOrForeignArchives) {
  TempDir d;
  std::filesystem::create_directory(d / "out");
  EXPECT_EQ(ExtractArchive(d / "none.zip", d / "out").code, kUnzipNotFound);
  // A file that exists but has no zip structure counts as damaged, which callers can tell from a
  // file that is not there.
  WriteWholeFile(d / "text.zip", "this is no archive");
  EXPECT_EQ(ExtractArchive(d / "text.zip", d / "out").code, kUnzipDamaged);
  EXPECT_TRUE(std::filesystem::is_empty(d / "out"));
}

// An empty result means that no usable path is left. Parts that are empty or "." drop out, and a
// final slash stays to mark a folder. Any ".." is refused, even in "a\..\b", which would resolve
// inside the target. "./" also gives an empty path, though extraction accepts an archive with such
// an entry, so empty alone does not decide that an archive is bad.
TEST(UnzipExtract, ConfinedNames) {
  EXPECT_EQ(ConfinedMemberPath("a/./b//c.txt"), "a/b/c.txt");
  EXPECT_EQ(ConfinedMemberPath("a\\b\\"), "a/b/");
  for (const char* bad : {"", "/", "../a", "a/../../b", "a\\..\\b", "/etc/x", "C:x", "c:\\x", "./"})
    EXPECT_EQ(ConfinedMemberPath(bad), "") << bad;
  EXPECT_EQ(UnzipErrorText(39), Cz("Chyba CRC-kódu !"));
  EXPECT_EQ(UnzipErrorText(50), Cz("Plný disk !"));
  // A code without a text of its own gets the general message with its number put in, here 77.
  EXPECT_EQ(UnzipErrorText(77), Cz("Chybná operace (MSGID_ERROR, kód č. 77 !"));
}

TEST(ZipReader, ListsFindsAndReadsMembers) {
  TempDir d;
  std::string zip = Build(d, "members");
  ZipArchive za;
  ASSERT_EQ(za.Open(zip), kUnzipOk);
  ASSERT_EQ(za.Entries().size(), 3u);
  EXPECT_EQ(za.Entries()[0].name, "vyk/A1.VYK");
  // The size is known from the entry before anything is read: "second" is 6 characters, written
  // 1000 times.
  EXPECT_EQ(za.Entries()[1].size, 6000u);
  EXPECT_EQ(za.Entries()[2].name, Cz("ČESKÉ.txt"));
  // Lookups fold case (code page 1250 letters too) and read '\' as '/'.
  EXPECT_EQ(za.Find("VYK\\a1.vyk"), 0);
  EXPECT_EQ(za.Find("ODD/B2.ODD"), 1);
  EXPECT_EQ(za.Find(Cz("české.TXT")), 2);
  // Find compares the whole path, so a base name alone does not match a member in a folder.
  EXPECT_EQ(za.Find("a1.vyk"), -1);
  std::string data;
  ASSERT_EQ(za.Read(1, data), kUnzipOk);
  EXPECT_EQ(data.size(), 6000u);
  EXPECT_EQ(data.substr(0, 12), "secondsecond");
  ASSERT_EQ(za.Read(2, data), kUnzipOk);
  EXPECT_EQ(data, "czech");
  // Indexes run from 0 to 2 here; one past the end is answered with a code.
  EXPECT_EQ(za.Read(3, data), kUnzipNotFound);

  ZipArchive bad;
  // Opening succeeds although bad.txt has a wrong checksum, and the good member beside it can
  // still be read.
  ASSERT_EQ(bad.Open(Build(d, "crc")), kUnzipOk);
  EXPECT_EQ(bad.Read(0, data), kUnzipOk);
  EXPECT_EQ(bad.Read(1, data), kUnzipBadCrc);
  // The buffer held good.txt's 850 bytes from the read before. A failed read must clear it, or a
  // caller could take the old content for this member's.
  EXPECT_TRUE(data.empty());
  // The same object is opened again and from here on answers for the new archive. The ordinary
  // size fields of this one hold 0xFFFFFFFF, so the true size, 3, has to come from the zip64
  // field.
  ASSERT_EQ(bad.Open(Build(d, "zip64small")), kUnzipOk);
  ASSERT_EQ(bad.Read(0, data), kUnzipOk);
  EXPECT_EQ(data, "abc");
  ASSERT_EQ(bad.Open(Build(d, "overrun")), kUnzipOk);
  EXPECT_EQ(bad.Read(1, data), kUnzipDamaged);
}
