// The TABLE and RULER blocks of a page: canonical blocks read and written
// back byte for byte, row boundaries kept from the table's top, fields
// renumbered before writing, the generated print table's block, and the
// blocks that are refused.
#include <gtest/gtest.h>

#include <cmath>

#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/ruler.h"
#include "formlib/table.h"
#include "testkit/tableblock.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace tb = testkit::table;

// The object of a block read through the factory (null on failure, with
// the result in Result).
std::unique_ptr<TVykObjekt> ReadBlock(const std::string& text, int* result = nullptr) {
  // Clearing the error text first ties whatever LibError() holds afterwards to this read; the
  // tests of refused blocks rely on that when they ask for a non-empty text.
  ClearLibError();
  TBufFil f;
  f.OpenMemory(text);
  std::unique_ptr<TVykObjekt> o;
  int err = 0;
  TPageFormat pf;
  const int r = CreateObjectByKeyword(f, o, nullptr, &pf, nullptr, 0, 0, err);
  if (result) *result = r;
  // A non-zero result drops whatever object was created, so callers can test the pointer alone.
  if (r) o.reset();
  return o;
}

// Serialises the object into a growing memory buffer and returns the bytes. The object is not
// const because WriteBlock may change it: a table's fields are renumbered in place. A failed write
// is reported with EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::string Written(TVykObjekt& o) {
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  EXPECT_EQ(o.WriteBlock(w, err, false), 0) << LibError();
  return std::string(w.MemoryText());
}

// Builds the smallest table description the tests vary: 5 mm of height per row and one field per
// cell, numbered from 1. Plain(2, 3) is 10 mm high with the texts "b1" to "b6"; later tests look
// for these texts, so changing them breaks the replacements and expected reports below.
tb::Table Plain(int lin, int col) {
  tb::Table t;
  t.common.x = 10, t.common.y = 50, t.common.w = 60, t.common.h = 5.0 * lin;
  t.common.styl = "STANDARD";
  t.stylPo = "STANDARD";
  t.lin = lin, t.col = col;
  for (int n = 1; n <= lin * col; ++n) {
    tb::Field f;
    f.number = n;
    f.text = "b" + std::to_string(n);
    t.fields.push_back(f);
  }
  return t;
}

dt::KontrItem Check(const std::string& form, const std::string& ukec) {
  dt::KontrItem k;
  k.form = form;
  k.ukec = ukec;
  return k;
}

