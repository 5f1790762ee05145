/*
 * Drives the help line, the status sections, the help file and the printer setup against a
 * scripted user interface. That interface hands out queued dialog results and records the boxes
 * shown, the message pumps and the printer on which a setup dialog starts. The code under test
 * keeps its state outside the fixture, so the state is reset both before and after a test. Panels
 * and the help opener are lambdas that collect what they receive in locals of the test.
 */
#include "common/helpline.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/printsetup.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;

namespace {

class HelpLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetHelpLine();
    ResetPrinterMemory();
  }
  // Registered lambdas hold references to locals of the test body, which are gone by now, so
  // nothing here may set a help line or a section before the reset.
  void TearDown() override {
    ResetHelpLine();
    ResetPrinterMemory();
    ResetFailureState();
  }
  // As a member it is built before SetUp and destroyed after TearDown, so both resets run while it
  // still exists.
  ui::ScriptedUi ui_;
};

}  // namespace

TEST_F(HelpLine, HelpLineShowsAndIsKept) {
  std::vector<std::string> seen;
  SetHelpLine("before");  // no panel yet: only kept
  EXPECT_EQ(GetHelpLine(), "before");
  RegisterHelpLine([&](const std::string& t) { seen.push_back(t); });
  SetHelpLine(std::string(300, 'x'));
  EXPECT_EQ(GetHelpLine(), std::string(255, 'x'));
  // Registering did not replay "before": the panel has seen just the line set after it, already
  // cut from 300 to 255 characters.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].size(), 255u);
  EXPECT_EQ(ui_.pumps(), 2);
}

// A help line is saved and put back around a piece of work: a name's own
// '~' is still shown after that, and the marks never are.
TEST_F(HelpLine, AHelpLinePutBackShowsItsNameAsBefore) {
  std::vector<std::string> seen;
  RegisterHelpLine([&](const std::string& t) { seen.push_back(t); });
  SetHelpLine(NamedText("Soubor ", "/data/a~b.txt", " se čte"));
  // What GetHelpLine returns must go back through SetHelpLine unchanged, so it has to keep apart
  // the name's own '~' and the marks.
  const std::string saved = GetHelpLine();
  SetHelpLine("jiná práce");
  SetHelpLine(saved);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "Soubor /data/a~b.txt se čte");
  EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(HelpLine, StatusSectionsAreAddedUpToTheOneSet) {
  SetStatLineSection(2, "ignored");  // not registered: nothing
  EXPECT_TRUE(StatLineSections().empty());
  std::vector<std::string> shown;
  RegisterStatLineSections({}, [&](const std::vector<std::string>& s) { shown = s; });
  SetStatLineSection(3, "third");
  // Sections count from 1. Setting the third of an empty list fills the first two with one blank
  // each.
  EXPECT_EQ(shown, (std::vector<std::string>{" ", " ", "third"}));
  SetStatLineSection(1, "first");
  EXPECT_EQ(shown, (std::vector<std::string>{"first", " ", "third"}));
  RegisterStatLineSections({}, nullptr);  // the main window closed
  SetStatLineSection(1, "after");
  EXPECT_TRUE(StatLineSections().empty());
}

TEST_F(HelpLine, HelpFileOpensWholeOrTellsItIsMissing) {
  testkit::TempDir dir;
  ProgramFolder = dir.path();
  // With no file there the default upper-case name is returned; once a file exists, its name as
  // found on disk is used.
  EXPECT_EQ(GetHelpFileName(), dir / "QVO.CHM");
  std::vector<std::string> opened;
  SetHelpOpener([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  ShowHelpContext(120);  // no file
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(ui_.shown().size(), 1u);
  EXPECT_EQ(ui_.shown()[0].text, Cz("Soubor s nápovědou není k dispozici."));

  testkit::WriteWholeFile(dir / "qvo.chm", "help");  // found whatever its case
  ui_.Clear();
  ShowHelpContext(120);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir / "qvo.chm");
  EXPECT_TRUE(ui_.shown().empty());

  SetHelpOpener([](const std::string&) { return false; });  // no viewer
  // An opener that returns false ends in the same message as a missing file, although the file is
  // there.
  ShowHelpContext(0);
  ASSERT_EQ(ui_.shown().size(), 1u);
  EXPECT_EQ(ui_.shown()[0].text, Cz("Soubor s nápovědou není k dispozici."));
}

TEST_F(HelpLine, PrinterSetupWithoutPrinter) {
  EXPECT_FALSE(RunPrinterSetup());
  ASSERT_EQ(ui_.shown().size(), 1u);
  EXPECT_EQ(ui_.shown()[0].text, Cz("Žádná tiskárna není k dispozici."));
  // The dialog must not even start without a printer.
  EXPECT_TRUE(ui_.printerSetupStarts.empty());
}

TEST_F(HelpLine, PrinterSetupRemembersThePrinters) {
  ui_.printerName = "Office";
  ui_.Queue(ui::PrinterSetupResult{ui::PrinterSetupResult::Confirmed, "Laser", ""});
  EXPECT_TRUE(RunPrinterSetup());
  EXPECT_EQ(CurrentPrinterName(), "Laser");
  EXPECT_EQ(PreviousPrinterName(), "Office");
  // The name in a cancelled result is ignored: "Laser" stays current.
  ui_.Queue(ui::PrinterSetupResult{ui::PrinterSetupResult::Cancelled, "Other", ""});
  EXPECT_FALSE(RunPrinterSetup());
  EXPECT_EQ(CurrentPrinterName(), "Laser");
  EXPECT_EQ(ui_.printerSetupStarts, (std::vector<std::string>{"Office", "Laser"}));
}

TEST_F(HelpLine, PrinterSetupFailureGoesBackToThePreviousPrinter) {
  ui_.printerName = "Office";
  ui_.Queue(ui::PrinterSetupResult{ui::PrinterSetupResult::Confirmed, "Laser", ""});
  // This first run makes Laser current and Office previous, which gives the failure below a
  // printer to go back to.
  ASSERT_TRUE(RunPrinterSetup());
  // Fails on Laser, then runs again on Office and is confirmed there.
  ui_.Queue(ui::PrinterSetupResult{ui::PrinterSetupResult::Failed, "", "bad"});
  ui_.Queue(ui::PrinterSetupResult{ui::PrinterSetupResult::Confirmed, "Office", ""});
  EXPECT_TRUE(RunPrinterSetup());
  EXPECT_EQ(CurrentPrinterName(), "Office");
  EXPECT_EQ(ui_.printerSetupStarts, (std::vector<std::string>{"Office", "Laser", "Office"}));
  // Fails twice: the error box with the reason.
  ui_.Queue(ui::PrinterSetupResult{ui::PrinterSetupResult::Failed, "", "one"});
  ui_.Queue(ui::PrinterSetupResult{ui::PrinterSetupResult::Failed, "", "two"});
  EXPECT_FALSE(RunPrinterSetup());
  // The box carries the reason of the second failure, "two", not that of the first.
  EXPECT_EQ(ui_.shown().back().text, Cz("Výjimka při nastavení tisku (two) !"));
}
