// Check definitions, field characteristics, the identification strip, the
// page format and text styles: text written by the test kit from the format
// tables reads and writes back byte for byte; versions of definition files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/readbudget.h"
#include "formlib/records.h"
#include "formlib/styles.h"
#include "formlib/ziparch.h"
#include "platform/scripted_ui.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

// Reads Text with Read, writes it back with Write: the bytes written.
template <class T, class R, class W>
std::string RoundTrip(const std::string& text, T& record, R read, W write) {
  TBufFil in;
  in.OpenMemory(text);
  int err = 0;
  read(record, in, err);
  EXPECT_EQ(err, 0) << LibError();
  TBufFil out;
  out.OpenGrowing();
  int werr = 0;
  write(record, out, werr);
  EXPECT_EQ(werr, 0);
  return std::string(out.MemoryText());
}

TEST(FormRecords, CharPBlocksRoundTrip) {
  std::vector<dt::CharP> cases(3);
  cases[0].jmeno = "R01S1";
  cases[1] = {"A\"B", "N", "99.99", "CIS", 12, 9, 3, 4, true, true, true};
  cases[2].typ = "C";
  cases[2].delka = 65535;
  for (const auto& c : cases) {
    std::string text = dt::CharPText(c);
    TCharPole rec;
    auto rd = [](TCharPole& r, TBufFil& f, int& e) {
      std::string key;
      f.SkipBlanks();
      f.GetKey(key, 40);
      r.Read(f, e);
    };
    auto wr = [](TCharPole& r, TBufFil& f, int& e) { r.Write(f, e); };
    EXPECT_EQ(RoundTrip(text, rec, rd, wr), text);
    TCharPole again;
    RoundTrip(RoundTrip(text, rec, rd, wr), again, rd, wr);
    EXPECT_EQ(again, rec);
  }
  // A lower-case name comes back in upper case; other fields stay empty.
  TBufFil f;
  f.OpenMemory("  Jmeno=\"r01\"\r\n     *\r\n");
  TCharPole rec;
  int err = 0;
  rec.Read(f, err);
  EXPECT_EQ(rec.Jmeno, "R01");
  EXPECT_EQ(rec.TextForm(), "Jmeno=R01,");
  rec.Jmeno.clear();
  EXPECT_TRUE(rec.Empty());
  TBufFil bad;
  bad.OpenMemory("  Jmeno=\"r01\"\r\n  Sirka=3\r\n  *");
  EXPECT_EQ(rec.Read(bad, err = 0), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba  na řádce 2: neznámá proměnná Sirka"));
  ClearLibError();
}

TEST(FormRecords, PageFormatRoundTripsAndKeepsOmittedValues) {
  dt::PageFormat p{297, 210, 10, 15, 10.5, 12.25};
  std::string text = dt::PageFormatText(p);
  TPageFormat pf;
  auto rd = [](TPageFormat& r, TBufFil& f, int& e) { e = r.Read(f); };
  auto wr = [](TPageFormat& r, TBufFil& f, int& e) { r.Write(f, e); };
  EXPECT_EQ(RoundTrip(text, pf, rd, wr), text);
  EXPECT_EQ(pf.Width, 297.0f);
  EXPECT_EQ(pf.LoMrg, 12.25f);
  TPageFormat part;
  TBufFil f;
  f.OpenMemory("    PgWidth=100.0000\r\n    *\r\n");
  EXPECT_EQ(part.Read(f), 0);
  EXPECT_EQ(part.Width, 100.0f);
  EXPECT_EQ(part.Height, 297.0f);
  EXPECT_EQ(part.UpMrg, 25.0f);
  TBufFil bad;
  bad.OpenMemory("    PgSirka=1\r\n");
  EXPECT_EQ(part.Read(bad), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba  na řádce 1: neznámé jméno proměnné PgSirka"));
  ClearLibError();
}

TEST(FormRecords, IdentificationStrip) {
  TBufFil f;
  std::string text = Cz("DtZobraz=1 DtXPos=10.5 DtStyl=\"NADPIS\" DtIdNazev=\"Identifikační číslo\" DtIdPocet=8 *  ");
  f.OpenMemory(text);
  TIdentStrVyk s;
  int err = 0;
  EXPECT_EQ(s.Read(f, err), 0);
  EXPECT_EQ(s.DtZobraz, 1);
  EXPECT_EQ(s.DtXPos, 10.5f);
  EXPECT_EQ(s.DtIdNazev, Cz("Identifikační číslo"));
  EXPECT_EQ(s.DtIdPocet, 8);
  EXPECT_EQ(s.DtStrany, "*");
  TBufFil bad;
  bad.OpenMemory("DtXYZ=1 *");
  EXPECT_EQ(s.Read(bad, err = 0), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Neznámá proměnná DtXYZ !"));
  ClearLibError();
}

dt::KontrItem Item(bool i, bool e, bool m, const std::string& podm, int uni) {
  dt::KontrItem it;
  it.i = i;
  it.e = e;
  it.m = m;
  it.podm = podm;
  it.uniCis = uni;
  return it;
}

TEST(FormRecords, CheckDefinitionsRoundTrip) {
  ui::ScriptedUi ui;
  dt::KontrItem full;
  full.d = full.z = full.p = true;
  full.trida = 'A';
  full.stupen = '2';
  full.form = "R1 = R2 + R3";
  full.vyps = Cz("Řádek 1 musí být součtem řádků 2 a 3, jinak je výkaz chybný a bude vrácen zpravodajské jednotce k opravě\r\ndruhý řádek");
  full.vyps2 = "\t\\";
  full.ukec = "x";
  full.parKon1 = "AB";
  full.parKon2 = "C";
  full.uniCis = 5;
  std::vector<dt::KontrVersion> versions = {
      {"01/01/2005", {Item(true, true, false, "R1 > 0", 1), full}},
      {"", {Item(false, false, true, "", 2), Item(true, true, true, "a\x01\x01" "B\x02" "b", 6)}},
  };
  std::string text = dt::KontrText(6, versions);
  TKontrVer kv;
  auto rd = [](TKontrVer& r, TBufFil& f, int& e) { r.Read(f, e); };
  auto wr = [](TKontrVer& r, TBufFil& f, int& e) { r.Write(f, e); };
  EXPECT_EQ(RoundTrip(text, kv, rd, wr), text);
  ASSERT_EQ(kv.versions.size(), 2u);
  EXPECT_EQ(kv.versions[0].Datum, DayNumber(1, 1, 2005));
  EXPECT_EQ(kv.versions[1].Datum, -1);  // written back as Datum=""
  EXPECT_EQ(kv.versions[0].items[1].Vyps, full.vyps);
  TKontrVer again;
  RoundTrip(RoundTrip(text, kv, rd, wr), again, rd, wr);
  EXPECT_EQ(again, kv);
  EXPECT_TRUE(ui.shown().empty());
}

// A version's date is read by position under "dd/mm/yyyy", as a field's
// Lumex date and the task definition's dates are: blanks among the digits
// and what follows the picture keep the date, which is written back whole;
// a text that is no date of the years 1600 to 3999 is no date.
TEST(FormRecords, CheckVersionDatesAreReadByPosition) {
  ui::ScriptedUi ui;
  const struct {
    const char* datum;
    int32_t day;
    const char* written;
  } dates[] = {{"01/03/2005", DayNumber(1, 3, 2005), "01/03/2005"},
               {" 1/ 3/2005", DayNumber(1, 3, 2005), "01/03/2005"},
               {"01/03/2005 ", DayNumber(1, 3, 2005), "01/03/2005"},
               {" 1/ 3/ 5", DayNumber(1, 3, 2005), "01/03/2005"},
               {"31/12/3999", DayNumber(31, 12, 3999), "31/12/3999"},
               {"01/01/4000", -1, ""},
               {"1/3/2005", -1, ""},
               {"", -1, ""}};
  for (const auto& d : dates) {
    SCOPED_TRACE(d.datum);
    const std::string text = dt::KontrText(1, {{d.datum, {Item(false, false, true, "", 1)}}});
    TBufFil in;
    in.OpenMemory(text);
    TKontrVer kv;
    int err = 0;
    kv.Read(in, err);
    ASSERT_EQ(err, 0) << LibError();
    ASSERT_EQ(kv.versions.size(), 1u);
    EXPECT_EQ(kv.versions[0].Datum, d.day);
    TBufFil out;
    out.OpenGrowing();
    kv.Write(out, err);
    EXPECT_NE(std::string(out.MemoryText()).find(std::string("Datum=\"") + d.written + "\""), std::string::npos)
        << out.MemoryText();
  }
  EXPECT_TRUE(ui.shown().empty());
}

TEST(FormRecords, CheckNumbersAndTypeLetters) {
  // 0, 5, 5, 0 with MaxUniCis 3 become 6, 5, 8, 7 and MaxUniCis 8.
  std::vector<dt::KontrVersion> versions = {{"01/02/2010", {}}};
  for (int u : {0, 5, 5, 0}) versions[0].items.push_back(Item(false, false, true, "", u));
  TKontrVer kv;
  TBufFil in;
  std::string text = dt::KontrText(3, versions);
  in.OpenMemory(text);
  int err = 0;
  ASSERT_EQ(kv.Read(in, err), 0);
  TBufFil out;
  out.OpenGrowing();
  kv.Write(out, err);
  std::vector<int> numbers;
  for (const auto& it : kv.versions[0].items) numbers.push_back(it.UniCis);
  EXPECT_EQ(numbers, (std::vector<int>{6, 5, 8, 7}));
  EXPECT_EQ(kv.MaxUniCis, 8);

  // Typ letters: lower case wins wherever it stands; nothing known leaves M set.
  struct TypCase {
    const char* typ;
    int I, E, M, P;
    const char* back;
  };
  for (const auto& c : std::vector<TypCase>{{"IEm", 1, 1, 0, 0, "IEmp"}, {"X", 0, 0, 1, 0, "eMp"}, {"EeMmPP", 0, 0, 0, 1, "emP"},
                                             {"eEmMpP", 0, 0, 0, 0, "emp"}}) {
    TBufFil f;
    std::string t = std::string("    Typ=") + c.typ + "\r\n    *\r\n";
    f.OpenMemory(t);
    TKontrItem it;
    err = 0;
    ASSERT_EQ(it.Read(f, err), 0);
    EXPECT_EQ(it.I + 0, c.I);
    EXPECT_EQ(it.E + 0, c.E);
    EXPECT_EQ(it.M + 0, c.M);
    EXPECT_EQ(it.P + 0, c.P);
    EXPECT_EQ(it.Trida, ' ');
    TBufFil o;
    o.OpenGrowing();
    it.Write(o, err);
    EXPECT_EQ(std::string(o.MemoryText()), std::string("    Typ=") + c.back + "\r\n    *\r\n");
  }
}

TEST(FormRecords, CheckBlocksOfOtherShapes) {
  ui::ScriptedUi ui;
  int err = 0;
  // An empty KONTR block and the older form without versions.
  TKontrVer kv;
  TBufFil empty;
  empty.OpenMemory("\r\n)");
  EXPECT_EQ(kv.Read(empty, err), 0);
  EXPECT_TRUE(kv.versions.empty());
  TBufFil old;
  std::string oldText = dt::KontrItemText(Item(true, false, true, "A", 0)) + dt::KontrItemText(Item(false, true, true, "", 4)) + "  *\r\n)";
  old.OpenMemory(oldText);
  EXPECT_EQ(kv.Read(old, err), 0);
  ASSERT_EQ(kv.versions.size(), 1u);
  EXPECT_EQ(kv.versions[0].items.size(), 2u);
  EXPECT_EQ(old.Peek(), ')');

  // Damaged blocks give the texts, a box each, and never read past their input.
  struct Bad {
    std::string text;
    std::string error;
  };
  std::vector<Bad> bad = {
      {"  KonVC=1\r\n  Pocet=2\r\n", Cz("Neznámá proměnná 'Pocet' ve v-kontrolách !")},
      {"  KonVC=-1\r\n  *\r\n", Cz("Chyba  na řádce 1: chybný parametr")},
      {"  KonVC=1\r\n  *\r\n  KonC=-5\r\n", Cz("Chyba  na řádce 3: chybný parametr")},
      {"  KonVC=1\r\n  *\r\n  KonC=1\r\n  Den=1\r\n", Cz("Neznámá proměnná 'Den' v kontrolách !")},
      {"  KonVC=1\r\n  *\r\n  KonC=2000000000\r\n  *\r\n    Typ=I\r\n    *\r\n", Cz("Chyba  na řádce 7: předčasný konec textu")},
      {"  KonVC=1\r\n  *\r\n  KonC=0\r\n  *\r\n  )", Cz("Očekáváno ukončení kontrol !")},
      {"  KonVC=1\r\n  *\r\n  KonC=0\r\n  *\r\n  *\r\n  )", Cz("Očekáváno ukončení v-kontrol !")},
  };
  for (const auto& b : bad) {
    ui.Clear();
    TBufFil f;
    f.OpenMemory(b.text);
    err = 0;
    EXPECT_NE(kv.Read(f, err), 0) << b.text;
    EXPECT_EQ(WithoutMarks(LibError()), b.error) << b.text;
    ASSERT_FALSE(ui.shown().empty()) << b.text;
    EXPECT_EQ(ui.shown()[0].caption, Cz("Chyba !"));
    ClearLibError();
  }
}

dt::Style Std(unsigned size) {
  dt::Style s;
  s.name = "STANDARD";
  s.font = "Arial CE";
  s.size = size;
  return s;
}

// Within one list, each style meets the table as the styles before it left
// it: a name taken by a rename is taken, the first of equal names is the one
// compared, and when _01 to _98 are all taken the last is given again.
TEST(TextStyles, OneListMeetsTheStylesAddedBeforeIt) {
  auto named = [](const std::string& name, unsigned size) {
    dt::Style s = Std(size);
    s.name = name;
    return s;
  };
  std::vector<dt::Style> list = {Std(10), Std(11), Std(10), Std(11), named("STANDARD_01", 11),
                                 named("STANDARD_01", 12)};
  for (unsigned size = 1; size <= 100; ++size) list.push_back(named("Q", size));
  list.push_back(named("Q_98", 100));
  std::vector<TextStyle> table;
  std::vector<StyleRename> renames;
  TBufFil in;
  const std::string text = dt::StyleList(list);
  in.OpenMemory(text);
  ASSERT_EQ(MergeStyles(in, table, renames, false, ""), 0);
  std::vector<std::string> names;
  for (const TextStyle& s : table) names.push_back(s.NAME + ":" + std::to_string(s.size));
  std::vector<std::string> expected = {"STANDARD:10", "STANDARD_01:11", "STANDARD_02:11", "STANDARD_01_01:12", "Q:1"};
  for (unsigned size = 2; size <= 99; ++size) {
    char name[8];
    std::snprintf(name, sizeof name, "Q_%02u", size - 1);
    expected.push_back(name + (":" + std::to_string(size)));
  }
  expected.push_back("Q_98:100");
  expected.push_back("Q_98_01:100");
  EXPECT_EQ(names, expected);
  ASSERT_EQ(renames.size(), 3u + 99u + 1u);
  EXPECT_EQ(renames[2].oldName + ">" + renames[2].newName, "STANDARD_01>STANDARD_01_01");
  EXPECT_EQ(renames[101].oldName + ">" + renames[101].newName, "Q>Q_98");
  EXPECT_EQ(renames[102].oldName + ">" + renames[102].newName, "Q_98>Q_98_01");
}

// The merges of one read (a section placed again and again) meet every
// style the merges before them added, and those appended between them, as
// merges outside any read do.
TEST(TextStyles, MergesOfOneReadMeetEveryStyleBeforeThem) {
  auto named = [](const std::string& name, unsigned size) {
    dt::Style s = Std(size);
    s.name = name;
    return s;
  };
  const std::vector<std::vector<dt::Style>> lists = {
      {Std(10), named("Q", 1)}, {Std(11), named("P", 4), named("Q", 2)}, {Std(10), named("Q", 1), Std(11)},
      {named("P", 3), named("Q", 2), named("Q_01", 2)}};
  auto merge = [&](bool inRead) {
    std::optional<ReadBudgetScope> read;
    if (inRead) read.emplace();
    std::vector<TextStyle> table;
    std::vector<StyleRename> renames;
    for (size_t i = 0; i < lists.size(); ++i) {
      TBufFil in;
      const std::string text = dt::StyleList(lists[i]);
      in.OpenMemory(text);
      EXPECT_EQ(MergeStyles(in, table, renames, false, ""), 0);
      if (i == 0) {  // a style the program adds itself between two merges
        TextStyle p = table[0];
        p.NAME = "P";
        p.size = 3;
        table.push_back(p);
      }
    }
    std::vector<std::string> out;
    for (const TextStyle& t : table) out.push_back(t.NAME + ":" + std::to_string(t.size));
    for (const StyleRename& r : renames) out.push_back(r.oldName + ">" + r.newName);
    return out;
  };
  const std::vector<std::string> outside = merge(false);
  EXPECT_EQ(merge(true), outside);
  // A name taken by an equal style is not reused: the rename goes on to the next free one.
  EXPECT_EQ(outside, (std::vector<std::string>{"STANDARD:10", "Q:1", "P:3", "STANDARD_01:11", "P_01:4", "Q_01:2",
                                               "STANDARD_02:11", "Q_02:2", "STANDARD>STANDARD_01", "P>P_01", "Q>Q_01",
                                               "STANDARD>STANDARD_02", "Q>Q_02"}));
}

TEST(TextStyles, StyleListsRoundTripAndMerge) {
  dt::Style nadpis;
  nadpis.name = "NADPIS";
  nadpis.font = "Times New Roman CE";
  nadpis.size = 12;
  nadpis.bold = nadpis.italic = nadpis.underline = nadpis.vertical = true;
  nadpis.centred = nadpis.right = nadpis.justified = nadpis.vcentred = true;
  nadpis.indent = 2.5;
  nadpis.indentFirst = 1.25;
  nadpis.indentOther = 0.5;
  std::string list = dt::StyleList({Std(10), nadpis});
  std::vector<TextStyle> table;
  std::vector<StyleRename> renames;
  TBufFil in;
  in.OpenMemory(list);
  ASSERT_EQ(MergeStyles(in, table, renames, false, ""), 0);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].HODSZ1, 1.25f);
  for (auto& s : table) s.used = 1;
  TBufFil out;
  out.OpenGrowing();
  ASSERT_EQ(WriteStyles(out, table), 0);
  EXPECT_EQ(std::string(out.MemoryText()), list);

  // The same STANDARD adds nothing; other sizes become STANDARD_01 and _02.
  for (unsigned size : {10u, 11u, 12u}) {
    TBufFil f;
    std::string l = dt::StyleList({Std(size)});
    f.OpenMemory(l);
    ASSERT_EQ(MergeStyles(f, table, renames, false, ""), 0);
  }
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[2].NAME, "STANDARD_01");
  EXPECT_EQ(table[3].NAME, "STANDARD_02");
  ASSERT_EQ(renames.size(), 2u);
  EXPECT_EQ(renames[0].oldName, "STANDARD");
  EXPECT_EQ(renames[0].newName, "STANDARD_01");
  dt::Style longName = Std(10);
  longName.name = "ABCDEFGHIJKLMNOP";
  for (unsigned size : {10u, 9u}) {
    longName.size = size;
    TBufFil f;
    std::string l = dt::StyleList({longName});
    f.OpenMemory(l);
    ASSERT_EQ(MergeStyles(f, table, renames, false, ""), 0);
  }
  EXPECT_EQ(table.back().NAME, "ABCDEFGHIJKLM_01");

  // FRAME changes nothing; an unknown attribute fails the read.
  TBufFil frame;
  frame.OpenMemory("NAME=\"STANDARD\" FONT=\"Arial CE\",10 TEXT=,FRAME *");
  TextStyle s;
  ASSERT_EQ(ReadStyle(frame, s, false), 0);
  EXPECT_TRUE(StylesEqual(s, table[0]));
  TBufFil bad;
  bad.OpenMemory("NAME=\"X\" FONT=\"Arial CE\",10,TLUSTE");
  EXPECT_EQ(ReadStyle(bad, s, false), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba  na řádce 1: neznámý atribut TLUSTE"));
  ClearLibError();
  // A style of size 0 is read (drawing guards against it).
  TBufFil zero;
  zero.OpenMemory("NAME=\"Z\" FONT=\"Arial CE\",0 TEXT= *");
  ASSERT_EQ(ReadStyle(zero, s, false), 0);
  EXPECT_EQ(s.size, 0);
}

TEST(TextStyles, SharedStyleFile) {
  testkit::TempDir dir;
  ASSERT_EQ(mkdir((dir / "STY").c_str(), 0755), 0);
  testkit::WriteWholeFile(dir / "STY/styly.STY", dt::StyleList({Std(14)}));
  SetFolders(dir.path());
  std::vector<TextStyle> table;
  std::vector<StyleRename> renames;
  ASSERT_EQ(ReadSharedStyles(table, renames, true), 0);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].size, 14);
  EXPECT_EQ(table[0].foreign, 1);
  TextStyle found;
  EXPECT_EQ(CopyStyleByName(found, table, "STANDARD"), 0);
  EXPECT_EQ(CopyStyleByName(found, table, "standard"), 1);
  ResetLibraryState();
}

