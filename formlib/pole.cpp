// The field table and its POLE block.
#include "formlib/pole.h"

#include <algorithm>
#include <cstring>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"
#include "formlib/taskdef.h"

namespace qvo::formlib {

namespace {
constexpr int32_t kTextMax = 5010;  // 5009 characters
// The highest field number. EnsureFields and ChargeFields refuse a larger one before a slot is
// made, and FieldKeys puts it into the key table as the longest number that can stand for a field.
constexpr int64_t kMaxFields = 1000000;
// What a field slot is charged against a read's bound: the slot with room
// for its seldom texts, made or not, so the bound keeps its measure.
constexpr int64_t kSlotCharge = 280;

// The compact form's texts: quoted on one line, \n for CR LF and \\ for one
// backslash, no other escape (older files hold paths there); the variant
// markers may stand as they are.
int GetCompact(TBufFil& f, std::string& dest) {
  return f.GetTextEsc(dest, kTextMax, '"', TBufFil::Escapes::Compact);
}

// A Lumex date reads as the task definition's dates do; one that does not
// convert is 0.
int32_t LumexDate(const std::string& text) { return std::max(0, DateFromPictureText(text, "dd/mm/yyyy")); }

// A long text: the quoted one-line form, or the block form of the library.
int GetLong(TBufFil& f, std::string& dest) {
  if (f.HasData() && f.Peek() == '"') return f.GetText(dest, kTextMax);
  int r = f.GetTextEsc(dest, kTextMax, 1);
  return r;
}

// Reads a key's name, "=" and the blanks around it; 0 or the reported error
// (a character that cannot start a name is reported as an unknown key).
int GetKeyName(TBufFil& f, std::string& name) {
  const int r = f.GetKey(name, 80);
  return r == 2 ? f.ReportError(Cz("neznámá proměnná '") + std::string(1, f.Peek()) + "'") : r;
}

}  // namespace

// Copies one variant's text into out. The text is the default text, then for a variant the start
// marker, its key, the key's end marker and its characters up to the next start marker. An empty
// key takes the default text; a key that is missing gives an empty out, or the default text when
// fallback is set. The result is 1 as soon as out holds capacity - 1 characters, even if the text
// ends just there: with capacity 9, a text of eight characters is copied whole and still gives 1.
int GetVariant(std::string& out, int32_t capacity, const char* text, const std::string& key, bool fallback) {
  out.clear();
  if (capacity <= 0) return 0;
  const char* p = text ? text : "";
  if (!key.empty()) {
    const char* q = p;
    bool found = false;
    for (;;) {
      q = std::strchr(q, kVariantStart);
      if (!q) break;
      ++q;
      std::string k;
      while (*q && *q != kVariantKeyEnd) {
        // Eight characters are enough to see that a key is too long. k stops growing there, and
        // the size test below keeps a longer key from matching by its first part.
        if (k.size() < 8) k.push_back(*q);
        ++q;
      }
      if (*q == kVariantKeyEnd) ++q;
      if (k.size() <= 7 && k == key) {
        found = true;
        p = q;
        break;
      }
    }
    // p still stands at the start of the text here, so going on with fallback copies the default
    // text.
    if (!found && (!fallback || !*p)) return 0;
  }
  while (*p && *p != kVariantStart) {
    if (int32_t(out.size()) >= capacity - 1) return 1;
    out.push_back(*p++);
  }
  return int32_t(out.size()) >= capacity - 1 ? 1 : 0;
}

namespace {
// Where the variant Key's text starts (after its 4) and ends (its closing 3
// or the end); the default text for an empty key. False when it is missing.
bool FindVariant(const std::string& text, const std::string& key, size_t& p, size_t& q) {
  p = 0;
  if (!key.empty()) {
    size_t at = 0;
    for (;;) {
      at = text.find(kVariantStart, at);
      if (at == std::string::npos) return false;
      size_t end = text.find(kVariantKeyEnd, at + 1);
      if (end == std::string::npos) end = text.size();
      const std::string k = text.substr(at + 1, end - at - 1);
      at = std::min(end + 1, text.size());
      if (k.size() <= 7 && k == key) {
        p = at;
        break;
      }
    }
  }
  // p and q enclose the text alone, without its marker and key. With "ab", a start marker, X, a
  // key end and "cd", key X gives p = 5 and q = 7, and the empty key gives 0 and 2.
  q = text.find(kVariantStart, p);
  if (q == std::string::npos) q = text.size();
  return true;
}
}  // namespace

// Sets the text of the variant key, or with append adds to it, with a blank between if there was
// text before: "ab" and "cd" give "ab cd". A variant not found is put at the end with its markers.
// A result of capacity - 1 characters or more is refused with a nonzero code, and text is then
// left as it was.
int PutVariant(std::string& text, int32_t capacity, const std::string& newText, const std::string& key, bool append) {
  const size_t room = size_t(std::max(capacity - 1, 0));
  size_t p = 0, q = 0;
  if (!FindVariant(text, key, p, q)) {
    std::string r = text + kVariantStart + key + kVariantKeyEnd + newText;
    if (r.size() >= room) return 2;
    text = std::move(r);
    return 0;
  }
  std::string head = append ? text.substr(0, q) + (p < q ? " " : "") : text.substr(0, p);
  head += newText;
  // 3 says that the text is too long already up to the end of newText, 4 that the variants behind
  // it no longer fit.
  if (head.size() >= room) return 3;
  head += text.substr(q);
  if (head.size() >= room) return 4;
  text = std::move(head);
  return 0;
}

// Cuts source at its start markers and appends the pieces, one by one, to the variant of the same
// key in target; the piece before the first marker has the empty key and goes to the default text.
// The work is done on a copy, so an error halfway leaves target untouched.
int MergeVariants(std::string& target, int32_t capacity, const std::string& source) {
  if (source.empty()) return 0;
  std::string work = target;
  size_t at = 0;
  std::string key;
  for (bool first = true; at <= source.size(); first = false) {
    if (!first) {
      // A piece of a variant: 3, its key, 4, its text.
      size_t end = source.find(kVariantKeyEnd, at + 1);
      if (end == std::string::npos) end = source.size();
      key = source.substr(at + 1, end - at - 1);
      at = std::min(end + 1, source.size());
    }
    size_t next = source.find(kVariantStart, at);
    if (next == std::string::npos) next = source.size();
    // The bound is for one piece, not for the whole source; the length of the merged text is
    // checked by PutVariant.
    if (next - at > 5000) {
      SetLibError(Cz("příliš dlouhý řetězec"));
      return 1;
    }
    if (int r = PutVariant(work, capacity, source.substr(at, next - at), key, true)) return r;
    if (next >= source.size()) break;
    at = next;
  }
  target = std::move(work);
  return 0;
}

// The keys of the POLE block: the note list and the list of checked-field
// names before its "*", then the fields, each by its number and its keys up
// to its "*" (the keys stand under field 1; the largest number a field may
// have stands alone, empty). A text's limit is its room.
std::span<const KeySpec> FieldKeys() {
  static const std::string largest = std::to_string(kMaxFields);
  static const char* const field = "1";
  // The span handed out looks into this array, so the array must outlive the call. ReadBolSkuB
  // takes its upper limit from here, so a changed number changes what the reader accepts.
  static const KeySpec keys[] = {
      {"", "Pozn", KeyKind::Block, 0},
      {"Pozn", "Text", KeyKind::Text, kTextMax},
      {"", "BolSkuB", KeyKind::Count, 10000},
      {"BolSkuB", "Nazev", KeyKind::Text, 9},
      {"BolSkuB", "Rezim", KeyKind::Long, 0},
      {"", largest.c_str(), KeyKind::Block, 0, nullptr, 0, "\r\n*"},
      {"", field, KeyKind::Block, 0},
      {field, "Link", KeyKind::Long, 0},
      {field, "Styl", KeyKind::Text, 17},
      {field, "Format", KeyKind::Text, 51},
      {field, "VipTep", KeyKind::Text, 31},
      {field, "EpRoVip", KeyKind::Text, 256},
      {field, "BolSku", KeyKind::Text, 9},
      {field, "Text", KeyKind::Text, kTextMax},
      // Five notes at most, but the same text again is the same note.
      {field, "Pozn", KeyKind::Text, kTextMax},
      {field, "Vysv", KeyKind::Text, kTextMax},
      {field, "Spec", KeyKind::Text, kTextMax},
      {field, "Poz1", KeyKind::Other, 0, nullptr, 0, "1,1,1,1,1"},
      {field, "CharP", KeyKind::Block, 0},
      {"CharP", "Jmeno", KeyKind::Text, 21},
      {"CharP", "Typ", KeyKind::Text, 2},
      {"CharP", "Delka", KeyKind::Word, 0},
      {"CharP", "FontH", KeyKind::Word, 0},
      {"CharP", "PlSlp", KeyKind::Word, 0},
      {"CharP", "PlOdd", KeyKind::Word, 0},
      {"CharP", "InMsk", KeyKind::Text, 41},
      {"CharP", "Person", KeyKind::Bool, 0},
      {"CharP", "MultLn", KeyKind::Bool, 0},
      {"CharP", "RdOnly", KeyKind::Bool, 0},
      {"CharP", "JmCis", KeyKind::Text, 21},
      {field, "Deleni", KeyKind::Other, 0, nullptr, 0,
       "255,255,\"xxxxxxxxxxxxxxxxxxxx\",255,1,\"xxxxxxxxxxxxxxxxxxxx\",\"xxxxxxxxxxxxxxxx\""},
      {field, "Podb", KeyKind::Long, 0},
      {field, "Lumex", KeyKind::Other, 0, nullptr, 0, "2147483647,\"31/12/9999\""},
      {field, "LumexI", KeyKind::Block, 0},
      {"LumexI", "IPO", KeyKind::Long, 0},
      {"LumexI", "IKP", KeyKind::Long, 0},
      {"LumexI", "Date", KeyKind::Text, kTextMax},
      {"LumexI", "Kody", KeyKind::Other, 0, nullptr, 0,
       "\"xxxxxxxxxxxxxxx\",\"xxxxxxxxxxxxxxx\",\"xxxxxxxxxxxxxxx\",\"xxxxxxxxxxxxxxx\""},
  };
  return keys;
}

int TVykPole::Init() {
  ClearLibError();
  // Offset 0 of the pool is an empty string, and a text slot of 0 means no text. SetPooled relies
  // on this when it compares with the present text and when it stores an empty one.
  pool.assign(1, '\0');
  chars.clear();
  fields.clear();
  notes.clear();
  lumex.clear();
  bolSkuB.clear();
  noteCounter = 0;
  slotHigh = 0;
  marksClear = true;
  return 0;
}

void TVykPole::Empty() { Init(); }

// Grows the table to n slots and does not shrink it; an n within the present size is a success
// with nothing done. Returns 4 for a number above kMaxFields or when the room is refused. With 10
// slots, n = 25 is charged for 15.
int TVykPole::EnsureFields(int64_t n) {
  if (n <= int64_t(fields.size())) return 0;
  if (n > kMaxFields) {
    SetLibError(Cz("chybný parametr"));
    return 4;
  }
  // Slots made while a form is read count against its bound.
  if (!TakeReadBudget(n - int64_t(fields.size()), kSlotCharge - int64_t(sizeof(TPoleItem)))) return 4;
  return GrowCharged(fields, n) ? 0 : 4;
}

// The form for reading from a file: the slots are charged first and made after that, so a refused
// number leaves the table at its old size.
int TVykPole::EnsureFields(int64_t n, TBufFil& f) {
  int64_t named = int64_t(fields.size());
  if (int r = ChargeFields(n, named, f)) return r;
  MakeFields(named);
  return 0;
}

// Charges the slots between named and n without making them, and moves named up to n once they are
// paid for. The count is kept by the caller, so several numbers can be charged before the slots
// are made, and a number at or below named costs nothing.
int TVykPole::ChargeFields(int64_t n, int64_t& named, TBufFil& f) {
  if (n <= named) return 0;
  if (n > kMaxFields) {
    SetLibError(Cz("chybný parametr"));
    return 4;
  }
  if (!f.TakeFieldRoom(n - named)) return 1;
  if (!TakeReadBudget(n - named, kSlotCharge)) return f.ReportError(LibError());
  named = n;
  return 0;
}

// Adds a text with its closing zero to the pool and returns its offset. A text with a zero inside
// is cut there. Slots hold offsets and not pointers because the pool may move when it grows; for
// the same reason a pointer into it should not be kept over an Append.
uint32_t TVykPole::Append(const std::string& text) {
  uint32_t at = uint32_t(pool.size());
  pool.append(text.data(), std::strlen(text.c_str()));
  pool.push_back('\0');
  return at;
}

// An unchanged text is not stored again. A changed one goes to the end of the pool and the old
// characters stay where they are, so other slots with the old offset still read the old text.
int TVykPole::SetPooled(uint32_t& slot, const std::string& text) {
  if (std::strcmp(PoolText(slot), text.c_str()) == 0) return 0;
  slot = text.empty() ? 0 : Append(text);
  return 0;
}

int TVykPole::SetText(int32_t field, const std::string& text) { return SetPooled(Field(field).Text, text); }
int TVykPole::SetVysv(int32_t field, const std::string& text) { return SetPooled(Field(field).Vysv, text); }
int TVykPole::SetSpec(int32_t field, const std::string& text) { return SetPooled(Field(field).Spec, text); }

// The field keeps the record's place counted from 1, so that 0 can mean no record. The size after
// the append is that place: the first record gets 1 and is read back as chars[0]. A field that had
// a record is turned to the new one.
int TVykPole::AddCharP(int32_t field, const TCharPole& record) {
  if (!AppendCharged(chars, record)) return 4;
  Field(field).CharP = uint32_t(chars.size());
  return 0;
}

const TCharPole* TVykPole::GetCharP(int32_t field) const {
  uint32_t c = Field(field).CharP;
  return c == 0 || c > chars.size() ? nullptr : &chars[c - 1];
}
TCharPole* TVykPole::GetCharP(int32_t field) {
  uint32_t c = Field(field).CharP;
  return c == 0 || c > chars.size() ? nullptr : &chars[c - 1];
}

TLumexItem* TVykPole::GetLumex(int32_t field) {
  uint32_t l = Field(field).Lumex;
  return l == 0 || l > lumex.size() ? nullptr : &lumex[l - 1];
}

// Returns the field's entry, making an empty one when it has none; null means that the room was
// refused. The table may move when an entry is added, so the pointer should not be kept over a
// call for another field.
TLumexItem* TVykPole::ProvideLumex(int32_t field) {
  if (TLumexItem* l = GetLumex(field)) return l;
  if (!AppendCharged(lumex, TLumexItem())) return nullptr;
  Field(field).Lumex = uint32_t(lumex.size());
  return &lumex.back();
}

// marksClear remembers that the marks are 0 already, which saves the walk when they are cleared
// again. Code that sets a Mark itself has to reset the flag, or the next ClearMarks(0) would leave
// that mark standing.
void TVykPole::ClearMarks(uint8_t value) {
  if (value == 0 && marksClear) return;
  for (auto& f : fields) f.Mark = value;
  marksClear = value == 0;
}
void TVykPole::ClearMarks2(uint8_t value) {
  for (auto& f : fields) f.Mark2 = value;
}

// WritePole leaves out a field for which this is true, so whatever WriteField can write must be
// asked for here; a part missing from the test would be lost in a field that has nothing else. The
// first note slot is enough because the slots are filled from the front.
bool TVykPole::IsFieldEmpty(int32_t n) const {
  const TPoleItem& f = Field(n);
  return f.Link == 0 && !*GetText(n) && !*GetVysv(n) && !*GetSpec(n) && f.Pozn[0] == 0 && !GetCharP(n) &&
         f.Lumex == 0 && (!f.Kontr || f.Kontr->Empty()) && (!f.Deleni || f.Deleni->count == 0) && f.Styl().empty() &&
         f.Format().empty() && f.VipTep().empty() && f.EpRoVip().empty() && f.BolSku().empty() && f.Podb == 0;
}

// Looks through the field texts and the note list, hidden notes included. Vysv and Spec are not
// searched.
bool TVykPole::FindText(const std::string& pattern, bool wholeWord, bool caseSensitive) const {
  for (int32_t i = 1; i <= FieldCount(); ++i)
    if (FindWord(pattern, wholeWord, caseSensitive, GetText(i), 0) >= 0) return true;
  for (int32_t i = 1; i <= NoteCount(); ++i)
    if (FindWord(pattern, wholeWord, caseSensitive, GetNoteText(i), 0) >= 0) return true;
  return false;
}

// Compares notes by their text and not by their place in the list, so fields of two tables can be
// equal although their notes stand at different places. Link, Format, VipTep, EpRoVip, BolSku,
// Kontr, Deleni and Podb do not take part.
bool TVykPole::FieldsEqual(const TVykPole& a, int32_t i, const TVykPole& b, int32_t j) {
  if (std::strcmp(a.GetText(i), b.GetText(j)) != 0) return false;
  for (int k = 1; k <= 5; ++k)
    if (std::strcmp(a.GetFieldNote(i, k), b.GetFieldNote(j, k)) != 0) return false;
  if (std::strcmp(a.GetVysv(i), b.GetVysv(j)) != 0 || std::strcmp(a.GetSpec(i), b.GetSpec(j)) != 0) return false;
  const TCharPole *ca = a.GetCharP(i), *cb = b.GetCharP(j);
  if (bool(ca) != bool(cb) || (ca && !(*ca == *cb))) return false;
  if (a.Field(i).Styl() != b.Field(j).Styl()) return false;
  const TLumexItem* la = a.Field(i).Lumex ? &a.lumex[a.Field(i).Lumex - 1] : nullptr;
  const TLumexItem* lb = b.Field(j).Lumex ? &b.lumex[b.Field(j).Lumex - 1] : nullptr;
  if (!la && !lb) return true;
  return la && lb && *la == *lb;
}

int TVykPole::ReportFieldDifference(const TVykPole& a, int32_t i, const TVykPole& b, int32_t j, TBufFil& w) {
  int err = 0;
  auto pair = [&](const std::string& what, const std::string& x, const std::string& y) {
    w.PutLine(what + ": A = '" + x + "', B = '" + y + "'", err);
  };
  if (std::strcmp(a.GetText(i), b.GetText(j)) != 0) pair("text pole", a.GetText(i), b.GetText(j));
  // The message counts the slots from 0, GetFieldNote from 1.
  for (int s = 0; s < 5; ++s)
    if (std::strcmp(a.GetFieldNote(i, s + 1), b.GetFieldNote(j, s + 1)) != 0)
      pair(Cz("poznámka ") + std::to_string(s) + Cz(" k poli"), a.GetFieldNote(i, s + 1), b.GetFieldNote(j, s + 1));
  if (std::strcmp(a.GetVysv(i), b.GetVysv(j)) != 0) pair(Cz("vysvětlivka k poli"), a.GetVysv(i), b.GetVysv(j));
  if (std::strcmp(a.GetSpec(i), b.GetSpec(j)) != 0) pair("spec.info k poli", a.GetSpec(i), b.GetSpec(j));
  const TCharPole *ca = a.GetCharP(i), *cb = b.GetCharP(j);
  if (ca && !cb) w.PutLine(Cz("A má datovou charakteristiku, B ji nemá"), err);
  else if (!ca && cb) w.PutLine(Cz("A nemá datovou charakteristiku, B ji má"), err);
  else if (ca && cb) pair(Cz("datová char.k poli"), ca->TextForm(), cb->TextForm());
  if (a.Field(i).Styl() != b.Field(j).Styl())
    w.PutLine("styl pole: A = " + a.Field(i).Styl() + ", B = " + b.Field(j).Styl(), err);
  const uint32_t la = a.Field(i).Lumex, lb = b.Field(j).Lumex;
  if (la && !lb) w.PutLine(Cz("A má položku LUMEX, B ji nemá"), err);
  else if (!la && lb) w.PutLine(Cz("A nemá položku LUMEX, B ji má"), err);
  else if (la && lb && la <= a.lumex.size() && lb <= b.lumex.size()) {
    const TLumexItem &x = a.lumex[la - 1], &y = b.lumex[lb - 1];
    if (x.IPO != y.IPO)
      w.PutLine("IPO k poli: A = " + std::to_string(x.IPO) + ", B = " + std::to_string(y.IPO), err);
    if (x.IKP != y.IKP)
      w.PutLine("IKP k poli: A = " + std::to_string(x.IKP) + ", B = " + std::to_string(y.IKP), err);
  }
  return err;
}

void TVykPole::RegisterFieldStyles() const {
  if (!Painter) return;
  for (const auto& f : fields)
    if (!f.Styl().empty()) Painter->MarkStyleUsed(f.Styl());
}

// --- Notes ---------------------------------------------------------------------------------

int TVykPole::AddNote(int32_t field, const std::string& text) {
  TPoleItem& f = Field(field);
  int slot = 0;
  // Looks for a free slot and for the same text on one walk. The text is compared before the full
  // slots are refused, so a field with five notes still accepts one of them again. A slot read
  // from Poz1 may name a note that is not in the list yet; the size test passes over it.
  for (; slot < 5 && f.Pozn[slot] != 0; ++slot)
    if (f.Pozn[slot] <= notes.size() && text == GetNoteText(int32_t(f.Pozn[slot]))) return 0;
  if (slot == 5) return 1;
  TPoznItem n;
  // Room is asked for before the text is stored, so a refused note leaves neither a list entry nor
  // characters in the pool.
  if (!ChargeEntries(notes, 1)) return 4;
  n.Text = Append(text);
  notes.push_back(n);
  Field(field).Pozn[slot] = uint32_t(notes.size());
  return 0;
}

// Adds a note to the list without tying it to a field. Its place, counted from 1, is what a Poz1
// key names. An entry with a nonzero ListValue is passed over by NotesText and DrawNoteList.
int TVykPole::AddListNote(const std::string& text, int32_t value) {
  TPoznItem n;
  if (!ChargeEntries(notes, 1)) return 4;
  n.Text = Append(text);
  n.ListValue = value;
  notes.push_back(n);
  return 0;
}

// k runs from 0 to 4 here, while GetFieldNote takes 1 to 5. The text belongs to the note in the
// list, so other fields whose slots name that note show the new text as well.
int TVykPole::SetNoteText(int32_t field, int k, const std::string& text) {
  if (k < 0 || k > 4) return 1;
  uint32_t n = Field(field).Pozn[k];
  if (n == 0 || n > notes.size()) return 1;
  notes[n - 1].Text = Append(text);
  return 0;
}

const char* TVykPole::GetFieldNote(int32_t field, int k) const {
  if (k < 1 || k > 5) return "";
  uint32_t n = Field(field).Pozn[k - 1];
  return n == 0 || n > notes.size() ? "" : GetNoteText(int32_t(n));
}

// Forgets the given numbers but not FixedNumber; the next numbering starts at 1 again.
void TVykPole::ResetNoteNumbers() {
  for (auto& n : notes) n.Number = 0;
  noteCounter = 0;
}

void TVykPole::SortNotes() {
  if (notes.empty()) return;
  bool ordered = true;
  for (size_t i = 0; i < notes.size(); ++i) {
    // A note that got its number on display keeps it; the others get the next ones in list order.
    // With noteCounter at 2, the numbers 2, 0, 1 become 2, 3, 1.
    if (notes[i].Number == 0) notes[i].Number = ++noteCounter;
    notes[i].OldPos = uint32_t(i + 1);
    // Equal numbers count as out of order too, so that they get as far as the check for duplicates
    // below.
    if (i > 0 && notes[i].Number <= notes[i - 1].Number) ordered = false;
  }
  // Numbers rising along the list and every slot naming a note of it: no
  // note moves and no slot changes, so the fields are not walked.
  if (ordered && slotHigh <= notes.size()) return;
  std::vector<TPoznItem> sorted = notes;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TPoznItem& a, const TPoznItem& b) { return a.Number < b.Number; });
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].Number == sorted[i - 1].Number) FatalError(332);
  // Maps a note's old place to its new one, both from 1, since the slots of the fields hold
  // places. For the numbers 3, 1, 2 the second note moves to the front: newPos[1] = 3, newPos[2] =
  // 1, newPos[3] = 2. Without this step the fields would point to other notes after the sort.
  std::vector<uint32_t> newPos(notes.size() + 1, 0);
  for (size_t i = 0; i < sorted.size(); ++i) newPos[sorted[i].OldPos] = uint32_t(i + 1);
  for (auto& f : fields)
    for (uint32_t& p : f.Pozn)
      if (p != 0) {
        if (p > notes.size()) FatalError(333);
        p = newPos[p];
      }
  notes = std::move(sorted);
}

