// The v-field object: its block in both forms, its legends and answers.
#include "formlib/vpole.h"

#include <algorithm>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {
// Counts of legends and answers beyond any real form are refused.
constexpr int32_t kMaxParts = 10000;
constexpr int32_t kPieceSize = 5001;

int Refuse(TBufFil& f, const std::string& what) { return f.ReportError(what); }

// A count of parts at the largest with the parts after it: First, then
// Part for each of the others.
std::string PartsAtLimit(const std::string& first, const std::string& part) {
  std::string t = "%k=%v\r\n" + first;
  for (int32_t i = 1; i < kMaxParts; ++i) t += part;
  return t;
}
}  // namespace

// The keys of the VPOLE block after the common keys (ObjectKeys): the
// counts of legends and answers stand with as many parts after them (a
// part is an object's common keys up to their "*", a part written with 1
// has its field and fill after that, up to their "*"). A text's limit is
// its room. The reader takes its limits from the same constants, not from
// the table, whose texts of parts a read would otherwise make.
std::span<const KeySpec> VFieldKeys() {
  static const std::string legends = PartsAtLimit("TxtLeg=\r\n*\r\n", "TxtLeg=\r\n*\r\n");
  // OdpPoc1 counts answer 0, the v-field itself, described by its sub-keys
  // alone; OdpPoc counts it without a block of its own.
  static const std::string answers = PartsAtLimit("", "OdpLeg=\r\n*\r\n");
  static const std::string answers1 = PartsAtLimit("OdpLeg1=\r\nPole=\r\n*\r\n*\r\n", "OdpLeg=\r\n*\r\n");
  static const KeySpec keys[] = {
      {"", "Deleni", KeyKind::Other, 0, nullptr, 0,
       "255,255,\"xxxxxxxxxxxxxxxxxxxx\",255,1,\"xxxxxxxxxxxxxxxxxxxx\",\"xxxxxxxxxxxxxxxx\""},
      {"", "VNum", KeyKind::Long, 0},
      {"", "TxtPoc", KeyKind::Count, kMaxParts, nullptr, 0, nullptr, false, legends},
      {"", "KodKod", KeyKind::Text, 17},
      {"", "CisCis", KeyKind::Long, 0},
      {"", "OdpPoc", KeyKind::Count, kMaxParts, nullptr, 0, nullptr, false, answers},
      {"", "OdpPoc1", KeyKind::Count, kMaxParts, nullptr, 0, nullptr, false, answers1},
      {"", "TxtLeg", KeyKind::Other, 0, nullptr, 0, "\r\n*"},
      {"", "TxtLeg1", KeyKind::Other, 0, nullptr, 0, "\r\n*\r\nPole=\r\n*\r\nFill=\"x\"\r\n*"},
      {"", "KodLeg", KeyKind::Other, 0, nullptr, 0, "\r\n*"},
      {"", "KodLeg1", KeyKind::Other, 0, nullptr, 0, "\r\n*\r\nFill=\"x\"\r\n*"},
      {"", "CisLeg", KeyKind::Other, 0, nullptr, 0, "\r\n*"},
      {"", "CisLeg1", KeyKind::Other, 0, nullptr, 0, "\r\n*\r\nFill=\"x\"\r\n*"},
      {"", "OdpLeg", KeyKind::Other, 0, nullptr, 0, "\r\n*"},
      {"", "OdpLeg1", KeyKind::Other, 0, nullptr, 0, "\r\nPole=\r\n*\r\n*"},
      // The older form of the parts' texts: each a list of pieces parted by "|".
      {"", "Pole", KeyKind::Block, 0},
      {"Pole", "Text", KeyKind::Text, kPieceSize},
      {"Pole", "Pozn", KeyKind::Text, kPieceSize},
      {"Pole", "Spec", KeyKind::Text, kPieceSize},
      {"Pole", "Vysv", KeyKind::Text, kPieceSize},
      {"", "HFill", KeyKind::Text, 120},
      {"", "TFill", KeyKind::Text, 120},
      {"", "OFill", KeyKind::Text, 120},
      {"", "KFill", KeyKind::Text, 120},
      {"", "CFill", KeyKind::Text, 120},
  };
  return keys;
}

