// What a field shows: its own text, its text with statement variables put
// in for "@n@", or a variable alone; note texts chosen by the mutation, in
// the field table, in a table and in sections of a statement drawn on a PDF.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "formlib/statement.h"
#include "formlib/tests/section_fixture.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace ts = testkit::section;

constexpr int32_t kExpand = TVykPole::kLinkExpand;

std::string Variant(const std::string& base, const std::vector<std::pair<std::string, std::string>>& variants) {
  std::string t = base;
  for (const auto& [key, text] : variants) t += kVariantStart + key + kVariantKeyEnd + text;
  return t;
}

TEST(FieldTexts, VariantsPutAndMergedVariantByVariant) {
  struct Case {
    const char* name;
    std::string text, newText, key;
    bool append;
    int32_t capacity;
    int result;
    std::string after;
  } cases[] = {
      {"append to the default", "A", "B", "", true, 10, 0, "A B"},
      {"append to an empty default", "", "B", "", true, 10, 0, "B"},
      {"a missing key is added at the end", Variant("A", {{"M1", "x"}}), "y", "M2", true, 20, 0,
       Variant("A", {{"M1", "x"}, {"M2", "y"}})},
      {"replace a variant, others kept", Variant("A", {{"M1", "x"}, {"M2", "y"}}), "z", "M1", false, 20, 0,
       Variant("A", {{"M1", "z"}, {"M2", "y"}})},
      {"append to a variant", Variant("A", {{"M1", "x"}}), "z", "M1", true, 20, 0, Variant("A", {{"M1", "x z"}})},
      {"no room for a new variant", "AAAA", "B", "M1", false, 10, 2, "AAAA"},
      {"no room up to the new text", "A", "BBBBBBBBBB", "", false, 10, 3, "A"},
      {"no room for the rest", Variant("", {{"M1", "xxxxxx"}}), "B", "", false, 10, 4, Variant("", {{"M1", "xxxxxx"}})},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(PutVariant(t, c.capacity, c.newText, c.key, c.append), c.result) << c.name;
    EXPECT_EQ(t, c.after) << c.name;
  }
  // A variant set twice holds the second text once.
  std::string t = "A";
  PutVariant(t, 100, "x", "M9", false);
  PutVariant(t, 100, "y", "M9", false);
  EXPECT_EQ(t, Variant("A", {{"M9", "y"}}));
  // Merging appends each variant of the source to the same one of the target.
  std::string target = Variant("a", {{"M1", "b"}});
  EXPECT_EQ(MergeVariants(target, 100, Variant("c", {{"M1", "d"}, {"M2", "e"}})), 0);
  EXPECT_EQ(target, Variant("a c", {{"M1", "b d"}, {"M2", "e"}}));
  EXPECT_EQ(MergeVariants(target, 100, ""), 0);
  std::string small = "abc";
  EXPECT_NE(MergeVariants(small, 6, "defgh"), 0);
  EXPECT_EQ(small, "abc");
  // A note's variant, and the report of two fields' differences.
  TVykPole a, b;
  a.EnsureFields(1);
  b.EnsureFields(1);
  a.AddNote(1, Variant("n", {{"M1", "m"}}));
  std::string out;
  a.GetNoteTextVariant(out, 100, 1, "M1", false);
  EXPECT_EQ(out, "m");
  a.SetText(1, "x");
  b.SetVysv(1, "v");
  b.Field(1).MakeExtra().Styl = "S";
  TBufFil w;
  w.OpenGrowing();
  EXPECT_EQ(TVykPole::ReportFieldDifference(a, 1, b, 1, w), 0);
  EXPECT_EQ(std::string(w.MemoryText()),
            Cz("text pole: A = 'x', B = ''\r\npoznámka 0 k poli: A = '") + Variant("n", {{"M1", "m"}}) +
                Cz("', B = ''\r\nvysvětlivka k poli: A = '', B = 'v'\r\nstyl pole: A = , B = S\r\n"));
}

