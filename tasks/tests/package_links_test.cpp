#include <gtest/gtest.h>

#include "platform/textname.h"

#include <cstdio>

#include "common/crc.h"
#include "common/helpline.h"
#include "db/recordlayer.h"
#include "db/descr.h"
#include "db/opencomplex.h"
#include "db/tests/field_fixture.h"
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
#include "tasks/tests/task_data_fixture.h"
#include "tasks/tests/taskreg_fixture.h"
#include "db/dbfcursor.h"
#include "testkit/process.h"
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
class PackageLinks : public PackageFixture {
 protected:
  // Writes Name's definition and description text and returns the module's
  // header values that identify that text.
  // The task lies in folder Folder (Name's own when empty) and keeps its
  // data under the name Data (its own name when empty).
  void Describe(const std::string& name, TaskModuleBuilder& m, const std::string& folder = "",
                const std::string& data = "") {
    const std::string dir = folder.empty() ? name : folder;
    tree.AddTask(dir, name,
                 TskWriter().Caption("Úloha " + name).Item('D', name + ".ssd," + name).Item('F', data.empty() ? name : data));
    const std::string head = "*" + name + ";\r\n";
    const std::string body = "popis vety\r\n||||\r\nradek\r\n||||";
    const std::string text = "uvod\r\n" + head + body + "\r\n";
    tree.AddFile(dir, name + ".ssd", text);
    m.moduleName = name;
    m.ssdStart = 6;
    m.ssdLength = int32_t(head.size() + body.size());
    m.ssdText = testkit::ModuleCrc16(text.substr(6, size_t(m.ssdLength)));
    m.ssdTextLen = m.ssdLength;
  }

  void Library(const std::string& name, const TaskModuleBuilder& m, const std::string& folder = "") {
    TlbBuilder lib;
    lib.Add(4, 9, "." + name, m.Member(9));
    lib.Add(4, 8, "." + name, m.Member(8));
    lib.Write(tree.base() + (folder.empty() ? name : folder) + "/" + name + ".tlb");
  }
};

TEST_F(PackageLinks, InstallingATaskSetBindsAndRefreshesItsLinks) {
  // C: a dBASE table reached only through A's linked tasks.
  tree.AddTask("c", "c", TskWriter().Caption("Číselník").Item('D', "c.ssd,c").Item('F', "c"));
  // C's data: a dBASE table and its index made by Python, the records written
  // through the table cursor so that the index holds their keys.
  ASSERT_EQ(testfix::WriteKodTable(tree.base() + "c/c.dbf", tree.base() + "c/c.ndx", 6), 0);
  {
    TDbfCursor cur;
    cur.OpenTable(tree.base() + "c/c.dbf");
    cur.AddIndex(tree.base() + "c/c.ndx");
    for (const char* row : {"0001prvni ", "0002druha "}) {
      cur.NewRecord();
      std::copy_n(row, 10, cur.RecordBuffer() + 1);
      cur.MarkModified();
    }
    cur.Reread();
    cur.Done();
    ASSERT_EQ(DataErrorText, "");
  }

  TaskModuleBuilder b;
  b.description.Field("KOD", 'C', 4).Field("NAZEV", 'C', 10);
  b.keys.push_back({"KOD", 4, 0});
  Describe("b", b);
  Library("b", b);

  TaskModuleBuilder a;
  a.description.Field("ICO", 'C', 4);
  a.description.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 10, 0, 2);
  a.description.Relation('R', "CN", "C.NAZ", "c", 'C', 6, 0, 2);
  a.keys.push_back({"ICO", 4, 0});
  Describe("a", a);
  a.linkedTable = {{"b", -32768, 0}, {"c", -32768, 0}};
  a.linkedList = {1, 2};
  // B's description identification; C has none; neither has a form map.
  a.identItems = {{b.ssdText, b.ssdTextLen}, {0, 0}, {0, 0}, {0, 0}};
  a.recordPatches.push_back({3, 20, std::string("\x02\x00", 2)});  // reads NAZEV, field 2 of B
  a.recordPatches.push_back({4, 20, std::string("\x02\x00", 2)});  // reads NAZ, field 2 of C
  a.recordPatches.push_back({4, itemoff::kLinkTask, std::string("\x02\x00", 2)});
  a.recordPatches.push_back({4, itemoff::kIndexByNumber, std::string(1, '\0')});
  a.recordPatches.push_back({4, itemoff::kIndexName, std::string("\x05" "c.ndx", 6)});
  Library("a", a);
  BuildTaskRegister();
  ASSERT_EQ(TaskRegister.size(), 3u);

  const std::vector<std::string> list = {"a.0", "b.0"};
  const uint8_t installed = InstallTaskList(&list);
  ASSERT_EQ(installed, 1) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText) << int(TaskAbort);
  ASSERT_EQ(ActiveTaskCount(), 3);
  TTaskRec* ta = ActiveTask(1);
  TTaskRec* tb = ActiveTask(2);
  TTaskRec* tc = ActiveTask(3);
  EXPECT_EQ(tc->Name, "c");
  EXPECT_EQ(tc->DataKind, kDataDbf);
  EXPECT_EQ(tc->State, kTaskTosk1);
  EXPECT_NE(ta->Descr.Binding(4).LinkTable, nullptr);
  EXPECT_EQ(CurrentTask, ta);
  // A set of one period: both tasks may be reduced and stay loaded for good.
  EXPECT_EQ(ta->State, kTaskMaximized);
  EXPECT_EQ(tb->State, kTaskMaximized);
  EXPECT_EQ(tb->Maximized, 1);
  EXPECT_EQ(ta->Ready + tb->Ready, 2);
  EXPECT_EQ(ta->SsdFromText, 1);
  EXPECT_EQ(ta->IndexDefCount, 2);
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
  EXPECT_EQ(std::string(ta->RelBuffer.begin() + 10, ta->RelBuffer.begin() + 16), "druha ");
  std::copy_n("0003", 4, ta->RecordBuffer.begin() + 4);
  RefreshLinkedData(true);
  EXPECT_EQ(nazev(), "?         ");
  EXPECT_EQ(std::string(ta->RelBuffer.begin() + 10, ta->RelBuffer.begin() + 16), "?     ");

  UninstallTasks(true, true);
  EXPECT_EQ(ActiveTaskCount(), 0);
  EXPECT_EQ(OpenTaskTableCount(), 0u);
  EXPECT_TRUE(ui.Texts().empty());
}