int GetBarSeparatedPart(std::string& dest, int32_t size, const std::string& source, int32_t index) {
  dest.clear();
  if (size <= 0) return 0;
  const size_t room = size_t(size - 1);
  if (index <= 0) {
    dest = source.substr(0, room);
    return 0;
  }
  size_t i = 0;
  for (int32_t skipped = 0; skipped < index - 1 && i < source.size();) {
    if (source[i] == '|') {
      if (i + 1 < source.size() && source[i + 1] == '|') {
        i += 2;
        continue;
      }
      ++skipped;
    }
    ++i;
  }
  while (i < source.size()) {
    if (source[i] == '|') {
      if (i + 1 < source.size() && source[i + 1] == '|') ++i;
      else break;
    }
    if (dest.size() >= room) return 1;
    dest.push_back(source[i++]);
  }
  while (!dest.empty() && dest.back() == ' ') dest.pop_back();
  return 0;
}

std::vector<std::string> BarSeparatedParts(const std::string& source, int32_t size) {
  std::vector<std::string> parts;
  if (size <= 0) return parts;
  const size_t room = size_t(size - 1);
  // A part ends at a lone bar, as GetBarSeparatedPart's search for the
  // part after it does; one cut short keeps its trailing blanks, as there.
  std::string part;
  bool cut = false;
  auto close = [&] {
    if (!cut)
      while (!part.empty() && part.back() == ' ') part.pop_back();
    parts.push_back(std::move(part));
    part.clear();
    cut = false;
  };
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '|') {
      if (i + 1 >= source.size() || source[i + 1] != '|') {
        close();
        continue;
      }
      ++i;
    }
    if (part.size() >= room) cut = true;
    else if (!cut) part.push_back(source[i]);
  }
  close();
  return parts;
}

TVykVpole::TVykVpole() { Reset(); }

TVykVpole::~TVykVpole() { FreeParts(); }

void TVykVpole::Reset() {
  TypeLetter = 'V';
  TxtLeg.clear();
  KodLeg = nullptr;
  OdpLeg.clear();
  CisLeg = nullptr;
  CisCis = 999;
  KodKod.clear();
  FieldTable = nullptr;
  GroupFlag = nullptr;
  Deleni = TDeleni();
  Deleni.height = 0;
  DeleniRef = &Deleni;
}

void TVykVpole::FreeParts() {
  // Only what is owned: entry 0 of the answers is the v-field itself.
  for (TVykText* t : TxtLeg) delete t;
  TxtLeg.clear();
  delete KodLeg;
  KodLeg = nullptr;
  for (size_t i = 1; i < OdpLeg.size(); ++i) delete OdpLeg[i];
  OdpLeg.clear();
  delete CisLeg;
  CisLeg = nullptr;
}

template <class Fn>
void TVykVpole::ForEachPart(bool withSelf, Fn fn) const {
  for (TVykText* t : TxtLeg)
    if (t) fn(t);
  if (KodLeg) fn(KodLeg);
  if (withSelf) fn(const_cast<TVykVpole*>(this));
  for (size_t i = 1; i < OdpLeg.size(); ++i)
    if (OdpLeg[i]) fn(OdpLeg[i]);
  if (CisLeg) fn(CisLeg);
}

std::string TVykVpole::Describe(int32_t size) const {
  std::string text;
  if (FieldOk(FieldNo)) FieldTable->DisplayText(text, 5001, FieldNo, "", false);
  std::string r = "V-pole: " + text;
  if (int32_t(r.size()) > size - 1) r.resize(size_t(std::max(size - 1, 0)));
  return r;
}

void TVykVpole::InsertInto(TMyList* list) {
  if (!list) return;
  ForEachPart(true, [&](TVykText* t) {
    if (t == this) TVykText::InsertInto(list);
    else list->Append(t);
  });
}

void TVykVpole::RemoveFrom(TMyList* list) {
  if (!list) return;
  ForEachPart(false, [&](TVykText* t) { list->Remove(t); });
  TVykText::RemoveFrom(list);
}

void TVykVpole::MoveBy(float dx, float dy) {
  const bool grouped = Grouped();
  ForEachPart(true, [&](TVykText* t) {
    if (t == this) TVykText::MoveBy(dx, dy);
    else if (grouped) t->MoveBy(dx, dy);
  });
}

