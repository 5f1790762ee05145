// Free sections: instance blocks over the versions of a contents file in a
// folder and in a zip, contents read and written back byte for byte, the
// older forms written in the current one, inline contents keeping their
// coordinates, mutations, explanations, and refusals of bad contents.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "formlib/document.h"
#include "formlib/extension.h"
#include "formlib/readbudget.h"
#include "formlib/tests/section_fixture.h"
#include "formlib/vodil.h"
#include "formlib/vpole.h"
#include "formlib/ziparch.h"
#include "testkit/freesection.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace fs = testkit::freesec;

using dt::Box;

std::string Write(TVykObjekt& o) {
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  o.WriteBlock(w, err, false);
  EXPECT_EQ(err, 0) << LibError();
  return std::string(w.MemoryText());
}

class FreeSections : public SectionTest {
 protected:
  FreeSections() : SectionTest(10, true) {}
  // Contents named Ident whose only text object shows Label.
  static fs::Contents Simple(const std::string& ident, const std::string& label, double x = 12, double y = 30) {
    fs::Contents c;
    c.ident = ident;
    c.nazev = label;
    c.sirka = 68;
    c.vyska = 65;
    c.objects = {dt::TextAt(x, y, label, 68, 65)};
    return c;
  }
  void WriteContents(const std::string& name, const fs::Contents& c) {
    testkit::WriteWholeFile(dir / ("vod/" + name), fs::ContentsText(c));
  }
  // Reads an instance block; its result goes to Result.
  std::unique_ptr<TVykVodil> Instance(const std::string& block, int& result,
                                      const std::vector<std::string>* takeOver = nullptr) {
    auto v = std::make_unique<TVykVodil>(&painter);
    TBufFil f;
    f.OpenMemory(block);
    f.SkipBlanks();
    std::string keyword;
    f.GetName(keyword, 16);
    f.Expect("(");
    int err = 0;
    ClearLibError();
    result = v->ReadInstance(f, takeOver, err);
    return v;
  }
  std::unique_ptr<TVykVodil> Instance(const fs::Instance& i) {
    int r = 0;
    auto v = Instance(fs::VodilBlock(i), r);
    EXPECT_EQ(r, 0) << LibError();
    return v;
  }
};

TEST_F(FreeSections, AnInstanceReadsTheVersionItNamesOrTheNewestFromAFolderAndAZip) {
  WriteContents("a1.w01", Simple("A1", "prvni"));
  WriteContents("A1.W02", Simple("A1", "druha"));
  WriteContents("A1.w03", Simple("A1", "treti"));
  struct Case {
    int verVod;
    std::string nazev, written;
  } cases[] = {{2, "druha", "  VerVod=2\r\n"}, {0, "treti", "  VerVod=3\r\n"}, {3, "treti", "  VerVod=3\r\n"}};
  auto check = [&](const char* where) {
    for (const Case& c : cases) {
      fs::Instance i;
      i.c = Box(20, 40, 136, 65);
      i.verVod = c.verVod;
      auto v = Instance(i);
      EXPECT_EQ(v->Nazev, c.nazev) << where << c.verVod;
      EXPECT_EQ(v->Ident, "A1");
      const std::string w = Write(*v);
      EXPECT_NE(w.find(c.written + "  Ident=\"A1\"\r\n"), std::string::npos) << where << w;
    }
  };
  check("folder ");
  std::vector<std::pair<std::string, std::string>> members;
  for (const char* n : {"vod/a1.w01", "vod/A1.W02", "vod/A1.w03"})
    members.push_back({n, testkit::ReadWholeFile(dir / n)});
  dt::WriteZip(dir / "forms.zip", members);
  mkdir((dir / "empty").c_str(), 0755);
  SetFolders(dir / "empty");
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "forms.zip"), 0);
  zip.SetBaseFolder(dir / "empty/");
  SetCurrentArchive(&zip);
  check("zip ");
  SetCurrentArchive(nullptr);
  SetFolders(dir.path());

  // A name without contents, a version that makes no extension, a path.
  struct Bad {
    int verVod;
    std::string ident, message;
  } bad[] = {{0, "A9", Cz("Volný oddíl A9 nenalezen !")},
             {100, "A1", Cz("Oddílový soubor ") + (dir / "vod/A1.") + Cz(" nenalezen !")},
             {0, "../odd/A1", Cz("Nepřípustné jméno volného oddílu '../odd/A1' !")}};
  for (const Bad& b : bad) {
    fs::Instance i;
    i.verVod = b.verVod;
    i.ident = b.ident;
    int r = 0;
    Instance(fs::VodilBlock(i), r);
    EXPECT_NE(r, 0) << b.ident;
    EXPECT_EQ(WithoutMarks(LibError()), b.message);
  }
}

fs::Vpole Question(double y, const std::string& legend) {
  fs::Vpole v;
  v.c = Box(60, y, 20, 6);
  fs::Part p;
  p.c = Box(12, y, 40, 6);
  p.field.text = legend;
  v.txt = {p};
  return v;
}

// The page list of a v-field: its legends, the block, its answers.
void AddVpole(std::vector<std::string>& objects, const fs::Vpole& v) {
  for (size_t i = 0; i < v.txt.size() + (v.kod ? 1 : 0); ++i) objects.push_back("");
  objects.push_back(fs::VpoleBlock(v));
  for (size_t i = 0; i < v.answers.size() + (v.cis ? 1 : 0); ++i) objects.push_back("");
}