// Link decides what is shown: 0 the text of the variant as it stands, kLinkExpand the same text
// with its variable references replaced, another value the variable of that number. Without a
// Painter a variable is shown as its number between @ signs, so Link 12 gives "@12@". At most
// capacity - 1 characters are returned.
void TVykPole::DisplayText(std::string& out, int32_t capacity, int32_t field, const std::string& key,
                           bool fallback) const {
  out.clear();
  if (capacity <= 0) return;
  const size_t room = size_t(capacity - 1);
  auto variable = [&](const std::string& number) {
    return Painter ? Painter->VariableText(number, 1024) : "@" + number + "@";
  };
  const int32_t link = Field(field).Link;
  if (link == 0 || link == kLinkExpand) {
    std::string t;
    GetTextVariant(t, 5001, field, key, fallback);
    if (link == 0) {
      out = std::move(t);
    } else {
      // A reference moves i on through TakeVariableRef, another character by one. The walk ends
      // once out is full, but the last value put in may reach past room, which the resize at the
      // end cuts off.
      for (int32_t i = 0; size_t(i) < t.size() && out.size() < room;) {
        if (TVykKresli::IsVariableRef(t, i)) out += variable(TVykKresli::TakeVariableRef(t, i, 1024));
        else out.push_back(t[size_t(i++)]);
      }
    }
  } else {
    // The lookup reads the number as a 16-bit value: a larger Link would
    // wrap round onto a low variable, so it names none.
    const std::string number = std::to_string(link);
    // Link 70000 is shown as "@70000@"; cut to 16 bits it would have named variable 4464.
    out = link > 0 && link <= 65535 ? variable(number) : "@" + number + "@";
  }
  if (out.size() > room) out.resize(room);
}