// The shared style file cut anywhere before its list's '*' is refused with
// the reader's text in a box, never merged as a whole list (a size cut to
// its first digit would draw 14 pt text at 1 pt).
TEST(TextStyles, ACutSharedStyleFileIsRefused) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  ASSERT_EQ(mkdir((dir / "sty").c_str(), 0755), 0);
  const std::string whole = "  NAME=\"STANDARD\"\r\n  FONT=\"Arial\",10\r\n  TEXT=\r\n  *\r\n"
                            "  NAME=\"NADPIS\"\r\n  FONT=\"Arial\",14,BOLD\r\n  TEXT=,HCENTR\r\n  *\r\n  *\r\n";
  SetFolders(dir.path());
  for (size_t cut : {whole.find(",14") + 2, whole.find("  NAME=\"NADPIS\""), whole.size() - 5, whole.size()}) {
    testkit::WriteWholeFile(dir / "sty/STYLY.sty", whole.substr(0, cut));
    std::vector<TextStyle> table;
    std::vector<StyleRename> renames;
    ui.Clear();
    const int r = ReadSharedStyles(table, renames, true);
    if (cut == whole.size()) {
      EXPECT_EQ(r, 0) << LibError();
      EXPECT_EQ(table.size(), 2u);
      continue;
    }
    EXPECT_NE(r, 0) << "cut at " << cut;
    EXPECT_EQ(ui.shown().size(), 1u) << "cut at " << cut;
  }
  ResetLibraryState();
}