fs::Contents Canonical() {
  fs::Contents c;
  c.ident = "A1";
  c.nazev = Cz("Volný oddíl");
  c.rok = "2024";
  c.gestUtvar = "U1";
  c.gestJmeno = "Jan";
  c.rvkKod = "R";
  c.platiOd = "1.1.2024";
  c.sirka = 68;
  c.vyska = 65;
  c.objIdent = Box(12, 30, 20, 6);
  c.objIdent->styl = "STANDARD";
  c.stylVPLeg = "STANDARD";
  c.gloVys = "G1,G2";
  c.areas = {{12, 50, 80, 60, "A, B"}};
  dt::Style s;
  s.name = "STANDARD";
  s.font = "Arial CE";
  s.size = 10;
  c.styles = {s};
  c.notes = {{Cz("poznámka"), 0}, {"jen v seznamu", 7}};
  c.bolSku = {{"SKU", 2}};
  fs::Vpole v = Question(40, Cz("Otázka"));
  v.txt[0].field.poz1 = {1};
  v.own.charTyp = "B";
  v.c.styl = "STANDARD";
  // The header text and the notes text stand first, then the objects.
  c.objects = {"", ""};
  AddVpole(c.objects, v);
  dt::Common notes = Box(12, 80, 68, 15);
  notes.styl = "STANDARD";
  notes.edFlg = 5;  // numbered
  c.objPozn = notes;
  c.objects.push_back(dt::TextAt(50, 90, "konec", 30, 5));
  c.explanations = {{"STD", Cz("Vysvětlivka\r\nna dvou řádcích")}, {"B", "druha"}};
  return c;
}

TEST_F(FreeSections, WrittenFormContentsReadAndWriteBackByteForByte) {
  const std::string text = fs::ContentsText(Canonical());
  TVykVodil v(&painter);
  TBufFil f;
  f.OpenMemory(text);
  ASSERT_EQ(v.ReadContents(f, 0), 0) << LibError();
  EXPECT_EQ(v.Ident, "A1");
  ASSERT_TRUE(v.IdentText);
  EXPECT_EQ(v.IdentText->OwnText, "A1");
  EXPECT_EQ(v.Explanations.size(), 2u);
  EXPECT_EQ(v.Areas.size(), 1u);
  EXPECT_EQ(v.Areas[0].SeznMut, "A, B");
  // The notes text lists the notes of the v-fields' legends.
  TVykText* notes = nullptr;
  v.InnerPage()->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter == 'X' && static_cast<TVykText*>(o)->HasText == 0) notes = static_cast<TVykText*>(o);
  });
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->OwnText, Cz("[1] poznámka\r\n"));
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  EXPECT_EQ(v.WriteContents(w, err, false), 0) << LibError();
  EXPECT_EQ(std::string(w.MemoryText()), text);

  // Mode 1 stops after PARAM.
  TVykVodil head(&painter);
  TBufFil h;
  h.OpenMemory(text);
  ASSERT_EQ(head.ReadContents(h, 1), 0) << LibError();
  EXPECT_EQ(head.Nazev, Cz("Volný oddíl"));
  EXPECT_TRUE(head.IdentText);
  EXPECT_TRUE(head.Explanations.empty());
  EXPECT_EQ(head.FieldTable.NoteCount(), 0);
}

