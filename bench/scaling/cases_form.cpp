// The form library's readers, each on a valid text grown in its natural unit
// (objects, rows, fields, sections, check items), read as the library reads
// them; and a form page of many objects and notes opened and printed into a
// PDF through the library's exports.
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/scaling/scaling.h"
#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/fonts.h"
#include "formlib/kzor32.h"
#include "formlib/oddil.h"
#include "formlib/pole.h"
#include "formlib/records.h"
#include "formlib/sheetbuild.h"
#include "formlib/statement.h"
#include "formlib/styles.h"
#include "formlib/table.h"
#include "formlib/vlozka.h"
#include "formlib/vodil.h"
#include "formlib/vzorvlozky.h"
#include "platform/scripted_ui.h"
#include "testkit/formshapes.h"
#include "testkit/freesection.h"
#include "testkit/kzortree.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::scaling {
namespace {

using namespace qvo::formlib;
namespace dt = qvo::testkit::deftext;
namespace ts = qvo::testkit::section;
namespace fs = qvo::testkit::freesec;
namespace tb = qvo::testkit::table;

long sink = 0;

// The readers measure with fixed metrics, as the fuzz targets do; printing
// uses the fonts of the machine.
void FixedMetrics() { SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000)); }

void AddStandardStyle(TVykKresli& painter) {
  TextStyle s;
  s.NAME = "STANDARD";
  s.FONT = "Arial CE";
  s.size = 10;
  painter.styles.push_back(s);
}

// A section read from its block (without the opening keyword) as the form
// reader reads it, in the form folder Dir with fixed metrics.
struct ReadSection {
  TVykKresli painter;
  TVykOddil o;
  TPageFormat page;
  bool ok = false;
  ReadSection(const std::string& block, const std::string& dir) {
    FixedMetrics();
    SetFolders(dir);
    ClearLibError();
    AddStandardStyle(painter);
    o.Painter = &painter;
    o.PageFormat = &page;
    TBufFil f;
    f.OpenMemory(block);
    int e = 0;
    ok = o.ReadKeys(f, e) == 0 && e == 0;
  }
};

// On failure, the library's error and the last box it showed.
void Check(const std::string& caseName, bool ok, const std::string& what) {
  if (ok) return;
  std::string shown;
  if (auto* ui = dynamic_cast<ui::ScriptedUi*>(&ui::Ui()); ui && !ui->Texts().empty()) shown = ui->Texts().back();
  Fail(caseName, what + " " + LibError() + " " + shown);
}

// The folder a form's files are read from, with the library's subfolders.
std::string FormFolder(const std::string& caseName) {
  const std::string dir = Folder(caseName);
  for (const char* d : {"vyk", "vyk/obj", "kme", "pri", "vlo", "vzo", "odd", "odd/obj", "vod", "vod/obj"})
    mkdir((dir + d).c_str(), 0755);
  return dir;
}

dt::Style Standard() {
  dt::Style st;
  st.name = "STANDARD";
  st.font = "Arial";
  st.size = 9;
  return st;
}

// Text N of a page: on a grid of four columns and 30 lines, the grid again
// after every 120.
std::string GridText(int64_t i, const std::string& text) {
  return dt::TextAt(15 + double(i % 4) * 45, 20 + double((i / 4) % 30) * 9, text, 42, 8);
}

// A statement file of one A4 page of N texts, with a statement note.
const Register statement(
    "reader.form_statement", 100,
    [](int64_t n) {
      const std::string dir = FormFolder("reader.form_statement");
      dt::Statement s;
      s.verze = 1;
      s.param = {{"DtIdent", dt::Quoted("VYK 1-01")}, {"DtSirka", "210"}, {"DtVyska", "297"}};
      s.styles = {Standard()};
      dt::StatementPage p;
      for (int64_t i = 0; i < n; ++i) p.objects += GridText(i, "Text " + std::to_string(i));
      s.pages = {p};
      s.poznamka = "Poznamka";
      s.multiTexts = {{"jedna", true}, {"dva", false}};
      const std::string path = dir + "vyk/f.v01";
      testkit::WriteWholeFile(path, dt::StatementText(s));
      return Work{{}, [dir, path, n] {
                    FixedMetrics();
                    SetFolders(dir);
                    ClearLibError();
                    TVykKresli painter;
                    TVykaz v(&painter, 3);
                    v.fileName = path;
                    Check("reader.form_statement", v.ReadDefinition() == 0, "read");
                    int64_t objects = 0;
                    if (TVykSetPage* page = v.doc.Page(0)) page->ForEach([&](TVykObjekt*) { ++objects; });
                    Check("reader.form_statement", objects == n, "objects " + std::to_string(objects));
                    sink += objects;
                    ResetLibraryState();
                  }};
    },
    50000);  // one read's bound takes some 62,500 objects