// Puts the numbers of the field's notes into its text. They fill the "[]" places from left to
// right, and those left over follow at the end: "a[] b" with the notes 4 and 7 becomes "a[4] b
// [7]". With assign, a note without a number gets the next one, so numbers follow the order in
// which fields are shown.
std::string TVykPole::DisplayTextWithNotes(int32_t field, bool assign, const std::string& key, bool fallback) {
  std::string out;
  DisplayText(out, 5100, field, key, fallback);
  bool search = true;
  const TPoleItem& f = Field(field);
  for (int k = 0; k < 5 && f.Pozn[k] != 0; ++k) {
    uint32_t ni = f.Pozn[k];
    if (ni > notes.size()) break;
    TPoznItem& n = notes[ni - 1];
    std::string t;
    GetVariant(t, kTextMax, PoolText(n.Text), key, false);
    // A note that lacks this variant is judged by its default text.
    if (t.empty() && !key.empty()) GetVariant(t, kTextMax, PoolText(n.Text), "", false);
    // A blank note is passed over before the numbering, so it uses up no number and shows no mark.
    if (t.find_first_not_of(' ') == std::string::npos) continue;
    if (assign && n.Number == 0) n.Number = ++noteCounter;
    // FixedNumber, where set, goes before the running number, here as in the note lists.
    uint32_t shown = n.FixedNumber ? n.FixedNumber : n.Number;
    if (search) {
      size_t at = out.find("[]");
      if (at != std::string::npos) {
        out.insert(at + 1, std::to_string(shown));
        continue;
      }
      // Once no "[]" is left, the later notes go straight to the end of the text.
      search = false;
    }
    // DisplayText keeps its part below 5100 characters; the marks may go past that, and no more
    // are added from 5160 on.
    if (out.size() < 5100 + 60) out += " [" + std::to_string(shown) + "]";
  }
  return out;
}

