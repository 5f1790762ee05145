#include <gtest/gtest.h>

#include <cstdio>

#include "common/crc.h"
#include "common/helpline.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "tasks/activate.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/links.h"
#include "tasks/module.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/tests/taskreg_fixture.h"
#include "testkit/module_builder.h"
#include "testkit/tlb_builder.h"

namespace qvo {
namespace {

using testkit::TaskModuleBuilder;
using testkit::TlbBuilder;
using testkit::TskWriter;

// A package as it lies on disk: tasks A and B, each with its definition, the
// text of its record description and a library with both module kinds. A's
// relation item reads NAZEV of B by A's ICO.
class PackageLinks : public TaskTreeFixture {
 protected:
  void SetUp() override {
    TaskTreeFixture::SetUp();
    ASSERT_TRUE(testfix::ResetRecordLayerWorld());
    InstallRecordTaskPort();
    ResetActivationState();
    ValidityDate.clear();
  }
  void TearDown() override {
    UninstallTasks(true, true);
    ResetActivationState();
    RecordTaskPort() = TRecordTaskPort();
    OpenComplexPort() = TOpenComplexPort();
    ResetOpenComplexState();
    BTResetEngineState();
    TaskTreeFixture::TearDown();
  }

  // Writes Name's definition and description text and returns the module's
  // header values that identify that text.
  void Describe(const std::string& name, TaskModuleBuilder& m) {
    tree.AddTask(name, name, TskWriter().Caption("Úloha " + name).Item('D', name + ".ssd," + name).Item('F', name));
    const std::string head = "*" + name + ";\r\n";
    const std::string body = "popis vety\r\n||||\r\nradek\r\n||||";
    const std::string text = "uvod\r\n" + head + body + "\r\n";
    tree.AddFile(name, name + ".ssd", text);
    m.moduleName = name;
    m.ssdStart = 6;
    m.ssdLength = int32_t(head.size() + body.size());
    m.ssdText = testkit::ModuleCrc16(text.substr(6, size_t(m.ssdLength)));
    m.ssdTextLen = m.ssdLength;
  }

  void Library(const std::string& name, const TaskModuleBuilder& m) {
    TlbBuilder lib;
    lib.Add(4, 9, "." + name, m.Member(9));
    lib.Add(4, 8, "." + name, m.Member(8));
    lib.Write(tree.base() + name + "/" + name + ".tlb");
  }
};

TEST_F(PackageLinks, InstallingATaskSetBindsAndRefreshesItsLinks) {
  TaskModuleBuilder b;
  b.description.Field("KOD", 'C', 4).Field("NAZEV", 'C', 10);
  b.keys.push_back({"KOD", 4, 0});
  Describe("b", b);
  Library("b", b);

  TaskModuleBuilder a;
  a.description.Field("ICO", 'C', 4);
  a.description.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 10, 0, 2);
  a.keys.push_back({"ICO", 4, 0});
  Describe("a", a);
  a.linkedTable = {{"b", -32768, 0}};
  a.linkedList = {1};
  a.identItems = {{b.ssdText, b.ssdTextLen}, {0, 0}};
  a.recordPatches.push_back({3, 20, std::string("\x02\x00", 2)});  // reads NAZEV, field 2 of B
  Library("a", a);
  BuildTaskRegister();
  ASSERT_EQ(TaskRegister.size(), 2u);

  const std::vector<std::string> list = {"a.0", "b.0"};
  ASSERT_EQ(InstallTaskList(&list), 1) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  ASSERT_EQ(ActiveTaskCount(), 2);
  TTaskRec* ta = ActiveTask(1);
  TTaskRec* tb = ActiveTask(2);
  EXPECT_EQ(CurrentTask, ta);
  // A set of one period: both tasks may be reduced and stay loaded for good.
  EXPECT_EQ(ta->State, kTaskMaximized);
  EXPECT_EQ(tb->State, kTaskMaximized);
  EXPECT_EQ(tb->Maximized, 1);
  EXPECT_EQ(ta->Ready + tb->Ready, 2);
  EXPECT_EQ(ta->SsdFromText, 1);
  EXPECT_EQ(ta->IndexDefCount, 1);
  ASSERT_TRUE(tb->Complex);
  EXPECT_EQ(ta->Descr.Binding(3).LinkComplex, tb->Complex.get());
  EXPECT_EQ(ta->Descr.Binding(3).IndexNo, 1);

  // B gets two records; A reads them as it moves.
  SetCurrentTask(tb);
  TDataComplex* c = tb->Complex.get();
  for (const char* row : {"0001jedna     ", "0002dva       "}) {
    NewRecord(c);
    ASSERT_TRUE(PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>(row)));
    ASSERT_TRUE(PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(row + 4)));
  }
  PostRecord(c);
  CommitComplex(c);
  ASSERT_EQ(RecCount(c), 2);
  SetCurrentTask(ta);
  auto nazev = [&] { return std::string(ta->RelBuffer.begin(), ta->RelBuffer.begin() + 10); };
  std::copy_n("0002", 4, ta->RecordBuffer.begin() + 4);
  RefreshLinkedData(true);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(nazev(), "dva       ");
  std::copy_n("0003", 4, ta->RecordBuffer.begin() + 4);
  RefreshLinkedData(true);
  EXPECT_EQ(nazev(), "?         ");

  UninstallTasks(true, true);
  EXPECT_EQ(ActiveTaskCount(), 0);
}

}  // namespace
}  // namespace qvo
