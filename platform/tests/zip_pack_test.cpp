// Packing with a password, reading with one, the engine's test run, the
// import's base-name extraction, names from other tools, and the engines'
// Czech messages.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/unzip.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::platform;
using qvo::testkit::Listing;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::RunProcess;
using qvo::testkit::RunPython;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

const std::string kPassword = "Sedm_tajnych_slov_a_jedno_heslo!";  // 32 characters, as exports use

// Lists an archive the way Python's zipfile reads it with the password:
// "name method encrypted size sha" per member.
const char* kLister = R"PY(
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        data = z.read(i, pwd=sys.argv[2].encode('latin-1') if len(sys.argv) > 2 else None)
        print(i.filename, i.compress_type, i.flag_bits & 1, len(data), hashlib.sha1(data).hexdigest()[:8])
)PY";

// Hand-made archives for what zipfile will not write: argv[1] kind, argv[2] path.
const char* kBuilder = R"PY(
import struct, sys, zipfile, zlib
kind, out = sys.argv[1], sys.argv[2]

def entry(name, body, flag=0, attr=0, system=0, claimed=None):
    # One stored member: local header + data, central header.
    crc = zlib.crc32(body)
    size = len(body) if claimed is None else claimed
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, flag, 0, 0, 0x21, crc,
                        len(body), size, len(name), 0) + name + body
    cen = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, (system << 8) | 20, 20, flag, 0, 0,
                      0x21, crc, len(body), size, len(name), 0, 0, 0, 0, attr, 0) + name
    return local, cen

def write(entries):
    data = b''; cen = b''
    for name, body, kw in entries:
        l, c = entry(name, body, **kw)
        c = c[:42] + struct.pack('<I', len(data)) + c[46:]
        data += l; cen += c
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(cen), len(data), 0)
    open(out, 'wb').write(data + cen + end)

cases = {
    'dotdot': [(b'good.txt', b'good', {}), (b'../x.txt', b'bad', {})],
    'backdotdot': [(b'good.txt', b'good', {}), (b'a\\..\\b.txt', b'bad', {})],
    'link': [(b'good.txt', b'good', {}), (b'ln', b'/etc/passwd', {'system': 3, 'attr': 0o120777 << 16})],
    'duplicate': [(b'a/X.txt', b'one', {}), (b'b/x.txt', b'two', {})],
    'control': [(b'good.txt', b'good', {}), (b'bad\x07.txt', b'bad', {})],
    'drive': [(b'good.txt', b'good', {}), (b'C:x.txt', b'bad', {})],
    'overcap': [(b'good.txt', b'good', {}), (b'big.bin', b'abc', {'claimed': 0x60000000})],
    'utf8unflagged': [('\u017elu\u0165ou\u010dk\u00fd.txt'.encode('utf-8'), b'utf', {})],
    'cp1250': [(b'\x9elu\x9d.txt', b'cp', {})],
    'outside': [(b'good.txt', b'good', {}), ('\u65e5\u672c.txt'.encode('utf-8'), b'jp', {'flag': 0x800})],
    'casetwins': [(b'A.TXT', b'upper', {}), (b'a.txt', b'lower', {})],
    'fileanddir': [(b'x', b'file', {}), (b'x/y.txt', b'inside', {})],
    'dotslash': [(b'./', b'', {}), (b'./top.txt', b'top', {}), (b'sub/in.txt', b'in', {})],
}
write(cases[kind])
)PY";

std::string Build(const TempDir& d, const std::string& kind) {
  std::string path = d / (kind + ".zip");
  EXPECT_EQ(RunPython(kBuilder, {kind, path}), 0) << kind;
  return path;
}

// Three files, one in a folder of its own, one binary.
std::vector<std::string> MakeInputs(const TempDir& d) {
  std::filesystem::create_directories(d / "in/deep");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "ICO=12345678, OBDOBI=2412, radek " + std::to_string(i) + "\r\n";
  std::string bin;
  for (int i = 0; i < 70000; ++i) bin += char((i * 7919) >> 3);
  WriteWholeFile(d / "in/A_mbi$.txt", text);
  WriteWholeFile(d / "in/deep/A_mbi&.txt", "IcoProd='12345678'\r\nPocetVet=1\r\n");
  WriteWholeFile(d / "in/data.bin", bin);
  return {d / "in/A_mbi$.txt", d / "in/deep/A_mbi&.txt", d / "in/data.bin"};
}

}  // namespace

