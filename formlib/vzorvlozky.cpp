/*
 * Reads a sheet template, a text of "Key = value" entries in nested blocks closed by "*", into a
 * TVzorVlozky. ReadFile opens the file and hands it to ReadBlock, which goes down through
 * ReadSection to ReadList and ReadExplanation; at each level Key fetches the next name and
 * CloseStar ends the block. The readers share one err: once it is set, Key gives false and
 * CloseStar does nothing, so the levels unwind without reading on. A list's count has to come
 * before its block, because the count sizes the vector that the block fills.
 */
#include "formlib/vzorvlozky.h"

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/readbudget.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {

constexpr int32_t kMaxCount = 65535;  // larger counts are refused as failed allocations

// The keys of each block: a key the table does not give its block is refused.
// Counts are of the list named like them with B for C; a text's limit is its room.
const KeySpec kKeys[] = {
    {"", "ZaklStyl", KeyKind::Text, 17},       {"", "OddilC", KeyKind::Count, kMaxCount},
    {"", "OddilB", KeyKind::Block, 0},         {"", "StylB", KeyKind::Block, 0},
    {"", "RvkKod", KeyKind::Text, 31},         {"", "PlatiOd", KeyKind::Text, 31},
    {"OddilB", "Vzor", KeyKind::Text, 21},     {"OddilB", "MutOdd", KeyKind::Char, 0},
    {"OddilB", "SeznC", KeyKind::Count, kMaxCount}, {"OddilB", "SeznB", KeyKind::Block, 0},
    {"OddilB", "VysvC", KeyKind::Count, kMaxCount}, {"OddilB", "VysvB", KeyKind::Block, 0},
    {"SeznB", "Ident", KeyKind::Text, 9},      {"SeznB", "KodyC", KeyKind::Count, kMaxCount},
    {"SeznB", "KodyB", KeyKind::Block, 0},     {"SeznB", "PrazdR", KeyKind::Long, 0},
    {"SeznB", "DoplC", KeyKind::Count, kMaxCount}, {"SeznB", "DoplB", KeyKind::Block, 0},
    {"SeznB", "KodCis", KeyKind::Text, 5},     {"VysvB", "Ident", KeyKind::Text, 9},
    {"VysvB", "Text", KeyKind::LongText, 0},
};

// The room (or the largest count) the table gives Key of Scope.
int32_t Limit(const char* scope, std::string_view key) { return int32_t(KeyLimit(kKeys, scope, key)); }

// Sets the message and hands Code back, so that a caller can assign the result to its err in one
// step.
int Unknown(const std::string& key, int code) {
  SetLibError(Cz("Neznámá proměnná ") + key + " !");
  return code;
}

// "Key =" with blanks around; false at "*" or the end. A key the table
// does not give Scope is refused with Code.
bool Key(TBufFil& f, std::string& key, int& err, const char* scope, int code) {
  // False means either the end of the block or a failure; the loops do not tell them apart, since
  // err carries the difference. The "*" is only looked at here and left for CloseStar to take.
  if (err) return false;
  f.SkipBlanks();
  if (f.AtEnd() || f.Peek() == '*') return false;
  int r = f.GetKey(key, 80);
  if (r == 2) r = f.ReportError(Cz("chybná proměnná"));
  if (!r && !FindKeySpec(kKeys, scope, key)) r = Unknown(key, code);
  err = r;
  return r == 0;
}

// The closing "*" of a list and the blanks after it.
void CloseStar(TBufFil& f, int& err) {
  // A missing "*" is accepted, so a block may also end with the text. After an error the position
  // is left where the failure happened.
  if (err) return;
  f.SkipBlanks();
  if (f.HasData() && f.Peek() == '*') f.GetChar();
  f.SkipBlanks();
}

// A quoted string or a bare word ending at a blank, "," or "*".
int WordOrQuoted(TBufFil& f, std::string& dest, int32_t size) {
  // Size counts one place more than the text may hold: with 21 a bare word of 20 characters passes
  // and the 21st is an error. A bare word may be empty, as when "," follows at once; text
  // containing blanks, "," or "*" has to be quoted.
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
int Count(TBufFil& f, const char* scope, std::string_view key, int32_t& n, int code) {
  // Zero is a valid count and gives an empty list. An out-of-range count, such as KodyC = 70000
  // against 65535, returns Code without setting a message; ReadFile then supplies its general one.
  if (int r = f.GetInt(n)) return r;
  if (n < 0 || n > Limit(scope, key)) return code;
  return 0;
}

// Refuses path separators, a drive colon and ".." anywhere, so "a..b" fails as well. An empty name
// passes.
bool BareName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find(':') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Fills the entries that the count has already made, each from a pair "code , text"; only blanks
// are needed between pairs. The sizes 21 and 241 leave room for 20 and 240 characters.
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

// Reads one code list up to its own "*". KodyB and DoplB read as many pairs as KodyC and DoplC
// announced, and nothing when that count has not been given yet.
void ReadList(TBufFil& f, TVzorSeznam& s, int& err) {
  std::string key;
  int32_t n = 0;
  bool haveCodes = false, haveSupp = false;
  while (Key(f, key, err, "SeznB", 5)) {
    if (key == "Ident") {
      err = WordOrQuoted(f, s.Ident, Limit("SeznB", key));
    } else if (key == "KodyC") {
      if (!(err = Count(f, "SeznB", key, n, 4))) {
        if (!AssignCharged(s.KodyB, n)) err = f.ReportError(LibError());
        haveCodes = true;
      }
    } else if (key == "KodyB") {
      if (haveCodes) err = ReadCodes(f, s.KodyB);
    } else if (key == "PrazdR") {
      err = f.GetInt(s.PrazdR);
    } else if (key == "DoplC") {
      if (!(err = Count(f, "SeznB", key, n, 4))) {
        if (!AssignCharged(s.DoplB, n)) err = f.ReportError(LibError());
        haveSupp = true;
      }
    } else if (key == "DoplB") {
      if (haveSupp) err = ReadCodes(f, s.DoplB);
    } else if (key == "KodCis") {
      err = WordOrQuoted(f, s.KodCis, Limit("SeznB", key));
    } else {
      // Reached only when kKeys gives this block a key that the chain above does not handle, so a
      // new key needs both a table entry and a branch. The same holds for the last branch of the
      // other readers.
      err = Unknown(key, 5);
    }
  }
  CloseStar(f, err);
}

// Reads one explanation up to its "*". Text goes through GetLongText and has no limit in the
// table, unlike Ident.
void ReadExplanation(TBufFil& f, TVzorVysv& v, int& err) {
  std::string key;
  while (Key(f, key, err, "VysvB", 7)) {
    if (key == "Ident") {
      err = WordOrQuoted(f, v.Ident, Limit("VysvB", key));
    } else if (key == "Text") {
      err = f.GetLongText(v.Text);
    } else {
      err = Unknown(key, 7);
    }
  }
  CloseStar(f, err);
}

// Reads one section. Its lists stand one after another behind a single SeznB key, each closed by
// its own "*", and the explanations likewise behind VysvB; the section's "*" comes after them.
void ReadSection(TBufFil& f, TVzorOddil& o, int& err) {
  std::string key;
  int32_t n = 0;
  bool haveLists = false, haveExpl = false;
  while (Key(f, key, err, "OddilB", 1)) {
    if (key == "Vzor") {
      err = WordOrQuoted(f, o.Vzor, Limit("OddilB", key));
      // The pattern is named by a bare file name, so one that carries a folder or drive ends the
      // reading with code 1.
      if (!err && !BareName(o.Vzor)) {
        RefuseFileName(o.Vzor);
        err = 1;
      }
    } else if (key == "MutOdd") {
      if (f.HasData()) o.MutOdd = f.GetChar();
      else err = f.ReportError(Cz("předčasný konec textu"));
    } else if (key == "SeznC") {
      if (!(err = Count(f, "OddilB", key, n, 3))) {
        if (!AssignCharged(o.SeznB, n)) err = f.ReportError(LibError());
        haveLists = true;
      }
    } else if (key == "SeznB") {
      if (haveLists)
        for (TVzorSeznam& s : o.SeznB) {
          // Leaves the loop at the first failed list; the remaining entries stay empty.
          if (err) break;
          ReadList(f, s, err);
        }
    } else if (key == "VysvC") {
      if (!(err = Count(f, "OddilB", key, n, 6))) {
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

// Path is kept, because ReadFile needs it and the caller sets it beforehand.
void TVzorVlozky::Clear() {
  ZaklStyl.clear();
  OddilB.clear();
  StylB.clear();
  RvkKod.clear();
  PlatiOd.clear();
}

// Old contents are dropped first, even when err comes in already set, so a failed read never
// leaves the previous template's data. The result is both returned and left in err.
int TVzorVlozky::ReadBlock(TBufFil& f, int& err) {
  Clear();
  if (err) return err;
  f.SkipBlanks();
  std::string key;
  int32_t n = 0;
  bool haveSections = false;
  while (Key(f, key, err, "", 8)) {
    if (key == "ZaklStyl") {
      err = WordOrQuoted(f, ZaklStyl, Limit("", key));
    } else if (key == "OddilC") {
      if (!(err = Count(f, "", key, n, 1))) {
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
      // The styles have no count key; MergeStyles reads the whole block into StylB. The renames it
      // collects are not used here.
      err = MergeStyles(f, StylB, renames, false, Cz("vzor vložky '") + f.FileName() + "'");
    } else if (key == "RvkKod") {
      err = WordOrQuoted(f, RvkKod, Limit("", key));
    } else if (key == "PlatiOd") {
      err = WordOrQuoted(f, PlatiOd, Limit("", key));
    } else {
      err = Unknown(key, 8);
    }
  }
  CloseStar(f, err);
  return err;
}

// The span refers to the constant table itself, so it stays valid for the whole run.
std::span<const KeySpec> TemplateKeys() { return kKeys; }

// A missing file is reported before anything is opened, and the fields then keep their former
// contents, since only ReadBlock clears them.
int TVzorVlozky::ReadFile() {
  ClearLibError();
  if (!DefFileExists(path)) {
    SetLibError(NamedText(Cz("Soubor vzoru vložky "), path, Cz(" nenalezen !")));
    ShowLibError();
    return 2;
  }
  // A template's counts nest (sections, their lists, the lists' codes).
  ReadBudgetScope budget;
  TBufFil f;
  int err = f.Open('R', path);
  if (!err) ReadBlock(f, err);
  // Close runs after a failure too, but its code counts only when nothing failed before, so the
  // first cause is the one returned.
  int c = f.Close();
  if (!err && c) err = c;
  // Either sign of failure is enough. A code without a message gets the general structure text,
  // and a message without a code becomes 1, so 0 is returned only when both are clear.
  if (err || !LibError().empty()) {
    if (LibError().empty()) SetLibError(NamedText(Cz("Chyba struktury souboru "), path, ""));
    if (!err) err = 1;
    ShowLibError();
  }
  return err;
}

}  // namespace qvo::formlib
