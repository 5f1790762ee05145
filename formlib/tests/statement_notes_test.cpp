// Explanatory notes: collected from the statement and its sections, ordered,
// and flowed over their holders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "formlib/statement.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

class Notes : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
    for (const char* d : {"vyk", "vyk/obj", "odd", "odd/obj", "vod", "vod/obj"}) mkdir((dir / d).c_str(), 0755);
    SetFolders(dir.path());
    TextStyle s;
    s.NAME = "VYSV";
    s.FONT = "Arial";
    s.size = 10;
    painter.styles.push_back(s);
    painter.SelectStyle("VYSV");
    charW = painter.CharWidthMm('a');
    lineH = painter.fonts[size_t(painter.currentFont)].lineHeight;
  }
  void TearDown() override {
    SetFontMetricsProvider(nullptr);
    ResetLibraryState();
  }
  // A holder on Page taking Chars characters a line and Lines lines.
  TVykText* Holder(TVykaz& v, int32_t page, float y, int chars, float lines) {
    if (!v.doc.Page(page)) v.doc.AddPage(page);
    auto* t = new TVykText();
    t->HasText = 0;
    t->Styl = "VYSV";
    t->Painter = &painter;
    t->PageFormat = &v.doc.Page(page)->format;
    t->SetRect(10, y, (float(chars) + 0.5f) * charW / 0.99f + 1.0f, 1.0f + lines * lineH);
    EXPECT_EQ(v.doc.AddObject(t, page), 0);
    return t;
  }
  TVykOddil* Section(TVykaz& v, int32_t page, float y, const std::string& ident, const std::string& mut,
                     const std::string& gloVys) {
    auto* o = new TVykOddil();
    o->Ident = ident;
    o->MutOdd = mut;
    o->GloVys = gloVys;
    o->Painter = &painter;
    o->PageFormat = &v.doc.Page(page)->format;
    o->SetRect(10, y, 100, 20);
    EXPECT_EQ(v.doc.AddObject(o, page), 0);
    return o;
  }
  // The laid-out characters of a holder, lines joined with "|".
  static std::string Shown(const TVykText& h) {
    std::string r;
    for (const TextLine& l : h.Lines) {
      if (!r.empty()) r += "|";
      r += l.start < 0 ? "[" + l.references + "]" : l.text;
    }
    return r;
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  TVykKresli painter;
  float charW = 0, lineH = 0;
};

