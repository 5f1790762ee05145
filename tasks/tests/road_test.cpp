/*
 * Takes a small package of two tasks, a and b, from the task register to records on disk and back,
 * in this process and through the separate road tool. The fixture writes the package; Install
 * activates both tasks as one set once the register has been built, and the tests then work on a
 * task's data complex: new record, fields, post, commit. UninstallTasks closes the set, after
 * which pointers taken from it are dead and no descriptor below the package folder may remain. A
 * second installation on the same files shows what was really stored.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "db/fileops.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "platform/cp1250.h"
#include "tasks/activate.h"
#include "tasks/editordef.h"
#include "tasks/fieldaccess.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/statrecords.h"
#include "tasks/structure.h"
#include "tasks/tests/task_data_fixture.h"
#include "tasks/tests/taskreg_fixture.h"
#include "testkit/process.h"
#include "testkit/road_package.h"

namespace qvo {
namespace {

// Files below Folder this process holds open.
int OpenFilesUnder(const std::string& folder) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) {
    char target[4096];
    // readlink writes no terminator, so one byte is kept for it. The entries . and .. are not
    // links and fail here, which skips them.
    const ssize_t len = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    target[len] = 0;
    // This is a prefix match: Folder has to end in a slash, or a neighbour whose name merely
    // begins the same would count too.
    n += std::strncmp(target, folder.c_str(), folder.size()) == 0;
  }
  closedir(d);
  return n;
}

// Paths of the files below Folder whose names end in Ext.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& ext) {
  std::vector<std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& f) {
    DIR* d = opendir(f.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = f + "/" + name;
      struct stat st{};
      if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        walk(path);
      else if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        out.push_back(path);
    }
    closedir(d);
  };
  // walk puts its own slash between folder and name, so the closing one is cut off here; Folder
  // must not be empty.
  walk(folder.substr(0, folder.size() - 1));
  // readdir gives no fixed order. Sorted, the .tk3 and .tkx lists run in parallel, which the
  // checker loop relies on when it pairs them by position.
  std::sort(out.begin(), out.end());
  return out;
}

class Road : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    TaskAbort = 0;
    testkit::WriteRoadPackage(tree.base());
  }
  void TearDown() override {
    PackageFixture::TearDown();
    FindRecordDescriptionHook = nullptr;
    TaskFieldTextHook = nullptr;
  }
  bool Install() {
    const std::vector<std::string> list = {"a.0712", "b.0712"};
    const uint8_t r = InstallTaskList(&list);
    EXPECT_EQ(r, 1) << Cp1250ToUtf8(ErrorText) << " / " << Cp1250ToUtf8(DataErrorText);
    return r == 1;
  }
  // Pads the value with blanks to the field's length, because PutComplexFieldValue gets a pointer
  // without a size; a longer value is cut. Fields are numbered from 1, hence m - 1. A failed
  // assertion leaves just Put, and the calling test goes on.
  static void Put(TDataComplex* c, const char* name, const std::string& v) {
    const int32_t m = FindComplexField(c, name);
    ASSERT_GT(m, 0) << name;
    std::string b = v;
    b.resize(c->Fields->Fields[size_t(m - 1)].Length, ' ');
    ASSERT_TRUE(PutComplexFieldValue(c, m, reinterpret_cast<const uint8_t*>(b.data())));
  }
};

TEST_F(Road, FromTheRegisterToARecordAndBackAgain) {
  BuildTaskRegister();
  ASSERT_EQ(TaskRegister.size(), 2u);
  EXPECT_EQ(TaskRegister[0].Name, "a");
  EXPECT_EQ(TaskRegister[1].Name, "b");
  ASSERT_TRUE(Install());
  ASSERT_EQ(ActiveTaskCount(), 2);
  TTaskRec* a = ActiveTask(1);
  TTaskRec* b = ActiveTask(2);
  ASSERT_EQ(CurrentTask, a);
  ASSERT_TRUE(a->Complex && a->Complex->FileBlock);
  ASSERT_TRUE(b->Complex && b->Complex->FileBlock);
  // Each complex was created: data, index and its record description.
  EXPECT_EQ(FilesEndingIn(tree.base(), ".tk3").size(), 2u);
  EXPECT_EQ(FilesEndingIn(tree.base(), ".tkx").size(), 2u);
  EXPECT_EQ(FilesEndingIn(tree.base(), ".tkd").size(), 2u);

  // A record added to A reads back equal.
  TDataComplex* c = a->Complex.get();
  NewRecord(c);
  Put(c, "OBDOBI", "0712");
  Put(c, "ICO", "12345678");
  Put(c, "NAZEV", "Firma");
  // The buffer changes with the position, so its bytes are copied before posting; GoTop has to
  // bring the same ones back.
  const std::vector<uint8_t> written(c->Buffer, c->Buffer + c->BufferLength);
  PostRecord(c);
  CommitComplex(c);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  const int32_t rec = c->RecNo;
  ASSERT_EQ(RecCount(c), 1);
  GoTop(c);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), c->Buffer));

  // The position survives a switch to B and back.
  const uint8_t key = c->KeyNo;
  // The position is saved while a is still current and restored once a is current again; record
  // and key number must both be back.
  ASSERT_TRUE(SaveTaskPosition());
  ASSERT_TRUE(SwitchToTask(2));
  EXPECT_EQ(CurrentTask, b);
  ASSERT_TRUE(SwitchToTask(1));
  RestoreTaskPosition();
  EXPECT_EQ(CurrentTask, a);
  EXPECT_EQ(a->Complex->RecNo, rec);
  EXPECT_EQ(a->Complex->KeyNo, key);

  // The editor definition walks A's fields.
  std::vector<std::string> labels;
  int pos = 0;
  TEditorDefItem item;
  // pos starts at 0 and is 0 again after the last item, so it is pos that ends the loop.
  for (NextEditorDefItem(*a, pos, item); pos != 0; NextEditorDefItem(*a, pos, item)) labels.push_back(item.Label);
  EXPECT_EQ(labels, (std::vector<std::string>{"OBDOBI", "ICO", "NAZEV", "01RADEK", "01POPIS", "02RADEK", "02POPIS",
                                              "POZN"}));

  const std::vector<std::string> data = FilesEndingIn(tree.base(), ".tk3");
  const std::vector<std::string> index = FilesEndingIn(tree.base(), ".tkx");
  UninstallTasks(true, true);
  EXPECT_EQ(ActiveTaskCount(), 0);
  EXPECT_EQ(OpenFilesUnder(tree.base()), 0);
  // The independent checker finds both complexes sound.
  const std::string checker = testkit::ReadWholeFile(std::string(QVO_SOURCE_DIR) + "/db/tests/tkcheck.py");
  for (size_t i = 0; i < data.size(); ++i) {
    std::string out;
    EXPECT_EQ(testkit::RunPython(checker, {data[i], index[i]}, &out), 0) << out;
    EXPECT_NE(out.find("OK"), std::string::npos) << out;
  }

  // A second run opens what is there and finds the record by its identifier.
  const std::string indexBytes = testkit::ReadWholeFile(index[0]);
  BuildTaskRegister();
  ASSERT_TRUE(Install());
  a = ActiveTask(1);
  EXPECT_EQ(RecCount(a->Complex.get()), 1);
  EXPECT_EQ(FindStatementRecord(a, {"0712", "12345678"}), rec);
  UninstallTasks(true, true);
  EXPECT_EQ(testkit::ReadWholeFile(index[0]), indexBytes);
  EXPECT_EQ(OpenFilesUnder(tree.base()), 0);
}

// Leaving a task set whose pending record cannot be written (a full or
// failing disk) loses that change with one message; choosing a task set
// again in the same run opens the same data as before the change.
TEST_F(Road, AnUnwritableRecordOnLeavingDoesNotStopTheNextTaskSet) {
  BuildTaskRegister();
  ASSERT_TRUE(Install());
  TDataComplex* c = ActiveTask(1)->Complex.get();
  NewRecord(c);
  Put(c, "OBDOBI", "0712");
  Put(c, "ICO", "12345678");
  Put(c, "NAZEV", "Firma");
  PostRecord(c);
  CommitComplex(c);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  const int32_t rec = c->RecNo;
  GoTop(c);
  // No post or commit follows, so the change is still pending when the set is uninstalled.
  Put(c, "NAZEV", "Jina");
  ASSERT_EQ(c->State, kRecModified);
  ui.Clear();
  PosixFileOps disk;
  FaultFileOps faults(&disk);
  faults.FailAt(FaultFileOps::kWrite, 1, EIO, true);
  SetFileOps(&faults);
  UninstallTasks(true, true);
  // Writing must work again for the second installation, and the pointer must not outlast the
  // local it refers to.
  SetFileOps(nullptr);
  // If no write had been attempted, the checks below would say nothing about a failing disk.
  ASSERT_TRUE(faults.Triggered());
  EXPECT_EQ(ActiveTaskCount(), 0);
  ASSERT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
  EXPECT_NE(Boxes()[0].find("Přístup není možný."), std::string::npos) << Boxes()[0];
  EXPECT_EQ(OpenFilesUnder(tree.base()), 0);

  BuildTaskRegister();
  ASSERT_TRUE(Install());
  ASSERT_EQ(ActiveTaskCount(), 2);
  TTaskRec* a = ActiveTask(1);
  EXPECT_EQ(CurrentTask, a);
  // The complex c pointed to went with the first set, so the pointer is fetched again.
  c = a->Complex.get();
  ASSERT_TRUE(c && c->FileBlock);
  EXPECT_EQ(RecCount(c), 1);
  EXPECT_EQ(FindStatementRecord(a, {"0712", "12345678"}), rec);
  GoTop(c);
  char type = 0;
  std::string name;
  int32_t offset = 0;
  uint8_t decimals = 0, length = 0;
  const uint8_t* nazev = GetComplexField(c, FindComplexField(c, "NAZEV"), type, name, offset, decimals, length);
  ASSERT_TRUE(nazev);
  // The field is padded with blanks and has no terminator, so exactly the five characters of the
  // name are compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(nazev), 5), "Firma");  // the lost change is not there
  // The new set works: a change made now is written.
  Put(c, "NAZEV", "Nova");
  PostRecord(c);
  CommitComplex(c);
  EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  UninstallTasks(true, true);
  EXPECT_EQ(OpenFilesUnder(tree.base()), 0);
}

TEST_F(Road, TheRoadToolWalksAnyPackage) {
  std::string out;
  // The tool runs as its own process, so the files are what links one walk to the next. Expected
  // texts without a line end check just the start of a line.
  ASSERT_EQ(testkit::RunProcess({QVO_TASK_ROAD, tree.base(), "a", "0712"}, &out), 0) << out;
  for (const char* line : {"REG a a Výkaz A\n", "REG b b Číselník B\n", "FIELD OBDOBI C 4 4\n", "FIELD ICO C 8 8\n",
                           "FIELD 02POPIS C ", "EDITOR POZN 8\n", "RECORD 1 equal count=1\n", "OPEN 0\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_NE(out.find("TASK a state="), std::string::npos) << out;
  // A second walk opens the complex the first one created and adds another
  // record; another task of the package.
  ASSERT_EQ(testkit::RunProcess({QVO_TASK_ROAD, tree.base(), "a", "0712"}, &out), 0) << out;
  // Number 2 with a count of 2 shows that the first walk's record was stored and kept.
  EXPECT_NE(out.find("RECORD 2 equal count=2\n"), std::string::npos) << out;
  ASSERT_EQ(testkit::RunProcess({QVO_TASK_ROAD, tree.base(), "b", "0712"}, &out), 0) << out;
  EXPECT_NE(out.find("FIELD POCET I 52 10\n"), std::string::npos) << out;
  // Task b has a complex of its own, not yet filled by the walks through a, so its count starts at
  // 1.
  EXPECT_NE(out.find("RECORD 1 equal count=1\n"), std::string::npos) << out;
  // An unknown task: status 1 and the text.
  EXPECT_EQ(testkit::RunProcess({QVO_TASK_ROAD, tree.base(), "x", "0712"}, &out), 1);
  EXPECT_NE(out.find("CHYBA Úloha x nebyla nalezena."), std::string::npos) << out;
}

}  // namespace
}  // namespace qvo
