// Pages of a form document: the object factory, ordering, reading and
// writing a page's objects, the display settings, and the document's pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <random>

#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "formlib/painter.h"
#include "formlib/pole.h"
#include "formlib/readbudget.h"
#include "formlib/table.h"
#include "formlib/vodil.h"
#include "formlib/tests/section_fixture.h"
#include "platform/scripted_ui.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

std::string PageText() {
  dt::Common line;
  line.x = 5;
  line.y = 40;
  line.w = 100;
  line.h = 0;
  return dt::TextAt(50, 20, "b") + "\r\n" + dt::TextAt(10, 20, "a") + "\r\n" +
         dt::CaraBlock(line, 0, {{5, 40}, {105, 40}}) + "\r\n" + dt::TextAt(10, 5, "first") + "\r\n" +
         dt::TextAt(10, 20, "a2") + "\r\n  *\r\n";
}

std::vector<std::string> Texts(const TVykSetPage& page) {
  std::vector<std::string> r;
  page.ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter == 'X') r.push_back(static_cast<TVykText*>(o)->OwnText);
    else r.push_back(std::string(1, o->TypeLetter));
  });
  return r;
}

TEST(DocumentPages, ObjectsReadInOrderOfTopThenLeftAndWrittenBackAlike) {
  TVykSetPage page;
  TBufFil f;
  std::string text = PageText();
  f.OpenMemory(text);
  int err = 0;
  ASSERT_EQ(page.ReadObjects(f, nullptr, err), 0) << LibError();
  // Reading does not arrange; arranging keeps equal places in file order.
  EXPECT_EQ(Texts(page), (std::vector<std::string>{"b", "a", "L", "first", "a2"}));
  EXPECT_EQ(page.Arrange(), 0);
  EXPECT_EQ(Texts(page), (std::vector<std::string>{"first", "a", "a2", "b", "L"}));
  const TVykObjekt* line = static_cast<TVykObjekt*>(page.objects.Last());
  EXPECT_FLOAT_EQ(page.contentHeight, 40 + line->YLen);
  EXPECT_FLOAT_EQ(page.contentWidth, 105);

  TBufFil w;
  ASSERT_EQ(w.OpenGrowing(), 0);
  ASSERT_EQ(page.WriteObjects(w, err), 0);
  std::string once(w.MemoryText());
  TVykSetPage again;
  TBufFil r;
  r.OpenMemory(once);
  ASSERT_EQ(again.ReadObjects(r, nullptr, err), 0) << LibError();
  EXPECT_EQ(Texts(again), Texts(page));
  TBufFil w2;
  w2.OpenGrowing();
  again.WriteObjects(w2, err);
  EXPECT_EQ(std::string(w2.MemoryText()), once);
}

