/*
 * Reads the reporting-duty rules and the print order from a form's text into plain records. Nested
 * loops take one key after another from Key until a stop character and store the value that
 * follows; the first error makes Key answer false, so the loops around it end with that error
 * kept. The key tables are handed out as spans and also give the readers their limits, so a change
 * in a table changes what is accepted. Records whose number the text decides are charged to the
 * read budget before they are stored.
 */
#include "formlib/duty.h"

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {

constexpr int32_t kMaxSub = 500;
constexpr int32_t kMaxRows = 255;
constexpr int32_t kMaxArray = 65535;  // groups or sheets announced at most
constexpr int32_t kMaxAttachments = 8;  // Prvl of one special IČO

// The keys of a reporting-duty list, of the rules around its lists and of a
// print order; a text's limit is its room, Times how often a key may stand.
const KeySpec kListKeys[] = {
    {"", "FName", KeyKind::Text, 256},
    {.scope = "", .key = "SubKrit", .kind = KeyKind::Block, .limit = 0, .keysEnd = "*", .times = kMaxSub},
    {"SubKrit", "Zakl", KeyKind::Bool, 0},
    {.scope = "SubKrit", .key = "Radek", .kind = KeyKind::Other, .limit = 0, .times = kMaxRows, .value = "\"1\",\"x\""},
};
// The order must match the array of list pointers in TVykazPov::Read, which pairs name and member
// by index.
const char* const kListNames[] = {"Plosne", "Vyberove", "Grent", "PlosnePred", "VyberovePred", "GrentPred"};
const KeySpec kRulesKeys[] = {
    {.scope = "", .key = "SpecIco", .kind = KeyKind::Count, .limit = INT32_MAX, .keysEnd = "*"},
    {"", "StratC", KeyKind::Count, INT32_MAX},
    {"SpecIco", "Ico", KeyKind::Text, 10},
    {"SpecIco", "Kmen", KeyKind::Text, 20},
    {.scope = "SpecIco", .key = "Prvl", .kind = KeyKind::Text, .limit = 20, .times = kMaxAttachments},
};
const KeySpec kOrderKeys[] = {
    {"", "Barva", KeyKind::Text, 9},        {"", "StdPocFo", KeyKind::Long, 0},
    {"", "PodmVybT", KeyKind::Text, 81},    {"", "SkupC", KeyKind::Count, kMaxArray},
    {.scope = "", .key = "SkupB", .kind = KeyKind::Block, .limit = 0, .keysEnd = "*", .perEntry = true},
    {"SkupB", "SkPocFo", KeyKind::Long, 0}, {"SkupB", "ListC", KeyKind::Count, kMaxArray},
    {.scope = "SkupB", .key = "ListB", .kind = KeyKind::Block, .limit = 0, .keysEnd = "*", .perEntry = true},
    {"ListB", "Format", KeyKind::Long, 0},
    {.scope = "ListB", .key = "Strany", .kind = KeyKind::Other, .limit = 0, .value = "1,2,3,4"},
};

// The room (or the largest count or number of times) the table gives Key of Scope.
int32_t Limit(std::span<const KeySpec> table, const char* scope, std::string_view key) {
  return int32_t(KeyLimit(table, scope, key));
}
// A key absent from the table gives 0, and the callers' "count >= Times" then refuses even its
// first appearance.
int32_t Times(std::span<const KeySpec> table, const char* scope, std::string_view key) {
  const KeySpec* k = FindKeySpec(table, scope, key);
  return k ? int32_t(k->times) : 0;
}

// "Key =" with blanks around; false at the stop characters or the end.
bool Key(TBufFil& f, std::string& key, int& err, const char* stops) {
  // An error already set ends the caller's loop here, before more input is read. That is why a
  // reader's inner loop can just break: the outer one stops at its next call.
  if (err) return false;
  f.SkipBlanks();
  // The stop character is only looked at, not taken; the caller consumes it once its loop is over.
  if (f.AtEnd() || std::string_view(stops).find(f.Peek()) != std::string_view::npos) return false;
  int r = f.GetKey(key, 80);
  if (r == 2) r = f.ReportError(Cz("chybná proměnná"));
  err = r;
  return r == 0;
}

// Result is the code the caller wants back: 1 in the duty rules, 2 for a sheet and 3 for the rest
// of the print order.
int Unknown(const std::string& key, int result) {
  SetLibError(Cz("Neznámá proměnná ") + key + " !");
  return result;
}

// "*" expected, consumed with the character after it, then blanks.
void CloseStar(TBufFil& f, int& err) {
  // After an error nothing is consumed, so the first error is not replaced by one about a missing
  // star.
  if (err) return;
  f.SkipBlanks();
  if ((err = f.Expect("*")) != 0) return;
  if (f.HasData()) f.GetChar();
  f.SkipBlanks();
}

// Both ends are allowed: with a max of 65535, 0 and 65535 pass, while -1 and 65536 are refused.
int Count(TBufFil& f, int32_t& n, int32_t max) {
  if (int r = f.GetInt(n)) return r;
  if (n < 0 || n > max) return f.ReportError(Cz("chybný parametr"));
  return 0;
}

}  // namespace

