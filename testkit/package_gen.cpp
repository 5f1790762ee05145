#include "testkit/package_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

#include "lang/builtin_ids.h"
#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/taskrec.h"
#include "testkit/program_builder.h"
#include "testkit/statement_task.h"

namespace qvo::testkit {

const char* GenDimName(GenDim d) {
  static const char* const kNames[] = {"TypedFields",    "BFields",       "Tk2",           "Cycles",         "IdentParts",
                                       "SetTasks",       "SetPeriodSix",  "SetPartWidths",  "EntryPeriodSix", "CodeRelations",
                                       "RelationsSharingKey", "ThirdRelationOnKey", "ValidityShapes", "DbaseRelations", "Composites",
                                       "DuplicateKeys",  "CaseSheets",    "TkdOnly",       "DataFolder",    "ReadOnlyData",  "Masks",         "MaskPlaces",
                                       "DottedFolders", "LibraryOnly",  "Subtasks",      "OnlineChecks",  "IcoWidths",
                                       "CycleRelations", "TableValidity", "DottedTables", "SharedLibrary",
                                       "TableFetch", "SubtaskItems", "QuotedItems", "KeyItemKinds", "PartialRefresh", "NestedCycles",
                                       "OwnForms", "FileCase", "KeyComposites", "TaskVersions",
                                       "OwnDataRelations", "DatedTables",
                                       "SetComments", "DottedDataNames", "SetDynamicForms",
                                       "ArrayStores",
                                       "ProgramFiles"};
  static_assert(sizeof kNames / sizeof kNames[0] == size_t(GenDim::Count));
  return kNames[size_t(d)];
}

GenDims AllDims() { return GenDims().set(); }

GenDims KnownFaults() {
  return GenDims();
}

GenDims GeneratedDims() { return AllDims() & ~KnownFaults(); }

int GeneratedPackageCount(int ciCount) {
  if (const char* e = std::getenv("QVO_GEN_COUNT")) return std::max(1, std::atoi(e));
  return ciCount;
}

int FirstGeneratedSeed() {
  if (const char* e = std::getenv("QVO_GEN_SEED")) return std::atoi(e);
  return 1;
}

namespace {

constexpr size_t kMaxStatements = 4;
constexpr int kMaxIdentParts = 3;  // ICO and OBDOBI before them: five components
constexpr int kMaxKeyLength = 40;  // bytes of an index key
constexpr int kMaxCycleDepth = 5;  // cycle levels a form place tells apart

// The code list's codes: KRAJ, KOD, NAZEV; a statement's code 3 is one the
// list does not hold.
const std::vector<std::vector<std::string>> kCodes = {
    {"01", "0001", "Alfa"}, {"01", "0002", "Beta"}, {"02", "0001", "Omega"}, {"03", "0009", ""}};
const std::vector<std::pair<std::string, std::string>> kTableCodes = {
    {"0001", "prvni"}, {"0002", "druha"}, {"0003", "treti"}, {"0009", ""}};

class Rng {
 public:
  explicit Rng(int seed) : g_(uint32_t(seed) * 2654435761u + 12345u) {}
  int In(int lo, int hi) { return lo + int(g_() % uint32_t(hi - lo + 1)); }
  bool Chance(int percent) { return In(1, 100) <= percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[size_t(In(0, int(v.size()) - 1))]; }

 private:
  std::mt19937 g_;
};

// A text of Length characters at most (at the limit one time in three),
// Czech letters among them.
std::string Text(Rng& r, int length) {
  static const std::vector<std::string> kLetters = {"a", "b", "Z", "0", "9", " ", "č", "Ř", "ž", "é", "-", "/"};
  const int n = r.Chance(33) ? length : r.In(1, length);
  std::string out;
  for (int i = 0; i < n; ++i) out += r.Pick(kLetters);
  // A trailing blank is stored as padding and read back the same.
  while (!out.empty() && out.back() == ' ') out.back() = 'x';
  if (out.front() == ' ') out.front() = 'x';
  return out;
}

std::string Number(Rng& r, int digits) {
  // As wide as the field at most, the sign counted; at the limit half the time.
  const bool negative = digits > 1 && r.Chance(25);
  const int d = std::min(negative ? digits - 1 : digits, 9);
  int top = 1;
  for (int i = 0; i < d; ++i) top *= 10;
  const int v = r.Chance(50) ? top - 1 - r.In(0, std::min(3, top - 1)) : r.In(0, top - 1);
  return std::to_string(negative ? -v : v);
}

// A number of a floating or Comp field of Digits digits with Decimals of
// them after the point (Comp: none), at the width half the time.
std::string Real(Rng& r, char type, int digits, int decimals) {
  if (type == 'P') decimals = 0;
  const int whole = std::clamp(digits - decimals - 1, 1, type == 'S' ? 4 : 6);
  std::string out = r.Chance(25) ? "-" : "";
  const int n = r.Chance(50) ? whole : r.In(1, whole);
  out += char('1' + r.In(0, 8));
  for (int i = 1; i < n; ++i) out += char('0' + r.In(0, 9));
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < std::min(decimals, type == 'S' ? 1 : 4); ++i) out += char('0' + r.In(0, 9));
  }
  return out;
}

std::string Date(Rng& r) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", r.In(1, 28), r.In(1, 12), r.In(1990, 2030));
  return text;
}

// A value of a field of Type and Length for each statement (empty: none);
// the test kit's records take texts, integers and dates.
std::vector<std::string> Values(Rng& r, char type, int length, int decimals = 0) {
  std::vector<std::string> out(kMaxStatements);
  for (std::string& v : out) {
    if (r.Chance(20)) continue;
    if (type == 'C') v = Text(r, length);
    if (type == 'I') v = Number(r, length);
    if (type == 'D') v = Date(r);
    if (type == 'B') v = "x";
    if (type == 'O' || type == 'P' || type == 'R' || type == 'S' || type == 'X') v = Real(r, type, length, decimals);
  }
  return out;
}

// The widest number each type holds (digits) and the decimals it may have.
int MaxDigits(char type) {
  switch (type) {
    case 'I': return 10;
    case 'O': return 16;
    case 'P': return 19;
    case 'R': return 12;
    case 'S': return 8;
    case 'X': return 20;
    default: return 0;
  }
}

bool HasStep(const GeneratedPackage& p, PackageStep::Kind k) {
  return std::any_of(p.steps.begin(), p.steps.end(), [k](const PackageStep& s) { return s.kind == k; });
}

// The bytes of task Task's identifier key less its ICO: OBDOBI and the
// identifier parts (task 0 the statement task, n the set's further task n).
int IdentifierWidth(const GeneratedPackage& p, int task) {
  const bool six = HasStep(p, PackageStep::PeriodSix);
  int period = six ? 6 : 4, wider = 0, further = 0, parts = 0, width = 0;
  for (const PackageStep& q : p.steps) {
    if (q.kind == PackageStep::IdentPart) ++parts, width += q.length;
    if (q.kind == PackageStep::SetTask && ++further == task) {
      period = q.periodLength ? q.periodLength : period;
      wider = q.reps;
    }
  }
  return period + width + parts * wider;
}

PackageStep TypedField(Rng& r, bool withB) {
  PackageStep s;
  s.kind = PackageStep::Field;
  static const std::vector<char> kTypes = {'B', 'C', 'C', 'D', 'I', 'I', 'O', 'P', 'R', 'S', 'X'};
  s.type = r.Pick(kTypes);
  if (s.type == 'B' && !withB) s.type = 'C';
  if (s.type == 'C') {
    static const std::vector<int> kLengths = {1, 2, 10, 60, 254, 255};
    s.length = r.Pick(kLengths);
  } else if (MaxDigits(s.type) > 0) {
    const int max = MaxDigits(s.type);
    s.length = r.Chance(50) ? max : r.In(1, max);
    if (s.type != 'I' && s.length > 2 && r.Chance(50)) s.decimals = r.In(0, std::min(4, s.length - 2));
  }
  static const std::vector<char> kKinds = {'D', 'D', 'I', 'M'};
  s.itemKind = r.Pick(kKinds);
  s.alias = r.Chance(20);
  s.values = Values(r, s.type, s.length, s.decimals);
  return s;
}

// A mask text for field S, which is its editor's picture and a new
// record's value: a picture shorter or longer than its values, a date's
// with a two- or four-digit year ('/' the date separator), a number's with
// fewer decimals than the field keeps, or more with MorePlaces.
std::string Mask(Rng& r, const PackageStep& s, bool morePlaces) {
  switch (s.type) {
    case 'C': {
      const int n = r.Chance(50) ? r.In(1, std::max(1, s.length - 1)) : s.length + r.In(1, 5);
      return std::string(size_t(std::min(n, 255)), 'X');
    }
    case 'B': return "X";
    case 'D': return r.Pick(std::vector<std::string>{"dd.mm.yy", "dd.mm.yyyy", "dd/mm/yy", "yy-mm-dd"});
    default: {
      const int whole = std::max(1, r.In(1, std::max(1, s.length)));
      const int most = s.type == 'I' || s.type == 'P' ? 0 : morePlaces ? 5 : s.decimals;
      const int decimals = r.In(0, most);
      return std::string(size_t(whole), '9') + (decimals > 0 ? "." + std::string(size_t(decimals), '9') : "");
    }
  }
}