// Our archive is what the other tools expect: base names, deflated,
// encrypted, the bytes whole, and Info-ZIP's own test run passes.
TEST(ZipPack, PythonAndUnzipReadWhatWePack) {
  TempDir d;
  std::vector<std::string> files = MakeInputs(d);
  std::string zip = d / "out.blb";
  ASSERT_EQ(PackArchive(zip, files, kPassword), kZipOk);
  std::string ours, expected;
  ASSERT_EQ(RunPython(kLister, {zip, kPassword}, &ours), 0);
  const char* hasher = R"PY(
import hashlib, os, sys
for p in sys.argv[1:]:
    data = open(p, 'rb').read()
    print(os.path.basename(p), 8, 1, len(data), hashlib.sha1(data).hexdigest()[:8])
)PY";
  ASSERT_EQ(RunPython(hasher, files, &expected), 0);
  EXPECT_EQ(ours, expected);
  EXPECT_EQ(RunProcess({"unzip", "-tqq", "-P", kPassword, zip}), 0);
  EXPECT_NE(RunProcess({"unzip", "-tqq", "-P", "wrong", zip}), 0);
  EXPECT_EQ(TestArchive(zip, kPassword), kUnzipOk);

  // Without a password the members are plain and Python reads them as well.
  ASSERT_EQ(PackArchive(zip, files, ""), kZipOk);
  ASSERT_EQ(RunPython(kLister, {zip}, &ours), 0);
  EXPECT_NE(ours.find("A_mbi$.txt 8 0 "), std::string::npos) << ours;
  // No temporary archive is left beside it.
  for (auto& e : std::filesystem::directory_iterator(d.path()))
    EXPECT_EQ(e.path().filename().string().rfind(".qvo-zip-", 0), std::string::npos);
}

// Archives of Info-ZIP's zip: the right password reads, a wrong one is 44 by
// the check byte, none is 41; extraction writes nothing then.
TEST(ZipPack, PasswordsOfArchivesFromInfoZip) {
  TempDir d;
  std::vector<std::string> files = MakeInputs(d);
  std::string zip = d / "theirs.zip";
  std::vector<std::string> argv = {"zip", "-q", "-5", "-j", "-P", kPassword, zip};
  argv.insert(argv.end(), files.begin(), files.end());
  ASSERT_EQ(RunProcess(argv), 0);
  EXPECT_EQ(TestArchive(zip, kPassword), kUnzipOk);
  std::string member;
  EXPECT_EQ(TestArchive(zip, "Sedm_tajnych_slov_a_jedno_heslo?", &member), kUnzipBadPassword);
  EXPECT_EQ(member, "A_mbi$.txt");
  EXPECT_EQ(TestArchive(zip, ""), kUnzipEncrypted);

  std::filesystem::create_directory(d / "out");
  ExtractOptions opt;
  opt.password = "bad";
  EXPECT_EQ(ExtractArchive(zip, d / "out", opt).code, kUnzipBadPassword);
  EXPECT_TRUE(std::filesystem::is_empty(d / "out"));
  opt.password = kPassword;
  ExtractResult r = ExtractArchive(zip, d / "out", opt);
  ASSERT_EQ(r.code, kUnzipOk) << r.member;
  EXPECT_EQ(ReadWholeFile(d / "out/data.bin"), ReadWholeFile(files[2]));
  EXPECT_EQ(UnzipErrorText(kUnzipBadPassword), Cz("Dekódovací řetězec chybí nebo je špatný !"));
}

// Packing refuses what would make a bad archive, leaves the old archive as it
// was, and tells the engine's number to the message callback.
TEST(ZipPack, FailuresKeepTheOldArchiveAndAreReported) {
  TempDir d;
  std::vector<std::string> files = MakeInputs(d);
  std::string zip = d / "out.blb";
  WriteWholeFile(zip, "old archive");
  WriteWholeFile(d / "A_MBI$.TXT", "same base name, other case");
  struct Case {
    std::vector<std::string> files;
    std::string archive;
    int code;
  } cases[] = {
      {{}, zip, kZipNothingToDo},
      {{files[0], d / "missing.txt"}, zip, kZipFileNotFound},
      {{files[0], d / "in"}, zip, kZipFileNotFound},  // a folder is no file
      {{files[0], d / "A_MBI$.TXT"}, zip, kZipBadParameters},
      {{files[0]}, d / "no/such/folder/out.blb", kZipCreateFailed},
  };
  for (const Case& c : cases) {
    std::vector<int> reported;
    auto onMessage = [&](int id, unsigned, int& result, std::string&, int, int value) {
      EXPECT_EQ(id, 11);
      reported.push_back(value);
      return result = 1;
    };
    EXPECT_EQ(PackArchive(c.archive, c.files, kPassword, onMessage), c.code) << c.code;
    EXPECT_EQ(reported, std::vector<int>{c.code});
    EXPECT_EQ(ReadWholeFile(zip), "old archive");
  }
  EXPECT_EQ(ZipErrorText(15), Cz("Nelze založit výstupní soubor !"));
  EXPECT_EQ(ZipErrorText(18), Cz("Soubor nenalezen nebo nemáte právo čtení !"));
  EXPECT_EQ(ZipErrorText(22), Cz("Chybná operace (MSGID_ERROR, kód č. 22 !"));
}