// Pairs a case name with its block text. The names are more than labels: the round-trip test picks
// out "edflg 4" by name to treat it differently.
std::vector<std::pair<std::string, std::string>> CanonicalTables() {
  std::vector<std::pair<std::string, std::string>> cases;
  cases.push_back({"plain", tb::TableBlock(Plain(2, 3))});
  {
    // Merged fields, areas with and without a line type, every member of a
    // field, shared and listed notes, a variant.
    tb::Table t = Plain(3, 3);
    t.relS = {0.25, 0.5, 0.25};
    // The row heights add up to the table height set on the next line: 4 + 6 + 8.5 = 18.5. Keep
    // the two in step when changing either.
    t.heights = {4, 6, 8.5};
    t.common.h = 18.5;
    t.stylPo = "POZN";
    // Field 1 covers two cells of the first row and field 2 two cells of the last column. Every
    // number from 1 to 7 is used, so the renumbering done before writing changes nothing; a gap
    // here would make the written block differ from the text read.
    t.matx = {{1, 1, 2}, {3, 4, 2}, {5, 6, 7}};
    t.obla = {{0, 1, 0, 2, 2, 50, 50, 1, 1, 1, 1, ""}, {2, 2, 1, 2, 0, 0, 0, 0, 1, 0, 1, "tecka"}};
    t.notes = {{Cz("Údaje v tisících Kč"), 0}, {"seznam", 7}};
    t.fields.clear();
    tb::Field a;
    a.number = 1;
    a.text = Cz("Název \"ř\"") + "\x03" + "M2\x04" + Cz("Jiný název");
    a.poz1 = {1};
    a.styl = "TUCNE";
    // The largest signed 32-bit value, which a narrower type or a float on the way would not
    // return unchanged.
    a.link = 2147483647;
    tb::Field b;
    b.number = 2;
    // A line break and a backslash inside a value: the block itself is made of lines ending in
    // \r\n, so the break must come back as part of the text and not end the line.
    b.text = "a\r\nb\\c";
    b.poz1 = {1, 2};
    b.vysv = Cz("vysvětlivka");
    b.special = "zvlastni";
    b.format = "F", b.vipTep = "V", b.epRoVip = "E", b.bolSku = "B";
    tb::Field c;
    c.number = 3;
    c.hasCharP = true;
    c.charP.jmeno = "POL1";
    c.charP.typ = "N";
    c.charP.delka = 8;
    c.hasKontr = true;
    c.kontr = Check("R1 > 0", Cz("kladné"));
    c.deleni = "6,10,\"\",100,0,\"\",\"\"";
    c.podb = true;
    tb::Field d;
    d.number = 4;
    d.text = "x";
    tb::Field e;
    e.number = 5;
    e.text = "y";
    tb::Field g;
    g.number = 6;
    g.hasCharP = true;
    g.charP.jmeno = "POL2";
    g.charP.typ = "B";
    g.charP.delka = 1;
    tb::Field h;
    h.number = 7;
    h.text = "z";
    t.fields = {a, b, c, d, e, g, h};
    t.hasGenTisk = true;
    t.genTisk.generujTab = 1, t.genTisk.pravSlp = 2, t.genTisk.pravRad = 3, t.genTisk.generujSes = 4;
    t.genTisk.tiskSlpCelk = 5, t.genTisk.header = 1, t.genTisk.footer = 1, t.genTisk.mezCary = 2;
    t.genTisk.parKon1 = "AB", t.genTisk.parKon2 = "C";
    t.genTisk.zVykazu = "VYK1", t.genTisk.zOddilu = "ODD", t.genTisk.nazevTab = Cz("Tabulka č.1");
    t.genTisk.columns = {1, 3, 2};
    // A list of one entry whose value is zero, which must not come back as an empty list.
    t.genTisk.rows = {0};
    tb::Level l1;
    // The two levels complement each other: the first has line counts and a print condition with a
    // formula but no message, the second keeps its default counts and has the other condition with
    // a message but no formula.
    l1.radku = 2, l1.odradPred = 1, l1.odcarPred = 2, l1.odradPo = 3, l1.odcarPo = 4;
    l1.hasPodmTisku = true;
    l1.podmTisku = Check("A = 1", "");
    tb::Level l2;
    l2.hasPodmPrech = true;
    l2.podmPrech = Check("", "B");
    t.genTisk.levels = {l1, l2};
    cases.push_back({"full", tb::TableBlock(t)});
  }
  {
    tb::Table t = Plain(1, 2);
    t.hasGenTisk = true;  // every setting empty
    cases.push_back({"empty GenTisk", tb::TableBlock(t)});
  }
  {
    // Three columns and no rows: the grid has no cells, so there are no fields either, and the
    // height is 0.
    tb::Table t = Plain(0, 3);
    t.fields.clear();
    t.common.h = 0;
    cases.push_back({"no rows", tb::TableBlock(t)});
  }
  {
    tb::Table t = Plain(1, 1);
    t.common.edFlg = 4;  // written without its keyword line
    cases.push_back({"edflg 4", "TABLE(\r\n" + tb::TableBlock(t)});
  }
  return cases;
}

