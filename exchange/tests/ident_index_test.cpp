#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "exchange/identindex.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "testkit/roundtrip_cases.h"

namespace qvo {
namespace {

// Every entry of the index in key order: "index key>record number".
std::vector<std::string> Entries(TDataINavigSupp& s) {
  std::vector<std::string> out;
  const uint8_t* keyPtr = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  for (bool ok = s.Index()->First(1, keyPtr, data, len); ok; ok = s.Index()->Next(1, keyPtr, data, len)) {
    const TIdentKeyRecord r = TIdentKeyRecord::Decode(data, len);
    out.push_back(std::string(MemKeyText(keyPtr)) + ">" + std::to_string(r.RecNo) + ":" + r.Key);
  }
  return out;
}

// The lists as the navigator reads them: the whole index walked, each
// statement as deep as its values equal the requested ones.
struct Lists {
  std::vector<std::vector<std::string>> values;
  std::vector<std::string> shown;
  int32_t recordNo = -1;
  bool operator==(const Lists&) const = default;
};

Lists WalkEveryStatement(TDataINavigSupp& s) {
  Lists l;
  l.values.resize(size_t(s.Count) + 1);
  std::vector<std::string> requested(size_t(s.Count) + 1);
  for (int i = 1; i <= s.Count; ++i) requested[size_t(i)] = s.Component(i).Requested;
  int depth = 0;
  TIdentKeyRecord best;
  bool any = false;
  const uint8_t* keyPtr = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  for (bool ok = s.Index()->First(1, keyPtr, data, len); ok; ok = s.Index()->Next(1, keyPtr, data, len)) {
    if (!any) best = TIdentKeyRecord::Decode(data, len);
    any = true;
    const std::string key(MemKeyText(keyPtr));
    size_t p = 0;
    for (int i = 1; i <= s.Count; ++i) {
      const int c = s.Order[size_t(i)];
      const std::string v = key.substr(p, s.Component(c).Length);
      p += s.Component(c).Length;
      auto& vals = l.values[size_t(c)];
      if (vals.empty() || vals.back() != v) vals.push_back(v);
      if (requested[size_t(c)].empty()) requested[size_t(c)] = v;
      if (v != requested[size_t(c)]) break;
      if (i > depth) {
        depth = i;
        best = TIdentKeyRecord::Decode(data, len);
      }
    }
  }
  if (!any) return l;
  for (int c = 1; c <= s.Count; ++c) l.shown.push_back(s.ComponentValue(best.Key, c));
  l.recordNo = best.RecNo;
  for (int i = depth + 1; i <= s.Count; ++i) {
    const int c = s.Order[size_t(i)];
    if (l.values[size_t(c)].empty()) l.values[size_t(c)].push_back(l.shown[size_t(c - 1)]);
  }
  return l;
}

Lists Filled(TDataINavigSupp& s) {
  Lists l;
  s.FillIdentLists(l.recordNo);
  l.values.resize(size_t(s.Count) + 1);
  for (int c = 1; c <= s.Count; ++c) {
    l.values[size_t(c)] = s.Component(c).Values;
    if (l.recordNo >= 0) l.shown.push_back(s.Component(c).Shown);
  }
  return l;
}

void Request(TDataINavigSupp& s, const std::string& ico, const std::string& period) {
  s.Component(1).Requested = ico;
  s.Component(2).Requested = period;
}

class IdentIndex : public testfix::StatementTaskTest {
 protected:
  // Five respondents of four periods each, stored in scrambled order.
  void AddFifty() {
    for (const char* ico : {"00000064", "00000019", "25596641", "00000027", "00000035"})
      for (const char* period : {"1206", "1203", "1212", "1209"}) statements.push_back({ico, period});
    for (int i = 0; i < 30; ++i) statements.push_back({"4" + std::to_string(1000000 + i * 7), "1212"});
    recs = Add(statements);
  }
  int32_t RecordOf(const std::string& ico, const std::string& period) {
    for (size_t i = 0; i < statements.size(); ++i)
      if (statements[i].first == ico && statements[i].second == period) return recs[i];
    return -1;
  }
  std::vector<std::pair<std::string, std::string>> statements;
  std::vector<int32_t> recs;
};

TEST_F(IdentIndex, APickFindsTheLongestMatchingPrefixAsAWalkOfEveryStatementWould) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  AddFifty();
  TDataINavigSupp s;
  ASSERT_EQ(s.Count, 2);
  ASSERT_NE(s.Index(), nullptr) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(s.Component(1).FieldName, "ICO");
  EXPECT_EQ(s.Component(2).KeyOffset, 8);
  struct Case {
    std::string ico, period;
    std::string shownIco, shownPeriod;
  };
  const std::vector<Case> cases = {
      {"25596641", "1209", "25596641", "1209"},  // both levels
      {"25596641", "1299", "25596641", "1203"},  // first level only
      {"25596641", "", "25596641", "1203"},      // the first period of the respondent
      {"99999999", "1203", "00000019", "1203"},  // nothing: the first statement
      {"", "", "00000019", "1203"},
  };
  for (const Case& c : cases) {
    Request(s, c.ico, c.period);
    const Lists walked = WalkEveryStatement(s);
    Request(s, c.ico, c.period);
    const Lists got = Filled(s);
    EXPECT_EQ(got, walked) << c.ico << "/" << c.period;
    EXPECT_EQ(s.Component(1).Shown, c.shownIco);
    EXPECT_EQ(s.Component(2).Shown, c.shownPeriod);
    EXPECT_EQ(s.Component(1).Requested, c.shownIco);
    EXPECT_EQ(got.recordNo, RecordOf(c.shownIco, c.shownPeriod));
    EXPECT_EQ(s.Component(1).Values.size(), 35u);
  }
  Request(s, "25596641", "1209");
  Filled(s);
  EXPECT_EQ(s.Component(2).Values, (std::vector<std::string>{"1203", "1206", "1209", "1212"}));
}

TEST_F(IdentIndex, AfterAReorderAndARebuildAPickShowsTheStatementPicked) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  AddFifty();
  TDataINavigSupp s;
  s.Order[1] = 2;
  s.Order[2] = 1;
  EXPECT_EQ(s.Resort(), RecordOf("00000019", "1203"));
  // The editor rebuilds after creating a statement: keys stay in display order.
  s.BuildIdentIndex();
  ASSERT_NE(s.Index(), nullptr);
  EXPECT_EQ(Entries(s).front().substr(0, 12), "120300000019");
  for (const auto& [ico, period] : std::vector<std::pair<std::string, std::string>>{
           {"25596641", "1209"}, {"00000035", "1206"}, {"41000007", "1212"}}) {
    Request(s, ico, period);
    const Lists walked = WalkEveryStatement(s);
    Request(s, ico, period);
    const Lists got = Filled(s);
    EXPECT_EQ(got, walked);
    EXPECT_EQ(got.recordNo, RecordOf(ico, period)) << ico << "/" << period;
    EXPECT_EQ(s.Component(1).Shown, ico);
    EXPECT_EQ(s.Component(2).Shown, period);
  }
  // Periods lead: the first list holds the four periods; with no request
  // below them the respondents of 1203 follow.
  Request(s, "", "1203");
  Filled(s);
  EXPECT_EQ(s.Component(2).Values, (std::vector<std::string>{"1203", "1206", "1209", "1212"}));
  EXPECT_EQ(s.Component(1).Values.size(), 5u);
}