TEST_F(FreeSections, OlderContentsAreWrittenInTheCurrentFormWhichReadsBackEqual) {
  const std::string legend = dt::CommonText("", Box(12, 40, 40, 6));
  std::string text =
      "PARAM(\r\n  Ident=\"B2\"\r\n  SirkaOdd=50.0000\r\n  VyskaOdd=20.0000\r\n)\r\n"
      "POLE(\r\n  Pozn=\r\n    Text=\"stara poznamka\"\r\n    *\r\n  *\r\n  1=\"pole jedna\"\r\n  *\r\n)\r\n"
      "POZNAMKA(\\xStare vysvetleni\\z)\r\n"
      "SET(\r\n" +
      fs::OlderVpoleBlock(Box(60, 40, 20, 6), "  TxtPoc=1\r\n  TxtLeg=\r\n" + legend +
                                                  "  Pole=\r\n    Text=\"legenda\"\r\n    *\r\n  HFill=\".\"\r\n") +
      "*\r\n)\r\n*\r\n";
  TVykVodil v(&painter);
  TBufFil f;
  f.OpenMemory(text);
  ASSERT_EQ(v.ReadContents(f, 0), 0) << LibError();
  ASSERT_EQ(v.Explanations.size(), 1u);
  EXPECT_EQ(v.Explanations[0].Ident, "STD");
  EXPECT_EQ(v.FieldTable.FieldCount(), 3);
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  ASSERT_EQ(v.WriteContents(w, err, false), 0) << LibError();
  const std::string written(w.MemoryText());
  EXPECT_NE(written.find("POZNAMKA1(\r\n  VysvLokC=1\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("  OdpPoc1=1\r\n"), std::string::npos) << written;

  TVykVodil again(&painter);
  TBufFil r;
  r.OpenMemory(written);
  ASSERT_EQ(again.ReadContents(r, 0), 0) << LibError() << written;
  EXPECT_EQ(again.Explanations, v.Explanations);
  TBufFil w2;
  w2.OpenGrowing();
  err = 0;
  ASSERT_EQ(again.WriteContents(w2, err, false), 0) << LibError();
  EXPECT_EQ(std::string(w2.MemoryText()), written);
}

TEST_F(FreeSections, InlineContentsKeepTheirCoordinatesAndBreaksAreWrittenBack) {
  fs::Contents c = Simple("I1", "vlozeny");
  c.objects = {dt::TextAt(12, 30, "a", 20, 10), dt::TextAt(60, 80, "b", 20, 15)};
  fs::Instance i;
  i.c = Box(20, 40, 136, 65);
  i.inlineValue = fs::ContentsText(c);
  i.extPar = true;
  i.breaks = {40.5, 81};
  const std::string block = fs::VodilBlock(i);
  auto v = Instance(i);
  EXPECT_TRUE(v->Inline);
  EXPECT_FLOAT_EQ(v->OriginX, 12);
  EXPECT_FLOAT_EQ(v->OriginY, 30);
  auto* first = static_cast<TVykObjekt*>(v->InnerPage()->objects.First());
  EXPECT_FLOAT_EQ(first->XOrg, 0);
  EXPECT_FLOAT_EQ(first->YOrg, 0);
  EXPECT_FLOAT_EQ(v->SirkaOdd, 68);
  EXPECT_FLOAT_EQ(v->VyskaOdd, 65);
  EXPECT_FLOAT_EQ(v->ScaleX, 2);
  EXPECT_FLOAT_EQ(v->ScaleY, 1);
  ASSERT_EQ(v->PartBreaks.size(), 2u);
  EXPECT_FLOAT_EQ(v->PartBreaks[1], 81);
  const std::string w = Write(*v);
  EXPECT_NE(w.find("  ExtParBreaks=2, 40.5000, 81.0000\r\n"), std::string::npos) << w;
  EXPECT_EQ(w, block);
  EXPECT_FLOAT_EQ(first->XOrg, 0);
  EXPECT_EQ(v->Describe(100), Cz("VOLNÝ ODDÍL I1"));
}

TEST_F(FreeSections, DescribeCutsTheIdentifierToTheBuffer) {
  TVykVodil v(&painter);
  v.Ident = "ABCDEFGH";
  EXPECT_EQ(v.Describe(16), Cz("VOLNÝ ODDÍL ABC"));
  EXPECT_EQ(v.Describe(5), Cz("VOLNÝ ODDÍL "));
  v.Ident = "A1";
  v.MutOdd = "B";
  EXPECT_EQ(v.Describe(100), Cz("VOLNÝ ODDÍL A1b"));
}

TEST_F(FreeSections, AMutationRemovesItsAreasAndClosesTheirGaps) {
  fs::Contents c;
  c.ident = "A1";
  c.sirka = 100;
  c.vyska = 100;
  c.objIdent = Box(0, 0, 20, 5);
  c.notes = {{"odchazi", 0}, {"zustava", 0}};
  c.objects = {""};
  c.objects.push_back(dt::TextAt(0, 10, "nahore", 20, 5));  // 10..15
  fs::Vpole gone = Question(20, "pryc");                       // area 1: 20..26
  gone.txt[0].field.poz1 = {1};
  AddVpole(c.objects, gone);
  c.objects.push_back(dt::TextAt(0, 40, "mezi", 20, 5));  // 40..45
  c.objects.push_back(dt::TextAt(0, 60, "druha", 20, 5));  // area 2: 60..65
  fs::Vpole kept = Question(80, "zustava");
  kept.txt[0].field.poz1 = {2};
  AddVpole(c.objects, kept);  // 80..86
  c.areas = {{1, 18, 99, 30, "B"}, {1, 58, 99, 66, "A,B"}};
  fs::Instance i;
  i.c = Box(10, 10, 100, 100);
  i.inlineValue = fs::ContentsText(c);
  i.mutOdd = "B";
  auto v = Instance(i);
  std::map<std::string, float> top;
  int vfields = 0;
  v->InnerPage()->ForEach([&](TVykObjekt* o) {
    // Legends show their texts with the marks of their notes.
    const std::string& text = static_cast<TVykText*>(o)->OwnText;
    if (o->TypeLetter == 'X') top[text.substr(0, text.find(" ["))] = o->YOrg + v->OriginY;
    if (o->TypeLetter == 'V') ++vfields;
  });
  EXPECT_EQ(vfields, 1);
  EXPECT_EQ(top.count("pryc"), 0u);
  EXPECT_EQ(top.count("druha"), 0u);
  EXPECT_FLOAT_EQ(top["nahore"], 10);
  // The first gap (area 1 from its top 20 to "mezi" at 40) ...
  EXPECT_FLOAT_EQ(top["mezi"], 20);
  // ... and the second (from 60 to 80) add up below both areas.
  EXPECT_FLOAT_EQ(top["zustava"], 40);
  EXPECT_EQ(v->Ident, "A1b");
  ASSERT_TRUE(v->IdentText);
  EXPECT_EQ(v->IdentText->OwnText, "A1b");
  // The note of the v-field gone has left the lists.
  EXPECT_EQ(v->FieldTable.Note(1).ListValue, 1);
  EXPECT_EQ(v->FieldTable.Note(2).ListValue, 0);
  // Written inline, the contents would be mutated again when read.
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  EXPECT_NE(v->WriteBlock(w, err, false), 0);
  EXPECT_NE(LibError().find(Cz("s mutací nelze zapsat")), std::string::npos) << LibError();
}

// A mutation goes over the contents' objects for every area it removes and
// for every object it removes: the read is charged areas and objects
// removed times the objects, and a bound below that refuses the read with
// the reason and the contents' file.
TEST_F(FreeSections, AMutationsAreasAndRemovalsAreChargedToTheRead) {
  constexpr int kKept = 40, kGone = 40, kAreas = 30;
  fs::Contents c;
  c.ident = "M1";
  c.sirka = 100;
  c.vyska = 290;
  for (int i = 0; i < kKept; ++i) c.objects.push_back(dt::TextAt(0, 2 + i * 4, "k", 20, 3));
  for (int i = 0; i < kGone; ++i) c.objects.push_back(dt::TextAt(0, 200 + i * 2, "g", 20, 1));
  c.areas.assign(kAreas, fs::Area{1, 195, 99, 289, "B"});
  WriteContents("M1.w01", c);
  ASSERT_LT(fs::ContentsText(c).size(), 64000u);
  fs::Instance i;
  i.c = Box(10, 10, 100, 290);
  i.verVod = 1;
  i.ident = "M1";
  i.mutOdd = "B";
  const std::string block = fs::VodilBlock(i);
  auto read = [&](int64_t bound, int64_t* taken) {
    ui.Clear();
    StepBudgetScope work("", 0, bound);
    int r = 0;
    auto v = Instance(block, r);
    if (taken) *taken = StepsTaken();
    if (r == 0) {
      int kept = 0;
      v->InnerPage()->ForEach([&](TVykObjekt*) { ++kept; });
      EXPECT_EQ(kept, kKept);
    }
    return r;
  };
  int64_t whole = 0;
  ASSERT_EQ(read(StepBudgetScope::kSteps, &whole), 0) << LibError();
  const int64_t objects = kKept + kGone;
  EXPECT_GE(whole, (kAreas + kGone) * objects);
  EXPECT_NE(read(whole - objects, nullptr), 0);
  const std::string shown = ui.shown().empty() ? LibError() : ui.shown()[0].text;
  EXPECT_NE(shown.find(Cz("příliš mnoho práce")), std::string::npos) << shown;
  EXPECT_NE(StrUpper(shown).find("M1.W01"), std::string::npos) << shown;
}

// The gaps of a mutation's areas close alike whatever order the file lists
// the areas in: from the top down, each area after the one just above it.
TEST_F(FreeSections, AMutationClosesItsGapsWhateverTheOrderOfItsAreas) {
  const fs::Area upper{1, 18, 99, 30, "B"}, lower{1, 58, 99, 66, "B"}, other{1, 70, 99, 75, "C"};
  const std::vector<std::vector<fs::Area>> orders = {
      {upper, lower}, {lower, upper}, {upper, other, lower}, {lower, other, upper}};
  for (const auto& areas : orders) {
    fs::Contents c;
    c.ident = "A1";
    c.sirka = 100;
    c.vyska = 100;
    c.objIdent = Box(0, 0, 20, 5);
    c.objects = {""};
    c.objects.push_back(dt::TextAt(0, 10, "nahore", 20, 5));  // 10..15
    c.objects.push_back(dt::TextAt(0, 20, "pryc", 20, 5));    // upper area
    c.objects.push_back(dt::TextAt(0, 40, "mezi", 20, 5));    // 40..45
    c.objects.push_back(dt::TextAt(0, 60, "druha", 20, 5));   // lower area
    c.objects.push_back(dt::TextAt(0, 80, "dole", 20, 5));    // 80..85
    c.areas = areas;
    fs::Instance i;
    i.c = Box(10, 10, 100, 100);
    i.inlineValue = fs::ContentsText(c);
    i.mutOdd = "B";
    auto v = Instance(i);
    ASSERT_TRUE(v);
    std::map<std::string, float> top;
    v->InnerPage()->ForEach([&](TVykObjekt* o) {
      if (o->TypeLetter == 'X') top[static_cast<TVykText*>(o)->OwnText] = o->YOrg + v->OriginY;
    });
    const std::string order = std::to_string(areas.size()) + " areas, first at " + std::to_string(areas[0].y1);
    EXPECT_EQ(top.count("pryc") + top.count("druha"), 0u) << order;
    EXPECT_FLOAT_EQ(top["nahore"], 10) << order;
    EXPECT_FLOAT_EQ(top["mezi"], 20) << order;
    EXPECT_FLOAT_EQ(top["dole"], 40) << order;
  }
}

// A mutation takes the notes of the removed fields out of the lists; a note
// the form itself keeps out stays out, also when a field left names it.
TEST_F(FreeSections, AMutationLetsNoNoteInThatTheFormKeepsOut) {
  fs::Contents c;
  c.ident = "A1";
  c.sirka = 100;
  c.vyska = 100;
  c.notes = {{"odchazi", 0}, {"mimo", 7}, {"zustava", 0}};
  c.objects = {""};
  fs::Vpole gone = Question(20, "pryc");
  gone.txt[0].field.poz1 = {1};
  AddVpole(c.objects, gone);
  fs::Vpole kept = Question(40, "zustava");
  kept.txt[0].field.poz1 = {2, 3};
  AddVpole(c.objects, kept);
  c.areas = {{1, 18, 99, 30, "B"}};
  for (const char* mutation : {"", "B"}) {
    fs::Instance i;
    i.c = Box(10, 10, 100, 100);
    i.inlineValue = fs::ContentsText(c);
    i.mutOdd = mutation;
    auto v = Instance(i);
    EXPECT_EQ(v->FieldTable.Note(1).ListValue, *mutation ? 1 : 0) << mutation;
    EXPECT_EQ(v->FieldTable.Note(2).ListValue, 7) << mutation;
    EXPECT_EQ(v->FieldTable.Note(3).ListValue, 0) << mutation;
  }
}

TEST_F(FreeSections, HeaderTextsFollowTheirSwitches) {
  fs::Instance i;
  i.c = Box(0, 0, 68, 65);
  i.inlineValue = fs::ContentsText(Simple("A1", "obsah"));
  auto v = Instance(i);
  TVykSetPage& page = *v->InnerPage();
  ASSERT_EQ(page.objects.Count(), 1);
  ASSERT_FALSE(v->IdentText || v->NazevText || v->RokText);
  v->ShowIdent = 1;
  v->ShowRok = 1;
  v->Rok = "24";
  painter.changedMark = 0;
  v->UpdateHeaderTexts();
  ASSERT_TRUE(v->IdentText && v->RokText);
  EXPECT_FALSE(v->NazevText);
  EXPECT_EQ(page.objects.Count(), 3);
  EXPECT_EQ(painter.changedMark, 1);
  EXPECT_EQ(v->IdentText->OwnText, "A1");
  EXPECT_EQ(v->IdentText->EdFlg, 7);
  EXPECT_FLOAT_EQ(v->IdentText->XOrg, 10);
  EXPECT_FLOAT_EQ(v->IdentText->YOrg, 10);
  float w = 0, h = 0;
  std::string measured = "A1";
  painter.MeasureText(w, h, measured.data(), 2);
  EXPECT_FLOAT_EQ(v->IdentText->XLen, w + 2);
  EXPECT_FLOAT_EQ(v->IdentText->YLen, h + 2);
  // The year below it; its text in capitals from the year and identifier.
  EXPECT_FLOAT_EQ(v->RokText->YOrg, 10 + v->IdentText->YLen + 2);
  struct Year {
    const char *rok, *ident, *shown;
  } years[] = {{"24", "A1", "24A1"}, {"2024", "a1", "2024"}, {"x", "a1", "XA1"}, {"", "a1", "RRA1"}, {"", "", "RRXXX"}};
  for (const Year& y : years) {
    v->Rok = y.rok;
    v->Ident = y.ident;
    v->UpdateHeaderTexts();
    EXPECT_EQ(v->RokText->OwnText, y.shown) << y.rok << "/" << y.ident;
  }
  // Unchanged switches change nothing; switched off, the texts leave.
  painter.changedMark = 0;
  v->UpdateHeaderTexts();
  EXPECT_EQ(painter.changedMark, 0);
  v->ShowIdent = 0;
  v->ShowRok = 0;
  v->UpdateHeaderTexts();
  EXPECT_FALSE(v->IdentText || v->RokText);
  EXPECT_EQ(page.objects.Count(), 1);
  EXPECT_EQ(painter.changedMark, 1);
}

// Contents of two v-fields, each with a legend and a further answer, the
// first inside an area of the mutation B.
fs::Contents TwoQuestions() {
  fs::Contents c;
  c.ident = "Q1";
  c.sirka = 100, c.vyska = 40;
  dt::Style maly;
  maly.name = "MALY";
  maly.font = "Arial CE";
  maly.size = 7;
  c.styles = {maly};
  c.objects = {};
  for (int q = 0; q < 2; ++q) {
    fs::Vpole v = Question(10 + 20 * q, "otazka" + std::to_string(q + 1));
    v.c.styl = "STANDARD";
    v.txt[0].c.styl = "STANDARD";
    fs::Part answer;
    answer.c = Box(85, 10 + 20 * q, 10, 6);
    answer.c.styl = "MALY";
    answer.field.specInfo = "odpoved" + std::to_string(q + 1);
    v.answers = {answer};
    AddVpole(c.objects, v);
  }
  c.areas = {{0, 8, 99, 18, "B"}};
  return c;
}

TEST_F(FreeSections, CompactingKeepsTheFieldsOfEveryPartOfTheVFieldsLeft) {
  fs::Instance i;
  i.c = Box(0, 0, 100, 40);
  i.inlineValue = fs::ContentsText(TwoQuestions());
  i.mutOdd = "B";
  auto v = Instance(i);
  TVykVpole* left = nullptr;
  v->InnerPage()->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter == 'V') left = static_cast<TVykVpole*>(o);
  });
  ASSERT_TRUE(left);
  ASSERT_EQ(v->FieldTable.FieldCount(), 6);
  EXPECT_EQ(v->CompactFieldTable(), 0);
  // The legend, the v-field itself and its answer, in that order.
  ASSERT_EQ(v->FieldTable.FieldCount(), 3);
  EXPECT_EQ(left->TxtLeg[0]->FieldNo, 1);
  EXPECT_EQ(left->FieldNo, 2);
  EXPECT_EQ(left->OdpLeg[1]->FieldNo, 3);
  EXPECT_STREQ(v->FieldTable.GetText(1), "otazka2");
  EXPECT_STREQ(v->FieldTable.GetSpec(3), "odpoved2");
  // Written and read again, the same fields; written again, the same text.
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  ASSERT_EQ(v->WriteContents(w, err, false), 0) << LibError();
  const std::string written(w.MemoryText());
  TVykVodil again(&painter);
  TBufFil r;
  r.OpenMemory(written);
  ASSERT_EQ(again.ReadContents(r, 0), 0) << LibError() << written;
  ASSERT_EQ(again.FieldTable.FieldCount(), 3);
  EXPECT_STREQ(again.FieldTable.GetText(1), "otazka2");
  EXPECT_STREQ(again.FieldTable.GetSpec(3), "odpoved2");
  TBufFil w2;
  w2.OpenGrowing();
  err = 0;
  ASSERT_EQ(again.WriteContents(w2, err, false), 0) << LibError();
  EXPECT_EQ(std::string(w2.MemoryText()), written);
}