TEST(DocumentPages, FactoryKindsAndRefusals) {
  int err = 0;
  TPageFormat pf;
  {
    // Keywords of no kind are refused with the file and line.
    TBufFil f;
    f.OpenMemory(std::string_view("\r\nTABULKA(\r\n  XOrg=1\r\n"));
    std::unique_ptr<TVykObjekt> o;
    EXPECT_NE(CreateObjectByKeyword(f, o, nullptr, &pf, nullptr, nullptr, 0, err), 0);
    EXPECT_FALSE(o);
    EXPECT_NE(LibError().find(Cz("chybný typ objektu")), std::string::npos) << LibError();
  }
  {
    err = 0;
    TBufFil f;
    f.OpenMemory(std::string_view("TEXTX("));
    std::unique_ptr<TVykObjekt> o;
    EXPECT_NE(CreateObjectByKeyword(f, o, nullptr, &pf, nullptr, nullptr, 0, err), 0);
  }
  {
    // A set error reads nothing.
    err = 5;
    TBufFil f;
    std::string t = dt::TextAt(1, 2, "x");
    f.OpenMemory(t);
    std::unique_ptr<TVykObjekt> o;
    EXPECT_EQ(CreateObjectByKeyword(f, o, nullptr, &pf, nullptr, nullptr, 0, err), 5);
    EXPECT_EQ(f.Peek(), 'T');
  }
  {
    // A registered kind is created with the v-field data and read by its reader.
    TVykPole* seenTable = nullptr;
    int32_t* seenFlag = nullptr;
    int32_t groupFlag = 0, seenMode = -1;
    TVykPole table;
    RegisterObjectKind(
        "ZKUSEBNI",
        [&](TVykKresli*, TVykPole* t, int32_t* flag) {
          seenTable = t;
          seenFlag = flag;
          auto o = std::make_unique<TVykObjekt>();
          o->TypeLetter = 'U';
          return o;
        },
        [&](TVykObjekt& o, TBufFil& f, int32_t mode, int& e) {
          seenMode = mode;
          if (o.ReadKeys(f, e)) return e;
          return e = f.SkipUntil(")", true);
        });
    dt::Common c;
    c.y = 3;
    std::string t = dt::CommonText("ZKUSEBNI(", c) + ")\r\n";
    TVykSetPage page;
    page.fieldTable = &table;
    TBufFil f;
    std::string all = t + dt::TextAt(1, 1, "x") + "*";
    f.OpenMemory(all);
    err = 0;
    ASSERT_EQ(page.ReadObjects(f, &groupFlag, err), 0) << LibError();
    EXPECT_EQ(seenTable, &table);
    EXPECT_EQ(seenFlag, &groupFlag);
    EXPECT_EQ(seenMode, 0);
    EXPECT_EQ(page.rulers.Count(), 1);
    EXPECT_EQ(page.objects.Count(), 1);
  }
}

TEST(DocumentPages, TheFactoryReadsAClassicSectionBlock) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
  mkdir((dir / "odd").c_str(), 0755);
  SetFolders(dir.path());
  testkit::section::Shape s;
  s.ident = "D1";
  testkit::WriteWholeFile(dir / "odd/D1.o01", testkit::section::SectionText(s));
  dt::Common c;
  c.x = 10, c.y = 30, c.w = 170, c.h = 40;
  testkit::section::OddilKeys k;
  k.ident = "D1";
  k.verOdd = 1;
  std::string text = testkit::section::OddilBlock(c, k) + dt::TextAt(1, 1, "po oddilu");
  TVykKresli painter;
  AddStandardStyle(painter, 10);
  TPageFormat pf;
  TBufFil f;
  f.OpenMemory(text);
  int err = 0;
  std::unique_ptr<TVykObjekt> o;
  ASSERT_EQ(CreateObjectByKeyword(f, o, &painter, &pf, nullptr, nullptr, 0, err), 0) << LibError() << (ui.shown().empty() ? std::string() : ui.shown()[0].text);
  ASSERT_EQ(o->TypeLetter, 'O');
  EXPECT_EQ(static_cast<TVykOddil*>(o.get())->Ident, "D1");
  EXPECT_EQ(o->Painter, &painter);
  EXPECT_EQ(o->PageFormat, &pf);
  ASSERT_EQ(CreateObjectByKeyword(f, o, &painter, &pf, nullptr, nullptr, 0, err), 0) << LibError();
  EXPECT_EQ(static_cast<TVykText*>(o.get())->OwnText, "po oddilu");
  SetFontMetricsProvider(nullptr);
  ResetLibraryState();
}

TEST(DocumentPages, DisplaySettingsRoundTrip) {
  TDisplaySettings s{3, 1.25f, 1, 2, 3, 4, 5, 6, 7, 65535};
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  ASSERT_EQ(WriteDisplaySettings(w, s, err), 0);
  std::string text(w.MemoryText());
  EXPECT_EQ(text.substr(0, 36), "    Zobrazen=3\r\n    Hustota=1.2500\r\n");
  TDisplaySettings back;
  TBufFil r;
  r.OpenMemory(text);
  ASSERT_EQ(ReadDisplaySettings(r, back), 0) << LibError();
  EXPECT_EQ(back, s);
  EXPECT_FALSE(r.HasData());
  for (const char* bad : {"Zobrazen=1 Husto=2 *", "HorPosun=70000 *", "Hustota=x *"}) {
    TBufFil b;
    b.OpenMemory(std::string_view(bad));
    EXPECT_NE(ReadDisplaySettings(b, back), 0) << bad;
  }
  TBufFil b;
  b.OpenMemory(std::string_view("Husto=2 *"));
  ReadDisplaySettings(b, back);
  EXPECT_NE(LibError().find(Cz("neznámé jméno proměnné Husto")), std::string::npos);
}

