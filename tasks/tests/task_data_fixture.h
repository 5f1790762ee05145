// Shared set-up of the task-layer tests over real data: the engine and the
// record layer started clean with the record port, TK3 tasks described from
// the test kit's builder, and dBASE tables made by Python for table tasks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "db/tests/complex_fixture.h"
#include "tasks/activate.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/record_defaults.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/structure.h"
#include "tasks/taskdescr.h"
#include "tasks/taskrec.h"
#include "tasks/tests/taskreg_fixture.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo::testfix {

// Clears the failure, task, record-layer, complex and engine state, starts
// the engine and installs the record port; false when the engine did not start.
inline bool StartTaskData() {
  ResetFailureState();
  ResetTaskState();
  ResetRecordLayerState();
  ResetOpenComplexState();
  ResetComplexState();
  BTResetEngineState();
  const bool started = BTInitEngine(false, 50) > 0;
  InstallRecordTaskPort();
  return started;
}

// Takes back all that InstallRecordTaskPort installed. The program installs
// it once for good; a test after this one must not find the task layer's
// hooks set (a record description looked for in a library, say, where that
// test takes its structure from the data).
inline void RemoveRecordTaskPort() {
  RecordTaskPort() = TRecordTaskPort();
  OpenComplexPort() = TOpenComplexPort();
  RestructPort() = TRestructPort();
  TaskTextItemHook = nullptr;
  TaskFieldTextHook = nullptr;
  FindRecordDescriptionHook = nullptr;
  AfterFieldInputHook = nullptr;
}

// Takes the record port back and clears what StartTaskData set up.
inline void StopTaskData() {
  RemoveRecordTaskPort();
  ResetOpenComplexState();
  ResetTaskState();
  BTResetEngineState();
}

// Makes T a TK3 task of B's items with key 1 on Key: the description loaded,
// a zeroed record bound to the items, the key table parsed; with Names the
// items' names and map built too. False, DataErrorText saying why, where a
// step failed.
inline bool DescribeTk3Task(TTaskRec& t, const testkit::TaskBuilder& b, const std::string& key, bool names) {
  t.DataKind = kDataTk3;
  b.Build(t.Descr);
  t.Descr.PrepareBindings();
  MakeZeroFieldTable(t);
  LoadDescription(t, true);
  if (!DataErrorText.empty()) return false;
  t.RecordBuffer.assign(size_t(t.RecordLength), 0);
  BindItemAddresses(t);
  if (names) {
    BuildItemNames(t);
    BuildItemMap(t);
  }
  t.KeyTable = std::make_unique<TKeyTable>();
  t.KeyTable->Keys[0].Description = key;
  t.KeyTable->Count = 1;
  ParseKeyDescriptions(*t.KeyTable, *t.FieldTable, t.Name);
  return DataErrorText.empty();
}

// Makes relation item Item of T's description find its records through the
// index file Name rather than through an index of the linked task's.
inline void UseIndexFile(TTaskRec& t, uint16_t item, const std::string& name) {
  auto& block = t.Descr.Blocks[0];
  const size_t rec = size_t(t.Descr.Item(item).Offset);
  block[rec + itemoff::kIndexByNumber] = 0;
  block[rec + itemoff::kIndexName] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), block.begin() + long(rec + itemoff::kIndexName + 1));
}

// Appends a task Name over the dBASE table Base in Dir, of records of
// RecordLength bytes.
inline TTaskRec* AddTableTask(const std::string& name, const testkit::TempDir& dir, const std::string& base,
                              int32_t recordLength) {
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = name;
  t->DataKind = kDataDbf;
  t->DataDir = dir.path();
  t->DataBaseName = base;
  t->DataSpec = dir / base;
  t->RecordLength = recordLength;
  return t;
}

// Writes Dbf, a dBASE table of NAZEV C8 holding Records records
// "n0000001", "n0000002", ...; the script's exit code.
inline int WriteNazevTable(const std::string& dbf, int records) {
  static const char* kScript = R"PY(
import struct, sys
n = int(sys.argv[2])
hdr = struct.pack('<BBBBIHH20x', 3, 99, 1, 1, n, 32 + 32 + 1, 1 + 8)
fld = b'NAZEV'.ljust(11, b'\0') + b'C' + b'\0' * 4 + bytes([8, 0]) + b'\0' * 14
recs = b''.join(b' ' + ('n%07d' % i).encode() for i in range(1, n + 1))
open(sys.argv[1], 'wb').write(hdr + fld + b'\r' + recs + b'\x1a')
)PY";
  return testkit::RunPython(kScript, {dbf, std::to_string(records)});
}

// Writes Dbf, an empty dBASE table of KOD C4 and NAZ C<NazLength>, and Ndx,
// its empty index on KOD; the script's exit code. Records written through
// the table cursor then put their keys into the index.
inline int WriteKodTable(const std::string& dbf, const std::string& ndx, int nazLength) {
  static const char* kScript = R"PY(
import struct, sys
fields = [('KOD', 'C', 4), ('NAZ', 'C', int(sys.argv[3]))]
reclen = 1 + sum(f[2] for f in fields)
hdr = bytearray(struct.pack('<B3BIHH20x', 3, 124, 5, 17, 0, 32 + 32 * len(fields) + 1, reclen))
for name, typ, length in fields:
    hdr += struct.pack('<11sc4xBB14x', name.encode('cp1250'), typ.encode(), length, 0)
open(sys.argv[1], 'wb').write(bytes(hdr) + b'\r' + b'\x1a')
ndx = bytearray(512)
struct.pack_into('<iiiHHHH', ndx, 0, 1, 2, 0, 4, 40, 0, 12)
ndx[24:27] = b'KOD'
open(sys.argv[2], 'wb').write(bytes(ndx) + bytes(512))
)PY";
  return testkit::RunPython(kScript, {dbf, ndx, std::to_string(nazLength)});
}

}  // namespace qvo::testfix

namespace qvo {

// A base folder of tasks that tests install and activate: the record layer
// started clean with the record port, no activation state and no validity
// date; every task uninstalled afterwards.
class PackageFixture : public TaskTreeFixture {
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
    testfix::RemoveRecordTaskPort();
    ResetOpenComplexState();
    BTResetEngineState();
    TaskTreeFixture::TearDown();
  }
};

}  // namespace qvo