// The lists of moves one after another, the index changing and the
// components re-ordered between them, are those of a fresh walk each time.
TEST_F(IdentIndex, ListsOfSuccessiveMovesFollowTheIndexAndTheOrder) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  AddFifty();
  TDataINavigSupp s;
  ASSERT_NE(s.Index(), nullptr);
  auto same = [&](const std::string& ico, const std::string& period, const char* step) {
    Request(s, ico, period);
    const Lists walked = WalkEveryStatement(s);
    Request(s, ico, period);
    EXPECT_EQ(Filled(s), walked) << step;
  };
  same("25596641", "1209", "first");
  same("00000027", "1203", "next");
  // A statement of a new respondent and one replacing a respondent's period.
  testkit::AddStatement(Complex(), "00000043", "1302");
  testkit::CheckTask::Commit(Complex());
  s.UpdateIdentIndex(false);
  same("00000043", "1302", "added");
  EXPECT_EQ(s.Component(1).Values.size(), 36u);
  GotoRec(Complex(), RecordOf("41000000", "1212"));
  s.RememberIdent();
  PutComplexFieldValue(Complex(), FindComplexField(Complex(), "ICO"), reinterpret_cast<const uint8_t*>("41000001"));
  PostRecord(Complex());
  s.UpdateIdentIndex(true);
  same("41000001", "1212", "changed");
  EXPECT_EQ(s.Component(1).Values.size(), 36u);
  EXPECT_NE(std::find(s.Component(1).Values.begin(), s.Component(1).Values.end(), "41000001"),
            s.Component(1).Values.end());
  // Periods lead, then respondents again.
  s.Order[1] = 2;
  s.Order[2] = 1;
  s.Resort();
  same("", "1203", "periods first");
  EXPECT_EQ(s.Component(2).Values, (std::vector<std::string>{"1203", "1206", "1209", "1212", "1302"}));
  s.Order[1] = 1;
  s.Order[2] = 2;
  s.Resort();
  same("00000019", "", "respondents first");
  EXPECT_EQ(s.Component(2).Values, (std::vector<std::string>{"1203", "1206", "1209", "1212"}));
}

