// Backup and restore of task data over a TK3 and a TK2 task: the file the
// backup writes (its name, its sections, read by an independent reader), the
// round trip, and a restore that changes nothing unless all of it passed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "common/chars.h"
#include "common/dates.h"
#include "common/config.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/exchfields.h"
#include "exchange/restore.h"
#include "exchange/taskreplace.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/realcodec.h"
#include "testkit/hex.h"
#include "testkit/rights.h"
#include "testkit/roundtrip_cases.h"
#include "testkit/sequence.h"
#include "testkit/tsk_builder.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/notfound.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

// A record: values by field name ("<empty>": the type's empty marker) and IN
// flags by field name; "#-n" names the n-th field from the end (the cycle's).
struct Rec {
  std::vector<std::pair<std::string, std::string>> values;
  std::map<std::string, char> flags;
};

class BackupRestore : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    second = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
    second.tk2 = true;
    ASSERT_NO_FATAL_FAILURE(Install(testkit::StatementTask("vyk"), &second));
    UserFolder = dir.path();
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
  }
  static void Use(uint16_t n) { ASSERT_TRUE(SwitchToActive(n)); }
  static bool SwitchToActive(uint16_t n) {
    SetCurrentTask(ActiveTask(n));
    return CurrentTask != nullptr;
  }
  static int FindField(TDataComplex* c, const std::string& name) {
    return name[0] == '#' ? c->Fields->Count() + 1 + std::stoi(name.substr(1)) : FindComplexField(c, name);
  }
  // Adds records to task N.
  static void AddTo(uint16_t n, const std::vector<Rec>& recs) {
    Use(n);
    TDataComplex* c = CurrentTask->Complex.get();
    for (const Rec& r : recs) {
      NewRecord(c);
      for (const auto& [name, text] : r.values) {
        char type = 0;
        int32_t number = 0;
        uint8_t decimals = 0, length = 0;
        std::string fieldName;
        uint8_t* at = name[0] == '#' ? FieldInfoByNumber(c, c->Fields->Count() + 1 + std::stoi(name.substr(1)), type,
                                                         fieldName, number, decimals, length)
                                     : FieldInfoByName(c, name, type, number, decimals, length);
        ASSERT_NE(at, nullptr) << name;
        if (text == "<empty>") {
          WriteNotFoundMarker(type, at, NotFoundMarkerSize(type, length));
        } else {
          ConvertFieldText(Cz(text), at, type, length, true, false);
          // A value entered is a filled field, as the editor marks it.
          if (!IsEmptyFieldText(Cz(text), type)) SetValIN(FindField(c, name), '0');
        }
      }
      for (const auto& [name, flag] : r.flags) SetValIN(FindField(c, name), flag);
      MarkRecordModified(c);
      PostRecord(c);
      ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    }
    CommitComplex(c);
    Use(1);
  }
  // Every record of task N in key order, whole.
  static std::vector<std::string> Records(uint16_t n) {
    std::vector<std::string> out;
    SwitchToActive(n);
    TDataComplex* c = CurrentTask->Complex.get();
    for (GoTop(c); !c->AtEnd; GoNext(c))
      out.emplace_back(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
    SwitchToActive(1);
    return out;
  }
  // Every type, empty values, the IN flags, and the two ends of the 64-bit
  // range (values, not clipped ones).
  void Fill() {
    AddTo(1, {{{{"ICO", "00000001"}, {"OBDOBI", "1203"}, {"FB", "|"}, {"FC", "a^b|č"}, {"FD", "24.12.2012"},
                {"FI", "123456"}, {"FO", "1.25"}, {"FP", "-9223372036854775807"}, {"FR", "2.5"}, {"FS", "0.5"}, {"FX", "1.125"},
                {"#-6", "x"}, {"#-1", "3"}},
               {{"CISOBD", '2'}, {"#-6", '9'}}},
              {{{"ICO", "00000002"}, {"OBDOBI", "1203"}, {"FB", " "}, {"FD", "<empty>"}, {"FI", "<empty>"}, {"FO", "<empty>"},
                {"FP", "<empty>"}, {"FR", "<empty>"}, {"FS", "<empty>"}, {"FX", "<empty>"}},
               {}},
              {{{"ICO", "00000003"}, {"OBDOBI", "1204"}, {"FB", " "}, {"FP", "9223372036854775807"}}, {{"FB", '1'}}}});
    AddTo(2, {{{{"ICO", "10000001"}, {"OBDOBI", "1203"}, {"IKV", "q|^"}}, {}},
              {{{"ICO", "10000002"}, {"OBDOBI", "1203"}}, {}}});
  }
  bool Backup(std::string& name) {
    name = BackupFileName(ActiveTask(1)->DataDir);
    bool cancelled = false;
    return WriteBackupFile(name, false, cancelled);
  }
  testkit::CheckTask second;
};

TEST_F(BackupRestore, NumbersFilesAfterTheExistingOnes) {
  const std::string folder = ActiveTask(1)->DataDir;
  testkit::WriteWholeFile(folder + "ZALOHADAT_0001.000", "");
  testkit::WriteWholeFile(folder + "zalohadat_0002.000", "");
  EXPECT_EQ(BackupFileName(folder), folder + "ZALOHADAT_0003.000");
  ui.Queue(ui::Button::Ok);
  BackupTaskData();
  EXPECT_TRUE(fs::exists(folder + "ZALOHADAT_0003.000"));
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Zálohování dat Qvo pro VYK do souboru ") + folder + "ZALOHADAT_0003.000 :  H o t o v o");
}

