// V-fields: both block forms read by the page reader, the current form
// written back byte for byte, the numbering of their fields, grouping,
// legends leaving the page, and refusals of blocks that break their limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/readbudget.h"
#include "formlib/vpole.h"
#include "testkit/freesection.h"
#include "testkit/process.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace fs = testkit::freesec;

using dt::Box;

// Builds a legend or answer box that is always 30 wide and 6 high, with its upper left corner at
// x, y. The grouping test counts on this size: an answer at 40, 30 must end at 70, 36. A fill of 0
// stands for no fill.
fs::Part PartAt(double x, double y, const std::string& text, char fill = 0) {
  fs::Part p;
  p.c = Box(x, y, 30, 6);
  p.field.text = text;
  p.fill = fill;
  return p;
}

// A page of a free section's contents over Table.
class VFields : public ::testing::Test {
 protected:
  // The page numbers the fields of the v-fields it reads in the table it is given here, so this
  // must be set before a read. Without a table the read is refused, as the end of the limits test
  // shows.
  void SetUp() override {
    page.fieldTable = &table;
    page.kind = 0;
  }
  // The library keeps state outside the objects, such as the text behind LibError(). Resetting it
  // stops one test's failure text from reaching the next.
  void TearDown() override { ResetLibraryState(); }
  // Reads Text (object blocks) and the closing star: 0 or the failure.
  int Read(const std::string& text) {
    // The star ends the list of objects, so callers pass the bare blocks. The address of groupFlag
    // goes along with the read, which lets a test switch grouping on later by setting the flag,
    // without reading again.
    TBufFil f;
    std::string all = text + "*";
    f.OpenMemory(all);
    int err = 0;
    return page.ReadObjects(f, &groupFlag, err);
  }
  // Gives the v-field that comes first in page order, or null if the page has none. ForEach visits
  // the whole list, so the test of v keeps a later v-field from replacing the one found.
  TVykVpole* First() {
    TVykVpole* v = nullptr;
    page.ForEach([&](TVykObjekt* o) {
      if (!v && o->TypeLetter == 'V') v = static_cast<TVykVpole*>(o);
    });
    return v;
  }
  // Gives the text of one object's block alone, without the empty line and the closing star that
  // WriteObjects adds around it. A write error fails the test but still returns what was written.
  std::string Write(TVykObjekt& o) {
    TBufFil w;
    w.OpenGrowing();
    int err = 0;
    o.WriteBlock(w, err, false);
    EXPECT_EQ(err, 0) << LibError();
    return std::string(w.MemoryText());
  }

  // The table and the flag are declared before the page because members are destroyed in reverse
  // order: the page holds pointers to both and has to go first.
  TVykPole table;
  int32_t groupFlag = 0;
  TVykSetPage page;
};

TEST(VFieldParts, BarSeparatedParts) {
  // Index 0 asks for the whole text and parts count from 1. A doubled bar is a literal bar, so
  // part 1 is "a|b"; the blank ending "c " is dropped; part 4 is past the end and comes out empty
  // with result 0. The size includes one place for a terminator: size 3 leaves room for "a|" and
  // reports the cut with 1, while the whole text cut to "a||" at size 4 still reports 0.
  const std::string text = "a||b|c |d";
  struct Case {
    int32_t index, size;
    std::string part;
    int result;
  } cases[] = {
      {0, 100, text, 0}, {1, 100, "a|b", 0}, {2, 100, "c", 0}, {3, 100, "d", 0},
      {4, 100, "", 0},   {1, 3, "a|", 1},    {0, 4, "a||", 0},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that a call which leaves the output untouched can't pass for one that
    // gives an empty part.
    std::string out = "x";
    EXPECT_EQ(GetBarSeparatedPart(out, c.size, text, c.index), c.result) << c.index;
    EXPECT_EQ(out, c.part) << c.index << " " << c.size;
  }
}