// The items of a further subtask of Kind (E, I, S or P) as the definition
// has them, "L=value" joined by ';' in any order: a caption (longer than
// it keeps at times), a library and module, a data file, a selection file
// with its reselection, items O, R and T, each named after what the kind is
// for, a module or data name longer than kept at times and parts with
// blanks around them now and then.
std::string SubtaskItemsOf(Rng& r, char kind) {
  const std::string word = kind == 'E' ? "export" : kind == 'I' ? "import" : kind == 'S' ? "sestava" : "prevod";
  std::string upper = word;
  for (char& c : upper) c = char(c - 'a' + 'A');
  // Each draw a statement of its own, so that their order is the seed's.
  auto comma = [&r] { return std::string(r.Chance(25) ? " , " : ","); };
  auto folder = [&r](int percent, const char* name) { return std::string(r.Chance(percent) ? name : ""); };
  std::vector<std::string> items;
  if (r.Chance(60)) {
    const int length = r.Pick(std::vector<int>{12, 60, 75});
    items.push_back("C=" + Text(r, length));
  }
  if (r.Chance(50)) {
    std::string item = "D=" + folder(30, "..\\spol\\") + word + ".tlb";
    item += comma();
    items.push_back(item + upper + std::to_string(r.In(1, 120)));
  }
  if (r.Chance(50)) {
    std::string item = "F=" + folder(50, "data\\") + word;
    item += comma();
    items.push_back(item + upper.substr(0, 3) + "DATA" + std::to_string(r.In(0, 999)));
  }
  if (r.Chance(40)) {
    std::string item = "S=" + folder(50, "vyber\\") + word + ".sel";
    item += comma();
    items.push_back(item + (r.Chance(50) ? "YES" : "NO"));
  }
  if (r.Chance(30)) items.push_back(std::string("O=") + (r.Chance(60) ? "Y" : "N"));
  if (r.Chance(30)) {
    const int n = r.In(1, 4);
    items.push_back("R=" + std::string(size_t(n), "AB12"[r.In(0, 3)]));
  }
  if (r.Chance(30)) {
    const int n = r.In(1, 2);
    items.push_back("T=" + std::string(size_t(n), "XY"[r.In(0, 1)]));
  }
  for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[size_t(r.In(0, int(i) - 1))]);
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ";") + item;
  return out;
}

// A relation item over the statement task's own data, from a stream of its
// own after every earlier step: each statement names another by its ICO
// (or an ICO no statement has), and the item shows that one's name, read by
// the identifier key; a task whose identifier has parts beyond ICO and
// OBDOBI would need them in the key, so it has none.
void AddOwnDataRelation(GeneratedPackage& p, int seed, const GenDims& dims) {
  Rng o(seed ^ 0x3b5f0c27);
  if (!dims.test(size_t(GenDim::OwnDataRelations)) || !o.Chance(35) || HasStep(p, PackageStep::IdentPart)) return;
  std::vector<std::string> icos;
  for (const PackageStep& q : p.steps)
    if (q.kind == PackageStep::Statement) icos.push_back(q.ico);
  PackageStep s;
  s.kind = PackageStep::OwnRelation;
  s.relKind = o.Pick(std::vector<char>{'E', 'N', 'Q', 'R'});
  icos.push_back("99999999");
  for (size_t n = 0; n + 1 < icos.size(); ++n) s.values.push_back(o.Pick(icos));
  p.steps.push_back(s);
}

// The table's codes valid one period after another, from a stream of its
// own after every earlier step: over an index ending with NEPLATIPO, which
// tells a code's rows apart, the statements' date falls before a code's
// periods, inside one, between two or after them all.
void AddDatedTable(GeneratedPackage& p, int seed, const GenDims& dims) {
  Rng d(seed ^ 0x0d5a7e11);
  if (!dims.test(size_t(GenDim::DatedTables)) || !d.Chance(60)) return;
  const auto fetch = std::find_if(p.steps.begin(), p.steps.end(),
                                  [](const PackageStep& s) { return s.kind == PackageStep::TableFetch; });
  if (fetch == p.steps.end() || fetch->reps == 0) return;
  PackageStep s;
  s.kind = PackageStep::DatedTable;
  for (size_t n = 0; n + 1 < kTableCodes.size(); ++n)
    s.values.push_back(d.Pick(std::vector<std::string>{"before", "inside", "between", "after", "last day", "same month"}));
  p.steps.push_back(s);
}

// The statement's comment written from each page of a set, each task's
// page in an order of the seed's, and the page it is printed from, from a
// stream of its own after every earlier step.
void AddSetComments(GeneratedPackage& p, int seed, const GenDims& dims) {
  Rng c(seed ^ 0x7a3c19e5);
  if (!dims.test(size_t(GenDim::SetComments)) || !HasStep(p, PackageStep::SetTask) || !c.Chance(50)) return;
  PackageStep s;
  s.kind = PackageStep::Comments;
  const int pages = 1 + int(std::count_if(p.steps.begin(), p.steps.end(),
                                          [](const PackageStep& q) { return q.kind == PackageStep::SetTask; }));
  for (int page = 1; page <= pages; ++page) s.values.push_back(std::to_string(page));
  for (size_t i = s.values.size(); i > 1; --i) std::swap(s.values[i - 1], s.values[size_t(c.In(0, int(i) - 1))]);
  s.reps = c.In(1, pages);
  p.steps.push_back(s);
}

// Two arrays of task fields and the stores a program makes into them, from
// a stream of its own after every earlier step: a value into the whole of
// one, another into one of its elements, a third into an element of the
// other that the program may write (when it has one), and a last into the
// whole of the other, at least one of whose elements it may only read.
void AddArrayStores(GeneratedPackage& p, int seed, const GenDims& dims) {
  Rng a(seed ^ 0x1f3a5c77);
  if (!dims.test(size_t(GenDim::ArrayStores)) || !a.Chance(35)) return;
  PackageStep s;
  s.kind = PackageStep::ArrayStore;
  s.type = a.Pick(std::vector<char>{'I', 'C'});
  s.length = s.type == 'C' ? a.Pick(std::vector<int>{1, 3, 8}) : a.In(4, 10);
  s.reps = a.In(2, 5);
  for (int n = a.In(1, 4); n > 0; --n) s.levels.push_back(a.Chance(50) ? 1 : 0);
  if (std::find(s.levels.begin(), s.levels.end(), 1) == s.levels.end())
    s.levels[size_t(a.In(0, int(s.levels.size()) - 1))] = 1;
  // A text shorter or longer than the field, or a number of its type.
  auto value = [&] {
    if (s.type == 'I') return std::to_string(a.In(-9999, 99999));
    std::string text;
    static const std::string kChars = "abcxyz0189";
    for (int n = a.In(1, s.length + 3); n > 0; --n) text += kChars[size_t(a.In(0, int(kChars.size()) - 1))];
    return text;
  };
  std::vector<int> writable;
  for (size_t e = 0; e < s.levels.size(); ++e)
    if (!s.levels[e]) writable.push_back(int(e) + 1);
  s.values.push_back(value());
  s.values.push_back(std::to_string(a.In(1, s.reps)));
  s.values.push_back(value());
  s.values.push_back(std::to_string(writable.empty() ? 0 : a.Pick(writable)));
  s.values.push_back(value());
  s.values.push_back(value());
  p.steps.push_back(s);
}

// A file a program names and writes, from a stream of its own after every
// earlier step: the name from READ or from a field, in another letter case
// than the file the data folder holds, a new file in a folder named in
// another case (found before the file is made, not made anew beside it),
// with blanks after it or '\\' between its parts, or one that climbs out of
// the folder or cannot be opened.
void AddProgramFile(GeneratedPackage& p, int seed, const GenDims& dims) {
  Rng f(seed ^ 0x5e2d7a13);
  if (!dims.test(size_t(GenDim::ProgramFiles)) || !f.Chance(35)) return;
  // The name as the program takes it, and the file it names.
  static const std::vector<std::pair<std::string, std::string>> kNames = {
      {"VYSTUP\\ZAPIS.TXT", "vystup/Zapis.txt"}, {"vystup\\zapis.txt   ", "vystup/Zapis.txt"},
      {"Vystup/Zapis.Txt", "vystup/Zapis.txt"},   {"VYSTUP\\Novy.txt", "vystup/Novy.txt"},
      {"NOVY2.TXT", "NOVY2.TXT"},                 {"..\\ven.txt", ""},
      {"vystup\\..\\..\\ven.txt", ""},         {"chybi\\x.txt", ""},
      {"vystup", ""}};
  PackageStep s;
  s.kind = PackageStep::ProgramFile;
  s.values.push_back(f.Chance(50) ? "READ" : "FIELD");
  s.values.push_back(f.Chance(50) ? "W" : "A");
  const auto& [name, file] = f.Pick(kNames);
  s.values.push_back(name);
  s.values.push_back(file);
  p.steps.push_back(s);
}

}  // namespace