std::string TVykPole::NotesText() {
  // Sorting also numbers the notes that have none yet, so no line starts with [0].
  SortNotes();
  std::string out;
  for (const auto& n : notes) {
    if (n.Hidden || n.ListValue) continue;
    std::string line = "[" + std::to_string(n.FixedNumber ? n.FixedNumber : n.Number) + "] " + PoolText(n.Text) + "\r\n";
    // The list has room for 65520 bytes: notes that would not fit are left out.
    if (out.size() + line.size() > 65520) break;
    out += line;
  }
  return out;
}

// Measures or draws the notes from y downwards. y moves by the height of the notes taken and count
// returns how many they were, so a list can go on in another place by passing skip. Hidden notes
// and those with a ListValue do not count towards skip or maxCount.
void TVykPole::DrawNoteList(float& y, float width, bool measureOnly, float maxHeight, int32_t skip,
                            int32_t maxCount, int32_t& count, const std::string& key, bool fallback, int filter) {
  count = 0;
  if (notes.empty() || !Painter) return;
  SortNotes();
  float used = 0;
  for (auto& n : notes) {
    if (n.Hidden || n.ListValue) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    // A negative maxCount works as no limit. Notes dropped below, by the filter or as blank, have
    // used up one of maxCount all the same, but are not in count.
    if (maxCount == 0) break;
    --maxCount;
    // Filter 1 leaves out the notes of Kind 1 and filter 2 those of Kind 0; with another value
    // both are taken.
    if ((filter == 1 && n.Kind == 1) || (filter == 2 && n.Kind == 0)) continue;
    std::string t;
    GetVariant(t, kTextMax, PoolText(n.Text), key, fallback);
    if (t.empty() && !key.empty()) GetVariant(t, kTextMax, PoolText(n.Text), "", false);
    if (t.find_first_not_of(' ') == std::string::npos) continue;
    std::string line = "[" + std::to_string(n.FixedNumber ? n.FixedNumber : n.Number) + "] " + t;
    // The closing zero is made part of the buffer, and the lengths given to the Painter are one
    // less so that it is not counted as text.
    line.push_back('\0');
    FontState st;
    Painter->InitFontState(st);
    float h = Painter->TextHeight(st, line.data(), int32_t(line.size() - 1), width);
    if (!measureOnly) {
      const float x0 = Painter->offsetX + Painter->shiftX, y0 = y + Painter->offsetY + Painter->shiftY;
      // Drawing the box may change the Painter's current font; the caller's font is set again
      // afterwards, unless there was none (a negative index).
      int32_t font = Painter->currentFont;
      Painter->DrawTextBox(line.data(), int32_t(line.size() - 1), 0, x0, y0, x0 + width, y0 + h + 1.0f, true, 0);
      if (font >= 0) Painter->FontByIndex(font);
    }
    if (used + h > maxHeight) break;
    y += h;
    used += h;
    ++count;
  }
}

