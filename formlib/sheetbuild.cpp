#include "formlib/sheetbuild.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "formlib/readbudget.h"
#include "formlib/deklar.h"
#include "formlib/oddil.h"
#include "formlib/statement.h"
#include "formlib/styles.h"
#include "formlib/vlozka.h"
#include "formlib/vzorvlozky.h"

namespace qvo::formlib {

void LegendRowChanged(TVykOddil& section, int32_t row, bool inserted) {
  std::vector<TVykOddil::MergedCells> kept;
  for (TVykOddil::MergedCells m : section.erasedLines) {
    if (m.block == 'L') {
      if (inserted ? m.row < row && m.row2 >= row : m.row == row || m.row2 == row) continue;
      const int32_t by = inserted ? 1 : -1;
      if (inserted ? m.row >= row : m.row > row) m.row += by;
      if (inserted ? m.row2 >= row : m.row2 > row) m.row2 += by;
    }
    kept.push_back(m);
  }
  section.erasedLines = std::move(kept);
}

namespace {

constexpr size_t kExplanationLimit = 65520;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void Refuse(const std::string& text) {
  WarnBox(Cz("Chyba"), text);
  ClearLibError();
}

void DeleteRowBoth(TVykOddil& s, int32_t row) {
  if (row < s.Hlava.Lin) s.Hlava.DeleteRow(row);
  if (row < s.LBlok.Lin) {
    s.LBlok.DeleteRow(row);
    LegendRowChanged(s, row, false);
  }
  --s.Radku;
  s.BodyHeight -= s.VysRad;
  s.VyskaZobr -= s.VysRad;
}

// 0, or the refusal of a block whose new fields cannot be made (the reason
// in LibError); the section is then not placed, so a row in one block only
// is never seen.
int InsertRowBoth(TVykOddil& s, int32_t row) {
  if (!s.Hlava.HorD.empty())
    if (int r = s.Hlava.InsertRow(row)) return r;
  if (!s.LBlok.HorD.empty()) {
    if (int r = s.LBlok.InsertRow(row)) return r;
    LegendRowChanged(s, row, true);
  }
  ++s.Radku;
  s.BodyHeight += s.VysRad;
  s.VyskaZobr += s.VysRad;
  return 0;
}

int Measure(const TVykTable& t, int32_t row, int32_t col, const std::string* text) {
  if (!t.InGrid(row, col)) return 0;
  return t.MeasureCellText(row, col, text ? text->c_str() : nullptr, "", false);
}

struct Build {
  TVlozka& sheet;
  TVykaz& st;
  TVykKresli* painter;
  TPageFormat portrait, landscape;
  float topMargin = 10, bottomMargin = 10;
  int32_t current = -1;
  float y = 0;
  TVzorVlozky tpl;
  bool haveTemplate = false;
  bool gathered = false;
  std::string firstHlStyl;
  bool haveFirst = false;
  // Whether the codes of the list last asked about share a prefix "xxx/"
  // (asked once per list, not once per part of a long list).
  const TVzorSeznam* prefixList = nullptr;
  bool prefixShared = false;

  Build(TVlozka& s, TVykaz& v) : sheet(s), st(v), painter(v.painter) {}

  // A prefix "xxx/" common to every code of a list is not shown.
  bool StripsPrefix(const TVzorSeznam& list) {
    if (prefixList == &list) return prefixShared;
    prefixList = &list;
    prefixShared = !list.KodyB.empty();
    std::string_view prefix;
    for (const TVzorKod& code : list.KodyB) {
      const size_t slash = code.code.find('/');
      if (slash == std::string::npos) {
        prefixShared = false;
        break;
      }
      const std::string_view head = std::string_view(code.code).substr(0, slash + 1);
      if (prefix.empty()) prefix = head;
      else if (head != prefix) prefixShared = false;
    }
    return prefixShared;
  }