GeneratedPackage GeneratePackage(int seed, const GenDims& dims) {
  Rng r(seed);
  GeneratedPackage p;
  p.seed = seed;
  auto on = [&](GenDim d) { return dims.test(size_t(d)); };
  auto add = [&](PackageStep s) { p.steps.push_back(std::move(s)); };
  auto flag = [&](PackageStep::Kind k) {
    PackageStep s;
    s.kind = k;
    add(s);
  };
  if (on(GenDim::Tk2) && r.Chance(30)) flag(PackageStep::Tk2);
  if (on(GenDim::EntryPeriodSix) && r.Chance(25)) flag(PackageStep::PeriodSix);
  if (on(GenDim::DataFolder) && r.Chance(25)) flag(PackageStep::DataFolder);
  if (on(GenDim::ReadOnlyData) && r.Chance(20)) flag(PackageStep::ReadOnlyData);
  if (on(GenDim::IdentParts))
    for (int n = r.In(0, kMaxIdentParts); n > 0; --n) {
      PackageStep s;
      s.kind = PackageStep::IdentPart;
      s.length = r.In(1, 6);
      s.values = Values(r, 'C', s.length);
      add(s);
    }
  if (on(GenDim::CaseSheets) && r.Chance(25)) {
    PackageStep s;
    s.kind = PackageStep::CaseSheets;
    s.values.resize(kMaxStatements);
    for (std::string& v : s.values) v = r.Chance(50) ? "S1" : "S2";
    add(s);
  }
  const bool codes = on(GenDim::CodeRelations) && r.Chance(50);
  if (codes && on(GenDim::ValidityShapes) && r.Chance(60)) {
    PackageStep s;
    s.kind = PackageStep::Validity;
    s.validity = r.Pick(std::vector<char>{'D', '7', '8', '-'});
    add(s);
  }
  // The fields and items in their order.
  int relations = 0;
  bool table = false, duplicates = false;
  for (int n = r.In(1, 9); n > 0; --n) {
    const int what = r.In(0, 9);
    if (what <= 3 && on(GenDim::TypedFields)) {
      add(TypedField(r, on(GenDim::BFields)));
    } else if (what == 4 && on(GenDim::Cycles)) {
      PackageStep s;
      s.kind = PackageStep::Cycle;
      s.reps = r.Pick(std::vector<int>{1, 2, 3, 9});
      s.values = Values(r, 'C', 3);
      add(s);
    } else if ((what == 5 || what == 6) && codes &&
               (relations < 1 || (relations < 2 && on(GenDim::RelationsSharingKey)) ||
                on(GenDim::ThirdRelationOnKey))) {
      PackageStep s;
      s.kind = PackageStep::Relation;
      s.relKind = r.Pick(std::vector<char>{'E', 'N', 'Q', 'R'});
      s.fetchMode = r.In(0, 1);
      add(s);
      ++relations;
    } else if (what == 7 && on(GenDim::DbaseRelations) && !table) {
      PackageStep s;
      s.kind = PackageStep::DbaseRelation;
      s.values.resize(kMaxStatements);
      for (std::string& v : s.values) v = kTableCodes[size_t(r.In(0, 3))].first;
      add(s);
      table = true;
    } else if (what == 8 && on(GenDim::Composites)) {
      flag(PackageStep::Composite);
    } else if (what == 9 && on(GenDim::DuplicateKeys) && !duplicates) {
      PackageStep s;
      s.kind = PackageStep::DuplicateKey;
      s.values.resize(kMaxStatements);
      for (std::string& v : s.values) v = r.Chance(50) ? "stejna" : "jina";
      add(s);
      duplicates = true;
    }
  }
  if (on(GenDim::SetTasks))
    for (int n = r.Chance(40) ? r.In(1, 2) : 0; n > 0; --n) {
      PackageStep s;
      s.kind = PackageStep::SetTask;
      // 0: OBDOBI as the statement task has it.
      s.periodLength = on(GenDim::SetPeriodSix) && r.Chance(40) ? 6 : 0;
      s.reps = on(GenDim::SetPartWidths) && r.Chance(40) ? r.In(1, 3) : 0;
      // An index key holds 40 bytes at most: the parts widen no further
      // than their task's identifier fits in one (no draw, so that the
      // seed's other steps stay as they were).
      int parts = 0, width = 8 + (s.periodLength ? s.periodLength : HasStep(p, PackageStep::PeriodSix) ? 6 : 4);
      for (const PackageStep& q : p.steps)
        if (q.kind == PackageStep::IdentPart) ++parts, width += q.length;
      if (parts > 0) s.reps = std::min(s.reps, (kMaxKeyLength - width) / parts);
      // A field of its own, which the statement task lacks (type 0: none).
      s.type = 0;
      if (on(GenDim::TypedFields) && r.Chance(60)) {
        const PackageStep own = TypedField(r, on(GenDim::BFields));
        s.type = own.type;
        s.length = own.length;
        s.decimals = own.decimals;
      }
      add(s);
    }
  if (on(GenDim::TkdOnly) && r.Chance(15)) flag(PackageStep::TkdOnly);
  std::vector<std::string> icos = {"25596641", "27082440", "00023205", "45274649", "60193336", "00006947"};
  for (int n = r.In(1, int(kMaxStatements)); n > 0; --n) {
    PackageStep s;
    s.kind = PackageStep::Statement;
    const size_t i = size_t(r.In(0, int(icos.size()) - 1));
    s.ico = icos[i];
    icos.erase(icos.begin() + long(i));
    s.fi = r.Chance(40) ? r.In(101, 250) : r.In(-5, 100);
    s.code = codes ? r.In(0, 3) : -1;
    add(s);
  }
  if (on(GenDim::Masks)) {
    // Drawn apart, so that a seed's other steps stay as they were.
    Rng m(seed ^ 0x5bd1e995);
    for (PackageStep& s : p.steps)
      if (s.kind == PackageStep::Field && m.Chance(50)) s.mask = Mask(m, s, on(GenDim::MaskPlaces));
  }
  // Drawn apart too, and last, for the same reason.
  if (on(GenDim::DottedFolders) && Rng(seed ^ 0x2f6b1d3).Chance(25)) flag(PackageStep::DottedFolders);
  // Each of these from a stream of its own, after all the rest.
  if (Rng l(seed ^ 0x61c88647); on(GenDim::LibraryOnly) && codes && l.Chance(40)) {
    PackageStep s;
    s.kind = PackageStep::LibraryOnly;
    s.reps = l.Chance(50) ? 1 : 0;
    add(s);
  }
  if (Rng t(seed ^ 0x7feb352d); on(GenDim::Subtasks) && t.Chance(35)) {
    PackageStep s;
    s.kind = PackageStep::Subtasks;
    static const std::vector<std::string> kKinds = {"KY", "KN", "K-", "E-", "I-", "S-", "P-"};
    for (int n = t.In(1, 4); n > 0; --n) s.values.push_back(t.Pick(kKinds));
    // A check subtask before the task's own would be its check program.
    s.reps = 0;
    while (s.reps < int(s.values.size()) && s.values[size_t(s.reps)] != "KY" && t.Chance(50)) ++s.reps;
    add(s);
  }
  if (on(GenDim::OnlineChecks) && Rng(seed ^ 0x165667b1).Chance(30)) flag(PackageStep::OnlineChecks);
  // The shapes after them each from a stream of its own, after every step
  // before them, so that a seed's earlier steps stay as they were.
  if (on(GenDim::IcoWidths)) {
    Rng w(seed ^ 0x1c0a7e5);
    // The statement task first, then each further task of the set; each
    // within an index key with its other parts.
    int further = 0;
    for (const PackageStep& q : p.steps) further += q.kind == PackageStep::SetTask;
    for (int task = 0; task <= further; ++task) {
      if (!w.Chance(task == 0 ? 20 : 35)) continue;
      PackageStep s;
      s.kind = PackageStep::IcoWidth;
      s.reps = task;
      s.length = w.Pick(std::vector<int>{8, 9, 10, 12, 16});
      s.length = std::min(s.length, kMaxKeyLength - IdentifierWidth(p, task));
      if (s.length > 8 || task > 0) add(s);
    }
  }
  if (on(GenDim::CycleRelations)) {
    Rng c(seed ^ 0x3e1f9a7);
    size_t statements = 0;
    for (const PackageStep& q : p.steps) statements += q.kind == PackageStep::Statement;
    for (int n = c.Chance(30) ? c.In(1, 2) : 0; n > 0; --n) {
      PackageStep s;
      s.kind = PackageStep::CycleRelation;
      s.reps = c.Pick(std::vector<int>{1, 2, 3, 9});
      s.relKind = c.Pick(std::vector<char>{'E', 'N', 'Q', 'R'});
      s.fetchMode = c.In(0, 1);
      // A code of the list or one it lacks, row by row.
      s.values.resize(statements);
      for (std::string& v : s.values)
        for (int row = 0; row < s.reps; ++row) v += c.Pick(std::vector<std::string>{"0001", "0002", "0009"});
      add(s);
    }
  }
  if (on(GenDim::TableValidity) && HasStep(p, PackageStep::DbaseRelation)) {
    Rng t(seed ^ 0x6d2b4c1);
    if (t.Chance(60)) {
      PackageStep s;
      s.kind = PackageStep::TableValidity;
      s.validity = t.Pick(std::vector<char>{'D', '7', '8', '-'});
      add(s);
    }
  }
  if (on(GenDim::DottedTables) && (HasStep(p, PackageStep::DbaseRelation) || HasStep(p, PackageStep::TkdOnly)) &&
      Rng(seed ^ 0x4a9d0f3).Chance(40))
    flag(PackageStep::DottedTables);
  if (on(GenDim::SharedLibrary) && Rng(seed ^ 0x71c3e2b).Chance(20)) flag(PackageStep::SharedLibrary);
  // Last, from a stream of its own: the table's validity fields dated.
  char tableShape = '-';
  for (const PackageStep& q : p.steps)
    if (q.kind == PackageStep::TableValidity) tableShape = q.validity;
  if (Rng f(seed ^ 0x2545f491); on(GenDim::TableFetch) && tableShape != '-' && f.Chance(70)) {
    PackageStep s;
    s.kind = PackageStep::TableFetch;
    // The date is compared with PLATIOD's first seven characters as
    // "cyymmdd": a search at the date needs PLATIOD in that form.
    s.fetchMode = tableShape == '7' ? f.In(0, 1) : 0;
    // A date field takes no part in a table's key.
    s.reps = tableShape != 'D' && f.Chance(50) ? 1 : 0;
    // Over an index on KOD alone a code has one row: the key names it.
    std::vector<std::string> periods = {"now", "old", "new"};
    if (s.reps) periods.push_back("old+now");
    for (size_t n = 0; n + 1 < kTableCodes.size(); ++n) s.values.push_back(f.Pick(periods));
    add(s);
  }
  // The further subtasks' items, from a stream of their own after the rest.
  if (on(GenDim::SubtaskItems)) {
    Rng k(seed ^ 0x3c6ef372);
    std::vector<std::string> kinds;
    for (const PackageStep& q : p.steps)
      if (q.kind == PackageStep::Subtasks) kinds = q.values;
    PackageStep s;
    s.kind = PackageStep::SubtaskItems;
    bool any = false;
    for (const std::string& kind : kinds) {
      s.values.push_back(kind[0] != 'K' && k.Chance(85) ? SubtaskItemsOf(k, kind[0]) : std::string());
      any |= !s.values.back().empty();
    }
    if (any) add(s);
  }
  // Quoted items and dotted definitions, from a stream of their own after
  // the rest, so that a seed's earlier steps stay as they were.
  if (Rng q(seed ^ 0x5851f42d); on(GenDim::QuotedItems) && q.Chance(40)) {
    // Pieces a quoted value may hold that end or open something outside
    // quotes: an item's ';', an item's '=', a comment, a quote doubled.
    static const std::vector<std::string> kPieces = {"Výkaz;", "roční", "a=b", "{pozn}", "(*x*)", "it's",
                                                     "';'",    "x; F=y;", "Ř=ž", "//"};
    auto quoted = [&q](int pieces) {
      std::string text;
      for (int n = 0; n < pieces; ++n) text += (n ? " " : "") + q.Pick(kPieces);
      return text;
    };
    PackageStep s;
    s.kind = PackageStep::QuotedItems;
    s.values.push_back(quoted(q.In(1, 4)));
    s.values.push_back(q.Chance(50) ? quoted(q.In(1, 3)) : std::string());
    const int copies = q.In(0, 2);
    for (int n = 0; n < copies; ++n) s.values.push_back(n ? "vyk.2023.old" : q.Pick(std::vector<std::string>{"vyk.old", "vyk.2023"}));
    add(s);
  }
  // The key items of the code list's relations of every kind, from a stream
  // of their own after the rest.
  if (on(GenDim::KeyItemKinds)) {
    Rng k(seed ^ 0x2b992dd);
    static const std::vector<char> kKinds = {'D', 'I', 'M'};
    int cycles = 0;
    for (const PackageStep& q : p.steps) cycles += q.kind == PackageStep::CycleRelation;
    for (int n = HasStep(p, PackageStep::Relation) ? 0 : 1; n <= cycles; ++n) {
      if (!k.Chance(70)) continue;
      PackageStep s;
      s.kind = PackageStep::KeyItems;
      s.reps = n;
      s.itemKind = k.Pick(kKinds);
      s.prefixKind = k.Pick(kKinds);
      s.rowPrefix = n > 0 && k.Chance(50);
      // Marked as key fields, as the task's compiler marks them: the form
      // panel refreshes the relations after an edit of a marked field alone.
      s.flags = s.prefixFlags = 0x10;
      add(s);
    }
  }
  // No full refresh after an edit, and the key items' flags: 0x10 or 0x80
  // alone leave the partial refresh, both together ask for the full one;
  // 2 and 0x20 are about the refresh walk's end and linked values. A key
  // with neither 0x10 nor 0x80 is one the form panel refreshes nothing after.
  if (Rng f(seed ^ 0x4e9b1f7); on(GenDim::PartialRefresh) && f.Chance(50)) {
    flag(PackageStep::PartialRefresh);
    static const std::vector<uint16_t> kFlags = {0x10, 0x80, 0x90, 0x12, 0x30, 0x02};
    for (PackageStep& s : p.steps)
      if (s.kind == PackageStep::KeyItems) {
        s.flags = f.Pick(kFlags);
        s.prefixFlags = f.Pick(kFlags);
      }
  }
  // Cycles within cycles, from a stream of their own after the rest: up to
  // the five levels a form's cells tell apart and beyond, a counter of
  // three digits now and then, the record kept small enough to run fast.
  if (Rng n(seed ^ 0x1b873593); on(GenDim::NestedCycles))
    for (int k = n.Chance(35) ? n.In(1, 2) : 0; k > 0; --k) {
      PackageStep s;
      s.kind = PackageStep::NestedCycles;
      int elements = 1;
      for (int depth = n.In(2, kMaxCycleDepth + 2); depth > 0; --depth) {
        s.levels.push_back(std::max(1, std::min(n.Pick(std::vector<int>{1, 2, 3, 12, 120}), 400 / elements)));
        elements *= s.levels.back();
      }
      s.noData = n.Chance(40);
      add(s);
    }
  // Forms of the set's tasks' own, and the files' letter case, each from a
  // stream of its own after the rest.
  if (Rng f(seed ^ 0x2b992dd5); on(GenDim::OwnForms) && HasStep(p, PackageStep::SetTask) && f.Chance(50))
    flag(PackageStep::OwnForms);
  if (Rng c(seed ^ 0x68e31da7); on(GenDim::FileCase) && c.Chance(30)) {
    PackageStep s;
    s.kind = PackageStep::FileCase;
    for (const char* what : {"archive", "form", "library", "data", "index"})
      if (c.Chance(60)) s.values.push_back(std::string(what) + ":" + "ULM"[c.In(0, 2)]);
    if (s.values.empty()) s.values.push_back(std::string("data:") + "ULM"[c.In(0, 2)]);
    add(s);
  }
  // Keys and prefixes of the top relation items made of composite values
  // or of relation items, from a stream of its own after the rest.
  if (Rng k(seed ^ 0x3f84d5b5); on(GenDim::KeyComposites) && HasStep(p, PackageStep::Relation) && k.Chance(50)) {
    PackageStep s;
    s.kind = PackageStep::KeyShapes;
    for (const PackageStep& q : p.steps)
      if (q.kind == PackageStep::Relation)
        s.values.push_back(k.Pick(std::vector<std::string>{"", "V", "VP", "VK", "R", "RP"}));
    add(s);
  }
  // A newer version of the statement task, from a stream of its own after
  // the rest: fields of every type added, each with a default, an IN2 mark,
  // a Z item (texts and integers: the base table holds them), any of them
  // or none.
  if (Rng v(seed ^ 0x7a3c91e5); on(GenDim::TaskVersions) && v.Chance(35)) {
    PackageStep s;
    s.kind = PackageStep::TaskVersion;
    for (int n = v.In(1, 3); n > 0; --n) {
      const char type = v.Pick(std::vector<char>{'B', 'C', 'C', 'D', 'I', 'I', 'O', 'P', 'R', 'S', 'X'});
      int length = 0, decimals = 0;
      if (type == 'C') length = v.Pick(std::vector<int>{1, 4, 20});
      if (MaxDigits(type) > 0) length = v.In(1, MaxDigits(type));
      if (type != 'I' && type != 'P' && length > 2 && v.Chance(50)) decimals = v.In(0, std::min(4, length - 2));
      std::string what;
      if (v.Chance(50)) what += 'D';
      if (v.Chance(40)) what += '2';
      if ((type == 'C' || type == 'I') && v.Chance(40)) what += 'Z';
      s.values.push_back(type + std::to_string(length) + "." + std::to_string(decimals) + ":" + what);
    }
    add(s);
  }
  AddOwnDataRelation(p, seed, dims);
  AddDatedTable(p, seed, dims);
  AddSetComments(p, seed, dims);
  // A task of a dotted data name written in periods of its own, from a
  // stream of its own after the rest.
  if (Rng d(seed ^ 0x3c6ef372); on(GenDim::DottedDataNames) && d.Chance(25)) {
    PackageStep s;
    s.kind = PackageStep::DottedData;
    std::vector<std::string> periods = {"0712", "0801", "0806", "0903", "1212"};
    for (int n = d.In(2, 3); n > 0; --n) {
      const size_t i = size_t(d.In(0, int(periods.size()) - 1));
      s.values.push_back(periods[i]);
      periods.erase(periods.begin() + long(i));
    }
    add(s);
  }
  // Forms following the statement's respondent, from a stream of its own
  // after the rest: a set's statement task whose IČO is the field the
  // respondent is found by (8 characters: an IČO of another width is refused
  // before any form is looked for).
  if (Rng f(seed ^ 0x5bd1e995); on(GenDim::SetDynamicForms) && HasStep(p, PackageStep::SetTask) && f.Chance(40) &&
      std::none_of(p.steps.begin(), p.steps.end(),
                   [](const PackageStep& q) { return q.kind == PackageStep::IcoWidth && q.reps == 0; })) {
    PackageStep s;
    s.kind = PackageStep::DynamicForms;
    for (int n = f.In(1, 3); n > 0; --n)
      s.values.push_back(std::string("DYN") + char('A' + s.values.size()) + ":" + std::to_string(f.In(1, 3)));
    s.noData = f.Chance(25);
    // Any setting but 0 is an individual distribution.
    s.reps = f.In(1, 2);
    add(s);
  }
  AddArrayStores(p, seed, dims);
  AddProgramFile(p, seed, dims);
  return p;
}