// Cut in one pass, every part is the one GetBarSeparatedPart gives, also
// where the room ends inside a part or a doubled bar, and none past them.
TEST(VFieldParts, ThePartsOfATextCutInOnePassAreThoseFoundOneByOne) {
  // These cover the edges of the splitting rule: no text, lone and doubled bars at either end,
  // runs of three and four bars, and blanks before a bar.
  const std::string texts[] = {"",          "a",           "a||b|c |d",   "|",        "||",      "a|",
                               "| x |  |",  "abc  |de||",  "|||a||||b|",  "xyzw|uv ", "a b c d e"};
  for (const std::string& text : texts)
    for (const int32_t size : {1, 2, 3, 4, 100}) {
      const std::vector<std::string> parts = BarSeparatedParts(text, size);
      // A text of n characters has at most n + 1 parts, so running to n + 2 asks for at least one
      // part past the end. There the one-by-one form must clear its output, matching the empty
      // string used when the vector is too short.
      for (int32_t index = 1; index <= int32_t(text.size()) + 2; ++index) {
        std::string one = "x";
        GetBarSeparatedPart(one, size, text, index);
        // The vector counts from 0 while part numbers count from 1, hence the shift by one.
        const std::string cut = size_t(index) <= parts.size() ? parts[size_t(index - 1)] : std::string();
        EXPECT_EQ(cut, one) << '"' << text << "\" size " << size << " part " << index;
      }
    }
}

// An older Pole block gives each of its texts to every legend counted: the
// read is charged keys times legends, and a bound below that refuses it
// naming the file, where the legends still get their pieces.
TEST_F(VFields, AnOlderPoleBlocksKeysTimesLegendsAreChargedToTheRead) {
  // 1000 keys times 500 legends make 500,000 units of work, though one legend is really given and
  // a Text line takes only 16 bytes. The small block is the point: its length says nothing of the
  // work it asks for.
  constexpr int kLegends = 500, kKeys = 1000;
  std::string keys = "  TxtPoc=" + std::to_string(kLegends) + "\r\n  TxtLeg=\r\n" +
                     dt::CommonText("", Box(5, 10, 30, 6)) + "  Pole=\r\n";
  // The digit cycles from 0 to 9, so the last key, i = 999, holds "a9|". Later texts replace
  // earlier ones, which is why the legend is expected to end with "a9".
  for (int i = 0; i < kKeys; ++i) keys += "    Text=\"a" + std::to_string(i % 10) + "|\"\r\n";
  keys += "    *\r\n";
  const std::string text = fs::OlderVpoleBlock(Box(40, 10, 20, 6), keys) + "*";
  ASSERT_LT(text.size(), 64000u);
  testkit::TempDir dir;
  // The block goes through a real file because the refusal has to name the file it was reading.
  const std::string path = dir / "vpole.w01";
  testkit::WriteWholeFile(path, text);
  // Reads the file with a new table, page and step budget on each call, so that the second read
  // starts from nothing. The results asked for come back through the pointers, and null means the
  // caller doesn't want that one.
  auto read = [&](int64_t bound, int64_t* taken, std::string* first) {
    ClearLibError();
    TVykPole fields;
    TVykSetPage contents;
    contents.fieldTable = &fields;
    int32_t flag = 0;
    StepBudgetScope work("", 0, bound);
    TBufFil f;
    EXPECT_EQ(f.Open('R', path), 0) << LibError();
    int err = 0;
    const int r = contents.ReadObjects(f, &flag, err);
    // The count is taken while the budget scope is still open, right after the read, so the lookup
    // of the first legend below isn't part of it.
    if (taken) *taken = StepsTaken();
    if (first)
      contents.ForEach([&](TVykObjekt* o) {
        // The lookup also runs after a failed read, so the legend list and its first slot are
        // tested before they are used.
        if (auto* v = dynamic_cast<TVykVpole*>(o); v && !v->TxtLeg.empty() && v->TxtLeg[0])
          *first = fields.GetText(v->TxtLeg[0]->FieldNo);
      });
    return r;
  };
  const int64_t product = int64_t(kKeys) * kLegends;
  int64_t whole = 0;
  std::string first;
  ASSERT_EQ(read(StepBudgetScope::kSteps, &whole, &first), 0) << LibError();
  EXPECT_EQ(first, "a9");
  EXPECT_GE(whole, product);
  // The bound is the measured need less 250,000 steps. The same read must therefore run out, and
  // this holds whatever the rest of the read costs, since the test doesn't fix an exact step
  // count.
  EXPECT_NE(read(whole - product / 2, nullptr, nullptr), 0);
  EXPECT_NE(LibError().find(Cz("příliš mnoho práce")), std::string::npos) << LibError();
  EXPECT_NE(LibError().find("vpole.w01"), std::string::npos) << LibError();
}

