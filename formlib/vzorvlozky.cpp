#include "formlib/vzorvlozky.h"

#include "formlib/deklar.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {

constexpr int32_t kMaxCount = 65535;  // larger counts are refused as failed allocations

// "Key =" with blanks around; false at "*" or the end.
bool Key(TBufFil& f, std::string& key, int& err) {
  if (err) return false;
  f.SkipBlanks();
  if (f.AtEnd() || f.Peek() == '*') return false;
  int r = f.GetKey(key, 80);
  if (r == 2) r = f.ReportError(Cz("chybná proměnná"));
  err = r;
  return r == 0;
}

int Unknown(const std::string& key, int code) {
  SetLibError(Cz("Neznámá proměnná ") + key + " !");
  return code;
}

// The closing "*" of a list and the blanks after it.
void CloseStar(TBufFil& f, int& err) {
  if (err) return;
  f.SkipBlanks();
  if (f.HasData() && f.Peek() == '*') f.GetChar();
  f.SkipBlanks();
}

// A quoted string or a bare word ending at a blank, "," or "*".
int WordOrQuoted(TBufFil& f, std::string& dest, int32_t size) {
  if (f.HasData() && f.Peek() == '"') return f.GetString(dest, size);
  dest.clear();
  while (f.HasData()) {
    char c = f.Peek();
    if (TBufFil::IsBlank(static_cast<unsigned char>(c)) || c == ',' || c == '*') break;
    if (static_cast<int32_t>(dest.size()) >= size - 1) return f.ReportError(Cz("příliš dlouhý řetězec"));
    dest.push_back(f.GetChar());
  }
  return 0;
}

// A count for an array: the reader's error, or Code when it is out of range.
int Count(TBufFil& f, int32_t& n, int code) {
  if (int r = f.GetInt(n)) return r;
  if (n < 0 || n > kMaxCount) return code;
  return 0;
}

bool BareName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find(':') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

int ReadCodes(TBufFil& f, std::vector<TVzorKod>& codes) {
  for (TVzorKod& k : codes) {
    f.SkipBlanks();
    if (int r = WordOrQuoted(f, k.code, 21)) return r;
    f.SkipBlanks();
    if (int r = f.Expect(",")) return r;
    f.SkipBlanks();
    if (int r = WordOrQuoted(f, k.text, 241)) return r;
    f.SkipBlanks();
  }
  return 0;
}

void ReadList(TBufFil& f, TVzorSeznam& s, int& err) {
  std::string key;
  int32_t n = 0;
  bool haveCodes = false, haveSupp = false;
  while (Key(f, key, err)) {
    if (key == "Ident") {
      err = WordOrQuoted(f, s.Ident, 9);
    } else if (key == "KodyC") {
      if (!(err = Count(f, n, 4))) {
        if (!AssignCharged(s.KodyB, n)) err = f.ReportError(LibError());
        haveCodes = true;
      }
    } else if (key == "KodyB") {
      if (haveCodes) err = ReadCodes(f, s.KodyB);
    } else if (key == "PrazdR") {
      err = f.GetInt(s.PrazdR);
    } else if (key == "DoplC") {
      if (!(err = Count(f, n, 4))) {
        if (!AssignCharged(s.DoplB, n)) err = f.ReportError(LibError());
        haveSupp = true;
      }
    } else if (key == "DoplB") {
      if (haveSupp) err = ReadCodes(f, s.DoplB);
    } else if (key == "KodCis") {
      err = WordOrQuoted(f, s.KodCis, 5);
    } else {
      err = Unknown(key, 5);
    }
  }
  CloseStar(f, err);
}

void ReadExplanation(TBufFil& f, TVzorVysv& v, int& err) {
  std::string key;
  while (Key(f, key, err)) {
    if (key == "Ident") {
      err = WordOrQuoted(f, v.Ident, 9);
    } else if (key == "Text") {
      err = f.GetLongText(v.Text);
    } else {
      err = Unknown(key, 7);
    }
  }
  CloseStar(f, err);
}