TEST_F(IdentIndex, UpdatingAndRemovingGiveTheIndexOfAFreshBuild) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  AddFifty();
  TDataINavigSupp s;
  s.Order[1] = 2;
  s.Order[2] = 1;
  s.Resort();
  // The editor changes the period of a stored statement and saves it.
  GotoRec(Complex(), RecordOf("00000027", "1206"));
  s.RememberIdent();
  EXPECT_TRUE(s.IdentUnchanged());
  const int32_t m = FindComplexField(Complex(), "OBDOBI");
  PutComplexFieldValue(Complex(), m, reinterpret_cast<const uint8_t*>("1301"));
  PostRecord(Complex());
  EXPECT_FALSE(s.IdentUnchanged());
  s.UpdateIdentIndex(true);
  EXPECT_TRUE(s.IdentUnchanged());
  // A new statement is added.
  testkit::AddStatement(Complex(), "00000043", "1302");
  testkit::CheckTask::Commit(Complex());
  s.UpdateIdentIndex(false);
  EXPECT_TRUE(ui.shown().empty());
  TDataINavigSupp fresh;
  fresh.Order[1] = 2;
  fresh.Order[2] = 1;
  fresh.Resort();
  EXPECT_EQ(Entries(s), Entries(fresh));
  EXPECT_EQ(Entries(s).size(), 51u);
  // Adding the same statement once more is refused in a box.
  s.UpdateIdentIndex(false);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Chyba přidání do virt.soub. č.1 !");
}

// A key range the user set in the editor (Alt+G) stays on the complex after
// the editor: the index still holds every statement, and the range holds
// again once it is built.
TEST_F(IdentIndex, AKeyRangeLeftOnTheComplexDoesNotNarrowTheIndex) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  AddFifty();
  TDataComplex* c = Complex();
  ASSERT_GE(c->KeyNo, 1);
  SetKeyRange(c, "255966411203", "255966411209");
  const TKeyDescr range = c->Keys->Keys[size_t(c->KeyNo) - 1];
  TDataINavigSupp s;
  ASSERT_NE(s.Index(), nullptr) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(Entries(s).size(), 50u);
  s.BuildIdentIndex();
  EXPECT_EQ(Entries(s).size(), 50u);
  EXPECT_EQ(c->Keys->Keys[size_t(c->KeyNo) - 1].RangeLow, range.RangeLow);
  EXPECT_EQ(c->Keys->Keys[size_t(c->KeyNo) - 1].RangeHigh, range.RangeHigh);
  int inRange = 0;
  for (GoTop(c); !c->AtEnd; GoNext(c)) ++inRange;
  EXPECT_EQ(inRange, 3);
}