TEST_F(VFields, TheWrittenFormNumbersItsFieldsInBlockOrderAndWritesBackByteForByte) {
  // Two fields already in the table make the v-field's numbering start at 3, which shows that
  // numbers are given after the existing fields and not from 1.
  table.EnsureFields(2);  // fields of the contents read before the v-field
  fs::Vpole v;
  v.c = Box(20, 10, 40, 8);
  v.deleni = "5,10,\"\",100,0,\"\",\"\"";
  // The second question gets a fill and the first none, so a fill given to the wrong legend would
  // show.
  v.txt = {PartAt(5, 10, Cz("Otázka")), PartAt(5, 20, Cz("Podotázka"), '.')};
  v.kod = PartAt(70, 10, "");
  v.own.specInfo = "12";
  v.own.vysv = Cz("Vysvětlení");
  v.ownFill = '_';
  v.answers = {PartAt(20, 20, ""), PartAt(20, 30, "")};
  v.answers[1].field.specInfo = "x";
  v.cis = PartAt(0, 10, "");
  v.kodKod = "K-17";
  v.cisCis = 3;
  const std::string block = fs::VpoleBlock(v);
  ASSERT_EQ(Read(block), 0) << LibError();
  TVykVpole* f = First();
  ASSERT_TRUE(f);
  // With n = 3 the question legends take 3 and 4, the code 5, the v-field itself 6, its two
  // further answers 7 and 8, and the number legend 9. The table's last field is then also 9.
  const int n = 3;
  ASSERT_EQ(f->TxtPoc(), 2);
  // Two answers were given but three are counted, because entry 0 of OdpLeg is the v-field itself.
  ASSERT_EQ(f->OdpPoc(), 3);
  ASSERT_TRUE(f->KodLeg && f->CisLeg);
  EXPECT_EQ(f->TxtLeg[0]->FieldNo, n);
  EXPECT_EQ(f->TxtLeg[1]->FieldNo, n + 1);
  EXPECT_EQ(f->KodLeg->FieldNo, n + 2);
  EXPECT_EQ(f->FieldNo, n + 3);
  EXPECT_EQ(f->OdpLeg[1]->FieldNo, n + 4);
  EXPECT_EQ(f->OdpLeg[2]->FieldNo, n + 5);
  EXPECT_EQ(f->CisLeg->FieldNo, n + 6);
  EXPECT_EQ(table.FieldCount(), n + 6);
  // What the parts show and how they are drawn.
  EXPECT_EQ(f->TxtLeg[0]->OwnText, Cz("Otázka"));
  // The code and number legends show the values of the block's KodKod and CisCis, not a text of
  // their own field.
  EXPECT_EQ(f->KodLeg->OwnText, "K-17");
  EXPECT_EQ(f->CisLeg->OwnText, "3");
  EXPECT_EQ(f->OwnText, "12");
  EXPECT_EQ(f->OdpLeg[2]->OwnText, "x");
  EXPECT_EQ(f->TxtLeg[1]->Fill, '.');
  EXPECT_EQ(f->Fill, '_');
  EXPECT_EQ(f->Describe(100), "V-pole: ");
  // The loop includes the v-field as entry 0. The answers point at its Deleni and hold no copy, so
  // they depend on the v-field staying alive; the question legends have no such pointer.
  for (TVykText* a : f->OdpLeg) {
    EXPECT_EQ(a->DeleniRef, &f->Deleni);
    EXPECT_EQ(a->ClearBack, 1);
  }
  EXPECT_EQ(f->TxtLeg[0]->DeleniRef, nullptr);
  EXPECT_EQ(f->TxtLeg[0]->EdFlg, 13);
  EXPECT_EQ(f->CisLeg->EdFlg, 15);
  EXPECT_EQ(f->TxtLeg[0]->Owner, f);
  EXPECT_EQ(f->Deleni.count, 5);
  EXPECT_EQ(table.GetVysv(f->FieldNo), Cz("Vysvětlení"));
  // Every part stands in the page's list; the page writes the v-field's
  // block only, which holds them all.
  EXPECT_EQ(page.objects.Count(), 7);
  // Equality with the input text pins the order of the keys and their formatting, not just the
  // values.
  EXPECT_EQ(Write(*f), block);
  // Each part is followed by its empty line, though the v-field writes it.
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  page.WriteObjects(w, err);
  // The v-field is fourth in the list. Two questions and the code give three empty lines before
  // its block; after it come its own empty line and three more for the two answers and the number.
  EXPECT_EQ(std::string(w.MemoryText()), "\r\n\r\n\r\n" + block + "\r\n\r\n\r\n\r\n  *\r\n");
}

