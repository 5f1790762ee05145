/*
 * Reads a sheet template's file into a nested list of sections and their components, and keeps one
 * process-wide code list from which cells of two sections are marked. Load opens the file and
 * hands it to ReadKeys, whose three nested loops take key=value entries up to a "*". A count must
 * come before its block, because it sizes the list the block fills. A nonzero code stops the loops
 * at every level, and the text waits in LibError until Load shows it. Marking does nothing until
 * LoadSheetCodeList has run.
 */
#include "formlib/vlozka.h"

#include <memory>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/oddil.h"
#include "formlib/readbudget.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {

constexpr int32_t kMaxCount = 65535;

// The keys of a sheet file's blocks; counts are of the list named like them
// with B for C, a text's limit is its room.
const KeySpec kKeys[] = {
    {"", "VloVzor", KeyKind::Text, 21},     {"", "RazeniTisku", KeyKind::Other, 0},
    {"", "OddilC", KeyKind::Count, kMaxCount}, {"", "OddilB", KeyKind::Block, 0},
    {"", "BCIdentVyska", KeyKind::Float, 0}, {"", "BCIdentYPos", KeyKind::Float, 0},
    {"", "RvkKod", KeyKind::Text, 31},      {"", "PlatiOd", KeyKind::Text, 31},
    {"OddilB", "Vzor", KeyKind::Text, 21},  {"OddilB", "MutOdd", KeyKind::Text, 2},
    {"OddilB", "Seznam", KeyKind::Text, 9}, {"OddilB", "KompC", KeyKind::Count, kMaxCount},
    {"OddilB", "KompB", KeyKind::Block, 0}, {"KompB", "Typ", KeyKind::Text, 2},
    {"KompB", "Ide", KeyKind::Text, 21},
};

// The room (or the largest count) the table gives Key of Scope.
int32_t Limit(const char* scope, std::string_view key) { return int32_t(KeyLimit(kKeys, scope, key)); }

// Such a name is later joined to a folder, so separators of both kinds, a drive colon and ".." are
// refused anywhere in it: "a.b" passes, "a..b" does not. An empty name passes.
bool BareName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find(':') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Hands the caller's code back so that the text and the code are set in one assignment.
int Unknown(const std::string& key, int code) {
  SetLibError(Cz("Neznámá proměnná ") + key + " !");
  return code;
}

// True leaves the reader at the value. False means a "*", the end of the data or an error, so the
// caller must look at the code to tell them apart. The "*" is not consumed.
bool Key(TBufFil& f, std::string& key, int& code) {
  if (code) return false;
  f.SkipBlanks();
  if (f.AtEnd() || f.Peek() == '*') return false;
  int r = f.GetName(key, 256);
  if (r == 2) r = f.ReportError(Cz("chybná proměnná"));
  if (!r) {
    f.SkipBlanks();
    r = f.Expect("=");
    f.SkipBlanks();
  }
  code = r;
  return r == 0;
}

// An entry whose "*" never came: the file was cut inside the list, and the
// entries after it are lost.
bool CutShort(TBufFil& f, int& code) {
  // Key stops alike at a "*" and at the end of the data; this check separates the two and has to
  // run before EndStar.
  f.SkipBlanks();
  if (code || !f.AtEnd()) return false;
  code = f.ReportError(Cz("předčasný konec textu"));
  return true;
}

// A missing "*" is accepted here; inside the lists CutShort has already refused it.
void EndStar(TBufFil& f) {
  f.SkipBlanks();
  if (f.HasData() && f.Peek() == '*') f.GetChar();
  f.SkipBlanks();
}

// A number outside 0 to the table's limit gives the caller's code without a text; Load then
// supplies the general one.
int Count(TBufFil& f, const char* scope, std::string_view key, int32_t& n, int code) {
  if (int r = f.GetInt(n)) return r;
  if (n < 0 || n > Limit(scope, key)) return code;
  return 0;
}

// Null means not loaded yet; an empty list means loaded with nothing found.
std::unique_ptr<std::vector<SheetCodeEntry>> g_codes;

}  // namespace

// Path is emptied as well, so it has to be set after Clear and before Load.
void TVlozka::Clear() {
  Path.clear();
  VloVzor.clear();
  Sections.clear();
  PrintOrder.Reset();
  UseStripGeometry = 0;
  BCIdentVyska = BCIdentYPos = 0;
  RvkKod.clear();
  PlatiOd.clear();
}

std::span<const KeySpec> SheetKeys() { return kKeys; }

