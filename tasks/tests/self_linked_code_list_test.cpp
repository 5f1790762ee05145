// A code list whose module names the code list itself among its linked
// tasks, installed in a task set beside the statement task that reads it.
#include <gtest/gtest.h>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/activate.h"
#include "tasks/attach.h"
#include "tasks/structure.h"
#include "tasks/taskdef.h"
#include "tasks/taskrec.h"
#include "tasks/taskreg.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"

namespace qvo {
namespace {

// The link names the code list of the set's period (offset 0) or of none
// (-32768). Installed without a period, an offset names the code list of the
// validity period, which the package does not have: the set is refused, and
// the caller gets the reason to show; the box is the caller's to show, once.
TEST(SelfLinkedCodeList, ASetIsReadyOrItsCallerGetsTheReason) {
  struct Case {
    const char* what;
    std::string period;
    int32_t offset;
    uint8_t flag;
    bool ready;
  } cases[] = {
      {"without a period, linked as without one", "", -32768, 0, true},
      {"with a period, linked as of the same", "0712", 0, 1, true},
      {"without a period, linked as of a period", "", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    testkit::CheckTask vyk = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Plain());
    testkit::CheckField kod{"KOD", 'C', 4};
    kod.codeList = "cis";
    kod.codeColumns = {"CIS.KOD", "CIS.NAZEV"};
    vyk.fields.push_back(kod);
    testkit::CheckTask cis = testkit::CodeListTask("cis");
    vyk.period = c.period;
    cis.period = c.period;
    cis.module.linkedTable = {{"cis", c.offset, c.flag}};
    cis.module.linkedList = {1};
    cis.module.identItems = {{0, 0}, {0, 0}};
    vyk.Write(dir.path());
    cis.Write(dir.path());
    ui::ScriptedUi ui;
    EXPECT_EQ(vyk.Activate(dir.path(), &cis), c.ready);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
    if (c.ready) {
      ASSERT_NE(CurrentTask, nullptr);
      EXPECT_EQ(CurrentTask->Name, "vyk");
      EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
    } else {
      // The period the link reaches is the validity date's: the text is
      // checked around it, as the user is shown it.
      const std::string text = Cp1250ToUtf8(ShownText(ErrorText));
      EXPECT_EQ(text.rfind("Neúspěšné hledání knihovního modulu cis s obdobím '", 0), 0u) << text;
      EXPECT_NE(text.find("' v knihovně cis.ssd/.tlb"), std::string::npos) << text;
      EXPECT_EQ(ActiveTaskCount(), 0);
      EXPECT_EQ(CurrentTask, nullptr);
    }
    testkit::CheckTask::Deactivate();
    ResetFailureState();
    // What the activation set up stays out of the tests after this one.
    ValidityDate.clear();
    CurrentPeriod.clear();
    UserFolder.clear();
    SetDefinitionReaderMaker(nullptr);
    SetDefinitionModuleFinder(nullptr);
    FindRecordDescriptionHook = nullptr;
  }
}

}  // namespace
}  // namespace qvo