// A save whose identifier the index refuses (another statement has it)
// keeps the identifier remembered before it: a later change of the
// identifier then takes out this statement's old entry, never the entry of
// the statement that holds the refused identifier.
TEST_F(IdentIndex, ARefusedUpdateKeepsTheRememberedIdentifier) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  const std::vector<int32_t> r = Add({{"25596641", "1203"}, {"25596641", "1206"}});
  TDataINavigSupp s;
  GotoRec(Complex(), r[0]);
  s.RememberIdent();
  const int32_t m = FindComplexField(Complex(), "OBDOBI");
  PutComplexFieldValue(Complex(), m, reinterpret_cast<const uint8_t*>("1206"));
  s.UpdateIdentIndex(true);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Chyba přidání do virt.soub. č.1 !");
  EXPECT_FALSE(s.IdentUnchanged());
  PutComplexFieldValue(Complex(), m, reinterpret_cast<const uint8_t*>("1209"));
  s.UpdateIdentIndex(true);
  EXPECT_TRUE(s.IdentUnchanged());
  EXPECT_EQ(Entries(s), (std::vector<std::string>{"255966411206>" + std::to_string(r[1]) + ":255966411206",
                                                  "255966411209>" + std::to_string(r[0]) + ":255966411209"}));
}

TEST_F(IdentIndex, EmptyTasksAndTasksWithoutComponents) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  {
    TDataINavigSupp s;
    int32_t rec = 7;
    s.Component(1).Requested = "25596641";
    s.FillIdentLists(rec);
    EXPECT_EQ(rec, -1);
    EXPECT_EQ(s.Component(1).Requested, "");
    EXPECT_EQ(s.Component(1).Shown, "");
  }
  Add({{"25596641", "1203"}, {"00000019", "1203"}});
  // Without components no statement can be told from another: no index and
  // no error of its own, the caller names what it cannot do.
  CurrentTask->IdentDef.clear();
  {
    TDataINavigSupp s;
    EXPECT_EQ(s.Count, 0);
    EXPECT_EQ(s.Index(), nullptr);
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
    s.BuildIdentIndex();
    EXPECT_EQ(s.Index(), nullptr);
  }
  ResetFailureState();
  // A part the record lacks ends the components without a box.
  CurrentTask->IdentDef = "ICO+NENI";
  {
    TDataINavigSupp s;
    EXPECT_EQ(s.Count, 1);
    EXPECT_NE(s.Index(), nullptr);
  }
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(IdentIndex, ANonCharacterPartStopsTheComponentsWithOneBox) {
  testkit::CheckTask t = testkit::StatementTask("vyk", Opts().Plain());
  t.fields.push_back({"CISLO", 'I', 10});
  t.module.identDef = "ICO+CISLO+OBDOBI";
  Install(t);
  Add({{"25596641", "1203"}});
  TDataINavigSupp s;
  EXPECT_EQ(s.Count, 1);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text),
            "V Qvo smí být pouze znakové složky identifikátoru věty (pole CISLO není znakové)");
  ASSERT_NE(s.Index(), nullptr);
  EXPECT_EQ(Entries(s).size(), 1u);
}

// Statement keys longer than the index takes (250 characters; the key
// record holds 255) are refused when the index is to be built, with the
// length in words, never cut: at 250 every statement is in the index with
// its whole key.
TEST_F(IdentIndex, AnIdentifierLongerThanTheIndexTakesIsRefusedNotCut) {
  for (const int length : {242, 243, 247, 255}) {
    SCOPED_TRACE(length);
    testkit::CheckTask t = testkit::StatementTask("vyk", Opts().Plain());
    t.fields.push_back({"DLOUHY", 'C', uint8_t(length)});
    t.module.identDef = "ICO+DLOUHY";
    testkit::TempDir own;
    t.Write(own.path());
    ASSERT_TRUE(t.Activate(own.path(), nullptr));
    Add({{"25596641", "1203"}, {"00000019", "1203"}});
    ui.Clear();
    TDataINavigSupp s;
    const int total = 8 + length;
    if (total <= 250) {
      EXPECT_EQ(ErrorText, "");
      ASSERT_NE(s.Index(), nullptr);
      const std::vector<std::string> entries = Entries(s);
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].size(), std::string(">1:").size() + 2 * size_t(total));
    } else {
      EXPECT_EQ(s.Index(), nullptr);
      EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Identifikátor věty úlohy vyk je dlouhý " + std::to_string(total) +
                                             " znaků, rejstřík výkazů jich pojme nejvýše 250 !");
    }
    EXPECT_TRUE(ui.shown().empty());
    testkit::CheckTask::Deactivate();
    ResetFailureState();
  }
}