TEST(TableBlock, CanonicalBlocksReadAndWriteBackByteForByte) {
  for (const auto& [name, text] : CanonicalTables()) {
    int r = 0;
    auto o = ReadBlock(text, &r);
    ASSERT_TRUE(o) << name << ": " << r << " " << LibError();
    EXPECT_EQ(o->TypeLetter, 'T') << name;
    // The keyword line "TABLE(\r\n" is 8 characters long, so substr(8) leaves what the writer
    // produces for this case. Since the factory chooses the class by that line, the second read
    // below takes the original text again and not the written one.
    const std::string expected = name == "edflg 4" ? text.substr(8) : text;
    EXPECT_EQ(Written(*o), expected) << name;
    // And what is written reads as an equal table.
    auto again = ReadBlock(name == "edflg 4" ? text : Written(*o));
    ASSERT_TRUE(again) << name;
    EXPECT_TRUE(static_cast<TVykTable&>(*again).IsEqual(static_cast<TVykTable&>(*o))) << name;
  }
}

TEST(TableBlock, EmptyGenTiskIsThirteenLinesAndItsStar) {
  const std::string block = tb::TableBlock(Plain(1, 1)) ;
  auto o = ReadBlock(block);
  ASSERT_TRUE(o) << LibError();
  auto& t = static_cast<TVykTable&>(*o);
  // The settings are attached in memory after reading, so the test sees what a default-constructed
  // TGenTiskTab writes, independent of the reader.
  t.GenTisk = std::make_unique<TGenTiskTab>();
  const std::string w = Written(t);
  const size_t at = w.find("  GenTisk=\r\n");
  ASSERT_NE(at, std::string::npos);
  // The heading line "  GenTisk=\r\n" is 12 characters long, hence at + 12. The end is searched
  // with the closing bracket included, because the inner star line also contains "  *\r\n" but is
  // followed by the outer star and not by ")".
  const std::string part = w.substr(at + 12, w.find("  *\r\n)", at) - at - 12);
  // Both lists and the levels are empty, and then not even their count lines (TiskSlpIndC,
  // UrovenSesC) are written.
  EXPECT_EQ(part,
            "    GenerujTab=0\r\n    PravSlp=0\r\n    PravRad=0\r\n    GenerujSes=0\r\n    TiskSlpCelk=0\r\n"
            "    ParKon1=\"\"\r\n    ParKon2=\"\"\r\n    Header=0\r\n    Footer=0\r\n    MezCary=0\r\n"
            "    ZVykazu=\"\"\r\n    ZOddilu=\"\"\r\n    NazevTab=\"\"\r\n    *\r\n");
}

TEST(TableBlock, RowBoundariesAreWrittenFromTheTopAndReadBackAtAnyTop) {
  tb::Table t = Plain(3, 2);
  t.heights = {5, 5, 5};
  const std::string block = tb::TableBlock(t);
  // Three rows have four boundaries, and the text holds them as distances from the table's top,
  // although the table itself stands at y = 50.
  EXPECT_NE(block.find("  HorD=,0.0000,5.0000,10.0000,15.0000\r\n"), std::string::npos);
  for (double top : {50.0, 0.0, 123.25}) {
    tb::Table moved = t;
    moved.common.y = top;
    auto o = ReadBlock(tb::TableBlock(moved));
    ASSERT_TRUE(o) << LibError();
    auto& table = static_cast<TVykTable&>(*o);
    ASSERT_EQ(table.HorD.size(), 4u);
    // In memory the boundaries are absolute page positions: with the top at 123.25 they are
    // 123.25, 128.25, 133.25 and 138.25. The reader therefore needs the top before its result is
    // complete, and the writer has to take it off again.
    for (int i = 0; i <= 3; ++i) EXPECT_FLOAT_EQ(table.HorD[size_t(i)], float(top + 5 * i));
    // The tops are multiples of a quarter and exact in a float, so taking the top off gives back
    // 0, 5, 10 and 15 without a rounding error in the four decimals.
    EXPECT_EQ(Written(table), tb::TableBlock(moved));
  }
}