// A backup into a folder too deep for the box's 255 bytes: the box shortens
// the folder in its middle and keeps the file's name and "Hotovo".
TEST_F(BackupRestore, TheBoxOfABackupInADeepFolderKeepsTheFileAndItsEnd) {
  std::string deep = ActiveTask(1)->DataDir;
  for (int i = 0; i < 6; ++i) deep += "a_rather_long_folder_name_with_blanks and more_" + std::to_string(i) + "/";
  fs::create_directories(deep);
  const std::string kept = ActiveTask(1)->DataDir;
  ActiveTask(1)->DataDir = deep;
  ui.Queue(ui::Button::Ok);
  BackupTaskData();
  ActiveTask(1)->DataDir = kept;
  EXPECT_TRUE(fs::exists(deep + "ZALOHADAT_0001.000"));
  ASSERT_FALSE(ui.Texts().empty());
  const std::string shown = ui.Texts().back();
  EXPECT_LE(shown.size(), 255u);
  EXPECT_EQ(shown.substr(0, Cz("Zálohování dat Qvo pro VYK do souboru /").size()),
            Cz("Zálohování dat Qvo pro VYK do souboru /"));
  const std::string end = "more_5/ZALOHADAT_0001.000 :  H o t o v o";
  ASSERT_GT(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << Cp1250ToUtf8(shown);
}

TEST_F(BackupRestore, RoundTripGivesTheSameRecordsAndTheSameFile) {
  Fill();
  const auto before1 = Records(1), before2 = Records(2);
  ASSERT_EQ(before1.size(), 3u);
  std::string first;
  ASSERT_TRUE(Backup(first)) << Cp1250ToUtf8(ErrorText);
  // Changed data: one record more in each task, one less in the first.
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  AddTo(2, {{{{"ICO", "10000009"}, {"OBDOBI", "1203"}}, {}}});
  ASSERT_TRUE(RestoreTaskDataFrom(first)) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(Records(1), before1);
  EXPECT_EQ(Records(2), before2);
  std::string again;
  ASSERT_TRUE(Backup(again));
  EXPECT_NE(again, first);
  EXPECT_EQ(testkit::ReadWholeFile(again), testkit::ReadWholeFile(first));
  // No swap is left behind.
  EXPECT_FALSE(fs::exists(dir.path() + "TOSKDATA.SWP"));
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// An independent reader: Python's standard library over the file's bytes.
const char kReader[] = R"PY(
import sys
text = open(sys.argv[1], 'rb').read().decode('cp1250')
assert '\n' not in text.replace('\r\n', '')
def fields(line):
    out, cur, i = [], '', 0
    while i < len(line):
        c = line[i]
        if c == '^' and i + 1 < len(line) and line[i + 1] in '^|':
            cur += line[i + 1]; i += 2; continue
        if c == '|':
            out.append(cur); cur = ''; i += 1; continue
        cur += c; i += 1
    out.append(cur)
    return out
counts, section = {}, None
for line in text.split('\r\n'):
    if line.startswith('@SECTION 1 '):
        section = line[11:].split('.'); continue
    if line == '@ENDSECTION':
        section = None; continue
    if not section or not line:
        continue
    if section[:2] == ['ALL', 'RECORD']:
        key = 'in' if line.startswith('NAME=KI') else 'values'
        counts.setdefault(section[2], {'values': 0, 'in': 0})[key] += 1
    elif section[:2] == ['ALL', 'DATA']:
        f = fields(line)
        c = counts[section[2]]
        assert len(f) == 1 + c['values'] + c['in'], (len(f), c)
        flags = ''.join(f[1 + c['values']:]) or '-'
        print(section[2], f[1], flags)
)PY";

TEST_F(BackupRestore, AnIndependentReaderFindsEveryRecordAndItsFlags) {
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  std::string out;
  ASSERT_EQ(testkit::RunPython(kReader, {name}, &out), 0) << out;
  // What the tasks hold, in the same order.
  std::string want;
  for (uint16_t n = 1; n <= 2; ++n) {
    SwitchToActive(n);
    TDataComplex* c = CurrentTask->Complex.get();
    for (GoTop(c); !c->AtEnd; GoNext(c)) {
      std::string flags;
      if (c->IsTk3())
        for (int i = 1; i <= c->Fields->Count(); ++i) flags += GetValIN(i);
      want += CurrentTask->Name + " " + std::string(reinterpret_cast<const char*>(c->Buffer) + 4, 8) + " " +
              (flags.empty() ? "-" : flags) + "\n";
    }
  }
  EXPECT_EQ(out, want);
}

// A user who presses the progress box's button once N records are written.
class PressingUi : public ui::ScriptedUi {
 public:
  explicit PressingUi(std::string trigger) : trigger_(std::move(trigger)) {}
  void SetBoxText(int box, const std::string& text) override {
    ScriptedUi::SetBoxText(box, text);
    if (text.find(trigger_) != std::string::npos) PressBoxAction(box);
  }

 private:
  std::string trigger_;
};

TEST_F(BackupRestore, ACancelledBackupLeavesNoFileAndSaysSo) {
  Fill();
  const std::string folder = ActiveTask(1)->DataDir;
  PressingUi pressing("vyk.0712: 2 ");
  BackupTaskData();
  // Neither the backup nor its private file stays.
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    for (char& ch : n) ch = char(std::toupper(uint8_t(ch)));
    EXPECT_EQ(n.find("ZALOHA"), std::string::npos) << e.path();
  }
  ASSERT_FALSE(pressing.Texts().empty());
  EXPECT_EQ(pressing.Texts().back(), Cz("Zálohování dat Qvo pro VYK do souboru " + folder +
                                         "ZALOHADAT_0001.000 :  S t o r n o v á n o"));
}

TEST_F(BackupRestore, TheLastFreeNameStaysInTheDataFolder) {
  const std::string folder = dir.path() + "plny/";
  fs::create_directories(folder);
  char name[32];
  for (int n = 1; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "ZALOHADAT_%04d.000", n);
    std::ofstream(folder + name);
  }
  EXPECT_EQ(BackupFileName(folder), folder + "ZALOHADAT_0001.001");
}

// Damage in the backup, also in the last task's section: the restore says
// what is wrong and every task keeps what it held.
TEST_F(BackupRestore, DamagedBackupsChangeNothing) {
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  const std::string good = testkit::ReadWholeFile(name);
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  const auto held1 = Records(1), held2 = Records(2);
  struct Case {
    std::string from, to, message;
  };
  const std::vector<Case> cases = {
      {"|9|1|1|1|1|0\r\n", "|9|1|1|1|1|x\r\n", "Příznak IN u pole č.20 má nesprávnou hodnotu 'x' !"},
      {"|9|1|1|1|1|0\r\n", "|9|1|1|1|1|00\r\n", "Příznak IN u pole č.20 má délku <> 1 !"},
      {"|123456|", "|12a|", "Pole 9 věty 1 nelze konvertovat na číslo"},
      {"dvo|10000002|1203||\r\n", "dvx|10000002|1203||\r\n", "Nesouhlasí jméno úlohy v datech (dvx) !"},
      {"dvo|10000002|1203||\r\n", "dvo|10000002|1203\r\n", "Předčasný konec 2. importované věty !"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    std::string bad = good;
    const size_t at = bad.find(k.from);
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, k.from.size(), k.to);
    testkit::WriteWholeFile(name, bad);
    ui.Clear();
    ui.Queue(std::optional<std::string>(name));
    RestoreTaskData();
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().back(), Cz(k.message));
    EXPECT_EQ(Records(1), held1);
    EXPECT_EQ(Records(2), held2);
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".old") << e.path();
    EXPECT_FALSE(fs::exists(dir.path() + "TOSKDATA.SWP"));
  }
}