std::span<const KeySpec> DutyListKeys() { return kListKeys; }

// The table is built at the first call and kept in a static vector, so the returned span stays
// valid. Each of the six lists adds its own block key and a copy of the two unscoped list keys
// under its name: 5 + 6 * 3 + 2 shared sub-criterion keys = 25 entries.
std::span<const KeySpec> DutyRulesKeys() {
  static const std::vector<KeySpec> keys = [] {
    std::vector<KeySpec> out(std::begin(kRulesKeys), std::end(kRulesKeys));
    for (const char* list : kListNames) {
      out.push_back({.scope = "", .key = list, .kind = KeyKind::Block, .limit = 0, .keysEnd = "*"});
      for (KeySpec k : kListKeys)
        if (!*k.scope) {
          k.scope = list;
          out.push_back(k);
        }
    }
    // The sub-criteria's keys once: every list's sub-criteria share them.
    for (const KeySpec& k : kListKeys)
      if (*k.scope) out.push_back(k);
    return out;
  }();
  return keys;
}

std::span<const KeySpec> PrintOrderKeys() { return kOrderKeys; }

// An empty block leaves List as it was, null or filled. Otherwise the block is read over what the
// list holds: FName stays unless given again, and count restarts while sub keeps its length. After
// a block of three sub-criteria, a block of one gives count 1 with three still in sub, so a
// consumer must go by count.
int ReadDutyList(TBufFil& f, std::unique_ptr<DutyList>& list) {
  f.SkipBlanks();
  if (f.AtEnd() || f.Peek() == ')') return 0;
  // A list, a sub-criterion and a row are records of tens of bytes from a
  // few bytes of text: what a file lists is held to the bound of the read.
  if (!list) {
    if (!TakeReadBudget(1, sizeof(DutyList))) return f.ReportError(LibError());
    list = std::make_unique<DutyList>();
  }
  list->count = 0;
  int err = 0;
  std::string key;
  while (Key(f, key, err, "*")) {
    if (key == "FName") {
      err = f.GetString(list->FName, Limit(kListKeys, "", key));
    } else if (key == "SubKrit") {
      if (list->count >= Times(kListKeys, "", key)) {
        err = f.ReportError(Cz("příliš mnoho podkritérií"));
        break;
      }
      // Only growth is charged; a sub-criterion left from an earlier block is used again, with its
      // Zakl and rows still in it.
      if (size_t(list->count) >= list->sub.size() && !AppendCharged(list->sub, DutySubCriterion())) {
        err = f.ReportError(LibError());
        break;
      }
      // The reference holds through the inner loop because only sub.rows grows there, never
      // list->sub.
      DutySubCriterion& sub = list->sub[size_t(list->count++)];
      std::string k;
      while (Key(f, k, err, "*")) {
        if (k == "Zakl") {
          err = f.GetBool(sub.Zakl);
        } else if (k == "Radek") {
          DutyRow row;
          // The limit is one more than the longest text: 11 for a code of ten characters.
          if ((err = f.GetString(row.code, 11)) != 0) break;
          f.SkipBlanks();
          if ((err = f.Expect(",")) != 0) break;
          f.SkipBlanks();
          if ((err = f.GetString(row.text, 2048)) != 0) break;
          // Skipped only after both texts are read, so the input already stands behind the row.
          if (row.code.empty()) continue;  // a row without a code is dropped
          // Rows kept from an earlier block count towards the limit too.
          if (int32_t(sub.rows.size()) >= Times(kListKeys, "SubKrit", k)) {
            err = f.ReportError(Cz("příliš mnoho řádků podkritéria"));
            break;
          }
          if (!AppendCharged(sub.rows, std::move(row))) {
            err = f.ReportError(LibError());
            break;
          }
        } else {
          err = f.ReportError(Cz("chybná proměnná"));
        }
      }
      if (!err && f.HasData()) f.GetChar();  // its "*"
    } else {
      err = f.ReportError(Cz("chybná proměnná"));
    }
  }
  if (!err) {
    if (f.HasData()) f.GetChar();
    f.SkipBlanks();
  }
  return err;
}

