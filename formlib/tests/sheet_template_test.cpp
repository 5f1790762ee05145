// The sheet template read from a folder or an archive, and its refusals.
#include <gtest/gtest.h>

#include "formlib/deklar.h"
#include "formlib/readbudget.h"
#include "formlib/vzorvlozky.h"
#include "formlib/ziparch.h"
#include "platform/scripted_ui.h"
#include "testkit/formshapes.h"
#include "testkit/process.h"
#include "testkit/statementtext.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

// Tests TVzorVlozky, which reads a sheet template from a plain file, from an entry of the current
// zip archive or from memory. Sample builds one template, TemplateText turns it into file text,
// and ExpectSample checks the values read back, so those two functions have to change together.
// The remaining tests feed short broken texts and oversized counts, and look at the return code,
// the message box and the library's error text.
dt::SheetTemplate Sample() {
  dt::SheetTemplate t;
  t.zaklStyl = "ZAKLAD";
  t.rvkKod = "RVK 7";
  t.platiOd = "1.1.2026";
  dt::Style s;
  s.name = "VysvVlozek";
  s.font = "Arial";
  t.styles = {s};
  dt::TemplateSection a{"a002.o01", 'B', {}, {{"V1", Cz("Vysvětlivka\r\nna dvou řádcích")}}};
  // The comma inside the second code's text checks that a quoted value is not split there. The
  // closing 2 and "0042" come back as PrazdR and KodCis.
  a.lists.push_back({"S1", {{"1234/01", Cz("První")}, {"1234/02", "Druha, s carkou"}}, {{"D1", "Doplnek"}}, 2, "0042"});
  // A list without entries still has to come back as a list of its own, with its place in the
  // order kept.
  a.lists.push_back({"S2", {}, {}, 0, ""});
  t.sections = {a, {"b.o01", 0, {}, {}}};
  return t;
}

// Calls ReadBlock directly, without a file or ReadFile around it, and hands back its return value;
// err is not looked at.
int ReadText(TVzorVlozky& v, const std::string& text) {
  TBufFil f;
  f.OpenMemory(text);
  int err = 0;
  return v.ReadBlock(f, err);
}

// A failed ASSERT leaves just this function, not the test that called it, so the caller's later
// checks still run.
void ExpectSample(const TVzorVlozky& v) {
  EXPECT_EQ(v.ZaklStyl, "ZAKLAD");
  EXPECT_EQ(v.RvkKod, "RVK 7");
  EXPECT_EQ(v.PlatiOd, "1.1.2026");
  ASSERT_EQ(v.StylB.size(), 1u);
  EXPECT_EQ(v.StylB[0].NAME, "VysvVlozek");
  ASSERT_EQ(v.OddilB.size(), 2u);
  const TVzorOddil& a = v.OddilB[0];
  EXPECT_EQ(a.Vzor, "a002.o01");
  EXPECT_EQ(a.MutOdd, 'B');
  ASSERT_EQ(a.SeznB.size(), 2u);
  ASSERT_EQ(a.SeznB[0].KodyB.size(), 2u);
  EXPECT_EQ(a.SeznB[0].KodyB[0].code, "1234/01");
  EXPECT_EQ(a.SeznB[0].KodyB[0].text, Cz("První"));
  EXPECT_EQ(a.SeznB[0].KodyB[1].text, "Druha, s carkou");
  EXPECT_EQ(a.SeznB[0].PrazdR, 2);
  ASSERT_EQ(a.SeznB[0].DoplB.size(), 1u);
  EXPECT_EQ(a.SeznB[0].DoplB[0].code, "D1");
  EXPECT_EQ(a.SeznB[0].KodCis, "0042");
  EXPECT_EQ(a.SeznB[1].Ident, "S2");
  ASSERT_EQ(a.VysvB.size(), 1u);
  EXPECT_EQ(a.VysvB[0].Ident, "V1");
  EXPECT_EQ(a.VysvB[0].Text, Cz("Vysvětlivka\r\nna dvou řádcích"));
  EXPECT_EQ(v.OddilB[1].Vzor, "b.o01");
  EXPECT_EQ(v.OddilB[1].MutOdd, 0);
}

TEST(SheetTemplate, ReadsFromFolderAndArchiveAlike) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  std::string text = dt::TemplateText(Sample());
  testkit::WriteWholeFile(dir / "demo.z01", text);
  TVzorVlozky v;
  v.path = (dir / "demo.z01");
  ASSERT_EQ(v.ReadFile(), 0) << LibError();
  ExpectSample(v);

  std::string zip = (dir / "forms.zip");
  dt::WriteZip(zip, {{"vzo/demo.z01", text}});
  TZipArch arch;
  ASSERT_EQ(arch.OpenArchive(zip), 0) << LibError();
  SetCurrentArchive(&arch);
  TVzorVlozky w;
  // The case differs from the stored entry name on purpose: names in the archive are found
  // regardless of case.
  w.path = "vzo/DEMO.z01";
  int r = w.ReadFile();
  // The library holds a pointer to the local arch, so it is cleared before the ASSERT below can
  // leave the test early.
  SetCurrentArchive(nullptr);
  ASSERT_EQ(r, 0) << LibError();
  ExpectSample(w);
  EXPECT_TRUE(ui.shown().empty());

  // Only a star: nothing at all.
  TVzorVlozky e;
  EXPECT_EQ(ReadText(e, "*"), 0);
  EXPECT_TRUE(e.OddilB.empty());
  EXPECT_TRUE(e.StylB.empty());
  // A list key before its count reads no entries; what follows is read at the level around.
  TVzorVlozky b;
  // OddilB= comes without OddilC, so no section is opened and ZaklStyl is taken as a key of the
  // template itself.
  EXPECT_EQ(ReadText(b, "OddilB= ZaklStyl=X *"), 0) << LibError();
  EXPECT_EQ(b.ZaklStyl, "X");
  EXPECT_TRUE(b.OddilB.empty());
}