TEST(TableBlock, FieldsAreRenumberedInTheirOldOrderBeforeWriting) {
  tb::Table t = Plain(2, 2);
  // Nine fields are defined but the grid refers to 3, 7 and 9. Sorted by old number they become 1,
  // 2 and 3, so the rows 7,3 and 3,9 are written as 2,1 and 1,3. Numbering by first appearance in
  // the grid would give 1,2 and 2,3 instead.
  t.matx = {{7, 3}, {3, 9}};
  t.fields.clear();
  for (int n = 1; n <= 9; ++n) {
    tb::Field f;
    f.number = n;
    f.text = "t" + std::to_string(n);
    t.fields.push_back(f);
  }
  auto o = ReadBlock(tb::TableBlock(t));
  ASSERT_TRUE(o) << LibError();
  auto& table = static_cast<TVykTable&>(*o);
  EXPECT_EQ(table.Pole->FieldCount(), 9);
  const std::string w = Written(table);
  EXPECT_NE(w.find("  Matx=\r\n  2,1\r\n  1,3\r\n"), std::string::npos) << w;
  // Writing changes the table itself: the six fields no cell refers to are gone, and field numbers
  // noted before the write no longer hold.
  EXPECT_EQ(table.Pole->FieldCount(), 3);
  EXPECT_STREQ(table.Pole->GetText(1), "t3");
  EXPECT_STREQ(table.Pole->GetText(2), "t7");
  EXPECT_STREQ(table.Pole->GetText(3), "t9");
  // A view sharing another table's fields cannot be written.
  TVykTable view;
  table.CopyRange(view, table.Cary, 0, 1, 1, 0, 0, 1, 1, 0);
  TBufFil f;
  f.OpenGrowing();
  int err = 0;
  EXPECT_EQ(view.WriteBlock(f, err, false), 1);
  // The refusal comes before the first byte, so the target is not left with half a block.
  EXPECT_TRUE(f.MemoryText().empty());
}

