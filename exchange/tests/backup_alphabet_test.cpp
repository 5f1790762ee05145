// A backup written through the configured exchange alphabets gives every
// text back unchanged on its restore, or refuses to be made: an export
// alphabet that folds characters together must not silently change the
// statements a restore rebuilds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "common/config.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/restore.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"

namespace qvo {
namespace {

// Sends one statement with Czech quotation marks through a backup and its restore under three
// pairs of exchange alphabets. Each case sets the global code tables, empties the task, stores the
// statement again and writes a backup. A backup that was made has to restore the same FC text; one
// that was refused has to leave no file. The code tables and ErrorText are globals, so each case
// sets or clears them before it depends on them.
class BackupAlphabets : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Install(testkit::StatementTask("vyk")));
    UserFolder = dir.path();
  }
  // Reads from the current record, so the caller has to position first. The text has the full
  // field width, padding included.
  std::string Fc() {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    const uint8_t* p = FieldInfoByName(Complex(), "FC", type, number, decimals, length);
    return std::string(reinterpret_cast<const char*>(p), length);
  }
};

TEST_F(BackupAlphabets, ATextTheAlphabetsWouldChangeRefusesTheBackup) {
  // Czech quotation marks, as names of firms carry them.
  const std::string text = Cz("„Alfa“ č");
  struct Case {
    const char* what;
    std::function<void()> tables;
    bool refused;
  } cases[] = {
      {"identity alphabets", [] { ImportCodeTable = ExportCodeTable = IdentityCharTable(); }, false},
      {"an export alphabet undone by the import alphabet",
       [] {
         ImportCodeTable = ExportCodeTable = IdentityCharTable();
         // Both tables swap the same two entries: the export writes 84h as 93h, and the import
         // turns 93h back into 84h.
         std::swap(ExportCodeTable[0x84], ExportCodeTable[0x93]);
         std::swap(ImportCodeTable[0x84], ImportCodeTable[0x93]);
       },
       false},
      {"an export alphabet without the quotation marks (both become \")",
       [] {
         ImportCodeTable = ExportCodeTable = IdentityCharTable();
         // Both marks become the same byte, so no import table could tell them apart again. The
         // import table stays the identity, and would give back a plain quote for each.
         ExportCodeTable[0x84] = '"';
         ExportCodeTable[0x93] = '"';
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.tables();
    TDataComplex* c = Complex();
    // Goes back to the top after each deletion until nothing is left. Without this the next case
    // would add the identifier 00000001 with 1203 a second time.
    for (GoTop(c); !c->AtEnd; GoTop(c)) DeleteCurrentRecord(c);
    ASSERT_TRUE(testkit::AddStatement(c, "00000001", "1203")) << Cp1250ToUtf8(DataErrorText);
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    uint8_t* at = FieldInfoByName(c, "FC", type, number, decimals, length);
    ASSERT_NE(at, nullptr);
    // The blanks clear the whole field before the text goes in, and the copy is cut to the field's
    // length so that it cannot run into the next field.
    std::memset(at, ' ', length);
    std::memcpy(at, text.data(), std::min<size_t>(text.size(), length));
    // Marks the field as filled, as a value typed by the user would be.
    SetValIN(number, '0');
    MarkRecordModified(c);
    PostRecord(c);
    ASSERT_TRUE(testkit::CheckTask::Commit(c));
    GoTop(c);
    // Taken from the stored record and not from the text above, so padding or a cut is the same on
    // both sides of the comparison.
    const std::string before = Fc();
    const std::string name = BackupFileName(CurrentTask->DataDir);
    bool cancelled = false;
    ErrorText.clear();
    const bool written = WriteBackupFile(name, false, cancelled);
    // Stops at a wrong outcome either way: a backup made where it had to be refused, or refused
    // where it had to be made.
    ASSERT_EQ(!written, k.refused) << Cp1250ToUtf8(ErrorText);
    if (!written) {
      EXPECT_NE(Cp1250ToUtf8(ErrorText).find("Záloha nebyla provedena"), std::string::npos) << Cp1250ToUtf8(ErrorText);
      EXPECT_FALSE(std::filesystem::exists(name));
      ErrorText.clear();
      continue;
    }
    ASSERT_TRUE(RestoreTaskDataFrom(name)) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
    // The restore replaced the task's data, so the complex is fetched and positioned anew before
    // FC is read.
    c = Complex();
    GoTop(c);
    ASSERT_FALSE(c->AtEnd);
    EXPECT_EQ(Cp1250ToUtf8(Fc()), Cp1250ToUtf8(before)) << "the backup said Hotovo, the restore changed the text";
  }
}

}  // namespace
}  // namespace qvo