TEST_F(VFields, TheOlderFormIsWrittenInTheCurrentOneWhichReadsBackEqual) {
  // TxtPoc and OdpPoc come before the legends they count. OdpPoc=2 includes the v-field, so a
  // single OdpLeg follows. Texts are cut at the bars, one piece per legend: "prvni||a |druhy  "
  // gives "prvni|a" and "druhy", and the leading bar in Pozn leaves the first legend without that
  // note. Spec is dealt out over the answers in the same way, while Vysv goes whole to the
  // v-field. The first OFill belongs to the v-field and the second to the further answer.
  std::string keys =
      "  TxtPoc=2\r\n"
      "  TxtLeg=\r\n" + dt::CommonText("", Box(5, 10, 30, 6)) +
      "  TxtLeg=\r\n" + dt::CommonText("", Box(5, 20, 30, 6)) +
      "  KodLeg=\r\n" + dt::CommonText("", Box(70, 10, 10, 6)) +
      "  OdpPoc=2\r\n"
      "  OdpLeg=\r\n" + dt::CommonText("", Box(40, 20, 20, 6)) +
      "  CisLeg=\r\n" + dt::CommonText("", Box(0, 10, 5, 6)) +
      "  Pole=\r\n"
      "    Text=\"prvni||a |druhy  \"\r\n"
      "    Pozn=\"|poznamka\"\r\n"
      "    Vysv=\"cele|vysvetleni\"\r\n"
      "    Spec=\"C:\\data|B\"\r\n"
      "    *\r\n"
      "  HFill=\"-\"\r\n  TFill=\"x\"\r\n  TFill=\"y\"\r\n  KFill=\"k\"\r\n  OFill=\"o\"\r\n  OFill=\"p\"\r\n"
      "  CFill=\"c\"\r\n  KodKod=\"KOD\"\r\n";
  ASSERT_EQ(Read(fs::OlderVpoleBlock(Box(40, 10, 20, 6), keys)), 0) << LibError();
  TVykVpole* v = First();
  ASSERT_TRUE(v);
  ASSERT_EQ(v->TxtPoc(), 2);
  EXPECT_EQ(table.GetText(v->TxtLeg[0]->FieldNo), std::string("prvni|a"));
  EXPECT_EQ(table.GetText(v->TxtLeg[1]->FieldNo), std::string("druhy"));
  EXPECT_EQ(table.GetFieldNote(v->TxtLeg[1]->FieldNo, 1), std::string("poznamka"));
  EXPECT_EQ(table.GetVysv(v->FieldNo), std::string("cele|vysvetleni"));
  EXPECT_EQ(table.GetSpec(v->FieldNo), std::string("C:\\data"));
  EXPECT_EQ(table.GetSpec(v->OdpLeg[1]->FieldNo), std::string("B"));
  // Without OdpPoc1 the v-field's own box is not cleared; fills by counters.
  EXPECT_EQ(v->ClearBack, 0);
  EXPECT_EQ(v->Fill, 'o');
  EXPECT_EQ(v->OdpLeg[1]->Fill, 'p');
  EXPECT_EQ(v->TxtLeg[0]->Fill, 'x');
  EXPECT_EQ(v->KodLeg->Fill, 'k');
  EXPECT_EQ(v->CisLeg->Fill, 'c');
  EXPECT_EQ(v->CisLeg->OwnText, "999");
  // The current form counts answers under OdpPoc1 instead of OdpPoc and has no HFill, so that
  // older value is dropped on writing.
  const std::string written = Write(*v);
  EXPECT_NE(written.find("  OdpPoc1=2\r\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("HFill"), std::string::npos);

  // The notes travel in the contents' own block.
  TVykPole table2;
  // The second table needs the notes before the block is read. They are copied in ascending order
  // from 1, which keeps the order they have in the first table.
  for (int32_t i = 1; i <= table.NoteCount(); ++i) table2.AddListNote(table.GetNoteText(i), table.Note(i).ListValue);
  TVykSetPage page2;
  page2.fieldTable = &table2;
  TBufFil f;
  std::string again = written + "*";
  f.OpenMemory(again);
  int err = 0;
  ASSERT_EQ(page2.ReadObjects(f, nullptr, err), 0) << LibError() << written;
  TVykVpole* w = nullptr;
  page2.ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter == 'V') w = static_cast<TVykVpole*>(o);
  });
  ASSERT_TRUE(w);
  ASSERT_EQ(w->OdpPoc(), 2);
  // The v-field's own box changes here: ClearBack was 0 after reading the older form and is 1
  // after reading the current one. The SameAs comparison below must hold in spite of that
  // difference.
  for (TVykText* a : w->OdpLeg) EXPECT_EQ(a->ClearBack, 1);
  EXPECT_EQ(w->Fill, 'o');
  EXPECT_EQ(w->TxtLeg[0]->Fill, 'x');
  EXPECT_EQ(w->CisLeg->Fill, 'c');
  // Lists the parts in the same order for both v-fields so that they can be compared pairwise. The
  // v-field itself is included as entry 0 of OdpLeg; the code and number legends must exist, as a
  // null would be dereferenced below.
  auto parts = [](TVykVpole* p) {
    std::vector<TVykText*> all(p->TxtLeg.begin(), p->TxtLeg.end());
    all.push_back(p->KodLeg);
    all.insert(all.end(), p->OdpLeg.begin(), p->OdpLeg.end());
    all.push_back(p->CisLeg);
    return all;
  };
  auto a = parts(v), b = parts(w);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(a[i]->SameAs(*b[i])) << i;
    // The fields stand in two separate tables, so they are compared by content through their own
    // table and number.
    EXPECT_TRUE(TVykPole::FieldsEqual(table, a[i]->FieldNo, table2, b[i]->FieldNo)) << i;
  }
  // Writing again gives the same text: after one conversion from the older form nothing changes
  // any more.
  EXPECT_EQ(Write(*w), written);
}

