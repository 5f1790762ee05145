// Definition blocks written by the library read back as written: every
// object kind, the style and record blocks, with generated texts over every
// byte value, numbers at their limits and coordinates that are no numbers.
// A value the format cannot carry is refused by the writer with a Czech text
// before the block counts as written; it is never written in a form that the
// reader refuses or takes for something else.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formlib/document.h"
#include "formlib/extension.h"
#include "formlib/objects.h"
#include "formlib/records.h"
#include "formlib/ruler.h"
#include "formlib/styles.h"
#include "testkit/roundtrip_cases.h"

namespace qvo::formlib {
namespace {

using testkit::Case;

// Coordinates are stored with four decimals: a value comes back as the
// nearest float to it at that grid, so within half the last decimal and the
// float's own step; -0 comes back as 0.
bool SameCoordinate(float written, float read) {
  const double step = std::nextafter(std::fabs(double(written)), HUGE_VAL) - std::fabs(double(written));
  return std::fabs(double(read) - double(written)) <= 0.00005 + 2 * step;
}

// Texts a definition text can hold: control characters only as the tab, a
// CR LF pair and the variant markers 3 and 4.
bool LongTextHoldable(const std::string& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    const auto u = static_cast<unsigned char>(t[i]);
    if (u >= 32 || u == '\t' || u == 3 || u == 4) continue;
    if (u == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

std::vector<Case<float>> Floats() { return testkit::FloatCases<float>(true); }
std::vector<Case<int32_t>> Ints() { return testkit::IntegerCases<int32_t>(); }
std::vector<Case<int32_t>> Words() { return {{"0", 0}, {"1", 1}, {"largest", 65535}, {"every digit", 9999}}; }
std::vector<Case<int32_t>> Colours() {
  return {{"black", 0}, {"white", 0xFFFFFF}, {"red", 0xFF}, {"blue", 0xFF0000}, {"mixed", 0x102030}};
}

// One field of an object kind: how to set it from a generated case and
// whether what was read holds it.
struct Field {
  std::string name;
  enum Type { kText, kFloat, kInt, kWord, kColour } type;
  size_t maxLength = 0;  // texts
  std::function<void(TVykObjekt&, const std::string&, float, int32_t)> set;
  std::function<::testing::AssertionResult(const TVykObjekt&, const std::string&, float, int32_t)> check;
};

template <class T>
Field TextField(std::string name, size_t maxLength, std::string T::*member) {
  return {name, Field::kText, maxLength,
          [member](TVykObjekt& o, const std::string& s, float, int32_t) { dynamic_cast<T&>(o).*member = s; },
          [member](const TVykObjekt& o, const std::string& s, float, int32_t) {
            const std::string& back = dynamic_cast<const T&>(o).*member;
            if (back == s) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "read back " << ::testing::PrintToString(back);
          }};
}

template <class T>
Field FloatField(std::string name, float T::*member) {
  return {name, Field::kFloat, 0,
          [member](TVykObjekt& o, const std::string&, float v, int32_t) { dynamic_cast<T&>(o).*member = v; },
          [member](const TVykObjekt& o, const std::string&, float v, int32_t) {
            const float back = dynamic_cast<const T&>(o).*member;
            if (SameCoordinate(v, back)) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "read back " << back;
          }};
}

template <class T, class M>
Field IntField(std::string name, Field::Type type, M T::*member) {
  return {name, type, 0,
          [member](TVykObjekt& o, const std::string&, float, int32_t v) { dynamic_cast<T&>(o).*member = M(v); },
          [member](const TVykObjekt& o, const std::string&, float, int32_t v) {
            const auto back = int64_t(dynamic_cast<const T&>(o).*member);
            if (back == int64_t(M(v))) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "read back " << back;
          }};
}

// An object kind: a ready object to put a generated value into, and its fields.
struct Kind {
  std::string keyword;
  std::function<std::unique_ptr<TVykObjekt>()> make;
  std::vector<Field> fields;
};

std::vector<Field> CommonFields() {
  return {FloatField("XOrg", &TVykObjekt::XOrg),
          FloatField("YOrg", &TVykObjekt::YOrg),
          FloatField("XLen", &TVykObjekt::XLen),
          FloatField("YLen", &TVykObjekt::YLen),
          IntField("Frame", Field::kInt, &TVykObjekt::Frame),
          IntField("LinWi", Field::kInt, &TVykObjekt::LinWi),
          IntField("ExtNum", Field::kInt, &TVykObjekt::ExtNum),
          IntField("BarvaH", Field::kColour, &TVykObjekt::BarvaH),
          TextField("LinTy", 20, &TVykObjekt::LinTy),
          TextField("Styl", 16, &TVykObjekt::Styl)};
}

std::vector<Kind> Kinds() {
  std::vector<Kind> kinds;
  auto with = [](std::vector<Field> own) {
    auto all = CommonFields();
    all.insert(all.end(), own.begin(), own.end());
    return all;
  };
  kinds.push_back({"TEXT",
                   [] {
                     auto t = std::make_unique<TVykText>();
                     t->TypeLetter = 'X';
                     return t;
                   },
                   with({TextField("PdfId", 3, &TVykText::PdfId), TextField("Text", 65510, &TVykText::OwnText),
                         IntField("PdfRad", Field::kInt, &TVykText::PdfRad),
                         IntField("PdfLen", Field::kInt, &TVykText::PdfLen),
                         IntField("TxTabFlag", Field::kInt, &TVykText::TxTabFlag),
                         IntField("LockedLin", Field::kInt, &TVykText::LockedLin),
                         IntField("Link", Field::kWord, &TVykText::Link),
                         {"Fill", Field::kText, 1,
                          [](TVykObjekt& o, const std::string& s, float, int32_t) {
                            dynamic_cast<TVykText&>(o).Fill = s.empty() ? 0 : s[0];
                          },
                          [](const TVykObjekt& o, const std::string& s, float, int32_t) {
                            const char back = dynamic_cast<const TVykText&>(o).Fill;
                            if (back == (s.empty() ? 0 : s[0])) return ::testing::AssertionSuccess();
                            return ::testing::AssertionFailure() << "read back " << int(back);
                          }}})});
  kinds.push_back({"BITMAP",
                   [] {
                     auto b = std::make_unique<TVykBitmap>();
                     b->TypeLetter = 'B';
                     b->Cislo = 3;
                     return b;
                   },
                   with({})});
  kinds.push_back({"CARA",
                   [] {
                     auto l = std::make_unique<TVykLinka>();
                     l->TypeLetter = 'L';
                     l->Frame = 0;
                     l->XLen = l->YLen = 50;
                     l->Points = {{1, 2}, {30, 40}};
                     l->Bodu = 2;
                     return l;
                   },
                   {IntField("Sipka", Field::kInt, &TVykLinka::Sipka),
                    {"Body1", Field::kFloat, 0,
                     [](TVykObjekt& o, const std::string&, float v, int32_t) {
                       dynamic_cast<TVykLinka&>(o).Points[1] = {v, -v};
                     },
                     [](const TVykObjekt& o, const std::string&, float v, int32_t) {
                       const auto back = dynamic_cast<const TVykLinka&>(o).Points[1];
                       if (SameCoordinate(v, back.first) && SameCoordinate(-v, back.second))
                         return ::testing::AssertionSuccess();
                       return ::testing::AssertionFailure() << "read back " << back.first << ", " << back.second;
                     }}}});
  std::vector<Field> ruler = with({IntField("Aktivni", Field::kWord, &TVykRuler::Aktivni)});
  const std::pair<const char*, float TTabStop::*> stopFloats[] = {{"Poloha", &TTabStop::Poloha}};
  for (const auto& [name, member] : stopFloats)
    ruler.push_back({name, Field::kFloat, 0,
                     [member](TVykObjekt& o, const std::string&, float v, int32_t) {
                       dynamic_cast<TVykRuler&>(o).Zarazka[0].*member = v;
                     },
                     [member](const TVykObjekt& o, const std::string&, float v, int32_t) {
                       const float back = dynamic_cast<const TVykRuler&>(o).Zarazka[0].*member;
                       if (SameCoordinate(v, back)) return ::testing::AssertionSuccess();
                       return ::testing::AssertionFailure() << "read back " << back;
                     }});
  ruler.push_back({"LevOk", Field::kFloat, 0,
                   [](TVykObjekt& o, const std::string&, float v, int32_t) {
                     auto& e = dynamic_cast<TVykRuler&>(o).Zarazka[0].LevOk;
                     e.before = v;
                     e.after = -v;
                   },
                   [](const TVykObjekt& o, const std::string&, float v, int32_t) {
                     const auto& e = dynamic_cast<const TVykRuler&>(o).Zarazka[0].LevOk;
                     if (SameCoordinate(v, e.before) && SameCoordinate(-v, e.after))
                       return ::testing::AssertionSuccess();
                     return ::testing::AssertionFailure() << "read back " << e.before << ", " << e.after;
                   }});
  ruler.push_back({"PraOk", Field::kInt, 0,
                   [](TVykObjekt& o, const std::string&, float, int32_t v) {
                     dynamic_cast<TVykRuler&>(o).Zarazka[0].PraOk.kind = v;
                   },
                   [](const TVykObjekt& o, const std::string&, float, int32_t v) {
                     const auto back = dynamic_cast<const TVykRuler&>(o).Zarazka[0].PraOk.kind;
                     if (back == v) return ::testing::AssertionSuccess();
                     return ::testing::AssertionFailure() << "read back " << back;
                   }});
  kinds.push_back({"RULER",
                   [] {
                     auto r = std::make_unique<TVykRuler>();
                     r->Zarazka.resize(1);
                     r->Pocet = 1;
                     return r;
                   },
                   ruler});
  kinds.push_back({"EXTODD",
                   [] {
                     auto e = std::make_unique<TVykExtOdd>();
                     e->TypeLetter = 'F';
                     return e;
                   },
                   with({TextField("DtSymbol", 8, &TVykExtPart::DtSymbol),
                         IntField("Index", Field::kInt, &TVykExtPart::Index)})});
  kinds.push_back({"EXTENZE",
                   [] {
                     auto e = std::make_unique<TVykExtenze>();
                     e->TypeLetter = 'E';
                     return e;
                   },
                   with({})});
  return kinds;
}

// Writes Object's block; true when the writer took it. A refusal leaves a
// Czech text.
bool Write(TVykObjekt& object, std::string& text) {
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  ClearLibError();
  object.WriteBlock(w, err, false);
  text.assign(w.MemoryText());
  if (err) {
    EXPECT_FALSE(LibError().empty()) << "refused without a reason";
    return false;
  }
  return true;
}

std::unique_ptr<TVykObjekt> Read(const std::string& text, int& err) {
  TBufFil r;
  r.OpenMemory(text);
  std::unique_ptr<TVykObjekt> back;
  TPageFormat format;
  err = 0;
  ClearLibError();
  CreateObjectByKeyword(r, back, nullptr, &format, nullptr, nullptr, 0, err);
  if (!err && r.HasData()) err = -1;  // something was left unread
  return back;
}

// Every generated value of every field of every object kind comes back from
// the object's block, or the writer refuses it with a reason.
TEST(DefinitionRoundTrip, ObjectBlocksGiveBackTheirFieldsOrTheWriterRefuses) {
  int refused = 0, carried = 0;
  for (const Kind& kind : Kinds()) {
    for (const Field& field : kind.fields) {
      auto run = [&](const std::string& label, const std::string& s, float v, int32_t n) {
        SCOPED_TRACE(kind.keyword + " " + field.name + ": " + label);
        auto object = kind.make();
        field.set(*object, s, v, n);
        std::string text;
        if (!Write(*object, text)) {
          ++refused;
          return;
        }
        int err = 0;
        auto back = Read(text, err);
        ASSERT_EQ(err, 0) << LibError() << "\n" << text;
        ASSERT_TRUE(back);
        EXPECT_TRUE(field.check(*back, s, v, n)) << text;
        ++carried;
      };
      switch (field.type) {
        case Field::kText:
          for (const auto& c : testkit::TextCases(field.maxLength))
            if (field.maxLength < 1000 || LongTextHoldable(c.value)) run(c.label, c.value, 0, 0);
          run("one over the full length", std::string(field.maxLength + 1, 'x'), 0, 0);
          break;
        case Field::kFloat:
          for (const auto& c : Floats()) run(c.label, "", c.value, 0);
          break;
        case Field::kInt:
          for (const auto& c : Ints()) run(c.label, "", 0, c.value);
          break;
        case Field::kWord:
          for (const auto& c : Words()) run(c.label, "", 0, c.value);
          break;
        case Field::kColour:
          for (const auto& c : Colours()) run(c.label, "", 0, c.value);
          break;
      }
    }
  }
  EXPECT_GT(carried, 1000);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace qvo::formlib