// A section block holding its definition inline: N rows of three columns,
// every row with its legend, the first rows with explanations and notes.
// A section's height and fields are bounded, so each run reads it eight
// times.
const Register section(
    "reader.form_section", 50,
    [](int64_t n) {
      ts::Shape s;
      s.ident = "A1";
      s.radku = int(n);
      s.vysRad = 3;
      s.slpcu = 3;
      s.legSlo = 30;
      for (int64_t r = 0; r < n; ++r) {
        s.rowTexts.push_back("radek " + std::to_string(r));
        // The notes of a section are bounded in volume: some rows carry one.
        s.rowNotes.push_back(r % 2 || r > 40 ? "" : "n" + std::to_string(r));
        s.rowVysv.push_back(r % 3 || r > 60 ? "" : "v");
      }
      s.colTexts = {"a", "b", "c"};
      s.poznamka = "P";
      dt::Common c;
      c.w = 170, c.h = double(n) * 3 + 20;
      ts::OddilKeys k;
      k.inlineValue = ts::SectionText(s);
      const std::string block = ts::OddilBlock(c, k).substr(std::string("ODDIL(\r\n").size());
      const std::string dir = FormFolder("reader.form_section");
      return Work{{}, [block, dir, n] {
                    for (int r = 0; r < 8; ++r) {
                      ReadSection read(block, dir);
                      const TVykOddil& o = read.o;
                      Check("reader.form_section", read.ok, "read");
                      Check("reader.form_section", o.Radku == n, "rows " + std::to_string(o.Radku));
                      sink += o.Fields ? o.Fields->FieldCount() : 0;
                      ResetLibraryState();
                    }
                  }};
    },
    32000);  // rows of 3 mm within the 100,000 mm a section may reach

// A free section's contents: one page of N objects, texts and v-fields. The
// objects of one read are bounded, so each run reads it eight times.
fs::Vpole Question(int64_t i) {
  fs::Vpole v;
  const double y = 10 + double(i % 40) * 6;
  v.c = dt::Box(40, y, 20, 6);
  fs::Part legend;
  legend.c = dt::Box(0, y, 30, 6);
  legend.field.text = "otazka " + std::to_string(i);
  v.txt = {legend};
  fs::Part answer;
  answer.c = dt::Box(40, y, 20, 6);
  v.answers = {answer};
  return v;
}

const Register freeSection(
    "reader.form_free_section", 50,
    [](int64_t n) {
      fs::Contents c;
      c.ident = "A1";
      c.sirka = 180;
      c.vyska = 260;
      c.notes = {{"poznamka", 0}};
      for (int64_t i = 0; i < n; ++i)
        c.objects.push_back(i % 2 ? fs::VpoleBlock(Question(i)) : GridText(i, "text " + std::to_string(i)));
      const std::string text = fs::ContentsText(c);
      const std::string dir = FormFolder("reader.form_free_section");
      return Work{{}, [text, dir, n] {
                    for (int r = 0; r < 8; ++r) {
                      FixedMetrics();
                      SetFolders(dir);
                      ClearLibError();
                      TVykKresli painter;
                      AddStandardStyle(painter);
                      TVykVodil v(&painter);
                      TBufFil f;
                      f.OpenMemory(text);
                      Check("reader.form_free_section", v.ReadContents(f, 0) == 0, "read");
                      int64_t objects = 0;
                      v.InnerPage()->ForEach([&](TVykObjekt*) { ++objects; });
                      // A v-field brings its legend and answer texts as objects of their own.
                      Check("reader.form_free_section", objects >= n, "objects " + std::to_string(objects));
                      sink += objects;
                      ResetLibraryState();
                    }
                  }};
    },
    25600);  // the objects within one read's budget