// Replaces the first occurrence of From in Text.
std::string With(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // The failed expectation above does not stop the function, and std::string::replace throws when
  // its position is npos. The unchanged text is returned then, and the test has already been
  // marked as failed.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(TableBlock, DamagedBlocksAreRefusedWithACzechText) {
  tb::Table full = Plain(2, 2);
  full.hasGenTisk = true;
  // Two columns and one level put the lines TiskSlpIndC=2, TiskSlpIndB=1,2, and UrovenSesC=1 into
  // the block, which the cases below alter. An empty GenTisk would give them nothing to replace.
  full.genTisk.columns = {1, 2};
  full.genTisk.levels.resize(1);
  const std::string base = tb::TableBlock(full);
  const std::string gen = "  GenTisk=\r\n";
  tb::Table sixth = Plain(1, 1);
  const std::string notes = With(tb::TableBlock(sixth), "   Text=\"b1\"\r\n",
                                 "   Text=\"b1\"\r\n   Pozn=\"1\"\r\n   Pozn=\"2\"\r\n   Pozn=\"3\"\r\n"
                                 "   Pozn=\"4\"\r\n   Pozn=\"5\"\r\n   Pozn=\"6\"\r\n");
  tb::Table framed = Plain(2, 2);
  framed.obla = {{0, 0, 0, 1, 1, 25, 0, 1, 1, 1, 1, "x"}};
  const std::string areas = tb::TableBlock(framed);
  // The cases start from blocks built above and alter one thing. With replaces the first match, so
  // "  1,2\r\n" hits the first Matx row; the column list has a comma after its 2 and does not
  // match. "Lin before Col" takes the Col line out and puts it back behind Lin, leaving just the
  // order wrong. The huge sizes must end in an ordinary refusal, not in an attempt to allocate
  // that much.
  const std::pair<const char*, std::string> cases[] = {
      {"area with a comma after its type", With(areas, "1,\"x\"", "1,\"x\",")},
      {"area without a comma", With(areas, "0,1,1,25", "0,1 1,25")},
      {"area outside the grid", With(areas, "   0,0,0,1,", "   0,2,0,1,")},
      {"area cut short", With(areas, ",1,1,1,1,\"x\"", ",1,1")},
      {"Lin before Col", With(With(base, "  Col=2\r\n", ""), "  Lin=2\r\n", "  Lin=2\r\n  Col=2\r\n")},
      {"Lin twice", With(base, "  Lin=2\r\n", "  Lin=2\r\n  Lin=2\r\n")},
      {"Col twice", With(base, "  Col=2\r\n", "  Col=2\r\n  Col=3\r\n")},
      {"RelS before Lin", With(base, "  Col=2\r\n", "  Col=2\r\n  RelS=0.5,0.5\r\n")},
      {"HorD before Lin", With(base, "  Col=2\r\n", "  Col=2\r\n  HorD=,0,5,10\r\n")},
      {"Matx before Lin", With(base, "  Col=2\r\n", "  Col=2\r\n  Matx=\r\n  1,2\r\n  3,4\r\n")},
      {"short Matx row", With(base, "  1,2\r\n", "  1\r\n")},
      {"negative Col", With(base, "  Col=2\r\n", "  Col=-2\r\n")},
      {"huge Lin", With(base, "  Lin=2\r\n", "  Lin=2000000000\r\n")},
      {"negative cell", With(base, "  1,2\r\n", "  1,-2\r\n")},
      {"huge cell", With(base, "  1,2\r\n", "  1,2000000000\r\n")},
      {"unknown key", With(base, "  StylPo=", "  Styl2=\"\"\r\n  StylPo=")},
      {"unknown GenTisk key", With(base, gen, gen + "    Jiny=1\r\n")},
      {"GenTisk B before count", With(base, "    TiskSlpIndC=2\r\n", "")},
      {"GenTisk count twice", With(base, "    TiskSlpIndC=2\r\n", "    TiskSlpIndC=2\r\n    TiskSlpIndC=2\r\n")},
      {"GenTisk negative count", With(base, "    TiskSlpIndC=2\r\n", "    TiskSlpIndC=-2\r\n")},
      {"GenTisk huge count", With(base, "    UrovenSesC=1\r\n", "    UrovenSesC=99999999\r\n")},
      {"GenTisk list without its last comma", With(base, "    TiskSlpIndB=1,2,\r\n", "    TiskSlpIndB=1,2\r\n")},
      {"GenTisk level key unknown", With(base, "      OdcarPo=0\r\n", "      OdcarPo=0\r\n      Jiny=0\r\n")},
      {"GenTisk levels before their count", With(base, "    UrovenSesC=1\r\n", "")},
      {"sixth note", notes},
  };
  for (const auto& [name, text] : cases) {
    // Starting from 0 means the non-zero value checked below must have come from the factory.
    int r = 0;
    EXPECT_FALSE(ReadBlock(text, &r)) << name;
    EXPECT_NE(r, 0) << name;
    EXPECT_FALSE(LibError().empty()) << name;
  }
  // The block the cases start from reads.
  EXPECT_TRUE(ReadBlock(base)) << LibError();
}