TEST_F(FreeSections, EachPartOfAVFieldGetsTheStyleItIsDrawnIn) {
  fs::Instance i;
  i.c = Box(0, 0, 100, 40);
  i.inlineValue = fs::ContentsText(TwoQuestions());
  auto v = Instance(i);
  // A field no v-field shows.
  ASSERT_EQ(v->FieldTable.EnsureFields(7), 0);
  const uint32_t standard = uint32_t(painter.FindStyle("STANDARD")), maly = uint32_t(painter.FindStyle("MALY"));
  ASSERT_NE(standard, maly);
  for (TPoleItem& item : v->FieldTable.fields) item.StylIndex = 12345;
  EXPECT_EQ(v->LinkVFieldStyles(), 0);
  int vfields = 0;
  v->InnerPage()->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter != 'V') return;
    ++vfields;
    auto* q = static_cast<TVykVpole*>(o);
    EXPECT_EQ(v->FieldTable.Field(q->TxtLeg[0]->FieldNo).StylIndex, standard);
    EXPECT_EQ(v->FieldTable.Field(q->FieldNo).StylIndex, standard);
    EXPECT_EQ(v->FieldTable.Field(q->OdpLeg[1]->FieldNo).StylIndex, maly);
  });
  EXPECT_EQ(vfields, 2);
  EXPECT_EQ(v->FieldTable.Field(7).StylIndex, 65535u);
}