void TVykVpole::SetRect(float x, float y, float w, float h) {
  if (Grouped()) FitToRect({x, y, x + w, y + h}, {XOrg, YOrg, XOrg + XLen, YOrg + YLen});
  else TVykText::SetRect(x, y, w, h);
}

void TVykVpole::FitToRect(const RectMm& now, const RectMm& old) {
  const bool grouped = Grouped();
  ForEachPart(true, [&](TVykText* t) {
    if (t == this) TVykText::FitToRect(now, old);
    else if (grouped) t->FitToRect(now, old);
  });
}

RectMm TVykVpole::GetBounds() const {
  if (!Grouped()) return TVykText::GetBounds();
  RectMm r{10000.0f, 10000.0f, 0, 0};
  ForEachPart(true, [&](TVykText* t) {
    r.left = std::min(r.left, t->XOrg);
    r.top = std::min(r.top, t->YOrg);
    r.right = std::max(r.right, t->XOrg + t->XLen);
    r.bottom = std::max(r.bottom, t->YOrg + t->YLen);
  });
  return r;
}

int TVykVpole::ChildRemoved(int kind, TVykObjekt* child) {
  if (kind != 1 || !child) return 0;
  if (auto it = std::find(TxtLeg.begin(), TxtLeg.end(), child); it != TxtLeg.end()) {
    TxtLeg.erase(it);
  } else if (child == KodLeg) {
    KodLeg = nullptr;
  } else if (child == CisLeg) {
    CisLeg = nullptr;
  } else if (auto at = std::find(OdpLeg.begin() + (OdpLeg.empty() ? 0 : 1), OdpLeg.end(), child);
             at != OdpLeg.end()) {
    OdpLeg.erase(at);
  }
  return 0;
}

std::vector<int32_t> TVykVpole::ShownFields() const {
  std::vector<int32_t> fields;
  for (const TVykText* t : TxtLeg)
    if (t) fields.push_back(t->FieldNo);
  return fields;
}

void TVykVpole::RefreshLegendTexts() {
  if (!FieldTable) return;
  for (TVykText* t : TxtLeg)
    if (t && FieldOk(t->FieldNo)) {
      std::string text = FieldTable->DisplayTextWithNotes(t->FieldNo, false, "", false);
      if (text.size() > 15131) text.resize(15131);
      t->SetOwnText(text.c_str(), int32_t(text.size()));
    }
  if (KodLeg) KodLeg->SetOwnText(KodKod.c_str(), int32_t(KodKod.size()));
  for (TVykText* a : OdpLeg)
    if (a && FieldOk(a->FieldNo)) a->SetOwnText(FieldTable->GetSpec(a->FieldNo), 65535);
  if (CisLeg) {
    std::string number = CisCis != 0 ? std::to_string(uint32_t(CisCis)) : std::string();
    CisLeg->SetOwnText(number.c_str(), int32_t(number.size()));
  }
}

void TVykVpole::MarkCheckBoxes() {
  const TCharPole* c = FieldOk(FieldNo) ? FieldTable->GetCharP(FieldNo) : nullptr;
  const uint8_t box = c && !c->Typ.empty() && c->Typ[0] == 'B' ? 1 : 0;
  for (TVykText* a : OdpLeg)
    if (a) a->CheckBox = box;
}

// --- Reading -------------------------------------------------------------------------------

int TVykVpole::NewField(TBufFil&, int32_t& field) {
  const uint32_t n = FieldTable->NextFieldNumber();
  if (int r = FieldTable->EnsureFields(n)) {
    ShowLibError();
    return r;
  }
  field = int32_t(n);
  return 0;
}

int TVykVpole::ReadFill(TBufFil& f, char& fill) {
  std::string v;
  if (int r = f.GetString(v, 120)) return r;
  fill = v.empty() ? 0 : v[0];
  return 0;
}