std::string OwnStatementName(const std::string& ico) { return "Firma " + ico; }

std::string FileNameInCase(const GeneratedPackage& p, const std::string& what, std::string name) {
  for (const PackageStep& s : p.steps) {
    if (s.kind != PackageStep::FileCase) continue;
    for (const std::string& c : s.values) {
      if (c.rfind(what + ":", 0) != 0) continue;
      const char how = c.back();
      for (size_t i = 0; i < name.size(); ++i) {
        char& ch = name[i];
        const bool up = how == 'U' || (how == 'M' && i % 2 == 0);
        if (up && ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        if (!up && ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
      }
    }
  }
  return name;
}

void ApplyFileCase(const GeneratedPackage& p, const std::string& folder) {
  if (!HasStep(p, PackageStep::FileCase)) return;
  auto kindOf = [](std::string ext) -> std::string {
    for (char& c : ext) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (ext == ".zip") return "archive";
    if (ext == ".tlb") return "library";
    if (ext == ".tk3" || ext == ".tk2" || ext == ".dbf") return "data";
    if (ext == ".tkx" || ext == ".ndx") return "index";
    return "";
  };
  std::vector<std::pair<std::filesystem::path, std::string>> renames;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string kind = kindOf(e.path().extension().string());
    const std::string name = e.path().filename().string();
    if (!kind.empty() && FileNameInCase(p, kind, name) != name) renames.emplace_back(e.path(), FileNameInCase(p, kind, name));
  }
  for (const auto& [from, name] : renames) std::filesystem::rename(from, from.parent_path() / name);
}

std::string PackageStep::Text() const {
  auto values = [this] {
    std::string out;
    for (const std::string& v : this->values) out += " [" + v + "]";
    return out;
  };
  char head[96];
  switch (kind) {
    case Field:
      std::snprintf(head, sizeof head, "field %c %d.%d kind %c%s", type, length, decimals, itemKind,
                    alias ? " alias" : "");
      return head + (mask.empty() ? std::string() : " mask [" + mask + "]") + values();
    case Cycle: return "cycle x" + std::to_string(reps) + values();
    case IdentPart: return "identifier part C " + std::to_string(length) + values();
    case SetTask:
      return "set task OBDOBI " + (periodLength ? std::to_string(periodLength) : std::string("as the first")) +
             (reps ? " parts " + std::to_string(reps) + " wider" : std::string()) +
             (type ? std::string(" with field ") + type + " " + std::to_string(length) + "." + std::to_string(decimals)
                   : std::string());
    case Relation:
      return std::string("relation item ") + relKind + " by KRAJ+KOD, fetch mode " + std::to_string(fetchMode);
    case Validity:
      return std::string("NEPLATIPO ") +
             (validity == 'D' ? "D" : validity == '7' ? "C 7" : validity == '8' ? "C 8" : "none");
    case DbaseRelation: return "table code KOD2 and its relation item" + values();
    case Composite: return "composite value ICO / OBDOBI";
    case DuplicateKey: return "second index with duplicates" + values();
    case CaseSheets: return "insert sheets by TYP" + values();
    case TkdOnly: return "data of a .tkd alone beside";
    case Tk2: return "TK2 data";
    case PeriodSix: return "OBDOBI of 6 characters";
    case DataFolder: return "item F naming the folder data";
    case ReadOnlyData: return "new statements over read-only data";
    case DottedFolders: return "task folders named with dots";
    case LibraryOnly:
      return std::string("code list known by its reduced module, ") +
             (reps ? "its description identified" : "no identification");
    case Subtasks: return "subtasks " + std::to_string(reps) + " before the check's," + values();
    case OnlineChecks: return "field checks alone";
    case IcoWidth:
      return "ICO of " + (reps ? "vyk" + std::to_string(reps + 1) : std::string("vyk")) + " in " +
             std::to_string(length) + " characters";
    case CycleRelation:
      return "cycle x" + std::to_string(reps) + " of codes with relation item " + relKind + ", fetch mode " +
             std::to_string(fetchMode) + values();
    case TableValidity:
      return std::string("table NEPLATIPO ") +
             (validity == 'D' ? "D" : validity == '7' ? "C 7" : validity == '8' ? "C 8" : "none");
    case DottedTables: return "table and .tkd folders named with dots";
    case SharedLibrary: return "libraries shared in a sibling folder";
    case TableFetch:
      return "table relation item by fetch mode " + std::to_string(fetchMode) + ", index on " +
             (reps ? "KOD+NEPLATIPO" : "KOD") + ", periods" + values();
    case SubtaskItems: return "subtasks' items" + values();
    case QuotedItems: return "quoted caption, item A and definitions beside" + values();
    case KeyItems: {
      // A cycle's relation without a prefix of its rows is keyed by KRAJ.
      char text[64];
      std::snprintf(text, sizeof text, ": key %c flags %x", itemKind, flags);
      std::string out = "key items of " + (reps ? "cycle relation " + std::to_string(reps) : std::string("the relation items")) + text;
      if (reps && !rowPrefix) return out;
      std::snprintf(text, sizeof text, ", prefix %c%s flags %x", prefixKind, rowPrefix ? " in the rows" : "", prefixFlags);
      return out + text;
    }
    case PartialRefresh: return "no full refresh after an edit";
    case NestedCycles: {
      std::string out = "nested cycles";
      for (int reps : levels) out += " x" + std::to_string(reps);
      return out + (noData ? ", the innermost empty" : ", the innermost with a field");
    }
    case OwnForms: return "each task of the set with a form of its own";
    case FileCase: return "files named in another case" + values();
    case KeyShapes: return "relation keys of shapes" + values();
    case TaskVersion: return "a newer version adding fields" + values();
    case OwnRelation: return std::string("relation item ") + relKind + " over its own data by DRUHE+OBDOBI" + values();
    case Comments: return "comment written from pages" + values() + ", printed from page " + std::to_string(reps);
    case DatedTable: return "table codes valid one period after another, the date" + values();
    case DottedData: return "the task d.vo written in periods" + values();
    case DynamicForms:
      return "forms following the respondent: parts" + values() + (noData ? ", their maps missing" : "") +
             ", individual distribution " + std::to_string(reps);
    case ProgramFile: return "a program writing a file named by " + this->values[0] + ", mode" + values();
    case ArrayStore: {
      std::string only;
      for (size_t e = 0; e < levels.size(); ++e)
        if (levels[e]) only += " " + std::to_string(e + 1);
      return std::string("arrays PA[1..") + std::to_string(reps) + "] and PB[1.." + std::to_string(levels.size()) +
             "] of " + type + " " + std::to_string(length) + ", PB read only at" + only + "; stores" + values();
    }
    case Statement:
      return "statement " + ico + " FI " + std::to_string(fi) + (code >= 0 ? " code " + std::to_string(code) : "");
  }
  return "?";
}

std::string GeneratedPackage::Text() const {
  std::string out = "package of seed " + std::to_string(seed) + ":\n";
  for (const PackageStep& s : steps) out += "  " + s.Text() + "\n";
  return out;
}

namespace {

CheckField Field(const std::string& name, char type, int length, int decimals = 0, char kind = 'D') {
  CheckField f;
  f.name = name;
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  f.kind = kind;
  return f;
}

bool Has(const GeneratedPackage& p, PackageStep::Kind k) {
  return std::any_of(p.steps.begin(), p.steps.end(), [k](const PackageStep& s) { return s.kind == k; });
}

char ValidityShape(const GeneratedPackage& p) {
  char v = 'D';
  for (const PackageStep& s : p.steps)
    if (s.kind == PackageStep::Validity) v = s.validity;
  return v;
}

// The dBASE-style table's validity fields: as the code list's, '-' none.
char TableValidityShape(const GeneratedPackage& p) {
  char v = '-';
  for (const PackageStep& s : p.steps)
    if (s.kind == PackageStep::TableValidity) v = s.validity;
  return v;
}

// The key items of the relation items at the top (Relation 0) or of the
// n-th CycleRelation step's cycle (none: items of kind D without flags).
const PackageStep* KeyItemsOf(const GeneratedPackage& p, int relation) {
  for (const PackageStep& s : p.steps)
    if (s.kind == PackageStep::KeyItems && s.reps == relation) return &s;
  return nullptr;
}

// The shape of the key of the n-th top relation item (0 the first): as its
// KeyShapes step gives it, "" KRAJ and KOD themselves.
std::string KeyShapeOf(const GeneratedPackage& p, int n) {
  for (const PackageStep& s : p.steps)
    if (s.kind == PackageStep::KeyShapes && size_t(n) < s.values.size()) return s.values[size_t(n)];
  return "";
}

const PackageStep* TableFetchStep(const GeneratedPackage& p) {
  for (const PackageStep& s : p.steps)
    if (s.kind == PackageStep::TableFetch) return &s;
  return nullptr;
}

// A row of the dBASE-style table: its code, name and period ("yyyymmdd").
struct TableRow {
  std::string kod, naz, from, until;
};

// The table's rows: each code with a name valid from 2000 until 2030, or
// over the periods its TableFetch step gives it (a code valid one period
// after another has a row for each, its expired name told apart).
std::vector<TableRow> TableRows(const GeneratedPackage& p) {
  const PackageStep* fetch = TableFetchStep(p);
  const PackageStep* dated = nullptr;
  for (const PackageStep& s : p.steps)
    if (s.kind == PackageStep::DatedTable) dated = &s;
  std::vector<TableRow> out;
  for (size_t n = 0; n < kTableCodes.size(); ++n) {
    const auto& [kod, naz] = kTableCodes[n];
    if (naz.empty()) continue;
    if (dated && n < dated->values.size()) {
      // Periods one after another around the validity date (1 December
      // 2007), one ending on that day or beginning later in its month;
      // each row named by its place, so that the row shown tells which
      // was found.
      static const std::map<std::string, std::vector<std::pair<std::string, std::string>>> kPeriods = {
          {"before", {{"20090101", "20151231"}, {"20160101", "20301231"}}},
          {"inside", {{"19950101", "20031231"}, {"20040101", "20091231"}, {"20100101", "20301231"}}},
          {"between", {{"20000101", "20061231"}, {"20090101", "20301231"}}},
          {"after", {{"19950101", "20031231"}, {"20040101", "20070630"}}},
          {"last day", {{"20000101", "20071201"}, {"20080101", "20301231"}}},
          {"same month", {{"19950101", "20031231"}, {"20071215", "20301231"}}}};
      int k = 0;
      for (const auto& [from, until] : kPeriods.at(dated->values[n]))
        out.push_back({kod, naz + " " + std::to_string(++k), from, until});
      continue;
    }
    const std::string period = fetch && n < fetch->values.size() ? fetch->values[n] : "now";
    if (period == "now" || period == "old+now") out.push_back({kod, naz, "20000101", "20301231"});
    if (period == "new") out.push_back({kod, naz, "20200101", "20301231"});
    if (period == "old") out.push_back({kod, naz, "20000101", "20051231"});
    if (period == "old+now") out.push_back({kod, "byvala " + naz, "19950101", "19991231"});
  }
  return out;
}

// The name the table's relation item shows for code Kod ("": not found).
// The validity date is the first day of the statement task's period 0712:
// 1 December 2007.
std::string TableShown(const GeneratedPackage& p, const std::string& kod) {
  const PackageStep* fetch = TableFetchStep(p);
  const std::string date = "20071201";
  const TableRow* shown = nullptr;
  const std::vector<TableRow> rows = TableRows(p);  // Shown points into it
  for (const TableRow& row : rows) {
    if (row.kod != kod) continue;
    if (fetch && fetch->fetchMode == 1) {
      // The row valid on the date: begun by it or in its month (a period
      // is a month's), and valid until a day not before it (NEPLATIPO is
      // its last day).
      if ((row.from <= date || row.from.compare(0, 6, date, 0, 6) == 0) && row.until >= date) shown = &row;
    } else if (!shown || row.until > shown->until) {
      // Without a date: the key's row, of several the latest.
      shown = &row;
    }
  }
  return shown ? shown->naz : "";
}

// The code list with its validity field as Shape has it.
CheckTask CodeList(char shape) {
  CheckTask t = CodeListTask("cis");
  if (shape == 'D') return t;
  t.fields.pop_back();
  t.module.keys.clear();
  if (shape == '-') {
    t.fields.erase(t.fields.begin());
    t.module.keys.push_back({"KRAJ+KOD", 6, 1});
    t.module.keys.push_back({"KRAJ+NAZEV", 22, 1});
    return t;
  }
  // Dates as text: PLATIOD of the same length, as a validity field needs.
  const int length = shape == '7' ? 7 : 8;
  t.fields.front() = Field("PLATIOD", 'C', length);
  t.fields.push_back(Field("NEPLATIPO", 'C', length));
  t.module.keys.push_back({"KRAJ+KOD+NEPLATIPO", uint8_t(6 + length), 1});
  t.module.keys.push_back({"KRAJ+NAZEV+NEPLATIPO", uint8_t(22 + length), 1});
  return t;
}

// The program of an ArrayStore step S for task T, which is current: its
// entry function makes the step's stores, one FILL each, and returns 0.
std::vector<uint8_t> ArrayStoreProgram(const CheckTask& t, const PackageStep& s) {
  enum : uint8_t { kFill = 7, kExit = 18, kReturn = 20 };
  ProgramBuilder b;
  const int ref = b.TaskRef(t.name, 0, t.period);
  // An array over the fields Name1, Name2...: consecutive items, as the
  // variable's elements take them.
  auto array = [&](const std::string& name, int elements) {
    int32_t first = 0, firstOffset = 0;
    for (int e = 1; e <= elements; ++e) {
      char type = 0;
      int32_t index = 0, offset = 0;
      uint8_t decimals = 0, length = 0;
      if (!GetDbFieldInfoByName(CurrentTask, name + std::to_string(e), type, index, offset, decimals, length))
        throw std::runtime_error("array field " + name + std::to_string(e));
      const int32_t item = DbFieldToTaskItem(CurrentTask, uint16_t(index));
      if (e == 1) first = item, firstOffset = offset;
      if (item != first + e - 1) throw std::runtime_error("array " + name + ": its items are not consecutive");
    }
    return b.TaskField(name, s.type == 'I' ? kTypeLong : kTypeChar, uint8_t(ref), uint16_t(first),
                       uint32_t(firstOffset), s.type == 'C' ? s.length : 0, {{1, elements}});
  };
  const int pa = array("PA", s.reps), pb = array("PB", int(s.levels.size()));
  auto fill = [&](std::vector<TExprItem> target, const std::string& value) {
    const int first = b.Expr({s.type == 'I' ? b.LitLong(std::stoi(value)) : b.LitText(value)});
    b.Expr(std::move(target));
    return b.Statement(kFill, 1, first);
  };
  // The initialisation, per-record and final sections do nothing.
  b.Statement(kExit);
  b.Statement(kExit);
  b.Statement(kExit);
  const int entry = fill({b.Var(pa)}, s.values[0]);
  fill({b.LitLong(std::stoi(s.values[1])), b.Var(pa, 1)}, s.values[2]);
  if (s.values[3] != "0") fill({b.LitLong(std::stoi(s.values[3])), b.Var(pb, 1)}, s.values[4]);
  fill({b.Var(pb)}, s.values[5]);
  b.Statement(kReturn, 0, b.Expr({b.LitLong(0)}));
  const int function = b.Function("VSTUP", kTypeLong, uint16_t(entry), 0);
  b.Sections(1, 1, 2);
  b.Events(function, 0);
  return b.Member();
}

// The program of a ProgramFile step S for task T, which is current.
std::vector<uint8_t> ProgramFileProgram(const CheckTask& t, const PackageStep& s) {
  enum : uint8_t {
    kIf = 4, kElse = 5, kFill = 7, kRead = 8, kExit = 18, kReturn = 20, kTfClose = 107, kTfWriteLn = 116
  };
  ProgramBuilder b;
  const int ref = b.TaskRef(t.name, 0, t.period);
  auto field = [&](const std::string& name) {
    char type = 0;
    int32_t index = 0, offset = 0;
    uint8_t decimals = 0, length = 0;
    if (!GetDbFieldInfoByName(CurrentTask, name, type, index, offset, decimals, length))
      throw std::runtime_error("program file field " + name);
    return b.TaskField(name, kTypeChar, uint8_t(ref), DbFieldToTaskItem(CurrentTask, uint16_t(index)), uint32_t(offset),
                       length);
  };
  const bool read = s.values[0] == "READ";
  // A text of 60 characters, which READ pads with blanks.
  const int name = read ? b.Variable("JMENO", kTypeChar, 61) : field("SOUBOR");
  const int message = field("ZPRAVA");
  const int handle = b.Variable("H", kTypeLong);
  auto fill = [&](int target, std::vector<TExprItem> value) {
    const int first = b.Expr(std::move(value));
    b.Expr({b.Var(target)});
    return b.Statement(kFill, 1, first);
  };
  b.Statement(kExit);
  b.Statement(kExit);
  b.Statement(kExit);
  int entry = 0;
  if (read) {
    const int first = b.Expr({b.Var(name)});
    b.Expr({b.LitText(Utf8ToCp1250("Jméno souboru"))});
    b.Expr({b.LitBool(false)});  // no echo
    entry = b.Statement(kRead, 1, first);
  }
  const int open = fill(handle, {b.Var(name), b.LitText(s.values[1]), ProgramBuilder::Builtin(TBuiltin::TFOPEN, 2)});
  if (!entry) entry = open;
  const int test = b.Statement(kIf, 0, b.Expr({b.Var(handle), b.LitLong(0), ProgramBuilder::Op(kOpGt)}));
  const int line = b.Expr({b.Var(handle)});
  b.Expr({b.LitText("zapsano")});
  b.Statement(kTfWriteLn, 1, line);
  b.Statement(kTfClose, 0, b.Expr({b.Var(handle)}));
  fill(message, {b.LitText("zapsano")});
  const int otherwise = b.Statement(kElse);
  // A refused file keeps its slot, numbered by the result's magnitude.
  fill(message,
       {b.LitLong(0), b.Var(handle), ProgramBuilder::Op(kOpSub), ProgramBuilder::Builtin(TBuiltin::TFGETERM, 1)});
  const int end = b.Statement(kReturn, 0, b.Expr({b.LitLong(0)}));
  b.SetTarget(test, uint16_t(otherwise + 1));
  b.SetTarget(otherwise, uint16_t(end));
  const int function = b.Function("VSTUP", kTypeLong, uint16_t(entry), 0);
  b.Sections(1, 1, 2);
  b.Events(function, 0);
  return b.Member();
}

}  // namespace

TaskVariant GeneratedPackage::Variant() const {
  TaskVariant v;
  v.id = "Gen" + std::to_string(seed);
  v.what = "generated package " + std::to_string(seed);
  std::vector<const PackageStep*> statements;
  for (const PackageStep& s : steps)
    if (s.kind == PackageStep::Statement) statements.push_back(&s);
  v.statements.resize(statements.size());
  for (size_t i = 0; i < statements.size(); ++i) {
    v.statements[i].push_back({"ICO", statements[i]->ico, statements[i]->ico});
    v.statements[i].push_back({"OBDOBI", "1203", "1203"});
  }
  auto give = [&](const std::string& field, const PackageStep& s) {
    for (size_t i = 0; i < statements.size() && i < s.values.size(); ++i)
      if (!s.values[i].empty()) v.statements[i].push_back({field, s.values[i], s.values[i]});
  };

  const int period = Has(*this, PackageStep::PeriodSix) ? 6 : 4;
  // The width of each task's ICO field, the statement task's first.
  auto icoWidth = [this](int task) {
    int width = 8;
    for (const PackageStep& s : steps)
      if (s.kind == PackageStep::IcoWidth && s.reps == task) width = s.length;
    return width;
  };
  auto head = [](int obdobi, int ico) {
    return std::vector<CheckField>{
        Field("ICO", 'C', ico), Field("OBDOBI", 'C', obdobi), Field("IKV", 'C', 4), Field("KONTROLYOK", 'C', 1)};
  };
  CheckTask entry;
  entry.name = "vyk";
  entry.fields = head(period, icoWidth(0));
  entry.formArchive = "vyk.zip";
  entry.formFile = "vyk.v01";
  std::string ident = "ICO+OBDOBI";
  int keyLength = icoWidth(0) + period;
  std::vector<std::pair<std::string, int>> parts;
  for (const PackageStep& s : steps) {
    if (s.kind != PackageStep::IdentPart) continue;
    const std::string name = "ID" + std::to_string(parts.size() + 1);
    parts.emplace_back(name, s.length);
    entry.fields.push_back(Field(name, 'C', s.length));
    ident += "+" + name;
    keyLength += s.length;
    give(name, s);
  }
  entry.module.identDef = ident;
  entry.module.keys.push_back({ident, uint8_t(keyLength), 0});
  for (const PackageStep& s : steps) {
    if (s.kind != PackageStep::CaseSheets) continue;
    // TYP is the DB field after the identifier's, its item one further
    // (item 1 is the header).
    entry.fields.push_back(Field("TYP", 'C', 2));
    TaskModuleBuilder& m = entry.module;
    m.caseFieldNo = uint16_t(entry.fields.size());
    m.caseFieldName = "TYP";
    m.caseItemNo = uint16_t(entry.fields.size() + 1);
    m.caseValues = {"S1", "S2"};
    m.sheets.resize(2);
    give("TYP", s);
    break;
  }
  entry.fields.push_back(Field("FI", 'I', 6));
  for (size_t i = 0; i < statements.size(); ++i) {
    const std::string fi = std::to_string(statements[i]->fi);
    v.statements[i].push_back({"FI", fi, fi});
    if (statements[i]->fi > 100) v.reported.push_back(i);
    // Forms that follow the statement are changed on a statement whose
    // identifier text names its code.
    if (Has(*this, PackageStep::DynamicForms)) v.statements[i].push_back({"IKV", "1203", "1203"});
  }
  const bool codes = Has(*this, PackageStep::Relation) || Has(*this, PackageStep::CycleRelation);
  if (codes) {
    const PackageStep* keys = KeyItemsOf(*this, 0);
    CheckField kod = Field("KOD", 'C', 4, 0, keys ? keys->itemKind : 'D');
    kod.codeList = "cis";
    kod.codeColumns = {"CIS.KOD", "CIS.NAZEV"};
    kod.codeFilter = "KRAJ";
    CheckField kraj = Field("KRAJ", 'C', 2, 0, keys ? keys->prefixKind : 'D');
    if (keys) kod.flags = keys->flags, kraj.flags = keys->prefixFlags;
    entry.fields.push_back(kraj);
    entry.fields.push_back(kod);
    for (size_t i = 0; i < statements.size(); ++i) {
      const auto& c = kCodes[size_t(std::clamp(statements[i]->code, 0, 3))];
      v.statements[i].push_back({"KRAJ", c[0], c[0]});
      v.statements[i].push_back({"KOD", c[1], c[1]});
    }
  }
  int cycleRelations = 0, topRelations = 0;
  for (size_t n = 0; n < steps.size(); ++n) {
    const PackageStep& s = steps[n];
    const std::string tag = std::to_string(n + 1);
    switch (s.kind) {
      case PackageStep::Field: {
        CheckField f = Field("G" + tag, s.type, s.length, s.decimals, s.itemKind);
        if (s.alias) f.alias = "ALIAS" + tag;
        f.mask = s.mask;
        entry.fields.push_back(f);
        give(f.name, s);
        break;
      }
      case PackageStep::Cycle:
        entry.fields.push_back(Field("01", '(', s.reps));
        entry.fields.push_back(Field("Q" + tag, 'C', 3));
        entry.fields.push_back(Field("W" + tag, 'I', 4, 0, 'I'));
        entry.fields.push_back(Field("", ')', 0));
        give("01Q" + tag, s);
        break;
      case PackageStep::Relation: {
        // Its key or prefix may be a composite value or a relation item of its own.
        const std::string shape = KeyShapeOf(*this, topRelations++);
        CheckField f = Field("RL" + tag, 'C', 20, 0, s.relKind);
        f.codeList = "cis";
        f.linked = "CIS.NAZEV";
        f.relationKey = "KOD";
        f.codeFilter = "KRAJ";
        // NAZEV's number in the code list, after PLATIOD where it has one.
        f.linkedField = ValidityShape(*this) == '-' ? 3 : 4;
        // A list without validity fields has no record valid on a date.
        f.fetchMode = uint8_t(ValidityShape(*this) == '-' ? 0 : s.fetchMode);
        if (shape[0] == 'V') {
          CheckField v;
          v.name = (shape == "VP" ? "VP" : "VK") + tag;
          v.kind = 'V';
          v.partFields = shape == "V" ? std::vector<std::string>{"KRAJ", "KOD"}
                         : shape == "VP" ? std::vector<std::string>{"KRAJ"} : std::vector<std::string>{"KOD"};
          entry.fields.push_back(v);
          if (shape == "VP") f.codeFilter = v.name;
          else f.relationKey = v.name;
          if (shape == "V") f.codeFilter.clear();
        } else if (shape[0] == 'R') {
          // The code's own KOD or KRAJ, fetched by KRAJ + KOD before the item keyed by it.
          CheckField r = f;
          r.name = (shape == "RP" ? "RP" : "RK") + tag;
          r.kind = 'R';
          r.length = shape == "RP" ? 2 : 4;
          r.linked = shape == "RP" ? "CIS.KRAJ" : "CIS.KOD";
          r.linkedField = uint16_t(f.linkedField - (shape == "RP" ? 2 : 1));
          r.relationKey = "KOD";
          r.codeFilter = "KRAJ";
          entry.fields.push_back(r);
          if (shape == "RP") f.codeFilter = r.name;
          else f.relationKey = r.name;
        }
        entry.fields.push_back(f);
        break;
      }
      case PackageStep::CycleRelation: {
        // Each row its own code, and the item showing its name.
        // The key's prefix the statement's KRAJ, or a field of each row
        // holding it.
        const PackageStep* keys = KeyItemsOf(*this, ++cycleRelations);
        const bool rowPrefix = keys && keys->rowPrefix;
        entry.fields.push_back(Field("01", '(', s.reps));
        if (rowPrefix) {
          entry.fields.push_back(Field("J" + tag, 'C', 2, 0, keys->prefixKind));
          entry.fields.back().flags = keys->prefixFlags;
        }
        entry.fields.push_back(Field("K" + tag, 'C', 4, 0, keys ? keys->itemKind : 'D'));
        if (keys) entry.fields.back().flags = keys->flags;
        CheckField f = Field("RC" + tag, 'C', 20, 0, s.relKind);
        f.codeList = "cis";
        f.linked = "CIS.NAZEV";
        f.relationKey = "K" + tag;
        f.codeFilter = rowPrefix ? "J" + tag : "KRAJ";
        f.linkedField = ValidityShape(*this) == '-' ? 3 : 4;
        f.fetchMode = uint8_t(ValidityShape(*this) == '-' ? 0 : s.fetchMode);
        entry.fields.push_back(f);
        entry.fields.push_back(Field("", ')', 0));
        for (size_t i = 0; i < statements.size() && i < s.values.size(); ++i)
          for (int row = 0; row < s.reps && size_t(row + 1) * 4 <= s.values[i].size(); ++row) {
            char field[16];
            std::snprintf(field, sizeof field, "%02dK%s", row + 1, tag.c_str());
            const std::string code = s.values[i].substr(size_t(row) * 4, 4);
            v.statements[i].push_back({field, code, code});
            if (!rowPrefix) continue;
            std::snprintf(field, sizeof field, "%02dJ%s", row + 1, tag.c_str());
            const std::string kraj = kCodes[size_t(std::clamp(statements[i]->code, 0, 3))][0];
            v.statements[i].push_back({field, kraj, kraj});
          }
        break;
      }
      case PackageStep::DbaseRelation: {
        CheckField code = Field("KOD2", 'C', 4);
        code.codeList = "cd";
        code.codeColumns = {"CD.KOD", "CD.NAZ"};
        code.indexFile = "cd.ndx";
        code.textIndexFile = "cdnaz.ndx";
        CheckField name = Field("CN", 'C', 20, 0, 'R');
        name.codeList = "cd";
        name.linked = "CD.NAZ";
        name.relationKey = "KOD2";
        name.indexFile = "cd.ndx";
        // NAZ's number in the table, after PLATIOD where it has one.
        name.linkedField = TableValidityShape(*this) == '-' ? 2 : 3;
        const PackageStep* fetch = TableFetchStep(*this);
        if (fetch) name.fetchMode = uint8_t(fetch->fetchMode);
        entry.fields.push_back(code);
        entry.fields.push_back(name);
        give("KOD2", s);
        for (const TableRow& row : TableRows(*this)) {
          v.dbaseCodes.push_back({row.kod, row.naz});
          if (fetch) v.dbasePeriods.push_back({row.from, row.until});
        }
        v.tableIndexDated = fetch && fetch->reps != 0;
        break;
      }
      case PackageStep::NestedCycles:
        for (int reps : s.levels) entry.fields.push_back(Field("01", '(', reps));
        if (!s.noData) entry.fields.push_back(Field("N" + tag, 'C', 2));
        for (size_t level = 0; level < s.levels.size(); ++level) entry.fields.push_back(Field("", ')', 0));
        break;
      case PackageStep::OwnRelation: {
        // JMENO's number among the record's fields, which the item reads:
        // a cycle's fields stand in the record once for each repetition.
        long jmeno = 1;
        std::vector<long> reps = {1};
        for (const CheckField& f : entry.fields) {
          if (f.type == '(') reps.push_back(reps.back() * f.length);
          else if (f.type == ')') reps.pop_back();
          else if (f.linked.empty() && f.kind != 'V') jmeno += reps.back();
        }
        entry.fields.push_back(Field("JMENO", 'C', 20));
        // An order by the name, which a task program may walk in.
        entry.module.keys.push_back({"JMENO", 20, 1});
        entry.fields.push_back(Field("DRUHE", 'C', icoWidth(0)));
        CheckField f = Field("OW" + tag, 'C', 20, 0, s.relKind);
        f.codeList = entry.name;
        f.linked = "VYK.JMENO";
        f.relationKey = "OBDOBI";
        f.codeFilter = "DRUHE";
        f.linkedField = uint16_t(jmeno);
        entry.fields.push_back(f);
        for (size_t i = 0; i < statements.size(); ++i) {
          const std::string name = OwnStatementName(statements[i]->ico);
          v.statements[i].push_back({"JMENO", name, name});
        }
        give("DRUHE", s);
        break;
      }
      case PackageStep::ArrayStore: {
        // Each statement's elements hold values of their own, which a
        // refused store must leave.
        for (const auto& [name, count] : {std::pair<std::string, int>{"PA", s.reps}, {"PB", int(s.levels.size())}})
          for (int e = 1; e <= count; ++e) {
            entry.fields.push_back(Field(name + std::to_string(e), s.type, s.length));
            for (size_t i = 0; i < statements.size(); ++i) {
              const std::string own = "s" + std::to_string(i + 1) + name + std::to_string(e);
              const std::string value =
                  s.type == 'I' ? std::to_string(100 * int(i + 1) + e) : own.substr(0, size_t(s.length));
              v.statements[i].push_back({name + std::to_string(e), value, value});
            }
          }
        v.programs.emplace_back("pole", [s](const CheckTask& t) { return ArrayStoreProgram(t, s); });
        break;
      }
      case PackageStep::ProgramFile:
        if (s.values[0] == "FIELD") {
          entry.fields.push_back(Field("SOUBOR", 'C', 40));
          for (size_t i = 0; i < statements.size(); ++i)
            v.statements[i].push_back({"SOUBOR", s.values[2], s.values[2]});
        }
        entry.fields.push_back(Field("ZPRAVA", 'C', 80));
        v.programs.emplace_back("soubor", [s](const CheckTask& t) { return ProgramFileProgram(t, s); });
        break;
      case PackageStep::Composite: {
        CheckField f;
        f.name = "SL" + tag;
        f.kind = 'V';
        f.parts = {{2, ""}, {0, " / "}, {3, ""}};
        entry.fields.push_back(f);
        break;
      }
      case PackageStep::DuplicateKey:
        entry.fields.push_back(Field("DK", 'C', 10));
        entry.module.keys.push_back({"DK", 10, 1});
        give("DK", s);
        break;
      default:
        break;
    }
  }
  entry.tk2 = Has(*this, PackageStep::Tk2);
  if (Has(*this, PackageStep::PartialRefresh)) entry.module.refreshAll = 0;
  // The program takes a folder's name as a whole, dots and all.
  const bool dotted = Has(*this, PackageStep::DottedFolders);
  const std::string suffix = dotted ? ".24" : "";
  if (dotted) entry.folder = entry.name + suffix;
  if (Has(*this, PackageStep::DataFolder)) entry.dataItem = (dotted ? "data.2024\\" : "data\\") + entry.name;
  v.tasks.push_back(entry);
  if (codes) {
    v.tasks.push_back(CodeList(ValidityShape(*this)));
    if (dotted) v.tasks.back().folder = "cis.v.1";
    for (const auto& c : kCodes)
      if (!c[2].empty()) v.codes.push_back(c);
    v.codedField = "KOD";
    // Valid from 2000 (PLATIOD) until 2030: on the task's validity date
    // (December 2007) by either fetch mode.
    v.codesUntil = "31.12.2030";
  }
  int further = 0;
  for (const PackageStep& s : steps) {
    if (s.kind != PackageStep::SetTask) continue;
    CheckTask t;
    t.name = "vyk" + std::to_string(2 + further++);
    const int obdobi = s.periodLength ? s.periodLength : period;
    t.fields = head(obdobi, icoWidth(further));
    std::string own = "ICO+OBDOBI";
    int length = icoWidth(further) + obdobi;
    // The same components in the same order: a new statement gives each
    // task of the set its values by their places.
    for (const auto& [name, width] : parts) {
      t.fields.push_back(Field(name, 'C', width + s.reps));
      own += "+" + name;
      length += width + s.reps;
    }
    t.fields.push_back(Field("FI", 'I', 6));
    if (s.type) t.fields.push_back(Field("H" + std::to_string(further), s.type, s.length, s.decimals));
    t.module.identDef = own;
    t.module.keys.push_back({own, uint8_t(length), 0});
    t.formArchive = t.name + ".zip";
    t.formFile = t.name + ".v01";
    t.tk2 = entry.tk2;
    if (dotted) t.folder = t.name + suffix;
    v.tasks.push_back(t);
  }
  if (Has(*this, PackageStep::TkdOnly)) v.tkdOnly = {"p"};
  for (const PackageStep& s : steps)
    if (s.kind == PackageStep::DottedData) v.dottedPeriods = s.values;
  for (const PackageStep& s : steps) {
    if (s.kind == PackageStep::LibraryOnly && codes) {
      // The code list links itself, so its reduced module carries an
      // identification; the statement task's module names the same.
      const std::array<int32_t, 2> stamp = s.reps ? std::array<int32_t, 2>{0x2e61b7c4, 187} : std::array<int32_t, 2>{};
      CheckTask& list = v.tasks[1];
      list.module.ssdText = stamp[0];
      list.module.ssdTextLen = stamp[1];
      list.linksItself = true;
      list.module.identItems = {stamp, {0, 0}};
      v.tasks[0].linkedDescriptions = {{list.name, stamp}};
    }
    if (s.kind == PackageStep::Subtasks) {
      std::vector<std::string> items;
      for (const PackageStep& q : steps)
        if (q.kind == PackageStep::SubtaskItems) items = q.values;
      for (size_t i = 0; i < s.values.size(); ++i) {
        CheckSubtask t{s.values[i][0], "pod" + std::to_string(i + 1), s.values[i][1] == '-' ? "" : s.values[i].substr(1, 1)};
        // A subtask of another kind than K with items of its own: its
        // program marks any run of it.
        for (size_t at = 0; i < items.size() && t.kind != 'K' && at < items[i].size();) {
          size_t end = items[i].find(';', at);
          if (end == std::string::npos) end = items[i].size();
          const std::string item = items[i].substr(at, end - at);
          if (item[0] == 'C') t.caption = item.substr(2);
          else t.items.emplace_back(item[0], item.substr(2));
          t.mark = "Běžela podúloha " + t.name;
          at = end + 1;
        }
        (int(i) < s.reps ? v.tasks[0].subtasksBefore : v.tasks[0].subtasksAfter).push_back(t);
      }
    }
    if (s.kind == PackageStep::OnlineChecks) {
      v.fieldChecksAlone = true;
      v.reported.clear();
      for (size_t n = 0; n < steps.size(); ++n)
        // The check's parameter is a LONG, as a check of an integer field has it.
        if (steps[n].kind == PackageStep::Field && steps[n].type == 'I')
          v.checkedFields.push_back("G" + std::to_string(n + 1));
    }
  }
  for (const PackageStep& s : steps) {
    if (s.kind != PackageStep::QuotedItems) continue;
    CheckTask& t = v.tasks[0];
    t.caption = s.values[0];
    t.mail = s.values[1];
    t.copies.assign(s.values.begin() + 2, s.values.end());
  }
  if (Has(*this, PackageStep::OwnForms)) {
    // Named apart from the task, so that nothing finds a form by the task's name.
    v.ownForms = true;
    for (CheckTask& t : v.tasks) {
      if (t.name == "cis") continue;
      t.formArchive = t.name + "form.zip";
      t.formFile = t.name + "f.v01";
    }
  }
  v.tableValidity = TableValidityShape(*this);
  if (Has(*this, PackageStep::DottedTables)) v.tableSuffix = ".v.1";
  if (Has(*this, PackageStep::SharedLibrary))
    for (CheckTask& t : v.tasks) t.library = "..\\spol\\spol.tlb";
  v.entry = 0;
  // The form shows every field outside a cycle one below the other, and the
  // first cycle as the repeated section.
  int depth = 0;
  for (const CheckField& f : v.tasks[0].fields) {
    if (f.type == '(') ++depth;
    if (f.type == ')') --depth;
    if (depth == 0 && f.type != ')' && f.linked.empty() && f.kind != 'V') v.placed.push_back(f.name);
  }
  for (size_t n = 0; n < steps.size(); ++n) {
    if (steps[n].kind != PackageStep::Cycle) continue;
    for (int rep = 1; rep <= steps[n].reps; ++rep) {
      char row[8];
      std::snprintf(row, sizeof row, "%02d", rep);
      v.sectionRows.push_back({row + ("Q" + std::to_string(n + 1)), row + ("W" + std::to_string(n + 1))});
    }
    break;
  }
  for (CheckTask& t : v.tasks) t.programName.clear();
  v.tasks[0].programName = "kontrola";
  return v;
}

TaskVariant GeneratedPackage::NewerVariant(int dbFields) const {
  TaskVariant v = Variant();
  CheckTask& entry = v.tasks[0];
  // The base table the Z items copy their values from.
  const std::string base = "Zakladni tabulka 0123456789 abcdefghij";
  int added = 0;
  for (const PackageStep& s : steps) {
    if (s.kind != PackageStep::TaskVersion) continue;
    for (const std::string& f : s.values) {
      const char type = f[0];
      const size_t point = f.find('.'), colon = f.find(':');
      const int length = std::stoi(f.substr(1, point - 1)), decimals = std::stoi(f.substr(point + 1, colon - point - 1));
      const std::string what = f.substr(colon + 1);
      CheckField field = Field("NV" + std::to_string(++added), type, length, decimals);
      if (what.find('D') != std::string::npos) {
        const std::string defaults = type == 'C' ? "ab" : type == 'I' ? "42" : type == 'D' ? "15.03.2011"
                                     : type == 'B' ? "x" : type == 'P' ? "7" : "3.5";
        field.mask = defaults.substr(0, type == 'C' ? size_t(length) : std::string::npos);
      }
      entry.fields.push_back(field);
      const int m = dbFields + added;
      if (what.find('2') != std::string::npos) {
        entry.module.in2Mask.resize(size_t((m + 7) / 8), '\0');
        entry.module.in2Mask[size_t((m - 1) / 8)] = char(entry.module.in2Mask[size_t((m - 1) / 8)] | (1 << ((m - 1) % 8)));
      }
      if (what.find('Z') != std::string::npos) {
        const int size = type == 'C' ? length : 4;
        const int offset = int(added * 3) % (int(base.size()) - size + 1);
        std::string z(11, '\0');
        z[0] = type;
        z[1] = char(length);
        z[2] = char(m & 0xff);
        z[3] = char(m >> 8);
        z[5] = 1;
        z[7] = char(offset);
        entry.module.zItems.push_back(z);
        entry.module.baseTables = {base};
      }
    }
  }
  return v;
}

std::vector<GeneratedPackage::RelationShown> GeneratedPackage::Relations() const {
  std::vector<size_t> codes, table;
  const PackageStep* tableStep = nullptr;
  for (const PackageStep& s : steps) {
    if (s.kind == PackageStep::Statement) codes.push_back(size_t(std::clamp(s.code, 0, 3)));
    if (s.kind == PackageStep::DbaseRelation) tableStep = &s;
  }
  auto padded = [](std::string text) {
    if (text.empty()) text = "?";
    text.resize(20, ' ');
    return text;
  };
  std::vector<RelationShown> out;
  int cycleRelations = 0;
  for (size_t n = 0; n < steps.size(); ++n) {
    const PackageStep& s = steps[n];
    if (s.kind == PackageStep::Relation) {
      RelationShown r{"RL" + std::to_string(n + 1), {}, 0, "KOD", "KRAJ"};
      for (size_t c : codes) r.shown.push_back(padded(kCodes[c][2]));
      out.push_back(r);
    }
    if (s.kind == PackageStep::CycleRelation && ++cycleRelations)
      for (int row = 1; row <= s.reps; ++row) {
        const PackageStep* keys = KeyItemsOf(*this, cycleRelations);
        char key[16], prefix[16];
        std::snprintf(key, sizeof key, "%02dK%zu", row, n + 1);
        std::snprintf(prefix, sizeof prefix, "%02dJ%zu", row, n + 1);
        RelationShown r{"RC" + std::to_string(n + 1), {}, row, key, keys && keys->rowPrefix ? prefix : "KRAJ"};
        for (size_t i = 0; i < codes.size(); ++i) {
          const std::string kod = i < s.values.size() && s.values[i].size() >= size_t(row) * 4
                                      ? s.values[i].substr(size_t(row - 1) * 4, 4)
                                      : std::string();
          std::string name;
          for (const auto& c : kCodes)
            if (c[0] == kCodes[codes[i]][0] && c[1] == kod) name = c[2];
          r.shown.push_back(padded(name));
        }
        out.push_back(r);
      }
    if (s.kind == PackageStep::OwnRelation) {
      // The statement DRUHE names, by the identifier key, or none.
      RelationShown r{"OW" + std::to_string(n + 1), {}};
      std::vector<std::string> icos;
      for (const PackageStep& q : steps)
        if (q.kind == PackageStep::Statement) icos.push_back(q.ico);
      for (size_t i = 0; i < codes.size() && i < s.values.size(); ++i) {
        const bool found = std::find(icos.begin(), icos.end(), s.values[i]) != icos.end();
        r.shown.push_back(padded(found ? OwnStatementName(s.values[i]) : ""));
      }
      out.push_back(r);
    }
    if (s.kind == PackageStep::DbaseRelation) {
      RelationShown r{"CN", {}};
      for (size_t i = 0; i < codes.size(); ++i) {
        r.shown.push_back(padded(TableShown(*this, tableStep->values[i])));
      }
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace qvo::testkit
