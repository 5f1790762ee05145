#include "formlib/expxls.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/oddil.h"
#include "formlib/statement.h"
#include "formlib/table.h"
#include "formlib/ziparch.h"
#include "platform/files.h"
#include "platform/textname.h"

namespace qvo::formlib {

int64_t& WorksheetScriptByteBound() {
  static int64_t bound = kMaxWorksheetScriptBytes;
  return bound;
}

namespace {

std::string Quote(const std::string& text) {
  std::string r = "\"";
  for (char c : text) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

// "Command=Index,mm" with three decimals, halves away from zero like every
// number the library writes.
// Stops a script whose bytes pass the bound: the refusal is in LibError.
void CheckScriptBytes(TBufFil& f, int& err) {
  if (err || f.BytesPut() <= WorksheetScriptByteBound()) return;
  SetLibError(Cz("Skript sešitu výkazu by měl přes ") + std::to_string(WorksheetScriptByteBound() / 1000000) +
              Cz(" MB, víc nelze !"));
  err = 1;
}

void SizeLine(TBufFil& f, const char* command, int32_t index, double mm, int& err) {
  f.PutText(std::string(command) + "=" + std::to_string(index) + ",", err);
  f.PutFloat(mm, 3, err);
  f.PutLine("", err);
  CheckScriptBytes(f, err);
}

std::string Ints(std::initializer_list<int32_t> values) {
  std::string r;
  for (int32_t v : values) {
    if (!r.empty()) r += ",";
    r += std::to_string(v);
  }
  return r;
}

void Line(TBufFil& f, const std::string& command, const std::string& args, int& err) {
  f.PutLine(command + "=" + args, err);
  CheckScriptBytes(f, err);
}

void CellText(TBufFil& f, int32_t col, int32_t row, const std::string& text, int& err) {
  Line(f, "CellGet", Ints({col, row}), err);
  Line(f, "CellText", Quote(text), err);
  Line(f, "CellFree", "", err);
}

void CellEdge(TBufFil& f, int32_t col, int32_t row, const char* edge, int& err) {
  Line(f, "CellGet", Ints({col, row}), err);
  Line(f, "CellEdge", std::string(edge) + ",lsDouble", err);
  Line(f, "CellFree", "", err);
}

bool ValidField(const TVykTable& block, uint32_t field) {
  return field >= 1 && block.Pole && int64_t(field) <= block.Pole->FieldCount();
}

}  // namespace

void MergeRangeAt(int32_t& rowEnd, int32_t& colEnd, int32_t row, int32_t column, TVykTable& block) {
  uint32_t field = block.CellField(row, column);
  rowEnd = row;
  colEnd = 1000;
  while (rowEnd < block.Lin && block.CellField(rowEnd, column) == field) {
    int32_t c = column;
    while (c < block.Col && block.CellField(rowEnd, c) == field) ++c;
    if (ValidField(block, field)) block.Pole->SetMark(int32_t(field), 1);
    colEnd = std::min(colEnd, c);
    ++rowEnd;
  }
}

void WriteBlockCells(TBufFil& f, TVykTable& block, int32_t rowBase, int32_t colBase, const char* horizontal,
                     const char* vertical, int& err) {
  if (block.Pole) block.Pole->ClearMarks(0);
  for (int32_t r = 0; r < block.Lin; ++r) {
    for (int32_t c = 0; c < block.Col; ++c) {
      Line(f, "CellGet", Ints({c + colBase, r + rowBase}), err);
      for (const char* edge : {"eLeft", "eTop", "eRight", "eBottom"})
        Line(f, "CellEdge", std::string(edge) + ",lsThin", err);
      Line(f, "CellFree", "", err);
      uint32_t field = block.CellField(r, c);
      if (!ValidField(block, field) || block.Pole->IsMarked(int32_t(field))) continue;
      std::string text = FlattenControls(StripMarks(block.Pole->FieldText(int32_t(field)), 65535));
      Line(f, "CellGet", Ints({c + colBase, r + rowBase}), err);
      Line(f, "CellText", Quote(text), err);
      Line(f, "CellHorzTextAlign", horizontal, err);
      Line(f, "CellVertTextAlign", vertical, err);
      Line(f, "CellFree", "", err);
      int32_t rowEnd = 0, colEnd = 0;
      MergeRangeAt(rowEnd, colEnd, r, c, block);
      if (rowEnd - r > 1 || colEnd - c > 1)
        Line(f, "SheetSetMergedState", Ints({c + colBase, colEnd + colBase - 1, r + rowBase, rowEnd + rowBase - 1}),
             err);
    }
  }
}

void WriteSectionSheet(TBufFil& f, TVykOddil& s, int& err) {
  const int32_t L = s.LBlok.Col, HC = s.HBlok.Col, H = s.HBlok.Lin, C = s.Hlava.Col, R = s.Hlava.Lin;
  const int32_t P = s.Predsl;
  CellText(f, 0, 0, FlattenControls(s.Ident + s.MutOdd), err);
  CellText(f, 2, 0, FlattenControls(s.Nazev), err);
  Line(f, "SheetSetMergedState", Ints({2, L + HC + 2, 0, 0}), err);
  WriteBlockCells(f, s.LBlok, H + 2, 1, "haLEFT", "vaCENTER", err);
  WriteBlockCells(f, s.HBlok, 2, L + 1, "haCENTER", "vaCENTER", err);
  WriteBlockCells(f, s.Hlava, H + 2, L + 1, "haCENTER", "vaCENTER", err);
  for (int32_t row = H + 3; row <= H + R + 1; ++row) {
    CellEdge(f, L + P + 2, row, "eLeft", err);
    CellEdge(f, L + C, row, "eRight", err);
  }
  for (int32_t col = L + P + 2; col <= L + C; ++col) {
    CellEdge(f, col, H + 3, "eTop", err);
    CellEdge(f, col, H + R + 1, "eBottom", err);
  }
  for (int32_t gr = 1; gr <= R - 1; ++gr)
    for (int32_t gc = P + 1; gc <= C - 1; ++gc) {
      Line(f, "CellGet", Ints({L + 1 + gc, H + 2 + gr}), err);
      Line(f, "CellSetBgColor", "27", err);
      Line(f, "CellFree", "", err);
    }
  auto width = [](const TVykTable& t, int32_t c) {
    return size_t(c) < t.RelS.size() ? double(t.XLen) * double(t.RelS[size_t(c)]) : 0.0;
  };
  auto height = [](const TVykTable& t, int32_t r) {
    return size_t(r + 1) < t.HorD.size() ? double(t.HorD[size_t(r + 1)]) - double(t.HorD[size_t(r)]) : 0.0;
  };
  for (int32_t c = 0; c < L; ++c) SizeLine(f, "SheetColSize", c + 1, width(s.LBlok, c), err);
  for (int32_t c = 0; c < C; ++c) SizeLine(f, "SheetColSize", L + 1 + c, width(s.Hlava, c), err);
  Line(f, "SheetColEnd", "", err);
  for (int32_t r = 0; r < H; ++r) SizeLine(f, "SheetRowSize", r + 2, height(s.HBlok, r), err);
  for (int32_t r = 0; r < R; ++r) SizeLine(f, "SheetRowSize", H + 2 + r, height(s.Hlava, r), err);
  Line(f, "SheetRowEnd", "", err);
}

namespace {

// The instances of a classic section: Listu of them, one when Listu is 0.
int64_t Instances(const TVykOddil& s) { return s.Listu > 0 ? s.Listu : 1; }

// The least bytes the script of one instance of S takes: a group of lines
// of at least 100 bytes for each cell of the three blocks, some 40 for each
// edge, shaded cell and size line, and the texts of the fields as the form
// holds them, each written once per block.
int64_t SheetBytes(const TVykOddil& s) {
  auto n = [](int64_t v) { return std::max<int64_t>(v, 0); };
  auto cells = [&](const TVykTable& t) { return n(t.Col) * n(t.Lin); };
  const int64_t R = n(s.Hlava.Lin), C = n(s.Hlava.Col), P = n(s.Predsl);
  const int64_t edges = 2 * n(R - 1) + 2 * n(C - P - 1), grid = n(R - 1) * n(C - P - 1);
  const int64_t sizes = n(s.LBlok.Col) + C + n(s.HBlok.Lin) + R;
  int64_t bytes = 100 * (2 + cells(s.LBlok) + cells(s.HBlok) + cells(s.Hlava)) + 40 * (edges + grid + sizes);
  bytes += int64_t(s.Ident.size() + s.MutOdd.size() + s.Nazev.size());
  for (const TVykTable* t : {static_cast<const TVykTable*>(&s.LBlok), static_cast<const TVykTable*>(&s.HBlok),
                             static_cast<const TVykTable*>(&s.Hlava)}) {
    if (!t->Pole) continue;
    std::vector<bool> seen(size_t(t->Pole->FieldCount()) + 1, false);
    for (int32_t r = 0; r < t->Lin; ++r)
      for (int32_t c = 0; c < t->Col; ++c) {
        const uint32_t field = t->CellField(r, c);
        if (!ValidField(*t, field) || seen[field]) continue;
        seen[field] = true;
        bytes += int64_t(std::strlen(t->Pole->FieldText(int32_t(field))));
      }
  }
  return bytes;
}

// The worksheets the script of Statement would make, and the least bytes it
// would take (saturating: a section may claim two billion instances).
void ScriptSize(TVykaz& statement, int64_t& sheets, int64_t& bytes) {
  sheets = bytes = 0;
  for (int32_t p = 0; p < statement.doc.count; ++p) {
    TVykSetPage* page = statement.doc.Page(p);
    if (!page) continue;
    for (TMyListNode* n = page->objects.First(); n; n = TMyList::Next(n)) {
      auto* o = static_cast<TVykObjekt*>(n);
      if (o->TypeLetter != 'O') continue;
      const auto* s = static_cast<TVykOddil*>(o);
      const int64_t instances = Instances(*s);
      sheets += instances;
      // The sheets alone are refused above a few thousand: the bytes are
      // counted only while they can matter.
      if (sheets > kMaxWorksheets || bytes > WorksheetScriptByteBound()) continue;
      const int64_t each = SheetBytes(*s);
      if (each > 0 && instances > (INT64_MAX - bytes) / each) bytes = INT64_MAX;
      else bytes += instances * each;
    }
  }
}

}  // namespace

int WriteWorksheetScript(const std::string& fileName, TVykaz& statement, const WorksheetCallback& callback) {
  // The numbers of instances come from the form's files: more sheets than a
  // workbook holds is refused before anything is written. The program reads
  // the script, not this library's error text, so the refusal is shown here.
  int64_t sheets = 0, bytes = 0;
  ScriptSize(statement, sheets, bytes);
  if (sheets > kMaxWorksheets) {
    SetLibError(Cz("Výkaz by měl v sešitu ") + std::to_string(sheets) + Cz(" listů, nejvýše lze ") +
                std::to_string(kMaxWorksheets) + " !");
    ShowLibError();
    return 1;
  }
  // Each cell is a group of lines and each instance repeats the texts: an
  // empty grid of a million cells placed a few times would make a script of
  // gigabytes, which the program then reads whole.
  if (bytes > WorksheetScriptByteBound()) {
    const std::string form = statement.fileName.substr(statement.fileName.find_last_of("/\\") + 1);
    const int64_t mb = bytes / 1000000;
    SetLibError(NamedText(Cz("Skript sešitu výkazu "), form,
                          (form.empty() ? "" : " ") + Cz("by měl nejméně ") + std::to_string(mb) +
                              Cz(" MB, nejvýše lze ") + std::to_string(WorksheetScriptByteBound() / 1000000) + " MB !"));
    ShowLibError();
    return 1;
  }
  // The script goes to disk: the form archive is set aside meanwhile.
  TZipArch* archive = CurrentArchive();
  SetCurrentArchive(nullptr);
  TBufFil f;
  int err = f.Open('W', fileName);
  if (err) {
    SetCurrentArchive(archive);
    return err;
  }
  Line(f, "VolSlpVlevo", "1", err);
  Line(f, "VolRadNahore", "2", err);
  for (int32_t p = 0; p < statement.doc.count && !err; ++p) {
    TVykSetPage* page = statement.doc.Page(p);
    if (!page) continue;
    for (TMyListNode* n = page->objects.First(); n && !err; n = TMyList::Next(n)) {
      auto* o = static_cast<TVykObjekt*>(n);
      if (o->TypeLetter != 'O') continue;
      auto* s = static_cast<TVykOddil*>(o);
      const int64_t instances = Instances(*s);
      for (int32_t i = 0; i < instances && !err; ++i) {
        // A control character from the form's files would end the line early.
        std::string name = FlattenControls(s->Ident + s->MutOdd);
        if (instances > 1) name += "/" + std::to_string(i + 1);
        Line(f, "SheetNew", Quote(name), err);
        if (callback) callback(p, i);
        WriteSectionSheet(f, *s, err);
      }
    }
  }
  // A script that could not be written whole is no success, and is not
  // left to be read as if it were whole. A script refused for its size is
  // told here, as the refusals before it are.
  const bool tooLarge = err && f.BytesPut() > WorksheetScriptByteBound();
  const std::string reason = LibError();
  int closed = f.Close();
  SetCurrentArchive(archive);
  if (err) {
    std::remove(platform::PathToOs(platform::ResolvePath(fileName)).c_str());
    SetLibError(reason);
    if (tooLarge) {
      const std::string form = statement.fileName.substr(statement.fileName.find_last_of("/\\") + 1);
      SetLibError(NamedText(Cz("Skript sešitu výkazu "), form,
                            (form.empty() ? "" : " ") + Cz("by měl přes ") +
                                std::to_string(WorksheetScriptByteBound() / 1000000) + Cz(" MB, nejvýše lze ") +
                                std::to_string(WorksheetScriptByteBound() / 1000000) + " MB !"));
      ShowLibError();
    }
  }
  return err ? err : closed;
}

}  // namespace qvo::formlib