TEST(TableBlock, ComparisonAndItsReport) {
  auto a = ReadBlock(tb::TableBlock(Plain(2, 2)));
  tb::Table other = Plain(2, 2);
  // Index 3 is the field numbered 4, the lower right cell of the 2 by 2 grid; the report counts
  // from 1 and calls it row 2, column 2.
  other.fields[3].text = "jiny";
  other.obla = {{0, 0, 0, 1, 1, 25, 0, 1, 1, 1, 1, "x"}};
  auto b = ReadBlock(tb::TableBlock(other));
  ASSERT_TRUE(a && b);
  auto& ta = static_cast<TVykTable&>(*a);
  auto& tb2 = static_cast<TVykTable&>(*b);
  EXPECT_FALSE(ta.IsEqual(tb2));
  TBufFil w;
  w.OpenGrowing();
  // The result 0 means the report was written, not that the tables are equal. The added area makes
  // the tables unequal too, yet the expected report names the text difference alone.
  EXPECT_EQ(ta.CompareReport(tb2, w), 0);
  EXPECT_EQ(std::string(w.MemoryText()),
            Cz("pole v řádce 2 a sloupci 2 :\r\ntext pole: A = 'b4', B = 'jiny'\r\n"));
  // Areas that differ only in their line type are equal.
  other.fields[3].text = "b4";
  auto c = ReadBlock(tb::TableBlock(other));
  other.obla[0].typ = "y";
  auto d = ReadBlock(tb::TableBlock(other));
  EXPECT_TRUE(static_cast<TVykTable&>(*c).IsEqual(static_cast<TVykTable&>(*d)));
  // The texts agree again here, so the area that one table has and the other lacks is enough to
  // make them unequal.
  EXPECT_FALSE(ta.IsEqual(static_cast<TVykTable&>(*c)));
  // Different sizes are reported, cell differences then are not.
  auto e = ReadBlock(tb::TableBlock(Plain(3, 1)));
  TBufFil w2;
  w2.OpenGrowing();
  ta.CompareReport(static_cast<TVykTable&>(*e), w2);
  EXPECT_EQ(std::string(w2.MemoryText()),
            Cz("počet sloupců:  A = 2, B = 1\r\npočet řádek:  A = 2, B = 3\r\n"));
  EXPECT_EQ(ta.Describe(200), Cz("TAB: ř=2, sl=2 |b1|b2|b3|b4|"));
  EXPECT_EQ(ta.Describe(12), Cz("TAB: ř=2, s"));
  EXPECT_TRUE(ta.ContainsText("B3", true, false));
  // The cell holds "b3": the search finds it in the other case while the last argument is false,
  // and no longer when it is true.
  EXPECT_FALSE(ta.ContainsText("B3", true, true));
}

// --- Rulers -----------------------------------------------------------------------------

dt::Common RulerPlace() {
  dt::Common c;
  c.x = 20, c.y = 10, c.w = 100, c.h = 11;
  return c;
}

TEST(RulerBlock, ReadAndWrittenBackWithItsStops) {
  std::vector<tb::Stop> stops(3);
  stops[0].poloha = 10;
  // The second stop is the one off the basic level and has a marker on the left; the third has one
  // on the right. The first keeps its defaults, so a value read into the wrong stop or side shows
  // up.
  stops[1].poloha = 33.5, stops[1].zakl = false, stops[1].nizs = true, stops[1].levKind = 1, stops[1].levBefore = 2;
  stops[1].levAfter = 3;
  stops[2].poloha = 120, stops[2].praKind = 2, stops[2].praBefore = 0.5, stops[2].praAfter = 1.25;
  for (unsigned aktivni : {0u, 1u}) {
    const std::string block = tb::RulerBlock(RulerPlace(), aktivni, stops);
    auto o = ReadBlock(block);
    ASSERT_TRUE(o) << LibError();
    auto& r = static_cast<TVykRuler&>(*o);
    EXPECT_EQ(r.TypeLetter, 'U');
    EXPECT_EQ(r.RulerActive(), aktivni != 0);
    ASSERT_EQ(r.RulerStops().size(), 3u);
    EXPECT_FLOAT_EQ(r.RulerStops()[1].LevOk.after, 3);
    EXPECT_EQ(Written(r), block);
    EXPECT_EQ(r.Describe(100), Cz("pravítko (3 zarážek)"));
    EXPECT_EQ(r.KindName(), Cz("pravítko"));
  }
  // A stop without its level line has the basic level's marker.
  const std::string bare = With(tb::RulerBlock(RulerPlace(), 1, stops), "    ZaklUrObj=0\r\n", "");
  auto o = ReadBlock(bare);
  ASSERT_TRUE(o) << LibError();
  EXPECT_EQ(static_cast<TVykRuler&>(*o).RulerStops()[1].ZaklUrObj, 1);
  // Rulers differing in one stop's place by the least amount are not equal.
  auto a = ReadBlock(tb::RulerBlock(RulerPlace(), 1, stops));
  auto b = ReadBlock(tb::RulerBlock(RulerPlace(), 1, stops));
  auto& rb = static_cast<TVykRuler&>(*b);
  EXPECT_TRUE(static_cast<TVykRuler&>(*a).IsEqual(rb));
  // At 120 the next float is about 0.0000076 higher, so this fails as soon as the comparison
  // allows a tolerance.
  rb.Zarazka[2].Poloha = std::nextafter(rb.Zarazka[2].Poloha, 1000.0f);
  EXPECT_FALSE(static_cast<TVykRuler&>(*a).IsEqual(rb));
  // Rescaled, a ruler stays 11 mm high.
  rb.RescaleRect({0, 0, 50, 40}, {20, 10, 120, 21});
  // The old rectangle is 100 wide and 11 high, the new one 50 by 40. The width follows the ratio,
  // 100 * 50 / 100 = 50, while the height would have become 40 had it been scaled as well.
  EXPECT_FLOAT_EQ(rb.XLen, 50);
  EXPECT_FLOAT_EQ(rb.YLen, 11);
}