// A sheet of N sections, each of two components.
const Register sheet(
    "reader.form_sheet", 100,
    [](int64_t n) {
      dt::Sheet s;
      s.vloVzor = "v.z01";
      for (int64_t i = 0; i < n; ++i)
        s.sections.push_back({"A" + std::to_string(i) + ".o01", "", "S1", {{"K", "V1"}, {"T", "V2"}}});
      const std::string text = dt::SheetText(s);
      return Work{{}, [text, n] {
                    ClearLibError();
                    TVlozka v;
                    TBufFil f;
                    f.OpenMemory(text);
                    int e = 0;
                    v.ReadKeys(f, e);
                    Check("reader.form_sheet", e == 0 && int64_t(v.Sections.size()) == n,
                          "sections " + std::to_string(v.Sections.size()) + " code " + std::to_string(e));
                    sink += long(v.Sections.size());
                  }};
    },
    65535);  // the sections a sheet may count

// A sheet template of one section of N listed codes.
const Register sheetTemplate(
    "reader.form_sheet_template", 100,
    [](int64_t n) {
      dt::SheetTemplate t;
      dt::TemplateList list{"S1", {}, {}, 0, "K"};
      for (int64_t i = 0; i < n; ++i) list.codes.push_back({std::to_string(100000 + i), "polozka " + std::to_string(i)});
      t.sections = {{"a.o01", 'B', {list}, {{"V1", "text"}}}};
      const std::string text = dt::TemplateText(t);
      return Work{{}, [text, n] {
                    ClearLibError();
                    TVzorVlozky v;
                    TBufFil f;
                    f.OpenMemory(text);
                    int e = 0;
                    v.ReadBlock(f, e);
                    size_t codes = 0;
                    for (const auto& o : v.OddilB)
                      for (const auto& s : o.SeznB) codes += s.KodyB.size();
                    Check("reader.form_sheet_template", e == 0 && int64_t(codes) == n, "codes " + std::to_string(codes) + " code " + std::to_string(e));
                    sink += long(codes);
                  }};
    },
    65535);  // the codes a list may count

// A table block of N rows of three fields, each field with its text.
const Register table(
    "reader.form_table", 20,
    [](int64_t n) {
      tb::Table t;
      t.common = dt::Box(10, 20, 180, double(n) * 5);
      t.common.styl = "STANDARD";
      t.lin = int(n);
      t.col = 3;
      t.notes = {{"pozn", 0}};
      for (int64_t i = 1; i <= 3 * n; ++i) {
        tb::Field f;
        f.number = int(i);
        f.text = "pole " + std::to_string(i);
        if (i % 7 == 0) f.poz1 = {1};
        t.fields.push_back(f);
      }
      const std::string text = tb::TableBlock(t);
      return Work{{}, [text, n] {
                    FixedMetrics();
                    ClearLibError();
                    TVykKresli painter;
                    AddStandardStyle(painter);
                    TBufFil f;
                    f.OpenMemory(text);
                    std::unique_ptr<TVykObjekt> o;
                    int e = 0;
                    TPageFormat page;
                    Check("reader.form_table",
                          CreateObjectByKeyword(f, o, &painter, &page, nullptr, 0, 0, e) == 0 && o && o->TypeLetter == 'T',
                          "read");
                    auto* table = static_cast<TVykTable*>(o.get());
                    Check("reader.form_table", table->Lin == n && table->Pole && table->Pole->FieldCount() == 3 * n,
                          "rows " + std::to_string(table->Lin));
                    sink += table->Lin;
                    ResetLibraryState();
                  }};
    },
    10000);  // the lines a table may have