TEST_F(Notes, SectionsSharingANoteAndTheirOrder) {
  testkit::WriteWholeFile(dir / "odd/obj/X.xpl", dt::NoteFileText("Spolecna"));
  testkit::WriteWholeFile(dir / "odd/obj/Y.xpl", dt::NoteFileText("Jen B"));
  testkit::WriteWholeFile(dir / "vyk/obj/G1.xpl", dt::NoteFileText("Globalni"));
  TVykaz v(&painter, 3);
  v.doc.AddPage(0);
  v.doc.AddPage(1);
  // B lies on the first page, above A on the second: B's notes come first.
  Section(v, 1, 10, "A", "1", "X");
  Section(v, 0, 50, "B", "2", "Y,,X, ");
  v.DtGloVys = "G1";
  v.noteText = "Poznamka";
  v.multiTexts = {{"M1", false}, {"", false}, {"M3", true}};
  v.CollectNotes(nullptr);
  v.SortNotes();
  ASSERT_EQ(v.notes.size(), 6u);
  const NoteEntry& shared = v.notes[5];
  EXPECT_EQ(shared.name, "X");
  EXPECT_EQ(shared.refCount, 2);
  EXPECT_EQ(shared.references, "A1,B2");
  std::vector<std::string> texts;
  for (const NoteEntry& n : v.notes) texts.push_back(n.text);
  // Statement notes first (the note text and named notes, then the multi-texts),
  // then the sections by page: B's notes by name, then A's.
  EXPECT_EQ(texts, (std::vector<std::string>{"Poznamka", "Globalni", "M1", "M3", "Jen B", "Spolecna"}));
  EXPECT_TRUE(v.notes[3].brk);
  EXPECT_EQ(v.noteOrder, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(Notes, MissingFilesBadNamesAndTooManyReferences) {
  TVykaz v(&painter, 3);
  v.doc.AddPage(0);
  Section(v, 0, 10, "A", "", "NENI,../Z");
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_NE(ui.shown()[1].text.find(Cz("Nepřípustné jméno souboru '../Z' !")), std::string::npos);
  EXPECT_EQ(v.notes.size(), 2u);  // entries stay, without text
  ui.Clear();
  testkit::WriteWholeFile(dir / "odd/obj/X.xpl", dt::NoteFileText("x"));
  for (int i = 0; i < 20; ++i) Section(v, 0, 20 + float(i), "SEKCE" + std::to_string(i), "", "X");
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_NE(ui.shown()[0].text.find(Cz("Příliš mnoho odkazů na vysvětlivku ")), std::string::npos);
  for (const NoteEntry& n : v.notes) EXPECT_LE(n.references.size(), 79u);
  EXPECT_EQ(WithoutMarks(LibError()), "");
}

TEST_F(Notes, FlowOverHoldersAndBreaks) {
  TVykaz v(&painter, 3);
  TVykText* h1 = Holder(v, 0, 10, 40, 2.5f);
  TVykText* h2 = Holder(v, 0, 100, 40, 3.5f);
  v.noteText = std::string(100, 'a');
  v.multiTexts = {{std::string(50, 'b'), false}};
  v.CollectNotes(nullptr);
  v.SortNotes();
  v.LayoutNotesUpTo(h2);
  EXPECT_EQ(h1->flowPosition, 80);
  EXPECT_EQ(h2->flowStart, 80);
  EXPECT_EQ(Shown(*h1), std::string(40, 'a') + "|" + std::string(40, 'a'));
  EXPECT_EQ(Shown(*h2), std::string(20, 'a') + "|" + std::string(40, 'b') + "|" + std::string(10, 'b'));
  EXPECT_EQ(h2->Overflow, 0);
  // Laid out once until a reset.
  h1->Lines.clear();
  v.LayoutNotesUpTo(h1);
  EXPECT_TRUE(h1->Lines.empty());
  v.ResetNoteLayout();
  v.LayoutNotesUpTo(h1);
  EXPECT_EQ(h1->Lines.size(), 2u);
  EXPECT_EQ(h2->flowPosition, -1);

  // A break ends its holder although room is left.
  TVykaz w(&painter, 3);
  TVykText* g1 = Holder(w, 0, 10, 40, 5.5f);
  TVykText* g2 = Holder(w, 0, 100, 40, 5.5f);
  w.multiTexts = {{"prvni", true}, {"druha", false}};
  w.CollectNotes(nullptr);
  w.SortNotes();
  w.LayoutNotesUpTo(g2);
  EXPECT_EQ(Shown(*g1), "prvni");
  EXPECT_EQ(Shown(*g2), "druha");
  // Notes after a break in the last holder do not fit: the holder overflows.
  TVykaz x(&painter, 3);
  TVykText* only = Holder(x, 0, 10, 40, 5.5f);
  x.multiTexts = {{"prvni", true}, {"druha", false}};
  x.CollectNotes(nullptr);
  x.SortNotes();
  x.LayoutNotesUpTo(only);
  EXPECT_EQ(Shown(*only), "prvni");
  EXPECT_EQ(only->Overflow, 1);
}

// A holder added after those laid out leaves their layout standing (a
// holder's flow depends only on those before it), so that pages of holders
// added one by one are laid out once each; one added before them, or a new
// note, lays them out afresh.
TEST_F(Notes, AHolderAddedLaterLeavesTheLayoutOfThoseBeforeIt) {
  TVykaz v(&painter, 3);
  TVykText* h1 = Holder(v, 0, 10, 40, 2.5f);
  TVykText* h2 = Holder(v, 0, 100, 40, 2.5f);
  v.multiTexts = {{std::string(300, 'a'), false}, {std::string(50, 'b'), false}};
  v.CollectNotes(nullptr);
  v.SortNotes();
  v.LayoutNotesUpTo(h2);
  ASSERT_EQ(h2->flowStart, 80);
  TVykText* h3 = Holder(v, 0, 200, 40, 2.5f);
  EXPECT_EQ(h1->flowPosition, 80);
  EXPECT_EQ(h2->flowPosition, 80);
  EXPECT_EQ(h3->flowPosition, -1);
  v.LayoutNotesUpTo(h3);
  EXPECT_EQ(h3->flowStart, 160);
  EXPECT_EQ(Shown(*h3), std::string(40, 'a') + "|" + std::string(40, 'a'));
  // Before the first: every holder again, from the new one.
  TVykText* h0 = Holder(v, 0, 5, 40, 2.5f);
  for (TVykText* h : {h0, h1, h2, h3}) EXPECT_EQ(h->flowPosition, -1);
  v.LayoutNotesUpTo(h3);
  EXPECT_EQ(h3->flowStart, 240);
  // A note registered later: the holders show it where it falls.
  v.RegisterNote(0, 0, nullptr, "", "", &v.multiTexts[1].text);
  for (TVykText* h : {h0, h1, h2, h3}) EXPECT_EQ(h->flowPosition, -1);
}

// A holder has no text of its own: the words it shows are those of the notes
// laid into it, and of the references before them.
TEST_F(Notes, AHolderFindsTheWordsOfTheNotesLaidIntoIt) {
  testkit::WriteWholeFile(dir / "odd/obj/X.xpl", dt::NoteFileText("vysvetlivka k oddilu"));
  TVykaz v(&painter, 3);
  TVykText* h1 = Holder(v, 0, 100, 40, 1.5f);
  TVykText* h2 = Holder(v, 0, 200, 40, 9.5f);
  Section(v, 0, 10, "A", "1", "X");
  v.noteText = "prvni poznamka vykazu";
  v.multiTexts = {{"druha veta", false}};
  v.CollectNotes(nullptr);
  v.SortNotes();
  v.LayoutNotesUpTo(h2);
  ASSERT_EQ(Shown(*h1), "prvni poznamka vykazu");
  ASSERT_EQ(Shown(*h2), "druha veta|[A1]||vysvetlivka k oddilu");
  EXPECT_TRUE(h1->ContainsWord("poznamka", true, true));
  EXPECT_FALSE(h1->ContainsWord("veta", true, true));
  EXPECT_TRUE(h2->ContainsWord("veta", true, true));
  EXPECT_TRUE(h2->ContainsWord("A1", true, true));
  EXPECT_TRUE(h2->ContainsWord("oddilu", true, true));
  EXPECT_FALSE(h2->ContainsWord("poznamka", true, true));
}

TEST_F(Notes, LineCountingReferenceLinesAndOverflow) {
  testkit::WriteWholeFile(dir / "odd/obj/X.xpl", dt::NoteFileText(std::string(200, 'x')));
  TVykaz v(&painter, 3);
  v.DtVysLocked = 1;
  TVykText* h = Holder(v, 0, 200, 40, 50);
  h->LockedLin = 5;
  v.noteText = std::string(1000, 'a');
  v.CollectNotes(nullptr);
  v.SortNotes();
  v.LayoutNotesUpTo(h);
  EXPECT_EQ(h->Lines.size(), 4u);
  EXPECT_EQ(h->Overflow, 1);

  // A section note starts with its reference line and an empty entry, and
  // needs three free lines for them.
  TVykaz w(&painter, 3);
  w.DtVysLocked = 1;
  TVykText* a = Holder(w, 0, 200, 40, 50);
  a->LockedLin = 6;
  TVykText* b = Holder(w, 0, 260, 40, 50);
  b->LockedLin = 20;
  Section(w, 0, 10, "A", "1", "X");
  w.noteText = std::string(120, 'a');  // three lines in the first holder
  w.CollectNotes(nullptr);
  w.SortNotes();
  w.LayoutNotesUpTo(b);
  EXPECT_EQ(a->flowPosition, 120);  // 6 - 3 lines left: too few for the reference line
  // and a line of its text (a holder shows one line less than its limit):
  // no reference line is left at its foot.
  EXPECT_EQ(Shown(*a), std::string(40, 'a') + "|" + std::string(40, 'a') + "|" + std::string(40, 'a'));
  ASSERT_GE(b->Lines.size(), 3u);
  EXPECT_EQ(b->Lines[0].start, -1);
  EXPECT_EQ(b->Lines[0].references, "A1");
  EXPECT_EQ(Shown(*b), "[A1]||" + std::string(40, 'x') + "|" + std::string(40, 'x') + "|" + std::string(40, 'x') +
                           "|" + std::string(40, 'x') + "|" + std::string(40, 'x'));
  EXPECT_EQ(b->Overflow, 0);
}

// A note whose file is missing stays without text and lays out as nothing:
// the notes after it flow on in the same holder, without a reference line
// for the empty one.
TEST_F(Notes, ANoteWithoutTextLaysOutAsNothing) {
  testkit::WriteWholeFile(dir / "odd/obj/VYS1.xpl", dt::NoteFileText("Druha"));
  TVykaz v(&painter, 3);
  TVykText* h = Holder(v, 0, 100, 40, 10);
  Section(v, 0, 10, "A", "", "VYS0,VYS1");
  v.noteText = "Poznamka";
  v.DtGloVys = "NENI";
  v.multiTexts = {{"Vicetext", false}};
  v.CollectNotes(nullptr);
  v.SortNotes();
  ASSERT_EQ(v.notes.size(), 5u);
  v.LayoutNotesUpTo(h);
  EXPECT_EQ(Shown(*h), "Poznamka|Vicetext|[A]||Druha");
  EXPECT_EQ(h->Overflow, 0);
  ASSERT_EQ(h->Lines.size(), 5u);
  // Each line right below the one before.
  for (size_t i = 1; i < h->Lines.size(); ++i)
    EXPECT_NEAR(h->Lines[i].top, h->Lines[i - 1].top + lineH, 0.01) << i;

  // Only empty notes after a break: nothing is left to overflow.
  TVykaz w(&painter, 3);
  TVykText* only = Holder(w, 0, 100, 40, 10);
  Section(w, 0, 10, "B", "", "VYS0");
  w.noteText = "Prvni";
  w.DtGloVys = "NENI";
  w.multiTexts = {{"Jedina", true}};
  w.CollectNotes(nullptr);
  w.SortNotes();
  w.LayoutNotesUpTo(only);
  EXPECT_EQ(Shown(*only), "Prvni|Jedina");
  EXPECT_EQ(only->Overflow, 0);
}

// A holder whose style the painter cannot find (an empty name, or one longer
// than a style name may be) is laid out without the style's indents.
TEST_F(Notes, HolderWithAStyleNamingNothing) {
  for (const std::string name : {std::string(), std::string("NEZNAMY_STYL_S_DLOUHYM_JMENEM")}) {
    TVykaz v(&painter, 3);
    TVykText* h = Holder(v, 0, 10, 40, 3);
    h->Styl = name;
    v.noteText = "kratka poznamka";
    v.CollectNotes(nullptr);
    v.SortNotes();
    v.LayoutNotesUpTo(h);
    // The painter answers such a name with an index past its table.
    EXPECT_GE(size_t(painter.FindStyle(name)), painter.styles.size()) << name;
    EXPECT_EQ(Shown(*h), "kratka poznamka") << name;
    EXPECT_EQ(h->Overflow, 0) << name;
  }
}

TEST_F(Notes, NoteOrderFromTheFile) {
  dt::Statement s;
  s.multiTexts = {{"jedna", false}, {"dva", false}, {"tri", false}};
  s.renumVysv = {2, 0, 1};
  testkit::WriteWholeFile(dir / "vyk/r.v01", dt::StatementText(s));
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/r.v01";
  ASSERT_EQ(v.ReadDefinition(), 0);
  EXPECT_EQ(v.noteOrder, (std::vector<int32_t>{2, 0, 1}));
  // A count other than the number of notes, a value naming no note, or one
  // naming a note twice (so that another is never printed): the identity.
  for (std::vector<int> order : {std::vector<int>{1, 0}, std::vector<int>{2, 0, 7}, std::vector<int>{-1, 0, 1},
                                 std::vector<int>{0, 0, 1}, std::vector<int>{2, 2, 2}}) {
    s.renumVysv = order;
    testkit::WriteWholeFile(dir / "vyk/r.v01", dt::StatementText(s));
    TVykaz w(&painter, 3);
    w.fileName = dir / "vyk/r.v01";
    ASSERT_EQ(w.ReadDefinition(), 0);
    EXPECT_EQ(w.noteOrder, (std::vector<int32_t>{0, 1, 2})) << order[0] << order[1];
  }
  // Break values naming no multi-text mark nothing.
  s.renumVysv.clear();
  s.extraBreaks = {0, 4, -3};
  testkit::WriteWholeFile(dir / "vyk/r.v01", dt::StatementText(s));
  TVykaz z(&painter, 3);
  z.fileName = dir / "vyk/r.v01";
  ASSERT_EQ(z.ReadDefinition(), 0);
  for (const MultiText& m : z.multiTexts) EXPECT_FALSE(m.brk);
  EXPECT_TRUE(ui.shown().empty());
}

// The notes printed by print_form stand where the layout put them.
TEST(NotesPrinted, LinesAndReferencesAtTheirLaidOutPlaces) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  for (const char* d : {"vyk", "vyk/obj", "odd", "odd/obj"}) mkdir((dir / d).c_str(), 0755);
  SetFolders(dir.path());
  testkit::section::Shape shape;
  shape.ident = "A1";
  std::string sectionText = testkit::section::SectionText(shape);
  sectionText.insert(sectionText.find("  Radku="), "  GloVys=\"X\"\r\n");
  testkit::WriteWholeFile(dir / "odd/A1.o01", sectionText);
  testkit::WriteWholeFile(dir / "odd/obj/X.xpl",
                          dt::NoteFileText("Vysvetlivka oddilu jedna\r\nDruha veta vysvetlivky oddilu"));
  dt::Common oc;
  oc.x = 20, oc.y = 20, oc.w = 170, oc.h = 40;
  testkit::section::OddilKeys k;
  k.ident = "A1";
  k.verOdd = 1;
  std::string oddil = testkit::section::OddilBlock(oc, k);
  dt::Common hc;
  hc.x = 20, hc.y = 150, hc.w = 170, hc.h = 80;
  hc.styl = "VYSV";
  dt::TextKeys hk;
  hk.hasText = 0;
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::Style st;
  st.name = "VYSV";
  st.font = "Arial";
  st.size = 10;
  dt::Style std10 = st;
  std10.name = "STANDARD";
  s.styles = {st, std10};
  s.poznamka = "Poznamka celeho vykazu\r\nPokracovani poznamky";
  dt::StatementPage p;
  p.objects = oddil + dt::TextBlock(hc, hk);
  s.pages = {p};
  testkit::WriteWholeFile(dir / "vyk/n.v01", dt::StatementText(s));

  TVykKresli painter;
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/n.v01";
  ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  ASSERT_EQ(v.holders.size(), 1u);
  TVykText& h = *v.holders[0];
  v.LayoutNotesUpTo(&h);
  ASSERT_GE(h.Lines.size(), 5u);

  std::string pdf = dir / "n.pdf", out;
  ASSERT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), "n.v01", pdf}, &out), 0) << out;
  EXPECT_EQ(out, "PAGES 1\n");
  std::string info;
  ASSERT_EQ(testkit::RunProcess({"pdfinfo", pdf}, &info), 0);
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("595 x 842 pts"), std::string::npos) << info;
  // Each word's box in PDF points, "xMin yMin word", from the top left
  // corner of the page; the first line gives that corner (the media box).
  const char* words = R"PY(
