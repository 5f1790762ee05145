// The field table of a section or a table: one append-only text pool, the
// fields (texts with per-mutation variants, up to five notes, explanation,
// characteristic, check definition, character division, attributes), the
// shared note list, and the POLE block that stores it in definition files.
// Field, note and record numbers are 1-based.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/records.h"
#include "formlib/styles.h"

namespace qvo::formlib {

class TVykKresli;

// Markers of a text variant: 3, key (1..7 characters), 4, the variant's text.
constexpr char kVariantStart = 3;
constexpr char kVariantKeyEnd = 4;

struct TDeleni {
  uint8_t count = 0;
  uint8_t lineWidth = 0;
  std::string lineType;  // 20
  uint8_t height = 100;
  uint8_t maskMode = 0;
  std::string mask;       // 20
  std::string maskStyle;  // 16
  bool operator==(const TDeleni&) const = default;
};

struct TLumexItem {
  int32_t IPO = 0, IKP = 0;
  std::string Kody[4];  // 15 each
  int32_t Date = 0;     // day number, 0 none
  bool operator==(const TLumexItem&) const = default;
};

// The texts a field seldom has (its own style, format, templates, list
// name), held apart so that the passes over a large table walk small items.
struct TPoleExtra {
  std::string Styl;     // 16
  std::string Format;   // 50
  std::string VipTep;   // 30
  std::string EpRoVip;  // 255
  std::string BolSku;   // 8
};

struct TPoleItem {
  int32_t Link = 0;
  uint32_t Text = 0;
  uint32_t Pozn[5] = {0, 0, 0, 0, 0};
  uint32_t Vysv = 0;
  uint32_t Spec = 0;
  uint32_t CharP = 0;
  uint32_t StylIndex = 0;
  uint32_t Lumex = 0;
  float OkrajL = 0, OkrajP = 0, OkrajH = 0, OkrajD = 0;
  float NeedHeight = 0;
  uint8_t Mark = 0, Mark2 = 0;
  uint8_t Podb = 0;
  uint8_t Placement = 0;
  std::shared_ptr<TKontrItem> Kontr;  // owned (shared only by copies of the table)
  std::shared_ptr<TDeleni> Deleni;

  const std::string& Styl() const { return extra ? extra->Styl : NoText(); }
  const std::string& Format() const { return extra ? extra->Format : NoText(); }
  const std::string& VipTep() const { return extra ? extra->VipTep : NoText(); }
  const std::string& EpRoVip() const { return extra ? extra->EpRoVip : NoText(); }
  const std::string& BolSku() const { return extra ? extra->BolSku : NoText(); }
  // Null while none of them was given.
  const TPoleExtra* Extra() const { return extra.get(); }
  // The seldom texts to change: made on first use; a copy of the table gets
  // its own before it changes them.
  TPoleExtra& MakeExtra() {
    if (!extra) extra = std::make_shared<TPoleExtra>();
    else if (extra.use_count() > 1) extra = std::make_shared<TPoleExtra>(*extra);
    return *extra;
  }

 private:
  static const std::string& NoText() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<TPoleExtra> extra;
};

struct TPoznItem {
  uint32_t Number = 0;
  uint32_t Uses = 0;
  uint32_t Text = 0;
  uint32_t OldPos = 0;
  int32_t Hidden = 0;
  int32_t ListValue = 0;
  uint32_t FixedNumber = 0;
  uint8_t Kind = 0;
};

struct TBolSkuItem {
  std::string Nazev;  // 8
  int32_t Rezim = 0;
};

// The text of a variant (GetVariant): 1 when it was cut at Capacity - 1.
int GetVariant(std::string& out, int32_t capacity, const char* text, const std::string& key, bool fallback);
// Puts NewText as the variant Key of Text (the default text for an empty
// key), replacing it or, with Append, after the old one and a blank. 0; 2, 3
// or 4 when the result would not fit Capacity - 1 characters (Text unchanged).
int PutVariant(std::string& text, int32_t capacity, const std::string& newText, const std::string& key, bool append);
// Appends every variant of Source (its default text first) to the same
// variant of Target. 0, or the first failure (Target unchanged).
int MergeVariants(std::string& target, int32_t capacity, const std::string& source);

class TVykPole {
 public:
  TVykPole() { Init(); }
  explicit TVykPole(TVykKresli* painter) : Painter(painter) { Init(); }

  // Makes every array anew, empty (the pool holds its single 0 byte).
  int Init();
  int MakeArrays() { return Init(); }
  // Frees the arrays and the texts.
  void Empty();
  void Noop() {}

