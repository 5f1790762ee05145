// The object list, kzor.cfg, the reporting-duty rules and the print page
// ordering of a statement.
#include <gtest/gtest.h>

#include "formlib/deklar.h"
#include "formlib/duty.h"
#include "formlib/readbudget.h"
#include "formlib/records.h"
#include "formlib/kzorcfg.h"
#include "formlib/objlist.h"
#include "platform/scripted_ui.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

// A node that counts its destruction.
struct Counted : TMyListNode {
  // The node only borrows the counter, so the integer must outlive it. Each test declares its
  // counter before its nodes, which makes the nodes' destructors run while the counter still
  // exists.
  explicit Counted(int* d) : dead(d) {}
  ~Counted() override { ++*dead; }
  int* dead;
};

// The nodes are locals of the test and the list sits in an inner scope, so the list is destroyed
// first and its effect on the nodes can still be examined.
TEST(ObjectList, AppendRemoveAndUnlinkOnly) {
  int dead = 0;
  Counted a(&dead), b(&dead), c(&dead);
  {
    TMyList list;
    // A null node is ignored: four calls to Append leave a count of 3.
    list.Append(nullptr);
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    EXPECT_EQ(list.Count(), 3);
    list.Remove(&b);
    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(TMyList::Next(&a), &c);
    // Removing the middle node joins its neighbours in both directions, so the forward and the
    // backward link are checked separately.
    EXPECT_EQ(c.prev, &a);
    EXPECT_EQ(b.next, &c);  // a removed node keeps its own links
    list.Remove(&a);
    EXPECT_EQ(list.First(), &c);
    EXPECT_EQ(list.Last(), &c);
  }
  // The list's end destroys nothing: the owners do.
  EXPECT_EQ(dead, 0);
  // This node was still in the list when the scope ended, so it was the list's destructor that
  // reset its links.
  EXPECT_EQ(c.next, nullptr);
  EXPECT_EQ(c.prev, nullptr);
}

TEST(ObjectList, UnlinkAndClearOnlyUnlink) {
  int dead = 0;
  Counted a(&dead), b(&dead), c(&dead);
  TMyList list;
  list.Unlink(&a);  // an empty list stays empty
  EXPECT_EQ(list.Count(), 0);
  list.Append(&a);
  // With one node, first and last are the same, so unlinking it has to reset both ends as well as
  // the count.
  list.Unlink(&a);  // the only node: the list is empty again
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_EQ(list.Count(), 0);
  for (Counted* n : {&a, &b, &c}) list.Append(n);
  EXPECT_EQ(TMyList::Next(&c), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  // Clear resets the links of every node it lets go, not just the list's own ends; otherwise a
  // node could still lead to its former neighbours.
  for (Counted* n : {&a, &b, &c}) {
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(n->prev, nullptr);
  }
  // Cleared nodes join a list again; nothing was destroyed.
  list.Append(&b);
  EXPECT_EQ(list.First(), &b);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(dead, 0);
}

TEST(KzorConfig, SettingsCommentsAndUnknownKeys) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  // No kzor.cfg has been written yet: a missing file leaves the default in place.
  ReadKzorConfig(dir.path());
  EXPECT_EQ(KzorSettings().ForcePrintXOffset, 0);
  testkit::WriteWholeFile(dir / "kzor.cfg", "; jen komentar\r\n;ForcePrintXOffset=5\n");
  ReadKzorConfig(dir.path());
  EXPECT_EQ(KzorSettings().ForcePrintXOffset, 0);
  EXPECT_TRUE(ui.shown().empty());
  // One file covers blanks around the equals sign, a comment after a value, a negative number and
  // both kinds of line ending. Keys are matched with their case, so the lower-case one is unknown.
  // It ends the reading, while the three values before it stay set.
  testkit::WriteWholeFile(dir / "kzor.cfg",
                          "ForcePrintXOffset = 12 ; tisk\nForcePrintDevResX=-300\r\nNoIdapi=1\n"
                          "forceprintyoffset=7\nForcePrintYSize=9\n");
  ReadKzorConfig(dir.path());
  EXPECT_EQ(KzorSettings().ForcePrintXOffset, 12);
  EXPECT_EQ(KzorSettings().ForcePrintDevResX, -300);
  EXPECT_EQ(KzorSettings().NoIdapi, 1);
  EXPECT_EQ(KzorSettings().ForcePrintYOffset, 0);
  EXPECT_EQ(KzorSettings().ForcePrintYSize, 0);  // after the unknown key: not read
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Neznámá CFG-proměnná 'forceprintyoffset' !"));
  EXPECT_EQ(WithoutMarks(LibError()), "");
  testkit::WriteWholeFile(dir / "kzor.cfg", "ForcePrintXSize=x\n");
  ReadKzorConfig(dir.path());
  // The messages add up because the UI is not cleared in between: one for the unknown key, one for
  // the value that is no number.
  EXPECT_EQ(ui.shown().size(), 2u);
  // The settings are shared by the whole process, so they are put back to their defaults here;
  // otherwise 12 and -300 would reach later tests.
  KzorSettings() = KzorConfig();
}