int TVykVpole::ReadPart(TBufFil& f, TVykText*& part, uint8_t edFlg, bool answer) {
  if (!part) {
    part = new TVykText();
    part->HasText = 2;
    part->Painter = Painter;
    part->PageFormat = PageFormat;
    part->Fill = 0;
    part->Owner = this;
    if (answer) part->DeleniRef = &Deleni;
  }
  int err = 0;
  if (part->TVykObjekt::ReadKeys(f, err)) return err;
  part->EdFlg = edFlg;
  return NewField(f, part->FieldNo);
}

int TVykVpole::ReadSubKeys(TBufFil& f, TVykText* part, bool withField) {
  std::string key;
  f.SkipBlanks();
  while (f.HasData() && f.Peek() != '*') {
    int r = f.GetKey(key, 80);
    if (r == 2) r = Refuse(f, Cz("chybná proměnná ") + std::string(1, f.Peek()));
    if (r) return r;
    if (key == "Pole" && withField) {
      int err = 0;
      r = FieldTable->ReadField(f, part->FieldNo, err);
    } else if (key == "Fill") {
      r = ReadFill(f, part->Fill);
    } else {
      r = Refuse(f, Cz("chybná proměnná ") + key);
    }
    if (r) return r;
    f.SkipBlanks();
  }
  return f.EndBlock();
}

int TVykVpole::ReadOlderPole(TBufFil& f) {
  std::string key, text, piece;
  f.SkipBlanks();
  while (f.HasData() && f.Peek() != '*') {
    int r = f.GetKey(key, 80);
    if (r == 2) r = Refuse(f, Cz("chybná proměnná ") + std::string(1, f.Peek()));
    // Long texts; a backslash that starts no escape stays.
    if (!r) r = f.GetTextEsc(text, kPieceSize, '"', TBufFil::Escapes::Loose);
    if (r) return r;
    // Piece I + 1 of the text goes to part I; a part that is not there yet
    // means the block stands before the legends it fills. The text is cut
    // once, not searched from its start for each part, and every key goes
    // over every part: keys times parts are charged to the read.
    auto pieces = [&](const std::vector<TVykText*>& parts, auto&& store) -> int {
      if (!TakeSteps(1 + int64_t(parts.size()))) return Refuse(f, LibError());
      const std::vector<std::string> cut = BarSeparatedParts(text, kPieceSize);
      for (size_t i = 0; i < parts.size(); ++i) {
        piece = i < cut.size() ? cut[i] : std::string();
        if (piece.empty()) continue;
        if (!parts[i] || !FieldOk(parts[i]->FieldNo))
          return Refuse(f, Cz("blok Pole v-pole předchází jeho legendám"));
        if (int s = store(parts[i]->FieldNo)) return s;
      }
      return 0;
    };
    if (key == "Text") {
      r = pieces(TxtLeg, [&](int32_t n) { return FieldTable->SetText(n, piece); });
    } else if (key == "Pozn") {
      r = pieces(TxtLeg, [&](int32_t n) {
        const int a = FieldTable->AddNote(n, piece);
        return a ? Refuse(f, a == 1 ? Cz("příliš mnoho poznámek pole") : LibError()) : 0;
      });
    } else if (key == "Spec" && OdpLeg.empty()) {
      // No answer count yet: the v-field is its only answer, and its field
      // may be given only at the end of the block.
      if (!TakeSteps(1)) return Refuse(f, LibError());
      const std::vector<std::string> cut = BarSeparatedParts(text, kPieceSize);
      if (!cut.empty() && !cut[0].empty()) {
        pendingSpec_ = cut[0];
        hasPendingSpec_ = true;
      }
    } else if (key == "Spec") {
      r = pieces(OdpLeg, [&](int32_t n) {
        // A later text of the v-field's own answer replaces one kept for it.
        if (n == FieldNo) hasPendingSpec_ = false;
        return FieldTable->SetSpec(n, piece);
      });
    } else if (key == "Vysv") {
      // The v-field's own field may be given only at the end of the block.
      pendingVysv_ = text;
      hasPendingVysv_ = true;
    } else {
      r = Refuse(f, Cz("chybná proměnná ") + key);
    }
    if (r) return r;
    f.SkipBlanks();
  }
  return f.EndBlock();
}