TEST(DocumentPages, PagesOwnersSelectionsAndDestruction) {
  struct Owner : TDocumentOwner {
    std::vector<char> registered;
    int sorts = 0;
    void RegisterObjectNotes(TVykObjekt* o) override { registered.push_back(o->TypeLetter); }
    void SortNotes() override { ++sorts; }
  } owner;
  int dead = 0;
  struct Counted : TVykText {
    explicit Counted(int* d) : dead(d) {}
    ~Counted() override { ++*dead; }
    int* dead;
  };
  {
    TVykSetDoc doc;
    doc.defaults.Height = 297;
    doc.defaults.Width = 210;
    doc.kind = 3;
    ASSERT_TRUE(doc.AddPage(0));
    doc.Page(0)->Priloha = "P1";
    ASSERT_TRUE(doc.AddPage(1));
    EXPECT_EQ(doc.Page(1)->Priloha, "P1");
    EXPECT_EQ(doc.Page(1)->format.PageNo, 2);
    EXPECT_EQ(doc.Page(1)->format.Width, 210);
    EXPECT_EQ(doc.Page(1)->kind, 3);
    EXPECT_FALSE(doc.AddPage(kMaxPages));
    EXPECT_FALSE(doc.AddPage(-1));
    EXPECT_EQ(doc.count, 2);
    doc.statement = &owner;
    auto* a = new Counted(&dead);
    a->TypeLetter = 'X';
    a->SetRect(10, 10, 20, 5);
    auto* b = new Counted(&dead);
    b->TypeLetter = 'X';
    b->SetRect(10, 2, 20, 5);
    auto* kept = new Counted(&dead);  // belongs to another object
    kept->TypeLetter = 'X';
    kept->EdFlg = 8;
    kept->SetRect(100, 100, 5, 5);
    EXPECT_EQ(doc.AddObject(a, 4), 0);
    EXPECT_EQ(doc.AddObject(b, 4), 0);
    EXPECT_EQ(doc.AddObject(kept, 4), 0);
    EXPECT_EQ(doc.count, 5);
    EXPECT_EQ(owner.registered.size(), 3u);
    EXPECT_EQ(owner.sorts, 3);
    EXPECT_EQ(doc.Page(4)->objects.First(), b);
    TVykSetDoc::Selection sel;
    sel.rect = {0, 0, 30, 7};  // touches b's bottom edge and a's top edge? a starts at 10
    doc.ObjectsInRect(sel, 4);
    ASSERT_EQ(sel.objects.size(), 1u);
    EXPECT_EQ(sel.objects[0], b);
    sel.rect = {0, 0, 30, 10};  // touching counts
    doc.ObjectsInRect(sel, 4);
    EXPECT_EQ(sel.objects.size(), 2u);
    RectMm r = TVykSetDoc::BoundingRect(sel);
    EXPECT_FLOAT_EQ(r.top, 2);
    EXPECT_FLOAT_EQ(r.bottom, 15);
    sel.objects.clear();
    EXPECT_FLOAT_EQ(TVykSetDoc::BoundingRect(sel).right, 30);
    doc.Page(4)->RemoveObject(kept);
    delete kept;  // its owner's business; the page must not destroy it twice
    dead = 0;
  }
  EXPECT_EQ(dead, 2);
}

