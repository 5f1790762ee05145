// The data layer's texts that name a data file: the name between marks with
// its own '~' kept, and in a deep folder the name gives way, never the words
// after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/complex.h"
#include "db/dbfile.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

namespace qvo {
namespace {

// The folder part grows to at least 250 bytes and the file name adds 11, so the result is past 255
// bytes and has to be shortened in a text.
std::string DeepName() {
  std::string deep = Cz("/home/jana/Účetní data");
  for (int n = 1; deep.size() < 250; ++n) deep += Cz("/dlouhá složka ") + std::to_string(n);
  return deep + Cz("/vý~kaz.tk3");
}

class NameTexts : public ::testing::Test {
 protected:
  // The failure, complex and engine states are global, so both ends of a test clear them. The
  // retry sleep is replaced by one that does nothing, so that repeated lock attempts do not wait.
  void SetUp() override {
    ResetFailureState();
    ResetComplexState();
    BTResetStatus();
    SetLockRetrySleep([](int) {});
  }
  void TearDown() override {
    ResetComplexState();
    BTResetStatus();
    ResetFailureState();
  }
  ui::ScriptedUi ui;
};

TEST_F(NameTexts, KeptTextsShowTheNamesTildeAndTheirWords) {
  const std::string tail = Cz("/vý~kaz.tk3");
  // text provokes one failure for the given name and returns the text kept for it, still with its
  // marks; words is what has to follow the name once it is shown.
  const struct Case {
    const char* what;
    std::function<std::string(const std::string& name)> text;  // the kept text
    std::string words;                                          // what follows the name
  } cases[] = {
      {"table that cannot be locked",
       [](const std::string& n) {
         RetryLockByName(true, false, n);
         return DataErrorText;
       },
       Cz(" nelze zamknout.")},
      {"read-only complex",
       [](const std::string& n) {
         TDataComplex c;
         c.DataFile = n;
         SetDataErrorText(Cz("Věta nebyla zapsána") + ReadOnlyComplexText(&c));
         return DataErrorText;
       },
       Cz(" je jen pro čtení.")},
      {"engine failure",
       [](const std::string& n) {
         // IsamErrorText takes the file name from this global, so it must be set first.
         IsamErrorFileName = n;
         return IsamErrorText(10070);
       },
       Cz(" Chyba při čtení ze souboru.")},
      {"file failure",
       [](const std::string& n) {
         DbErrorHandler.SetError(5, n);
         return DataErrorText;
       },
       ")."},
  };
  for (const Case& c : cases) {
    for (const std::string& name : {Cz("/tmp/vý~kaz.tk3"), DeepName()}) {
      SCOPED_TRACE(std::string(c.what) + " " + Cp1250ToUtf8(name));
      ResetFailureState();
      const std::string kept = c.text(name);
      EXPECT_LE(kept.size(), 255u);
      const std::string shown = ShownText(kept);
      EXPECT_TRUE(shown.ends_with(tail + c.words)) << Cp1250ToUtf8(shown);
      // The marks around the name are gone from the shown text, and the one tilde left is the
      // name's own; shortening must neither lose nor double it.
      EXPECT_EQ(std::count(shown.begin(), shown.end(), '~'), 1) << Cp1250ToUtf8(shown);
      if (name.size() < 100) {
        EXPECT_NE(shown.find(name), std::string::npos) << Cp1250ToUtf8(shown);
      }
    }
  }
}

// The question after the silent retries names the file and keeps its words
// and its " ?" within the question's 255 bytes.
TEST_F(NameTexts, TheLockQuestionKeepsItsWords) {
  const std::string name = DeepName();
  ui.Queue(ui::YesNoAnswer::No);
  bool again = true;
  // Each turn plays another refused lock. RetryLockByName returns true while it wants one more
  // try; after its silent retries it asks, and the queued No ends the loop with a single question
  // shown.
  while (again) {
    BTResetStatus();
    BTFail(10355);
    again = RetryLockByName(true, true, name);
  }
  ASSERT_EQ(ui.shown().size(), 1u);
  const std::string q = ui.shown()[0].text;
  EXPECT_LE(q.size(), 255u);
  EXPECT_TRUE(q.starts_with("/home/")) << Cp1250ToUtf8(q);
  EXPECT_TRUE(q.ends_with(Cz("/vý~kaz.tk3 uzamčen - opakovat ?"))) << Cp1250ToUtf8(q);
  EXPECT_TRUE(ShownText(DataErrorText).ends_with(Cz("/vý~kaz.tk3 TK3/2-komplex nepřístupný (uzamčen).")))
      << Cp1250ToUtf8(DataErrorText);
}

}  // namespace
}  // namespace qvo
