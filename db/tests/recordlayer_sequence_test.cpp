// Random sequences of the record layer's operations, as a user or a task
// program calls them one after another, against a model: the live records
// sorted in the current order, the key range, the filter and a cursor. After
// every step the two are compared on what a user or a program sees: the end
// flag, the whole record shown (every field) and its number, whether it is a
// new record, whether the step was refused (a duplicate identifier, or a
// write to data that may only be read), and after a seek whether it found
// the value. A mismatch is shrunk to the shortest sequence that still shows
// it, which is printed. A blank new record is compared as what a blank
// record holds, and the IN flags behind the fields (which no step sets, so
// every record keeps the blank record's) with every record shown.
// Besides the steps of a user, a program's: a new record of which only the
// identifier (and the number the model knows it by) is filled, started also
// over a new record not yet stored, whose posting comes first.
// Left out: the block buffer's slots (the engine's part, read back through
// the stored records below), and a complex closed under a pending change (a
// state no step of a user reaches; its refusal has a test of its own).
// QVO_SEQ_COUNT asks for more sequences than the fixed number CI runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "common/chars.h"
#include "common/failure.h"
#include "db/complex.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/keybytes.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/sequence.h"

namespace qvo {
namespace {

using testfix::Field;

// KOD C6 at 4 (key 1, unique), NAZEV C10 at 10, CISLO I at 20 (key 2,
// unique); the TK3 flags follow.
constexpr int kLen = 27;
constexpr const char* kBlankFlags = "111";

struct Rec {
  std::string kod;  // as stored: six characters
  std::string nazev;
  int32_t cislo = 0;
  std::string flags = kBlankFlags;  // the IN flags
  bool operator==(const Rec& o) const {
    return kod == o.kod && nazev == o.nazev && cislo == o.cislo && flags == o.flags;
  }
};

std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string Code(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "K%02d", i);
  return Pad(b, 6);
}

// The filters a step may install; the model asks the same question.
bool Passes(int filter, const Rec& r) {
  switch (filter) {
    case 1: return r.cislo % 2 == 1;
    case 2: return r.nazev[0] != 'b';
    case 3: return false;
    default: return true;
  }
}

enum class OpKind { Top, Bottom, Next, Prev, Seek, Goto, Order, Range, Filter, Add, Edit, Delete, Post, Drop, ReadOnly, AddId };

struct Op {
  OpKind kind;
  int a = 0, b = 0;  // code numbers, record numbers, orders, bounds
  std::string Text() const {
    static const char* names[] = {"top", "bottom", "next", "prev", "seek", "goto", "order", "range",
                                  "filter", "add", "edit", "delete", "post", "drop", "readonly", "addid"};
    std::string s = names[int(kind)];
    switch (kind) {
      case OpKind::Seek: case OpKind::Goto: case OpKind::Order: case OpKind::Filter: case OpKind::Edit:
      case OpKind::ReadOnly: case OpKind::AddId:
        s += " " + std::to_string(a);
        break;
      case OpKind::Range: case OpKind::Add: s += " " + std::to_string(a) + " " + std::to_string(b); break;
      default: break;
    }
    return s;
  }
};

// What a user sees after a step.
struct View {
  bool atEnd = false;
  int32_t recNo = 0;
  Rec rec;  // the record shown, every field
  bool isNew = false;
  bool refused = false;
  bool inexact = false;
  bool seek = false;
  bool operator==(const View& o) const {
    return atEnd == o.atEnd && recNo == o.recNo && rec == o.rec && isNew == o.isNew && refused == o.refused &&
           (!seek || inexact == o.inexact);
  }
  std::string Text() const {
    std::string s = "atEnd=" + std::to_string(atEnd) + " rec=" + std::to_string(recNo) + " kod='" + rec.kod +
                    "' nazev='" + rec.nazev + "' cislo=" + std::to_string(rec.cislo) + " in=" + rec.flags +
                    " new=" + std::to_string(isNew) + " refused=" + std::to_string(refused);
    if (seek) s += " inexact=" + std::to_string(inexact);
    return s;
  }
};

// The model: what the records are and where the user stands.
class Model {
 public:
  std::map<int32_t, Rec> recs;  // live records by number
  int32_t top = 0;              // the file's record count (deleted included)
  int order = 1;                // 0 physical, 1 KOD, 2 CISLO
  std::optional<std::pair<int, int>> range[3];
  int filter = 0;
  int32_t cur = 0;  // the record shown; for a new record the one shown before it
  bool atEnd = true;
  enum { kClean, kModified, kNewBlank, kNewFilled } state = kClean;
  Rec pending;  // the buffer of a new or modified record
  bool inexact = false;
  bool readOnly = false;  // the data may only be read