// The import takes base names and refuses a hostile archive whole: nothing
// written in the target or beside it.
TEST(ZipImport, HostileArchivesAreRefusedWhole) {
  for (const char* kind : {"dotdot", "backdotdot", "link", "duplicate", "control", "drive", "overcap"}) {
    TempDir d;
    std::string zip = Build(d, kind);
    std::filesystem::create_directories(d / "user/__IMPORT");
    WriteWholeFile(d / "user/__IMPORT/old.txt", "old");
    std::string before = Listing(d / "user");
    ExtractOptions opt;
    opt.baseNames = true;
    opt.maxTotal = kImportArchiveCap;
    ExtractResult r = ExtractArchive(zip, d / "user/__IMPORT", opt);
    EXPECT_EQ(r.code, kUnzipDamaged) << kind;
    EXPECT_FALSE(r.member.empty()) << kind;
    EXPECT_EQ(Listing(d / "user"), before) << kind;
    EXPECT_FALSE(std::filesystem::exists(d / "x.txt")) << kind;
  }
}

// Members in folders (zip -r with a password) land flat under their base
// names; the folder entries write nothing.
TEST(ZipImport, MembersInFoldersLandUnderTheirBaseNames) {
  TempDir d;
  MakeInputs(d);
  ASSERT_EQ(RunProcess({"bash", "-c", "cd '" + d.path() + "' && zip -q -r -P pw tree.zip in"}), 0);
  std::filesystem::create_directory(d / "imp");
  ExtractOptions opt;
  opt.password = "pw";
  opt.baseNames = true;
  opt.maxTotal = kImportArchiveCap;
  ExtractResult r = ExtractArchive(d / "tree.zip", d / "imp", opt);
  ASSERT_EQ(r.code, kUnzipOk) << r.member;
  EXPECT_EQ(Listing(d / "imp"), "F A_mbi$.txt " + ReadWholeFile(d / "in/A_mbi$.txt") + "\n" +
                                    "F A_mbi&.txt " + ReadWholeFile(d / "in/deep/A_mbi&.txt") + "\n" +
                                    "F data.bin " + ReadWholeFile(d / "in/data.bin") + "\n");
}

// Names as other tools write them: unflagged UTF-8 is UTF-8, other unflagged
// bytes are code page 1250; a name that cannot be kept or two names that
// become one refuse the package; "./" is the target itself.
TEST(UnzipNames, NamesFromOtherTools) {
  struct Case {
    const char* kind;
    int code;
    std::string listing;
  } cases[] = {
      {"utf8unflagged", kUnzipOk, "F " + PathToOs(Cz("žluťoučký.txt")) + " utf\n"},
      {"cp1250", kUnzipOk, "F " + PathToOs(Cz("žluť.txt")) + " cp\n"},
      {"dotslash", kUnzipOk, "D sub\nF sub/in.txt in\nF top.txt top\n"},
      {"outside", kUnzipDamaged, ""},
      {"casetwins", kUnzipDamaged, ""},
      {"fileanddir", kUnzipDamaged, ""},
  };
  for (const Case& c : cases) {
    TempDir d;
    std::string zip = Build(d, c.kind);
    std::filesystem::create_directory(d / "out");
    ExtractResult r = ExtractArchive(zip, d / "out");
    EXPECT_EQ(r.code, c.code) << c.kind << " " << r.member;
    EXPECT_EQ(Listing(d / "out"), c.listing) << c.kind;
  }
  TempDir d;
  ZipArchive za;
  ASSERT_EQ(za.Open(Build(d, "utf8unflagged")), kUnzipOk);
  EXPECT_EQ(za.Find(Cz("ŽLUŤOUČKÝ.TXT")), 0);
}

// A crash leaves the private staging folder; the next start removes it, and
// nothing else of a similar name.
TEST(UnzipNames, StaleStagingFoldersGo) {
  TempDir d;
  std::filesystem::create_directories(d / ".qvo-unzip-Ab12Cd/sub");
  WriteWholeFile(d / ".qvo-unzip-Ab12Cd/sub/m000001", "half");
  WriteWholeFile(d / ".qvo-unzip-note", "a file of the user");
  std::filesystem::create_directory(d / "elsewhere");
  std::filesystem::create_directory_symlink(d / "elsewhere", d / ".qvo-unzip-link");
  WriteWholeFile(d / "elsewhere/keep.txt", "keep");
  RemoveStaleStaging(d.path());
  EXPECT_FALSE(std::filesystem::exists(d / ".qvo-unzip-Ab12Cd"));
  EXPECT_TRUE(FileExists(d / ".qvo-unzip-note"));
  EXPECT_EQ(ReadWholeFile(d / "elsewhere/keep.txt"), "keep");
}