// Task P's data are described only by their .tkd: it is attached with the
// record that description lays out, and refused as the main task in Czech.
TEST_F(PackageLinks, ATaskDescribedOnlyByItsTkdIsRefusedAsTheMainTask) {
  tree.AddTask("p", "p", TskWriter().Caption("Popis").Item('F', "p"));
  const std::string base = tree.base() + "p/p";
  ASSERT_TRUE(testfix::WriteTkdOnlyData(base)) << Cp1250ToUtf8(DataErrorText);
  BuildTaskRegister();
  const std::vector<std::string> list = {"p.0"};
  EXPECT_EQ(InstallTaskList(&list), 0);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Úloha p nemá popis věty a nemůže být hlavní úlohou.");
  // Attached all the same: the values and one IN flag per field.
  ASSERT_EQ(ActiveTaskCount(), 1);
  EXPECT_EQ(ActiveTask(1)->State, kTaskNoSsd);
  EXPECT_EQ(ActiveTask(1)->RecordLength, 4 + 6 + 20 + 2);
}

// Two tasks of one folder that name the same data: the set cannot attach
// them twice, since a second file-block on the same files neither sees nor
// keeps what the first writes. The set is refused with the file's name and
// the data stay whole for the task alone.
TEST_F(PackageLinks, ASetWhoseTasksNameTheSameDataIsRefused) {
  TaskModuleBuilder a, b;
  for (TaskModuleBuilder* m : {&a, &b}) {
    m->description.Field("KOD", 'C', 4).Field("NAZEV", 'C', 10);
    m->keys.push_back({"KOD", 4, 0});
  }
  Describe("a", a, "s", "spol");
  Library("a", a, "s");
  Describe("b", b, "s", "spol");
  Library("b", b, "s");
  BuildTaskRegister();
  ASSERT_EQ(TaskRegister.size(), 2u);

  // The first task alone gets a record into the shared data.
  const std::vector<std::string> alone = {"a.0"};
  ASSERT_EQ(InstallTaskList(&alone), 1) << Cp1250ToUtf8(ErrorText);
  TDataComplex* c = ActiveTask(1)->Complex.get();
  ASSERT_TRUE(c);
  ASSERT_TRUE(NewRecord(c));
  ASSERT_TRUE(PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>("0001")));
  ASSERT_TRUE(PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>("prvni     ")));
  ASSERT_TRUE(PostRecord(c));
  ASSERT_TRUE(CommitComplex(c));
  UninstallTasks(true, true);
  ASSERT_EQ(ActiveTaskCount(), 0);

  const std::vector<std::string> both = {"a.0", "b.0"};
  EXPECT_EQ(InstallTaskList(&both), 0);
  // A failed attachment is shown as the set is taken down.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Datový komplex " + tree.base() +
                                              "s/spol.tk3 je již otevřen, podruhé jej otevřít nelze."});
  EXPECT_EQ(ActiveTaskCount(), 0);
  EXPECT_TRUE(OpenComplexes.empty());

  ASSERT_EQ(InstallTaskList(&alone), 1) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(RecCount(ActiveTask(1)->Complex.get()), 1);
  UninstallTasks(true, true);
}

// A library is there, but neither it nor a description text holds the
// task's record description.
TEST_F(PackageLinks, ARecordDescriptionFoundNowhereIsNamedByItsLibraries) {
  tree.AddTask("t", "t", TskWriter().Caption("Typy").Item('D', "t.ssd,t").Item('F', "t"));
  TlbBuilder lib;
  lib.Add(4, 9, ".jina", TaskModuleBuilder().Member(9));
  lib.Write(tree.base() + "t/t.tlb");
  BuildTaskRegister();
  const std::vector<std::string> list = {"t.0"};
  EXPECT_EQ(InstallTaskList(&list), 0);
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Neúspěšné hledání knihovního modulu t s obdobím '' v knihovně t.ssd/.tlb");
}

}  // namespace
}  // namespace qvo
