// Command 322: the form library writes a worksheet command script per form
// part, calling back before each section instance so that the editor can
// put that instance's values into the form; the script is then carried out
// on a workbook in memory, saved whole or one file per section.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/paths.h"
#include "common/workbudget.h"
#include "platform/textname.h"
#include "editor/dataeditor.h"
#include "editor/fieldtext.h"
#include "editor/formlibport.h"
#include "editor/xlsexchange.h"
#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr int kRunSlots = 201;

// Requested sizes of consecutive columns or rows, in millimetres.
struct TSizeRun {
  int32_t Start = -1;
  int32_t Count = 0;
  double Sizes[kRunSlots] = {};

  void Enter(int32_t index, double size) {
    if (index < 0 || index >= kRunSlots) return;
    if (Start < 0) {
      Start = index;
      Count = 0;
    }
    ++Count;
    Sizes[index] = size;
  }
  // The run's columns (rows) share Factor times the room their current
  // sizes give them, in proportion to the requests.
  void Apply(std::map<int32_t, int32_t>& sizes, int32_t defaultSize, double factor) {
    if (Start < 0) return;
    const int32_t end = std::min(kRunSlots, Start + Count);
    double requested = 0, current = 0;
    for (int32_t i = Start; i < end; ++i) {
      requested += Sizes[i];
      auto it = sizes.find(i);
      current += it == sizes.end() ? defaultSize : it->second;
    }
    // Requests that add up to nothing give no proportion: the sizes stay.
    if (requested != 0 && std::isfinite(requested)) {
      for (int32_t i = Start; i < end; ++i) {
        const double px = std::nearbyint(Sizes[i] * current * factor / requested);
        if (std::isfinite(px)) sizes[i] = int32_t(std::clamp(px, 0.0, 4000.0));
      }
    }
    Start = -1;
    Count = 0;
  }
};

std::string WithoutExtension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

void SaveBook(const TXlsBook& book, const std::string& path) {
  std::string error;
  if (!SaveXlsBook(book, path, error)) throw std::runtime_error(error);
}

class ScriptRun {
 public:
  ScriptRun(TXlsExportState& st, bool perSection, std::string prefix)
      : st_(st), perSection_(perSection), prefix_(std::move(prefix)) {}

  // One command; false to stop (ErrorText set).
  bool Command(TBufTextFile& f, const std::string& key) {
    const std::string k = Cp1250UpperStr(key);
    if (k == "VOLSLPVLEVO" || k == "VOLRADNAHORE") {
      f.ReadSignedLong();
    } else if (k == "SHEETNEW") {
      std::string name;
      f.ReadQuotedStr('"', name);
      if (ErrorText.empty()) NewSheet(name);
    } else if (k == "CELLGET") {
      const int32_t column = f.ReadSignedLong();
      f.ExpectLiteral(",");
      const int32_t row = f.ReadSignedLong();
      hasCell_ = false;
      if (ErrorText.empty() && Sheet() && column >= 0 && column <= kXlsMaxColumn && row >= 0 && row <= kXlsMaxRow) {
        column_ = column;
        row_ = row;
        hasCell_ = true;
      }
    } else if (k == "CELLTEXT") {
      std::string text;
      f.ReadQuotedLongStr('"', text);
      if (TXlsCell* c = Cell()) c->Text = text;
    } else if (k == "CELLFREE") {
      hasCell_ = false;
    } else if (k == "SHEETSETMERGEDSTATE") {
      int32_t v[4];
      for (int i = 0; i < 4; ++i) {
        if (i) f.ExpectLiteral(",");
        v[i] = f.ReadSignedLong();
      }
      if (ErrorText.empty() && Sheet() && v[0] >= 0 && v[2] >= 0 && v[0] <= v[1] && v[2] <= v[3] &&
          v[1] <= kXlsMaxColumn && v[3] <= kXlsMaxRow)
        Sheet()->Merges.push_back({v[0], v[1], v[2], v[3]});
    } else if (k == "CELLEDGE") {
      std::string edge, style;
      f.ReadLetterName(edge);
      f.ExpectLiteral(",");
      f.ReadLetterName(style);
      if (!ErrorText.empty()) return false;
      int e = -1;
      if (edge == "ELEFT") e = kXlsEdgeLeft;
      if (edge == "ETOP") e = kXlsEdgeTop;
      if (edge == "ERIGHT") e = kXlsEdgeRight;
      if (edge == "EBOTTOM") e = kXlsEdgeBottom;
      if (e < 0) return Fail("Chyba typu borderu ");
      uint8_t line = 0;
      if (style == "LSTHIN") line = kXlsLineThin;
      if (style == "LSDOUBLE") line = kXlsLineDouble;
      if (!line) return Fail("Chyba typu cary ");
      if (TXlsCell* c = Cell()) c->Edges[e] = line;
    } else if (k == "CELLHORZTEXTALIGN") {
      std::string a;
      f.ReadLetterName(a);
      if (!ErrorText.empty()) return false;
      if (a != "HALEFT" && a != "HACENTER") return Fail("Chyba typu horiz.al. ");
      if (TXlsCell* c = Cell()) c->HAlign = a == "HALEFT" ? kXlsHAlignLeft : kXlsHAlignCenter;
    } else if (k == "CELLVERTTEXTALIGN") {
      std::string a;
      f.ReadLetterName(a);
      if (!ErrorText.empty()) return false;
      if (a != "VACENTER") return Fail("Chyba typu vert.al. ");
      if (TXlsCell* c = Cell()) c->VAlign = kXlsVAlignCenter;
    } else if (k == "CELLSETBGCOLOR") {
      const int32_t color = f.ReadSignedLong();
      if (TXlsCell* c = Cell(); c && ErrorText.empty()) c->BgColor = int32_t(uint16_t(color));
    } else if (k == "SHEETCOLSIZE" || k == "SHEETROWSIZE") {
      const int32_t index = f.ReadSignedLong();
      f.ExpectLiteral(",");
      const double size = double(f.ReadDecimalNumber());
      if (ErrorText.empty()) (k == "SHEETCOLSIZE" ? columns_ : rows_).Enter(index, size);
    } else if (k == "SHEETCOLEND") {
      if (Sheet()) columns_.Apply(Sheet()->ColumnPx, TXlsSheet::kDefaultColumnPx, 1.4);
      columns_ = {};
    } else if (k == "SHEETROWEND") {
      if (Sheet()) rows_.Apply(Sheet()->RowPx, TXlsSheet::kDefaultRowPx, 1.25);
      rows_ = {};
    } else {
      SetErrorText("Neznama promenna '" + key + "' !");
    }
    return ErrorText.empty();
  }