TEST_F(FreeSections, AMissingVersionIsTakenOverFromAnotherLibrary) {
  testkit::TempDir other;
  mkdir((other / "vod").c_str(), 0755);
  const std::string source = fs::ContentsText(Simple("T1", "prevzaty"));
  testkit::WriteWholeFile(other / "vod/T1.w01", source);
  testkit::WriteWholeFile(other / "vod/T2.w01", source);
  std::vector<std::string> takeOver(size_t(kFolderVod) + 1);
  takeOver[size_t(kFolderVod)] = other / "vod/";
  fs::Instance i;
  i.c = Box(0, 0, 68, 65);
  i.ident = "T1";
  i.verVod = 2;
  // Without the other library the version is not there.
  int r = 0;
  Instance(fs::VodilBlock(i), r);
  EXPECT_NE(r, 0);
  // With it, its first version is copied into this library and read.
  auto v = Instance(fs::VodilBlock(i), r, &takeOver);
  ASSERT_EQ(r, 0) << LibError();
  EXPECT_EQ(v->Nazev, "prevzaty");
  EXPECT_EQ(testkit::ReadWholeFile(dir / "vod/T1.w01"), source);
  EXPECT_NE(Write(*v).find("  VerVod=1\r\n  Ident=\"T1\"\r\n"), std::string::npos);
  // A copy that fails names the system's code and the source.
  mkdir((dir / "vod/T2.w01").c_str(), 0755);
  i.ident = "T2";
  Instance(fs::VodilBlock(i), r, &takeOver);
  EXPECT_NE(r, 0);
  EXPECT_EQ(LibError().rfind(Cz("Chyba převzetí (č."), 0), 0u) << LibError();
  EXPECT_NE(WithoutMarks(LibError()).find(Cz(") souboru ") + (other / "vod/T2.w01") + " !"), std::string::npos) << LibError();
}