void ReadSection(TBufFil& f, TVzorOddil& o, int& err) {
  std::string key;
  int32_t n = 0;
  bool haveLists = false, haveExpl = false;
  while (Key(f, key, err)) {
    if (key == "Vzor") {
      err = WordOrQuoted(f, o.Vzor, 21);
      if (!err && !BareName(o.Vzor)) {
        SetLibError(Cz("Nepřípustné jméno souboru '") + o.Vzor + "' !");
        err = 1;
      }
    } else if (key == "MutOdd") {
      if (f.HasData()) o.MutOdd = f.GetChar();
      else err = f.ReportError(Cz("předčasný konec textu"));
    } else if (key == "SeznC") {
      if (!(err = Count(f, n, 3))) {
        if (!AssignCharged(o.SeznB, n)) err = f.ReportError(LibError());
        haveLists = true;
      }
    } else if (key == "SeznB") {
      if (haveLists)
        for (TVzorSeznam& s : o.SeznB) {
          if (err) break;
          ReadList(f, s, err);
        }
    } else if (key == "VysvC") {
      if (!(err = Count(f, n, 6))) {
        if (!AssignCharged(o.VysvB, n)) err = f.ReportError(LibError());
        haveExpl = true;
      }
    } else if (key == "VysvB") {
      if (haveExpl)
        for (TVzorVysv& v : o.VysvB) {
          if (err) break;
          ReadExplanation(f, v, err);
        }
    } else {
      err = Unknown(key, 1);
    }
  }
  CloseStar(f, err);
}

}  // namespace

void TVzorVlozky::Clear() {
  ZaklStyl.clear();
  OddilB.clear();
  StylB.clear();
  RvkKod.clear();
  PlatiOd.clear();
}

int TVzorVlozky::ReadBlock(TBufFil& f, int& err) {
  Clear();
  if (err) return err;
  f.SkipBlanks();
  std::string key;
  int32_t n = 0;
  bool haveSections = false;
  while (Key(f, key, err)) {
    if (key == "ZaklStyl") {
      err = WordOrQuoted(f, ZaklStyl, 17);
    } else if (key == "OddilC") {
      if (!(err = Count(f, n, 1))) {
        if (!AssignCharged(OddilB, n)) err = f.ReportError(LibError());
        haveSections = true;
      }
    } else if (key == "OddilB") {
      if (haveSections)
        for (TVzorOddil& o : OddilB) {
          if (err) break;
          ReadSection(f, o, err);
        }
    } else if (key == "StylB") {
      std::vector<StyleRename> renames;
      err = MergeStyles(f, StylB, renames, false, Cz("vzor vložky '") + f.FileName() + "'");
    } else if (key == "RvkKod") {
      err = WordOrQuoted(f, RvkKod, 31);
    } else if (key == "PlatiOd") {
      err = WordOrQuoted(f, PlatiOd, 31);
    } else {
      err = Unknown(key, 8);
    }
  }
  CloseStar(f, err);
  return err;
}

int TVzorVlozky::ReadFile() {
  ClearLibError();
  if (!DefFileExists(path)) {
    SetLibError(Cz("Soubor vzoru vložky ") + path + Cz(" nenalezen !"));
    ShowLibError();
    return 2;
  }
  // A template's counts nest (sections, their lists, the lists' codes).
  ReadBudgetScope budget;
  TBufFil f;
  int err = f.Open('R', path);
  if (!err) ReadBlock(f, err);
  int c = f.Close();
  if (!err && c) err = c;
  if (err || !LibError().empty()) {
    if (LibError().empty()) SetLibError(Cz("Chyba struktury souboru ") + path);
    if (!err) err = 1;
    ShowLibError();
  }
  return err;
}

}  // namespace qvo::formlib