// Minimal stand-ins of a ruler, a free section with its inner page and a
// v-field: what a page asks of them.
struct StandInRuler : TVykObjekt, TRulerStops {
  StandInRuler(float x, float y, float w) {
    TypeLetter = 'U';
    SetRect(x, y, w, 5);
  }
  bool RulerActive() const override { return active; }
  const std::vector<TTabStop>& RulerStops() const override { return stops; }
  bool active = true;
  std::vector<TTabStop> stops;
};
struct StandInFree : TVykObjekt, TInnerPageOwner {
  StandInFree(float x, float y) {
    TypeLetter = 'G';
    SetRect(x, y, 150, 60);
  }
  TVykSetPage* InnerPage() override { return &inner; }
  float InnerScaleX() const override { return scale; }
  TVykSetPage inner;
  float scale = 1;
};
struct StandInVfield : TVykObjekt, TFieldShower {
  StandInVfield(float y, std::vector<int32_t> f) : fields(std::move(f)) {
    TypeLetter = 'V';
    SetRect(10, y, 50, 5);
  }
  std::vector<int32_t> ShownFields() const override { return fields; }
  void RefreshFieldTexts() override { ++refreshed; }
  std::vector<int32_t> fields;
  int refreshed = 0;
};

TEST(DocumentPages, ObjectsOfFreeSectionsSnapToRulerStops) {
  TTabStop left;
  left.Poloha = 20;
  left.NizsUrObj = 1;
  left.LevOk = {1, 2, 2};
  TTabStop right;
  right.Poloha = 100;
  right.NizsUrObj = 1;
  right.PraOk = {2, 3, 3};
  TTabStop base;  // for objects of the base level only: not applied inside free sections
  base.Poloha = 60;
  base.ZaklUrObj = 1;
  base.LevOk = {1, 50, 50};
  struct Case {
    float x, w, y, scale;
    float wantX, wantW;
  } cases[] = {
      {19, 79, 20, 1, 20, 80},      // moved to the left stop, stretched to the right one
      {15, 50, 20, 1, 15, 50},      // beyond every tolerance
      {19.5f, 3, 20, 1, 19.5f, 3},  // narrower than 4 mm: kept
      {19, 79, 290, 1, 19, 79},     // below the printable area: kept
      {19, 79, 5, 1, 19, 79},       // above it: kept
      {9.5f, 40, 20, 2, 10, 40},    // scaled by 2: 10 + 9.5 * 2 = 29 -> 30
  };
  for (const Case& c : cases) {
    TVykSetPage page;
    page.format = TPageFormat();
    page.format.LeftMrg = page.format.RightMrg = page.format.UpMrg = page.format.LoMrg = 10;
    auto* ruler = new StandInRuler(10, 0, 190);
    ruler->stops = {left, right, base};
    auto* later = new StandInRuler(10, 100, 190);  // below the free section: not used
    later->stops = {left};
    later->stops[0].Poloha = 10;
    page.rulers.Append(ruler);
    page.rulers.Append(later);
    auto* free = new StandInFree(10, 50);
    free->scale = c.scale;
    auto* inner = new TVykText();
    inner->SetRect(c.x, c.y, c.w, 5);
    free->inner.objects.Append(inner);
    EXPECT_EQ(page.InsertObject(free), 0);
    EXPECT_FLOAT_EQ(inner->XOrg, c.wantX) << c.x;
    EXPECT_FLOAT_EQ(inner->XLen, c.wantW) << c.x;
    // Every alignment starts from the object's own place.
    EXPECT_EQ(page.Arrange(), 0);
    EXPECT_FLOAT_EQ(inner->XOrg, c.wantX) << c.x;
    // An inactive ruler gives no stops; a later active one clears those it covers.
    ruler->active = false;
    EXPECT_EQ(page.Arrange(), 0);
    EXPECT_FLOAT_EQ(inner->XOrg, c.x);
  }
}

