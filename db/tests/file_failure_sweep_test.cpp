// Every multi-step operation of the data layer run with its k-th file call
// failing, for every k until the operation completes without reaching k:
// one text says what failed, no descriptor or temporary file is left, the
// data are as before or as after, and the next opening works.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "platform/scripted_ui.h"
#include "testkit/hex.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using testfix::Field;

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> out;
  if (folder.empty()) return out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.insert(e->d_name);
    ::closedir(d);
  }
  return out;
}

class FileFailureSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ASSERT_TRUE(testfix::ResetRecordLayerWorld());
    RestructureRequested = false;
    base = dir.path() + "vyk";
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 20, 10)};
    keys.Keys[0].Description = "KOD";
    keys.Count = 1;
    ParseKeyDescriptions(keys, fields, "x");
    newFields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 20, 10), Field("NOVE", 'C', 4, 30)};
    newKeys.Keys[0].Description = "KOD";
    newKeys.Count = 1;
    ParseKeyDescriptions(newKeys, newFields, "x");
  }
  void TearDown() override {
    RestructStageHook = nullptr;
    testfix::ResetRecordLayerWorld();
    ResetFailureState();
  }

  // A complex of Count records in the given kind (tk3 or tk2).
  void MakeComplex(int count, const std::string& kind = "tk3") {
    for (const char* e : {".tk3", ".tk2", ".tkx", ".tkd", ".ur1", ".ur2", ".1md", ".2md", ".msg", ".dia"})
      std::remove((base + e).c_str());
    for (const char* e : {".tk3", ".tk2", ".tkx", ".tkd", ".sav", ".own"})
      std::remove((dir.path() + "restruct" + e).c_str());
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    if (kind == "tk2") ASSERT_TRUE(testfix::CreateEmptyTk2Complex(base, keys, fields));
    TDataComplex c;
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    for (int i = 1; i <= count; ++i) AddRecord(c, i);
    ASSERT_TRUE(Close(c)) << Cp1250ToUtf8(DataErrorText);
  }
  static void AddRecord(TDataComplex& c, int i) {
    NewRecord(&c);
    char kod[8];
    std::snprintf(kod, sizeof kod, "K%05d", i);
    std::memcpy(c.Buffer + 4, kod, 6);
    std::memcpy(c.Buffer + 10, ("Novak " + std::to_string(i)).c_str(), 7);
    if (c.IsTk3()) std::memset(c.Buffer + 30, '0', 2);  // both fields filled
    c.State = kRecNewModified;
    PostRecord(&c);
    CommitComplex(&c);
  }
  // The live records in key order, opened by their own description (the
  // old records put back when an interrupted restructuring asks); "!" and
  // the text when the opening fails.
  std::string Dump() {
    ui.Queue(ui::YesNoAnswer::Yes);
    TDataComplex c;
    if (!testfix::OpenFreshComplex(c, base)) {
      Close(c);
      const std::string text = "!" + Cp1250ToUtf8(DataErrorText);
      DataErrorText.clear();
      ui.Clear();
      return text;
    }
    std::string out;
    SelectKeyAfterWrite(&c, 1);
    for (GoTop(&c); DataErrorText.empty() && !c.AtEnd; GoNext(&c))
      out += std::string(reinterpret_cast<const char*>(c.Buffer), size_t(c.RecordLength())) + "|";
    if (!DataErrorText.empty()) out += "!" + Cp1250ToUtf8(DataErrorText);
    DataErrorText.clear();
    if (!Close(c)) out += "!" + Cp1250ToUtf8(DataErrorText);
    DataErrorText.clear();
    ui.Clear();
    return out;
  }
  // Texts the user met: message boxes, and a failure text left to show.
  int TextsMet(const std::string& left) const {
    int n = 0;
    for (const ui::Shown& s : ui.shown()) n += s.kind == ui::Shown::Message;
    return n + (!left.empty() && !IsShownText(left));
  }

  std::string AllTexts() const {
    std::string out;
    for (const std::string& t : ui.Texts()) out += t + " | ";
    return out;
  }

  struct TOp {
    const char* name;
    std::function<void()> prepare;  // the start state, no failure armed
    std::function<bool()> run;      // true when it reports success
  };
  // Runs Op once cleanly and then with each of its file calls failing;
  // returns the number of failure points run.
  long Sweep(const TOp& op) {
    SCOPED_TRACE(op.name);
    // The start state is made once and copied back before every run.
    op.prepare();
    const std::set<std::string> filesBefore = FilesIn(dir.path());
    std::vector<std::pair<std::string, std::string>> start;
    for (const std::string& f : filesBefore) start.emplace_back(f, testkit::ReadWholeFile(dir.path() + f));
    auto restore = [&] {
      // A fresh engine: files replaced under it are not the ones it cached.
      testfix::ResetRecordLayerWorld();
      for (const std::string& f : FilesIn(dir.path())) std::remove((dir.path() + f).c_str());
      for (const auto& [name, bytes] : start) testkit::WriteWholeFile(dir.path() + name, bytes);
    };
    const std::string before = Dump();
    restore();
    long calls = 0;
    {
      platform::FailFileCall count(0, EIO);
      ui.Clear();
      EXPECT_TRUE(op.run()) << Cp1250ToUtf8(DataErrorText);
      EXPECT_EQ(TextsMet(DataErrorText), 0) << Cp1250ToUtf8(AllTexts());
      calls = count.Calls();
    }
    DataErrorText.clear();
    const std::string after = Dump();
    std::set<std::string> allowed = FilesIn(dir.path());
    allowed.insert(filesBefore.begin(), filesBefore.end());
    long k = 1;
    for (;; ++k) {
      SCOPED_TRACE(testing::Message() << "file call " << k << " of " << calls);
      restore();
      ui.Clear();
      ResetFailureState();
      const int fds = OpenDescriptors();
      bool ok = false, fired = false;
      {
        platform::FailFileCall failing(k, EIO);
        ok = op.run();
        fired = failing.Fired();
      }
      const std::string left = DataErrorText;
      const int texts = TextsMet(left);
      if (fired) {
        if (ok)
          EXPECT_LE(texts, 1) << Cp1250ToUtf8(left) << " / " << Cp1250ToUtf8(AllTexts());
        else
          EXPECT_EQ(texts, 1) << Cp1250ToUtf8(left) << " / " << Cp1250ToUtf8(AllTexts());
        for (const ui::Shown& m : ui.shown())
          if (m.kind == ui::Shown::Message) EXPECT_FALSE(m.text.empty());
      }
      EXPECT_EQ(OpenDescriptors(), fds);
      ResetFailureState();
      ui.Clear();
      const std::string now = Dump();
      EXPECT_TRUE(now == before || now == after) << testkit::HexOf(now.substr(0, 80));
      EXPECT_EQ(now.find('!'), std::string::npos) << now;
      for (const std::string& f : FilesIn(dir.path())) EXPECT_TRUE(allowed.count(f)) << f;
      // A temporary file whose removal was the failing call may stay: the
      // private folder goes with the process. Nothing else stays.
      const std::set<std::string> temps = FilesIn(platform::PrivateTempDir());
      EXPECT_LE(temps.size(), 1u);
      for (const std::string& t : temps) std::remove((platform::PrivateTempDir() + t).c_str());
      EXPECT_TRUE(OpenComplexes.empty());
      if (!fired || HasFailure()) break;
    }
    return k;
  }

  // Closes C as the task layer does (it leaves the open complexes), keeping
  // an earlier failure's text; true when no text is left.
  static bool Close(TDataComplex& c) {
    const std::string text = DataErrorText;
    DataErrorText.clear();
    if (c.FileBlock) CloseDataComplex(&c);
    OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), &c), OpenComplexes.end());
    if (!text.empty()) DataErrorText = text;
    return DataErrorText.empty();
  }
  bool OpenAndClose() {
    TDataComplex c;
    testfix::OpenFreshComplex(c, base);
    return Close(c);
  }
  // The task's opening with the answers of a global restructuring.
  bool RestructureAsTask() {
    testfix::InstallTaskTables(&newFields, &newKeys);
    ui.Queue(4);
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(0);
    TDataComplex c;
    InitComplexHandle(&c);
    OpenDataComplex(&c, base + ";", false, "", "", true);
    const bool ok = DataErrorText.empty() && c.FileBlock;
    const bool closed = Close(c);
    // The next action is another task's: the ports go back to the plain ones.
    TOpenComplexPort plain;
    plain.HasCurrentTask = [] { return true; };
    OpenComplexPort() = plain;
    return ok && closed;
  }

  // The sweep syncs thousands of times: in memory where the machine has a
  // RAM folder, so that the disk's speed does not decide the test's time.
  struct TSweepDir {
    TSweepDir() {
      char tmpl[] = "/dev/shm/qvosweep-XXXXXX";
      if (::mkdtemp(tmpl)) path_ = std::string(tmpl) + "/";
    }
    ~TSweepDir() {
      if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_.empty() ? fallback.path() : path_; }
    std::string path_;
    testkit::TempDir fallback;
  } dir;
  ui::ScriptedUi ui;
  std::string base;
  TDbFieldTable fields, newFields;
  TKeyTable keys, newKeys;
};