TEST(DutyRules, ListsSpecialRespondentsAndStrata) {
  dt::DutyList plosne{"kriteria.txt", {{true, {{"01", Cz("Počet zaměstnanců")}, {"", "bez kódu"}, {"02", "x"}}}, {false, {}}}};
  std::vector<dt::SpecIco> special = {{"12345678", "KMEN", {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}}, {"87654321", "", {}}};
  std::vector<dt::Stratum> strata = {{1, 0, 10, 0, {"", {{false, {{"A", "a"}}}}}}, {0, 1, 0, 5, {}}};
  // The added bracket stands for the end of an enclosing block. The reader has to stop in front of
  // it without consuming it, which the Peek below checks.
  std::string text = dt::DutyRulesText(plosne, special, strata) + ")";
  TBufFil f;
  f.OpenMemory(text);
  TVykazPov pov;
  int err = 0;
  ASSERT_EQ(pov.Read(f, err), 0) << LibError();
  ASSERT_TRUE(pov.Plosne);
  EXPECT_EQ(pov.Plosne->FName, "kriteria.txt");
  ASSERT_EQ(pov.Plosne->count, 2);
  EXPECT_EQ(pov.Plosne->sub[0].Zakl, 1);
  ASSERT_EQ(pov.Plosne->sub[0].rows.size(), 2u);  // the row without a code is dropped
  EXPECT_EQ(pov.Plosne->sub[0].rows[0].text, Cz("Počet zaměstnanců"));
  // The text was built without this list, and a list that is absent stays null rather than
  // becoming an empty object.
  EXPECT_FALSE(pov.Vyberove);
  ASSERT_EQ(pov.SpecIco.size(), 2u);
  // Eight entries are accepted in full; the next test shows that a ninth is refused with result
  // 111.
  EXPECT_EQ(pov.SpecIco[0].prvlCount, 8);
  EXPECT_EQ(pov.SpecIco[0].Prvl[7], "P8");
  ASSERT_EQ(pov.strata.size(), 2u);
  EXPECT_EQ(pov.strata[0].StProc, 10);
  ASSERT_TRUE(pov.strata[0].StKrit);
  EXPECT_FALSE(pov.strata[1].StKrit);
  EXPECT_EQ(f.Peek(), ')');
  // Reading again empties what was there; StratC 0 still expects the final star.
  std::string none = dt::DutyRulesText({}, {}, {}) + ")";
  TBufFil g;
  g.OpenMemory(none);
  ASSERT_EQ(pov.Read(g, err), 0);
  EXPECT_FALSE(pov.Plosne);
  EXPECT_TRUE(pov.SpecIco.empty());
  EXPECT_TRUE(pov.strata.empty());
  // A second SpecIco in one block makes the array anew.
  TBufFil twice;
  // The first SpecIco block holds Ico 1 and the second Ico 2. Only the second survives, so the
  // size is 1 and not 2.
  twice.OpenMemory("  SpecIco=1\r\n    Ico=\"1\"\r\n    *\r\n  SpecIco=1\r\n    Ico=\"2\"\r\n    *\r\n  StratC=0\r\n  *\r\n  *\r\n)");
  ASSERT_EQ(pov.Read(twice, err), 0) << LibError();
  ASSERT_EQ(pov.SpecIco.size(), 1u);
  EXPECT_EQ(pov.SpecIco[0].Ico, "2");
  // An empty list block leaves the list null.
  std::unique_ptr<DutyList> list;
  TBufFil e;
  e.OpenMemory("  )");
  EXPECT_EQ(ReadDutyList(e, list), 0);
  EXPECT_FALSE(list);
}