// A table inside a free section keeps its columns on its own place after
// the alignment: its grid follows it back from the page into the contents.
TEST(DocumentPages, AnAlignedTableKeepsItsColumnsOnItsPlace) {
  TTabStop stop;
  stop.Poloha = 20;
  stop.NizsUrObj = 1;
  stop.LevOk = {1, 2, 2};
  // At 9.5 the page's 29 moves to the stop at 10 + 20 (contents 10); 30 lies beyond it.
  for (float x : {9.5f, 30.0f}) {
    SCOPED_TRACE(x);
    TVykSetPage page;
    page.format = TPageFormat();
    page.format.LeftMrg = page.format.RightMrg = page.format.UpMrg = page.format.LoMrg = 10;
    auto* ruler = new StandInRuler(10, 0, 190);
    ruler->stops = {stop};
    page.rulers.Append(ruler);
    auto* free = new StandInFree(10, 50);
    free->scale = 2;
    auto* table = new TVykTable(x, 20, 40, 10, nullptr, nullptr, "STANDARD", 1, 2, 1, 0);
    free->inner.objects.Append(table);
    EXPECT_EQ(page.InsertObject(free), 0);
    ASSERT_EQ(table->ColX.size(), 2u);
    EXPECT_FLOAT_EQ(table->XOrg, x == 9.5f ? 10.0f : x);
    EXPECT_FLOAT_EQ(table->ColX[0], table->XOrg);
    EXPECT_NEAR(table->ColX[1], table->XOrg + table->XLen / 2, 1e-4);
  }
}

// Many stops of every kind and reach under many inner objects: each object
// ends where trying every stop in turn, as the rules say, puts it.
TEST(DocumentPages, InnerObjectsMeetEveryStopInTurn) {
  std::mt19937 random(73);
  auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  for (int round = 0; round < 200; ++round) {
    std::vector<TTabStop> stops(random() % 40);
    for (TTabStop& t : stops) {
      t.Poloha = uniform(0, 200);
      t.NizsUrObj = random() % 5 != 0;
      t.ZaklUrObj = random() % 2;
      t.LevOk = {int32_t(random() % 4), uniform(0, 6), uniform(0, 6)};
      t.PraOk = {int32_t(random() % 4), uniform(0, 6), uniform(0, 6)};
    }
    TVykSetPage page;
    page.format = TPageFormat();
    page.format.LeftMrg = page.format.RightMrg = page.format.UpMrg = page.format.LoMrg = 10;
    auto* ruler = new StandInRuler(10, 0, 190);
    ruler->stops = stops;
    page.rulers.Append(ruler);
    auto* free = new StandInFree(10, 50);
    const float scales[] = {1, 0.5f, 2};
    free->scale = scales[random() % 3];
    std::vector<std::pair<TVykText*, std::pair<float, float>>> texts;  // with their own x and width
    for (int i = 0; i < 10; ++i) {
      auto* t = new TVykText();
      t->SetRect(uniform(0, 150), 20, uniform(2, 60), 5);
      free->inner.objects.Append(t);
      texts.push_back({t, {t->XOrg, t->XLen}});
    }
    EXPECT_EQ(page.InsertObject(free), 0);
    // The stops in force, by place (equal places in the ruler's order).
    std::vector<TTabStop> live;
    for (const TTabStop& t : stops)
      if (t.Poloha <= 190 && t.NizsUrObj) live.push_back(t);
    std::stable_sort(live.begin(), live.end(), [](const TTabStop& a, const TTabStop& b) {
      return 10 + a.Poloha < 10 + b.Poloha;
    });
    for (const auto& [text, was] : texts) {
      float x = was.first * free->scale + free->XOrg, w = was.second * free->scale;
      for (const TTabStop& t : live) {
        const float at = 10 + t.Poloha;
        float nx = x, nw = w;
        if ((t.LevOk.kind == 1 || t.LevOk.kind == 2) && at - t.LevOk.before <= nx && nx <= at + t.LevOk.after) {
          if (t.LevOk.kind == 2) nw += nx - at;
          nx = at;
        }
        if ((t.PraOk.kind == 1 || t.PraOk.kind == 2) && at - t.PraOk.before <= nx + nw &&
            nx + nw <= at + t.PraOk.after) {
          float d = at - (nx + nw);
          if (t.PraOk.kind == 1) nx += d;
          else nw += d;
        }
        if (nw >= 4.0f && nx >= 10 && nx + nw <= page.format.Width - 10) x = nx, w = nw;
      }
      EXPECT_EQ(text->XOrg, (x - free->XOrg) / free->scale) << "round " << round;
      EXPECT_EQ(text->XLen, w / free->scale) << "round " << round;
    }
  }
}