  // --- Fields -------------------------------------------------------------------------
  int32_t FieldCount() const { return int32_t(fields.size()); }
  uint32_t NextFieldNumber() const { return uint32_t(fields.size()) + 1; }
  uint32_t NextField() const { return NextFieldNumber(); }
  // Grows the table to N fields (new ones empty). 0, or 4 with the table
  // unchanged and the reason in LibError ("chybný parametr" for a count the
  // table cannot hold, or the read's bound): no box here, as the caller that
  // stops shows the reason once (a reader through its own report).
  int EnsureFields(int64_t n);
  // While reading F: the slots made count against what F can hold.
  int EnsureFields(int64_t n, TBufFil& f);
  // As EnsureFields(N, F) for a reader naming many fields in a row: the slots
  // up to N are charged (and refused) as there, and Named, starting at
  // FieldCount(), takes N; the caller makes them with MakeFields(Named) once
  // its cells are read, so the table is not moved at every doubling.
  int ChargeFields(int64_t n, int64_t& named, TBufFil& f);
  // Room is made for twice the slots (the bound a doubling table keeps), so
  // that the grids after the first seldom move the table.
  void MakeFields(int64_t named) {
    if (named <= int64_t(fields.size())) return;
    if (size_t(named) > fields.capacity()) fields.reserve(2 * size_t(named));
    fields.resize(size_t(named));
  }
  // Once a whole text is read (its note list may follow the fields): a note
  // slot naming no note of the list is reported on F. 0 or 1.
  int CheckNoteSlots(TBufFil& f);
  // Every field's style (and its divided value's mask style) named by a
  // rename takes that name's latest new name: the fields follow the style
  // list read with them, as the objects do.
  void RenameStyles(const std::vector<StyleRename>& renames);
  TPoleItem& Field(int32_t n) { return fields[size_t(n - 1)]; }
  const TPoleItem& Field(int32_t n) const { return fields[size_t(n - 1)]; }

  int SetText(int32_t field, const std::string& text);
  int SetFieldText(int32_t field, const std::string& text) { return SetText(field, text); }
  int SetVysv(int32_t field, const std::string& text);
  int SetSpec(int32_t field, const std::string& text);
  const char* GetText(int32_t field) const { return PoolText(Field(field).Text); }
  const char* FieldText(int32_t field) const { return GetText(field); }
  const char* GetVysv(int32_t field) const { return PoolText(Field(field).Vysv); }
  const char* GetSpec(int32_t field) const { return PoolText(Field(field).Spec); }
  int GetTextVariant(std::string& out, int32_t capacity, int32_t field, const std::string& key, bool fallback) const {
    return GetVariant(out, capacity, GetText(field), key, fallback);
  }
  int GetVysvVariant(std::string& out, int32_t capacity, int32_t field, const std::string& key, bool fallback) const {
    return GetVariant(out, capacity, GetVysv(field), key, fallback);
  }
  int FieldTextFor(std::string& out, int32_t size, int32_t n, const std::string& key, bool flag) const {
    return GetTextVariant(out, size, n, key, flag);
  }
  int ExplanationFor(std::string& out, int32_t size, int32_t n, const std::string& key, bool flag) const {
    return GetVysvVariant(out, size, n, key, flag);
  }
  // The text the field shows, at most Capacity - 1 characters: its own text
  // (Link 0), its own text with each "@n@" (one or two digits) replaced by
  // statement variable n (Link kLinkExpand), or statement variable Link.
  // A variable that does not exist shows as "@n@".
  static constexpr int32_t kLinkExpand = 2147483647;
  void DisplayText(std::string& out, int32_t capacity, int32_t field, const std::string& key, bool fallback) const;

  int AddCharP(int32_t field, const TCharPole& record);
  int AttachChar(int32_t field, const TCharPole& record) { return AddCharP(field, record); }
  const TCharPole* GetCharP(int32_t field) const;
  TCharPole* GetCharP(int32_t field);
  const TCharPole* CharOfField(int32_t field) const { return GetCharP(field); }

  TLumexItem* GetLumex(int32_t field);
  TLumexItem* ProvideLumex(int32_t field);

  void ClearMarks(uint8_t value);
  void SetMark(int32_t field, uint8_t value) {
    if (value) marksClear = false;
    Field(field).Mark = value;
  }
  uint8_t GetMark(int32_t field) const { return Field(field).Mark; }
  uint8_t IsMarked(int32_t field) const { return GetMark(field); }
  void ClearMarks2(uint8_t value);
  void SetMark2(int32_t field, uint8_t value) { Field(field).Mark2 = value; }
  uint8_t GetMark2(int32_t field) const { return Field(field).Mark2; }
  uint8_t IsMarked2(int32_t field) const { return GetMark2(field); }