TEST_F(IdentIndex, KeyHelpers) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  Add({{"25596641", "1203"}});
  TDataINavigSupp s;
  EXPECT_EQ(s.ListLine("255966411203", false), "ICO=25596641, OBDOBI=1203");
  s.Order[1] = 2;
  s.Order[2] = 1;
  EXPECT_EQ(s.ListLine("120325596641", true), "OBDOBI=1203, ICO=25596641");
  const auto parts = s.SplitKey("255966411203");
  EXPECT_EQ(parts[0], "25596641");
  EXPECT_EQ(parts[1], "1203");
  EXPECT_EQ(parts[2], "");
  EXPECT_EQ(s.ComponentValue("255966411203", 2), "1203");
  EXPECT_EQ(s.ComponentByName("OBDOBI"), 2);
  EXPECT_EQ(s.ComponentByName("obdobi"), 0);
  TIdentKeyRecord r{5, "255966411203"};
  EXPECT_EQ(s.KeyFromValues(r), "120325596641");
  EXPECT_EQ(s.KeyFromValues(r, 6), "120325");
  EXPECT_EQ(r.Encode().size(), 260u);
  const std::string enc = r.Encode();
  const TIdentKeyRecord back = TIdentKeyRecord::Decode(reinterpret_cast<const uint8_t*>(enc.data()), 260);
  EXPECT_EQ(back.RecNo, 5);
  EXPECT_EQ(back.Key, r.Key);
  int32_t rec = 0;
  s.FillIdentLists(rec);
  EXPECT_EQ(s.BuildStatementKey(CurrentTask), "vyk|255966411203");
  EXPECT_EQ(s.BuildStatementKey(CurrentTask, 6), "vyk|25");
  s.ClearSelection();
  // Nothing shown: the identifier of the current record instead.
  EXPECT_EQ(s.BuildStatementKey(CurrentTask), "vyk|255966411203");
  // Filled identifiers.
  EXPECT_TRUE(s.CheckIdentFilled());
  const int32_t m = FindComplexField(Complex(), "OBDOBI");
  PutComplexFieldValue(Complex(), m, reinterpret_cast<const uint8_t*>(" 12 "));
  EXPECT_FALSE(s.CheckIdentFilled());
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Pole OBDOBI patřící do identifikátoru není řádně vyplněno !");
  ResetFailureState();
  // Navigator codes.
  rec = 99;
  s.NavigCommand(3, rec);
  EXPECT_EQ(rec, 99);
  s.NavigCommand(5, rec);
  EXPECT_GT(rec, 0);
}

TEST_F(IdentIndex, SwitchingToAnActiveTask) {
  testkit::CheckTask second = testkit::StatementTask("dru", Opts().Plain());
  Install(testkit::StatementTask("vyk", Opts().Plain()), &second);
  const int before = CurrentTaskNo;
  EXPECT_TRUE(SwitchToActiveTask(0));
  EXPECT_TRUE(SwitchToActiveTask(99));
  EXPECT_TRUE(SwitchToActiveTask(before));
  EXPECT_EQ(CurrentTaskNo, before);
  const int other = before == 1 ? 2 : 1;
  EXPECT_TRUE(SwitchToActiveTask(other)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(CurrentTaskNo, other);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// The index's key record gives back every generated key (every byte value,
// empty and full-length keys) and every record number at the limits.
TEST(IdentKeyRecords, GeneratedKeysAndNumbersComeBack) {
  const auto numbers = testkit::IntegerCases<int32_t>();
  size_t i = 0;
  for (const auto& c : testkit::TextCases(255)) {
    SCOPED_TRACE(c.label);
    TIdentKeyRecord r;
    r.RecNo = numbers[i++ % numbers.size()].value;
    r.Key = c.value;
    const std::string bytes = r.Encode();
    ASSERT_EQ(bytes.size(), size_t(kIdentKeyRecordSize));
    const TIdentKeyRecord back = TIdentKeyRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), kIdentKeyRecordSize);
    EXPECT_EQ(back.RecNo, r.RecNo);
    EXPECT_EQ(back.Key, r.Key);
  }
}

}  // namespace
}  // namespace qvo
