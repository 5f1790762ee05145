// The generated print table's block (GenTisk= of a table).
#include "formlib/gentisk.h"

#include <algorithm>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {

// Column, row and level lists of real forms are short; a count beyond this
// is a damaged block, not a request for memory.
constexpr int32_t kMaxListCount = 10000;

// Ties a key's text to the member it fills, so ReadGenTisk, WriteGenTisk and GenTiskKeys all work
// from the same tables. A key added to kHead or kFlags is read, written and declared without
// further code.
struct WordKey {
  const char* key;
  uint16_t TGenTiskTab::*member;
};
const WordKey kHead[] = {{"GenerujTab", &TGenTiskTab::GenerujTab},
                         {"PravSlp", &TGenTiskTab::PravSlp},
                         {"PravRad", &TGenTiskTab::PravRad},
                         {"GenerujSes", &TGenTiskTab::GenerujSes},
                         {"TiskSlpCelk", &TGenTiskTab::TiskSlpCelk}};
// Kept apart from kHead because the writer puts ParKon1 and ParKon2 between the two groups; the
// reader takes the keys in any order.
const WordKey kFlags[] = {
    {"Header", &TGenTiskTab::Header}, {"Footer", &TGenTiskTab::Footer}, {"MezCary", &TGenTiskTab::MezCary}};

struct TextKey {
  const char* key;
  std::string TGenTiskTab::*member;
  int32_t size;
};
// Each size is one more than the length noted at the member in the header, so 3 stands for 2
// characters. WriteGenTisk picks entries by position, 0 and 1 before the flags and 2 to 4 after
// them, so reordering or adding an entry means changing it too.
const TextKey kTexts[] = {{"ParKon1", &TGenTiskTab::ParKon1, 3},   {"ParKon2", &TGenTiskTab::ParKon2, 3},
                          {"ZVykazu", &TGenTiskTab::ZVykazu, 21},  {"ZOddilu", &TGenTiskTab::ZOddilu, 9},
                          {"NazevTab", &TGenTiskTab::NazevTab, 17}};

struct LevelWord {
  const char* key;
  uint16_t TUrovenSes::*member;
};
// The counts of the lists, each before the list named like it with B for C.
const char* const kCounts[] = {"TiskSlpIndC", "TiskRadIndC", "UrovenSesC"};

const LevelWord kLevelWords[] = {{"Radku", &TUrovenSes::Radku},
                                 {"OdradPred", &TUrovenSes::OdradPred},
                                 {"OdcarPred", &TUrovenSes::OdcarPred},
                                 {"OdradPo", &TUrovenSes::OdradPo},
                                 {"OdcarPo", &TUrovenSes::OdcarPo}};

// Hands back the caller's code, so an unknown key inside a level (3) can be told from one at the
// top (4).
int Unknown(const std::string& name, int code) {
  SetLibError(Cz("Neznámá proměnná '") + name + "' !");
  return code;
}

// Only result 2 of GetKey is turned into a reported error here; any other code passes through
// unchanged.
int GetName(TBufFil& f, std::string& name) {
  int r = f.GetKey(name, 80);
  if (r == 2) r = f.ReportError(Cz("očekáváno jméno proměnné"));
  return r;
}

// A count of a list: once, not negative, within the limit.
int ReadCount(TBufFil& f, bool& seen, int32_t& count) {
  // A second count would size the list again and wipe values already read into it.
  if (seen) return f.ReportError(Cz("počet seznamu zadán dvakrát"));
  seen = true;
  if (int r = f.GetInt(count)) return r;
  // 0 and 10000 pass, -1 and 10001 are refused, before the number is cast to size_t and used to
  // size a vector.
  if (count < 0 || count > kMaxListCount) return f.ReportError(Cz("chybný počet položek seznamu"));
  return 0;
}