// --- Reading -----------------------------------------------------------------------------

int TVykPole::ReadNoteList(TBufFil& f, int& err) {
  if (err) return err;
  std::string name, text;
  f.SkipBlanks();
  // The list ends at its "*" or with the data. The order of the Text keys gives the notes their
  // places, which Poz1 of the fields refers to.
  while (f.HasData() && f.Peek() != '*') {
    int r = GetKeyName(f, name);
    if (r) return err = r;
    if (name != "Text") return err = f.ReportError(Cz("neznámá proměnná '") + name + "'");
    if ((r = GetLong(f, text))) return err = r;
    int32_t value = 0;
    // A number after the text is the note's ListValue: Text="abc",3 stores 3, and without the
    // comma it is 0.
    if (f.HasData() && f.Peek() == ',') {
      f.GetChar();
      if ((r = f.GetInt(value))) return err = r;
    }
    if (AddListNote(text, value)) return err = f.ReportError(LibError());
    f.SkipBlanks();
  }
  if (f.HasData()) f.GetChar();
  f.SkipBlanks();
  return 0;
}

int TVykPole::ReadBolSkuB(TBufFil& f, int& err) {
  if (err) return err;
  f.SkipBlanks();
  int32_t count = 0;
  int r = f.GetInt(count);
  if (r) return err = r;
  // The count is checked before the entries are made, so a wrong number in the file cannot ask for
  // a huge table. As many blocks as it says must follow, each with its own "*".
  if (count < 0 || count > KeyLimit(FieldKeys(), "", "BolSkuB")) return err = f.ReportError(Cz("chybný parametr"));
  if (!AssignCharged(bolSkuB, count)) return err = f.ReportError(LibError());
  std::string name;
  for (auto& item : bolSkuB) {
    f.SkipBlanks();
    while (f.HasData() && f.Peek() != '*') {
      if ((r = GetKeyName(f, name))) return err = r;
      if (name == "Nazev") r = f.GetString(item.Nazev, 9);
      else if (name == "Rezim") r = f.GetInt(item.Rezim);
      else r = f.ReportError(Cz("neznámá proměnná '") + name + "'");
      if (r) return err = r;
      f.SkipBlanks();
    }
    if ((r = f.EndBlock())) return err = r;
  }
  return 0;
}