TEST(FieldTexts, StatementVariablesInFieldTexts) {
  TVykKresli painter;
  std::vector<TVykKresli::Reference> vars(17, {'C', ""});
  vars[0].text = "VYK-1";
  vars[2].text = "Praha";
  vars[4].text = std::string(1500, 'x');
  painter.references = &vars;
  TVykPole p(&painter);
  ASSERT_EQ(p.EnsureFields(1), 0);
  struct Case {
    int32_t link;
    std::string text, key;
    int32_t capacity;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {kExpand, "Obec @3@.", "", 100, "Obec Praha."},
      {kExpand, "@03@ a @123@", "", 100, "Praha a @123@"},  // three digits are no reference
      {kExpand, "@18@ @0@ @@ @a@ x@", "", 100, "@18@ @0@ @@ @a@ x@"},  // no such variable, no reference
      {kExpand, "@1@@3@", "", 100, "VYK-1Praha"},
      {kExpand, "@123@3@", "", 100, "@123Praha"},  // the scan goes on from the copied "@"
      {kExpand, "ab@3@cd", "", 5, "abPr"},          // cut to the capacity
      {kExpand, "@5@", "", 5100, std::string(1023, 'x')},  // a variable gives at most 1023 characters
      {kExpand, Variant("@1@", {{"M", "@3@"}}), "M", 100, "Praha"},
      {kExpand, Variant("@1@", {{"M", "@3@"}}), "", 100, "VYK-1"},
      {0, "Obec @3@", "", 100, "Obec @3@"},
      {3, "vlastni", "", 100, "Praha"},
      {3, "vlastni", "", 4, "Pra"},
      {42, "vlastni", "", 100, "@42@"},
      {65536 + 3, "vlastni", "", 100, "@65539@"},  // not variable 3 by a 16-bit wrap
      {-1, "vlastni", "", 100, "@-1@"},
  };
  for (const Case& c : cases) {
    p.Field(1).Link = c.link;
    p.SetText(1, c.text);
    std::string out;
    p.DisplayText(out, c.capacity, 1, c.key, true);
    EXPECT_EQ(out, c.shown) << c.link << " '" << c.text << "' " << c.capacity;
  }
  // A field of variable 3 is not empty and keeps its Link through the block.
  p.Field(1).Link = 3;
  p.SetText(1, "");
  EXPECT_FALSE(p.IsFieldEmpty(1));
  TBufFil out;
  out.OpenGrowing();
  int err = 0;
  ASSERT_EQ(p.WritePole(out, err), 0);
  TVykPole q(&painter);
  TBufFil in;
  std::string written(out.MemoryText());
  in.OpenMemory(written);
  ASSERT_EQ(q.ReadPole(in, err), 0) << LibError() << written;
  EXPECT_EQ(q.Field(1).Link, 3);

  // The cells show the expanded text with the marks of their notes.
  p.Field(1).Link = kExpand;
  p.SetText(1, "Obec @3@ []");
  p.AddNote(1, "prvni");
  p.AddNote(1, "druha");
  EXPECT_EQ(p.DisplayTextWithNotes(1, true, "", false), "Obec Praha [1] [2]");
  // Without a painter, or with no statement, a reference stays as written.
  TVykPole alone;
  alone.EnsureFields(1);
  alone.Field(1).Link = 3;
  std::string shown;
  alone.DisplayText(shown, 100, 1, "", true);
  EXPECT_EQ(shown, "@3@");
  painter.references = nullptr;
  p.DisplayText(shown, 100, 1, "", true);
  EXPECT_EQ(shown, "Obec @3@ []");
}

TEST(FieldTexts, ACellIsMeasuredWithItsVariable) {
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
  TVykKresli painter;
  AddStandardStyle(painter, 10);
  painter.SelectStyle("STANDARD");
  std::vector<TVykKresli::Reference> vars(17, {'C', ""});
  for (int i = 0; i < 20; ++i) vars[1].text += "slovo ";
  painter.references = &vars;
  TVykPole pole(&painter);
  pole.EnsureFields(1);
  pole.SetText(1, "@2@");
  TVykTable t;
  t.Painter = &painter;
  t.Lin = t.Col = 1;
  t.XLen = 30;
  t.YLen = 10;
  t.MakeArrays();
  t.Pole = &pole;
  t.Matx = {1};
  EXPECT_EQ(t.MeasureCellText(0, 0, nullptr, "", true), 1);
  pole.Field(1).Link = kExpand;
  EXPECT_GT(t.MeasureCellText(0, 0, nullptr, "", true), 3);
  SetFontMetricsProvider(nullptr);
}

TEST(FieldTexts, NotesTakeTheirMutationTextOnce) {
  TVykPole pole;
  pole.EnsureFields(3);
  pole.AddNote(1, Variant("spolecna", {{"A", "jen A"}, {"B", "jen B"}}));
  pole.Field(2).Pozn[0] = 1;  // the same note on a second field
  pole.AddNote(3, Variant("obecna", {{"A", "   "}}));
  TVykTable t;
  t.Lin = 1;
  t.Col = 3;
  t.XLen = 30;
  t.YLen = 5;
  t.MakeArrays();
  t.Pole = &pole;
  t.Matx = {1, 2, 3};
  t.AdaptToMutation("", false);  // no mutation: nothing changes
  EXPECT_EQ(std::string(pole.GetNoteText(1)), Variant("spolecna", {{"A", "jen A"}, {"B", "jen B"}}));
  t.EvalNotes("A", false);
  EXPECT_EQ(std::string(pole.GetFieldNote(1, 1)), "jen A");
  EXPECT_EQ(std::string(pole.GetFieldNote(2, 1)), "jen A");  // not emptied by a second pass
  EXPECT_EQ(std::string(pole.GetFieldNote(3, 1)), "");      // blanks only: empty
}