// Count times a number and ",".
int ReadNumbers(TBufFil& f, bool counted, std::vector<int32_t>& list) {
  // The list has already been sized by its count, and that size alone says how many numbers are
  // read. With a count of 2 the text must be "5,8,": the last number needs its comma too. A count
  // of 0 reads nothing.
  if (!counted) return f.ReportError(Cz("seznam před svým počtem"));
  for (int32_t& v : list) {
    if (int r = f.GetInt(v)) return r;
    if (!f.HasData() || f.Peek() != ',') return f.ReportError(Cz("očekáván řetězec ','"));
    f.GetChar();
  }
  return 0;
}

// Fills one level up to and including its "*". Keys may come in any order; one left out keeps the
// member's default, and a repeated word key keeps the last value.
int ReadLevel(TBufFil& f, TUrovenSes& level) {
  std::string name;
  f.SkipBlanks();
  while (f.HasData() && f.Peek() != '*') {
    if (int r = GetName(f, name)) return r;
    int r = 0;
    const LevelWord* w = nullptr;
    for (const LevelWord& k : kLevelWords)
      if (name == k.key) w = &k;
    if (w) {
      r = f.GetWord(level.*(w->member));
    } else if (name == "PodmTisku" || name == "PodmPrech") {
      std::optional<TKontrItem>& slot = name == "PodmTisku" ? level.PodmTisku : level.PodmPrech;
      // Starts from a fresh condition, so a repeated key replaces the earlier one instead of
      // adding to it.
      slot.emplace();
      int e = 0;
      r = slot->Read(f, e);
    } else {
      return Unknown(name, 3);
    }
    if (r) return r;
    f.SkipBlanks();
  }
  // The loop also stops when the text runs out, and a level without its "*" is an error.
  if (!f.HasData()) return f.ReportError(Cz("předčasný konec textu"));
  f.GetChar();
  return 0;
}

}  // namespace

// Built once, on the first call, from the tables the reader uses. The vector is static, so the
// returned span stays valid after the call. Keys of a level carry "UrovenSesB" as their block,
// top-level keys an empty one.
std::span<const KeySpec> GenTiskKeys() {
  static const std::vector<KeySpec> keys = [] {
    std::vector<KeySpec> out;
    for (const WordKey& k : kHead) out.push_back({"", k.key, KeyKind::Word, 0});
    for (const WordKey& k : kFlags) out.push_back({"", k.key, KeyKind::Word, 0});
    for (const TextKey& k : kTexts) out.push_back({"", k.key, KeyKind::Text, k.size});
    for (const char* k : kCounts) out.push_back({"", k, KeyKind::Count, kMaxListCount});
    out.push_back({"", "TiskSlpIndB", KeyKind::Block, 0});
    out.push_back({"", "TiskRadIndB", KeyKind::Block, 0});
    out.push_back({"", "UrovenSesB", KeyKind::Block, 0});
    for (const LevelWord& k : kLevelWords) out.push_back({"UrovenSesB", k.key, KeyKind::Word, 0});
    out.push_back({"UrovenSesB", "PodmTisku", KeyKind::Block, 0});
    out.push_back({"UrovenSesB", "PodmPrech", KeyKind::Block, 0});
    return out;
  }();
  return keys;
}