// The letter of a mutation that removed areas goes into the identifier shown,
// once, and never into the contents written.
TEST_F(FreeSections, AMutationLetterStaysInMemoryAndIsShownOnce) {
  for (const std::string ident : {"ABCDEFGH", "A1"}) {
    fs::Contents c = Simple(ident, "x");
    c.areas = {{0, 0, 1, 1, "B"}};  // meets nothing
    fs::Instance i;
    i.c = Box(0, 0, 68, 65);
    i.inlineValue = fs::ContentsText(c);
    i.mutOdd = "B";
    auto v = Instance(i);
    EXPECT_EQ(v->Ident, ident + "b");
    EXPECT_EQ(v->Describe(100), Cz("VOLNÝ ODDÍL ") + ident + "b");
    TBufFil w;
    w.OpenGrowing();
    int err = 0;
    ASSERT_EQ(v->WriteContents(w, err, false), 0) << LibError();
    EXPECT_NE(std::string(w.MemoryText()).find("  Ident=\"" + ident + "\"\r\n"), std::string::npos) << ident;
  }
}

TEST_F(FreeSections, ASideWithoutANaturalSizeScalesOne) {
  struct Case {
    double sirka, vyska;
    float scaleX, scaleY;
  } cases[] = {{0, 65, 1, 2}, {68, 0, 0.5f, 1}};
  for (const Case& k : cases) {
    fs::Contents c = Simple("Z1", "x");
    c.sirka = k.sirka, c.vyska = k.vyska;
    fs::Instance i;
    i.c = Box(0, 0, 34, 130);
    i.inlineValue = fs::ContentsText(c);
    auto v = Instance(i);
    EXPECT_FLOAT_EQ(v->ScaleX, k.scaleX) << k.sirka;
    EXPECT_FLOAT_EQ(v->ScaleY, k.scaleY) << k.sirka;
  }
}