// Only Sections is emptied first; another field whose key is absent keeps its former value.
int TVlozka::ReadKeys(TBufFil& f, int& code) {
  if (code) return code;
  Sections.clear();
  std::string key;
  int32_t n = 0;
  bool haveSections = false;
  while (Key(f, key, code)) {
    if (key == "VloVzor") {
      code = f.GetString(VloVzor, Limit("", key));
      if (!code && !BareName(VloVzor)) {
        RefuseFileName(VloVzor);
        code = 5;
      }
    } else if (key == "RazeniTisku") {
      PrintOrder.Read(f, code);
    } else if (key == "OddilC") {
      // Counts of a few bytes each: what they ask for together is bounded.
      if (!(code = Count(f, "", key, n, 2)) && !TakeReadBudget(n, sizeof(SheetSection))) code = 2;
      if (!code) {
        // Assigning anew replaces the list, so a repeated count drops the entries read before it.
        Sections.assign(size_t(n), {});
        haveSections = true;
      }
    } else if (key == "OddilB") {
      // With no count read there is no list to fill, and nothing after the "=" is consumed.
      if (!haveSections) continue;
      for (SheetSection& s : Sections) {
        int32_t m = 0;
        bool haveComponents = false;
        // The inner loops reuse the one key string; this is harmless because the outer chain
        // compares it no further after the block.
        while (Key(f, key, code)) {
          if (key == "Vzor") {
            code = f.GetString(s.Vzor, Limit("OddilB", key));
            if (!code && !BareName(s.Vzor)) {
              RefuseFileName(s.Vzor);
              code = 5;
            }
          } else if (key == "MutOdd") {
            code = f.GetString(s.MutOdd, Limit("OddilB", key));
          } else if (key == "Seznam") {
            code = f.GetString(s.Seznam, Limit("OddilB", key));
          } else if (key == "KompC") {
            if (!(code = Count(f, "OddilB", key, m, 3)) && !TakeReadBudget(m, sizeof(SheetComponent))) code = 3;
            if (!code) {
              s.components.assign(size_t(m), {});
              haveComponents = true;
            }
          } else if (key == "KompB") {
            if (!haveComponents) continue;
            for (SheetComponent& c : s.components) {
              while (Key(f, key, code)) {
                if (key == "Typ") code = f.GetString(c.Typ, Limit("KompB", key));
                else if (key == "Ide") code = f.GetString(c.Ide, Limit("KompB", key));
                else code = Unknown(key, 4);
              }
              // The break leaves only this list, but the set code then makes Key return false in
              // both outer loops.
              if (code || CutShort(f, code)) break;
              EndStar(f);
            }
          } else {
            code = Unknown(key, 5);
          }
        }
        if (code || CutShort(f, code)) break;
        EndStar(f);
      }
    } else if (key == "BCIdentVyska") {
      code = f.GetFloat(BCIdentVyska);
    } else if (key == "BCIdentYPos") {
      code = f.GetFloat(BCIdentYPos);
    } else if (key == "RvkKod") {
      code = f.GetString(RvkKod, Limit("", key));
    } else if (key == "PlatiOd") {
      code = f.GetString(PlatiOd, Limit("", key));
    } else {
      code = Unknown(key, 5);
    }
  }
  if (!code) EndStar(f);
  return code;
}

int TVlozka::Load() {
  ReadBudgetScope budget;
  int code = 0;
  if (!DefFileExists(Path)) {
    SetLibError(NamedText(Cz("Soubor vložky "), Path, Cz(" nenalezen !")));
    code = 2;
  } else {
    TBufFil f;
    code = f.Open('R', Path);
    if (!code) ReadKeys(f, code);
    f.Close();
  }
  if (code || !LibError().empty()) {
    // Some failures, such as a count out of range, carry a code without a text.
    if (LibError().empty()) SetLibError(NamedText(Cz("Chyba struktury souboru "), Path, ""));
    ShowLibError();
    // A text left by the reading is a failure as well.
    if (!code) code = 1;
  }
  return code;
}

int LoadSheetCodeList() {
  if (g_codes) return 0;
  // Created before the file is opened, so after a missing file later calls return at once instead
  // of trying again.
  g_codes = std::make_unique<std::vector<SheetCodeEntry>>();
  g_codes->reserve(500);
  TBufFil f;
  if (f.Open('R', FolderPath(kFolderVlo) + "VLOZZN.CSV")) {
    ClearLibError();  // a missing list is no error
    return 0;
  }
  int code = 0;
  f.SkipBlanks();
  while (!code && f.HasData()) {
    SheetCodeEntry e;
    std::string text;
    // An entry is code, text and flags, parted by commas and ended by a semicolon. The middle text
    // is read just to get past it, and the entry is stored once all its parts have been read.
    if (!(code = f.GetString(e.code, 5)) && !(code = f.Expect(",")) && !(code = f.GetString(text, 256)) &&
        !(code = f.Expect(",")) && !(code = f.GetString(e.flags, 15)) && !(code = f.Expect(";"))) {
      g_codes->push_back(std::move(e));
    }
    f.SkipBlanks();
  }
  if (!LibError().empty()) ShowLibError();
  f.Close();
  return code;
}

void FreeSheetCodeList() { g_codes.reset(); }

// Null until the list is loaded; the pointer is no longer valid after FreeSheetCodeList.
const std::vector<SheetCodeEntry>* SheetCodeList() { return g_codes.get(); }

void MarkSheetCodeCells(TVykOddil* section, int32_t row, const std::string& code) {
  if (!g_codes || !section) return;
  const SheetCodeEntry* e = nullptr;
  for (const SheetCodeEntry& c : *g_codes)
    if (c.code == code) {
      // The first entry wins when a code is listed twice.
      e = &c;
      break;
    }
  if (!e) return;
  int positions = 0, first = 0;
  // The two sections use separate stretches of one flags text: A050 the indexes 1 to 8, A060 the
  // indexes 10 to 13.
  if (section->Ident == "A050") {
    positions = 8;
    first = 1;
  } else if (section->Ident == "A060") {
    positions = 4;
    first = 10;
  } else {
    return;
  }
  for (int p = 1; p <= positions; ++p) {
    size_t at = size_t(first + p - 1);
    // A flags text shorter than the stretch simply leaves the remaining positions unmarked.
    if (at < e->flags.size() && e->flags[at] == 'X') {
      // Position 1 falls two columns past Predsl. With Predsl 1, position 3 of A050 tests flags[3]
      // and marks column 5.
      int32_t column = section->Predsl + p + 1;
      if (row >= 0 && row < section->Hlava.Lin && column >= 0 && column < section->Hlava.Col)
        section->Hlava.SetCellText(row, column, "X");
    }
  }
}

}  // namespace qvo::formlib