  // The normal end of the script.
  void Finish() {
    if (perSection_ && st_.Book) SaveSection(st_.SheetName);
  }

 private:
  bool Fail(const char* text) {
    SetErrorText(text);
    return false;
  }
  TXlsSheet* Sheet() {
    if (!st_.Book || st_.Sheet < 0 || size_t(st_.Sheet) >= st_.Book->Sheets.size()) return nullptr;
    return &st_.Book->Sheets[size_t(st_.Sheet)];
  }
  TXlsCell* Cell() {
    TXlsSheet* s = Sheet();
    return s && hasCell_ ? &s->Cell(column_, row_) : nullptr;
  }
  void SaveSection(const std::string& sheetName) {
    SaveBook(*st_.Book, XlsSectionFileName(prefix_, ++st_.FileCount, sheetName));
    st_.Saved = true;
  }
  void NewSheet(std::string name) {
    const size_t slash = name.find('/');
    if (slash != std::string::npos) name[slash] = '-';
    st_.SheetName = name;
    hasCell_ = false;
    if (!perSection_ && st_.Book) {
      st_.Book->Sheets.push_back({});
      st_.Book->Sheets.back().Name = name;
      st_.Sheet = st_.SheetCount++;
      return;
    }
    if (perSection_ && st_.Book) {
      SaveSection(Sheet() ? Sheet()->Name : name);
      st_.Book.reset();
    }
    st_.Book = std::make_unique<TXlsBook>();
    st_.Book->Sheets.push_back({});
    st_.Book->Sheets.back().Name = name;
    st_.Sheet = 0;
    ++st_.SheetCount;
  }

  TXlsExportState& st_;
  bool perSection_;
  std::string prefix_;
  bool hasCell_ = false;
  int32_t column_ = 0, row_ = 0;
  TSizeRun columns_, rows_;
};

// The export in progress: the form library's callback carries no pointer.
struct TRefillTarget {
  TDataEditor* Editor = nullptr;
  TXlsExportState* State = nullptr;
};
TRefillTarget g_refill;