// A question legend is accepted here without TxtPoc, and the count becomes 1. The v-field takes
// number 3, after both legends; in the current form it would come before the number legend.
// CisCis=0 shows as an empty text but is still written out as 0.
TEST_F(VFields, WithoutCountsTheVFieldIsItsOnlyAnswerNumberedAfterItsLegends) {
  std::string keys = "  TxtLeg=\r\n" + dt::CommonText("", Box(5, 10, 30, 6)) + "  CisLeg=\r\n" +
                     dt::CommonText("", Box(0, 10, 5, 6)) + "  CisCis=0\r\n";
  ASSERT_EQ(Read(fs::OlderVpoleBlock(Box(40, 10, 20, 6), keys)), 0) << LibError();
  TVykVpole* v = First();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->TxtPoc(), 1);
  ASSERT_EQ(v->OdpPoc(), 1);
  EXPECT_EQ(v->OdpLeg[0], v);
  EXPECT_EQ(v->TxtLeg[0]->FieldNo, 1);
  EXPECT_EQ(v->CisLeg->FieldNo, 2);
  EXPECT_EQ(v->FieldNo, 3);
  EXPECT_EQ(v->CisLeg->OwnText, "");
  EXPECT_NE(Write(*v).find("  CisCis=0\r\n"), std::string::npos);
}