import re, subprocess, sys
info = subprocess.run(['pdfinfo', '-box', sys.argv[1]], capture_output=True, text=True).stdout
box = re.search(r'MediaBox:\s+([\d.-]+)\s+([\d.-]+)\s+([\d.-]+)\s+([\d.-]+)', info)
print('%s %s %s' % (box.group(1), box.group(4), 'MediaBox'))
html = subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'], capture_output=True, text=True).stdout
for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>', html):
    print('%s %s %s' % (m.group(1), m.group(2), m.group(3)))
)PY";
  std::string placed;
  ASSERT_EQ(testkit::RunPython(words, {pdf}, &placed), 0) << placed;
  struct Word {
    double x, top;
  };
  std::map<std::string, std::vector<Word>> at;
  std::istringstream in(placed);
  double x, t;
  std::string w;
  while (in >> x >> t >> w) at[w].push_back({x, t});
  // The painter's millimetres start at the paper's top left corner, which is
  // the media box's; pdftotext measures from there too, downwards.
  ASSERT_TRUE(at.count("MediaBox")) << placed;
  EXPECT_NEAR(at["MediaBox"][0].x, 0, 0.01);
  EXPECT_NEAR(at["MediaBox"][0].top, 842, 1);
  auto points = [](double mm) { return mm * 72.0 / 25.4; };
  const double tolerance = points(0.3);
  // The first word of every laid-out line, and the reference line's text.
  // A line's baseline lies the font's ascent below its top, so its word box
  // starts at the top; a reference line's text stands half a line lower.
  int checked = 0;
  for (const TextLine& l : h.Lines) {
    std::string first = l.start < 0 ? l.references : l.text.substr(0, l.text.find_first_of(" \r"));
    if (first.empty()) continue;
    // The section's own "A1" stands above the holder.
    std::vector<Word> inHolder;
    for (const Word& word : at[first])
      if (word.top >= points(h.YOrg) && word.top < points(h.YOrg + h.YLen)) inHolder.push_back(word);
    ASSERT_EQ(inHolder.size(), 1u) << first << "\n" << placed;
    const Word& word = inHolder[0];
    float wantX = h.XOrg + (l.start < 0 ? 2.0f : 0.5f);
    float wantTop = h.YOrg + l.top + (l.start < 0 ? 0.5f * l.height : 0.0f);
    EXPECT_NEAR(word.x, points(wantX), tolerance) << first << "\n" << placed;
    EXPECT_NEAR(word.top, points(wantTop), tolerance) << first << "\n" << placed;
    ++checked;
  }
  EXPECT_GE(checked, 5);
  ResetLibraryState();
}

}  // namespace
}  // namespace qvo::formlib