// The shared style file is read once per counted work (a read or a drawn
// page): a style the file gains during the work is not seen until the next
// one, and outside counted work every look-up reads the file.
TEST(TextStyles, TheSharedStyleFileIsReadOncePerWork) {
  testkit::TempDir dir;
  ASSERT_EQ(mkdir((dir / "sty").c_str(), 0755), 0);
  dt::Style pozde;
  pozde.name = "POZDE";
  pozde.font = "Arial";
  const std::string before = dt::StyleList({Std(14)}), after = dt::StyleList({Std(14), pozde});
  SetFolders(dir.path());
  {
    testkit::WriteWholeFile(dir / "sty/STYLY.sty", before);
    StepBudgetScope work;
    ASSERT_NE(FindSharedStyle("STANDARD"), nullptr);
    EXPECT_EQ(FindSharedStyle("STANDARD")->size, 14);
    EXPECT_EQ(FindSharedStyle("POZDE"), nullptr);
    testkit::WriteWholeFile(dir / "sty/STYLY.sty", after);
    EXPECT_EQ(FindSharedStyle("POZDE"), nullptr);
    {
      // A read inside the work is the same work.
      ReadBudgetScope inner;
      EXPECT_EQ(FindSharedStyle("POZDE"), nullptr);
    }
  }
  {
    StepBudgetScope next;
    EXPECT_NE(FindSharedStyle("POZDE"), nullptr);
  }
  testkit::WriteWholeFile(dir / "sty/STYLY.sty", before);
  EXPECT_EQ(FindSharedStyle("POZDE"), nullptr);
  testkit::WriteWholeFile(dir / "sty/STYLY.sty", after);
  EXPECT_NE(FindSharedStyle("POZDE"), nullptr);
  ResetLibraryState();
}