// Before the library writes a section instance: every group of the page
// shows that instance's row, and the page's texts are written again.
void RefillInstance(int32_t pageIndex, int32_t instance) {
  TDataEditor* ed = g_refill.Editor;
  if (!ed || !g_refill.State || ed->CurrentEntry < 1 || ed->CurrentEntry > ed->EntryCount()) return;
  const int32_t page = ed->Entry(ed->CurrentEntry).FirstPage + g_refill.State->PageBase + pageIndex;
  if (page < 1 || page > ed->PageCount()) return;
  const TEditorPage& p = ed->Page(page);
  for (int g = p.FirstGroup; g >= 1 && g < p.FirstGroup + p.GroupCount && g <= ed->GroupCount(); ++g) {
    TFieldGroup& gr = ed->Group(g);
    gr.ShownRow = std::min(instance + 1, gr.RowCount);
  }
  ed->UpdatePageFieldTexts(page);
}

void ExportPart(TXlsExportState& st, int32_t handle, const std::string& base, bool perSection) {
  // An export refused for its work (told where it stopped) goes no further.
  if (platform::StepsRefused()) return;
  const std::string script = MakeTempFileNameTkp();
  struct Remove {
    const std::string& path;
    ~Remove() {
      if (!path.empty()) std::remove(platform::PathToOs(path).c_str());
    }
  } removeScript{script};
  // A script that was not written fails on opening below.
  if (FormLib().WriteXlsScript && !script.empty()) FormLib().WriteXlsScript(handle, script, RefillInstance);
  RunXlsScript(st, script, base + ".xlsx", perSection);
}

}  // namespace

// The cell text a place's form text becomes: the form library keeps a
// field's text up to a zero byte, leaves its marks out of the script and
// flattens its control characters; the workbook holds the rest as it is.
std::string XlsCellText(const std::string& formText) {
  return formlib::FlattenControls(formlib::StripMarks(formText.substr(0, formText.find('\0')), 65535));
}


std::string XlsSectionFileName(const std::string& prefix, int32_t counter, const std::string& sheetName) {
  // The name comes from the form: it must not leave the chosen folder.
  std::string safe;
  for (char c : sheetName) {
    const auto u = static_cast<unsigned char>(c);
    safe += (u < 32 || c == '/' || c == '\\') ? '-' : c;
  }
  while (!safe.empty() && safe[0] == '.') safe[0] = '-';
  char number[16];
  std::snprintf(number, sizeof number, "%.3d", int(counter));
  return prefix + "_" + number + "_" + safe + ".xlsx";
}

bool RunXlsScript(TXlsExportState& st, const std::string& scriptFile, const std::string& outputName,
                  bool perSection) {
  ErrorText.clear();
  if (perSection) {
    st.SheetCount = 0;
    st.Sheet = -1;
    st.SheetName.clear();
  }
  ScriptRun run(st, perSection, WithoutExtension(outputName));
  {
    TBufTextFile f(scriptFile);
    f.OpenBufFile(kBufModeReadOnly);
    while (ErrorText.empty()) {
      f.SkipWhiteSpace();
      if (!ErrorText.empty() || f.AtEndOfText()) break;
      // Each command is work of the export under way: a script of millions
      // of cells within its byte bound still builds a book of gigabytes.
      if (!TakeWorkSteps(1, ErrorText)) break;
      std::string key;
      f.ReadKeyName(key);
      if (!ErrorText.empty() || !run.Command(f, key)) break;
    }
    f.CloseBufFile();
  }
  if (ErrorText.empty()) run.Finish();
  if (perSection) st.Book.reset();
  if (ErrorText.empty()) return true;
  ShowErrorBox(ErrorText);
  return false;
}

int64_t& XlsExportStepBound() {
  static int64_t bound = kXlsExportSteps;
  return bound;
}