// The older form without an answer count: the v-field is its only answer,
// and the texts and fill given for that answer are its own, wherever the
// count, its own field number or a later text stand.
TEST_F(VFields, WithoutACountTheOnlyAnswerKeepsItsTextsAndFill) {
  const std::string legend = "  TxtLeg=\r\n" + dt::CommonText("", Box(5, 10, 30, 6));
  auto pole = [](const std::string& special) { return "  Pole=\r\n    Spec=\"" + special + "\"\r\n    *\r\n"; };
  // The only answer takes the first piece, so "|B" finds no owner. A later Pole block replaces the
  // text, giving "druhy", but an empty piece, as in "|x", leaves "prvni" in place.
  const struct {
    std::string what, keys, special;
    char fill;
  } cases[] = {
      {"no count", legend + pole("C:\\data\\y|B") + "  OFill=\"o\"\r\n", "C:\\data\\y", 'o'},
      {"no count, texts only", legend + pole("jen|B"), "jen", 0},
      {"count after", legend + pole("prvni") + "  OdpPoc=1\r\n", "prvni", 0},
      {"count after, a later text", legend + pole("prvni") + "  OdpPoc=1\r\n" + pole("druhy"), "druhy", 0},
      {"count after, a later empty piece", legend + pole("prvni") + "  OdpPoc=1\r\n" + pole("|x"), "prvni", 0},
  };
  for (const auto& c : cases) {
    TVykPole fields;
    TVykSetPage contents;
    contents.fieldTable = &fields;
    contents.kind = 0;
    TBufFil f;
    const std::string text = fs::OlderVpoleBlock(Box(40, 10, 20, 6), c.keys) + "*";
    f.OpenMemory(text);
    int err = 0;
    const int r = contents.ReadObjects(f, &groupFlag, err);
    EXPECT_EQ(r, 0) << c.what << ": " << LibError();
    // A failed read leaves no v-field to look at. Going on to the next case keeps the ASSERT below
    // from ending the test before the remaining cases have run.
    if (r) continue;
    TVykVpole* v = nullptr;
    contents.ForEach([&](TVykObjekt* o) {
      if (!v && o->TypeLetter == 'V') v = static_cast<TVykVpole*>(o);
    });
    ASSERT_TRUE(v) << c.what;
    ASSERT_EQ(v->OdpPoc(), 1) << c.what;
    EXPECT_EQ(fields.GetSpec(v->FieldNo), c.special) << c.what;
    EXPECT_EQ(v->Fill, c.fill) << c.what;
  }
}

// The older block's texts are long texts: tabs, the doubled backslash, the
// variant markers and the marks are escapes there; a backslash that starts
// none stays (older files hold paths there).
TEST_F(VFields, TheOlderFormsTextsTakeTheLongTextEscapes) {
  // In the file the first text reads a, backslash t, b, two backslashes, c, then the two markers
  // around V. With TxtPoc=1 the piece after the bar has no legend.
  const std::string keys = "  TxtPoc=1\r\n  TxtLeg=\r\n" + dt::CommonText("", Box(5, 10, 30, 6)) +
                           "  Pole=\r\n"
                           "    Text=\"a\\tb\\\\c\\w03V\\w04|x\"\r\n"
                           "    Vysv=\"tu\\Bcne\\b\"\r\n"
                           "    Spec=\"C:\\data\"\r\n"
                           "    *\r\n";
  ASSERT_EQ(Read(fs::OlderVpoleBlock(Box(40, 10, 20, 6), keys)), 0) << LibError();
  TVykVpole* v = First();
  ASSERT_TRUE(v);
  ASSERT_EQ(v->TxtPoc(), 1);
  EXPECT_EQ(table.GetText(v->TxtLeg[0]->FieldNo), std::string("a\tb\\c\x03V\x04"));
  // A mark becomes two 0x01 bytes, its letter and a 0x02 byte. The literal is split because B, b
  // and c are hex digits, which the compiler would otherwise take into the preceding escape.
  EXPECT_EQ(table.GetVysv(v->FieldNo), std::string("tu\x01\x01" "B\x02" "cne\x01\x01" "b\x02"));
  EXPECT_EQ(table.GetSpec(v->FieldNo), std::string("C:\\data"));
}