void TVykazPov::Clear() { *this = TVykazPov(); }

// With an error already set the old content stays; otherwise it is cleared first. The text holds
// the keys up to "*", then the strata announced by StratC, each closed by its own "*", and a last
// "*". StratC=2 thus takes four stars at this level.
int TVykazPov::Read(TBufFil& f, int& err) {
  if (err) return err;
  Clear();
  std::string key;
  int32_t stratC = 0;
  std::unique_ptr<DutyList>* lists[] = {&Plosne, &Vyberove, &Grent, &PlosnePred, &VyberovePred, &GrentPred};
  const char* const* names = kListNames;
  while (Key(f, key, err, "*")) {
    bool list = false;
    for (size_t i = 0; i < 6; ++i)
      if (key == names[i]) {
        err = ReadDutyList(f, *lists[i]);
        list = true;
      }
    if (list) continue;
    if (key == "SpecIco") {
      int32_t n = 0;
      if ((err = Count(f, n, Limit(kRulesKeys, "", key))) != 0) break;
      // Each SpecIco makes its array anew.
      SpecIco.clear();
      // The limit of this count is INT32_MAX, so only the input and the read budget bound the
      // loop.
      for (int32_t e = 0; e < n && !err; ++e) {
        f.SkipBlanks();
        // The entries follow: a count past the input ends here.
        if (f.AtEnd()) {
          err = f.ReportError(Cz("předčasný konec textu"));
          break;
        }
        // An entry of two bytes is a record of hundreds: the file's entries
        // together are held to the bound of the read.
        if (!TakeReadBudget(1, sizeof(SpecIcoEntry))) {
          err = f.ReportError(LibError());
          break;
        }
        SpecIcoEntry entry;
        std::string k;
        while (Key(f, k, err, "*")) {
          if (k == "Ico") {
            err = f.GetString(entry.Ico, Limit(kRulesKeys, "SpecIco", k));
          } else if (k == "Kmen") {
            err = f.GetString(entry.Kmen, Limit(kRulesKeys, "SpecIco", k));
          } else if (k == "Prvl") {
            // This limit must not exceed the size of the Prvl array, as prvlCount is its index
            // below.
            if (entry.prvlCount >= Times(kRulesKeys, "SpecIco", k)) {
              SetLibError(Cz("Příliš mnoho příloh/vložek u spec.IČa ") + entry.Ico + " !");
              err = 111;
              break;
            }
            err = f.GetString(entry.Prvl[size_t(entry.prvlCount++)], Limit(kRulesKeys, "SpecIco", k));
          } else {
            err = Unknown(k, 1);
          }
        }
        CloseStar(f, err);
        SpecIco.push_back(std::move(entry));
      }
    } else if (key == "StratC") {
      // Only the number is kept here; the strata themselves come after the star that closes the
      // keys.
      err = Count(f, stratC, Limit(kRulesKeys, "", key));
    } else {
      err = Unknown(key, 1);
    }
  }
  CloseStar(f, err);
  for (int32_t s = 0; s < stratC && !err; ++s) {
    f.SkipBlanks();
    if (f.AtEnd()) {
      err = f.ReportError(Cz("předčasný konec textu"));
      break;
    }
    Stratum st;
    std::string k;
    while (Key(f, k, err, "*")) {
      if (k == "StJeProc") err = f.GetInt(st.StJeProc);
      else if (k == "StJePocet") err = f.GetInt(st.StJePocet);
      else if (k == "StProc") err = f.GetInt(st.StProc);
      else if (k == "StPocet") err = f.GetInt(st.StPocet);
      else if (k == "StKrit") err = ReadDutyList(f, st.StKrit);
      else if (k == "StKritPred") err = ReadDutyList(f, st.StKritPred);
      else err = Unknown(k, 1);
    }
    CloseStar(f, err);
    // The stratum has to be moved, since it owns its two lists through unique_ptr.
    if (!err && !AppendCharged(strata, std::move(st))) err = f.ReportError(LibError());
  }
  CloseStar(f, err);
  return err;
}