  bool IsFieldEmpty(int32_t field) const;
  // The word in a stored field text or note text.
  bool FindText(const std::string& pattern, bool wholeWord, bool caseSensitive) const;
  bool ContainsWord(const std::string& word, bool ignoreCase, bool wholeWords) const {
    return FindText(word, wholeWords, !ignoreCase);
  }
  static bool FieldsEqual(const TVykPole& a, int32_t i, const TVykPole& b, int32_t j);
  // A line for each difference of the two fields; the writer's error state.
  static int ReportFieldDifference(const TVykPole& a, int32_t i, const TVykPole& b, int32_t j, TBufFil& report);
  // Marks each field's style as used with the painter.
  void RegisterFieldStyles() const;

  // --- Notes --------------------------------------------------------------------------
  int32_t NoteCount() const { return int32_t(notes.size()); }
  int AddNote(int32_t field, const std::string& text);
  int AddListNote(const std::string& text, int32_t value);
  int SetNoteText(int32_t field, int k, const std::string& text);
  const char* GetNoteText(int32_t i) const { return PoolText(notes[size_t(i - 1)].Text); }
  int GetNoteTextVariant(std::string& out, int32_t capacity, int32_t i, const std::string& key, bool fallback) const {
    return GetVariant(out, capacity, GetNoteText(i), key, fallback);
  }
  TPoznItem& Note(int32_t i) { return notes[size_t(i - 1)]; }
  const char* GetFieldNote(int32_t field, int k) const;
  int GetFieldNoteVariant(std::string& out, int32_t capacity, int32_t field, int k, const std::string& key,
                          bool fallback) const {
    return GetVariant(out, capacity, GetFieldNote(field, k), key, fallback);
  }
  void ResetNoteNumbers();
  void ResetNoteUse() {
    for (auto& n : notes) n.Uses = 0;
  }

  // Numbers the unnumbered notes (in list order) and orders the list by number.
  void SortNotes();
  // The field's text for the mutation followed by the marks of its notes
  // ("[]" placeholders first, then " [n]"); Assign numbers unnumbered notes.
  std::string DisplayTextWithNotes(int32_t field, bool assign, const std::string& key, bool fallback);
  // "[n] text" and CR LF per shown note; "" and "Málo paměti !" never happen here.
  std::string NotesText();
  std::string NoteListText() { return NotesText(); }
  // Lays out (or draws) the shown notes from *y down: Skip notes passed over,
  // at most MaxCount, within MaxHeight; Count gets the number laid out.
  // Filter 1 passes over notes of kind 1, filter 2 those of kind 0.
  void DrawNoteList(float& y, float width, bool measureOnly, float maxHeight, int32_t skip, int32_t maxCount,
                    int32_t& count, const std::string& key, bool fallback, int filter);
  void Notes(float& y, float width, bool measureOnly, float room, int32_t first, int32_t last,
             const std::string& key, bool fallback, int32_t& count, int part) {
    DrawNoteList(y, width, measureOnly, room, first, last, count, key, fallback, part);
  }

  // --- The POLE block --------------------------------------------------------------------
  int ReadPole(TBufFil& f, int& err);
  int ReadBlock(TBufFil& f, int& err) { return ReadPole(f, err); }
  int WritePole(TBufFil& f, int& err) const;
  int ReadField(TBufFil& f, int32_t field, int& err);
  int WriteField(TBufFil& f, int32_t field, int& err) const;
  int ReadNoteList(TBufFil& f, int& err);
  int WriteNoteList(TBufFil& f, int& err) const;
  int ReadBolSkuB(TBufFil& f, int& err);
  int WriteBolSkuB(TBufFil& f, int& err) const;
  static int ReadDeleni(TBufFil& f, TDeleni& record, int& err);
  static int WriteDeleni(TBufFil& f, const std::string& key, const TDeleni& record, int& err);
  // The note-number list kept under a section's Renum key.
  int ReadRenum(TBufFil& f, int& err);
  int WriteRenum(TBufFil& f, int& err) const;

  const char* PoolText(uint32_t offset) const { return offset < pool.size() ? pool.data() + offset : ""; }

  std::string pool;  // texts closed by a 0 byte; offset 0 is the empty text
  std::vector<TCharPole> chars;
  std::vector<TPoleItem> fields;
  std::vector<TPoznItem> notes;
  std::vector<TLumexItem> lumex;
  uint32_t noteCounter = 0;
  TVykKresli* Painter = nullptr;
  std::vector<TBolSkuItem> bolSkuB;

 private:
  uint32_t Append(const std::string& text);
  // The highest note slot a read text named (notes are added after the
  // slots naming them may be read). Other slots always name a listed note,
  // so while this one stays within the list, no field needs checking.
  uint32_t slotHigh = 0;
  // No field is marked (marks are set through SetMark only, and a new slot
  // comes unmarked): clearing them again walks no field.
  bool marksClear = true;
  int SetPooled(uint32_t& slot, const std::string& text);
};

}  // namespace qvo::formlib