// The counts decide most of these cases. OdpPoc=1 already covers the v-field, so an OdpLeg or a
// second OFill is one too many, whereas TxtPoc=1 allows one real TxtLeg. A count must come before
// its legends and may be given once, under either name. Texts and fills need their legend to be
// read already. KodKod is refused at 17 characters, and field 5 can't exist in a new, empty table.
TEST_F(VFields, BlocksBreakingTheirLimitsAreReadErrors) {
  const std::string legend = dt::CommonText("", Box(5, 10, 30, 6));
  struct Case {
    const char* what;
    std::string keys;
    std::string message;
  } cases[] = {
      {"code too long", "  KodKod=\"12345678901234567\"\r\n", Cz("příliš dlouhý řetězec")},
      {"legend beyond count", "  TxtPoc=1\r\n  TxtLeg=\r\n" + legend + "  TxtLeg=\r\n" + legend,
       Cz("nadpočetná položka TxtLeg")},
      {"second legend without count", "  TxtLeg=\r\n" + legend + "  TxtLeg=\r\n" + legend,
       Cz("nadpočetná položka TxtLeg")},
      {"answer without count", "  OdpLeg=\r\n" + legend, Cz("nadpočetná položka OdpLeg")},
      {"older answer as entry 0", "  OdpPoc1=2\r\n  OdpLeg=\r\n" + legend, Cz("nadpočetná položka OdpLeg")},
      {"answer beyond count", "  OdpPoc=1\r\n  OdpLeg=\r\n" + legend, Cz("nadpočetná položka OdpLeg")},
      {"fill without legend", "  TxtPoc=1\r\n  TFill=\"x\"\r\n", Cz("položka TFill bez své legendy")},
      {"code fill without legend", "  KFill=\"x\"\r\n", Cz("položka KFill bez své legendy")},
      {"fill beyond count", "  OdpPoc=1\r\n  OFill=\"x\"\r\n  OFill=\"y\"\r\n", Cz("nadpočetná položka OFill")},
      {"no answers", "  OdpPoc=0\r\n", Cz("chybný počet OdpPoc 0")},
      {"negative count", "  TxtPoc=-3\r\n", Cz("chybný počet TxtPoc -3")},
      {"absurd count", "  OdpPoc1=2000000000\r\n", Cz("chybný počet OdpPoc1 2000000000")},
      {"count twice", "  OdpPoc=1\r\n  OdpPoc1=1\r\n", Cz("chybný počet OdpPoc1 1")},
      {"count after its legends", "  TxtLeg=\r\n" + legend + "  TxtPoc=2\r\n", Cz("chybný počet TxtPoc 2")},
      {"field that does not exist", "  VNum=5\r\n", Cz("neexistující pole 5")},
      {"older texts before the legends", "  TxtPoc=1\r\n  Pole=\r\n    Text=\"a\"\r\n    *\r\n",
       Cz("předchází jeho legendám")},
      {"unknown key", "  Barva=1\r\n", Cz("chybná proměnná Barva")},
      {"unknown sub-key", "  KodLeg1=\r\n" + legend + "  Pole=\r\n", Cz("chybná proměnná Pole")},
      {"cut off", "  TxtPoc=0\r\n", Cz("předčasný konec textu")},
  };
  for (const Case& c : cases) {
    TVykSetPage fresh;
    TVykPole fields;
    fresh.fieldTable = &fields;
    // The cut-off case is put together by hand from the block's opening and its keys, leaving out
    // both the end of the block and the star, so the text runs out while keys are still expected.
    std::string text = std::string(c.what) == "cut off" ? dt::CommonText("VPOLE(", Box(0, 0, 9, 9)) + c.keys
                                                         : fs::OlderVpoleBlock(Box(0, 0, 9, 9), c.keys) + "*";
    TBufFil f;
    f.OpenMemory(text);
    int err = 0;
    // Clearing first makes sure that the message found below comes from this case and not from the
    // one before.
    ClearLibError();
    EXPECT_NE(fresh.ReadObjects(f, nullptr, err), 0) << c.what;
    EXPECT_NE(LibError().find(c.message), std::string::npos) << c.what << ": " << LibError();
    EXPECT_NE(LibError().find(Cz("na řádce")), std::string::npos) << c.what;
    // A refused block must leave nothing on the page, including legends that were read before the
    // fault was met.
    EXPECT_EQ(fresh.objects.Count(), 0) << c.what;
  }
  // Outside a free section there is no field table to number the parts in.
  TVykSetPage statementPage;
  TBufFil f;
  std::string text = fs::VpoleBlock({}) + "*";
  f.OpenMemory(text);
  int err = 0;
  EXPECT_NE(statementPage.ReadObjects(f, nullptr, err), 0);
  EXPECT_NE(LibError().find(Cz("v-pole stojí mimo volný oddíl")), std::string::npos) << LibError();
}