// A damaged backup: cut at every line end and inside each line, its tail
// from each line filled with zeros, a zero byte inside each line. The
// restore gives every task the records of the whole backup, or refuses with
// a text and changes nothing; it never restores a part of the backup.
TEST_F(BackupRestore, ADamagedBackupRestoresWholeOrNotAtAll) {
  Fill();
  const auto want1 = Records(1), want2 = Records(2);
  std::string name;
  ASSERT_TRUE(Backup(name));
  const std::string good = testkit::ReadWholeFile(name);
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t at = 0, end; at < good.size(); at = end + 1) {
    end = good.find('\n', at);
    if (end == std::string::npos) end = good.size() - 1;
    const std::string n = std::to_string(at);
    cases.push_back({"cut at " + n, good.substr(0, at)});
    cases.push_back({"cut inside the line at " + n, good.substr(0, at + (end - at) / 2)});
    std::string zeros = good;
    std::fill(zeros.begin() + long(at), zeros.end(), '\0');
    cases.push_back({"zeros from " + n, zeros});
    if (end > at + 1) {
      std::string zero = good;
      zero[at + (end - at) / 2] = '\0';
      cases.push_back({"a zero byte in the line at " + n, zero});
    }
  }
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const auto before1 = Records(1), before2 = Records(2);
    testkit::WriteWholeFile(name, bytes);
    ErrorText.clear();
    DataErrorText.clear();
    ui.Clear();
    if (RestoreTaskDataFrom(name)) {
      EXPECT_TRUE(Records(1) == want1 && Records(2) == want2) << "a part of the backup was restored";
    } else {
      EXPECT_FALSE(ErrorText.empty() && DataErrorText.empty() && ui.Texts().empty());
      EXPECT_TRUE(Records(1) == before1 && Records(2) == before2) << "changed by a refused restore";
    }
    ErrorText.clear();
    DataErrorText.clear();
  }
}

TEST_F(BackupRestore, WhatTheBackupHoldsDecidesWhichTasksGetRecords) {
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  const std::string good = testkit::ReadWholeFile(name);
  const auto vyk = Records(1);
  auto restore = [&](const std::string& text) {
    testkit::WriteWholeFile(name, text);
    ui.Clear();
    ui.Queue(std::optional<std::string>(name));
    RestoreTaskData();
    return ui.Texts().empty() ? std::string() : Cp1250ToUtf8(ui.Texts().back());
  };
  // A backup of another task set.
  std::string other = good;
  other.replace(other.find("  vyk.0712"), 10, "  abc.0712");
  other.replace(other.find("  dvo.0712"), 10, "  dvo.0801");
  EXPECT_EQ(restore(other), "Seznam neobsahuje žádnou (platnou) sekci.");
  EXPECT_EQ(Records(2).size(), 2u);
  // An active task the backup does not hold is emptied.
  std::string only = good;
  only.erase(only.find("  dvo.0712\r\n"), 12);
  EXPECT_EQ(restore(only), "Obnova dat Qvo pro VYK:  H o t o v o");
  EXPECT_EQ(Records(1), vyk);
  EXPECT_TRUE(Records(2).empty());
  // Cancelling the file choice.
  ui.Clear();
  ui.Queue(std::optional<std::string>());
  RestoreTaskData();
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Obnova dat Qvo pro VYK:  S t o r n o v á n o"));
}

// The file window may hand back the name in another case than the file has
// on disk (as a name typed so): the restore reads that file.
TEST_F(BackupRestore, RestoresABackupNamedInAnotherCase) {
  Fill();
  const auto held = Records(1);
  std::string name;
  ASSERT_TRUE(Backup(name));
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  const size_t slash = name.rfind('/');
  std::string lower = name;
  for (size_t i = slash + 1; i < lower.size(); ++i) lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
  ASSERT_NE(lower, name);
  ui.Queue(std::optional<std::string>(lower));
  RestoreTaskData();
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Obnova dat Qvo pro VYK:  H o t o v o");
  EXPECT_EQ(Records(1), held);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

TEST_F(BackupRestore, AFailedBackupLeavesNoFileAndSaysSo) {
  Fill();
  const std::string folder = ActiveTask(1)->DataDir;
  testkit::WithFileSizeLimit(300, [] { BackupTaskData(); });
  const auto texts = ui.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2].substr(0, 8), Cz("Chyba zá"));
  EXPECT_EQ(texts.back(), Cz("Zálohování dat Qvo pro VYK do souboru " + folder +
                             "ZALOHADAT_0001.000 :  S t o r n o v á n o"));
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find("aloha"), std::string::npos) << e.path();
}

// A data folder that may not be written (root's override dropped, so that
// the folder's mode holds when the tests run as root): the data read, the
// backup is refused with the file named, and nothing is reported done.
TEST_F(BackupRestore, ABackupIntoAFolderThatMayNotBeWrittenIsRefusedNamingTheFile) {
  Fill();
  const auto held1 = Records(1);
  const std::string folder = ActiveTask(1)->DataDir;
  ::chmod(folder.c_str(), 0555);
  {
    testkit::WithoutRightsOverride user;
    BackupTaskData();
    EXPECT_TRUE(Records(1) == held1);
  }
  ::chmod(folder.c_str(), 0755);
  const auto texts = ui.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(texts[0]), "Chyba otevření souboru " + Cp1250ToUtf8(folder) + "ZALOHADAT_0001.000.");
  EXPECT_EQ(texts[1], Cz("Zálohování dat Qvo pro VYK do souboru " + folder +
                         "ZALOHADAT_0001.000 :  S t o r n o v á n o"));
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find("aloha"), std::string::npos) << e.path();
}