TEST(SheetTemplate, FailuresGiveOneBoxTheirCodeAndAnEmptyError) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  // Codes follow the nesting. Unknown names give 8 in the template, 1 in a section, 5 in a list
  // and 7 in an explanation; bad counts give 1 for OddilC, 3 for SeznC, 4 for KodyC and 6 for
  // VysvC. A refused file name, an overlong string and a missing comma give 1.
  struct Case {
    std::string text;
    int code;
    std::string message;  // part of the box text
  } cases[] = {
      {"zaklStyl=\"A\" *", 8, "Neznámá proměnná zaklStyl !"},
      {"OddilC=1 OddilB= Foo=1 * *", 1, "Neznámá proměnná Foo !"},
      {"OddilC=1 OddilB= SeznC=1 SeznB= Kody=1 * * *", 5, "Neznámá proměnná Kody !"},
      {"OddilC=1 OddilB= VysvC=1 VysvB= Ident=A Txt=1 * * *", 7, "Neznámá proměnná Txt !"},
      {"OddilC=-1 *", 1, "Chyba struktury souboru"},
      {"OddilC=1 OddilB= SeznC=99999999 *", 3, "Chyba struktury souboru"},
      {"OddilC=1 OddilB= VysvC=-4 *", 6, "Chyba struktury souboru"},
      {"OddilC=1 OddilB= SeznC=1 SeznB= KodyC=-1 *", 4, "Chyba struktury souboru"},
      {"OddilC=1 OddilB= Vzor=\"../x.o01\" *", 1, "Nepřípustné jméno souboru '../x.o01' !"},
      {"OddilC=1 OddilB= Vzor=\"" + std::string(21, 'a') + "\" *", 1, "příliš dlouhý řetězec"},
      {"OddilC=1 OddilB= SeznC=1 SeznB= KodyC=2 KodyB=\"1\",\"a\" \"2\" \"b\" *", 1, "očekáván řetězec ','"},
      {"OddilC=x", 1, ""},
  };
  for (const Case& c : cases) {
    ui.Clear();
    testkit::WriteWholeFile(dir / "t.z01", c.text);
    TVzorVlozky v;
    v.path = (dir / "t.z01");
    int r = v.ReadFile();
    // A case with code 1 and no message asks just for some failure and leaves the code open.
    if (c.code == 1 && c.message.empty()) EXPECT_NE(r, 0) << c.text;
    else EXPECT_EQ(r, c.code) << c.text;
    ASSERT_EQ(ui.shown().size(), 1u) << c.text;
    EXPECT_NE(ui.shown()[0].text.find(Cz(c.message)), std::string::npos) << c.text << " / " << ui.shown()[0].text;
    EXPECT_EQ(WithoutMarks(LibError()), "");
  }
  ui.Clear();
  TVzorVlozky v;
  v.path = (dir / "none.z01");
  // None of the cases above gives 2; here it stands for a file that is not found.
  EXPECT_EQ(v.ReadFile(), 2);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Soubor vzoru vložky ") + v.path + Cz(" nenalezen !"));
  EXPECT_EQ(WithoutMarks(LibError()), "");
}

// Counts nest (sections, their lists, the lists' codes): what they ask for
// is charged to the read's bound as it is taken, though the file is small.
TEST(SheetTemplate, NestedCountsAreChargedToTheRead) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  struct Case {
    // The three multiply: 2 sections of 4 lists with 65535 codes ask for 524,280 codes, while 1000
    // codes a list come to 8,000 and fit.
    int sections, lists, codes;
    bool refused;
  } cases[] = {{2, 4, 65535, true}, {2, 4, 1000, false}};
  for (const Case& c : cases) {
    ui.Clear();
    // Opened anew in each round and before the read, so the refused case leaves no charge on the
    // accepted one.
    ReadBudgetScope bound(4000000);
    TVzorVlozky v;
    v.path = testkit::formshapes::TemplateCounts(dir.path(), c.sections, c.lists, c.codes);
    const int r = v.ReadFile();
    // The return code alone decides here; the box is examined for the refused case below.
    EXPECT_EQ(r != 0, c.refused) << c.codes;
    if (!c.refused) continue;
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(Cz("příliš velké")), std::string::npos) << ui.shown()[0].text;
  }
}

}  // namespace
}  // namespace qvo::formlib