// Groups and sheets are allotted by their announced count and then filled in order, so SkupC must
// precede its SkupB blocks and ListC its ListB blocks. With SkupC=2 a third SkupB is refused,
// while a single one leaves the second group at its defaults.
int TRazeniStranTisku::Read(TBufFil& f, int& err) {
  if (err) return err;
  Reset();
  std::string key;
  size_t nextGroup = 0;
  while (Key(f, key, err, ")*")) {
    if (key == "Barva") {
      err = f.GetString(Barva, Limit(kOrderKeys, "", key));
    } else if (key == "StdPocFo") {
      err = f.GetInt(StdPocFo);
    } else if (key == "PodmVybT") {
      err = f.GetString(PodmVybT, Limit(kOrderKeys, "", key));
    } else if (key == "SkupC") {
      if ((err = Count(f, SkupC, Limit(kOrderKeys, "", key))) != 0) break;
      // Counts of a few bytes each: what they ask for together is bounded.
      if (!TakeReadBudget(SkupC, sizeof(PrintGroup))) {
        err = 1;
        break;
      }
      // A repeated SkupC drops the groups read so far and filling starts again from the first.
      groups.assign(size_t(SkupC), PrintGroup());
      nextGroup = 0;
    } else if (key == "SkupB") {
      // A group beyond the announced number is not stored.
      if (nextGroup >= groups.size()) {
        err = f.ReportError(Cz("přebývající skupina SkupB"));
        break;
      }
      // The reference stays valid while the block is read, as groups is resized only by SkupC in
      // the outer loop.
      PrintGroup& g = groups[nextGroup++];
      size_t nextSheet = 0;
      std::string k;
      while (Key(f, k, err, "*")) {
        if (k == "SkPocFo") {
          err = f.GetInt(g.SkPocFo);
        } else if (k == "ListC") {
          if ((err = Count(f, g.ListC, Limit(kOrderKeys, "SkupB", k))) != 0) break;
          if (!TakeReadBudget(g.ListC, sizeof(PrintSheet))) {
            err = 1;
            break;
          }
          g.sheets.assign(size_t(g.ListC), PrintSheet());
          nextSheet = 0;
        } else if (k == "ListB") {
          if (nextSheet >= g.sheets.size()) {
            err = f.ReportError(Cz("přebývající list ListB"));
            break;
          }
          PrintSheet& sh = g.sheets[nextSheet++];
          std::string lk;
          while (Key(f, lk, err, "*")) {
            if (lk == "Format") {
              err = f.GetInt(sh.Format);
            } else if (lk == "Strany") {
              // One to four numbers are taken, and the first one without a comma behind it ends
              // the list: "1,2" sets the first two and leaves the others as they were, 0 in a
              // fresh sheet.
              for (size_t i = 0; i < 4 && !err; ++i) {
                if ((err = f.GetInt(sh.Strany[i])) != 0) break;
                if (!f.HasData() || f.Peek() != ',') break;
                // The comma is taken only when another place is left to fill, so one after the
                // fourth number stays in the input.
                if (i < 3) f.GetChar();
              }
            } else {
              err = Unknown(lk, 2);
            }
          }
          if (!err && f.HasData()) f.GetChar();
        } else {
          err = Unknown(k, 3);
        }
      }
      if (!err && f.HasData()) f.GetChar();
    } else {
      err = Unknown(key, 3);
    }
  }
  // Takes the ")" or "*" that ended the keys; at the end of the input there is nothing to take.
  if (!err && f.HasData()) f.GetChar();
  return err;
}

}  // namespace qvo::formlib