// Stops all standing at one place are each met by every inner object whose
// edge lies there: every way of arranging a page charges them to the work
// under way and reports a bound passed, the objects kept on the page; with
// no work counted the page is arranged as before.
TEST(DocumentPages, ArrangingChargesTheStopsMetAndReportsTheBoundPassed) {
  constexpr int kObjects = 20, kStops = 50;
  constexpr int64_t kShort = int64_t(kObjects) * kStops / 2;
  TTabStop stop;
  stop.Poloha = 20;
  stop.NizsUrObj = 1;
  stop.LevOk = {1, 2, 2};
  struct Parts {
    TVykSetDoc doc;
    StandInRuler* ruler = new StandInRuler(10, 0, 190);
    StandInFree* free = new StandInFree(10, 50);
    TVykSetPage& page() { return *doc.Page(0); }
  };
  using Arrange = std::function<int(Parts&)>;
  const std::pair<const char*, Arrange> ways[] = {
      {"Arrange",
       [](Parts& p) {
         p.page().rulers.Append(p.ruler);
         p.free->InsertInto(&p.page().objects);
         return p.page().Arrange();
       }},
      {"InsertObject",
       [](Parts& p) {
         p.page().rulers.Append(p.ruler);
         return p.page().InsertObject(p.free);
       }},
      {"AddObject",
       [](Parts& p) {
         p.page().rulers.Append(p.ruler);
         return p.doc.AddObject(p.free, 0);
       }},
      {"AddRuler",
       [](Parts& p) {
         p.free->InsertInto(&p.page().objects);
         return p.doc.AddRuler(p.ruler, 0);
       }},
      {"AddArea",
       [](Parts& p) {
         p.page().rulers.Append(p.ruler);
         p.free->InsertInto(&p.page().objects);
         return p.doc.AddArea(new TVykObjekt('R', 0, 0, 5, 5, 0, nullptr, &p.page().format), 0);
       }},
  };
  for (const auto& [name, arrange] : ways) {
    SCOPED_TRACE(name);
    for (const int64_t bound : {int64_t(0), kShort, StepBudgetScope::kSteps}) {
      SCOPED_TRACE(bound);
      ClearLibError();
      Parts p;
      ASSERT_TRUE(p.doc.AddPage(0));
      p.page().format = TPageFormat();
      p.page().format.LeftMrg = p.page().format.RightMrg = p.page().format.UpMrg = p.page().format.LoMrg = 10;
      p.ruler->stops.assign(kStops, stop);
      std::vector<TVykText*> texts;
      for (int i = 0; i < kObjects; ++i) {
        auto* t = new TVykText();
        t->SetRect(19.5f, 20 + i, 30, 1);
        p.free->inner.objects.Append(t);
        texts.push_back(t);
      }
      std::optional<StepBudgetScope> work;
      if (bound) work.emplace("", 0, bound);
      const int r = arrange(p);
      EXPECT_EQ(p.page().objects.Count(), 1);
      if (bound == kShort) {
        EXPECT_NE(r, 0);
        EXPECT_NE(LibError().find(Cz("příliš mnoho práce")), std::string::npos) << LibError();
        continue;
      }
      EXPECT_EQ(r, 0) << LibError();
      if (bound) EXPECT_GE(StepsTaken(), int64_t(kObjects) * kStops);
      for (TVykText* t : texts) EXPECT_FLOAT_EQ(t->XOrg, 20) << t->YOrg;
    }
  }
}

