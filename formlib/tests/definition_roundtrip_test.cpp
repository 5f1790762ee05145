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
#include <type_traits>
#include <vector>

#include "formlib/document.h"
#include "formlib/extension.h"
#include "formlib/gentisk.h"
#include "formlib/objects.h"
#include "formlib/oddil.h"
#include "formlib/pole.h"
#include "formlib/records.h"
#include "formlib/ruler.h"
#include "formlib/styles.h"
#include "formlib/tests/section_fixture.h"
#include "formlib/vodil.h"
#include "formlib/vpole.h"
#include "formlib/table.h"
#include "testkit/freesection.h"
#include "testkit/roundtrip_cases.h"
#include "testkit/tableblock.h"

namespace qvo::formlib {
namespace {

using testkit::Case;

// Coordinates are stored with four decimals: a value comes back as the
// nearest float to it at that grid, so within half the last decimal and the
// float's own step; -0 comes back as 0.
bool SameCoordinate(float written, float read) {
  // Both values are widened to double, so the subtraction below adds no float rounding of its own.
  // For an infinity or a NaN this step is itself a NaN and the comparison false, so the sweeps
  // accept such a coordinate only by the writer's refusal.
  const double step = std::nextafter(std::fabs(double(written)), HUGE_VAL) - std::fabs(double(written));
  // For 1.00004 the text holds 1.0000, and the difference of 0.00004 passes; reading 1.0 for a
  // written 1.0002 would not. A zero read for a written -0 passes too, since the two differ by
  // nothing.
  return std::fabs(double(read) - double(written)) <= 0.00005 + 2 * step;
}

// The four values fit in a uint16_t, so the conversion to the member's type in IntField loses none
// of them and the check compares exactly the number put in.
std::vector<Case<int32_t>> Words() { return {{"0", 0}, {"1", 1}, {"largest", 65535}, {"every digit", 9999}}; }
// Red lies in the low byte and blue in the high one: 0xFF is red, 0xFF0000 blue. No value goes
// past 24 bits, and "mixed" has a different number in each of its three bytes, so that swapped
// bytes would show.
std::vector<Case<int32_t>> Colours() {
  return {{"black", 0}, {"white", 0xFFFFFF}, {"red", 0xFF}, {"blue", 0xFF0000}, {"mixed", 0x102030}};
}

// Reaches the record that holds a field: an object of its kind, or the
// subject itself.
template <class T, class S>
T& As(S& s) {
  // With T equal to S the subject is the record itself. Otherwise S is the base class, and the
  // cast to a reference throws std::bad_cast when the object is not a T, so a block read back as
  // another kind fails the test instead of having a foreign member read.
  if constexpr (std::is_same_v<T, S>) return s;
  else return dynamic_cast<T&>(s);
}
template <class T, class S>
const T& As(const S& s) {
  // The check callbacks get what was read back as const, so they need this second form of the same
  // rule.
  if constexpr (std::is_same_v<T, S>) return s;
  else return dynamic_cast<const T&>(s);
}

// One field of a subject (an object or a record): how to set it from a
// generated case and whether what was read holds it.
template <class S>
struct FieldOf {
  std::string name;
  // Decides which values ForEachCase generates, and so which of the three value arguments of set
  // and check counts; the other two arrive as an empty text or zero and are ignored. It describes
  // the generated values and not the member's C++ type: a single char is swept as kText.
  enum Type { kText, kFloat, kInt, kWord, kColour, kDate } type;
  // The greatest number of characters the format takes for the field, terminator not counted.
  // ForEachCase also tries one character more, so too high a number here shows as a full-length
  // text refused and too low a number as a full sweep that misses the limit.
  size_t maxLength = 0;  // texts
  std::function<void(S&, const std::string&, float, int32_t)> set;
  // Gets the same three values that set got and must apply the same substitutions to them. Where
  // set puts "t" in place of an empty text, for example, check has to expect "t". It returns an
  // AssertionResult so that the failure can say what was read back.
  std::function<::testing::AssertionResult(const S&, const std::string&, float, int32_t)> check;
  // Written by the same writer as a field swept over every byte: only its
  // lengths are its own.
  bool lengthsOnly = false;
};
using Field = FieldOf<TVykObjekt>;

template <class S>
FieldOf<S> LengthsOnly(FieldOf<S> field) {
  // The field comes by value, so the mark is put on a copy and a field wrapped here does not
  // change the one it was made from.
  field.lengthsOnly = true;
  return field;
}

template <class T, class S = TVykObjekt>
FieldOf<S> TextField(std::string name, size_t maxLength, std::string T::*member) {
  // T is deduced from the member pointer, which for an inherited member is the class that declares
  // it. S cannot be deduced and defaults to TVykObjekt, so the record types name both arguments.
  // The lambdas capture the member pointer by value and stay valid after this function returns.
  return {name, FieldOf<S>::kText, maxLength,
          [member](S& o, const std::string& s, float, int32_t) { As<T>(o).*member = s; },
          [member](const S& o, const std::string& s, float, int32_t) {
            const std::string& back = As<T>(o).*member;
            // Compared as std::string, so a zero byte inside the text and everything behind it
            // count too. A reader that cut the text at that byte would fail here.
            if (back == s) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "read back " << ::testing::PrintToString(back);
          }};
}

template <class T, class S = TVykObjekt>
FieldOf<S> FloatField(std::string name, float T::*member) {
  return {name, FieldOf<S>::kFloat, 0, [member](S& o, const std::string&, float v, int32_t) { As<T>(o).*member = v; },
          [member](const S& o, const std::string&, float v, int32_t) {
            const float back = As<T>(o).*member;
            // Not an exact comparison: the decimals beyond the fourth are lost in the file by
            // design of the format, and SameCoordinate allows for just that loss.
            if (SameCoordinate(v, back)) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "read back " << back;
          }};
}

template <class T, class M, class S = TVykObjekt>
FieldOf<S> IntField(std::string name, typename FieldOf<S>::Type type, M T::*member) {
  return {name, type, 0, [member](S& o, const std::string&, float, int32_t v) { As<T>(o).*member = M(v); },
          [member](const S& o, const std::string&, float, int32_t v) {
            const auto back = int64_t(As<T>(o).*member);
            // Compares with the value as the member's type holds it, not with v itself. Were M a
            // uint16_t and v -1, the setter would store 65535 and 65535 would be expected back.
            // Widening both sides to 64 bits keeps signed and unsigned members from being mixed in
            // the comparison.
            if (back == int64_t(M(v))) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "read back " << back;
          }};
}

// Runs Case over every generated value of Field's type: texts of every
// byte, at the full length and one over it, numbers at their limits.
template <class S, class Run>
void ForEachCase(const FieldOf<S>& field, Run run) {
  using F = FieldOf<S>;
  switch (field.type) {
    case F::kText:
      // Such a field gets three runs: empty, full length and, from the line shared by all texts
      // below, one over. The mark is looked at for texts alone; a number field that carries it
      // still runs all its values.
      if (field.lengthsOnly) {
        run("empty", "", 0.0f, 0);
        run("full length", std::string(field.maxLength, 'a'), 0.0f, 0);
      } else if (field.maxLength < 1000) {
        // Limits below 1000 take the full set of generated texts at their own length, for example
        // 5 for an explanation's Ident or 128 for Nazev. Longer fields such as the 65510
        // characters of Text go to the branch below.
        for (const auto& c : testkit::TextCases(field.maxLength)) run(c.label, c.value, 0.0f, 0);
      } else {
        // A long text: every byte in short texts (but the zero byte, which
        // ends the library's pooled texts), then the full length once (a few
        // long texts keep the sanitizer run short).
        for (const auto& c : testkit::TextCases(255))
          if (c.value.find('\0') == std::string::npos) run(c.label, c.value, 0.0f, 0);
        // Embedded marks: a bold mark, a face and a size with their payloads,
        // and marks the reader would not give back.
        for (const std::string& t : {std::string("a\x01\x01" "B\x02" "b"), std::string("\x01\x01" "FArial CE\x02"),
                                     std::string("\x01\x01" "H12\x02"), std::string("\x01\x01" "Bx\x02"),
                                     std::string("\x01\x01" "F;\x02"), std::string("\x01\x01" "H1x\x02"),
                                     std::string("\x01\x01" "H1000\x02"), std::string("\x01\x01" "B"),
                                     std::string("\x01\x01" "Q\x02")})
          run("mark " + ::testing::PrintToString(t), t, 0.0f, 0);
        // The last three characters are replaced in place, so the length stays at the limit: for
        // 5009 there are 5006 letters, then a carriage return, a line feed and a backslash. This
        // puts the characters that are hardest to write at the very end of the longest text.
        std::string full(field.maxLength, 'a');
        full.replace(full.size() - 3, 3, "\r\n\\");
        run("full length", full, 0.0f, 0);
      }
      // Runs for every kind of text field, the lengthsOnly ones included. Plain letters leave the
      // length as the thing under test. A field whose setter takes just the first character, as
      // Fill does, stores 'x' from "xx", so for it this is one more value to carry.
      run("one over the full length", std::string(field.maxLength + 1, 'x'), 0.0f, 0);
      break;
    case F::kFloat:
      for (const auto& c : testkit::FloatCases<float>(true)) run(c.label, "", c.value, 0);
      // Whole numbers whose text with four decimals is longer than a number
      // the reader takes, but not without them.
      run("whole, 21 digits", "", 1e20f, 0);
      // The float nearest to -1e19 is -9999999980506447872, hence 19 digits and not 20. With its
      // sign it takes 20 characters; a point and four decimals would make 25. The case above is
      // 100000002004087734272 as a float, 21 digits.
      run("whole, negative, 19 digits", "", -1e19f, 0);
      break;
    case F::kInt:
      for (const auto& c : testkit::IntegerCases<int32_t>()) run(c.label, "", 0.0f, c.value);
      break;
    case F::kWord:
      for (const auto& c : Words()) run(c.label, "", 0.0f, c.value);
      break;
    case F::kColour:
      for (const auto& c : Colours()) run(c.label, "", 0.0f, c.value);
      break;
    case F::kDate:
      for (const auto& c : testkit::DateCases()) run(c.label, "", 0.0f, c.value);
      break;
  }
}

// For each field and case: a fresh subject with the value is written; a
// refusal must leave a Czech reason, a block written must read back with the
// value. Counts what was carried and what refused.
template <class S>
void Sweep(const std::string& what, const std::vector<FieldOf<S>>& fields, const std::function<std::unique_ptr<S>()>& make,
           const std::function<int(S&, TBufFil&)>& write,
           const std::function<std::unique_ptr<S>(const std::string&, int&)>& read, int& carried, int& refused) {
  // Every case runs write, then read, then check, on objects of its own. The result of a case is
  // one of two: text that reads back with the value, or a refusal with a reason. An error while
  // reading text that the writer accepted is a failure.
  for (const auto& field : fields) {
    ForEachCase(field, [&](const std::string& label, const std::string& s, float v, int32_t n) {
      SCOPED_TRACE(what + " " + field.name + ": " + label);
      // A new subject for each case, because the setters overwrite parts of it and the writers may
      // change the object they write. A value that was refused must not linger into the next case.
      auto subject = make();
      field.set(*subject, s, v, n);
      TBufFil w;
      w.OpenGrowing();
      ClearLibError();
      // A return of 0 with nothing written is treated like a refusal, so it too needs a reason in
      // LibError. The error text is cleared before the call; without that, the reason left by an
      // earlier case would satisfy the check.
      const std::string text = write(*subject, w) == 0 ? std::string(w.MemoryText()) : std::string();
      if (text.empty()) {
        EXPECT_FALSE(LibError().empty()) << "refused without a reason";
        ++refused;
        return;
      }
      int err = 0;
      ClearLibError();
      auto back = read(text, err);
      // ASSERT returns from the lambda alone, so a failed case is dropped and the sweep goes on
      // with the next one. It stands before the uses of the object, which may be half read or null
      // after an error.
      ASSERT_EQ(err, 0) << LibError() << "\n" << text;
      ASSERT_TRUE(back);
      EXPECT_TRUE(field.check(*back, s, v, n)) << text;
      // Counted after an EXPECT, so also when the value came back wrong. The counts do not judge
      // the cases; the tests use them to make sure that both outcomes really occurred.
      ++carried;
    });
  }
}

// The field table of the v-field being written and of the one read back:
// not owned by them.
std::unique_ptr<TVykPole>& VFieldTable() {
  // The make function of a kind can hand back the object alone, so the table it refers to is kept
  // here. The next make replaces it, by which time Sweep has destroyed the previous subject; at no
  // time may two v-fields made this way be in use together.
  static std::unique_ptr<TVykPole> table;
  return table;
}
// Separate from the table of the written object because Sweep holds the subject and the object
// read back at the same time. With one holder, reading would destroy the table that the subject
// still points to.
std::unique_ptr<TVykPole>& ReadFieldTable() {
  static std::unique_ptr<TVykPole> table;
  return table;
}

// An object kind: a ready object to put a generated value into, and its fields.
struct Kind {
  std::string keyword;
  // Must return an object that the writer accepts as it stands and in which every element the
  // setters index already exists, such as point 1 of a line or stop 0 of a ruler. Otherwise a
  // refusal would say nothing about the value under test.
  std::function<std::unique_ptr<TVykObjekt>()> make;
  std::vector<Field> fields;
};

// The limits 20 and 16 are the format's lengths of the two texts. BarvaH is swept over colours and
// not over the full range of an integer, unlike Frame, LinWi and ExtNum.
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
  // The common keys are swept on the text object; the other kinds write and
  // read them with the same code, and show here that their own keys follow.
  auto with = [](std::vector<Field> own) {
    auto all = CommonFields();
    // This shortens just LinTy and Styl, to three cases each. The eight number fields keep all
    // their values, because ForEachCase looks at the mark for texts alone.
    for (auto& f : all) f.lengthsOnly = true;
    all.insert(all.end(), own.begin(), own.end());
    return all;
  };
  kinds.push_back({"TEXT",
                   [] {
                     auto t = std::make_unique<TVykText>();
                     t->TypeLetter = 'X';
                     return t;
                   },
                   [] {
                     auto all = CommonFields();
                     std::vector<Field> own = {TextField("PdfId", 3, &TVykText::PdfId),
                                               TextField("Text", 65510, &TVykText::OwnText),
                         IntField("PdfRad", Field::kInt, &TVykText::PdfRad),
                         IntField("PdfLen", Field::kInt, &TVykText::PdfLen),
                         IntField("TxTabFlag", Field::kInt, &TVykText::TxTabFlag),
                         IntField("LockedLin", Field::kInt, &TVykText::LockedLin),
                         IntField("Link", Field::kWord, &TVykText::Link),
                         {"Fill", Field::kText, 1,
                          [](TVykObjekt& o, const std::string& s, float, int32_t) {
                            // The member is a single character with 0 for none, so an empty text
                            // is stored as 0 and a longer one by its first character. A text that
                            // starts with a zero byte gives the same 0 as the empty one.
                            dynamic_cast<TVykText&>(o).Fill = s.empty() ? 0 : s[0];
                          },
                          [](const TVykObjekt& o, const std::string& s, float, int32_t) {
                            const char back = dynamic_cast<const TVykText&>(o).Fill;
                            if (back == (s.empty() ? 0 : s[0])) return ::testing::AssertionSuccess();
                            return ::testing::AssertionFailure() << "read back " << int(back);
                          }}};
                     // The common fields go in unmarked here, unlike in the lambda above, so this
                     // is the one kind on which LinTy and Styl meet every generated text.
                     all.insert(all.end(), own.begin(), own.end());
                     return all;
                   }()});
  kinds.push_back({"BITMAP",
                   [] {
                     // There is no field of its own to sweep. The kind shows that the common keys
                     // come back from a bitmap's block, for which the object needs its letter and
                     // number set beforehand.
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
                     // The line leaves out the common fields and sweeps just Sipka and its second
                     // point.
                     l->XLen = l->YLen = 50;
                     // Two points, so that the setter of Body1 can write index 1 while point 0
                     // stays as it is. Bodu repeats the number of points and has to agree with the
                     // list.
                     l->Points = {{1, 2}, {30, 40}};
                     l->Bodu = 2;
                     return l;
                   },
                   {IntField("Sipka", Field::kInt, &TVykLinka::Sipka),
                    {"Body1", Field::kFloat, 0,
                     [](TVykObjekt& o, const std::string&, float v, int32_t) {
                       // One case tests both signs: v goes to the first coordinate and its
                       // negative to the second. For v = -1e19 the first is written with a sign
                       // and the second, of the same 19 digits, without.
                       dynamic_cast<TVykLinka&>(o).Points[1] = {v, -v};
                     },
                     [](const TVykObjekt& o, const std::string&, float v, int32_t) {
                       const auto back = dynamic_cast<const TVykLinka&>(o).Points[1];
                       if (SameCoordinate(v, back.first) && SameCoordinate(-v, back.second))
                         return ::testing::AssertionSuccess();
                       return ::testing::AssertionFailure() << "read back " << back.first << ", " << back.second;
                     }}}});
  std::vector<Field> ruler = with({IntField("Aktivni", Field::kWord, &TVykRuler::Aktivni)});
  ruler.push_back({"Poloha", Field::kFloat, 0,
                   [](TVykObjekt& o, const std::string&, float v, int32_t) {
                     dynamic_cast<TVykRuler&>(o).Zarazka[0].Poloha = v;
                   },
                   [](const TVykObjekt& o, const std::string&, float v, int32_t) {
                     const float back = dynamic_cast<const TVykRuler&>(o).Zarazka[0].Poloha;
                     if (SameCoordinate(v, back)) return ::testing::AssertionSuccess();
                     return ::testing::AssertionFailure() << "read back " << back;
                   }});
  ruler.push_back({"LevOk", Field::kFloat, 0,
                   [](TVykObjekt& o, const std::string&, float v, int32_t) {
                     auto& e = dynamic_cast<TVykRuler&>(o).Zarazka[0].LevOk;
                     // The two members get opposite values, so a writer or reader that swapped
                     // them would be noticed for any v other than zero.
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
                     // The three setters above write stop 0 without looking, so it must exist.
                     // Pocet is the count that goes with the list and is kept equal to its size.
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
  kinds.push_back({"TABLE",
                   [] {
                     // A 2 x 2 table with a field per cell and one area, as a file holds it.
                     testkit::table::Table t;
                     // The table is written as text and read through CreateObjectByKeyword instead
                     // of being filled member by member, so the lists that belong to its rows,
                     // columns and fields are those the reader itself builds, and agree with each
                     // other.
                     t.common.x = 10, t.common.y = 50, t.common.w = 60, t.common.h = 10;
                     t.lin = t.col = 2;
                     // Two rows by two columns give four cells, so the fields are numbered 1 to 4,
                     // one for each cell.
                     for (int n = 1; n <= 4; ++n) {
                       testkit::table::Field field;
                       field.number = n;
                       field.text = "b";
                       t.fields.push_back(field);
                     }
                     TBufFil r;
                     const std::string text = testkit::table::TableBlock(t);
                     r.OpenMemory(text);
                     std::unique_ptr<TVykObjekt> o;
                     TPageFormat format;
                     int err = 0;
                     CreateObjectByKeyword(r, o, nullptr, &format, nullptr, nullptr, 0, err);
                     EXPECT_EQ(err, 0) << LibError();
                     auto& table = dynamic_cast<TVykTable&>(*o);
                     // The area is added after reading, so that the Obla setter finds an element
                     // 0. Its last value is a text that the format accepts, which keeps the cases
                     // of the other fields from being refused because of the area.
                     table.Obla.push_back({0, 1, 0, 1, 1, 10, 0, 0, 0, 0, 0, "10,5"});
                     return o;
                   },
                   with({LengthsOnly(TextField("StylPo", 16, &TVykTable::StylPo)),
                         {"RelS", Field::kFloat, 0,
                          [](TVykObjekt& o, const std::string&, float v, int32_t) { dynamic_cast<TVykTable&>(o).RelS[1] = v; },
                          [](const TVykObjekt& o, const std::string&, float v, int32_t) {
                            const float back = dynamic_cast<const TVykTable&>(o).RelS[1];
                            if (SameCoordinate(v, back)) return ::testing::AssertionSuccess();
                            return ::testing::AssertionFailure() << "read back " << back;
                          }},
                         {"Obla", Field::kText, 20,
                          [](TVykObjekt& o, const std::string& s, float, int32_t) {
                            dynamic_cast<TVykTable&>(o).Obla[0].Typ = s;
                          },
                          [](const TVykObjekt& o, const std::string& s, float, int32_t) {
                            const auto& areas = dynamic_cast<const TVykTable&>(o).Obla;
                            // The count is part of the check: an area that was dropped, or split
                            // in two by a character in its text, fails as much as a changed text
                            // does.
                            if (areas.size() == 1 && areas[0].Typ == s) return ::testing::AssertionSuccess();
                            return ::testing::AssertionFailure() << "not read back";
                          },
                          true}})});
  kinds.push_back({"VPOLE",
                   [] {
                     // A v-field with a question, a code and a second answer, read as a file
                     // holds it, over a field table of its own.
                     namespace fs = testkit::freesec;
                     fs::Vpole v;
                     v.c = testkit::deftext::Box(20, 10, 40, 8);
                     v.deleni = "5,10,\"\",100,0,\"\",\"\"";
                     fs::Part part;
                     part.c = testkit::deftext::Box(5, 10, 30, 6);
                     part.field.text = "q";
                     v.txt = {part};
                     v.kod = part;
                     v.answers = {part, part};
                     v.kodKod = "K";
                     // The table has to exist before the block is read, since the reader is given
                     // a pointer to it and the v-field goes on using it. Replacing the holder
                     // frees the table of the previous case.
                     VFieldTable() = std::make_unique<TVykPole>();
                     TBufFil r;
                     const std::string text = fs::VpoleBlock(v);
                     r.OpenMemory(text);
                     std::unique_ptr<TVykObjekt> o;
                     TPageFormat format;
                     int err = 0;
                     CreateObjectByKeyword(r, o, nullptr, &format, VFieldTable().get(), nullptr, 0, err);
                     EXPECT_EQ(err, 0) << LibError();
                     return o;
                   },
                   with({LengthsOnly(TextField("KodKod", 16, &TVykVpole::KodKod)), IntField("CisCis", Field::kInt, &TVykVpole::CisCis),
                         {"Fill", Field::kText, 1,
                          [](TVykObjekt& o, const std::string& s, float, int32_t) {
                            dynamic_cast<TVykVpole&>(o).OdpLeg[1]->Fill = s.empty() ? 0 : s[0];
                          },
                          [](const TVykObjekt& o, const std::string& s, float, int32_t) {
                            const auto& v = dynamic_cast<const TVykVpole&>(o);
                            // The block has two answers, but the list is expected to hold three
                            // entries, of which the setter changed the one at index 1. Another
                            // size is turned into '?' instead of indexing a list that may be too
                            // short.
                            const char back = v.OdpLeg.size() == 3 ? v.OdpLeg[1]->Fill : '?';
                            if (back == (s.empty() ? 0 : s[0])) return ::testing::AssertionSuccess();
                            return ::testing::AssertionFailure() << "read back " << int(back);
                          }}})});
  return kinds;
}

// Every generated value of every field of every object kind comes back from
// the object's block, or the writer refuses it with a reason.
TEST(DefinitionRoundTrip, ObjectBlocksGiveBackTheirFieldsOrTheWriterRefuses) {
  int carried = 0, refused = 0;
  for (const Kind& kind : Kinds()) {
    // Written and read as a page's objects are: the page's list to its star.
    Sweep<TVykObjekt>(
        kind.keyword, kind.fields, kind.make,
        [](TVykObjekt& o, TBufFil& w) {
          // Going through a page tests more than the block alone: the list's end must be written
          // so that the reader finds it.
          TVykSetPage page;
          page.objects.Append(&o);
          int err = 0;
          page.WriteObjects(w, err);
          // Taken out before the page goes out of scope, because the object still belongs to the
          // unique_ptr in Sweep. The list links it for the length of the call and must not be left
          // holding it.
          page.objects.Remove(&o);
          return err;
        },
        [](const std::string& text, int& err) {
          TBufFil r;
          r.OpenMemory(text);
          TVykSetPage page;
          // Made before reading, since the page hands it to the v-fields it reads. It is made for
          // the other kinds as well; they leave it alone.
          ReadFieldTable() = std::make_unique<TVykPole>();
          page.fieldTable = ReadFieldTable().get();
          page.ReadObjects(r, nullptr, err);
          // A text value that closed the block early could still give a successful read of what
          // stands before it. Data left behind the list's star turns that into an error, so that
          // case cannot count as carried.
          if (!err && r.HasData()) err = -1;  // something was left unread
          // The object itself, not the parts a v-field adds to the page.
          std::unique_ptr<TVykObjekt> back;
          for (TMyList* list : {&page.objects, &page.rulers})
            for (TMyListNode* n = list->First(); n && !back; n = TMyList::Next(n))
              if (!static_cast<TVykObjekt*>(n)->Owner) {
                // The object has to leave the page's list before the page is destroyed, for the
                // caller now owns it. Rulers are kept in a list of their own, hence the loop over
                // two lists. When no object without an owner is found the result is null, and
                // Sweep reports it.
                list->Remove(n);
                back.reset(static_cast<TVykObjekt*>(n));
              }
          return back;
        },
        carried, refused);
  }
  // A writer that refused everything with a reason would pass each single case, and so would one
  // that accepted everything the reader takes. The two lower bounds make sure that the generated
  // values reach both sides of the format's limits.
  EXPECT_GT(carried, 1000);
  EXPECT_GT(refused, 100);
}

// Counts past what the reader takes: a line of more points, a ruler of more
// stops, a table of more columns are refused by the writer.
TEST(DefinitionRoundTrip, CountsPastTheReadersBoundAreRefused) {
  TVykLinka line;
  line.TypeLetter = 'L';
  line.Points.assign(100001, {1.0f, 1.0f});
  // The count matches the list, so that the refusal is due to the number itself. 100001 is one
  // more point than 100000; the ruler's stops and the table's columns are likewise one above
  // 10000.
  line.Bodu = 100001;
  TVykRuler ruler;
  ruler.Zarazka.resize(10001);
  ruler.Pocet = 10001;
  TVykTable wide(0, 0, 100, 10, nullptr, nullptr, "", 1, 10001, 1, 0);
  // A table whose constructor failed would not test the writer, so the test stops here unless all
  // 10001 columns were set up.
  ASSERT_EQ(wide.CtorFailed, 0);
  // The casts give the three pointers one common type, which the braced list needs. The objects
  // live on the stack and are written directly, without a page.
  for (TVykObjekt* o : {static_cast<TVykObjekt*>(&line), static_cast<TVykObjekt*>(&ruler),
                        static_cast<TVykObjekt*>(&wide)}) {
    TBufFil w;
    w.OpenGrowing();
    int err = 0;
    ClearLibError();
    EXPECT_NE(o->WriteBlock(w, err, false), 0) << o->TypeLetter;
    EXPECT_FALSE(LibError().empty());
  }
}

// What the reader takes, the writer writes: coordinates of as many digits
// as the reader takes come back (without their decimals where those would
// make the number too long).
TEST(DefinitionRoundTrip, CoordinatesOfEveryLengthTheReaderTakesAreWrittenBack) {
  // Each number is 21 characters long: 21 digits, a sign with 20 digits, and 16 digits with a
  // point and four decimals. Adding ".0000" to the first would make it 26.
  for (const std::string x : {"123456789012345678901", "-12345678901234567890", "1234567890123456.7890"}) {
    SCOPED_TRACE(x);
    const std::string block = "CARA(\r\n  XOrg=" + x + "\r\n  *\r\n  Bodu=0\r\n  *\r\n)\r\n";
    int err = 0;
    TBufFil r;
    r.OpenMemory(block);
    std::unique_ptr<TVykObjekt> read;
    TPageFormat format;
    ASSERT_EQ(CreateObjectByKeyword(r, read, nullptr, &format, nullptr, nullptr, 0, err), 0) << LibError();
    TBufFil w;
    w.OpenGrowing();
    ASSERT_EQ(read->WriteBlock(w, err, false), 0) << LibError();
    const std::string written(w.MemoryText());
    TBufFil again;
    again.OpenMemory(written);
    std::unique_ptr<TVykObjekt> back;
    ASSERT_EQ(CreateObjectByKeyword(again, back, nullptr, &format, nullptr, nullptr, 0, err), 0) << LibError() << written;
    // Exact equality, not SameCoordinate: at this size a float has no fraction to lose. Around
    // 1234567890123456 neighbouring floats lie 134217728 apart, so the written whole number must
    // lead back to the very same float.
    EXPECT_EQ(back->XOrg, read->XOrg) << written;
  }
}

// A record read back from Text by Read, which must take the whole text.
template <class R>
std::unique_ptr<R> ReadWhole(const std::string& text, int& err, const std::function<int(R&, TBufFil&)>& read) {
  TBufFil r;
  r.OpenMemory(text);
  auto back = std::make_unique<R>();
  // The error is what read returns. The callers that must pass a separate error variable to a
  // record's Read keep it to themselves and hand on the return value.
  err = read(*back, r);
  // Writers may end a block with a line break, which is not a leftover. Anything else still unread
  // becomes -1, so that a text ending its record too early is not taken as read back.
  r.SkipBlanks();
  if (!err && r.HasData()) err = -1;
  return back;
}

template <class R>
std::function<std::unique_ptr<R>()> Fresh() {
  // Returns a factory and not a record: Sweep calls it once for each case, and a
  // default-constructed record must be one that its writer accepts.
  return [] { return std::make_unique<R>(); };
}

// Style blocks: the names and the face, the size and the indents.
TEST(DefinitionRoundTrip, StyleBlocksGiveBackTheirFieldsOrTheWriterRefuses) {
  using F = FieldOf<TextStyle>;
  const std::vector<F> fields = {
      TextField<TextStyle, TextStyle>("NAME", 16, &TextStyle::NAME),
      TextField<TextStyle, TextStyle>("FONT", 40, &TextStyle::FONT),
      IntField<TextStyle, uint16_t, TextStyle>("size", F::kWord, &TextStyle::size),
      FloatField<TextStyle, TextStyle>("HODSAZ", &TextStyle::HODSAZ),
      FloatField<TextStyle, TextStyle>("HODSZ1", &TextStyle::HODSZ1),
      FloatField<TextStyle, TextStyle>("HODSZD", &TextStyle::HODSZD)};
  int carried = 0, refused = 0;
  // One field at a time differs from a default style. ReadStyle and WriteStyle report through
  // their return value alone, so no error variable is needed here, in contrast to most records
  // below.
  Sweep<TextStyle>(
      "style", fields, Fresh<TextStyle>(), [](TextStyle& st, TBufFil& w) { return WriteStyle(w, st); },
      [](const std::string& text, int& err) {
        return ReadWhole<TextStyle>(text, err, [](TextStyle& st, TBufFil& r) { return ReadStyle(r, st, false); });
      },
      carried, refused);
  EXPECT_GT(carried, 500);
  EXPECT_GT(refused, 20);
}

// The records of a statement's and a section's files: display settings, the
// page format, the checks with their texts and date, the characteristics of
// an input field.
TEST(DefinitionRoundTrip, RecordBlocksGiveBackTheirFieldsOrTheWriterRefuses) {
  // The two counts run on through the five sweeps of this test, so the bounds at its end hold for
  // the sum. A single record with few refusals, such as the display settings, does not have to
  // reach them alone.
  int carried = 0, refused = 0;
  {
    using F = FieldOf<TDisplaySettings>;
    std::vector<F> fields = {FloatField<TDisplaySettings, TDisplaySettings>("Hustota", &TDisplaySettings::Hustota),
                             IntField<TDisplaySettings, uint16_t, TDisplaySettings>("Zobrazen", F::kWord,
                                                                                     &TDisplaySettings::Zobrazen),
                             IntField<TDisplaySettings, uint16_t, TDisplaySettings>("DolNataz", F::kWord,
                                                                                     &TDisplaySettings::DolNataz)};
    Sweep<TDisplaySettings>(
        "display", fields, Fresh<TDisplaySettings>(),
        [](TDisplaySettings& d, TBufFil& w) {
          int err = 0;
          return WriteDisplaySettings(w, d, err);
        },
        [](const std::string& text, int& err) {
          return ReadWhole<TDisplaySettings>(text, err,
                                             [](TDisplaySettings& d, TBufFil& r) { return ReadDisplaySettings(r, d); });
        },
        carried, refused);
  }
  {
    using F = FieldOf<TPageFormat>;
    std::vector<F> fields = {FloatField<TPageFormat, TPageFormat>("PgWidth", &TPageFormat::Width),
                             FloatField<TPageFormat, TPageFormat>("PgLoMrg", &TPageFormat::LoMrg)};
    Sweep<TPageFormat>(
        "page format", fields, Fresh<TPageFormat>(),
        [](TPageFormat& p, TBufFil& w) {
          int err = 0;
          return p.Write(w, err);
        },
        [](const std::string& text, int& err) {
          return ReadWhole<TPageFormat>(text, err, [](TPageFormat& p, TBufFil& r) { return p.Read(r); });
        },
        carried, refused);
  }
  {
    using F = FieldOf<TKontrItem>;
    // Podm and Ukec are long texts, so Podm takes the branch of ForEachCase with short texts and
    // embedded marks, while Ukec adds its three lengths. ParKon1 and ParKon2 are divided in the
    // same way, with a limit of two characters.
    std::vector<F> fields = {TextField<TKontrItem, TKontrItem>("Podm", 65510, &TKontrItem::Podm),
                             LengthsOnly(TextField<TKontrItem, TKontrItem>("Ukec", 65510, &TKontrItem::Ukec)),
                             TextField<TKontrItem, TKontrItem>("ParKon1", 2, &TKontrItem::ParKon1),
                             LengthsOnly(TextField<TKontrItem, TKontrItem>("ParKon2", 2, &TKontrItem::ParKon2)),
                             IntField<TKontrItem, int32_t, TKontrItem>("UniCis", F::kInt, &TKontrItem::UniCis)};
    Sweep<TKontrItem>(
        "check", fields, Fresh<TKontrItem>(),
        [](TKontrItem& k, TBufFil& w) {
          int err = 0;
          return k.Write(w, err);
        },
        [](const std::string& text, int& err) {
          return ReadWhole<TKontrItem>(text, err, [](TKontrItem& k, TBufFil& r) {
            int e = 0;
            return k.Read(r, e);
          });
        },
        carried, refused);
  }
  {
    using F = FieldOf<TKontrVerze>;
    // The date is the single field here swept with kDate: its cases come from the test kit's
    // dates, not from the limits of an int32_t, because the file holds a date as text and not as a
    // day number.
    std::vector<F> fields = {IntField<TKontrVerze, int32_t, TKontrVerze>("Datum", F::kDate, &TKontrVerze::Datum)};
    Sweep<TKontrVerze>(
        "check version", fields, Fresh<TKontrVerze>(),
        [](TKontrVerze& k, TBufFil& w) {
          int err = 0;
          return k.Write(w, err);
        },
        [](const std::string& text, int& err) {
          return ReadWhole<TKontrVerze>(text, err, [](TKontrVerze& k, TBufFil& r) {
            int e = 0;
            return k.Read(r, e);
          });
        },
        carried, refused);
  }
  {
    using F = FieldOf<TCharPole>;
    std::vector<F> fields = {TextField<TCharPole, TCharPole>("Typ", 1, &TCharPole::Typ),
                             TextField<TCharPole, TCharPole>("InMsk", 40, &TCharPole::InMsk),
                             LengthsOnly(TextField<TCharPole, TCharPole>("JmCis", 20, &TCharPole::JmCis)),
                             IntField<TCharPole, uint16_t, TCharPole>("Delka", F::kWord, &TCharPole::Delka),
                             IntField<TCharPole, uint16_t, TCharPole>("PlOdd", F::kWord, &TCharPole::PlOdd)};
    Sweep<TCharPole>(
        "input field", fields, Fresh<TCharPole>(),
        [](TCharPole& c, TBufFil& w) {
          int err = 0;
          return c.Write(w, err);
        },
        [](const std::string& text, int& err) {
          return ReadWhole<TCharPole>(text, err, [](TCharPole& c, TBufFil& r) {
            int e = 0;
            r.SkipBlanks();
            // Read starts behind the key, which its usual caller has consumed by then, whereas the
            // written text begins with the key. It is taken off here, and a text without it counts
            // as a read error.
            if (int x = r.Expect("CharP=")) return x;
            return c.Read(r, e);
          });
        },
        carried, refused);
  }
  EXPECT_GT(carried, 500);
  EXPECT_GT(refused, 20);
}

// The field table of a section or free section (its POLE block): one field
// with a value in one of its keys, its note list, its box lists, its
// division into character boxes and its Lumex record.
TEST(DefinitionRoundTrip, FieldTablesGiveBackTheirFieldsOrTheWriterRefuses) {
  using F = FieldOf<TVykPole>;
  auto extra = [](const std::string& name, size_t max, std::string TPoleExtra::*member) {
    return F{name, F::kText, max,
             [member](TVykPole& p, const std::string& s, float, int32_t) { p.Field(1).MakeExtra().*member = s; },
             [member](const TVykPole& p, const std::string& s, float, int32_t) {
               // Fields are numbered from 1, so field 1 may be asked for only when the count is at
               // least 1. A table read back empty gives a failure message instead of an access
               // past the end.
               if (p.FieldCount() < 1) return ::testing::AssertionFailure() << "not read back";
               const TPoleExtra* e = p.Field(1).Extra();
               // Field 1 may come back without an extra record when the text was empty, since
               // there was nothing to store. A missing record therefore equals an empty text and
               // is an error for any other value.
               if ((e ? e->*member : std::string()) == s) return ::testing::AssertionSuccess();
               return ::testing::AssertionFailure() << "not read back";
             }};
  };
  // A text of the pool: held up to its zero byte, so texts without one.
  auto pooled = [](const std::string& name, int (TVykPole::*set)(int32_t, const std::string&),
                   const char* (TVykPole::*get)(int32_t) const) {
    // An empty text is replaced by "t" when setting and again when checking. The limit of 5009
    // lies above 1000, so ForEachCase leaves out the texts with a zero byte, which the pool could
    // not give back.
    return F{name, F::kText, 5009,
             [set](TVykPole& p, const std::string& s, float, int32_t) { (p.*set)(1, s.empty() ? "t" : s); },
             [get](const TVykPole& p, const std::string& s, float, int32_t) {
               if (p.FieldCount() >= 1 && (p.*get)(1) == (s.empty() ? "t" : s)) return ::testing::AssertionSuccess();
               return ::testing::AssertionFailure() << "read back " << ::testing::PrintToString(std::string((p.*get)(1)));
             }};
  };
  auto deleni = [](const std::string& name, size_t max, std::string TDeleni::*member) {
    // The division is reached through a pointer that the setter follows without a check; it relies
    // on make having provided the record. The check does test it, since the reader creates the
    // record only from what was written.
    return F{name, F::kText, max, [member](TVykPole& p, const std::string& s, float, int32_t) { (*p.Field(1).Deleni).*member = s; },
             [member](const TVykPole& p, const std::string& s, float, int32_t) {
               if (p.FieldCount() >= 1 && p.Field(1).Deleni && (*p.Field(1).Deleni).*member == s)
                 return ::testing::AssertionSuccess();
               return ::testing::AssertionFailure() << "not read back";
             }};
  };
  auto number = [](const std::string& name, std::function<int32_t&(TVykPole&)> at) {
    // One accessor serves both directions, so the place written and the place compared cannot
    // differ. It returns a reference, and therefore has to be able to reach an element that make
    // put there.
    return F{name, F::kInt, 0, [at](TVykPole& p, const std::string&, float, int32_t v) { at(p) = v; },
             [at](const TVykPole& p, const std::string&, float, int32_t v) {
               // The accessor takes a table it may change, while the check gets a const one. The
               // cast is used for reading alone; nothing is written through the reference.
               const int32_t back = at(const_cast<TVykPole&>(p));
               if (back == v) return ::testing::AssertionSuccess();
               return ::testing::AssertionFailure() << "read back " << back;
             }};
  };
  const std::vector<F> fields = {
      extra("Styl", 16, &TPoleExtra::Styl),
      LengthsOnly(extra("Format", 50, &TPoleExtra::Format)),
      LengthsOnly(extra("VipTep", 30, &TPoleExtra::VipTep)),
      LengthsOnly(extra("EpRoVip", 255, &TPoleExtra::EpRoVip)),
      LengthsOnly(extra("BolSku", 8, &TPoleExtra::BolSku)),
      pooled("Text", &TVykPole::SetText, &TVykPole::GetText),
      LengthsOnly(pooled("Vysv", &TVykPole::SetVysv, &TVykPole::GetVysv)),
      deleni("Deleni line", 20, &TDeleni::lineType),
      LengthsOnly(deleni("Deleni mask", 20, &TDeleni::mask)),
      LengthsOnly(deleni("Deleni style", 16, &TDeleni::maskStyle)),
      {"BolSkuB Nazev", F::kText, 8, [](TVykPole& p, const std::string& s, float, int32_t) { p.bolSkuB[0].Nazev = s; },
       [](const TVykPole& p, const std::string& s, float, int32_t) {
         if (p.bolSkuB.size() == 1 && p.bolSkuB[0].Nazev == s) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "not read back";
       }},
      {"Lumex Kody", F::kText, 15, [](TVykPole& p, const std::string& s, float, int32_t) { p.GetLumex(1)->Kody[2] = s; },
       [](const TVykPole& p, const std::string& s, float, int32_t) {
         // GetLumex is not const, hence the cast. The result may be null when no record was read
         // back, and that is reported as a failed check.
         auto* l = const_cast<TVykPole&>(p).GetLumex(1);
         if (l && l->Kody[2] == s) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "not read back";
       }},
      number("Link", [](TVykPole& p) -> int32_t& { return p.Field(1).Link; }),
      number("BolSkuB Rezim", [](TVykPole& p) -> int32_t& { return p.bolSkuB[0].Rezim; }),
      number("Lumex IPO", [](TVykPole& p) -> int32_t& { return p.GetLumex(1)->IPO; }),
      number("Lumex IKP", [](TVykPole& p) -> int32_t& { return p.GetLumex(1)->IKP; }),
      number("note list value", [](TVykPole& p) -> int32_t& { return p.notes[0].ListValue; }),
  };
  auto make = [] {
    auto p = std::make_unique<TVykPole>();
    // The field must exist before the lines below refer to number 1. Together they create whatever
    // the setters above index: the text, the division with three boxes, the Lumex record, one box
    // group and one note. A setter added for another part needs that part created here.
    p->EnsureFields(1);
    p->SetText(1, "t");
    p->Field(1).Deleni = std::make_shared<TDeleni>();
    p->Field(1).Deleni->count = 3;
    p->ProvideLumex(1);
    p->bolSkuB.push_back({"B", 1});
    p->AddListNote("pozn", 1);
    return p;
  };
  int carried = 0, refused = 0;
  Sweep<TVykPole>(
      "field table", fields, make,
      [](TVykPole& p, TBufFil& w) {
        int err = 0;
        return p.WritePole(w, err);
      },
      [](const std::string& text, int& err) {
        return ReadWhole<TVykPole>(text, err, [](TVykPole& p, TBufFil& r) {
          int e = 0;
          return p.ReadPole(r, e);
        });
      },
      carried, refused);
  // The note numbers kept under a section's Renum key.
  const std::vector<F> renum = {
      number("fixed number", [](TVykPole& p) -> int32_t& { return reinterpret_cast<int32_t&>(p.notes[0].FixedNumber); }),
      number("hidden", [](TVykPole& p) -> int32_t& { return p.notes[0].Hidden; })};
  // The same subject is used, but just the numbers of its notes are written and read, so only the
  // two number fields are swept. The counts continue from the sweep of the whole table.
  Sweep<TVykPole>(
      "renumbering", renum, make,
      [](TVykPole& p, TBufFil& w) {
        int err = 0;
        return p.WriteRenum(w, err);
      },
      [](const std::string& text, int& err) {
        return ReadWhole<TVykPole>(text, err, [](TVykPole& p, TBufFil& r) {
          // The renumbering holds numbers for notes that exist already, not the notes themselves.
          // The table is fresh, so the same note has to be added first; the values then land in
          // notes[0], where the accessors look.
          p.AddListNote("pozn", 1);
          int e = 0;
          return p.ReadRenum(r, e);
        });
      },
      carried, refused);
  EXPECT_GT(carried, 500);
  EXPECT_GT(refused, 20);
}

// The checks of a statement or section in their versions: the writer numbers
// the checks of the last version that have no number yet after the highest
// number given; numbers at every limit come back, or the writer refuses.
TEST(DefinitionRoundTrip, CheckNumbersComeBackOrTheWriterRefuses) {
  for (const auto& c : testkit::IntegerCases<int32_t>()) {
    SCOPED_TRACE(c.label);
    TKontrVer checks;
    checks.versions.resize(1);
    // Two checks in a single version: the first gets the number under test, the second is left
    // without one. With 1 in the first, the second must come out with another number that is not
    // zero.
    checks.versions[0].items.resize(2);
    checks.versions[0].items[0].Podm = "A";
    checks.versions[0].items[0].UniCis = c.value;
    checks.versions[0].items[1].Podm = "B";
    TBufFil w;
    w.OpenGrowing();
    int err = 0;
    ClearLibError();
    // A refusal is a valid result where no number is left to give: 2147483647 in the first check
    // has no higher int32_t after it for the second. The reason is required all the same.
    if (checks.Write(w, err)) {
      EXPECT_FALSE(LibError().empty());
      continue;
    }
    // Looked at after Write, which puts the numbers it gives into the object itself and not just
    // into the text.
    const auto& items = checks.versions[0].items;
    // Zero stands for a check without a number, so for that case the writer numbers the first
    // check as well and the value is compared with itself. The two lines below then show that the
    // second has a number and that it differs from the first.
    EXPECT_EQ(items[0].UniCis, c.value == 0 ? items[0].UniCis : c.value);
    EXPECT_NE(items[1].UniCis, 0);
    EXPECT_NE(items[1].UniCis, items[0].UniCis);
    TKontrVer back;
    const std::string text(w.MemoryText());
    TBufFil r;
    r.OpenMemory(text);
    ASSERT_EQ(back.Read(r, err), 0) << LibError() << text;
    // Compares the whole versions, including the numbers assigned while writing. The highest
    // number is compared separately, as the reader has to find it again for later checks to be
    // numbered after it.
    EXPECT_EQ(back.versions, checks.versions) << text;
    EXPECT_EQ(back.MaxUniCis, checks.MaxUniCis) << text;
  }
}

// The settings of a generated print table kept by a table.
TEST(DefinitionRoundTrip, PrintTableSettingsGiveBackTheirFieldsOrTheWriterRefuses) {
  using F = FieldOf<TGenTiskTab>;
  const std::vector<F> fields = {
      TextField<TGenTiskTab, TGenTiskTab>("ParKon1", 2, &TGenTiskTab::ParKon1),
      TextField<TGenTiskTab, TGenTiskTab>("ZVykazu", 20, &TGenTiskTab::ZVykazu),
      LengthsOnly(TextField<TGenTiskTab, TGenTiskTab>("ZOddilu", 8, &TGenTiskTab::ZOddilu)),
      LengthsOnly(TextField<TGenTiskTab, TGenTiskTab>("NazevTab", 16, &TGenTiskTab::NazevTab)),
      IntField<TGenTiskTab, uint16_t, TGenTiskTab>("PravSlp", F::kWord, &TGenTiskTab::PravSlp),
      {"TiskRadIndB", F::kInt, 0, [](TGenTiskTab& g, const std::string&, float, int32_t v) { g.TiskRadIndB = {5, v}; },
       [](const TGenTiskTab& g, const std::string&, float, int32_t v) {
         // The setter stores 5 before the value, and the whole list is compared. A list that came
         // back reversed, shortened or without its first entry fails even when v itself is right.
         if (g.TiskRadIndB == std::vector<int32_t>{5, v}) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "not read back";
       }}};
  int carried = 0, refused = 0;
  Sweep<TGenTiskTab>(
      "print table", fields, Fresh<TGenTiskTab>(),
      [](TGenTiskTab& g, TBufFil& w) {
        int err = 0;
        return g.WriteGenTisk(w, err);
      },
      [](const std::string& text, int& err) {
        return ReadWhole<TGenTiskTab>(text, err, [](TGenTiskTab& g, TBufFil& r) {
          int e = 0;
          return g.ReadGenTisk(r, e);
        });
      },
      carried, refused);
  EXPECT_GT(carried, 500);
  EXPECT_GT(refused, 20);
}

// The block that places a classic section on a page: its own keys (the
// common keys are those of every object above). The section file is read
// from the sections' folder each time.
class SectionBlocks : public SectionTest {
 protected:
  SectionBlocks() : SectionTest(10, true) {}
};

TEST_F(SectionBlocks, GiveBackTheirKeysOrTheWriterRefuses) {
  testkit::section::Shape shape;
  shape.ident = "A1";
  // Written once, ahead of the sweep: the subject and the object read back both load the section
  // file named by the block, so it must stay in place until the test ends.
  WriteSection(shape);
  using F = FieldOf<TVykObjekt>;
  auto cut = [](const std::string& name) {
    return F{name, F::kInt, 0,
             [](TVykObjekt& o, const std::string&, float, int32_t v) {
               auto& section = dynamic_cast<TVykOddil&>(o);
               section.ExtParJsouExt = 1;
               section.VertCuts = {{1, v}};
             },
             [](const TVykObjekt& o, const std::string&, float, int32_t v) {
               const auto& cuts = dynamic_cast<const TVykOddil&>(o).VertCuts;
               // Exactly one cut is expected, and just its Pocet is compared; the setter also
               // fills the cut's first value with 1 and turns on ExtParJsouExt.
               if (cuts.size() == 1 && cuts[0].Pocet == v) return ::testing::AssertionSuccess();
               return ::testing::AssertionFailure() << "not read back";
             }};
  };
  const std::vector<F> fields = {IntField("Listu", F::kInt, &TVykOddil::Listu),
                                 IntField("PotlZahl", F::kInt, &TVykOddil::PotlZahl),
                                 IntField("PotlNadpis", F::kInt, &TVykOddil::PotlNadpis), cut("Pocet")};
  int carried = 0, refused = 0;
  Sweep<TVykObjekt>(
      "section", fields,
      [&]() -> std::unique_ptr<TVykObjekt> { return ReadSectionBlock(painter, SectionBlock(20, 30, 170, 40, "A1")); },
      [](TVykObjekt& o, TBufFil& w) {
        int err = 0;
        return o.WriteBlock(w, err, false);
      },
      [&](const std::string& text, int& err) -> std::unique_ptr<TVykObjekt> {
        auto back = ReadSectionBlock(painter, text, &err);
        return back;
      },
      carried, refused);
  // The bounds are much lower than in the other tests because only four fields are swept, with no
  // texts among them.
  EXPECT_GT(carried, 20);
  EXPECT_GT(refused, 3);
  // The mutation and the explanation a section is placed with must name
  // one of the section's own: only their lengths are the format's.
  for (auto member : {&TVykOddil::MutOdd, &TVykOddil::VysOdd}) {
    // The section is read anew on each turn, so one member at a time holds a bad text: two
    // characters for MutOdd, six for VysOdd. If both were changed in one object, the first refusal
    // would hide whether the second is refused as well.
    auto section = ReadSectionBlock(painter, SectionBlock(20, 30, 170, 40, "A1"));
    (*section).*member = member == &TVykOddil::MutOdd ? "AB" : "ABCDEF";
    TBufFil w;
    w.OpenGrowing();
    int err = 0;
    ClearLibError();
    EXPECT_NE(section->WriteBlock(w, err, false), 0) << (*section).*member;
    EXPECT_FALSE(LibError().empty());
  }
}

// The contents of a free section (its file in the vod folder or the
// inline value of its instance): the PARAM block's texts and sizes, its
// areas and its explanations.
TEST_F(SectionBlocks, FreeSectionContentsGiveBackTheirKeysOrTheWriterRefuses) {
  namespace fs = testkit::freesec;
  // One area and one explanation are enough for the setters, which write element 0 of either list.
  // The same text later serves as the file that the instance block refers to.
  fs::Contents contents;
  contents.nazev = "N";
  contents.sirka = 68;
  contents.vyska = 65;
  contents.objects = {testkit::deftext::TextAt(12, 30, "t", 68, 65)};
  contents.areas = {{10, 10, 40, 40, "A"}};
  contents.explanations = {{"E", "vysv"}};
  const std::string text = fs::ContentsText(contents);
  using F = FieldOf<TVykVodil>;
  auto area = [](const std::string& name, float RectMm::*member) {
    return F{name, F::kFloat, 0,
             [member](TVykVodil& v, const std::string&, float x, int32_t) { v.Areas[0].Rect.*member = x; },
             [member](const TVykVodil& v, const std::string&, float x, int32_t) {
               // The size is tested before the element is touched, so an area lost in writing is
               // reported as a failure. The coordinate is compared with the tolerance of the four
               // decimals.
               if (v.Areas.size() == 1 && SameCoordinate(x, v.Areas[0].Rect.*member))
                 return ::testing::AssertionSuccess();
               return ::testing::AssertionFailure() << "not read back";
             }};
  };
  const std::vector<F> fields = {
      TextField<TVykVodil, TVykVodil>("Nazev", 128, &TVykVodil::Nazev),
      LengthsOnly(TextField<TVykVodil, TVykVodil>("Rok", 4, &TVykVodil::Rok)),
      LengthsOnly(TextField<TVykVodil, TVykVodil>("GestUtvar", 20, &TVykVodil::GestUtvar)),
      LengthsOnly(TextField<TVykVodil, TVykVodil>("GestJmeno", 30, &TVykVodil::GestJmeno)),
      LengthsOnly(TextField<TVykVodil, TVykVodil>("RvkKod", 30, &TVykVodil::RvkKod)),
      LengthsOnly(TextField<TVykVodil, TVykVodil>("PlatiOd", 30, &TVykVodil::PlatiOd)),
      LengthsOnly(TextField<TVykVodil, TVykVodil>("StylVPCis", 16, &TVykVodil::StylVPCis)),
      LengthsOnly(TextField<TVykVodil, TVykVodil>("GloVys", 128, &TVykVodil::GloVys)),
      area("Rect left", &RectMm::left),
      area("Rect bottom", &RectMm::bottom),
      {"SeznMut", F::kText, 32, [](TVykVodil& v, const std::string& t, float, int32_t) { v.Areas[0].SeznMut = t; },
       [](const TVykVodil& v, const std::string& t, float, int32_t) {
         if (v.Areas.size() == 1 && v.Areas[0].SeznMut == t) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "not read back";
       }},
      {"explanation Ident", F::kText, 5,
       [](TVykVodil& v, const std::string& t, float, int32_t) { v.Explanations[0].Ident = t; },
       [](const TVykVodil& v, const std::string& t, float, int32_t) {
         if (v.Explanations.size() == 1 && v.Explanations[0].Ident == t) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "not read back";
       }},
      {"explanation Text", F::kText, TBufFil::kLongTextMax,
       [](TVykVodil& v, const std::string& t, float, int32_t) { v.Explanations[0].Text = t.empty() ? "x" : t; },
       [](const TVykVodil& v, const std::string& t, float, int32_t) {
         // Set and check both replace an empty text by "x", so the empty case tests a
         // one-character text here and not a missing explanation.
         if (v.Explanations.size() == 1 && v.Explanations[0].Text == (t.empty() ? "x" : t))
           return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "not read back";
       }}};
  // Used twice: to make the subject from the prepared text and to read back what the writer
  // produced. Both therefore start from an object that went through the same reader, tied to the
  // fixture's painter.
  auto read = [&](const std::string& written, int& err) {
    auto v = std::make_unique<TVykVodil>(&painter);
    TBufFil r;
    r.OpenMemory(written);
    err = v->ReadContents(r, 0);
    return v;
  };
  int carried = 0, refused = 0;
  Sweep<TVykVodil>(
      "free section", fields,
      [&] {
        int err = 0;
        auto v = read(text, err);
        EXPECT_EQ(err, 0) << LibError();
        return v;
      },
      [](TVykVodil& v, TBufFil& w) {
        int err = 0;
        return v.WriteContents(w, err, false);
      },
      read, carried, refused);
  EXPECT_GT(carried, 500);
  EXPECT_GT(refused, 20);

  // The instance block that places the contents, from the vod folder.
  testkit::WriteWholeFile(dir / "vod/A1.w01", text);
  // The contents file has just been written to the vod folder, and that order matters: the lambda
  // below reads an instance together with the contents it places, so it would fail before the file
  // exists.
  fs::Instance instance;
  instance.c = testkit::deftext::Box(10, 20, 68, 65);
  instance.verVod = 1;
  auto readInstance = [&](const std::string& block, int& err) {
    auto v = std::make_unique<TVykVodil>(&painter);
    TBufFil r;
    r.OpenMemory(block);
    r.SkipBlanks();
    std::string keyword;
    // ReadInstance begins behind the opening parenthesis. The keyword and the parenthesis are
    // normally consumed by whoever decides on the object's kind, so here they are taken off by
    // hand.
    r.GetName(keyword, 16);
    r.Expect("(");
    // ReadInstance adds to the variable it is given, so it has to start at zero whatever the
    // caller passed in; its result is left there for Sweep to examine.
    err = 0;
    v->ReadInstance(r, nullptr, err);
    return v;
  };
  const std::vector<F> keys = {IntField<TVykVodil, int32_t, TVykVodil>("Listu", F::kInt, &TVykVodil::Listu)};
  // The third argument is a fresh instance for each case, read from the same block text. Listu is
  // the one key swept, as the keys common to objects were covered on the pages' objects.
  Sweep<TVykVodil>(
      "free section instance", keys,
      [&] {
        int err = 0;
        auto v = readInstance(fs::VodilBlock(instance), err);
        EXPECT_EQ(err, 0) << LibError();
        return v;
      },
      [](TVykVodil& v, TBufFil& w) {
        int err = 0;
        return v.WriteBlock(w, err, false);
      },
      readInstance, carried, refused);
  // As for a classic section, the mutation and the explanation must name
  // the contents' own: only their lengths are the format's.
  for (auto member : {&TVykVodil::MutOdd, &TVykVodil::VysOdd}) {
    int err = 0;
    auto v = readInstance(fs::VodilBlock(instance), err);
    ASSERT_EQ(err, 0) << LibError();
    (*v).*member = member == &TVykVodil::MutOdd ? "AB" : "ABCDEF";
    TBufFil w;
    w.OpenGrowing();
    ClearLibError();
    // The error variable is known to be zero from the assertion above, so a result other than 0 is
    // the writer's own refusal and not an error carried over from reading.
    EXPECT_NE(v->WriteBlock(w, err, false), 0) << (*v).*member;
    EXPECT_FALSE(LibError().empty());
  }
}

}  // namespace
}  // namespace qvo::formlib