int TVykPole::ReadDeleni(TBufFil& f, TDeleni& d, int& err) {
  if (err) return err;
  // The parts at the end may be missing, and then keep the defaults set here.
  d = TDeleni();
  int r = f.GetByte(d.count);
  if (!r) r = f.Expect(",");
  if (!r) r = f.GetByte(d.lineWidth);
  if (!r) r = f.Expect(",");
  if (!r) r = f.GetString(d.lineType, 21);
  // After the first three values may come the height, then maskMode, then mask and maskStyle. The
  // last two belong together: where there is a mask, a comma and the style must follow.
  if (!r && f.HasData() && f.Peek() == ',') {
    f.GetChar();
    r = f.GetByte(d.height);
    if (!r && f.HasData() && f.Peek() == ',') {
      f.GetChar();
      r = f.GetBool(d.maskMode);
      if (!r && f.HasData() && f.Peek() == ',') {
        f.GetChar();
        r = f.GetString(d.mask, 21);
        if (!r) r = f.Expect(",");
        if (!r) r = f.GetString(d.maskStyle, 17);
      }
    }
  }
  return err = r;
}

int TVykPole::ReadField(TBufFil& f, int32_t n, int& err) {
  if (err) return err;
  // WriteField writes no key for a field without Deleni or Podb, so a missing key has to mean
  // none. Other parts keep what the slot held until their own key is read.
  Field(n).Deleni.reset();
  Field(n).Podb = 0;
  f.SkipBlanks();
  int r = 0;
  std::string text;
  // A field has two forms. The one on a single line starts with a quote or "/Link=", holds the
  // text, a note and Spec with commas between, and has no "*" at its end; otherwise keys follow up
  // to a "*".
  if (f.HasData() && (f.Peek() == '/' || f.Peek() == '"')) {
    if (f.Peek() == '/') {
      if ((r = f.Expect("/Link="))) return err = r;
      if ((r = f.GetInt(Field(n).Link))) return err = r;
      if ((r = f.Expect("/"))) return err = r;
    }
    if ((r = GetCompact(f, text))) return err = r;
    SetText(n, text);
    if (f.HasData() && f.Peek() == ',') {
      f.GetChar();
      // Two commas in a row mean no note: "Name",,"x" sets the text and Spec alone.
      if (!(f.HasData() && f.Peek() == ',')) {
        if ((r = GetCompact(f, text))) return err = r;
        if (int a = AddNote(n, text)) return err = f.ReportError(a == 1 ? Cz("příliš mnoho poznámek pole") : LibError());
      }
    }
    if (f.HasData() && f.Peek() == ',') {
      f.GetChar();
      if ((r = GetCompact(f, text))) return err = r;
      SetSpec(n, text);
    }
    f.SkipBlanks();
    return 0;
  }
  std::string name;
  while (f.HasData() && f.Peek() != '*') {
    if ((r = GetKeyName(f, name))) return err = r;
    TPoleItem& fi = Field(n);
    if (name == "Link") r = f.GetInt(fi.Link);
    else if (name == "Styl") r = f.GetString(fi.MakeExtra().Styl, 17);
    else if (name == "Format") r = f.GetString(fi.MakeExtra().Format, 51);
    else if (name == "VipTep") r = f.GetString(fi.MakeExtra().VipTep, 31);
    else if (name == "EpRoVip") r = f.GetString(fi.MakeExtra().EpRoVip, 256);
    else if (name == "BolSku") r = f.GetString(fi.MakeExtra().BolSku, 9);
    else if (name == "Text" || name == "Pozn" || name == "Vysv" || name == "Spec") {
      r = GetLong(f, text);
      if (!r) {
        if (name == "Text") SetText(n, text);
        else if (name == "Vysv") SetVysv(n, text);
        else if (name == "Spec") SetSpec(n, text);
        else if (int a = AddNote(n, text))
          return err = f.ReportError(a == 1 ? Cz("příliš mnoho poznámek pole") : LibError());
      }
    } else if (name == "Poz1") {
      // The slots from the first on; more than five, or a note the list
      // does not hold, would break the numbering: refused.
      int slot = 0;
      for (;;) {
        int32_t v = 0;
        if ((r = f.GetInt(v))) break;
        if (slot >= 5) {
          r = f.ReportError(Cz("příliš mnoho poznámek pole"));
          break;
        }
        // Whether the note exists is asked once the whole text is read:
        // the note list may stand after the field (CheckNoteSlots).
        if (v < 1) {
          r = f.ReportError(Cz("neexistující poznámka ") + std::to_string(v));
          break;
        }
        Field(n).Pozn[slot++] = uint32_t(v);
        // slotHigh is raised with the slots, so that CheckNoteSlots and SortNotes can tell without
        // a walk whether a slot may point past the list.
        slotHigh = std::max(slotHigh, uint32_t(v));
        if (!(f.HasData() && f.Peek() == ',')) break;
        f.GetChar();
      }
      // The list gives all the slots: none of an earlier list stays behind.
      for (int i = slot; !r && i < 5; ++i) Field(n).Pozn[size_t(i)] = 0;
    } else if (name == "CharP") {
      TCharPole c;
      int e = 0;
      r = c.Read(f, e);
      // An empty characteristic is none (it is not written either).
      if (!r && !c.Empty() && AddCharP(n, c)) r = f.ReportError(LibError());
    } else if (name == "Kontr") {
      // Read into a new object and put into the field when that went well. After an error the
      // field keeps the object it had, and a copy of the table that shares the old one does not
      // see the change.
      auto k = std::make_shared<TKontrItem>();
      int e = 0;
      r = k->Read(f, e);
      if (!r) Field(n).Kontr = k;
    } else if (name == "Deleni") {
      auto d = std::make_shared<TDeleni>();
      int e = 0;
      r = ReadDeleni(f, *d, e);
      if (!r) Field(n).Deleni = d;
    } else if (name == "Podb") {
      // Any number but 0 sets the flag; WriteField writes it as 1.
      int32_t v = 0;
      r = f.GetInt(v);
      Field(n).Podb = v != 0;
    } else if (name == "Lumex") {
      // The short form, IKP and a date. The entry is emptied first, so IPO and Kody from an
      // earlier key do not stay. WriteField writes such an entry as a LumexI block.
      int32_t ikp = 0;
      std::string date;
      r = f.GetInt(ikp);
      if (!r) r = f.Expect(",");
      if (!r) r = f.GetString(date, kTextMax);
      TLumexItem* l = r ? nullptr : ProvideLumex(n);
      if (!r && !l) r = f.ReportError(LibError());
      if (l) {
        *l = TLumexItem();
        l->IKP = ikp;
        l->Date = LumexDate(date);
      }
    } else if (name == "LumexI") {
      // The block form starts from an empty entry as well, so a key left out of the block stands
      // for its default.
      TLumexItem* l = ProvideLumex(n);
      if (!l) return err = f.ReportError(LibError());
      *l = TLumexItem();
      f.SkipBlanks();
      std::string sub, date;
      while (!r && f.HasData() && f.Peek() != '*') {
        if ((r = GetKeyName(f, sub))) break;
        l = GetLumex(n);
        if (sub == "IPO") r = f.GetInt(l->IPO);
        else if (sub == "IKP") r = f.GetInt(l->IKP);
        else if (sub == "Date") {
          r = f.GetString(date, kTextMax);
          if (!r) l->Date = LumexDate(date);
        } else if (sub == "Kody") {
          // The four codes are not optional: a missing comma or string is an error.
          for (int i = 0; i < 4 && !r; ++i) {
            if (i) r = f.Expect(",");
            if (!r) r = f.GetString(l->Kody[i], 16);
          }
        } else
          r = f.ReportError(Cz("neznámá proměnná '") + sub + "'");
        f.SkipBlanks();
      }
      // The block needs its "*". Without it the end of the data is reported here, before the
      // field's own end is looked for.
      if (!r) {
        if (!f.HasData()) r = f.ReportError(Cz("předčasný konec textu"));
        else f.GetChar();
      }
    } else
      r = f.ReportError(Cz("neznámá proměnná '") + name + "'");
    if (r) return err = r;
    f.SkipBlanks();
  }
  if ((r = f.EndBlock())) return err = r;
  return 0;
}