int TVykVpole::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  // Without the free section's field table the parts could not be numbered.
  if (!FieldTable) return err = Refuse(f, Cz("v-pole stojí mimo volný oddíl"));
  FreeParts();
  TypeLetter = 'V';
  Link = 0;
  Fill = 0;
  CisCis = 999;
  KodKod.clear();
  Deleni = TDeleni();
  Deleni.height = 0;
  DeleniRef = &Deleni;
  hasPendingVysv_ = false;
  pendingVysv_.clear();
  hasPendingSpec_ = false;
  pendingSpec_.clear();
  if (TVykObjekt::ReadKeys(f, err)) return err;
  HasText = 2;
  FieldNo = 0;
  int32_t txt = 0, txtFill = 0, odp = 0, odpFill = 0;
  bool txtCount = false, odpCount = false;
  std::string key;
  f.SkipBlanks();
  auto count = [&](int32_t& v, bool given, int32_t least) -> int {
    if (int r = f.GetInt(v)) return r;
    if (given || v < least || v > kMaxParts) return Refuse(f, Cz("chybný počet ") + key + " " + std::to_string(v));
    if (!TakeReadBudget(v, sizeof(void*))) return Refuse(f, LibError());
    return 0;
  };
  auto beyond = [&]() { return Refuse(f, Cz("nadpočetná položka ") + key); };
  auto without = [&]() { return Refuse(f, Cz("položka ") + key + Cz(" bez své legendy")); };
  while (f.HasData() && f.Peek() != '*') {
    int r = f.GetKey(key, 80);
    if (r == 2) r = Refuse(f, Cz("chybná proměnná ") + std::string(1, f.Peek()));
    if (r) return err = r;
    if (key == "Deleni") {
      int e = 0;
      r = TVykPole::ReadDeleni(f, Deleni, e);
    } else if (key == "VNum") {
      int32_t v = 0;
      if (!(r = f.GetInt(v)) && v != 0) {
        if (!FieldOk(v)) r = Refuse(f, Cz("v-pole odkazuje na neexistující pole ") + std::to_string(v));
        else FieldNo = v;
      }
    } else if (key == "TxtPoc") {
      int32_t v = 0;
      // The count stands before the legends it counts, once.
      if (!(r = count(v, txtCount || txt > 0, 0))) {
        txtCount = true;
        if (v != 0) TxtLeg.assign(size_t(v), nullptr);
      }
    } else if (key == "KodKod") {
      r = f.GetString(KodKod, 17);
    } else if (key == "CisCis") {
      r = f.GetInt(CisCis);
    } else if (key == "OdpPoc" || key == "OdpPoc1") {
      int32_t v = 0;
      if (!(r = count(v, odpCount, 1))) {
        odpCount = true;
        OdpLeg.assign(size_t(v), nullptr);
        OdpLeg[0] = this;
        if (FieldNo == 0) r = NewField(f, FieldNo);
        odp = key == "OdpPoc" ? 1 : 0;
      }
    } else if (key == "TxtLeg" || key == "TxtLeg1") {
      if (txt >= TxtPoc() && txt == 0) TxtLeg.assign(1, nullptr);
      if (txt >= TxtPoc()) r = beyond();
      if (!r) r = ReadPart(f, TxtLeg[size_t(txt++)], 13, false);
      if (!r && key == "TxtLeg1") r = ReadSubKeys(f, TxtLeg[size_t(txt - 1)], true);
    } else if (key == "KodLeg" || key == "KodLeg1") {
      r = ReadPart(f, KodLeg, 13, false);
      if (!r && key == "KodLeg1") r = ReadSubKeys(f, KodLeg, false);
    } else if (key == "CisLeg" || key == "CisLeg1") {
      r = ReadPart(f, CisLeg, 15, false);
      if (!r && key == "CisLeg1") r = ReadSubKeys(f, CisLeg, false);
    } else if (key == "OdpLeg" || key == "OdpLeg1") {
      // Entry 0 is the v-field itself: only the current form describes it,
      // by its sub-keys.
      if (odp >= OdpPoc() || (odp == 0 && key == "OdpLeg")) {
        r = beyond();
      } else if (odp == 0) {
        ClearBack = 1;
        r = ReadSubKeys(f, this, true);
        ++odp;
      } else {
        TVykText*& answer = OdpLeg[size_t(odp++)];
        r = ReadPart(f, answer, 13, true);
        if (!r && key == "OdpLeg1") {
          answer->DeleniRef = &Deleni;
          answer->ClearBack = 1;
          r = ReadSubKeys(f, answer, true);
        }
      }
    } else if (key == "Pole") {
      r = ReadOlderPole(f);
    } else if (key == "HFill") {
      r = ReadFill(f, Fill);
    } else if (key == "TFill") {
      if (txtFill >= TxtPoc()) r = beyond();
      else if (!TxtLeg[size_t(txtFill)]) r = without();
      else r = ReadFill(f, TxtLeg[size_t(txtFill++)]->Fill);
    } else if (key == "OFill") {
      // Without an answer count the v-field is its only answer.
      if (OdpLeg.empty() && odpFill == 0) {
        r = ReadFill(f, Fill);
        ++odpFill;
      } else if (odpFill >= OdpPoc()) r = beyond();
      else if (!OdpLeg[size_t(odpFill)]) r = without();
      else r = ReadFill(f, OdpLeg[size_t(odpFill++)]->Fill);
    } else if (key == "KFill") {
      r = KodLeg ? ReadFill(f, KodLeg->Fill) : without();
    } else if (key == "CFill") {
      r = CisLeg ? ReadFill(f, CisLeg->Fill) : without();
    } else {
      r = Refuse(f, Cz("chybná proměnná ") + key);
    }
    if (r) return err = r;
    f.SkipBlanks();
  }
  if (OdpLeg.empty()) OdpLeg.assign(1, this);
  if (FieldNo == 0)
    if (int r = NewField(f, FieldNo)) return err = r;
  if (hasPendingVysv_) FieldTable->SetVysv(FieldNo, pendingVysv_);
  if (hasPendingSpec_) FieldTable->SetSpec(FieldNo, pendingSpec_);
  RefreshLegendTexts();
  MarkCheckBoxes();
  if (int r = f.EndBlock()) return err = r;
  if ((err = f.Expect(")")) != 0) return err;
  f.SkipBlanks();
  return 0;
}