int TGenTiskTab::ReadGenTisk(TBufFil& f, int& err) {
  if (err) return err;
  *this = TGenTiskTab();
  // Vector sizes could not replace these flags: a list counted as 0 is as empty as one never
  // counted, yet only the first may be followed by its list key.
  bool columns = false, rows = false, levels = false;
  int32_t count = 0;
  std::string name;
  f.SkipBlanks();
  while (f.HasData() && f.Peek() != '*') {
    int r = GetName(f, name);
    if (r) return err = r;
    const WordKey* w = nullptr;
    for (const WordKey& k : kHead)
      if (name == k.key) w = &k;
    for (const WordKey& k : kFlags)
      if (name == k.key) w = &k;
    const TextKey* t = nullptr;
    for (const TextKey& k : kTexts)
      if (name == k.key) t = &k;
    if (w) {
      r = f.GetWord(this->*(w->member));
    } else if (t) {
      r = f.GetString(this->*(t->member), t->size);
    } else if (std::find(std::begin(kCounts), std::end(kCounts), name) != std::end(kCounts)) {
      // When neither is true the name is kCounts[2], the count of levels.
      const bool col = name == kCounts[0], row = name == kCounts[1];
      r = ReadCount(f, col ? columns : row ? rows : levels, count);
      // The budget is asked before the vector grows, so a refused list allocates nothing. A count
      // of 100 columns asks for 100 items of 4 bytes.
      if (!r && !TakeReadBudget(count, col || row ? sizeof(int32_t) : sizeof(TUrovenSes))) r = f.ReportError(LibError());
      if (!r) {
        if (col) TiskSlpIndB.assign(size_t(count), 0);
        else if (row) TiskRadIndB.assign(size_t(count), 0);
        else UrovenSesB.assign(size_t(count), TUrovenSes());
      }
    } else if (name == "TiskSlpIndB") {
      r = ReadNumbers(f, columns, TiskSlpIndB);
    } else if (name == "TiskRadIndB") {
      r = ReadNumbers(f, rows, TiskRadIndB);
    } else if (name == "UrovenSesB") {
      if (!levels) r = f.ReportError(Cz("seznam před svým počtem"));
      // Levels follow one another, each ended by its own "*"; the first failure stops the loop
      // through r.
      for (size_t i = 0; !r && i < UrovenSesB.size(); ++i) r = ReadLevel(f, UrovenSesB[i]);
    } else {
      r = Unknown(name, 4);
    }
    // The first error ends the read, leaving the members filled so far as they are.
    if (r) return err = r;
    f.SkipBlanks();
  }
  if (int r = f.EndBlock()) return err = r;
  return 0;
}

// Writes the block in a fixed key order that ReadGenTisk accepts. The same err goes through every
// call, and the result is that of the last line.
int TGenTiskTab::WriteGenTisk(TBufFil& f, int& err) const {
  if (err) return err;
  auto word = [&](const char* indent, const char* key, uint16_t v) {
    f.PutLine(std::string(indent) + key + "=" + std::to_string(v), err);
  };
  auto text = [&](const TextKey& k) {
    f.PutText(std::string("    ") + k.key + "=", err);
    f.PutString(this->*(k.member), k.size, err);
    f.PutLine("", err);
  };
  for (const WordKey& k : kHead) word("    ", k.key, this->*(k.member));
  text(kTexts[0]);
  text(kTexts[1]);
  for (const WordKey& k : kFlags) word("    ", k.key, this->*(k.member));
  for (int i = 2; i < 5; ++i) text(kTexts[i]);
  auto list = [&](const char* key, const std::vector<int32_t>& v) {
    // An empty list leaves out both its keys; reading starts from a default object, so it comes
    // back empty.
    if (v.empty()) return;
    // The count has to precede the list, or ReadNumbers refuses it. Two columns give
    // "TiskSlpIndC=2", then the "TiskSlpIndB=" line with a comma after each number.
    f.PutLine(std::string("    ") + key + "C=" + std::to_string(v.size()), err);
    f.PutText(std::string("    ") + key + "B=", err);
    for (int32_t x : v) {
      f.PutLong(x, err);
      f.PutCharE(',', err);
    }
    f.PutLine("", err);
  };
  list("TiskSlpInd", TiskSlpIndB);
  list("TiskRadInd", TiskRadIndB);
  if (!UrovenSesB.empty()) {
    f.PutLine("    UrovenSesC=" + std::to_string(UrovenSesB.size()), err);
    // The first level's first key stands on the list's own line.
    f.PutText("    UrovenSesB=", err);
    for (const TUrovenSes& l : UrovenSesB) {
      for (const LevelWord& k : kLevelWords) word("      ", k.key, l.*(k.member));
      for (const auto* c : {&l.PodmTisku, &l.PodmPrech}) {
        // A condition that is present but empty is not written, so it reads back as an absent one.
        if (!c->has_value() || (*c)->Empty()) continue;
        f.PutLine(c == &l.PodmTisku ? "      PodmTisku=" : "      PodmPrech=", err);
        (*c)->Write(f, err);
      }
      // Ends this level, also the last one; the block's own "*" follows separately.
      f.PutLine("      *", err);
    }
  }
  return f.PutLine("    *", err);
}

}  // namespace qvo::formlib
