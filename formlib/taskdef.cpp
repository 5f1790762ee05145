/*
 * Turns the `key=value` statements of a task definition into the fields of a TDefiniceUlohy. One
 * table, kKeys, pairs each key with its kind, its limit and, for text and integer keys, the member
 * it fills; ReadTaskDefinition looks keys up there and TaskDefinitionKeys derives its published
 * list from it. Date keys take a detour through ReadDate, which converts text to a day number by
 * matching it against a picture. A key the table lacks ends the reading and is handed back to the
 * reader.
 */
#include "formlib/taskdef.h"

#include "formlib/deklar.h"
#include "formlib/keytable.h"

namespace qvo::formlib {

// ReadTaskDefinition writes only the fields whose keys it meets, so a reused object keeps old
// values unless it is cleared first.
void ClearTaskDefinition(TDefiniceUlohy& d) { d = TDefiniceUlohy{}; }

// Text and picture are walked in step, so position alone decides where a digit goes: "05/11/1998"
// under "dd/mm/yyyy" gives 5, 11 and 1998. Separators in the text are not compared, blanks are
// skipped, and a part left without digits yields -1.
int32_t DateFromPictureText(std::string_view text, std::string_view picture) {
  std::string parts[3];  // day, month, year
  for (size_t i = 0; i < picture.size() && i < text.size(); ++i) {
    char p = picture[i];
    int which = (p == 'd' || p == 'D') ? 0 : (p == 'm' || p == 'M') ? 1 : (p == 'y' || p == 'Y') ? 2 : -1;
    if (which < 0 || text[i] == ' ') continue;
    if (!IsDigitChar(static_cast<unsigned char>(text[i]))) return -1;
    parts[which].push_back(text[i]);
  }
  int v[3];
  for (int k = 0; k < 3; ++k) {
    if (parts[k].empty()) return -1;
    v[k] = 0;
    for (char c : parts[k]) v[k] = v[k] * 10 + (c - '0');
  }
  // The limits below apply to the converted year, so this has to come first.
  v[2] = YearOfEpoch1950(v[2]);
  if (v[2] < 1600 || v[2] > 3999) return -1;
  return DayNumber(v[0], v[1], v[2]);
}

// Both results are ten characters wide; a negative number gives the dots with blanks between them.
std::string DayNumberToDottedText(int32_t n) {
  if (n < 0) return "  .  .    ";
  int d, m, y;
  DayToDate(n, d, m, y);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%2d.%2d.%04d", d, m, y);
  return buf;
}

namespace {

enum class Kind { Quoted, QuotedNl, Int, Bool, Char, Date };

// Bool, Char and Date entries leave both member pointers null because the reading code names their
// fields itself. Quoted kinds need `text` and Int needs `number`, as these are dereferenced
// unchecked.
struct KeyEntry {
  const char* key;
  Kind kind;
  int32_t size;
  std::string TDefiniceUlohy::*text;
  int32_t TDefiniceUlohy::*number;
};

#define QS(name, n) {#name, Kind::Quoted, n, &TDefiniceUlohy::name, nullptr}
#define QN(name, n) {#name, Kind::QuotedNl, n, &TDefiniceUlohy::name, nullptr}
const KeyEntry kKeys[] = {
    QS(DtIdent, 21),        QS(DtIkf, 10),          QN(DtNazev, 201),       QS(DtRegc, 21),
    QS(DtTypZ, 2),          QS(DtDefPlat, 2),       QS(DtUroven, 2),        QS(DtMistoSberu, 5),
    QS(DtGestUtvar, 21),    QS(DtGestJmeno, 31),    QS(DtSyncFld, 257),     QS(DtExclFld, 257),
    QS(DtCislFld, 257),     QS(DtPoleObd, 33),      QS(DtNazObd, 257),      QS(DtCopyObd, 257),
    QS(DtCisKont, 257),     QS(DtRvkKod, 31),       QS(DtPlatiOd, 31),      QN(DtKomentNaz, 257),
    QN(DtKomentObd, 257),   QN(DtProhlaseni, 513),  QN(DtDoruceni, 513),    QN(DtInfZdroj, 257),
    QN(DtVysvTitL, 1025),   QS(DtCopyright, 41),    QS(DtNadpMetVys, 513),  QS(DtZnakPrilPln, 257),
    {"DtPrijemZS", Kind::Int, 0, nullptr, &TDefiniceUlohy::DtPrijemZS},
    {"DtCisObd", Kind::Bool, 0, nullptr, nullptr},
    {"DtPerioda", Kind::Char, 0, nullptr, nullptr},
    {"DtDatReg", Kind::Date, 0, nullptr, nullptr},
    {"DtDne", Kind::Date, 0, nullptr, nullptr},
    {"DtDatPohledu", Kind::Date, 0, nullptr, nullptr},
    {"DtDatGener", Kind::Date, 0, nullptr, nullptr},
};
#undef QS
#undef QN

constexpr int32_t kDateRoom = 80;

// Only a failed read returns a code; text that is no date does not stop the definition. DtDne then
// shows a message and stores 0, while the other keys store the -1.
int ReadDate(TDefiniceUlohy& d, TBufFil& f, const std::string& key) {
  std::string text;
  if (int r = f.GetString(text, kDateRoom)) return r;
  if (key == "DtDne") {
    if (text.empty()) {
      d.DtDatReg = 0;
      return 0;
    }
    // Matching goes by position, so an unpadded "5.11.1998" would put its first dot under the
    // second D and be refused; hence NormalizeDate first.
    int32_t n = DateFromPictureText(NormalizeDate(text), "DD.MM.yyyy");
    if (n < 0) {
      ErrorBox(Cz("Řetězec '") + text + Cz("' v úloze '") + d.DtIdent +
               Cz("' nebylo možno konvertovat na datum !"));
      d.DtDatReg = 0;
      return 0;
    }
    d.DtDatReg = n;
    d.DtDatRegText = DayNumberToDottedText(n);
    return 0;
  }
  int32_t n = DateFromPictureText(text, "dd/mm/yyyy");
  if (key == "DtDatReg") {
    d.DtDatReg = n;
    d.DtDatRegText = DayNumberToDottedText(n);
  } else if (key == "DtDatPohledu") {
    d.DtDatPohledu = n;
  } else {
    d.DtDatGener = n;
  }
  return 0;
}

}  // namespace

// The list is built on the first call and kept in a static, so the returned span stays valid
// afterwards.
std::span<const KeySpec> TaskDefinitionKeys() {
  static const std::vector<KeySpec> keys = [] {
    std::vector<KeySpec> out;
    for (const KeyEntry& k : kKeys) {
      KeySpec s{"", k.key, KeyKind::Text, k.size};
      switch (k.kind) {
        case Kind::Quoted:
        case Kind::QuotedNl: break;
        case Kind::Int: s.kind = KeyKind::Long, s.limit = 0; break;
        case Kind::Bool: s.kind = KeyKind::Bool, s.limit = 0; break;
        case Kind::Char: s.kind = KeyKind::Char, s.limit = 0; break;
        case Kind::Date: s.limit = kDateRoom; break;
      }
      out.push_back(s);
    }
    return out;
  }();
  return keys;
}

// A nonzero `err` on entry means nothing is read. The closing ')' or '*' is left in the reader for
// the caller.
int ReadTaskDefinition(TDefiniceUlohy& d, TBufFil& f, int& err) {
  if (err) return err;
  f.SkipBlanks();
  std::string key;
  while (!err && f.HasData() && f.Peek() != ')' && f.Peek() != '*') {
    // Long enough for any key a statement reads, so that a foreign key comes back whole.
    int r = f.GetKey(key, 256);
    if (r == 2) r = f.ReportError(Cz("chybná proměnná"));
    if (r) {
      err = r;
      break;
    }
    const KeyEntry* e = nullptr;
    for (const KeyEntry& k : kKeys)
      if (key == k.key) e = &k;
    if (!e) {
      // A key too long to go back into the reader is nobody's key.
      if (key.size() + 1 > 127) {
        SetLibError(Cz("Neznámá proměnná ") + key + "= !");
        err = 1;
        break;
      }
      // With its '=' a key of 126 characters makes 127 and still goes back; one of 127 was refused
      // above. Returning 0 lets the caller try the key itself.
      f.PushBack(key + "=");
      return 0;
    }
    switch (e->kind) {
      case Kind::Quoted: err = f.GetString(d.*(e->text), e->size); break;
      case Kind::QuotedNl: err = f.GetStringN(d.*(e->text), e->size); break;
      case Kind::Int: err = f.GetInt(d.*(e->number)); break;
      case Kind::Bool: err = f.GetBool(d.DtCisObd); break;
      case Kind::Char:
        if (f.HasData()) d.DtPerioda = f.GetChar();
        else err = f.ReportError(Cz("předčasný konec textu"));
        break;
      case Kind::Date: err = ReadDate(d, f, key); break;
    }
    // The loop condition peeks at a single character, so blanks must be gone before it can
    // recognise ')' or '*'.
    f.SkipBlanks();
  }
  return err;
}

}  // namespace qvo::formlib