TEST(DutyRules, BadRulesAreRefused) {
  std::vector<dt::SpecIco> nine = {{"11112222", "", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}}};
  std::string many;
  for (int i = 0; i < 256; ++i) many += "Radek=\"" + std::to_string(i) + "\",\"t\" ";
  std::string subs;
  for (int i = 0; i < 501; ++i) subs += "SubKrit= * ";
  struct Bad {
    std::string text;
    int result;
    std::string error;
  };
  std::vector<Bad> bad = {
      {dt::DutyRulesText({}, nine, {}), 111, Cz("Příliš mnoho příloh/vložek u spec.IČa 11112222 !")},
      {"  Jiny=1\r\n", 1, Cz("Neznámá proměnná Jiny !")},
      {"  SpecIco=-1\r\n", 1, Cz("Chyba  na řádce 1: chybný parametr")},
      {"  SpecIco=1000000\r\n  Ico=\"1\"\r\n  *\r\n", 1, Cz("Chyba  na řádce 4: předčasný konec textu")},
      {"  StratC=2000000000\r\n  *\r\n  StProc=1\r\n  *\r\n", 1, Cz("Chyba  na řádce 5: předčasný konec textu")},
      {"  Plosne= SubKrit= " + many + "* *", 1, Cz("Chyba  na řádce 1: příliš mnoho řádků podkritéria")},
      {"  Plosne= " + subs + "*", 1, Cz("Chyba  na řádce 1: příliš mnoho podkritérií")},
      {"  Plosne= Pole=1 *", 1, Cz("Chyba  na řádce 1: chybná proměnná")},
  };
  for (const auto& b : bad) {
    TBufFil f;
    f.OpenMemory(b.text);
    TVykazPov pov;
    int err = 0;
    EXPECT_EQ(pov.Read(f, err), b.result) << b.text.substr(0, 60);
    EXPECT_EQ(WithoutMarks(LibError()), b.error);
    // The error text outlives the reader that set it, so it is cleared before the next case is
    // compared with its own message.
    ClearLibError();
  }
}

// An entry of a few bytes ("* ") is a record of hundreds in memory: the
// entries a file lists are held to the bound of the read, refused with the
// line where the bound was passed.
TEST(DutyRules, EntriesBeyondTheReadsBoundAreRefused) {
  const int n = 300000;
  std::string stars;
  for (int i = 0; i < n; ++i) stars += "* ";
  // The flag picks the reader: true sends the text to TKontrVer, false to TVykazPov. The third
  // text repeats the 300000 stars eight times to match its announced 2400000 strata.
  struct Case {
    std::string text;
    bool checks;
  } cases[] = {
      {"  SpecIco=" + std::to_string(n) + "\r\n" + stars + "\r\n  *\r\n", false},
      {"  KonVC=1\r\n  *\r\n  KonC=" + std::to_string(n) + "\r\n  *\r\n" + stars + "\r\n  *\r\n  *\r\n", true},
      // Strata of two bytes each.
      {"  StratC=" + std::to_string(8 * n) + "\r\n  *\r\n" + stars + stars + stars + stars + stars + stars + stars + stars +
           "\r\n  *\r\n",
       false},
  };
  ui::ScriptedUi ui;
  for (const Case& c : cases) {
    // The scope is created inside the loop, before the read it bounds, so it lasts for one case
    // only.
    ReadBudgetScope budget;
    TBufFil f;
    f.OpenMemory(c.text);
    int err = 0;
    if (c.checks) {
      TKontrVer checks;
      EXPECT_EQ(checks.Read(f, err), 1);
      EXPECT_LT(checks.versions.size(), 1u);
      // This reader reports the refusal through the UI, while the duty rules below leave theirs in
      // the library error text.
      ASSERT_EQ(ui.shown().size(), 1u);
      EXPECT_NE(ui.shown()[0].text.find(Cz("příliš velké")), std::string::npos) << ui.shown()[0].text;
      ui.Clear();
    } else {
      TVykazPov pov;
      EXPECT_EQ(pov.Read(f, err), 1);
      // Fewer entries than announced shows that the read stopped on the way instead of filling the
      // whole array first.
      EXPECT_LT(pov.SpecIco.size(), size_t(n));
      EXPECT_LT(pov.strata.size(), size_t(8 * n));
      EXPECT_NE(LibError().find(Cz("příliš velké")), std::string::npos) << LibError();
    }
    ClearLibError();
  }
}