TEST_F(FreeSections, TheChosenExplanationIsTheHelpTextOfTheSection) {
  fs::Contents c = Simple("A1", "x");
  c.explanations = {{"STD", "obecna"}, {"X2", "zvlastni"}};
  fs::Instance i;
  i.inlineValue = fs::ContentsText(c);
  i.c = Box(0, 0, 68, 65);
  EXPECT_EQ(Instance(i)->NoteText, "obecna");
  i.vysOdd = "X2";
  EXPECT_EQ(Instance(i)->NoteText, "zvlastni");
  i.vysOdd = "X";
  int r = 0;
  Instance(fs::VodilBlock(i), r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Oddíl 'A1' nelze načíst, neboť chybí vysvětlivka 'X' !"));
}

// An older explanation block replaces the explanations read before it only
// when it has a text; an empty one changes nothing, so the section's chosen
// explanation is still found.
TEST_F(FreeSections, AnOlderExplanationBlockReplacesTheEarlierOnesOnlyWhenItHasAText) {
  struct Case {
    const char* what;
    std::string block;
    std::string chosen;
    std::vector<TVodExplanation> expected;
    std::string noteText;
  };
  const std::vector<Case> cases = {
      {"empty", "POZNAMKA(\\x\\z)\r\n", "X2", {{"STD", "obecna"}, {"X2", "zvlastni"}}, "zvlastni"},
      {"empty, standard", "POZNAMKA(\\x\\z)\r\n", "", {{"STD", "obecna"}, {"X2", "zvlastni"}}, "obecna"},
      {"with a text", "POZNAMKA(\\xnova\\z)\r\n", "", {{"STD", "nova"}}, "nova"},
  };
  for (const Case& k : cases) {
    fs::Contents c = Simple("A1", "x");
    c.explanations = {{"STD", "obecna"}, {"X2", "zvlastni"}};
    std::string text = fs::ContentsText(c);
    // The older block follows the current one, before the closing "*".
    const size_t end = text.rfind("*\r\n");
    text = text.substr(0, end) + k.block + text.substr(end);
    fs::Instance i;
    i.inlineValue = text;
    i.c = Box(0, 0, 68, 65);
    i.vysOdd = k.chosen;
    int r = 0;
    auto v = Instance(fs::VodilBlock(i), r);
    ASSERT_EQ(r, 0) << k.what << ": " << LibError();
    EXPECT_EQ(v->Explanations, k.expected) << k.what;
    EXPECT_EQ(v->NoteText, k.noteText) << k.what;
  }
}

TEST_F(FreeSections, BadContentsAreReadErrors) {
  const std::string param = "PARAM(\r\n  Ident=\"A1\"\r\n  SirkaOdd=10.0000\r\n  VyskaOdd=10.0000\r\n)\r\n";
  const std::string set = "SET(\r\n" + dt::TextAt(0, 0, "x", 10, 10) + "  *\r\n)\r\n";
  struct Case {
    const char* what;
    std::string contents, instanceKeys, message;
  } cases[] = {
      {"version", "VERZE(2)\r\n" + param + set + "*\r\n", "", Cz("Neodpovídá verze !")},
      {"param key", "PARAM(\r\n  Barva=1\r\n)\r\n*\r\n", "", Cz("neznámé jméno proměnné")},
      {"param not closed", "PARAM(\r\n  Ident=\"A1\"\r\n", "", Cz("na řádce 16: neznámé jméno proměnné")},
      {"area key", "PARAM(\r\n  MOblaB=1\r\n    Roh=1\r\n    *\r\n)\r\n*\r\n", "", Cz("Neznámá proměnná Roh !")},
      {"short area list", "PARAM(\r\n  MOblaB=2\r\n    SeznMut=\"A\"\r\n    *\r\n)\r\n*\r\n", "",
       Cz("předčasný konec textu")},
      {"negative areas", "PARAM(\r\n  MOblaB=-1\r\n)\r\n*\r\n", "", Cz("chybný počet MOblaB -1")},
      // Natural sizes no page holds (nor the layout's whole numbers).
      {"negative height", "PARAM(\r\n  Ident=\"A1\"\r\n  VyskaOdd=-100\r\n)\r\n*\r\n", "",
       Cz("Volný oddíl A1: nepřípustná hodnota VyskaOdd (-100) !")},
      {"huge height", "PARAM(\r\n  Ident=\"A1\"\r\n  VyskaOdd=100000000000000000000\r\n)\r\n*\r\n", "",
       Cz("Volný oddíl A1: nepřípustná hodnota VyskaOdd (1e+20) !")},
      {"huge width", "PARAM(\r\n  Ident=\"A1\"\r\n  SirkaOdd=200000\r\n)\r\n*\r\n", "",
       Cz("Volný oddíl A1: nepřípustná hodnota SirkaOdd (200000) !")},
      {"block", param + "OBRAZ(\r\n)\r\n*\r\n", "", Cz("Chybný blok proměnných OBRAZ !")},
      {"explanation key", param + "POZNAMKA1(\r\n  Pocet=1\r\n)\r\n*\r\n", "", Cz("Chybná proměnná Pocet !")},
      {"negative explanations", param + "POZNAMKA1(\r\n  VysvLokC=-1\r\n)\r\n*\r\n", "", Cz("VysvLokC")},
      {"embryo", param.substr(0, 0) + "*\r\n", "", Cz("Volný oddíl  je ve stavu zárodku !")},
      {"breaks first", param + set + "*\r\n", "  ExtParBreaks=1, 5\r\n  ExtParJsouExt=1\r\n",
       Cz("ExtParBreaks bez ExtParJsouExt=1")},
      {"negative breaks", param + set + "*\r\n", "  ExtParJsouExt=1\r\n  ExtParBreaks=-2\r\n",
       Cz("chybný počet ExtParBreaks -2")},
      {"second contents", param + set + "*\r\n", "  Ident=\"A1\"\r\n", Cz("má obsah zadán vícekrát !")},
      {"instance key", param + set + "*\r\n", "  Barva=1\r\n", Cz("chybná proměnná Barva")},
  };
  for (const Case& c : cases) {
    const std::string block = dt::CommonText("VODIL(", Box(0, 0, 10, 10)) + "  Value=\r\n" + c.contents +
                              c.instanceKeys + "  *\r\n)\r\n";
    int r = 0;
    ui.Clear();
    Instance(block, r);
    EXPECT_NE(r, 0) << c.what;
    EXPECT_NE(LibError().find(c.message), std::string::npos) << c.what << ": " << LibError();
    EXPECT_TRUE(ui.Texts().empty()) << c.what;
  }
}


// Contents that place themselves, directly or through another file, or that
// nest without end, are refused instead of being read until the stack ends.
TEST_F(FreeSections, ContentsThatPlaceThemselvesOrNestTooDeeplyAreRefused) {
  auto placing = [](const std::string& ident, const std::vector<std::string>& placed) {
    fs::Contents c = Simple(ident, "x");
    for (const std::string& p : placed) {
      fs::Instance i;
      i.c = Box(0, 0, 10, 10);
      i.ident = p;
      c.objects.push_back(fs::VodilBlock(i));
    }
    return c;
  };
  WriteContents("a1.w01", placing("A1", {"A1"}));
  WriteContents("b1.w01", placing("B1", {"C1"}));
  WriteContents("c1.w01", placing("C1", {"B1"}));
  // Eight levels of three sections each: thousands of files from a few.
  for (int level = 0; level < 8; ++level) {
    const std::string next = "W" + std::to_string(level + 1);
    WriteContents("w" + std::to_string(level) + ".w01",
                  placing("W" + std::to_string(level), level < 7 ? std::vector{next, next, next} : std::vector<std::string>{}));
  }
  // Inline contents nested 40,000 deep: each level is an instance block
  // whose contents place the next one.
  fs::Contents level = Simple("N", "x");
  level.objects.push_back("@@");
  fs::Instance outer;
  outer.c = Box(0, 0, 10, 10);
  outer.inlineValue = fs::ContentsText(level);
  const std::string wrap = fs::VodilBlock(outer);
  const size_t at = wrap.find("@@");
  std::string nested;
  for (int n = 0; n < 40000; ++n) nested += wrap.substr(0, at);
  for (int n = 0; n < 40000; ++n) nested += wrap.substr(at + 2);
  struct Case {
    const char* what;
    std::string block, message;
  } cases[] = {
      {"itself", fs::VodilBlock([] { fs::Instance i; i.ident = "A1"; return i; }()), Cz("obsahuje sám sebe !")},
      {"through another", fs::VodilBlock([] { fs::Instance i; i.ident = "B1"; return i; }()),
       Cz("obsahuje sám sebe !")},
      {"too many", fs::VodilBlock([] { fs::Instance i; i.ident = "W0"; return i; }()),
       Cz("příliš mnoho vnořených volných oddílů !")},
      {"too deep", nested, Cz("volné oddíly vnořeny příliš hluboko")},
  };
  for (const Case& c : cases) {
    int r = 0;
    Instance(c.block, r);
    EXPECT_NE(r, 0) << c.what;
    EXPECT_NE(LibError().find(c.message), std::string::npos) << c.what << ": " << LibError();
  }
  // A section placed twice side by side is no self-reference.
  WriteContents("d1.w01", placing("D1", {"W7", "W7"}));
  fs::Instance i;
  i.ident = "D1";
  EXPECT_EQ(Instance(i)->Ident, "D1");
}

// A read that ends in an exception (a memory failure that the library's
// guard catches) leaves no section open and no level taken: the sections it
// was reading open again, and so does every other.
TEST_F(FreeSections, AReadEndedByAnExceptionLeavesNoSectionOpen) {
  RegisterObjectKind("SELHANI", [](TVykKresli*, TVykPole*, int32_t*) -> std::unique_ptr<TVykObjekt> {
    throw std::bad_alloc();
  });
  // More failures than the levels of nesting allowed.
  for (int n = 0; n < 10; ++n) {
    fs::Contents c = Simple("F" + std::to_string(n), "x");
    c.objects.push_back("SELHANI(\r\n)\r\n");
    WriteContents("f" + std::to_string(n) + ".w01", c);
    fs::Instance i;
    i.ident = "F" + std::to_string(n);
    int r = 0;
    EXPECT_THROW(Instance(fs::VodilBlock(i), r), std::bad_alloc) << n;
  }
  WriteContents("f0.w01", Simple("F0", "znovu"));
  WriteContents("a1.w01", Simple("A1", "jiny"));
  for (const char* ident : {"F0", "A1"}) {
    fs::Instance i;
    i.ident = ident;
    int r = 0;
    auto v = Instance(fs::VodilBlock(i), r);
    EXPECT_EQ(r, 0) << ident << ": " << LibError();
    EXPECT_EQ(v->Ident, ident);
  }
}

// Contents under a folder whose path passes 255 characters open, by their
// path and by their name in the form's folders.
TEST_F(FreeSections, ContentsUnderADeepFolderOpen) {
  std::string deep = dir.path();
  while (deep.size() < 280) {
    deep += std::string(40, 'd') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_EQ(mkdir((deep + "vod").c_str(), 0755), 0);
  testkit::WriteWholeFile(deep + "vod/p1.w01", fs::ContentsText(Simple("P1", "hluboko")));
  TPageFormat format;
  TVykVodil byPath(0, 0, 68, 65, &painter, &format, deep + "vod/p1.w01");
  EXPECT_EQ(byPath.CtorFailed, 0) << LibError();
  EXPECT_EQ(byPath.Nazev, "hluboko");
  EXPECT_EQ(byPath.FilePath, deep + "vod/p1.w01");
  SetFolders(deep);
  fs::Instance i;
  i.ident = "P1";
  EXPECT_EQ(Instance(i)->Nazev, "hluboko");
  SetFolders(dir.path());
}

// The blocks of contents come in any order: a v-field in SET may name a note
// of the POLEPOZN block that follows; a note that the whole text does not
// hold is refused once it is read.
TEST_F(FreeSections, NotesMayFollowTheFieldsThatNameThem) {
  for (int note : {1, 2}) {
    fs::Vpole v;
    v.c = Box(40, 10, 20, 6);
    fs::Part legend;
    legend.c = Box(0, 10, 30, 6);
    legend.field.text = "otazka";
    legend.field.poz1 = {note};
    v.txt = {legend};
    fs::Contents c = Simple("A1", "x");
    c.notes = {{"poznamka", 0}};
    c.objects.push_back(fs::VpoleBlock(v));
    std::string text = fs::ContentsText(c);
    const size_t from = text.find("POLEPOZN("), to = text.find("POLEBOLSKU(");
    const std::string notes = text.substr(from, to - from);
    text.erase(from, to - from);
    text.insert(text.find("KONTR("), notes);
    TVykVodil section(&painter);
    TBufFil f;
    f.OpenMemory(text);
    ClearLibError();
    const int r = section.ReadContents(f, 0);
    if (note == 1) {
      EXPECT_EQ(r, 0) << LibError();
      ASSERT_EQ(section.FieldTable.NoteCount(), 1);
    } else {
      EXPECT_NE(r, 0);
      EXPECT_NE(LibError().find(Cz("neexistující poznámka 2")), std::string::npos) << LibError();
    }
  }
  ClearLibError();
}

}  // namespace
}  // namespace qvo::formlib