// A restore into a data folder that may not be written (root's override
// dropped) changes no task's data, says so, and names the file it could not
// set aside.
TEST_F(BackupRestore, ARestoreIntoAFolderThatMayNotBeWrittenChangesNothing) {
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  const auto held1 = Records(1), held2 = Records(2);
  const std::string folder = ActiveTask(1)->DataDir;
  ::chmod(folder.c_str(), 0555);
  bool restored = true;
  {
    testkit::WithoutRightsOverride user;
    ErrorText.clear();
    DataErrorText.clear();
    restored = RestoreTaskDataFrom(name);
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(restored);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Obnova dat nebyla provedena, data úloh zůstala beze změny !");
  EXPECT_NE(DataErrorText.find(folder + "vyk0712.tk3"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
  ErrorText.clear();
  DataErrorText.clear();
  EXPECT_TRUE(Records(1) == held1 && Records(2) == held2);
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".old") << e.path();
}

// A restore over task data that may only be read (its data file or its
// index, or a complex opened for reading) is refused before any file is set
// aside, naming the file: every task keeps its records and the file stays
// read-only. Without the refusal the new empty complex opened read-only too,
// dropped every record, and the restore reported success.
TEST_F(BackupRestore, ARestoreOverReadOnlyDataChangesNothingAndNamesTheFile) {
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  const auto held1 = Records(1), held2 = Records(2);
  TDataComplex* c = ActiveTask(1)->Complex.get();
  const std::string data = BTDataFileName(c->FileBlock), index = BTIndexFileName(c->FileBlock);
  struct Case {
    const char* what;
    std::string file;    // made read-only on the disk ("": none)
    bool opened;         // the complex was opened for reading
    std::string named;   // the file the refusal names
  };
  const std::vector<Case> cases = {
      {"data file", data, true, data},
      {"index", index, true, index},
      {"data file made read-only after the opening", data, false, data},
      {"complex opened for reading", "", true, data},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (!k.file.empty()) ASSERT_EQ(::chmod(k.file.c_str(), 0444), 0);
    c->ReadOnlyFile = c->ReadOnly = k.opened;  // as the opening of a read-only file sets them
    ErrorText.clear();
    DataErrorText.clear();
    ui.Clear();
    const bool restored = RestoreTaskDataFrom(name);
    c->ReadOnlyFile = c->ReadOnly = false;
    struct stat st {};
    if (!k.file.empty()) {
      ASSERT_EQ(::stat(k.file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0444u);
      ::chmod(k.file.c_str(), 0644);
    }
    EXPECT_FALSE(restored);
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Obnova dat nebyla provedena, data úloh zůstala beze změny !");
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Soubor " + Cp1250ToUtf8(k.named) +
                                               " je jen pro čtení, data úlohy do něj nelze zapsat.");
    ErrorText.clear();
    DataErrorText.clear();
    EXPECT_EQ(Records(1), held1);
    EXPECT_EQ(Records(2), held2);
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".old") << e.path();
  }
}

// A key range the user set in the editor (Alt+G) stays on the complex: the
// backup still holds every statement, and the range holds afterwards.
TEST_F(BackupRestore, AKeyRangeLeftOnTheComplexDoesNotNarrowTheBackup) {
  Fill();
  const auto held1 = Records(1);
  ASSERT_EQ(held1.size(), 3u);
  TDataComplex* c = ActiveTask(1)->Complex.get();
  ASSERT_GE(c->KeyNo, 1);
  SetKeyRange(c, "000000011203", "000000011203");
  std::string name;
  ASSERT_TRUE(Backup(name));
  EXPECT_EQ(Records(1).size(), 1u);  // the range holds again
  SetKeyRange(c, "", "");
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText + DataErrorText);
  EXPECT_EQ(Records(1), held1);
}

TEST_F(BackupRestore, NoToOverwritingTheLastNameEndsTheBackup) {
  const std::string folder = ActiveTask(1)->DataDir;
  char name[32];
  for (int n = 1; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "ZALOHADAT_%04d.000", n);
    std::ofstream(folder + name);
  }
  testkit::WriteWholeFile(folder + "ZALOHADAT_0001.001", "stara");
  ui.Queue(ui::YesNoAnswer::No);
  BackupTaskData();
  EXPECT_EQ(testkit::ReadWholeFile(folder + "ZALOHADAT_0001.001"), "stara");
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Zálohování dat Qvo pro VYK do souboru " + folder +
                                  "ZALOHADAT_0001.001 :  S t o r n o v á n o"));
  // Yes overwrites it.
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  BackupTaskData();
  EXPECT_NE(testkit::ReadWholeFile(folder + "ZALOHADAT_0001.001").find("@SECTION 1 TOSK.EXPLIST"), std::string::npos);
}