// A table of N rows whose second column's fields are divided into six
// boxes, drawn: each cell's separators join the table's line set through
// its index, not a scan of every line the cells before it added.
const Register cellSeparators(
    "loop.form_cell_separators", 50,
    [](int64_t n) {
      EnsureApplication();
      return Work{{}, [n] {
                    FixedMetrics();
                    ClearLibError();
                    TVykKresli painter;
                    AddStandardStyle(painter);
                    TVykTable t(10, 10, 190, float(n) * 4.2f, &painter, nullptr, "STANDARD", 1, 2, int32_t(n), 0);
                    for (int32_t r = 0; r < int32_t(n); ++r) {
                      TPoleItem& field = t.Pole->Field(int32_t(t.GetField(r, 1)));
                      field.Deleni = std::make_shared<TDeleni>();
                      field.Deleni->count = 6;
                      field.Deleni->lineWidth = 10;
                    }
                    t.Recompute();
                    QImage img(200, 200, QImage::Format_RGB32);
                    img.fill(Qt::white);
                    QPainter qp(&img);
                    painter.SetDevice(&qp);
                    t.Draw();
                    painter.SetDevice(nullptr);
                    sink += long(t.Cary ? t.Cary->entries.size() : 0);
                    ResetLibraryState();
                  }};
    },
    20000);

// A classic section of N rows whose values are divided into ten boxes of
// half the row's height, drawn: the values are drawn cell by cell, and each
// separator joins the section's line set through its index, not a scan of
// every separator before it (those of half a row never join, so the set
// grows by all of them).
const Register sectionSeparators(
    "loop.form_section_separators", 50,
    [](int64_t n) {
      EnsureApplication();
      ts::Shape s;
      s.ident = "A1";
      s.radku = int(n);
      s.vysRad = 5;
      s.slpcu = 4;
      dt::Common c;
      c.w = 170, c.h = double(n) * 5 + 20;
      ts::OddilKeys k;
      k.inlineValue = ts::SectionText(s);
      const std::string block = ts::OddilBlock(c, k).substr(std::string("ODDIL(\r\n").size());
      const std::string dir = FormFolder("loop.form_section_separators");
      return Work{{}, [block, dir] {
                    ReadSection read(block, dir);
                    TVykOddil& o = read.o;
                    TVykKresli& painter = read.painter;
                    Check("loop.form_section_separators", read.ok && o.Fields, "read");
                    for (int32_t r = 1; r < o.Hlava.Lin; ++r)
                      for (int32_t col = o.Predsl + 1; col < o.Hlava.Col; ++col) {
                        TPoleItem& field = o.Fields->Field(int32_t(o.Hlava.GetField(r, col)));
                        field.Deleni = std::make_shared<TDeleni>();
                        field.Deleni->count = 10;
                        field.Deleni->height = 50;
                      }
                    QImage img(200, 200, QImage::Format_RGB32);
                    img.fill(Qt::white);
                    QPainter qp(&img);
                    painter.SetDevice(&qp);
                    o.Draw();
                    painter.SetDevice(nullptr);
                    sink += long(o.Lines.entries.size());
                    ResetLibraryState();
                  }};
    },
    15000);  // rows of 5 mm within the 100,000 mm a section may reach

// The check definitions of a form: one version of N check items.
const Register checks(
    "reader.form_checks", 100,
    [](int64_t n) {
      std::vector<dt::KontrItem> items;
      for (int64_t i = 0; i < n; ++i) {
        dt::KontrItem item;
        item.i = item.e = true;
        item.podm = "R" + std::to_string(i) + " > 0";
        item.parKon1 = "AB";
        items.push_back(item);
      }
      const std::string text = dt::KontrText(3, {{"01/01/2005", items}});
      return Work{{}, [text, n] {
                    ClearLibError();
                    TKontrVer k;
                    TBufFil f;
                    f.OpenMemory(text);
                    int e = 0;
                    k.Read(f, e);
                    Check("reader.form_checks", e == 0 && k.versions.size() == 1 && int64_t(k.versions[0].items.size()) == n,
                          "items");
                    sink += long(k.versions[0].items.size());
                  }};
    },
    1000000);

// A statement file read through whole, from the form shapes of the test kit.
Work ShapeRead(const std::string& caseName, const std::function<std::string(const std::string&)>& write, int repeat) {
  const std::string dir = FormFolder(caseName);
  const std::string path = write(dir);
  return Work{{}, [caseName, dir, path, repeat] {
                for (int r = 0; r < repeat; ++r) {
                  FixedMetrics();
                  SetFolders(dir);
                  ClearLibError();
                  ui::ScriptedUi ui;
                  TVykKresli painter;
                  TVykaz v(&painter, 3);
                  v.fileName = path;
                  Check(caseName, v.ReadDefinition() == 0, "read");
                  sink += v.doc.count;
                  ResetLibraryState();
                }
              }};
}