void ExportStatementToXls(TDataEditor& ed) {
  ErrorText.clear();
  TXlsExportState st;
  static TMruList files;
  if (files.current().empty()) files.SetCurrent(UserFolder + "*.xlsx");
  if (!SelectFileDialog(Cz("Zvolte jméno XLS-souboru :"), files, false)) return;
  bool cancelled = false;
  const bool perSection =
      AskYesNo(0, 0, Cz("Přejete si exportovat výkaz po oddílech ?"), "", "", false, cancelled);
  if (cancelled) return;
  // The case of a path that is opened stays as chosen.
  const std::string base = WithoutExtension(files.current());
  // A workbook chosen over an existing file replaces it only after Yes.
  if (!perSection && platform::FileExists(platform::ResolvePath(base + ".xlsx"))) {
    bool closed = false;
    if (!AskYesNo(0, 0, NamedText(Cz("Přepsat soubor "), base + ".xlsx", ""), Cz("Existující soubor bude přepsán"),
                  Cz("Export bude odvolán"), false, closed) ||
        closed)
      return;
  }
  const int32_t remembered = ed.CurrentEntry;
  TBoxHandlePtr box;
  OpenInfoBox(box, Cz("Probíhá akce ..."), Cz("Výkaz se exportuje do XLS ..."), "");
  std::string shownError;
  // Each instance's row is written into the fields the screen shows; they
  // get their texts back also when an internal error ends the export.
  ed.SetTextsAside();
  struct GiveBack {
    TDataEditor& editor;
    ~GiveBack() { editor.GiveTextsBack(); }
  } giveBack{ed};
  g_refill = {&ed, &st};
  // Ended with the export's parts: what the screen does after them is not
  // the export's work, nor refused with it.
  std::optional<platform::StepBudgetScope> work;
  work.emplace(Cz("Export do XLS žádá příliš mnoho práce (buněk a příkazů skriptu) ! Sešit nebyl uložen."),
               XlsExportStepBound());
  try {
    for (int e = 1; e <= ed.EntryCount(); ++e) {
      if (!ed.SelectEditorTask(e)) continue;
      TFormTaskEntry& entry = ed.Entry(e);
      auto groupsOf = [&](auto each) {
        for (int p = entry.FirstPage; p < entry.FirstPage + entry.PageCount && p <= ed.PageCount(); ++p) {
          const TEditorPage& pg = ed.Page(p);
          for (int g = pg.FirstGroup; g >= 1 && g < pg.FirstGroup + pg.GroupCount && g <= ed.GroupCount(); ++g)
            each(ed.Group(g));
        }
      };
      for (int p = entry.FirstPage; p < entry.FirstPage + entry.PageCount && p <= ed.PageCount(); ++p)
        ed.UpdatePageFieldTexts(p);
      groupsOf([](TFieldGroup& g) { g.SavedRow = g.ShownRow; });
      st.PageBase = 0;
      if (entry.PartCount == 0) {
        if (entry.FormHandle) ExportPart(st, int32_t(entry.FormHandle), base, perSection);
        if (!ErrorText.empty()) shownError = ErrorText;
      } else {
        for (uint32_t k = 0; k < entry.PartCount && k < entry.Parts.size(); ++k) {
          ExportPart(st, entry.Parts[k].Handle, base, perSection);
          if (!ErrorText.empty()) shownError = ErrorText;
          st.PageBase += entry.Parts[k].Pages;
        }
      }
      groupsOf([](TFieldGroup& g) { g.ShownRow = g.SavedRow; });
      for (int p = entry.FirstPage; p < entry.FirstPage + entry.PageCount && p <= ed.PageCount(); ++p)
        ed.UpdatePageFieldTexts(p);
    }
    // A book the refused export was filling is not saved as if whole.
    if (!perSection && st.Book && !work->Refused()) {
      SaveBook(*st.Book, base + ".xlsx");
      st.Saved = true;
    }
  } catch (const std::exception& ex) {
    SetErrorText(Cz("Výjimka při exportu do XLS (") + ex.what() + ") !");
    shownError.clear();
  }
  work.reset();
  g_refill = {};
  // A screen text that cannot go back is no failure of the export, whose
  // book is saved: it is told after the export's own outcome, as the
  // command's pending text.
  std::string exportError;
  exportError.swap(ErrorText);
  ed.GiveTextsBack();
  std::string notGivenBack;
  notGivenBack.swap(ErrorText);
  ErrorText = exportError;
  CloseInfoBox(box);
  // A part whose script stopped was shown where it stopped; the next part
  // starts with an empty error text, so the export is not reported as done
  // on the strength of the last part alone.
  if (ErrorText.empty() && shownError.empty())
    ShowInfoWaitKey(st.Saved ? Cz("Export do XLS proveden.") : Cz("Nebylo co exportovat (nebyl žádný oddíl) !"),
                    "\r");
  // A script's error was shown where it stopped; it is not shown twice.
  if (!ErrorText.empty() && ErrorText == shownError) ErrorText.clear();
  if (!notGivenBack.empty()) {
    if (!ErrorText.empty()) ShowErrorBox(ErrorText);
    ErrorText = notGivenBack;
  }
  st.Book.reset();
  if (remembered >= 1 && remembered <= ed.EntryCount()) {
    ed.SelectEditorTask(remembered);
    ed.UpdatePageFieldTexts(ed.CurrentPage);
  }
}

}  // namespace qvo