TEST(ArchiveMessages, CallbacksAnswerThroughTheUserInterface) {
  ui::ScriptedUi ui;
  std::string text;
  int result = -1;
  // Disk prompts: the engine's style, the diskette's word.
  ui.Queue(ui::Button::Cancel);
  EXPECT_EQ(ZipMessageCallback(0, 1, result, text, 0, 2), 2);
  EXPECT_EQ(ui.shown().back().text, Cz("Vložte 3. disketu !"));
  EXPECT_EQ(ui.shown().back().caption, Cz("Akce"));
  EXPECT_EQ(ui.shown().back().message.buttons, (std::vector<ui::Button>{ui::Button::Ok, ui::Button::Cancel}));
  ui.Queue(ui::Button::Ok);
  UnzipMessageCallback(0, 1, result, text, 0, -1);
  EXPECT_EQ(ui.shown().back().text, Cz("Vložte první disketu !"));
  ui.Queue(ui::Button::Ok);
  UnzipMessageCallback(0, 1, result, text, -1, 4);
  EXPECT_EQ(ui.shown().back().text, Cz("Vložte poslední disketu !"));

  struct Case {
    bool zip;
    int id, value;
    const char* caption;
    const char* shown;
  } cases[] = {
      {true, 7, 1, "Chyba", "Chyba během mazání disku !"},
      {false, 7, 5, "Chyba", "Chyba během ???? disku !"},
      {true, 11, 15, "Chyba", "Nelze založit výstupní soubor !"},
      {false, 11, 44, "Chyba", "Dekódovací řetězec chybí nebo je špatný !"},
      {false, 11, 13, "Chyba", "Chybná operace (MSGID_ERROR, kód č. 13 !"},
      {true, 4, 0, "Chyba", "Chyba zápisu cílového souboru !"},
      {false, 10, 0, "Chyba", "Vložený disk není disk č. 1 !"},
  };
  for (const Case& c : cases) {
    ui.Queue(ui::Button::Ok);
    (c.zip ? ZipMessageCallback : UnzipMessageCallback)(c.id, 0, result, text, 0, c.value);
    EXPECT_EQ(result, 1) << c.shown;
    EXPECT_EQ(ui.shown().back().caption, Cz(c.caption)) << c.shown;
    EXPECT_EQ(ui.shown().back().text, Cz(c.shown));
  }
  // A warning shows the engine's own text.
  text = Cz("Pozor na disk");
  ui.Queue(ui::Button::Ok);
  ZipMessageCallback(12, 0, result, text, 0, 0);
  EXPECT_EQ(ui.shown().back().caption, Cz("Upozornění"));
  EXPECT_EQ(ui.shown().back().text, text);

  // Id 13 fills the buffer without a box; unknown codes are "????".
  size_t boxes = ui.shown().size();
  EXPECT_EQ(UnzipMessageCallback(13, 0, result, text, 0, 999), 1);
  EXPECT_EQ(text, "????");
  ZipMessageCallback(13, 0, result, text, 0, 512);
  EXPECT_EQ(text, Cz("Prosím vložte první z disků. \\nPoté stiskněte OK nebo zrušte pomocí Cancel."));
  EXPECT_EQ(ui.shown().size(), boxes);

  // An id outside the table: 0 whatever the user presses.
  for (ui::Button b : {ui::Button::Abort, ui::Button::Retry, ui::Button::Ignore}) {
    ui.Queue(b);
    EXPECT_EQ(ZipMessageCallback(99, 0, result, text, 0, 0), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ui.shown().back().text, Cz("Neočekávaný kód MSGID = 99 !"));
    EXPECT_EQ(ui.shown().back().message.buttons,
              (std::vector<ui::Button>{ui::Button::Abort, ui::Button::Retry, ui::Button::Ignore}));
  }
  EXPECT_EQ(ArchiveMessageText(108), "\\DYNAZIP.LOG");
  EXPECT_EQ(ArchiveMessageText(256), "");
  EXPECT_EQ(ArchiveMessageText(331), Cz("jméno nesouhlasí:"));
  EXPECT_EQ(ArchiveMessageText(700), Cz("Zpracovávám seznam položek ... Prosím vyčkejte."));
}