int TVykPole::ReadPole(TBufFil& f, int& err) {
  if (err) return err;
  f.SkipBlanks();
  int r = 0;
  std::string name;
  // The head with the note list and BolSkuB may be missing, in which case the block starts with a
  // field number. A minus sign counts as a number too, so that -3 is reported below as a wrong
  // field number and not as an unknown key.
  if (f.HasData() && !(f.Peek() >= '0' && f.Peek() <= '9') && f.Peek() != '*' && f.Peek() != '-') {
    while (f.HasData() && f.Peek() != '*') {
      if ((r = GetKeyName(f, name))) return err = r;
      if (name == "Pozn") r = ReadNoteList(f, err);
      else if (name == "BolSkuB") r = ReadBolSkuB(f, err);
      else r = f.ReportError(Cz("neznámá proměnná '") + name + "'");
      if (r) return err = r;
      f.SkipBlanks();
    }
    if (f.HasData()) f.GetChar();
    f.SkipBlanks();
  }
  // A ")" also ends the fields; unlike the "*" it is left in the input for the caller.
  while (f.HasData() && f.Peek() != '*' && f.Peek() != ')') {
    int32_t n = 0;
    if ((r = f.GetInt(n))) return err = r;
    // A number below 1 names no field.
    if (n < 1) return err = f.ReportError(Cz("chybné číslo pole ") + std::to_string(n));
    f.SkipBlanks();
    if ((r = f.Expect("="))) return err = r;
    // The slot must exist before ReadField uses it. Numbers may come in any order and with gaps:
    // 5= in an empty table makes the slots 1 to 5, of which 1 to 4 stay empty unless they follow.
    if ((r = EnsureFields(n, f))) return err = r;
    if ((r = ReadField(f, n, err))) return err = r;
    f.SkipBlanks();
  }
  if (f.HasData() && f.Peek() == '*') f.GetChar();
  f.SkipBlanks();
  // A library error set on the way without a return code still makes the reading fail. An error
  // left from earlier work would do so as well, so it has to be cleared before the call, as Init
  // does.
  return err ? err : (LibError().empty() ? 0 : 1);
}

void TVykPole::RenameStyles(const std::vector<StyleRename>& renames) {
  if (renames.empty()) return;
  for (TPoleItem& fi : fields) {
    if (!fi.Styl().empty()) {
      std::string name = fi.Styl();
      ApplyStyleRename(renames, name);
      // The name is changed in a copy, and the field is written to when the name came out
      // different.
      if (name != fi.Styl()) fi.MakeExtra().Styl = name;
    }
    if (fi.Deleni && !fi.Deleni->maskStyle.empty()) {
      std::string name = fi.Deleni->maskStyle;
      ApplyStyleRename(renames, name);
      if (name != fi.Deleni->maskStyle) {
        // A division shared with a copy of the table is not changed under it.
        auto own = std::make_shared<TDeleni>(*fi.Deleni);
        own->maskStyle = name;
        fi.Deleni = std::move(own);
      }
    }
  }
}

// To be called once the whole text is read, since a field may name a note whose list stands after
// it. slotHigh is not lowered when slots are overwritten, so a high value is no proof of an error
// and the slots themselves are looked at.
int TVykPole::CheckNoteSlots(TBufFil& f) {
  if (slotHigh <= uint32_t(NoteCount())) return 0;
  for (const TPoleItem& fi : fields)
    for (uint32_t slot : fi.Pozn)
      if (slot > uint32_t(NoteCount())) return f.ReportError(Cz("neexistující poznámka ") + std::to_string(slot));
  return 0;
}

// Reads a count and then that many pairs of FixedNumber and Hidden, matched to the notes by place.
// "2,5/0,7/1" gives the first note the number 5 and the second the number 7, hidden. The note list
// must be read before this, in the order it had when WriteRenum ran.
int TVykPole::ReadRenum(TBufFil& f, int& err) {
  if (err) return err;
  int32_t count = 0;
  int r = f.GetInt(count);
  if (r) return err = r;
  if (count < 0) return err = f.ReportError(Cz("chybný parametr"));
  for (int32_t i = 0; i < count; ++i) {
    int32_t a = 0, b = 0;
    if ((r = f.Expect(","))) return err = r;
    if ((r = f.GetInt(a))) return err = r;
    if ((r = f.Expect("/"))) return err = r;
    if ((r = f.GetInt(b))) return err = r;
    // Pairs beyond the list are still read, so the input stands behind the last one, but have no
    // effect.
    if (i < NoteCount()) {
      notes[size_t(i)].FixedNumber = uint32_t(a);
      notes[size_t(i)].Hidden = b;
    }
  }
  return 0;
}