  // Selects the fonts the row measurement uses; gives back the earlier font.
  int32_t SelectMeasureFonts(TVykOddil& s) {
    int32_t old = painter ? painter->currentFont : -1;
    if (painter) {
      painter->StyleFont(s.HlStyl);
      if (!s.LrStyl.empty()) painter->SelectStyle(s.LrStyl);
    }
    return old;
  }
  void RestoreFont(int32_t old) {
    if (painter && old >= 0) painter->FontByIndex(old);
  }
  void Place(TVykOddil& s, const TPageFormat& pf) {
    s.XLen = s.SirOdd;
    s.YLen = s.VyskaZobr;
    s.XOrg = (pf.Width - s.XLen) / 2;
  }
  // The section is laid out in its own space from (0, 0); its origin alone
  // places it on the page.
  void Relayout(TVykOddil& s) {
    s.GeometryChanged();
    s.LayOut(0, 0, 0);
    s.BuildFrameLines();
  }
  bool NoHeight(TVykOddil& s, const SheetSection& sec) {
    if (s.VysTxtVlo > 0) return false;
    Refuse(Cz("Vložka '") + sheet.Path + Cz("' dle vzoru '") + tpl.path + Cz("' : oddíl '") + sec.Vzor +
           Cz("' nemá nastavenu výšku řádku textu vložky !"));
    return true;
  }

