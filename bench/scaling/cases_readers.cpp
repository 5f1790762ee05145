// Readers of outside files, each on a valid file grown in its natural unit:
// sectioned exchange text (records), form maps (places), program members (statements), dBASE-style tables (records) and settings files (sections).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/scaling/scaling.h"
#include "common/failure.h"
#include "common/inifile.h"
#include "common/sectfile.h"
#include "db/dbfcursor.h"
#include "db/dbftable.h"
#include "db/descr.h"
#include "exchange/formmaps.h"
#include "testkit/dbf_headers.h"
#include "lang/evaluator.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "platform/files.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"
#include "testkit/statement_task.h"

namespace qvo::scaling {
namespace {

long sink = 0;

const Register sections("reader.exchange_sections", 1000, [](int64_t n) {
  std::string text = "\r\n@SECTION 1 URV.TEXT\r\nnic\r\n@ENDSECTION\r\n@SECTION 1 ALL.DATA.vyk.0\r\n";
  for (int64_t i = 0; i < n; ++i)
    text += "vyk|" + std::to_string(10000000 + i) + "|1203|Firma ^| " + std::to_string(i) + "|12.5||0|1\r\n";
  text += "@ENDSECTION\r\n";
  const std::string path = Folder("reader.exchange_sections") + "data.txt";
  testkit::WriteWholeFile(path, text);
  return Work{{}, [path] {
                TSectionFile f(path, nullptr);
                f.OpenBufFile(kBufModeReadOnly);
                f.FindSection("ALL.DATA.*.0");
                while (ErrorText.empty() && !f.sectionEnded) {
                  std::string value;
                  int kind = -1;
                  f.ReadSectionField(value, 255, kind);
                  sink += long(value.size());
                  if (kind == kFieldRecordEnd && ErrorText.empty() && !f.sectionEnded) f.NextSectionRecord();
                  if (f.AtEndOfText()) break;
                }
                f.DoneSectionFile();
                if (!ErrorText.empty()) Fail("reader.exchange_sections", "read");
              }};
});

// A form map of N places over N fields of a task's field table.
const Register formMap("reader.form_map", 200, [](int64_t n) {
  const std::string folder = Folder("reader.form_map");
  auto task = std::make_shared<TTaskRec>();
  task->TaskDir = folder;
  task->FieldTable = std::make_unique<TDbFieldTable>();
  std::string plain = "mapa\r\n";
  int32_t offset = 4;
  for (int64_t i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "OA1R%05lldS01", (long long)i + 1);
    TFieldDescr f;
    f.Name = name;
    f.Type = 'C';
    f.Offset = offset;
    f.Length = 8;
    offset += 8;
    task->FieldTable->Fields.push_back(f);
    plain += std::string(name) + " 1 128 " + std::to_string(1 + i % 100) + " " + std::to_string(1 + i / 100) + " 10.5 " +
             std::to_string(20 + i % 200) +
             " 30 5 0\r\n";
  }
  testkit::WriteWholeFile(folder + "m.wpo", testkit::ScrambledModuleText(plain));
  // Ten reads a run: the largest map a place table holds reads too quickly
  // to time once.
  return Work{{}, [task, n] {
                for (int k = 0; k < 10; ++k) {
                  SetFieldPlaceCount(task.get(), 0);
                  ReadFormMap(task.get(), "m.wpo", 1);
                  if (GetFieldPlaceCount(task.get()) != n) Fail("reader.form_map", "places");
                }
                ClearErrors();
              }};
}, 32000);

// A program member of N statements over one variable.
const Register program("reader.program_member", 200, [](int64_t n) {
  testkit::ProgramBuilder b;
  const int x = b.Variable("X", kTypeLong);
  for (int64_t i = 0; i < n; ++i) {
    const int e = b.Expr({b.Var(x), b.LitLong(int32_t(i % 7)), testkit::ProgramBuilder::Op(kOpAdd)});
    b.Expr({b.Var(x)});
    b.Statement(7, 1, e);
  }
  b.TextBlock("*", "Program");
  auto member = std::make_shared<std::vector<uint8_t>>(b.Member());
  // Read 100 times a run: one read of the largest member the work area
  // allows is too quick to time.
  return Work{{}, [member] {
                for (int k = 0; k < 100; ++k) {
                  TTaskProgram p;
                  if (!ReadProgramMember(*member, p)) Fail("reader.program_member", "read");
                  sink += long(p.Items.size());
                  FreeProgramContext(p);
                }
                ClearErrors();
              }};
}, 6000);  // each literal takes room in the 64 KB work area

// A dBASE-style table of N records walked from first to last.
const Register dbf("reader.dbase_table", 1000, [](int64_t n) {
  const std::string folder = Folder("reader.dbase_table");
  const std::string path = folder + "t.dbf";
  testkit::WriteWholeFile(path, testkit::DbfHeader({{"KOD", 'C', 6}, {"CISLO", 'I', 4}, {"NAZEV", 'C', 30}}));
  {
    TDbfCursor c;
    c.OpenTable(path);
    for (int64_t i = 0; i < n; ++i) {
      c.NewRecord();
      const std::string kod = std::to_string(100000 + i % 900000);
      std::memcpy(c.RecordBuffer() + 1, kod.data(), 6);
      const int32_t v = int32_t(i);
      std::memcpy(c.RecordBuffer() + 7, &v, 4);
      std::memset(c.RecordBuffer() + 11, 'x', 30);
      c.MarkModified();
    }
    c.Done();
  }
  ClearErrors();
  return Work{{}, [path, n] {
                TDbfTable t;
                t.Init(path);
                t.Open(0);
                std::vector<uint8_t> buf(size_t(t.RecordLength) + 1);
                int64_t walked = 0;
                for (t.First(buf.data()); DataErrorText.empty() && !t.AtEnd; t.Next(buf.data()), ++walked)
                  sink += long(t.FieldText(1, buf.data()).size());
                if (walked != n) Fail("reader.dbase_table", "walk " + std::to_string(walked));
                ClearErrors();
              }};
});

// A settings file of N sections of four keys; the last section's key read.
const Register ini("reader.settings_file", 100, [](int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i)
    text += "[Sekce" + std::to_string(i) + "]\r\nHlavni=1,2,3,4\r\nTiskarna=PDF\r\nklic=hodnota " + std::to_string(i) +
            "\r\nDRUHY=a;b\r\n\r\n";
  const std::string path = Folder("reader.settings_file") + "in.ini";
  testkit::WriteWholeFile(path, text);
  const std::string last = "Sekce" + std::to_string(n - 1);
  return Work{{}, [path, last] {
                std::string value;
                if (!ProfileRead(path, last, "klic", value)) Fail("reader.settings_file", "key");
                // Read and edited as ProfileWrite does, without the write.
                std::string content;
                if (!platform::ReadWholeFile(path, content)) Fail("reader.settings_file", "read");
                IniText t(std::move(content));
                t.Set(last, "Hlavni", "5,6,7,8");
                sink += long(t.Serialize().size() + value.size());
                ClearErrors();
              }};
});

}  // namespace
}  // namespace qvo::scaling