TEST(FieldTexts, SectionsOfAStatementShowItsVariablesAndTheirMutationNotes) {
  struct Reset {
    ~Reset() { ResetLibraryState(); }
  } reset;
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  for (const char* d : {"vyk", "odd"}) mkdir((dir / d).c_str(), 0755);
  SetFolders(dir.path());
  ts::Shape shape;
  shape.ident = "V1";
  shape.radku = 2;
  shape.slpcu = 2;
  shape.legSlo = 40;
  shape.vysRad = 8;
  shape.sirOdd = 150;
  shape.rowTexts = {"Rok @4@", "vlastni"};
  shape.rowLinks = {kExpand, 2};
  shape.colTexts = {"vlastni", "S2"};
  shape.colLinks = {1, 0};
  shape.rowNotes = {"obecna\\w03A\\w04jenA\\w03B\\w04jenB", ""};
  ts::Mutation a, b;
  a.ident = "A";
  b.ident = "B";
  b.radky = "1";
  shape.mutations = {a, b};
  testkit::WriteWholeFile(dir / "odd/V1.o01", ts::SectionText(shape));
  auto oddil = [](double y, const std::string& mutation) {
    ts::OddilKeys k;
    k.mutOdd = mutation;
    return SectionBlock(20, y, 150, 0, "V1", 1, "", k);
  };
  dt::Statement s;
  std::string name;
  for (int i = 0; i < 12; ++i) name += "nazev ";
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtRok", dt::Quoted("26")},
             {"DtIdent", dt::Quoted("VYK-1")}, {"DtNazev", dt::Quoted(name)}};
  dt::StatementPage page;
  page.objects = oddil(20, "A") + oddil(150, "B");
  s.pages = {page};
  testkit::WriteWholeFile(dir / "vyk/var.v01", dt::StatementText(s));
  TVykKresli painter;
  AddStandardStyle(painter, 10);
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/var.v01";
  ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown().back().text) << ui.shown().size();
  std::vector<TVykOddil*> sections;
  v.doc.Page(0)->ForEach([&](TVykObjekt* o) { sections.push_back(dynamic_cast<TVykOddil*>(o)); });
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_TRUE(sections[0] && sections[1]);
  TVykOddil& sa = *sections[0];
  TVykOddil& sb = *sections[1];
  ASSERT_EQ(sa.Radku, 2);
  ASSERT_EQ(sb.Radku, 1);
  for (TVykOddil* o : sections) {  // drawn at their own height
    o->YLen = o->VyskaZobr;
    o->GeometryChanged();
  }
  // The mutation grew the legend row to the variable's wrapped text (read
  // while the statement was being read), not to the three characters "@2@".
  EXPECT_GT(sa.LBlok.HorD[3] - sa.LBlok.HorD[2], 8.5f);

  std::string pdf = dir / "var.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) {
    v.doc.Page(0)->ForEach([&](TVykObjekt* o) {
      v.LayoutNotesUpTo(o);
      o->Draw();
    });
  });
  const auto pages = PdfWords(pdf, dir / "var.html");
  ASSERT_EQ(pages.size(), 1u);
  const PageWords& words = pages[0];
  auto inside = [&](const std::string& w, const TVykOddil& o, const RectMm& r) {
    const double x0 = o.XOrg + r.left * o.ScaleX, x1 = o.XOrg + r.right * o.ScaleX;
    const double y0 = o.YOrg + r.top * o.ScaleY, y1 = o.YOrg + r.bottom * o.ScaleY;
    bool found = false;
    for (auto [it, end] = words.equal_range(w); it != end; ++it)
      found |= it->second.x0 >= x0 - 0.3 && it->second.x1 <= x1 + 0.3 && it->second.y0 >= y0 - 0.3 &&
               it->second.y1 <= y1 + 0.3;
    EXPECT_TRUE(found) << w << " in " << x0 << "," << y0 << " .. " << x1 << "," << y1;
  };
  for (const TVykOddil* o : {&sa, &sb}) {
    inside("Rok", *o, o->LBlok.CellRect(1, 0, nullptr, true));
    inside("26", *o, o->LBlok.CellRect(1, 0, nullptr, true));
    inside("VYK-1", *o, o->HBlok.CellRect(0, 2, nullptr, true));
  }
  inside("nazev", sa, sa.LBlok.CellRect(2, 0, nullptr, true));
  EXPECT_EQ(words.count("nazev"), 12u);  // only in the section that keeps row 2
  for (const char* raw : {"@4@", "@2@", "vlastni", "obecna"}) EXPECT_EQ(words.count(raw), 0u) << raw;
  // Each section lists its note in the text of its own mutation, below its grid.
  ASSERT_EQ(words.count("jenA"), 1u);
  ASSERT_EQ(words.count("jenB"), 1u);
  const double jenA = words.find("jenA")->second.y0, jenB = words.find("jenB")->second.y0;
  EXPECT_GT(jenA, sa.YOrg + sa.Hlava.HorD.back() * sa.ScaleY);
  EXPECT_LT(jenA, sb.YOrg);
  EXPECT_GT(jenB, sb.YOrg + sb.Hlava.HorD.back() * sb.ScaleY);
}

}  // namespace
}  // namespace qvo::formlib