  int Run();
  // One part of a sheet section; Complete tells whether its rows are all placed.
  int BuildPart(const SheetSection& sec, int32_t& doneA, int32_t& doneB, int32_t& doneC, int32_t part, bool& complete);
  // Every part of every section of the sheet, on pages arranged once.
  int PlaceSections();
  int ExplanationPages();
};

int Build::BuildPart(const SheetSection& sec, int32_t& doneA, int32_t& doneB, int32_t& doneC, int32_t part,
                     bool& complete) {
  auto owned = std::make_unique<TVykOddil>();
  TVykOddil& s = *owned;
  s.Painter = painter;
  s.PageFormat = &portrait;
  s.Frame = 0;
  s.EdFlg = 0;
  s.LinWi = 25;
  s.LinTy.clear();
  s.Listu = 1;
  if (s.LoadFile(FolderPath(kFolderOdd) + sec.Vzor)) {
    ShowLibError();
    return 1;
  }
  s.MutOdd = sec.MutOdd;
  if (s.SelectMutation()) {
    ShowLibError();
    return 1;
  }
  bool writeCodes = true;
  const TMutace* mutation = s.SelectedMutation();
  std::string vysvLok;
  if (mutation) {
    if (!mutation->Slpce.empty() && mutation->Slpce[0].start > 1) writeCodes = false;
    vysvLok = mutation->VysvLok;
    std::string mutIdent = mutation->Ident;
    s.ScaleX = s.ScaleY = 1;
    if (s.ApplyMutation(s.MutVlo)) {
      ShowLibError();
      return 1;
    }
    s.LBlok.AdaptToMutation(mutIdent, true);
    s.HBlok.AdaptToMutation(mutIdent, true);
    // The section now stands as a plain one named after its variant (A0501).
    s.Ident = (s.Ident + mutIdent).substr(0, 8);
    s.MutOdd.clear();
    s.MutIndex = 0;
  }
  // Counted as the mutation leaves them: without a pattern row apart from the check-sum row the rows would overwrite each other.
  if (s.Radku < 2) {
    Refuse(Cz("Vložka '") + sheet.Path + Cz("' : oddíl '") + sec.Vzor +
           Cz("' nemá zvlášť vzorový a součtový řádek !"));
    return 1;
  }
  const bool wide = s.SirOdd > portrait.Width;
  TPageFormat* pf = wide ? &landscape : &portrait;
  s.PageFormat = pf;
  while (s.Radku > 2) DeleteRowBoth(s, 2);
  if (!haveFirst) {
    haveFirst = true;
    firstHlStyl = s.HlStyl;
  }

  const TVzorOddil* tsec = nullptr;
  int32_t k = 0;
  complete = true;
  bool due = current < 0;
  // A page of another shape cannot take the section, with rows added or not.
  if (const TVykSetPage* page = st.doc.Page(current); !page || page->format.Height != pf->Height) {
    due = true;
    y = 0;
  }
  if (haveTemplate) {
    for (const TVzorOddil& o : tpl.OddilB) {
      std::string mut = o.MutOdd ? std::string(1, o.MutOdd) : std::string();
      if (o.Vzor == sec.Vzor && mut == sec.MutOdd) {
        tsec = &o;
        break;
      }
    }
    if (!tsec) {
      Refuse(Cz("Vzor ") + sheet.VloVzor + Cz(" neobsahuje oddíl ") + sec.Vzor + Cz(" v mutaci '") + sec.MutOdd +
             "' !");
      return 1;
    }
    const TVzorSeznam* list = nullptr;
    for (const TVzorSeznam& l : tsec->SeznB)
      if (l.Ident == sec.Seznam) {
        list = &l;
        break;
      }
    if (!list) {
      Refuse(Cz("Vložka '") + sheet.Path + Cz("' dle vzoru '") + tpl.path + Cz("' : seznam '") + sec.Seznam +
             Cz("' není obsažen u oddílu '") + sec.Vzor + "' !");
      return 1;
    }
    s.LayOut(0, 0, 0);
    const int32_t a = int32_t(list->KodyB.size()), b = std::max(0, list->PrazdR), c = int32_t(list->DoplB.size());
    const int32_t total = a + b + c;
    const float hblok = s.HBlok.YLen;
    int32_t oldFont = SelectMeasureFonts(s);
    if (NoHeight(s, sec)) {
      RestoreFont(oldFont);
      return 1;
    }
    const bool strip = StripsPrefix(*list);
    auto shown = [&](const std::string& code) {
      size_t slash = code.find('/');
      return strip && slash != std::string::npos ? code.substr(slash + 1) : code;
    };
    const int32_t codeCol = s.Predsl + 1;
    for (;;) {
      float avail = pf->Height - topMargin - bottomMargin;
      bool pageFoot = false;
      if (y != 0) {
        float rest = pf->Height - y - bottomMargin;
        if (float(std::min(3, total)) * s.VysRad + hblok <= rest) {
          avail = rest;
          pageFoot = true;
        }
      }
      avail -= 2 * s.VysRad + hblok;
      int32_t fit = s.VysRad > 0 ? int32_t(std::floor(avail / s.VysRad)) : 0;
      // A row whose fields cannot be made stops the build with its reason.
      bool refused = false;
      auto placeCodes = [&](const std::vector<TVzorKod>& codes, int32_t& done, bool counted) {
        int32_t placed = 0;
        while (done + placed < int32_t(codes.size()) && (!counted || fit != 0) && avail >= s.VysRad) {
          const TVzorKod& code = codes[size_t(done + placed)];
          std::string text = code.text, value = shown(code.code);
          int n = std::max(Measure(s.LBlok, 1, 0, &text), Measure(s.Hlava, 1, codeCol, &value));
          float extra = n > 1 ? float(n - 1) * s.VysTxtVlo : 0;
          if (avail - (s.VysRad + extra) < 0) break;
          int32_t row = 2 + k;
          if (InsertRowBoth(s, row)) {
            refused = true;
            break;
          }
          ++k;
          if (s.LBlok.InGrid(row, 0)) s.LBlok.SetCellText(row, 0, text);
          if (writeCodes && s.Hlava.InGrid(row, codeCol)) {
            s.Hlava.SetCellText(row, codeCol, value);
            MarkSheetCodeCells(&s, row, value);
          }
          avail -= s.VysRad + extra;
          if (counted) --fit;
          ++placed;
        }
        done += placed;
      };
      placeCodes(list->KodyB, doneA, true);
      fit = doneA >= a && s.VysRad > 0 ? int32_t(std::floor(avail / s.VysRad)) : 0;
      int32_t m = refused ? 0 : std::max(0, std::min(b - doneB, fit));
      for (int32_t i = 0; i < m; ++i) {
        if (InsertRowBoth(s, 2 + k)) {
          refused = true;
          m = i;
          break;
        }
        ++k;
        avail -= s.VysRad;
      }
      doneB += m;
      if (!refused && doneB >= b) placeCodes(list->DoplB, doneC, false);
      if (refused) {
        RestoreFont(oldFont);
        ShowLibError();
        return 1;
      }
      complete = doneA >= a && doneB >= b && doneC >= c;
      if (complete || k > 0) break;
      // Nothing placed at the foot of a page: the part starts a new page
      // rather than stand there without rows.
      if (pageFoot) {
        due = true;
        y = 0;
        continue;
      }
      // A row that cannot fit a whole page would make parts for ever.
      RestoreFont(oldFont);
      std::string code = doneA < a ? list->KodyB[size_t(doneA)].code : doneC < c ? list->DoplB[size_t(doneC)].code : "";
      Refuse(Cz("Vložka '") + sheet.Path + Cz("' : oddíl '") + sec.Vzor + Cz("' se s řádkem '") + code +
             Cz("' nevejde na prázdnou stránku !"));
      return 1;
    }
    RestoreFont(oldFont);
  }

  // The rows placed by this part, counted before this part.
  const int32_t done = doneA + doneB + doneC - k;
  const int32_t last = s.Radku;
  char label[96];
  std::snprintf(label, sizeof label, "%02i", done + part + 1);
  std::string from = label;
  std::snprintf(label, sizeof label, "%02i", done + part + k);
  if (s.LBlok.InGrid(last, 0))
    s.LBlok.SetCellText(last, 0, Cz("Kontrolní součet (ř. ") + from + Cz(" až ") + label + ")");
  if (writeCodes && s.Hlava.InGrid(last, s.Predsl + 1)) s.Hlava.SetCellText(last, s.Predsl + 1, "X");
  // The pattern row hands its values on to the first row.
  if (s.Hlava.Pole && s.Hlava.Lin > 2)
    for (int32_t d = 1; d <= s.Slpcu; ++d) {
      int32_t col = s.Predsl + d;
      if (!s.Hlava.InGrid(2, col)) continue;
      uint32_t pattern = s.Hlava.CellField(1, col), second = s.Hlava.CellField(2, col);
      if (pattern == 0 || second == 0 || pattern == second) continue;
      TVykPole& pole = *s.Hlava.Pole;
      const TCharPole* ch = pole.CharOfField(int32_t(pattern));
      if (!ch || ch->PlSlp || ch->PlOdd) {
        TPoleItem& to = pole.Field(int32_t(second));
        const TPoleItem& fromField = pole.Field(int32_t(pattern));
        to.CharP = fromField.CharP;
        if (fromField.Extra() || to.Extra()) {
          const std::string vipTep = fromField.VipTep(), epRoVip = fromField.EpRoVip();
          TPoleExtra& extra = to.MakeExtra();
          extra.VipTep = vipTep;
          extra.EpRoVip = epRoVip;
        }
      }
    }
  DeleteRowBoth(s, 1);
  const int digits = std::max(2, DigitCount(s.Radku));
  for (int32_t r = 1; r <= s.Radku; ++r) {
    if (!s.Hlava.InGrid(r, s.Predsl)) continue;
    std::snprintf(label, sizeof label, "%0*d", digits, r + done + part);
    s.Hlava.SetCellText(r, s.Predsl, label);
  }
  Place(s, *pf);
  s.YOrg = std::max(0.0f, std::min(25.0f, (pf->Height - s.YLen) / 2));
  Relayout(s);
  {
    int32_t oldFont = SelectMeasureFonts(s);
    if (NoHeight(s, sec)) {
      RestoreFont(oldFont);
      return 1;
    }
    for (int32_t r = 0; r < s.LBlok.Lin; ++r) {
      int n = std::max(Measure(s.LBlok, r, 0, nullptr), Measure(s.Hlava, r, s.Predsl + 1, nullptr));
      if (n <= 1) continue;
      float d = float(n - 1) * s.VysTxtVlo;
      for (TVykTable* t : {static_cast<TVykTable*>(&s.LBlok), static_cast<TVykTable*>(&s.Hlava)}) {
        for (size_t i = size_t(r) + 1; i < t->HorD.size(); ++i) t->HorD[i] += d;
        t->YLen += d;
      }
      s.BodyHeight += d;
      s.VyskaZobr += d;
    }
    RestoreFont(oldFont);
  }
  Place(s, *pf);
  s.YOrg = y != 0 ? y : topMargin;
  Relayout(s);

  // Explanations: only the last part carries the section's own text.
  s.NoteText.clear();
  std::string buffer;
  if (!complete) {
    if (!s.Explanations.empty()) s.Explanations[0].Text.clear();
  } else {
    if (!vysvLok.empty()) buffer = vysvLok;
    else if (!s.Explanations.empty()) buffer = s.Explanations[0].Text;
    bool tooLong = false;
    if (tsec)
      for (const SheetComponent& comp : sec.components)
        for (const TVzorVysv& v : tsec->VysvB)
          if (v.Ident == comp.Ide) {
            if (buffer.size() + v.Text.size() >= kExplanationLimit) tooLong = true;
            else buffer += v.Text;
            break;
          }
    if (buffer.size() >= kExplanationLimit) tooLong = true;
    if (tooLong) {
      ErrorBox(Cz("Příliš dlouhé vysvětlivky k oddílu ") + sec.Vzor + " !");
      ClearLibError();
      buffer.clear();
    } else {
      if (!s.Explanations.empty()) s.Explanations[0].Text = buffer;
      else if (!buffer.empty()) s.Explanations.push_back({"", buffer});
    }
  }
  if (!buffer.empty()) {
    s.NoteText = buffer;
    gathered = true;
  }

  // Placement on a page.
  bool newPage = due || current < 0;
  if (s.YOrg + s.YLen > pf->Height - bottomMargin) {
    newPage = true;
    y = 0;
    if (s.YLen > pf->Height - topMargin - bottomMargin) {
      RectMm old = s.GetBounds();
      RectMm now{old.left, topMargin, old.right, pf->Height - bottomMargin};
      s.FitToRect(now, old);
    }
  }
  if (newPage && s.YOrg != topMargin) {
    s.YOrg = topMargin;
    s.GeometryChanged();
  }
  y = (y != 0 ? y : topMargin) + s.YLen + 10.0f;
  if (newPage) {
    int32_t index = st.doc.count;
    if (!st.doc.AddPage(index)) {
      Refuse(Cz("Vložka '") + sheet.Path + Cz("' má více než 1000 stránek !"));
      return 1;
    }
    TPageFormat copy = *pf;
    copy.PageNo = index + 1;
    st.doc.Page(index)->format = copy;
    current = index;
  }
  s.PageFormat = &st.doc.Page(current)->format;
  // Arranged with the other sections once the last is placed (PlaceSections).
  st.doc.AppendObject(owned.release(), current);
  return 0;
}

int Build::ExplanationPages() {
  if (st.doc.count == 0 || !gathered || !painter) return 0;
  std::string styleName;
  TextStyle style;
  if (CopyStyleByName(style, tpl.StylB, tpl.ZaklStyl) == 0) {
    style.NAME = "VysvVlozek";
    painter->styles.push_back(style);
    styleName = style.NAME;
  } else if (int32_t found = haveFirst ? painter->FindStyle(firstHlStyl) : -1;
             found >= 0 && size_t(found) < painter->styles.size()) {
    const TextStyle from = painter->styles[size_t(found)];
    TextStyle plain;
    plain.NAME = "VysvVlozek";
    plain.FONT = from.FONT;
    plain.size = from.size;
    painter->styles.push_back(plain);
    styleName = plain.NAME;
  } else if (!painter->styles.empty()) {
    styleName = painter->styles[0].NAME;
  }
  bool arranged = true;
  auto holder = [&](int32_t page, float top, float height) {
    const TPageFormat& pf = st.doc.Page(page)->format;
    auto* t = new TVykText();
    t->HasText = 0;
    t->Frame = 0;
    t->Styl = styleName;
    t->Painter = painter;
    t->PageFormat = &st.doc.Page(page)->format;
    t->SetRect(10, top, pf.Width - 20, height);
    // The page keeps the holder also when arranging it was refused.
    if (st.doc.AddObject(t, page)) arranged = false;
    return t;
  };
  auto refused = [&] {
    Refuse(Cz("Vložka '") + sheet.Path + "' : " + LibError());
    return 1;
  };
  auto layout = [&]() {
    for (int32_t p = 0; p < st.doc.count; ++p)
      if (TVykSetPage* page = st.doc.Page(p)) page->ForEach([&](TVykObjekt* o) { st.LayoutNotesUpTo(o); });
  };
  y -= 5;
  const TPageFormat& cur = st.doc.Page(current)->format;
  TVykText* last = holder(current, y, cur.Height - bottomMargin - y);
  if (!arranged) return refused();
  layout();
  while (last->Overflow) {
    int32_t index = st.doc.count;
    if (!st.doc.AddPage(index)) {
      Refuse(Cz("Vložka '") + sheet.Path + Cz("' má více než 1000 stránek !"));
      return 1;
    }
    TPageFormat copy = portrait;
    copy.PageNo = index + 1;
    st.doc.Page(index)->format = copy;
    current = index;
    last = holder(index, topMargin, copy.Height - topMargin - bottomMargin);
    if (!arranged) return refused();
    layout();
    // A holder that takes nothing at all would be followed by pages for ever.
    if (last->Overflow && last->flowPosition <= 0) {
      std::string note;
      int32_t start = last->flowStart, sum = 0;
      for (int32_t i : st.noteOrder) {
        const NoteEntry& n = st.notes[size_t(i)];
        if (sum + int32_t(n.text.size()) > start) {
          note = !n.name.empty() ? n.name : n.references;
          break;
        }
        sum += int32_t(n.text.size());
      }
      Refuse(Cz("Vložka '") + sheet.Path + Cz("' : vysvětlivku '") + note + Cz("' nelze umístit na stránku !"));
      return 1;
    }
  }
  return 0;
}

int Build::PlaceSections() {
  int r = 0;
  for (const SheetSection& sec : sheet.Sections) {
    if (sec.Vzor.empty()) continue;
    int32_t doneA = 0, doneB = 0, doneC = 0, part = 0;
    for (bool complete = false; !r && !complete; ++part) r = BuildPart(sec, doneA, doneB, doneC, part, complete);
    if (r) break;
  }
  // The pages are arranged and the notes sorted once, also when a section
  // stopped the build: the orders are those that arranging after each
  // section gives, as both are stable sorts of the sections in the order
  // placed.
  bool arranged = true;
  for (int32_t p = 0; p < st.doc.count; ++p)
    if (TVykSetPage* page = st.doc.Page(p); page && page->Arrange()) arranged = false;
  st.SortNotes();
  if (!r && !arranged) {
    Refuse(Cz("Vložka '") + sheet.Path + "' : " + LibError());
    return 1;
  }
  return r;
}

int Build::Run() {
  TVykSetDoc& doc = st.doc;
  // The line weight of yes/no boxes belongs to one statement read: a sheet starts at 0.
  CurrentLineWeight = 0;
  doc.Clear();
  doc.kind = 6;
  doc.scroll = 0;
  doc.statement = &st;
  doc.painter = painter;
  doc.defaults = TPageFormat();
  doc.defaults.Width = 210;
  doc.defaults.Height = 297;
  LoadSheetCodeList();
  portrait = doc.defaults;
  portrait.PageNo = -1;
  landscape = portrait;
  std::swap(landscape.Width, landscape.Height);
  st.task.DtIdent = StrUpper(BaseName(sheet.Path)).substr(0, 20);
  st.RefreshVariables();
  if (sheet.UseStripGeometry && sheet.BCIdentVyska != 0) {
    const float h = doc.defaults.Height;
    const float top = sheet.BCIdentYPos, bottom = sheet.BCIdentYPos + sheet.BCIdentVyska;
    if (bottom <= h * 0.25f) topMargin = std::max(topMargin, bottom + 5);
    else if (top >= h * 0.75f) bottomMargin = std::max(bottomMargin, h - top + 5);
  }
  if (!sheet.VloVzor.empty()) {
    tpl.path = FolderPath(kFolderVzo) + sheet.VloVzor;
    if (tpl.ReadFile()) return 1;
    haveTemplate = true;
  }
  if (PlaceSections()) return 1;
  if (ExplanationPages()) return 1;
  if (doc.count == 0) {
    doc.AddPage(0);
    doc.Page(0)->format.PageNo = 1;
  }
  return 0;
}

}  // namespace

int BuildStatementFromSheet(TVlozka& sheet, TVykaz& statement) {
  // A sheet may name one section file for many sections and parts.
  ReadBudgetScope budget;
  // Its page parts load a section file each: a question about its free
  // section is asked once.
  PredecessorAnswers answers;
  Build build(sheet, statement);
  int r = build.Run();
  FreeSheetCodeList();
  return r;
}

}  // namespace qvo::formlib