  bool IsNew() const { return state == kNewBlank || state == kNewFilled; }
  Rec Shown() const {
    if (state != kClean) return pending;
    auto it = recs.find(cur);
    return it != recs.end() ? it->second : Rec{};
  }
  // Order key of a record (physical: its number).
  int64_t OrderKey(int32_t r, const Rec& v) const {
    if (order == 0) return r;
    if (order == 1) return std::stoi(v.kod.substr(1, 2));
    return v.cislo;
  }
  bool Visible(int32_t r) const {
    const Rec& v = recs.at(r);
    if (!Passes(filter, v)) return false;
    if (order == 0 || !range[order]) return true;
    const int64_t k = OrderKey(r, v);
    return k >= range[order]->first && k <= range[order]->second;
  }
  std::vector<int32_t> Sorted() const {
    std::vector<int32_t> v;
    for (const auto& [r, x] : recs) v.push_back(r);
    std::sort(v.begin(), v.end(), [&](int32_t a, int32_t b) { return OrderKey(a, recs.at(a)) < OrderKey(b, recs.at(b)); });
    return v;
  }
  // Shows R, or keeps the record shown and sets the end flag.
  void Land(std::optional<int32_t> r) {
    if (r) {
      cur = *r;
      atEnd = false;
      if (state == kNewBlank) state = kClean;
    } else {
      atEnd = true;
    }
  }
  std::optional<int32_t> First() const {
    for (int32_t r : Sorted())
      if (Visible(r)) return r;
    return std::nullopt;
  }
  std::optional<int32_t> Last() const {
    const auto v = Sorted();
    for (auto it = v.rbegin(); it != v.rend(); ++it)
      if (Visible(*it)) return *it;
    return std::nullopt;
  }
  // The first visible record after (or before) the order key K.
  std::optional<int32_t> After(int64_t k, bool forward) const {
    const auto v = Sorted();
    if (forward) {
      for (int32_t r : v)
        if (OrderKey(r, recs.at(r)) > k && Visible(r)) return r;
    } else {
      for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (OrderKey(*it, recs.at(*it)) < k && Visible(*it)) return *it;
    }
    return std::nullopt;
  }
  bool Duplicate(const Rec& v, int32_t self) const {
    for (const auto& [r, x] : recs)
      if (r != self && x.kod == v.kod) return true;
    return false;
  }
  // The posting before a move: false when it was refused. NewNumber is the
  // number the engine gave an added record.
  bool Post(int32_t newNumber, bool& refused) {
    refused = false;
    // Data that may only be read take no change: it is refused and given
    // back, a new record staying new with what was typed.
    if (readOnly && state == kModified) {
      const bool changed = !(pending == recs.at(cur));
      state = kClean;
      return !(refused = changed);
    }
    if (readOnly && state == kNewFilled) {
      state = kNewBlank;
      return !(refused = true);
    }
    if (state == kModified) {
      if (Duplicate(pending, cur)) return !(refused = true);
      recs[cur] = pending;
      state = kClean;
    } else if (state == kNewFilled) {
      if (Duplicate(pending, 0)) {
        state = kNewBlank;
        return !(refused = true);
      }
      cur = newNumber;
      top = std::max(top, newNumber);
      recs[cur] = pending;
      state = kClean;
      atEnd = false;
    }
    return true;
  }
};

class RecordLayerSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ASSERT_TRUE(testfix::ResetRecordLayerWorld());
    base = dir.path() + "seq";
    TDbFieldTable fields;
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "CISLO";
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_EQ(DataErrorText, "");
  }
  void TearDown() override {
    if (c.FileBlock) CloseDataComplex(&c);
    ResetRecordLayerState();
    BTResetEngineState();
  }

  std::string Kod() const { return std::string(reinterpret_cast<const char*>(c.Buffer + 4), 6); }
  Rec Buffer() const {
    Rec r;
    r.kod = Kod();
    r.nazev = std::string(reinterpret_cast<const char*>(c.Buffer + 10), 10);
    std::memcpy(&r.cislo, c.Buffer + 20, 4);
    r.flags = std::string(reinterpret_cast<const char*>(c.Buffer + 24), 3);
    return r;
  }
  void Put(const Rec& r) {
    std::memcpy(c.Buffer + 4, r.kod.data(), 6);
    std::memcpy(c.Buffer + 10, Pad(r.nazev, 10).data(), 10);
    std::memcpy(c.Buffer + 20, &r.cislo, 4);
  }
  std::string KeyOf(int order, int v) const {
    if (order == 1) return MakeSortKey(Code(v), true);
    int32_t x = v;
    return ValueKeyBytes(&x, kKeyInt32);
  }
  // The number under which the record with CISLO is stored, 0 for none.
  int32_t NumberOf(int32_t cislo) {
    std::vector<uint8_t> b(static_cast<size_t>(kLen));
    for (int32_t r = 1; r <= RecCount(&c); ++r) {
      BTResetStatus();
      BTGetRec(c.FileBlock, r, b.data());
      int32_t v;
      std::memcpy(&v, b.data() + 20, 4);
      if (BTStatus.ok && !(b[0] | b[1] | b[2] | b[3]) && v == cislo) return r;
    }
    BTResetStatus();
    return 0;
  }
  void Reopen() {
    if (c.FileBlock) CloseDataComplex(&c);
    std::filesystem::remove(base + ".tk3");
    std::filesystem::remove(base + ".tkx");
    DataErrorText.clear();
    EditorActive = false;
    ui.Clear();
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
  }

  // Runs the sequence on a fresh complex and on the model; the first
  // mismatch as a text, or nothing.
  std::optional<std::string> Run(const std::vector<Op>& ops) {
    Reopen();
    if (!c.FileBlock) return "cannot open";
    Model m;
    int nextCislo = 1;
    for (size_t i = 0; i < ops.size(); ++i) {
      const Op& op = ops[i];
      const size_t boxes = ui.Texts().size();
      bool modelRefused = false;
      bool seek = false;
      // Steps that need a record to act on, or that the model cannot tell
      // the outcome of, are left out where they do not apply.
      const bool onStored = !m.IsNew() && m.cur > 0 && m.recs.count(m.cur);
      auto post = [&](bool& refused) {
        return m.Post(m.state == Model::kNewFilled ? NumberOf(m.pending.cislo) : 0, refused);
      };
      switch (op.kind) {
        case OpKind::Top:
        case OpKind::Bottom:
        case OpKind::Next:
        case OpKind::Prev: {
          // A blank new record or no record at all is no place to step from.
          if (op.kind == OpKind::Next && m.state == Model::kNewBlank) continue;
          if ((op.kind == OpKind::Next || op.kind == OpKind::Prev) && m.state == Model::kClean && !m.recs.count(m.cur))
            continue;
          if (op.kind == OpKind::Prev && m.state == Model::kNewBlank) {
            GoPrev(&c);
            m.Land(m.Last());
            break;
          }
          const bool forward = op.kind == OpKind::Top || op.kind == OpKind::Next;
          op.kind == OpKind::Top ? GoTop(&c) : op.kind == OpKind::Bottom ? GoBottom(&c) : forward ? GoNext(&c) : GoPrev(&c);
          if (!post(modelRefused)) break;
          if (op.kind == OpKind::Top) m.Land(m.First());
          else if (op.kind == OpKind::Bottom) m.Land(m.Last());
          else m.Land(m.After(m.OrderKey(m.cur, m.recs.at(m.cur)), forward));
          break;
        }
        case OpKind::Seek: {
          if (m.order == 0) continue;
          SeekKey(&c, KeyOf(m.order, op.a));
          if (!post(modelRefused)) break;
          seek = true;
          std::optional<int32_t> found;
          for (int32_t r : m.Sorted())
            if (m.Visible(r) && m.OrderKey(r, m.recs.at(r)) >= op.a) {
              found = r;
              break;
            }
          if (found) {
            m.Land(found);
            m.inexact = m.OrderKey(*found, m.recs.at(*found)) != op.a;
          } else {
            m.Land(m.Last());
            m.atEnd = true;
            m.inexact = true;
          }
          break;
        }
        case OpKind::Goto: {
          GotoRec(&c, op.a);
          if (op.a <= 0) break;
          if (!post(modelRefused)) break;
          if (m.recs.count(op.a)) {
            m.cur = op.a;
            m.atEnd = false;
            m.state = Model::kClean;
          } else if (op.a <= m.top) {
            m.atEnd = false;
          }
          break;
        }
        case OpKind::Order: {
          SelectKeyAfterWrite(&c, op.a);
          if (!post(modelRefused)) break;
          m.order = op.a;
          if (op.a == 0) {
            // Physical order starts at the first live record, filter or not.
            if (!m.recs.empty()) {
              m.cur = m.recs.begin()->first;
              m.atEnd = false;
              if (m.state == Model::kNewBlank) m.state = Model::kClean;
            } else {
              m.atEnd = true;
            }
          } else if (m.state == Model::kClean && m.recs.count(m.cur)) {
            m.atEnd = false;
          }
          break;
        }
        case OpKind::Range: {
          if (m.order == 0) continue;
          const int lo = std::min(op.a, op.b), hi = std::max(op.a, op.b);
          SetKeyRange(&c, KeyOf(m.order, lo), KeyOf(m.order, hi));
          m.range[m.order] = std::make_pair(lo, hi);
          GoTop(&c);
          if (!post(modelRefused)) break;
          m.Land(m.First());
          break;
        }
        case OpKind::Filter: {
          const int f = op.a;
          m.filter = f;
          c.Filter = f == 0 ? std::function<bool(const uint8_t*)>() : [f](const uint8_t* b) {
            Rec r;
            r.nazev = std::string(reinterpret_cast<const char*>(b + 10), 10);
            std::memcpy(&r.cislo, b + 20, 4);
            return Passes(f, r);
          };
          GoTop(&c);
          if (!post(modelRefused)) break;
          m.Land(m.First());
          break;
        }
        case OpKind::Add: {
          if (m.state != Model::kClean && m.state != Model::kNewBlank) continue;
          NewRecord(&c);
          m.state = Model::kNewBlank;
          Rec r{Code(op.a), Pad(std::string(1, char('a' + op.b % 3)) + "n", 10), nextCislo++};
          Put(r);
          c.State = kRecNewModified;  // as a changed field marks a blank record
          m.pending = r;
          m.state = Model::kNewFilled;
          break;
        }
        case OpKind::AddId: {
          // A program's next record: the record before is posted (a refusal
          // leaves it new and unstored), and only the identifier and the
          // number are filled; the rest is what the new record holds.
          if (m.state == Model::kModified) continue;
          NewRecord(&c);
          if (m.state == Model::kNewFilled) {
            if (!post(modelRefused)) {
              // The layer keeps the refused values for the user to mend.
            } else {
              m.state = Model::kClean;
            }
          }
          if (m.state != Model::kNewBlank || !modelRefused) m.pending = Rec{Pad("", 6), Pad("", 10), 0};
          m.state = Model::kNewBlank;
          Rec r = m.pending;
          r.kod = Code(op.a);
          r.cislo = nextCislo++;
          std::memcpy(c.Buffer + 4, r.kod.data(), 6);
          std::memcpy(c.Buffer + 20, &r.cislo, 4);
          c.State = kRecNewModified;
          m.pending = r;
          m.state = Model::kNewFilled;
          break;
        }
        case OpKind::Edit: {
          // A change of the code (to another record's, say) or of the name.
          if (m.state == Model::kNewBlank) {
            if (m.pending.cislo == 0) continue;  // a blank without a number of its own
            Rec r = m.pending;
            r.kod = Code(op.a);
            Put(r);
            c.State = kRecNewModified;
            m.pending = r;
            m.state = Model::kNewFilled;
            break;
          }
          if (!onStored || m.state != Model::kClean) continue;
          Rec r = m.recs.at(m.cur);
          if (op.a % 2) r.kod = Code(op.a);
          else r.nazev = Pad(std::string(1, char('a' + op.a % 3)) + "e", 10);
          Put(r);
          c.State = kRecModified;
          m.pending = r;
          m.state = Model::kModified;
          break;
        }
        case OpKind::Delete: {
          if (m.state == Model::kModified) continue;
          if (m.readOnly && !m.IsNew()) {
            if (!onStored) continue;
            // Refused naming the file; the record stays.
            DeleteCurrentRecord(&c);
            modelRefused = true;
            break;
          }
          if (m.IsNew()) {
            DeleteCurrentRecord(&c);
            // The new record is dropped and the record shown before it stays.
            m.state = Model::kClean;
            m.atEnd = false;
            if (!m.recs.count(m.cur)) {
              m.state = Model::kNewBlank;
              m.pending = Rec{Pad("", 6), Pad("", 10), 0};
              m.cur = 0;
              m.atEnd = true;
            }
            break;
          }
          if (!onStored) continue;
          DeleteCurrentRecord(&c);
          const int32_t gone = m.cur;
          const int64_t k = m.OrderKey(gone, m.recs.at(gone));
          std::optional<int32_t> next = m.After(k, true);
          if (!next) next = m.After(k, false);
          m.recs.erase(gone);
          if (next) {
            m.cur = *next;
            m.atEnd = false;
          } else {
            m.cur = 0;
            m.atEnd = true;
            m.state = Model::kNewBlank;
            m.pending = Rec{Pad("", 6), Pad("", 10), 0};
          }
          break;
        }
        case OpKind::Post:
          PostRecord(&c);
          post(modelRefused);
          break;
        case OpKind::ReadOnly:
          c.ReadOnly = op.a != 0;
          m.readOnly = op.a != 0;
          break;
        case OpKind::Drop:
          // The change given up, as the editor drops it.
          if (m.state != Model::kModified) continue;
          std::memcpy(c.Buffer, c.SavedCopy.data(), size_t(kLen));
          c.State = kRecDropChanges;
          m.state = Model::kClean;
          break;
      }
      std::string refusalText;
      for (size_t t = boxes; t < ui.Texts().size(); ++t) refusalText += Cp1250ToUtf8(ui.Texts()[t]) + ";";
      bool refused = refusalText.find("Duplicitn") != std::string::npos;
      std::ostringstream where;
      where << "step " << i + 1 << " (" << op.Text() << "): ";
      // A write to data that may only be read: refused naming the file.
      const std::string readOnlyText = " je jen pro čtení.";
      const std::string dataError = Cp1250ToUtf8(DataErrorText);
      if (dataError.size() > readOnlyText.size() && dataError.ends_with(readOnlyText) &&
          dataError.find(base + ".tk3") != std::string::npos) {
        refused = true;
        DataErrorText.clear();
      }
      if (!DataErrorText.empty()) return where.str() + "data error " + Cp1250ToUtf8(DataErrorText);
      if (!refusalText.empty() && !refused) return where.str() + "box " + refusalText;
      View real{c.AtEnd, c.RecNo, Buffer(), c.State == kRecBlankNew || c.State == kRecNewModified, refused, c.Inexact, seek};
      const Rec shown = m.Shown();
      const bool noRecord = !m.IsNew() && !m.recs.count(m.cur);
      View model{m.atEnd, m.IsNew() ? real.recNo : m.cur, m.IsNew() ? m.pending : shown, m.IsNew(),
                 modelRefused, m.inexact, seek};
      if (noRecord) model.rec = real.rec;  // nothing was ever shown
      if (!(real == model)) return where.str() + "shows " + real.Text() + ", expected " + model.Text();
      // The record shown is the stored record of its number.
      if (!m.IsNew() && m.state == Model::kClean && c.RecNo > 0) {
        std::vector<uint8_t> stored(static_cast<size_t>(kLen));
        BTResetStatus();
        BTGetRec(c.FileBlock, c.RecNo, stored.data());
        if (!BTStatus.ok || std::memcmp(stored.data(), c.Buffer, size_t(kLen)) != 0)
          return where.str() + "the buffer is not record " + std::to_string(c.RecNo);
      }
      if (m.state == Model::kClean && !m.IsNew()) {
        const Rec b = Buffer();
        if (b.nazev != shown.nazev || b.cislo != shown.cislo) return where.str() + "the buffer's fields differ";
      }
    }
    // The file holds what the model holds.
    c.ReadOnly = m.readOnly = false;
    PostRecord(&c);
    bool ignored = false;
    m.Post(m.state == Model::kNewFilled ? NumberOf(m.pending.cislo) : 0, ignored);
    if (c.State == kRecModified) {
      // A change that cannot be written is given up before the walk.
      std::memcpy(c.Buffer, c.SavedCopy.data(), size_t(kLen));
      c.State = kRecDropChanges;
    }
    c.Filter = nullptr;
    EditorActive = false;
    SelectKeyAfterWrite(&c, 0);
    std::map<int32_t, Rec> stored;
    int steps = 0;
    for (GoTop(&c); !c.AtEnd && DataErrorText.empty(); GoNext(&c)) {
      if (++steps > 1000) return "at the end: the walk in physical order does not end";
      stored[c.RecNo] = Buffer();
    }
    for (const auto& [r, v] : m.recs) {
      auto it = stored.find(r);
      if (it == stored.end() || it->second.kod != v.kod || it->second.nazev != v.nazev || it->second.cislo != v.cislo)
        return "at the end: record " + std::to_string(r) + " is not as the model has it";
    }
    if (stored.size() != m.recs.size()) return "at the end: " + std::to_string(stored.size()) + " records stored, the model has " + std::to_string(m.recs.size());
    return std::nullopt;
  }

  static std::vector<Op> Generate(std::mt19937& rng) {
    std::vector<Op> ops;
    const int n = 20 + int(rng() % 40);
    auto pick = [&](int k) { return int(rng() % unsigned(k)); };
    for (int i = 0; i < 6; ++i) ops.push_back({OpKind::Add, pick(12), pick(3)});
    ops.push_back({OpKind::Post});
    for (int i = 0; i < n; ++i) {
      // Weighted towards walks past the ends, refusals and repeats.
      static const OpKind kinds[] = {OpKind::Top, OpKind::Bottom, OpKind::Next, OpKind::Next, OpKind::Next,
                                     OpKind::Prev, OpKind::Prev, OpKind::Seek, OpKind::Goto, OpKind::Order,
                                     OpKind::Range, OpKind::Range, OpKind::Filter, OpKind::Add, OpKind::Add,
                                     OpKind::Edit, OpKind::Edit, OpKind::Delete, OpKind::Post, OpKind::Drop,
                                     OpKind::ReadOnly, OpKind::AddId, OpKind::AddId};
      Op op{kinds[pick(int(std::size(kinds)))]};
      switch (op.kind) {
        case OpKind::Seek: op.a = pick(14); break;
        case OpKind::Goto: op.a = pick(14) - 1; break;
        case OpKind::Order: op.a = pick(3); break;
        case OpKind::Range: op.a = pick(13); op.b = op.a + pick(4); break;
        case OpKind::Filter: op.a = pick(4); break;
        case OpKind::Add: op.a = pick(12); op.b = pick(3); break;
        case OpKind::AddId: op.a = pick(12); break;
        case OpKind::Edit: op.a = pick(12); break;
        case OpKind::ReadOnly: op.a = pick(2); break;
        default: break;
      }
      ops.push_back(op);
      if (pick(5) == 0) ops.push_back(op);  // the same step twice
    }
    return ops;
  }

  // The shortest sequence found that still fails: steps dropped one at a
  // time while the failure stays.
  std::vector<Op> Shrink(std::vector<Op> ops, const std::string& failure) {
    // The same mismatch, at whatever step it comes.
    auto kind = [](const std::string& f) {
      const size_t at = f.find("): ");
      return at == std::string::npos ? f : f.substr(at + 3);
    };
    const std::string wanted = kind(failure);
    return testkit::ShrinkSequence(std::move(ops), [&](const std::vector<Op>& shorter) {
      const std::optional<std::string> f = Run(shorter);
      return f && kind(*f) == wanted;
    });
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
};

TEST_F(RecordLayerSequence, RandomStepsShowWhatTheModelShows) {
  const unsigned count = unsigned(testkit::SequenceCount(150));
  for (unsigned seed = 1; seed <= count; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<Op> ops = Generate(rng);
    const std::optional<std::string> failure = Run(ops);
    if (!failure) continue;
    const std::vector<Op> shortest = Shrink(ops, *failure);
    std::string text;
    for (const Op& op : shortest) text += "  " + op.Text() + "\n";
    const std::optional<std::string> why = Run(shortest);
    FAIL() << "seed " << seed << ": " << *failure << "\nshortest sequence (" << shortest.size() << " steps):\n"
           << text << (why ? *why : std::string());
  }
}

}  // namespace
}  // namespace qvo