TEST(PrintOrder, GroupsSheetsAndPages) {
  std::vector<dt::PrintGroup> groups = {{2, {{4, {1, 4}}, {5, {1, 2, 3, 4}}}}, {0, {}}};
  std::string text = dt::PrintOrderText("ZELENA", 3, Cz("jen přílohy"), groups) + ")";
  TBufFil f;
  f.OpenMemory(text);
  TRazeniStranTisku r;
  // A leftover value, so that the check below proves the read replaces it.
  r.Barva = "stara";
  int err = 0;
  ASSERT_EQ(r.Read(f, err), 0) << LibError();
  EXPECT_EQ(r.Barva, "ZELENA");
  EXPECT_EQ(r.StdPocFo, 3);
  ASSERT_EQ(r.groups.size(), 2u);
  ASSERT_EQ(r.groups[0].sheets.size(), 2u);
  // A sheet has four page slots. Pages 1 and 4 fill the first two in the order listed, and the
  // unused ones are 0.
  EXPECT_EQ(r.groups[0].sheets[0].Strany, (std::array<int32_t, 4>{1, 4, 0, 0}));
  EXPECT_EQ(r.groups[0].sheets[1].Strany, (std::array<int32_t, 4>{1, 2, 3, 4}));
  f.SkipBlanks();
  EXPECT_EQ(f.Peek(), ')');
  TBufFil empty;
  empty.OpenMemory("  *\r\n)");
  ASSERT_EQ(r.Read(empty, err), 0);
  EXPECT_EQ(r.Barva, "");
  EXPECT_TRUE(r.groups.empty());
  // The read ends right after the star that closes the block, leaving the line end to the caller.
  EXPECT_EQ(empty.Peek(), '\r');

  struct Bad {
    std::string text;
    int result;
    std::string error;
  };
  // A group or sheet beyond the announced count is refused, and a missing count announces none:
  // ListB without ListC is already one too many. The result also depends on where an unknown
  // variable stands: 2 inside a sheet, 3 inside a group or at the top level.
  std::vector<Bad> bad = {
      {"SkupC=1 SkupB= * SkupB= * *", 1, Cz("Chyba  na řádce 1: přebývající skupina SkupB")},
      {"SkupC=1 SkupB= ListB= * * *", 1, Cz("Chyba  na řádce 1: přebývající list ListB")},
      {"SkupC=1 SkupB= ListC=1 ListB= Pocet=1 * * *", 2, Cz("Neznámá proměnná Pocet !")},
      {"SkupC=1 SkupB= Pocet=1 * *", 3, Cz("Neznámá proměnná Pocet !")},
      {"Pocet=1 *", 3, Cz("Neznámá proměnná Pocet !")},
      {"SkupC=-2 *", 1, Cz("Chyba  na řádce 1: chybný parametr")},
  };
  // The same object is read into again after each failure, so a refused text must not disturb the
  // next read.
  for (const auto& b : bad) {
    TBufFil g;
    g.OpenMemory(b.text);
    err = 0;
    EXPECT_EQ(r.Read(g, err), b.result) << b.text;
    EXPECT_EQ(err, b.result);
    EXPECT_EQ(WithoutMarks(LibError()), b.error);
    ClearLibError();
  }
}

// Each group may announce 65535 sheets in a few bytes: what a file's groups
// announce together is held to the bound of the read, not allocated.
TEST(PrintOrder, SheetsAnnouncedBeyondTheReadsBoundAreRefused) {
  std::string text = "SkupC=60\r\n";
  // Sixty groups announce 60 * 65535 = 3932100 sheets in about 1300 bytes. No ListB follows, so
  // the refusal has to come from the announced counts, not from sheets actually read.
  for (int i = 0; i < 60; ++i) text += "SkupB= ListC=65535 *\r\n";
  text += "*\r\n";
  ReadBudgetScope budget;
  TBufFil f;
  f.OpenMemory(text);
  TRazeniStranTisku r;
  int err = 0;
  EXPECT_EQ(r.Read(f, err), 1);
  EXPECT_NE(LibError().find(Cz("příliš velké")), std::string::npos) << LibError();
  ClearLibError();
}

}  // namespace
}  // namespace qvo::formlib
