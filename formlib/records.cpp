/*
 * Turns small records of the form model into key blocks and back. The readers loop over NextKey,
 * which hands out one key at a time, and choose the field by the key's name; an error code that is
 * set ends the loop. Checks nest three deep, TKontrVer over TKontrVerze over TKontrItem: the two
 * outer levels have a header of keys with a count, a star, the counted entries and a closing star.
 * Each item is charged to the read budget before it is built.
 */
#include "formlib/records.h"

#include <algorithm>
#include <limits>

#include "formlib/deklar.h"
#include "formlib/readbudget.h"
#include "formlib/taskdef.h"

namespace qvo::formlib {

namespace {

// The head "Key=" of the next item of a list that ends with a star. False at
// the star (not consumed) or at the end of the input.
bool NextKey(TBufFil& f, std::string& key, int& err) {
  if (err) return false;
  f.SkipBlanks();
  if (f.AtEnd() || f.Peek() == '*') return false;
  int r = f.GetKey(key, 40);
  // A result of 2 becomes an error that names the character at hand; any other result goes into
  // err as it is and, unless 0, ends the caller's loop.
  if (r == 2) r = f.ReportError(Cz("neznámá proměnná ") + std::string(1, f.Peek()));
  err = r;
  return r == 0;
}

// Takes the star that NextKey left in place. A missing star is no error here, so a list may also
// end with the input; ReadListEnd is the strict form.
void EndList(TBufFil& f, int& err) {
  if (err) return;
  f.SkipBlanks();
  if (!f.AtEnd() && f.Peek() == '*') f.GetChar();
  f.SkipBlanks();
}

// The star that ends a list of checks, and the blanks after it.
void ReadListEnd(TBufFil& f, int& err, const char* missing) {
  // Err is not looked at first, so this may be called only while it is 0; otherwise the text set
  // here would replace the reason of the first failure.
  f.SkipBlanks();
  if (f.AtEnd() || f.Peek() != '*') {
    SetLibError(Cz(missing));
    err = 1;
  } else {
    f.GetChar();
    f.SkipBlanks();
  }
}

// Keeps the first failure and returns it, so that a caller can break on the result. The argument
// is evaluated before the call: a read passed as r takes its input even when err is already set,
// and only its result is dropped.
int Upd(int& err, int r) {
  if (!err) err = r;
  return err;
}

}  // namespace

// An item of two bytes ("* ") is a record of hundreds: the items of a file
// together are held to the bound of the read.
static bool TakeItemBudget(TBufFil& f, int& err) {
  // The charge covers the fixed size of the record, not the length of the texts it will hold.
  if (TakeReadBudget(1, sizeof(TKontrItem))) return true;
  err = f.ReportError(LibError());
  return false;
}

// --- TKontrItem -------------------------------------------------------------------------

bool TKontrItem::Empty() const {
  // UniCis is not looked at, so an item that holds nothing but a number still counts as empty.
  // Trida and Stupen are unset at a blank or any control character; the cast keeps letters above
  // 127 from comparing as negative where char is signed.
  return !I && !D && !Z && !E && !M && !P && static_cast<unsigned char>(Trida) <= ' ' &&
         static_cast<unsigned char>(Stupen) <= ' ' && Podm.empty() && Form.empty() && Vyps.empty() &&
         Vyps2.empty() && Ukec.empty() && ParKon1.empty() && ParKon2.empty();
}

int TKontrItem::Write(TBufFil& f, int& err) const {
  std::string typ;
  if (I) typ += 'I';
  if (D) typ += 'D';
  if (Z) typ += 'Z';
  typ += E ? 'E' : 'e';
  typ += M ? 'M' : 'm';
  typ += P ? 'P' : 'p';
  f.PutLine("    Typ=" + typ, err);
  if (static_cast<unsigned char>(Trida) > ' ') f.PutLine(std::string("    Trida=") + Trida, err);
  if (static_cast<unsigned char>(Stupen) > ' ') f.PutLine(std::string("    Stupen=") + Stupen, err);
  const std::pair<const char*, const std::string*> texts[] = {
      {"    Podm=", &Podm}, {"    Form=", &Form}, {"    Vyps=", &Vyps}, {"    Vyps2=", &Vyps2}, {"    Ukec=", &Ukec}};
  for (const auto& [key, text] : texts) {
    if (text->empty()) continue;
    f.PutLine(key, err);
    f.PutLongText(*text, err);
  }
  if (!ParKon1.empty()) {
    f.PutText("    ParKon1=", err);
    f.PutString(ParKon1, 3, err);
    f.PutLine("", err);
  }
  if (!ParKon2.empty()) {
    f.PutText("    ParKon2=", err);
    f.PutString(ParKon2, 3, err);
    f.PutLine("", err);
  }
  // Zero means not numbered yet and is left out; Read starts from a reset record, so it comes back
  // as 0.
  if (UniCis != 0) f.PutIntLine("    UniCis=", UniCis, err);
  return f.PutLine("    *", err);
}

int TKontrItem::Read(TBufFil& f, int& err) {
  if (err) return err;
  Reset();
  f.SkipBlanks();
  // An item must be there: a count that runs past the input ends here.
  if (f.AtEnd()) return Upd(err, f.ReportError(Cz("předčasný konec textu")));
  std::string key;
  while (NextKey(f, key, err)) {
    if (key == "Typ") {
      std::string letters;
      // Only a result of 1 counts as a failure; with any other the letters are used as they stand.
      if (Upd(err, f.GetName(letters, 40) == 1 ? 1 : 0)) break;
      // A Typ value with neither M nor m leaves M set, while an item without the Typ key keeps the
      // 0 of the reset record: "IE" gives I, E and M.
      M = 1;
      for (char c : letters) {
        if (c == 'I') I = 1;
        if (c == 'D') D = 1;
        if (c == 'Z') Z = 1;
      }
      // The upper-case letter sets, then the lower-case one clears, wherever
      // each stands in the value.
      auto has = [&](char c) { return letters.find(c) != std::string::npos; };
      if (has('E')) E = 1;
      if (has('e')) E = 0;
      if (has('M')) M = 1;
      if (has('m')) M = 0;
      if (has('P')) P = 1;
      if (has('p')) P = 0;
    } else if (key == "Trida") {
      Trida = f.GetChar();
    } else if (key == "Stupen") {
      Stupen = f.GetChar();
    } else if (key == "Podm") {
      Upd(err, f.GetLongText(Podm));
    } else if (key == "Form") {
      Upd(err, f.GetLongText(Form));
    } else if (key == "Vyps") {
      Upd(err, f.GetLongText(Vyps));
    } else if (key == "Vyps2") {
      Upd(err, f.GetLongText(Vyps2));
    } else if (key == "Ukec") {
      Upd(err, f.GetLongText(Ukec));
    } else if (key == "ParKon1") {
      Upd(err, f.GetString(ParKon1, 3));
    } else if (key == "ParKon2") {
      Upd(err, f.GetString(ParKon2, 3));
    } else if (key == "UniCis") {
      Upd(err, f.GetInt(UniCis));
    } else {
      Upd(err, f.ReportError(Cz("neznámá proměnná ") + key));
    }
  }
  EndList(f, err);
  return err;
}

// --- TKontrVerze ------------------------------------------------------------------------

int TKontrVerze::Write(TBufFil& f, int& err) const {
  f.PutLine("  KonC=" + std::to_string(items.size()), err);
  f.PutText("  Datum=", err);
  f.PutString(DateToPicture(Datum), err);
  f.PutLine("", err);
  f.PutLine("  *", err);
  for (const auto& item : items) item.Write(f, err);
  return f.PutLine("  *", err);
}

int TKontrVerze::Read(TBufFil& f, int& err) {
  if (err) return err;
  items.clear();
  // A version without the Datum key has no date.
  Datum = -1;
  int32_t konC = 0;
  std::string key;
  while (NextKey(f, key, err)) {
    if (key == "KonC") {
      if (Upd(err, f.GetInt(konC))) break;
      // The loop needs no break here: NextKey gives false as soon as err is set.
      if (konC < 0) Upd(err, f.ReportError(Cz("chybný parametr")));
    } else if (key == "Datum") {
      std::string text;
      if (Upd(err, f.GetString(text, 40))) break;
      // Read by position, as every date of the form files is.
      Datum = DateFromPictureText(text, "dd/mm/yyyy");
    } else {
      SetLibError(Cz("Neznámá proměnná '") + key + Cz("' v kontrolách !"));
      err = 1;
    }
  }
  if (!err) {
    // With err at 0 the key loop can have stopped only at the star or at the end of the input, so
    // the character taken is the star that closes the header.
    f.SkipBlanks();
    if (!f.AtEnd()) f.GetChar();
  }
  for (int32_t i = 0; i < konC && !err; ++i) {
    // The list grows item by item and no room is set aside for KonC in advance: an inflated count
    // ends at the budget or at the first item that is not there. Each item takes its own star, so
    // the one checked after the loop belongs to the version.
    if (!TakeItemBudget(f, err)) break;
    TKontrItem item;
    item.Read(f, err);
    if (!err) items.push_back(std::move(item));
  }
  if (!err) ReadListEnd(f, err, "Očekáváno ukončení kontrol !");
  if (err) ErrorBox(LibError());
  return err;
}

// --- TKontrVer -------------------------------------------------------------------------------

int TKontrVer::Write(TBufFil& f, int& err) {
  if (err) return err;
  if (!versions.empty()) {
    auto& items = versions.back().items;
    // MaxUniCis is first raised to the highest number in use, so that a number given out below
    // cannot meet one an item of this version already has.
    for (const auto& it : items) MaxUniCis = std::max(MaxUniCis, it.UniCis);
    // A number after the largest there is: none after 2147483647.
    auto next = [&]() {
      // At the limit err is set and both numbering loops stop, which keeps the 0 returned here
      // from being handed on as a number to further items.
      if (MaxUniCis == std::numeric_limits<int32_t>::max()) {
        SetLibError(Cz("Kontroly nelze dále číslovat, číslo 2147483647 je již použito !"));
        err = 1;
        return 0;
      }
      return ++MaxUniCis;
    };
    for (auto& it : items)
      if (it.UniCis == 0 && !err) it.UniCis = next();
    // Of two equal numbers the earlier item keeps its own and the later one gets a new one. Items
    // 5, 0, 5 with MaxUniCis 3: the maximum rises to 5, the zero becomes 6, the second 5 becomes
    // 7, and 7 is written as MaxUniCis.
    for (size_t i = 0; i < items.size(); ++i)
      for (size_t j = i + 1; j < items.size() && !err; ++j)
        if (items[j].UniCis == items[i].UniCis) items[j].UniCis = next();
    // Leaves before the first line is put out, so a failed numbering writes no part of the block.
    // Numbers given before the failure stay in the items.
    if (err) return err;
  }
  f.PutLine("  KonVC=" + std::to_string(versions.size()), err);
  // Must follow the numbering above, which may have raised the value.
  f.PutLine("  MaxUniCis=" + std::to_string(MaxUniCis), err);
  f.PutLine("  *", err);
  for (const auto& v : versions) v.Write(f, err);
  return f.PutLine("  *", err);
}

int TKontrVer::Read(TBufFil& f, int& err) {
  if (err) return err;
  versions.clear();
  MaxUniCis = 0;
  f.SkipBlanks();
  // A closing bracket or the end of the input means a block without checks: it succeeds with no
  // versions, and the bracket is left for the caller.
  if (f.AtEnd() || f.Peek() == ')') return 0;
  int32_t konVC = 0;
  std::string key;
  while (NextKey(f, key, err)) {
    if (key == "KonVC") {
      if (Upd(err, f.GetInt(konVC))) break;
      if (konVC < 0) Upd(err, f.ReportError(Cz("chybný parametr")));
    } else if (key == "MaxUniCis") {
      Upd(err, f.GetInt(MaxUniCis));
    } else if (key == "Typ") {
      // The older form without versions: items straight away up to a star.
      f.PushBack("Typ=");
      // The key was put back because the first item's Read has to meet its own "Typ=" again. All
      // items go into a single version, whose Datum stays at -1.
      TKontrVerze v;
      while (!err) {
        if (!TakeItemBudget(f, err)) break;
        TKontrItem item;
        item.Read(f, err);
        if (err) break;
        v.items.push_back(std::move(item));
        f.SkipBlanks();
        // Each item has already taken its own star, so a star seen here ends the whole list. The
        // items have no count in this form, which makes this the only regular way out of the loop.
        if (f.AtEnd() || f.Peek() == '*') break;
      }
      EndList(f, err);
      if (err) {
        // The items show no box themselves, so the failure is shown here, once.
        ErrorBox(LibError());
        return err;
      }
      versions.push_back(std::move(v));
      return 0;
    } else {
      SetLibError(Cz("Neznámá proměnná '") + key + Cz("' ve v-kontrolách !"));
      err = 1;
    }
  }
  if (!err) {
    f.SkipBlanks();
    if (!f.AtEnd()) f.GetChar();
  }
  for (int32_t i = 0; i < konVC && !err; ++i) {
    TKontrVerze v;
    v.Read(f, err);
    if (!err) versions.push_back(std::move(v));
    if (err) return err;  // the version has shown its box
  }
  if (!err) ReadListEnd(f, err, "Očekáváno ukončení v-kontrol !");
  if (err) ErrorBox(LibError());
  return err;
}

// --- TCharPole -------------------------------------------------------------------------------

int TCharPole::Read(TBufFil& f, int& err) {
  if (err) return err;
  *this = TCharPole();
  std::string key;
  while (NextKey(f, key, err)) {
    if (key == "Jmeno") {
      // The size passed is one above the longest text allowed, 21 for 20 characters, and Write
      // passes the same sizes. The name is put in upper case only after a successful read.
      if (!Upd(err, f.GetString(Jmeno, 21))) Jmeno = StrUpper(Jmeno);
    } else if (key == "Typ") {
      Upd(err, f.GetString(Typ, 2));
    } else if (key == "Delka") {
      Upd(err, f.GetWord(Delka));
    } else if (key == "FontH") {
      Upd(err, f.GetWord(FontH));
    } else if (key == "PlSlp") {
      Upd(err, f.GetWord(PlSlp));
    } else if (key == "PlOdd") {
      Upd(err, f.GetWord(PlOdd));
    } else if (key == "InMsk") {
      Upd(err, f.GetString(InMsk, 41));
    } else if (key == "Person") {
      Upd(err, f.GetBool(Person));
    } else if (key == "MultLn") {
      Upd(err, f.GetBool(MultLn));
    } else if (key == "RdOnly") {
      Upd(err, f.GetBool(RdOnly));
    } else if (key == "JmCis") {
      Upd(err, f.GetString(JmCis, 21));
    } else {
      Upd(err, f.ReportError(Cz("neznámá proměnná ") + key));
    }
  }
  EndList(f, err);
  return err;
}

int TCharPole::Write(TBufFil& f, int& err) const {
  // Size: the reader's room for the text.
  auto str = [&](const char* key, const std::string& v, int32_t size) {
    if (v.empty()) return;
    f.PutText(key, err);
    f.PutString(v, size, err);
    f.PutLine("", err);
  };
  // Zeros and empty texts are left out of the block. Read starts from a default record, so a
  // missing key gives the same value back.
  auto num = [&](const char* key, unsigned v) {
    if (v) f.PutLine(key + std::to_string(v), err);
  };
  f.PutLine("   CharP=", err);
  str("     Jmeno=", Jmeno, 21);
  str("     Typ=", Typ, 2);
  num("     Delka=", Delka);
  str("     InMsk=", InMsk, 41);
  num("     FontH=", FontH);
  num("     PlSlp=", PlSlp);
  num("     PlOdd=", PlOdd);
  num("     Person=", Person ? 1 : 0);
  num("     MultLn=", MultLn ? 1 : 0);
  num("     RdOnly=", RdOnly ? 1 : 0);
  str("     JmCis=", JmCis, 21);
  return f.PutLine("     *", err);
}

// Unlike Write, this puts the fields on one line without quoting, each followed by a comma, the
// last one too: a Jmeno of A and a Delka of 5 give "Jmeno=A,Delka=5,". Unset fields are left out,
// so an empty record gives an empty string.
std::string TCharPole::TextForm() const {
  std::string r;
  auto str = [&](const char* key, const std::string& v) {
    if (!v.empty()) r += std::string(key) + v + ",";
  };
  auto num = [&](const char* key, unsigned v) {
    if (v) r += std::string(key) + std::to_string(v) + ",";
  };
  str("Jmeno=", Jmeno);
  str("Typ=", Typ);
  num("Delka=", Delka);
  str("InMsk=", InMsk);
  num("FontH=", FontH);
  num("PlSlp=", PlSlp);
  num("PlOdd=", PlOdd);
  num("Person=", Person);
  num("MultLn=", MultLn);
  num("RdOnly=", RdOnly);
  str("JmCis=", JmCis);
  return r;
}

// The comparison is the defaulted one, so a field added to the record is covered without a change
// here.
bool TCharPole::Empty() const { return *this == TCharPole(); }

// --- TIdentStrVyk ------------------------------------------------------------------------------

int TIdentStrVyk::Read(TBufFil& f, int& err) {
  if (err) return err;
  // Comes after the check of err, so that a failure still pending keeps its reason.
  ClearLibError();
  *this = TIdentStrVyk();
  // Set after the reset, which leaves the text empty: a strip whose block does not name its pages
  // is meant for all of them.
  DtStrany = "*";
  std::string key;
  while (NextKey(f, key, err)) {
    if (key == "DtZobraz") {
      Upd(err, f.GetWord(DtZobraz));
    } else if (key == "DtXPos") {
      Upd(err, f.GetFloat(DtXPos));
    } else if (key == "DtYPos") {
      Upd(err, f.GetFloat(DtYPos));
    } else if (key == "DtIdVyska") {
      Upd(err, f.GetFloat(DtIdVyska));
    } else if (key == "DtIdSirka") {
      Upd(err, f.GetFloat(DtIdSirka));
    } else if (key == "DtStyl") {
      Upd(err, f.GetString(DtStyl, 17));
    } else if (key == "DtIdNazev") {
      Upd(err, f.GetString(DtIdNazev, 64));
    } else if (key == "DtIdStrany") {
      Upd(err, f.GetString(DtIdStrany, 64));
    } else if (key == "DtStrany") {
      Upd(err, f.GetString(DtStrany, 64));
    } else if (key == "DtIdPocet") {
      Upd(err, f.GetInt(DtIdPocet));
    } else {
      SetLibError(Cz("Neznámá proměnná ") + key + " !");
      err = 1;
    }
  }
  // The closing star goes through Expect and its result counts as an error, where the lists ended
  // by EndList may simply run out.
  if (!err) Upd(err, f.Expect("*"));
  if (!err) f.SkipBlanks();
  return err;
}

// --- TPageFormat -------------------------------------------------------------------------------

int TPageFormat::Write(TBufFil& f, int& err) const {
  // Lead and PageNo have no key in the block; only the six measures are stored.
  const std::pair<const char*, float> rows[] = {{"    PgWidth=", Width},  {"    PgHeight=", Height},
                                                {"    PgUpMrg=", UpMrg},  {"    PgLfMrg=", LeftMrg},
                                                {"    PgRgMrg=", RightMrg}, {"    PgLoMrg=", LoMrg}};
  for (const auto& [key, v] : rows) {
    f.PutText(key, err);
    f.PutFloat(v, 4, err);
    f.PutLine("", err);
  }
  return f.PutLine("    *", err);
}

// Nothing is reset first: a measure whose key is absent keeps the value the caller put there, so
// the caller chooses the starting values. The error code is local and comes back only as the
// result.
int TPageFormat::Read(TBufFil& f) {
  int err = 0;
  std::string key;
  while (NextKey(f, key, err)) {
    float* target = key == "PgWidth"    ? &Width
                    : key == "PgHeight" ? &Height
                    : key == "PgUpMrg"  ? &UpMrg
                    : key == "PgLfMrg"  ? &LeftMrg
                    : key == "PgRgMrg"  ? &RightMrg
                    : key == "PgLoMrg"  ? &LoMrg
                                        : nullptr;
    // The value of an unknown key cannot be stepped over, so the read ends here; measures read
    // before it stay changed.
    if (!target) {
      err = f.ReportError(Cz("neznámé jméno proměnné ") + key);
      break;
    }
    Upd(err, f.GetFloat(*target));
  }
  // Takes the closing star; a block that ends with the input is accepted without one.
  if (!err && !f.AtEnd()) f.GetChar();
  return err;
}

}  // namespace qvo::formlib