// A table inside a free section lays out its cells at every stop it meets:
// the stops met are charged its cells each, so that a bound below stops
// times cells refuses the arrangement.
TEST(DocumentPages, AStopMetByATableIsChargedItsCells) {
  constexpr int kStops = 20, kCols = 20, kRows = 50;
  TTabStop stop;
  stop.Poloha = 20;
  stop.NizsUrObj = 1;
  stop.LevOk = {1, 2, 2};
  const int64_t product = int64_t(kStops) * kCols * kRows;
  for (const int64_t bound : {product / 2, StepBudgetScope::kSteps}) {
    SCOPED_TRACE(bound);
    ClearLibError();
    TVykSetPage page;
    page.format = TPageFormat();
    page.format.LeftMrg = page.format.RightMrg = page.format.UpMrg = page.format.LoMrg = 10;
    auto* ruler = new StandInRuler(10, 0, 190);
    ruler->stops.assign(kStops, stop);
    page.rulers.Append(ruler);
    auto* free = new StandInFree(10, 50);
    auto* table = new TVykTable(19.5f, 20, 40, 100, nullptr, nullptr, "STANDARD", 1, kCols, kRows, 0);
    ASSERT_EQ(table->CtorFailed, 0);
    free->inner.objects.Append(table);
    StepBudgetScope work("", 0, bound);
    const int r = page.InsertObject(free);
    if (bound < product) {
      EXPECT_NE(r, 0);
      EXPECT_NE(LibError().find(Cz("příliš mnoho práce")), std::string::npos) << LibError();
      continue;
    }
    EXPECT_EQ(r, 0) << LibError();
    EXPECT_GE(StepsTaken(), product);
    EXPECT_FLOAT_EQ(table->XOrg, 20);
  }
}

// A drawn line rescales all its points whenever a stop changes its width:
// stops that walk its left edge along one by one are charged its points
// each, so that a bound below stops times points refuses the arrangement.
TEST(DocumentPages, AStopThatStretchesALineIsChargedItsPoints) {
  constexpr int kStops = 100, kPoints = 2000;
  std::vector<TTabStop> stops(kStops);
  for (int i = 0; i < kStops; ++i) {
    stops[size_t(i)].Poloha = 20 + 0.5f * float(i);
    stops[size_t(i)].NizsUrObj = 1;
    stops[size_t(i)].LevOk = {2, 1, 1};
  }
  const int64_t product = int64_t(kStops) * kPoints;
  for (const int64_t bound : {product / 2, StepBudgetScope::kSteps}) {
    SCOPED_TRACE(bound);
    ClearLibError();
    TVykSetPage page;
    page.format = TPageFormat();
    page.format.LeftMrg = page.format.RightMrg = page.format.UpMrg = page.format.LoMrg = 10;
    auto* ruler = new StandInRuler(10, 0, 190);
    ruler->stops = stops;
    page.rulers.Append(ruler);
    auto* free = new StandInFree(10, 50);
    auto* line = new TVykLinka();
    for (int i = 0; i < kPoints; ++i) line->Points.emplace_back(150.0f * float(i) / (kPoints - 1), 0.0f);
    line->Bodu = kPoints;
    line->SetRect(19.5f, 20, 150, 5);
    line->RefXLen = line->XLen;
    line->RefYLen = line->YLen;
    free->inner.objects.Append(line);
    StepBudgetScope work("", 0, bound);
    const int r = page.InsertObject(free);
    if (bound < product) {
      EXPECT_NE(r, 0);
      EXPECT_NE(LibError().find(Cz("příliš mnoho práce")), std::string::npos) << LibError();
      continue;
    }
    EXPECT_EQ(r, 0) << LibError();
    EXPECT_GE(StepsTaken(), product);
    // The left edge went along every stop to the last one, the right edge stayed.
    EXPECT_FLOAT_EQ(line->XOrg, 20 + 0.5f * (kStops - 1));
    EXPECT_NEAR(line->XOrg + line->XLen, 169.5f, 1e-3);
  }
}