// A page of N areas and N / 8 rulers above a free section: the page is
// arranged and snapped to its rulers once, not once per area.
const Register pageAreas(
    "loop.form_page_areas_rulers", 200,
    [](int64_t n) {
      return ShapeRead("loop.form_page_areas_rulers", [n](const std::string& d) {
        return testkit::formshapes::AreasAndRulers(d, int(n), int(std::max<int64_t>(1, n / 8)));
      }, 4);
    },
    50000);  // areas count as objects against one read's bound

// One placement of a free section with parts, and N parts naming a part it
// has not: each reported once, the boxes few.
const Register extensionParts(
    "loop.form_parts_naming_no_part", 100,
    [](int64_t n) {
      return ShapeRead("loop.form_parts_naming_no_part", [n](const std::string& d) {
        return testkit::formshapes::PartsNamingNoPart(d, 1, int(n));
      }, 2);
    },
    50000);

// N sections naming extension 1 and N such extensions after them: one walk
// matches them, not a search past the taken ones for each section.
const Register sharedExtensions(
    "loop.form_extensions_one_number", 50,
    [](int64_t n) {
      return ShapeRead("loop.form_extensions_one_number", [n](const std::string& d) {
        return testkit::formshapes::SectionsSharingAnExtensionNumber(d, int(n));
      }, 4);
    },
    6400);  // two objects and a section file a section against one read's bound

// A section of N rows whose mutation keeps its first row: the other rows
// go at once, not one at a time.
const Register mutationRows(
    "loop.form_mutation_rows", 1000,
    [](int64_t n) {
      return ShapeRead("loop.form_mutation_rows", [n](const std::string& d) {
        return testkit::formshapes::MutationKeepingRows(d, 1, int(n), 1);
      }, 8);
    },
    32000);  // past some 150,000 fields the table is a block of its own mapped afresh at each read

// A section of N rows whose legends all read alike, merged by its mutation:
// the N merged pairs lose their lines in one pass over the frame lines, at
// the mutation and at every rebuild of the lines after it.
const Register legendMerges(
    "loop.form_legend_merges", 500,
    [](int64_t n) {
      return ShapeRead("loop.form_legend_merges", [n](const std::string& d) {
        return testkit::formshapes::SectionOfEqualLegends(d, int(n));
      }, 2);
    },
    32000);

// A section of N rows whose mutation counts N / 8 legend merges and gives
// none: each entry visits the rows holding its field, not every row.
const Register emptyMerges(
    "loop.form_mutation_merge_entries", 500,
    [](int64_t n) {
      return ShapeRead("loop.form_mutation_merge_entries", [n](const std::string& d) {
        return testkit::formshapes::MutationOfEmptyMerges(d, int(n), int(std::min<int64_t>(10000, n / 8)));
      }, 4);
    },
    32000);

// A section of N rows cut into N parts of one row: each part copies its own
// rows and lines, not the section's whole.
const Register sectionParts(
    "loop.form_section_parts", 50,
    [](int64_t n) {
      return ShapeRead("loop.form_section_parts", [n](const std::string& d) {
        return testkit::formshapes::SectionCutIntoCells(d, int(n), 1);
      }, 2);
    },
    1000);  // the cuts a section may have

// A section of 30 styles, each clashing with one of the statement's, placed
// N times: every placement merges its styles into the statement's growing
// table, indexed once for the read, not again at each placement.
const Register placedStyles(
    "loop.form_styles_per_placement", 20,
    [](int64_t n) {
      return ShapeRead("loop.form_styles_per_placement", [n](const std::string& d) {
        return testkit::formshapes::PlacedSectionWithClashingStyles(d, int(n), 30);
      }, 2);
    },
    3000);

// One ruler of N stops above a free section of N texts: each text meets
// the stops near its edges, not every stop in force.
const Register innerSnapping(
    "loop.form_inner_objects_stops", 20,
    [](int64_t n) {
      return ShapeRead("loop.form_inner_objects_stops", [n](const std::string& d) {
        return testkit::formshapes::StopsAboveInnerObjects(d, int(n), int(n));
      }, 16);
    },
    10000);  // stops a ruler may have