TEST(RulerBlock, DamagedBlocksAreRefused) {
  std::vector<tb::Stop> stops(2);
  const std::string base = tb::RulerBlock(RulerPlace(), 1, stops);
  // The last argument of RulerBlock sets the written count apart from the stops given: 1 for two
  // stops is refused here, 3 is accepted at the end of the test. In the first case the count line
  // moves behind the last stop; its pattern includes the closing bracket to reach that place.
  // Aktivni=65536 is one more than an unsigned 16-bit number can hold.
  const std::pair<const char*, std::string> cases[] = {
      {"stop before the count",
       With(With(base, "  Pocet=2\r\n", ""), "    *\r\n  *\r\n)", "    *\r\n  Pocet=2\r\n  *\r\n)")},
      {"more stops than counted", tb::RulerBlock(RulerPlace(), 1, stops, 1)},
      {"count twice", With(base, "  Pocet=2\r\n", "  Pocet=2\r\n  Pocet=2\r\n")},
      {"negative count", With(base, "  Pocet=2\r\n", "  Pocet=-1\r\n")},
      {"huge count", With(base, "  Pocet=2\r\n", "  Pocet=2000000000\r\n")},
      {"unknown key", With(base, "  Aktivni=1\r\n", "  Aktivni=1\r\n  Jiny=1\r\n")},
      {"unknown stop key", With(base, "    NizsUrObj=0\r\n", "    NizsUrObj=0\r\n    Jiny=0\r\n")},
      {"Aktivni too big", With(base, "  Aktivni=1\r\n", "  Aktivni=65536\r\n")},
  };
  for (const auto& [name, text] : cases) {
    int r = 0;
    EXPECT_FALSE(ReadBlock(text, &r)) << name;
    EXPECT_NE(r, 0) << name;
    EXPECT_FALSE(LibError().empty()) << name;
  }
  EXPECT_TRUE(ReadBlock(base));
  // Fewer stops than counted leave the rest empty.
  auto o = ReadBlock(tb::RulerBlock(RulerPlace(), 1, stops, 3));
  ASSERT_TRUE(o);
  // The count decides the size: two stops were given and three counted, so the list has a third
  // entry that no line filled.
  EXPECT_EQ(static_cast<TVykRuler&>(*o).RulerStops().size(), 3u);
}

}  // namespace
}  // namespace qvo::formlib