// A free section inside a free section only takes new scales at a stop:
// its own tables are not laid out again, so its charge does not grow with them.
TEST(DocumentPages, AStopMetByAFreeSectionInsideOneDoesNotLayOutItsTables) {
  constexpr int kStops = 20;
  TTabStop stop;
  stop.Poloha = 20;
  stop.NizsUrObj = 1;
  stop.LevOk = {1, 2, 2};
  std::vector<int64_t> taken;
  for (const int cells : {1, 200}) {
    SCOPED_TRACE(cells);
    ClearLibError();
    TVykSetPage page;
    page.format = TPageFormat();
    page.format.LeftMrg = page.format.RightMrg = page.format.UpMrg = page.format.LoMrg = 10;
    auto* ruler = new StandInRuler(10, 0, 190);
    ruler->stops.assign(kStops, stop);
    page.rulers.Append(ruler);
    auto* free = new StandInFree(10, 50);
    auto* nested = new TVykVodil();
    ASSERT_TRUE(nested->PageSet.AddPage(0));
    auto* table = new TVykTable(0, 0, 40, 100, nullptr, nullptr, "STANDARD", 1, cells, cells, 0);
    ASSERT_EQ(table->CtorFailed, 0);
    nested->InnerPage()->objects.Append(table);
    nested->MeasureNaturalSize();
    nested->SetRect(19.5f, 20, 40, 100);
    free->inner.objects.Append(nested);
    StepBudgetScope work("", 0, StepBudgetScope::kSteps);
    EXPECT_EQ(page.InsertObject(free), 0) << LibError();
    taken.push_back(StepsTaken());
    EXPECT_FLOAT_EQ(nested->XOrg, 20);
    EXPECT_FLOAT_EQ(table->XOrg, 0);
  }
  EXPECT_EQ(taken[0], taken[1]);
}

TEST(DocumentPages, StopsOfOtherKindsThanMoveAndStretchAreNotApplied) {
  for (int32_t kind : {3, -1, 7}) {
    TTabStop odd;
    odd.Poloha = 20;
    odd.NizsUrObj = 1;
    odd.LevOk = {kind, 5, 5};
    odd.PraOk = {kind, 50, 50};
    TVykSetPage page;
    page.format = TPageFormat();
    page.format.LeftMrg = page.format.RightMrg = page.format.UpMrg = page.format.LoMrg = 10;
    auto* ruler = new StandInRuler(10, 0, 190);
    ruler->stops = {odd};
    page.rulers.Append(ruler);
    auto* free = new StandInFree(10, 50);
    auto* inner = new TVykText();
    inner->SetRect(19, 20, 40, 5);
    free->inner.objects.Append(inner);
    EXPECT_EQ(page.InsertObject(free), 0);
    EXPECT_FLOAT_EQ(inner->XOrg, 19) << kind;
    EXPECT_FLOAT_EQ(inner->XLen, 40) << kind;
  }
}

TEST(DocumentPages, FieldNotesNumberedInTheOrderTheyAreShown) {
  TVykPole table;
  table.EnsureFields(3);
  table.AddNote(1, "prvni pole");
  table.AddNote(2, "druhe pole");
  table.AddNote(3, "treti pole");
  table.AddNote(3, "treti znovu");
  TVykSetPage page;
  page.kind = 0;
  page.fieldTable = &table;
  auto* holder = new TVykText();
  holder->HasText = 0;
  holder->SetRect(10, 200, 100, 40);
  page.objects.Append(holder);
  auto* v = new StandInVfield(10, {3, 2});
  EXPECT_EQ(page.InsertObject(v), 0);
  EXPECT_EQ(holder->EdFlg, 5);
  EXPECT_EQ(v->refreshed, 1);
  // The notes of the fields shown first, in the v-field's order.
  EXPECT_EQ(holder->OwnText.substr(0, 49), "[1] treti pole\r\n[2] treti znovu\r\n[3] druhe pole\r\n");
  // Pages of statements number nothing.
  TVykSetPage other;
  other.kind = 3;
  other.fieldTable = &table;
  auto* h2 = new TVykText();
  h2->HasText = 0;
  h2->OwnText = "zustava";
  EXPECT_EQ(other.InsertObject(h2), 0);
  EXPECT_EQ(h2->OwnText, "zustava");
}

}  // namespace
}  // namespace qvo::formlib