// Older backups wrote empty numbers as asterisks and empty dates as their
// blank picture: they come back as empty values.
TEST_F(BackupRestore, OlderFormsOfEmptyValuesComeBackEmpty) {
  for (const char* text : {"", "****", " ", "  .  .    ", "**********"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(IsEmptyBackupText(text, 'D'));
    EXPECT_EQ(IsEmptyBackupText(text, 'I'), std::string(text).find('.') == std::string::npos);
    EXPECT_FALSE(IsEmptyBackupText(text, 'C'));
    EXPECT_FALSE(IsEmptyBackupText(text, 'B'));
  }
  EXPECT_FALSE(IsEmptyBackupText("0", 'I'));
  EXPECT_FALSE(IsEmptyBackupText("01.01.2000", 'D'));
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  std::string text = testkit::ReadWholeFile(name);
  // FD and FI of the second record as an older backup wrote them.
  const size_t at = text.find("vyk|00000002|");
  ASSERT_NE(at, std::string::npos);
  const size_t end = text.find("\r\n", at);
  std::vector<std::string> f;
  for (size_t p = at;;) {
    const size_t bar = text.find('|', p);
    if (bar == std::string::npos || bar > end) {
      f.push_back(text.substr(p, end - p));
      break;
    }
    f.push_back(text.substr(p, bar - p));
    p = bar + 1;
  }
  ASSERT_GT(f.size(), 10u);
  ASSERT_EQ(f[8] + f[9], "");
  f[8] = "  .  .    ";
  f[9] = "****";
  std::string line;
  for (const std::string& x : f) line += (line.empty() ? "" : "|") + x;
  text.replace(at, end - at, line);
  testkit::WriteWholeFile(name, text);
  const auto before = Records(1);
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(Records(1), before);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A task whose name begins with '_' is written under its name without it
// ("ALL.DATA.vyk…"); the restore looks for the same section.
// A task's data come back whatever its name holds: a leading '_' (left out
// of the section's name) or a '.' (its definition file's name up to the
// extension), which the task list must not take for the period's.
TEST_F(BackupRestore, ATaskNamedWithAnUnderscoreOrADotComesBack) {
  Fill();
  struct Case {
    std::string name, section, line;
  };
  for (const Case& c : {Case{"_vyk", "@SECTION 1 ALL.DATA.vyk.0712\r\n_vyk|00000001|", "  _vyk.0712\r\n"},
                        Case{"vyk.2024", "@SECTION 1 ALL.DATA.vyk.2024.0712\r\nvyk.2024|00000001|",
                             "  vyk.2024.0712\r\n"}}) {
    SCOPED_TRACE(c.name);
    ActiveTask(1)->Name = c.name;
    const auto before = Records(1);
    std::string name;
    ASSERT_TRUE(Backup(name));
    const std::string text = testkit::ReadWholeFile(name);
    EXPECT_NE(text.find(c.section), std::string::npos);
    EXPECT_NE(text.find(c.line), std::string::npos);
    AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
    ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText);
    EXPECT_EQ(Records(1), before);
    ActiveTask(1)->Name = "vyk";
  }
}

// Data names holding a '.' (a TK3 and a TK2 task): the backup, the restore
// and the deletion of all statements work on each period's own files, named
// by the whole data name; nothing appears under the name cut at its dot.
class BackupRestoreOfDottedDataNames : public BackupRestore {
 protected:
  void SetUp() override {
    second = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
    second.tk2 = true;
    second.dataItem = "d.vo";
    testkit::CheckTask first = testkit::StatementTask("vyk");
    first.dataItem = "v.yk";
    ASSERT_NO_FATAL_FAILURE(Install(first, &second));
    UserFolder = dir.path();
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
  }
  // The data files of the folders, by name below the base.
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      if (const std::string n = e.path().filename().string(); n.starts_with("v.") || n.starts_with("d."))
        out.push_back(e.path().string().substr(dir.path().size()));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(BackupRestoreOfDottedDataNames, EachTaskKeepsItsFilesUnderTheWholeName) {
  Fill();
  const auto one = Records(1), two = Records(2);
  const std::string period = ActiveTask(1)->Period;
  const std::vector<std::string> files = {"dvo/d.vo" + period + ".tk2", "dvo/d.vo" + period + ".tkd",
                                          "dvo/d.vo" + period + ".tkx", "vyk/v.yk" + period + ".tk3",
                                          "vyk/v.yk" + period + ".tkd", "vyk/v.yk" + period + ".tkx"};
  EXPECT_EQ(DataFiles(), files);
  std::string name;
  ASSERT_TRUE(Backup(name));
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  AddTo(2, {{{{"ICO", "10000009"}, {"OBDOBI", "1203"}}, {}}});
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(Records(1), one);
  EXPECT_EQ(Records(2), two);
  EXPECT_EQ(DataFiles(), files);
  // Every statement deleted: the deleted data lie beside, each file's whole
  // name + ".old".
  for (uint16_t n : {1, 2}) {
    ResetTaskData(ActiveTask(n)->Complex.get());
    EXPECT_EQ(DataErrorText, "") << n;
    EXPECT_TRUE(Records(n).empty()) << n;
  }
  std::vector<std::string> withOld = files;
  for (const std::string& f : files)
    if (!f.ends_with(".tkd")) withOld.push_back(f + ".old");
  std::sort(withOld.begin(), withOld.end());
  EXPECT_EQ(DataFiles(), withOld);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A user who watches the progress box: every text it was given.
class WatchingUi : public ui::ScriptedUi {
 public:
  void SetBoxText(int box, const std::string& text) override {
    ScriptedUi::SetBoxText(box, text);
    labels.push_back(Cp1250ToUtf8(text));
  }
  std::vector<std::string> labels;
};

// The restore reads the whole backup before it stores anything: the box
// counts the records of each task as it goes, as the backup's box did.
TEST_F(BackupRestore, TheRestoreShowsItsProgressAsTheBackupDoes) {
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  WatchingUi watching;
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText);
  const std::vector<std::string> counts = {"vyk.0712: 1", "vyk.0712: 2", "vyk.0712: 3", "dvo.0712: 1",
                                           "dvo.0712: 2"};
  ASSERT_EQ(watching.labels.size(), counts.size()) << ::testing::PrintToString(watching.labels);
  for (size_t i = 0; i < counts.size(); ++i) {
    std::string padded = counts[i];
    padded.resize(26, ' ');
    EXPECT_EQ(watching.labels[i], padded + " vět.");
  }
  ASSERT_EQ(watching.boxes().size(), 1u);
  const ui::ScriptedBox& box = watching.boxes().begin()->second;
  EXPECT_EQ(Cp1250ToUtf8(box.request.caption), "Průběh importu");
  EXPECT_TRUE(box.request.actionCaption.empty());  // nothing to cancel: nothing is stored until the end
  EXPECT_FALSE(box.open);
}

// Code tables that were never set up (all zeros) would write every byte of
// the backup as 0: the texts go through unchanged instead.
TEST_F(BackupRestore, CodeTablesNeverSetUpLeaveTheTextsAsTheyAre) {
  Fill();
  const auto before = Records(1);
  ImportCodeTable.fill(0);
  ExportCodeTable.fill(0);
  std::string name;
  ASSERT_TRUE(Backup(name)) << Cp1250ToUtf8(ErrorText);
  EXPECT_NE(testkit::ReadWholeFile(name).find("vyk|00000001|1203|"), std::string::npos);
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(Records(1), before);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A task set that links a code list kept as a dBASE table: that task has no
// data complex and takes no part; the others are backed up and restored.
TEST_F(BackupRestore, ATaskWithoutDataComplexTakesNoPart) {
  Fill();
  const auto before1 = Records(1), before2 = Records(2);
  TTaskRec* table = nullptr;
  AppendActiveTask(table);
  table->Name = "cis";
  table->State = kTaskTosk1;
  table->DataKind = kDataDbf;
  table->DataDir = ActiveTask(1)->DataDir;
  ui.Queue(ui::Button::Ok);
  BackupTaskData();
  const std::string folder = ActiveTask(1)->DataDir;
  const std::string name = folder + "ZALOHADAT_0001.000";
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()),
            "Zálohování dat Qvo pro VYK do souboru " + name + " :  H o t o v o")
      << ::testing::PrintToString(ui.Texts());
  ASSERT_TRUE(fs::exists(name));
  const std::string text = testkit::ReadWholeFile(name);
  EXPECT_EQ(text.find("cis"), std::string::npos);
  // A backup that lists the table task as well, and one that does not.
  std::string listing = text;
  listing.insert(listing.find("@ENDSECTION"), "  cis.0\r\n");
  listing += "@SECTION 1 ALL.DATA.cis.0\r\ncis|0001\r\n@ENDSECTION\r\n";
  for (const std::string& backup : {listing, text}) {
    testkit::WriteWholeFile(name, backup);
    AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
    AddTo(2, {{{{"ICO", "10000009"}, {"OBDOBI", "1203"}}, {}}});
    ui.Clear();
    ui.Queue(std::optional<std::string>(name));
    ui.Queue(ui::Button::Ok);
    RestoreTaskData();
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Obnova dat Qvo pro VYK:  H o t o v o")
        << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Records(1), before1);
    EXPECT_EQ(Records(2), before2);
  }
}