// --- Writing -------------------------------------------------------------------------------

int TVykVpole::WritePart(TBufFil& f, int& err, bool styleDefs, const char* key, TVykText* part, bool baseKeys,
                         bool withField) {
  f.PutLine(key, err);
  if (baseKeys) part->TVykObjekt::WriteBlock(f, err, styleDefs);
  if (withField && FieldOk(part->FieldNo)) {
    f.PutLine("  Pole=", err);
    FieldTable->WriteField(f, part->FieldNo, err);
    f.PutLine("   *", err);
  }
  f.PutText("  Fill=", err);
  f.PutString(part->Fill ? std::string(1, part->Fill) : std::string(), err);
  f.PutLine("", err);
  return f.PutLine("  *", err);
}

int TVykVpole::WriteBlock(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  // The block always opens with its keyword, whatever the edit flags say.
  if (EdFlg & 4) f.PutLine("VPOLE(", err);
  TVykObjekt::WriteBlock(f, err, styleDefs);
  if (Deleni.count != 0) TVykPole::WriteDeleni(f, "  Deleni=", Deleni, err);
  f.PutLine("  TxtPoc=" + std::to_string(TxtPoc()), err);
  for (TVykText* t : TxtLeg)
    if (t) WritePart(f, err, styleDefs, "  TxtLeg1=", t, true, true);
  if (KodLeg) WritePart(f, err, styleDefs, "  KodLeg1=", KodLeg, true, false);
  f.PutLine("  OdpPoc1=" + std::to_string(OdpPoc()), err);
  for (size_t i = 0; i < OdpLeg.size(); ++i)
    if (OdpLeg[i]) WritePart(f, err, styleDefs, "  OdpLeg1=", OdpLeg[i], i > 0, true);
  if (CisLeg) WritePart(f, err, styleDefs, "  CisLeg1=", CisLeg, true, false);
  if (!KodKod.empty()) {
    f.PutText("  KodKod=", err);
    f.PutString(KodKod, 17, err);
    f.PutLine("", err);
  }
  if (CisCis != 999) f.PutIntLine("  CisCis=", CisCis, err);
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

}  // namespace qvo::formlib