TEST_F(VFields, GroupingMovesAndBoundsTheLegendsAlong) {
  fs::Vpole v;
  v.c = Box(40, 20, 20, 6);
  v.txt = {PartAt(5, 20, "a")};
  v.answers = {PartAt(40, 30, "")};
  v.cis = PartAt(0, 20, "");
  v.cis->c.w = 4;
  ASSERT_EQ(Read(fs::VpoleBlock(v)), 0) << LibError();
  TVykVpole* f = First();
  ASSERT_TRUE(f);
  // While the flag is 0 the v-field answers for its own box alone: 40 to 60 across and 20 to 26
  // down. The move that follows brings it to 41, 22 and leaves the legend at 5.
  RectMm own = f->GetBounds();
  EXPECT_FLOAT_EQ(own.left, 40);
  EXPECT_FLOAT_EQ(own.bottom, 26);
  f->MoveBy(1, 2);
  EXPECT_FLOAT_EQ(f->TxtLeg[0]->XOrg, 5);
  groupFlag = 1;
  // With the flag set the bounds are the union of the parts: left 0 from the number, top 20 from
  // the legends that stayed behind, right 70 and bottom 36 from the answer at 40, 30.
  RectMm all = f->GetBounds();
  EXPECT_FLOAT_EQ(all.left, 0);
  EXPECT_FLOAT_EQ(all.top, 20);
  EXPECT_FLOAT_EQ(all.right, 70);
  EXPECT_FLOAT_EQ(all.bottom, 36);
  f->MoveBy(1, 2);
  EXPECT_FLOAT_EQ(f->TxtLeg[0]->XOrg, 6);
  EXPECT_FLOAT_EQ(f->OdpLeg[1]->YOrg, 32);
  EXPECT_FLOAT_EQ(f->XOrg, 42);
  // Twice as wide around the v-field's left edge: every part follows.
  f->SetRect(42, 24, 40, 6);
  EXPECT_FLOAT_EQ(f->XLen, 40);
  // The width grows from 20 to 40, a factor of 2 about the left edge at 42. The legend stood at 6,
  // which is 36 to the left, so it lands at 42 - 72 = -30, and the answer's width of 30 becomes
  // 60.
  EXPECT_FLOAT_EQ(f->TxtLeg[0]->XOrg, 42 - 2 * 36);
  EXPECT_FLOAT_EQ(f->OdpLeg[1]->XLen, 60);
}

TEST_F(VFields, APartLeavingThePageLeavesItsVField) {
  fs::Vpole v;
  v.c = Box(40, 20, 20, 6);
  v.txt = {PartAt(5, 20, "a"), PartAt(5, 30, "b")};
  v.answers = {PartAt(40, 30, "")};
  v.cis = PartAt(0, 20, "");
  ASSERT_EQ(Read(fs::VpoleBlock(v)), 0) << LibError();
  TVykVpole* f = First();
  ASSERT_TRUE(f);
  EXPECT_EQ(page.objects.Count(), 5);
  // The pointer is kept because removal takes the part out of the v-field's list, after which
  // TxtLeg[0] is the next legend. RemoveObject only detaches, so deleting the part is left to the
  // caller.
  TVykText* first = f->TxtLeg[0];
  page.RemoveObject(first);
  delete first;
  EXPECT_EQ(f->TxtPoc(), 1);
  EXPECT_EQ(page.objects.Count(), 4);
  // Entry 1 is the first real answer; entry 0 is the v-field, which is why one answer is still
  // counted after this one has gone.
  TVykText* answer = f->OdpLeg[1];
  page.RemoveObject(answer);
  delete answer;
  EXPECT_EQ(f->OdpPoc(), 1);
  TVykText* number = f->CisLeg;
  page.RemoveObject(number);
  delete number;
  EXPECT_EQ(f->CisLeg, nullptr);
  // The v-field takes what is left with it.
  page.RemoveObject(f);
  EXPECT_EQ(page.objects.Count(), 0);
  delete f;
}

TEST_F(VFields, AnswersOfACheckFieldAreCheckBoxes) {
  // Both types are tried so that the check box is tied to type B: with C neither the v-field nor
  // its further answer may become one.
  for (const char* typ : {"B", "C"}) {
    TVykSetPage fresh;
    TVykPole fields;
    fresh.fieldTable = &fields;
    fs::Vpole v;
    v.c = Box(40, 20, 20, 6);
    v.own.charTyp = typ;
    v.answers = {PartAt(40, 30, "")};
    TBufFil f;
    std::string text = fs::VpoleBlock(v) + "*";
    f.OpenMemory(text);
    int err = 0;
    ASSERT_EQ(fresh.ReadObjects(f, nullptr, err), 0) << LibError();
    // This block has no question or code legend, so the v-field is the first object in the page's
    // list. With such legends First() would give one of them instead.
    auto* p = static_cast<TVykVpole*>(fresh.objects.First());
    ASSERT_EQ(p->TypeLetter, 'V');
    const uint8_t box = std::string(typ) == "B";
    EXPECT_EQ(p->CheckBox, box) << typ;
    EXPECT_EQ(p->OdpLeg[1]->CheckBox, box) << typ;
  }
}

}  // namespace
}  // namespace qvo::formlib