// Values the fixed-point texts of the export would change: fractions, line
// breaks, numbers whose fixed form runs past 255 characters, the extremes
// of each float type.
TEST_F(BackupRestore, EveryValueComesBackWhole) {
  Use(1);
  TDataComplex* c = CurrentTask->Complex.get();
  auto at = [&](const char* field) {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    uint8_t* p = FieldInfoByName(c, field, type, number, decimals, length);
    EXPECT_NE(p, nullptr) << field;
    return p;
  };
  struct Values {
    const char* ico;
    double o;
    const char* text;
    float s;
    long double x;
    double r;
  };
  for (const Values& v : {Values{"00000001", 1.0 / 3, "a\r\nb", 0.1f, 1.0L / 3, 2.0 / 3},
                          Values{"00000002", 1e300, "\r\n", FLT_MAX, -1e4000L, 1e38},
                          Values{"00000003", -4.9e-324, "^r|x\n", -1e-45f, 1e-4000L, 1e-38}}) {
    NewRecord(c);
    std::memcpy(at("ICO"), v.ico, 8);
    std::memcpy(at("OBDOBI"), "1203", 4);
    std::memset(at("FC"), ' ', 10);
    std::memcpy(at("FC"), v.text, std::strlen(v.text));
    platform::DoubleToBytes(v.o, at("FO"));
    platform::SingleToBytes(v.s, at("FS"));
    platform::LongDoubleToExtended(v.x, at("FX"));
    ASSERT_TRUE(platform::DoubleToReal48(v.r, at("FR")));
    MarkRecordModified(c);
    PostRecord(c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  CommitComplex(c);
  // The bytes of the values written above, record by record.
  auto values = [&] {
    std::vector<std::string> out;
    Use(1);
    c = CurrentTask->Complex.get();
    for (GoTop(c); !c->AtEnd; GoNext(c)) {
      std::string v;
      for (const auto& [field, size] : std::vector<std::pair<const char*, size_t>>{
               {"ICO", 8}, {"FC", 10}, {"FO", 8}, {"FS", 4}, {"FX", 10}, {"FR", 6}})
        v += testkit::HexOf(at(field), size) + " ";
      out.push_back(v);
    }
    return out;
  };
  const auto before = values();
  ASSERT_EQ(before.size(), 3u);
  std::string name;
  ASSERT_TRUE(Backup(name)) << Cp1250ToUtf8(ErrorText);
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(values(), before);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A backup that holds one statement twice: the data layer refuses the
// second, nothing is stored, and the user is told so.
TEST_F(BackupRestore, ABackupWithAStatementTwiceChangesNothingAndSaysSo) {
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  std::string text = testkit::ReadWholeFile(name);
  const size_t at = text.find("dvo|10000002|");
  ASSERT_NE(at, std::string::npos);
  const std::string line = text.substr(at, text.find("\r\n", at) + 2 - at);
  text.insert(at, line);
  testkit::WriteWholeFile(name, text);
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  const auto held1 = Records(1), held2 = Records(2);
  ui.Clear();
  ui.Queue(std::optional<std::string>(name));
  RestoreTaskData();
  const auto texts = ui.Texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(texts[texts.size() - 2]).rfind("Duplicitní identifikátor věty", 0), 0u)
      << ::testing::PrintToString(texts);
  EXPECT_EQ(Cp1250ToUtf8(texts.back()), "Obnova dat nebyla provedena, data úloh zůstala beze změny !");
  for (const std::string& t : texts) EXPECT_EQ(Cp1250ToUtf8(t).find("protokol"), std::string::npos) << Cp1250ToUtf8(t);
  EXPECT_EQ(Records(1), held1);
  EXPECT_EQ(Records(2), held2);
}


// Every record is converted and held before any is stored: past the bound
// the restore is refused and every task keeps its records.
TEST_F(BackupRestore, ABackupTooLargeToHoldChangesNothing) {
  struct Cap {
    uint64_t saved = ConvertedBytesCap;
    ~Cap() { ConvertedBytesCap = saved; }
  } cap;
  Fill();
  std::string name;
  ASSERT_TRUE(Backup(name));
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  const auto held1 = Records(1), held2 = Records(2);
  ConvertedBytesCap = 2 * (sizeof(std::string) + Records(1).front().size());
  EXPECT_FALSE(RestoreTaskDataFrom(name));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Data souboru jsou příliš rozsáhlá, nelze je převzít !");
  ErrorText.clear();
  DataErrorText.clear();
  EXPECT_EQ(Records(1), held1);
  EXPECT_EQ(Records(2), held2);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A task set with a task P whose data only their .tkd describes (two
// records): P cannot be made current, so its data are neither backed up
// nor emptied by a restore; the user is told, and the other tasks are
// backed up and restored as always.
TEST_F(BackupRestore, ATaskDescribedOnlyByItsTkdIsToldAndTheRestBackedUp) {
  const std::string folder = dir.path() + "p/";
  fs::create_directories(folder);
  testkit::WriteWholeFile(folder + "p.tsk", testkit::TskWriter().Caption("Popis").Item('F', "p").Bytes());
  ASSERT_TRUE(testfix::WriteTkdOnlyData(folder + "p")) << Cp1250ToUtf8(DataErrorText);
  testkit::CheckTask p;  // only its name and period: its files are the ones above
  p.name = "p";
  p.period = "0";
  ASSERT_TRUE(primary.Activate(dir.path(), {&second, &p}));
  ASSERT_EQ(ActiveTaskCount(), 3);
  ASSERT_EQ(ActiveTask(3)->Name, "p");
  Fill();
  {
    TTaskRec* const saved = CurrentTask;
    SetCurrentTask(ActiveTask(3));
    ASSERT_TRUE(testkit::CheckTask::Add(CurrentTask->Complex.get(), {{"KOD", "000001"}, {"NAZEV", "jedna"}}));
    ASSERT_TRUE(testkit::CheckTask::Add(CurrentTask->Complex.get(), {{"KOD", "000002"}, {"NAZEV", "dva"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(CurrentTask->Complex.get()));
    SetCurrentTask(saved);
  }
  const auto before1 = Records(1), before2 = Records(2), beforeP = Records(3);
  ASSERT_EQ(beforeP.size(), 2u);

  ui.Queue(ui::Button::Ok);
  ui.Queue(ui::Button::Ok);
  BackupTaskData();
  const std::string name = ActiveTask(1)->DataDir + "ZALOHADAT_0001.000";
  std::vector<std::string> shown;
  for (const std::string& t : ui.Texts()) shown.push_back(Cp1250ToUtf8(t));
  EXPECT_EQ(shown, (std::vector<std::string>{"Exportováno:", "Data úlohy p nemají popis věty a nebyla zálohována.",
                                             "Zálohování dat Qvo pro VYK do souboru " + name + " :  H o t o v o"}));
  ASSERT_TRUE(fs::exists(name));
  const std::string text = testkit::ReadWholeFile(name);
  EXPECT_NE(text.find("ALL.DATA.vyk.0712"), std::string::npos);
  EXPECT_NE(text.find("ALL.DATA.dvo.0712"), std::string::npos);
  EXPECT_EQ(text.find("  p.0"), std::string::npos);
  EXPECT_EQ(CurrentTask, ActiveTask(1));
  EXPECT_EQ(CurrentTaskNo, 1);

  // The restore brings back the two tasks and leaves P's records alone.
  AddTo(1, {{{{"ICO", "00000009"}, {"OBDOBI", "1203"}}, {}}});
  ui.Clear();
  ui.Queue(std::optional<std::string>(name));
  ui.Queue(ui::Button::Ok);
  RestoreTaskData();
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Obnova dat Qvo pro VYK:  H o t o v o")
      << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Records(1), before1);
  EXPECT_EQ(Records(2), before2);
  EXPECT_EQ(Records(3), beforeP);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// One generated value of one field, written straight into the record, with
// the field's IN flag; Refused: a value the restore could not give back.
struct FieldCase {
  std::string field, label;
  std::string bytes;  // the field's stored form
  char in = '0';
  bool refused = false;
};

std::vector<FieldCase> GeneratedFieldCases() {
  std::vector<FieldCase> out;
  auto special = [](const std::string& label) {
    return label.find("NaN") != std::string::npos || label.find("infinity") != std::string::npos;
  };
  for (const testkit::StoredCase& c : testkit::StoredCases(10)) {
    // NaN and the infinities; the smallest of each integer type lies
    // outside the reader's range, which ends at minus the largest.
    const bool refused = ((c.type == 'O' || c.type == 'S' || c.type == 'X') && special(c.label)) ||
                         ((c.type == 'P' || c.type == 'I') && c.label == "smallest");
    out.push_back({std::string("F") + c.type, c.label, c.bytes, '0', refused});
  }
  uint8_t buf[4];
  for (const auto& [label, day] : {std::pair{"past the last date", MaxDayNum() + 1}, {"before the first date", -2}}) {
    platform::LePutI32(buf, day);
    out.push_back({"FD", label, std::string(reinterpret_cast<const char*>(buf), 4), '0', true});
  }
  auto add = [&](const char* field, const std::string& label, const void* p, size_t n, bool refused) {
    out.push_back({field, label, std::string(static_cast<const char*>(p), n), '0', refused});
  };
  // IN flags of every kind over a value and over an empty text. IN1 over a
  // value comes back as IN0 (the value counts); IN2 over a value is refused.
  for (char in : {'0', '1', '2', '9'})
    for (const char* text : {"hodnota   ", "          "}) {
      add("FC", std::string("IN") + in + " over '" + text + "'", text, 10, in == '2' && text[0] != ' ');
      out.back().in = in;
    }
  return out;
}

// Every generated case comes back byte for byte, or the backup refuses it
// with a Czech text and leaves no file.
TEST_F(BackupRestore, GeneratedValuesComeBackOrTheBackupRefusesThem) {
  Use(1);
  TDataComplex* c = CurrentTask->Complex.get();
  // Puts Cases into the task as its only records, one statement each.
  auto store = [&](const std::vector<const FieldCase*>& cases) {
    Use(1);
    c = CurrentTask->Complex.get();
    for (GoTop(c); !c->AtEnd; GoTop(c)) DeleteCurrentRecord(c);
    int n = 0;
    for (const FieldCase* fc : cases) {
      char type = 0;
      int32_t number = 0;
      uint8_t decimals = 0, length = 0;
      NewRecord(c);
      char ico[16];
      std::snprintf(ico, sizeof ico, "%08d", ++n);
      std::memcpy(FieldInfoByName(c, "ICO", type, number, decimals, length), ico, 8);
      std::memcpy(FieldInfoByName(c, "OBDOBI", type, number, decimals, length), "1203", 4);
      *FieldInfoByName(c, "FB", type, number, decimals, length) = ' ';
      std::memcpy(FieldInfoByName(c, fc->field, type, number, decimals, length), fc->bytes.data(), fc->bytes.size());
      SetValIN(FindField(c, "ICO"), '0');
      SetValIN(FindField(c, "OBDOBI"), '0');
      SetValIN(FindField(c, fc->field), fc->in);
      MarkRecordModified(c);
      PostRecord(c);
      ASSERT_TRUE(DataErrorText.empty()) << fc->field << " " << fc->label << ": " << Cp1250ToUtf8(DataErrorText);
    }
    CommitComplex(c);
  };
  std::vector<const FieldCase*> carried, refused;
  const auto cases = GeneratedFieldCases();
  for (const FieldCase& fc : cases) (fc.refused ? refused : carried).push_back(&fc);
  store(carried);
  auto before = Records(1);
  ASSERT_EQ(before.size(), carried.size());
  std::string name;
  ASSERT_TRUE(Backup(name)) << Cp1250ToUtf8(ErrorText);
  AddTo(1, {{{{"ICO", "99999999"}, {"OBDOBI", "1203"}}, {}}});
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  const auto after = Records(1);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (carried[i]->in == '1' && carried[i]->bytes[0] != ' ') {
      const size_t at = before[i].size() - size_t(c->Fields->Count()) + size_t(FindField(c, "FC")) - 1;
      ASSERT_EQ(before[i][at], '1');
      before[i][at] = '0';
    }
    EXPECT_EQ(testkit::HexOf(after[i]), testkit::HexOf(before[i])) << carried[i]->field << " " << carried[i]->label;
  }
  for (const FieldCase* fc : refused) {
    SCOPED_TRACE(fc->field + " " + fc->label);
    store({fc});
    ErrorText.clear();
    name = BackupFileName(ActiveTask(1)->DataDir);
    bool cancelled = false;
    EXPECT_FALSE(WriteBackupFile(name, false, cancelled));
    EXPECT_FALSE(fs::exists(name));
    EXPECT_NE(Cp1250ToUtf8(ErrorText).find("Pole " + fc->field + " 1. věty úlohy vyk má "), std::string::npos)
        << Cp1250ToUtf8(ErrorText);
    ErrorText.clear();
  }
  // Nothing but the backups themselves is left in the folder.
  for (const auto& entry : fs::directory_iterator(ActiveTask(1)->DataDir))
    EXPECT_EQ(entry.path().filename().string().find(".zaloha-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// Random stores of both tasks, backed up, changed at random (records added,
// deleted, edited), backed up again and restored in any order: each restore
// gives back exactly the records the store held when its backup was made,
// the model being those records. QVO_SEQ_COUNT sets the number of rounds.
TEST_F(BackupRestore, RandomChangesBetweenBackupsAreUndoneByTheirRestores) {
  std::mt19937 rng(71);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  std::set<std::string> used[3];
  auto change = [&](uint16_t n) {
    const int kind = used[n].empty() ? 0 : pick(3);
    if (kind == 0) {
      std::string ico;
      do ico = std::to_string(10000000 + pick(90000000)); while (!used[n].insert(ico).second);
      static const char* texts[] = {"", "a|b", "^^", "č ř", "x"};
      Rec r{{{"ICO", ico}, {"OBDOBI", "1203"}}, {}};
      if (n == 1) {
        r.values.push_back({"FC", texts[pick(5)]});
        r.values.push_back({"FI", pick(3) ? std::to_string(pick(2000000) - 1000000) : "<empty>"});
      }
      AddTo(n, {r});
      return;
    }
    // The k-th record in key order, deleted or given another text.
    Use(n);
    TDataComplex* c = CurrentTask->Complex.get();
    GoTop(c);
    for (int k = pick(int(used[n].size())); k > 0 && !c->AtEnd; --k) GoNext(c);
    ASSERT_FALSE(c->AtEnd);
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    uint8_t* ico = FieldInfoByName(c, "ICO", type, number, decimals, length);
    const std::string key(reinterpret_cast<const char*>(ico), 8);
    if (kind == 1) {
      DeleteCurrentRecord(c);
      used[n].erase(key);
    } else {
      uint8_t* text = FieldInfoByName(c, n == 1 ? "FC" : "IKV", type, number, decimals, length);
      ASSERT_NE(text, nullptr);
      text[0] = uint8_t('a' + pick(26));
      // Marked filled, as the editor marks a value typed.
      SetValIN(FindField(c, n == 1 ? "FC" : "IKV"), '0');
      MarkRecordModified(c);
      PostRecord(c);
    }
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    CommitComplex(c);
    Use(1);
  };
  struct Saved {
    std::string file;
    std::vector<std::string> records[3];
    std::set<std::string> used[3];
  };
  std::vector<Saved> backups;
  const int rounds = testkit::SequenceCount(60);
  for (int round = 0; round < rounds; ++round) {
    for (int k = pick(8); k > 0; --k) ASSERT_NO_FATAL_FAILURE(change(uint16_t(1 + pick(2))));
    if (backups.empty() || pick(2)) {
      Saved s;
      ASSERT_TRUE(Backup(s.file)) << Cp1250ToUtf8(ErrorText);
      for (uint16_t n : {1, 2}) s.records[n] = Records(n), s.used[n] = used[n];
      backups.push_back(s);
    } else {
      const Saved& s = backups[size_t(pick(int(backups.size())))];
      ASSERT_TRUE(RestoreTaskDataFrom(s.file)) << round << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
      for (uint16_t n : {1, 2}) {
        ASSERT_EQ(Records(n), s.records[n]) << "round " << round << ", task " << n << ", " << s.file;
        used[n] = s.used[n];
      }
    }
  }
}

}  // namespace
}  // namespace qvo
namespace qvo {
namespace {

// A B field a new statement leaves as a zero byte is not filled (IN1); the
// restore gives it back so, not as a value the user entered.
TEST_F(BackupRestore, AnUnfilledBooleanFieldKeepsItsFlag) {
  AddTo(1, {{{{"ICO", "12345678"}, {"OBDOBI", "1203"}, {"FC", "x"}}, {}}});
  const auto before = Records(1);
  ASSERT_EQ(before.size(), 1u);
  std::string name;
  ASSERT_TRUE(Backup(name)) << Cp1250ToUtf8(ErrorText);
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(testkit::HexOf(Records(1)[0]), testkit::HexOf(before[0]));
}


// A B field cleared (byte 0, as clearing leaves it) holds no value, nor does
// a date left empty (the day number the readers store for no date): the
// backup takes their IN2 and the restore gives the record back as it was.
TEST_F(BackupRestore, FieldsWithoutAValueTakeIn2) {
  AddTo(1, {{{{"ICO", "12345678"}, {"OBDOBI", "1203"}, {"FC", "x"}}, {}}});
  Use(1);
  TDataComplex* c = CurrentTask->Complex.get();
  GoTop(c);
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  *FieldInfoByName(c, "FB", type, number, decimals, length) = 0;
  SetValIN(FindField(c, "FB"), '2');
  platform::LePutI32(FieldInfoByName(c, "FD", type, number, decimals, length), kNoDate);
  SetValIN(FindField(c, "FD"), '2');
  MarkRecordModified(c);
  PostRecord(c);
  CommitComplex(c);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  const auto before = Records(1);
  std::string name;
  ASSERT_TRUE(Backup(name)) << Cp1250ToUtf8(ErrorText);
  ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(testkit::HexOf(Records(1)[0]), testkit::HexOf(before[0]));
}

// A damaged IN flag refuses the backup with its own text, naming the
// field, and with no other box before it.
TEST_F(BackupRestore, ADamagedInFlagRefusesTheBackupInOneText) {
  AddTo(1, {{{{"ICO", "12345678"}, {"OBDOBI", "1203"}, {"FC", "x"}}, {}}});
  Use(1);
  TDataComplex* c = CurrentTask->Complex.get();
  GoTop(c);
  *GetAdrIN(FindField(c, "FC")) = 'x';
  MarkRecordModified(c);
  PostRecord(c);
  CommitComplex(c);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  ui.Clear();
  std::string name;
  EXPECT_FALSE(Backup(name));
  EXPECT_EQ(ErrorText, Cz("Pole FC 1. věty úlohy vyk má nepřípustný příznak IN (78h), který by obnova nevrátila beze "
                          "změny. Záloha nebyla provedena !"));
  // The progress box alone was shown.
  for (const std::string& t : ui.Texts()) EXPECT_EQ(t.find("GetValIN"), std::string::npos) << Cp1250ToUtf8(t);
  EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace
}  // namespace qvo