TEST(DefinitionVersions, ExtensionsAndTheNewestFile) {
  EXPECT_EQ(VersionOfExtension("o07"), 7);
  EXPECT_EQ(VersionOfExtension("o7"), -1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Neplatná přípona o7 souboru !"));
  EXPECT_EQ(VersionOfExtension("ox7"), -1);
  ClearLibError();
  std::string ext;
  EXPECT_EQ(MakeVersionExtension(ext, 'o', 100), -1);
  EXPECT_EQ(ext, "");
  EXPECT_EQ(MakeVersionExtension(ext, 'o', 3), 0);
  EXPECT_EQ(ext, "o03");

  testkit::TempDir dir;
  std::string result;
  int newest = 0;
  EXPECT_EQ(FindNewestVersion(&newest, &result, dir / "sekce.o01"), 0);
  EXPECT_EQ(result, dir / "sekce.o01");
  for (const char* n : {"sekce.o01", "SEKCE.O05", "sekce.oxx", "sekce.o09~", "sekce.o07x", "jina.o08"})
    testkit::WriteWholeFile(dir / n, "");
  ASSERT_EQ(mkdir((dir / "sekce.o06").c_str(), 0755), 0);
  EXPECT_EQ(FindNewestVersion(&newest, &result, dir / "Sekce.O01"), 2);
  EXPECT_EQ(newest, 5);
  EXPECT_EQ(result, dir / "Sekce.o05");
  EXPECT_EQ(WithoutMarks(LibError()), "");
  EXPECT_EQ(FindNewestVersion(&newest, &result, dir / "sekce"), -1);

  // With a form archive open its members are listed instead of the disk.
  testkit::deftext::WriteZip(dir / "f.zip", {{"ODD\\sekce.o02", ""}, {"odd/SEKCE.O11", ""}, {"sekce.o12", ""}});
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "f.zip"), 0);
  SetFolders(dir.path());
  zip.SetBaseFolder(dir.path());
  SetCurrentArchive(&zip);
  EXPECT_EQ(FindNewestVersion(&newest, &result, dir / "odd/sekce.o01"), 2);
  EXPECT_EQ(newest, 11);
  EXPECT_EQ(result, dir / "odd/sekce.o11");
  SetCurrentArchive(nullptr);
  ResetLibraryState();
}