// N stops at one place above a free section holding a free section of a
// table of N cells: the inner section meets every stop, and takes new
// scales at each, its table laid out once, not once per stop.
const Register nestedSnapping(
    "loop.form_nested_section_stops", 16,
    [](int64_t n) {
      return ShapeRead("loop.form_nested_section_stops", [n](const std::string& d) {
        return testkit::formshapes::StopsAboveNestedSection(d, int(n), int(n));
      }, 16);
    },
    10000);  // stops a ruler may have

// A style list of N styles, merged into an empty table.
const Register styles(
    "reader.form_styles", 100,
    [](int64_t n) {
      std::vector<dt::Style> list;
      for (int64_t i = 0; i < n; ++i) {
        dt::Style s = Standard();
        s.name = "STYL" + std::to_string(i);
        list.push_back(s);
      }
      const std::string text = dt::StyleList(list);
      return Work{{}, [text, n] {
                    ClearLibError();
                    std::vector<TextStyle> table;
                    std::vector<StyleRename> renames;
                    TBufFil f;
                    f.OpenMemory(text);
                    MergeStyles(f, table, renames, false, "");
                    Check("reader.form_styles", int64_t(table.size()) == n, "styles " + std::to_string(table.size()));
                    sink += long(table.size());
                  }};
    },
    1000000);

// A sheet built from its template: Codes codes in the list of section
// A050, and Sections placements of section W (its five codes and its
// explanation each time).
Work SheetBuild(const std::string& caseName, int64_t codes, int64_t sections, int repeat, int64_t noteBytes = 0) {
  const std::string dir = FormFolder(caseName);
  testkit::WriteWholeFile(dir + "odd/A050.o01", ts::SheetSectionText("A050", 170, 18, 60, 3));
  testkit::WriteWholeFile(dir + "odd/W.o01", ts::SheetSectionText("W", 170, 8, 60, 3));
  dt::SheetTemplate t;
  dt::TemplateList s1{"S1", {}, {}, 0, ""};
  for (int64_t i = 1; i <= codes; ++i) s1.codes.push_back({"1234/" + std::to_string(100000 + i), "Radek " + std::to_string(i)});
  dt::TemplateList s2{"S2", {{"X1", "a"}, {"X2", "b"}, {"X3", "c"}, {"X4", "d"}, {"X5", "e"}}, {}, 1, ""};
  std::string note = "Vysvetlivka k oddilu W.";
  while (int64_t(note.size()) < noteBytes) note += " Dalsi veta vysvetlivky oddilu W.";
  t.sections = {{"A050.o01", 0, {s1}, {}}, {"W.o01", 0, {s2}, {{"V1", note}}}};
  dt::Style st = Standard();
  st.name = "ZAKLAD";
  t.zaklStyl = "ZAKLAD";
  t.styles = {st};
  testkit::WriteWholeFile(dir + "vzo/demo.z01", dt::TemplateText(t));
  dt::Sheet sh;
  sh.vloVzor = "demo.z01";
  if (codes > 0) sh.sections.push_back({"A050.o01", "", "S1", {}});
  // With an explanation of its own each placement names it.
  for (int64_t i = 0; i < sections; ++i)
    sh.sections.push_back({"W.o01", "", "S2", noteBytes > 0 ? std::vector<std::pair<std::string, std::string>>{{"K", "V1"}}
                                                             : std::vector<std::pair<std::string, std::string>>{}});
  testkit::WriteWholeFile(dir + "vlo/demo.l01", dt::SheetText(sh));
  return Work{{}, [caseName, dir, repeat] {
                for (int r = 0; r < repeat; ++r) {
                  FixedMetrics();
                  SetFolders(dir);
                  ClearLibError();
                  TVykKresli painter;
                  TVykaz v(&painter, 6);
                  TVlozka sheet;
                  sheet.Path = dir + "vlo/demo.l01";
                  Check(caseName, sheet.Load() == 0, "load");
                  sheet.UseStripGeometry = 1;
                  Check(caseName, BuildStatementFromSheet(sheet, v) == 0 && v.doc.count >= 1, "build");
                  sink += v.doc.count;
                  FreeSheetCodeList();
                  ResetLibraryState();
                }
              }};
}