// --- Writing ------------------------------------------------------------------------------

int TVykPole::WriteRenum(TBufFil& f, int& err) const {
  f.PutLong(NoteCount(), err);
  for (const auto& n : notes) {
    f.PutCharE(',', err);
    f.PutLong(int32_t(n.FixedNumber), err);
    f.PutCharE('/', err);
    f.PutLong(n.Hidden, err);
  }
  return f.PutLine("", err);
}

// Writes the notes in their present order, those of the fields too, because the fields refer to
// them by place. The list must not be sorted between this and the writing of the fields.
// FixedNumber and Hidden are not part of it; WriteRenum writes them.
int TVykPole::WriteNoteList(TBufFil& f, int& err) const {
  f.PutLine("  Pozn=", err);
  for (const auto& n : notes) {
    f.PutText("    Text=", err);
    f.PutQuotedText(PoolText(n.Text), kTextMax, err);
    // 0 is what the reader assumes when no number follows, so it is not written.
    if (n.ListValue != 0) {
      f.PutText(",", err);
      f.PutLong(n.ListValue, err);
    }
    f.PutLine("", err);
  }
  f.PutLine("    *", err);
  return f.PutLine("", err);
}

int TVykPole::WriteBolSkuB(TBufFil& f, int& err) const {
  f.PutLine("  BolSkuB=" + std::to_string(bolSkuB.size()), err);
  for (const auto& b : bolSkuB) {
    f.PutText("    Nazev=", err);
    f.PutString(b.Nazev, 9, err);
    f.PutLine("", err);
    f.PutIntLine("    Rezim=", b.Rezim, err);
    f.PutLine("    *", err);
  }
  return err;
}

// Writes the full form with the optional parts, in the order in which ReadDeleni takes them.
int TVykPole::WriteDeleni(TBufFil& f, const std::string& key, const TDeleni& d, int& err) {
  f.PutText(key, err);
  f.PutText(std::to_string(d.count) + "," + std::to_string(d.lineWidth) + ",", err);
  f.PutString(d.lineType, 21, err);
  f.PutText("," + std::to_string(d.height) + "," + (d.maskMode ? "1" : "0") + ",", err);
  f.PutString(d.mask, 21, err);
  f.PutText(",", err);
  f.PutString(d.maskStyle, 17, err);
  return f.PutLine("", err);
}

// Writes the keys that ReadField knows and leaves out parts that are empty or 0. The field's
// number and its closing "*" come from WritePole.
int TVykPole::WriteField(TBufFil& f, int32_t n, int& err) const {
  const TPoleItem& fi = Field(n);
  // Size: the reader's room for the text.
  auto quoted = [&](const char* key, const std::string& v, int32_t size) {
    if (v.empty()) return;
    f.PutText(key, err);
    f.PutString(v, size, err);
    f.PutLine("", err);
  };
  auto longText = [&](const char* key, const char* v) {
    if (!*v) return;
    f.PutText(key, err);
    f.PutQuotedText(v, kTextMax, err);
    f.PutLine("", err);
  };
  if (fi.Link != 0) f.PutIntLine("   Link=", fi.Link, err);
  quoted("   Styl=", fi.Styl(), 17);
  quoted("   Format=", fi.Format(), 51);
  quoted("   VipTep=", fi.VipTep(), 31);
  quoted("   EpRoVip=", fi.EpRoVip(), 256);
  quoted("   BolSku=", fi.BolSku(), 9);
  longText("   Text=", GetText(n));
  // The slots hold places in the note list and are filled from the front, so the first 0 ends
  // them: 3, 1, 0, 0, 0 is written as Poz1=3,1.
  if (fi.Pozn[0] != 0) {
    std::string s = "   Poz1=";
    for (int k = 0; k < 5 && fi.Pozn[k] != 0; ++k) s += (k ? "," : "") + std::to_string(fi.Pozn[k]);
    f.PutLine(s, err);
  }
  longText("   Vysv=", GetVysv(n));
  longText("   Spec=", GetSpec(n));
  // The characteristic's block starts with its own "   CharP=" line.
  if (const TCharPole* c = GetCharP(n); c && !c->Empty()) c->Write(f, err);
  if (fi.Kontr && !fi.Kontr->Empty()) {
    f.PutLine("   Kontr=", err);
    fi.Kontr->Write(f, err);
  }
  // A division with count 0 is taken as none, as in IsFieldEmpty, and its other values are not
  // kept in the file.
  if (fi.Deleni && fi.Deleni->count != 0) WriteDeleni(f, "   Deleni=", *fi.Deleni, err);
  if (fi.Podb) f.PutLine("   Podb=1", err);
  if (fi.Lumex != 0 && fi.Lumex <= lumex.size()) {
    const TLumexItem& l = lumex[fi.Lumex - 1];
    f.PutLine("   LumexI=", err);
    f.PutIntLine("     IPO=", l.IPO, err);
    f.PutIntLine("     IKP=", l.IKP, err);
    f.PutText("     Date=", err);
    f.PutString(DateToPicture(l.Date), err);
    f.PutLine("", err);
    f.PutText("     Kody=", err);
    for (int i = 0; i < 4; ++i) {
      if (i) f.PutText(",", err);
      f.PutString(l.Kody[i], 16, err);
    }
    f.PutLine("", err);
    f.PutLine("     *", err);
  }
  return err;
}

// The first "*" closes the head, which ReadPole reads before the fields, and the last one closes
// the block.
int TVykPole::WritePole(TBufFil& f, int& err) const {
  if (err) return err;
  WriteNoteList(f, err);
  WriteBolSkuB(f, err);
  f.PutLine("  *", err);
  // Skipped fields do not shift the others, as the number is written with the field. Empty fields
  // at the end are not kept: of 10 slots with 1 and 7 filled, a new reading makes 7.
  for (int32_t n = 1; n <= FieldCount() && !err; ++n) {
    if (IsFieldEmpty(n)) continue;
    f.PutLine("  " + std::to_string(n) + "=", err);
    WriteField(f, n, err);
    f.PutLine("   *", err);
  }
  return f.PutLine("  *", err);
}

}  // namespace qvo::formlib