TEST(DefinitionVersions, UsedFilesAreListedOnce) {
  std::vector<UsedFileEntry> list;
  AddUsedFile(list, kFolderBmp, "/x/bmp/znak.bmp");
  list[0].isNew = 0;
  AddUsedFile(list, kFolderBmp, "/y/bmp/znak.bmp");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].isNew, 0);
  AddUsedFile(list, kFolderOdd, "a/ABCDEFGHIJKLMNOPQR.o0123");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(list[1].ext, "o01");
  EXPECT_EQ(list[1].isNew, 1);
}

// Version 00 is a valid version: alone in its folder it is the newest file,
// and the path found names it.
TEST(DefinitionVersions, AVersionZeroAloneIsTheFileFound) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "pred.w00", "");
  std::string result;
  int newest = 0;
  EXPECT_EQ(FindNewestVersion(&newest, &result, dir / "pred.w05"), 1);
  EXPECT_EQ(newest, 1);
  EXPECT_EQ(result, dir / "pred.w00");
  // Beside a later version the later one is found.
  testkit::WriteWholeFile(dir / "pred.w02", "");
  EXPECT_EQ(FindNewestVersion(&newest, &result, dir / "pred.w05"), 2);
  EXPECT_EQ(newest, 2);
  EXPECT_EQ(result, dir / "pred.w02");
}

}  // namespace
}  // namespace qvo::formlib