// A sheet has at most 1000 pages: some 13 codes of A050 or four placements
// of W to a page. The codes' case stays below 10 ms a build at the sizes that
// bound allows, so each run builds the sheet eight times.
const Register sheetCodes(
    "loop.sheet_build_codes", 20, [](int64_t n) { return SheetBuild("loop.sheet_build_codes", n, 0, 8); }, 10000);
const Register sheetSections(
    "loop.sheet_build_sections", 10, [](int64_t n) { return SheetBuild("loop.sheet_build_sections", 0, n, 1); }, 3000);
// N placements of W, each with its explanation of 16 KB, which run over the
// pages added for them: each new page's holder is laid out after those
// before it, not all of them again. Each placement takes some 1.65 pages
// (160 of them 265), so 560 placements (some 925 pages) stay within the
// sheet's 1000.
const Register sheetNotePages(
    "loop.sheet_build_note_pages", 10,
    [](int64_t n) { return SheetBuild("loop.sheet_build_note_pages", 0, n, 1, 16000); }, 560);

// A form page of N texts, with a section placed every tenth object, each
// section carrying its own note, and a holder of the notes every 40th; the
// form opened through the library's exports and its page printed into a PDF.
const Register print(
    "loop.form_print", 40,
    [](int64_t n) {
      EnsureApplication();
      SetFontMetricsProvider(nullptr);
      const std::string dir = FormFolder("loop.form_print");
      testkit::kzortree::WriteTree(dir);
      dt::Statement s;
      s.verze = 1;
      s.param = {{"DtIdent", dt::Quoted("VYK 1-01")}, {"DtSirka", "210"}, {"DtVyska", "297"}};
      s.styles = {Standard()};
      dt::StatementPage p;
      for (int64_t i = 0; i < n; ++i) {
        if (i % 40 == 39) {
          dt::Common c = dt::Box(15 + double(i % 4) * 45, 20 + double((i / 4) % 30) * 9, 42, 8);
          dt::TextKeys holder;
          holder.hasText = 0;
          p.objects += dt::TextBlock(c, holder);
        } else if (i % 10 == 9) {
          ts::Shape sh;
          sh.ident = "S" + std::to_string(i);
          sh.radku = 1;
          sh.slpcu = 1;
          sh.sirOdd = 40;
          sh.legSlo = 20;
          sh.poznamka = "Poznamka oddilu " + std::to_string(i);
          ts::OddilKeys k;
          k.inlineValue = ts::SectionText(sh);
          p.objects += ts::OddilBlock(dt::Box(15 + double(i % 4) * 45, 20 + double((i / 4) % 30) * 9, 42, 8), k);
        } else {
          p.objects += GridText(i, "Text " + std::to_string(i));
        }
      }
      s.pages = {p};
      testkit::WriteWholeFile(dir + "vyk/TEST.V01", dt::StatementText(s));
      const std::string pdf = dir + "out.pdf";
      return Work{{}, [dir, pdf] {
                    UzavriPozadiKzor();
                    int32_t handle = 0, pages = 0, r1 = 0, r2 = 0;
                    Check("loop.form_print",
                          OtevriPozadiKzor(&handle, nullptr, "", dir.c_str(), "TEST.V01", &pages, &r1, &r2, 0,
                                           "/nikde/qvo32") == 0 && pages == 1,
                          "open");
                    KzorPrintSettings settings{};
                    settings.size = sizeof settings;
                    settings.paper = 9;
                    settings.copies = 1;
                    std::snprintf(settings.outputFile, sizeof settings.outputFile, "%s", pdf.c_str());
                    int32_t result = TiskniPozadiKzorOpen(handle, 1, 0, nullptr, &settings);
                    if (!result) result = TiskniPozadiKzorPage(handle, 1, nullptr, &settings);
                    const int32_t closed = TiskniPozadiKzorClose();
                    Check("loop.form_print", result == 0 && closed == 0, "print");
                    UzavriPozadiKzor();
                    sink += long(testkit::ReadWholeFile(pdf).size());
                    std::remove(pdf.c_str());
                  }};
    },
    40000);

}  // namespace
}  // namespace qvo::scaling