TEST_F(FileFailureSweep, EveryStepOfTheDataOperations) {
  const TOp ops[] = {
      {"create",
       [&] {
         MakeComplex(0);
         std::remove((base + ".tk3").c_str());
         std::remove((base + ".tkx").c_str());
       },
       [&] { return OpenAndClose(); }},
      {"open with a lost index",
       [&] {
         MakeComplex(5);
         std::remove((base + ".tkx").c_str());
       },
       [&] { return OpenAndClose(); }},
      {"open after an unclean end",
       [&] {
         MakeComplex(5);
         std::string data = testkit::ReadWholeFile(base + ".tk3");
         data[20] = 1;
         testkit::WriteWholeFile(base + ".tk3", data);
       },
       [&] { return OpenAndClose(); }},
      {"save a record",
       [&] { MakeComplex(5); },
       [&] {
         TDataComplex c;
         if (!testfix::OpenFreshComplex(c, base)) return Close(c);
         AddRecord(c, 6);
         return Close(c);
       }},
      {"delete a record",
       [&] { MakeComplex(5); },
       [&] {
         TDataComplex c;
         if (!testfix::OpenFreshComplex(c, base)) return Close(c);
         GotoRec(&c, 3);
         if (DataErrorText.empty()) MarkForDeletion(&c);
         if (DataErrorText.empty()) CommitComplex(&c);
         return Close(c);
       }},
      {"restructure", [&] { MakeComplex(5); }, [&] { return RestructureAsTask(); }},
      {"restructure TK2", [&] { MakeComplex(5, "tk2"); }, [&] { return RestructureAsTask(); }},
  };
  for (const TOp& op : ops) {
    const long points = Sweep(op);
    std::printf("%s: %ld failure points\n", op.name, points);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace qvo
