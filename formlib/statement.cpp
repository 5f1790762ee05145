/*
 * Turns the text of a statement file into a filled TVykaz: its parameters, styles, pages with
 * objects, checks, duty lists and notes, and then the links between sections and their
 * continuations. ReadDefinition resets the fields, lets ReadBlocks send each named block to its
 * reader, and only afterwards sorts the notes and calls LinkExtensions, because those steps need
 * all pages in place. Errors travel as non-zero codes with the reason in LibError, and
 * ReadDefinition shows that reason once at the end. The painter is shared state: it receives the
 * styles and holds a pointer to this statement's text variables, which Clear takes back. PARAM has
 * to come before PAGE where page sizes matter, since ReadPage uses the sizes read there.
 */
#include "formlib/statement.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

#include "formlib/readbudget.h"
#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/keytable.h"
#include "formlib/oddil.h"
#include "formlib/styles.h"
#include "formlib/vodil.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {

// Largest count a list in the file may announce. The readers compare with "greater than", so 65535
// entries pass and 65536 are refused before the list is sized.
constexpr int32_t kMaxListCount = 65535;

// The blocks of a statement file and their keys (PARAM takes the task
// definition's keys besides, and the duty and print order blocks their
// readers' keys, StatementKeys()); a text's limit is its room.
const KeySpec kKeys[] = {
    {"", "VERZE", KeyKind::Paren, 0},          {"", "PARAM", KeyKind::Paren, 0},
    {"", "GENER", KeyKind::Paren, 0},          {"", "RAZENITISKU", KeyKind::Paren, 0, "*"},
    {"", "STYL", KeyKind::Paren, 0},           {"", "PAGE", KeyKind::Paren, 0, "*"},
    {"", "KONTR", KeyKind::Paren, 0},          {"", "VYKAZUJI", KeyKind::Paren, 0, "*"},
    {"", "VYKAZUJIO", KeyKind::Paren, 0, "*"}, {"", "VYKAZUJIC", KeyKind::Paren, 0, "*"},
    {"", "VYKAZUJINOVE", KeyKind::Paren, 0, "*\r\n*"}, {"", "POZNAMKA", KeyKind::Paren, 0},
    {"", "MULTITEXTY", KeyKind::Paren, 0},     {"", "VAZBAOTF", KeyKind::Paren, 0},
    {"", "QVOCIS", KeyKind::Paren, kMaxListCount}, {"", "POPISVETY", KeyKind::Paren, 0},
    {"GENER", "DtHist", KeyKind::Long, 0},     {"GENER", "DtIdVety", KeyKind::Text, 81},
    {"GENER", "DtEmail", KeyKind::Text, 81},   {"GENER", "DtDsName", KeyKind::Text, 81},
    {"PARAM", "DtRok", KeyKind::Text, 3},      {"PARAM", "DtMesic", KeyKind::Text, 3},
    {"PARAM", "DtSirka", KeyKind::Float, 0},   {"PARAM", "DtVyska", KeyKind::Float, 0},
    {"PARAM", "DtUloz", KeyKind::Text, 17},    {"PARAM", "DtSilaCaryBool", KeyKind::Long, 0},
    {"PARAM", "DtSysDate", KeyKind::Text, 16}, {"PARAM", "DtGloVys", KeyKind::Text, 129},
    {"PARAM", "DtGloKon", KeyKind::Text, 129}, {"PARAM", "DtVysLocked", KeyKind::Bool, 0},
    {"PARAM", "RenumVysv", KeyKind::Word, 0},  {"PARAM", "Svitek", KeyKind::Float, 0},
    {"PARAM", "IdentStr", KeyKind::Other, 0},
    {"PAGE", "Reverze", KeyKind::Word, 0},     {"PAGE", "Listu", KeyKind::Long, 0},
    {"PAGE", "Margs", KeyKind::Other, 0},      {"PAGE", "RStdH", KeyKind::Other, 0},
    {"PAGE", "ROblH", KeyKind::Other, 0},      {"PAGE", "Priloha", KeyKind::Text, 9},
    {"PAGE", "RObla", KeyKind::Other, 0},      {"PAGE", "Rulers", KeyKind::Other, 0},
    {"MULTITEXTY", "MultiTextyC", KeyKind::Count, kMaxListCount},
    {"MULTITEXTY", "MultiTextyB", KeyKind::Block, 0},
    {"MULTITEXTY", "Break", KeyKind::Long, 0},
    {"VAZBAOTF", "Vazba", KeyKind::Count, kMaxListCount},
    {"Vazba", "JmSekce", KeyKind::Text, 20},   {"Vazba", "JmSoub", KeyKind::Text, 20},
    {"Vazba", "ZahrDoVety", KeyKind::Long, 0}, {"Vazba", "Pole", KeyKind::Count, kMaxListCount},
    {"Pole", "Jme", KeyKind::Text, 25},        {"Pole", "Typ", KeyKind::Char, 0},
    {"Pole", "Len", KeyKind::Long, 0},         {"Pole", "Dec", KeyKind::Long, 0},
    {"Pole", "Fmt", KeyKind::Char, 0},
    {"QVOCIS", "JmPole", KeyKind::Text, 21},   {"QVOCIS", "NazevCis", KeyKind::Text, 21},
    {"QVOCIS", "JmSoub", KeyKind::Text, 17},
};

// The room (or the largest count) the table gives Key of Scope.
int32_t Limit(const char* scope, std::string_view key) {
  // Scope is the scope string of kKeys, which is not always a block of the file: "Vazba" and
  // "Pole" name nested levels inside VAZBAOTF, and "" the block names themselves.
  return int32_t(KeyLimit(kKeys, scope, key));
}

// The result goes into the caller's err, where a non-zero value makes the next NextKey return
// false and so ends the key loop.
int Unknown(const std::string& key) {
  SetLibError(Cz("Neznámá proměnná ") + key + " !");
  return 1;
}

// "Key =" with blanks around; false at ")" or "*" or the end.
bool NextKey(TBufFil& f, std::string& key, int& err, const char* stops) {
  // An error left by the loop body ends the loop here, so the callers need no check of their own
  // after each key.
  if (err) return false;
  f.SkipBlanks();
  // The stop character stays unread. The caller has to take it, by EndStar or, for the ")" of a
  // block, at the end of the loop in ReadBlocks.
  if (f.AtEnd() || std::string_view(stops).find(f.Peek()) != std::string_view::npos) return false;
  // A result of 2 carries no message yet and is turned into a reported error; other non-zero
  // results pass on as they are.
  int r = f.GetKey(key, 256);
  if (r == 2) r = f.ReportError(Cz("chybná proměnná"));
  err = r;
  return r == 0;
}

// A "*" that ends a list, when present, and the blanks after it.
void EndStar(TBufFil& f) {
  // Without a star nothing but blanks is consumed, so a list that is closed by the block's ")"
  // leaves that bracket for the caller.
  f.SkipBlanks();
  if (f.HasData() && f.Peek() == '*') f.GetChar();
  f.SkipBlanks();
}

// A page size outside 0 to 100 m would start no print job or tile without
// end: refused where it is read.
constexpr float kMaxPageMm = 100000;
// Zero is accepted and 100000 is not. The test asks for a good value rather than a bad one, so a
// NaN is refused too. Value is already overwritten when the size is refused, so callers copy it
// further only on 0.
int PageSize(TBufFil& f, const char* key, float& value) {
  if (int e = f.GetFloat(value)) return e;
  if (value >= 0 && value < kMaxPageMm) return 0;
  return f.ReportError(Cz("nepřípustný rozměr stránky ") + key);
}

// Blanks are allowed on both sides of the comma, so "1 , 2" and "1,2" read alike.
int Comma(TBufFil& f) {
  f.SkipBlanks();
  if (int r = f.Expect(",")) return r;
  f.SkipBlanks();
  return 0;
}

}  // namespace

// Joins the file's own table with those of the other readers. The list is built on the first call
// and kept in a static, so the returned span stays valid for the rest of the program.
std::span<const KeySpec> StatementKeys() {
  static const std::vector<KeySpec> keys = [] {
    std::vector<KeySpec> out(std::begin(kKeys), std::end(kKeys));
    // The keys of Table's outermost block in Block; its inner blocks' keys once.
    auto add = [&](std::span<const KeySpec> table, std::initializer_list<const char*> blocks) {
      // Keys without a scope are copied once per block with that block as scope: a table with 4
      // such keys added for three blocks gives 12 entries. The loop variable is a copy, so the
      // source table is not changed.
      for (const char* block : blocks)
        for (KeySpec k : table)
          if (!*k.scope) {
            k.scope = block;
            out.push_back(k);
          }
      // Keys of inner blocks keep their scope and are added only when the pair of scope and key is
      // not in the list yet, since several tables may describe the same inner block.
      for (const KeySpec& k : table)
        if (*k.scope && !FindKeySpec(out, k.scope, k.key)) out.push_back(k);
    };
    add(TaskDefinitionKeys(), {"PARAM"});
    add(DutyListKeys(), {"VYKAZUJI", "VYKAZUJIO", "VYKAZUJIC"});
    add(DutyRulesKeys(), {"VYKAZUJINOVE"});
    add(PrintOrderKeys(), {"RAZENITISKU"});
    return out;
  }();
  return keys;
}

// Only kinds 3 to 6 are accepted; another one ends in FatalError. The painter is given the address
// of textVariables, so this object must not be moved or destroyed while the painter still refers
// to it; Clear ends that link.
TVykaz::TVykaz(TVykKresli* p, int32_t kind) : painter(p) {
  if (kind < 3 || kind > 6) FatalError(785);
  doc.kind = kind;
  doc.painter = p;
  doc.statement = this;
  task.DtTypZ = "0";
  RefreshVariables();
  if (painter) painter->references = &textVariables;
}

// Clear runs while the document still knows its statement. The back pointer is then dropped, so
// the document's own last clearing no longer leads to an object that is going away.
TVykaz::~TVykaz() {
  Clear();
  doc.statement = nullptr;
  doc.Clear();
}

// Empties the pages and what was read beside them, but leaves the task definition and the Dt
// fields, which ReadDefinition resets.
void TVykaz::Clear() {
  // Links between objects of different pages end before the pages do.
  for (int32_t p = 0; p < doc.count; ++p)
    if (TVykSetPage* page = doc.Page(p))
      page->ForEach([](TVykObjekt* o) {
        o->Owner = nullptr;
        o->Extension = nullptr;
      });
  doc.Clear();
  // The painter may meanwhile serve another statement. Its reference is removed only when it still
  // points at the table that is emptied next.
  if (painter && painter->references == &textVariables) painter->references = nullptr;
  textVariables.clear();
  checks = TKontrVer();
  duty.reset();
  dutyC.reset();
  dutyRules.reset();
  noteText.clear();
  multiTexts.clear();
  otfLinks.clear();
  codeLists.clear();
  recordText.clear();
  noteOrder.clear();
  hasNoteOrder = false;
  notes.clear();
  holders.clear();
}

// Rewrites the whole table from the current fields. It is called after the fields change: on
// construction, after a PARAM block and at the end of a read. The vector object stays the same, so
// a pointer the painter holds to it remains good.
void TVykaz::RefreshVariables() {
  const std::string* values[17] = {&task.DtIdent,      &task.DtNazev,      &task.DtIkf,       &DtRok,
                                   &DtMesic,           &task.DtRegc,       &task.DtDatRegText, &DtSysDate,
                                   &task.DtKomentNaz,  &task.DtKomentObd,  &task.DtProhlaseni, &task.DtDoruceni,
                                   &task.DtInfZdroj,   &task.DtVysvTitL,   &task.DtCopyright, &task.DtNadpMetVys,
                                   &task.DtZnakPrilPln};
  // An entry is known by its position alone. The size, the loop bound and the order of the array
  // above must be changed together.
  textVariables.resize(17);
  for (size_t i = 0; i < 17; ++i) textVariables[i] = {'C', *values[i]};
}

// --- Reading ---------------------------------------------------------------------------------

int TVykaz::ReadDefinition() {
  // One budget covers the whole read, so that lists, objects and linking steps charged in
  // different readers count against the same bound. The result is 0 on success, 2 for a file that
  // does not exist, and otherwise the code of the step that failed.
  ReadBudgetScope budget;
  errorShown_ = false;
  doc.count = 0;
  doc.scroll = 0;
  ClearLibError();
  ClearTaskDefinition(task);
  task.DtTypZ = "0";
  DtRok.clear();
  DtMesic.clear();
  DtSirka = DtVyska = 0;
  DtUloz.clear();
  DtSilaCaryBool = 0;
  DtSysDate.clear();
  DtGloVys.clear();
  DtGloKon.clear();
  DtVysLocked = 0;
  DtHist = 0;
  DtIdVety.clear();
  DtEmail.clear();
  DtDsName.clear();
  noteOrder.clear();
  hasNoteOrder = false;
  // This is a global shared by statements. Without the reset, a file that has no DtSilaCaryBool
  // would be read with the weight of the one read before it.
  CurrentLineWeight = 0;
  if (painter) painter->renames.clear();

  int result = 0;
  if (!DefFileExists(fileName)) {
    SetLibError(NamedText(Cz("Výkazový soubor "), fileName, Cz(" nenalezen !")));
    result = 2;
  } else {
    TBufFil f;
    result = f.Open('R', fileName);
    // The order given in PARAM is held here until the blocks are read, because the notes it
    // arranges come into being only with the pages.
    std::vector<int32_t> renum;
    bool haveRenum = false;
    if (!result) result = ReadBlocks(f, renum, haveRenum);
    if (!result) {
      // The order matters: notes are collected and sorted first, then an order from the file
      // replaces the sorted one, and CheckNoteOrder sees whichever of the two is in force before
      // the layout is reset. Linking comes last, when all pages are read.
      CollectNotes(nullptr);
      SortNotes();
      if (haveRenum) {
        noteOrder = std::move(renum);
        hasNoteOrder = true;
      }
      CheckNoteOrder();
      ResetNoteLayout();
      result = LinkExtensions();
    }
    f.Close();
  }
  // Done after a failed read as well, so the variables match whatever fields were filled before
  // the stop.
  RefreshVariables();
  if (painter) painter->references = &textVariables;
  // The user has seen the reason already, so it is only cleared; the non-zero result still goes
  // back to the caller.
  if (errorShown_) {
    ClearLibError();
  } else if (result || !LibError().empty()) {
    // A step may fail without giving a reason, which yields the general structure message. In the
    // other direction, a reason left behind by a step that returned 0 still turns the result into
    // 1.
    if (LibError().empty()) SetLibError(NamedText(Cz("Chyba struktury souboru "), fileName, ""));
    if (!result) result = 1;
    ShowLibError();
  }
  return result;
}

// Reads a sequence of "NAME ( ... )" up to the end of the text or a ")". Each branch must leave
// the reader at the block's closing character, which the end of the loop consumes. Renum and
// haveRenum are passed through to ReadParam for use after all blocks.
int TVykaz::ReadBlocks(TBufFil& f, std::vector<int32_t>& renum, bool& haveRenum) {
  std::string name;
  int err = 0;
  for (;;) {
    f.SkipBlanks();
    if (f.AtEnd() || f.Peek() == ')') break;
    int r = f.GetName(name, 256);
    if (r == 2) r = f.ReportError(Cz("chybné jméno bloku"));
    if (r) return r;
    f.SkipBlanks();
    if ((r = f.Expect("("))) return r;
    f.SkipBlanks();
    if (name == "VERZE") {
      uint16_t v = 0;
      if ((r = f.GetWord(v))) return r;
      // Versions 0 and 1 are read; from 2 on the file is refused before its other blocks are
      // tried.
      if (v > 1) {
        SetLibError(Cz("Data byla pořízena vyšší verzí programu !"));
        return 1;
      }
    } else if (name == "PARAM") {
      r = ReadParam(f, renum, haveRenum);
      // Objects read later lay out their texts with the variables' values.
      RefreshVariables();
    } else if (name == "GENER") {
      std::string key;
      while (NextKey(f, key, err, ")")) {
        if (key == "DtHist") err = f.GetInt(DtHist);
        else if (key == "DtIdVety") err = f.GetString(DtIdVety, Limit("GENER", key));
        else if (key == "DtEmail") err = f.GetString(DtEmail, Limit("GENER", key));
        else if (key == "DtDsName") err = f.GetString(DtDsName, Limit("GENER", key));
        else err = Unknown(key);
      }
      r = err;
    } else if (name == "RAZENITISKU") {
      r = printOrder.Read(f, err);
    } else if (name == "STYL") {
      // The file name without its folders, for the name handed to MergeStyles: "dir/a.txt" gives
      // "a.txt". Without a separator the whole name is taken from position 0.
      std::string base = fileName.substr(fileName.find_last_of("/\\") == std::string::npos
                                             ? 0
                                             : fileName.find_last_of("/\\") + 1);
      if (painter) {
        r = MergeStyles(f, painter->styles, painter->renames, false, Cz("výkaz '") + base + "'");
      } else {
        // Without a painter the styles have nowhere to go, but the block must still be read to
        // bring the reader to its end.
        std::vector<TextStyle> scratch;
        std::vector<StyleRename> renames;
        r = MergeStyles(f, scratch, renames, false, base);
      }
    } else if (name == "PAGE") {
      r = ReadPage(f);
    } else if (name == "KONTR") {
      r = checks.Read(f, err);
      if (r) {
        // The check reader has shown its text already.
        ClearLibError();
        errorShown_ = true;
      }
    } else if (name == "VYKAZUJI" || name == "VYKAZUJIO") {
      // Both block names fill the same list; only VYKAZUJIC has one of its own.
      r = ReadDutyList(f, duty);
    } else if (name == "VYKAZUJIC") {
      r = ReadDutyList(f, dutyC);
    } else if (name == "VYKAZUJINOVE") {
      // Created at the first such block, so a null dutyRules means the file had none. A further
      // block is read into the same object.
      if (!dutyRules) dutyRules = std::make_unique<TVykazPov>();
      r = dutyRules->Read(f, err);
    } else if (name == "POZNAMKA") {
      r = f.GetLongText(noteText);
    } else if (name == "MULTITEXTY") {
      r = ReadMultiTexts(f);
    } else if (name == "VAZBAOTF") {
      r = ReadOtfLinks(f);
    } else if (name == "QVOCIS") {
      r = ReadCodeLists(f);
    } else if (name == "POPISVETY") {
      r = f.GetLongText(recordText);
    } else {
      SetLibError(Cz("Neznámý blok dat '") + name + "' !");
      return 1;
    }
    // Some readers answer by their result and others through err. Both are tested, as an error
    // missed here would let the loop go on in the middle of a block.
    if (r) return r;
    if (err) return err;
    f.SkipBlanks();
    // A text cut inside a block has lost its end: refused, not taken as
    // whole with what was read of it.
    if (!f.HasData()) return f.ReportError(Cz("předčasný konec textu"));
    f.GetChar();
    f.SkipBlanks();
  }
  return 0;
}

// The block mixes keys of two readers in free order. ReadTaskDefinition takes its keys first; the
// loop then handles the statement's own and hands any other key back to ReadTaskDefinition, until
// the closing bracket.
int TVykaz::ReadParam(TBufFil& f, std::vector<int32_t>& renum, bool& haveRenum) {
  int err = 0;
  ReadTaskDefinition(task, f, err);
  std::string key;
  while (!err) {
    f.SkipBlanks();
    if (f.AtEnd() || f.Peek() == ')') break;
    int32_t before = f.Position();
    if (!NextKey(f, key, err, ")")) break;
    if (key == "DtRok") {
      err = f.GetString(DtRok, Limit("PARAM", key));
    } else if (key == "DtMesic") {
      err = f.GetString(DtMesic, Limit("PARAM", key));
    } else if (key == "DtSirka") {
      if (!(err = PageSize(f, "DtSirka", DtSirka))) doc.defaults.Width = DtSirka;
    } else if (key == "DtVyska") {
      if (!(err = PageSize(f, "DtVyska", DtVyska))) doc.defaults.Height = DtVyska;
    } else if (key == "DtUloz") {
      err = f.GetString(DtUloz, Limit("PARAM", key));
    } else if (key == "DtSilaCaryBool") {
      // The global is set at once because objects of the pages that follow are read with it.
      if (!(err = f.GetInt(DtSilaCaryBool))) CurrentLineWeight = DtSilaCaryBool;
    } else if (key == "DtSysDate") {
      err = f.GetString(DtSysDate, Limit("PARAM", key));
    } else if (key == "DtGloVys") {
      err = f.GetString(DtGloVys, Limit("PARAM", key));
    } else if (key == "DtGloKon") {
      err = f.GetString(DtGloKon, Limit("PARAM", key));
    } else if (key == "DtVysLocked") {
      err = f.GetBool(DtVysLocked);
    } else if (key == "RenumVysv") {
      uint16_t n = 0;
      if ((err = f.GetWord(n))) break;
      // The text is a count and then that many numbers, each after a comma: "3, 2, 0, 1" gives {2,
      // 0, 1}. Clearing first makes a repeated key replace the earlier order rather than extend
      // it.
      renum.clear();
      for (uint16_t i = 0; i < n && !err; ++i) {
        int32_t v = 0;
        if (!(err = Comma(f)) && !(err = f.GetInt(v))) renum.push_back(v);
      }
      haveRenum = true;
    } else if (key == "Svitek") {
      // Only an accepted height switches the document to scroll mode, which ReadPage then applies
      // to the first page.
      if (!(err = PageSize(f, "Svitek", scrollHeight))) doc.scroll = 1;
    } else if (key == "IdentStr") {
      err = identStr.Read(f, err);
    } else {
      // The task definition's key, or neither's. A key too long to go back
      // into the reader is no task key either.
      if (key.size() > 79) return Unknown(key + "=");
      // The "=" was consumed with the key and goes back with it, so the other reader sees the text
      // as it stood.
      f.PushBack(key + "=");
      // Taken after the push-back: if the position is still the same when ReadTaskDefinition
      // returns, it took nothing and the key belongs to neither reader. Without this test such a
      // key would go round the loop for ever.
      int32_t at = f.Position();
      ReadTaskDefinition(task, f, err);
      if (!err && f.Position() == at) {
        (void)before;
        return Unknown(key + "=");
      }
    }
    f.SkipBlanks();
  }
  return err;
}

// The object gets the format of its page, or none when the page does not exist. It stays owned by
// the caller's unique_ptr until the caller releases it to the document, so a failed read frees it.
int TVykaz::ReadPageObject(TBufFil& f, int32_t page, std::unique_ptr<TVykObjekt>& object) {
  int err = 0;
  TVykSetPage* p = doc.Page(page);
  return CreateObjectByKeyword(f, object, painter, p ? &p->format : nullptr, nullptr, nullptr, 0, err);
}

// A PAGE block is a list of keys ended by "*" and then the page's objects up to ")". The new page
// takes the next free index, and objects are appended unsorted and arranged once at the end.
int TVykaz::ReadPage(TBufFil& f) {
  int32_t index = doc.count;
  if (index >= kMaxPages) {
    SetLibError(Cz("Výkaz má více než 1000 stránek !"));
    return 1;
  }
  doc.AddPage(index);
  TVykSetPage* page = doc.Page(index);
  // In scroll mode the first page is DtVyska wide and as high as the Svitek value. It is set again
  // with each page read, with the same values.
  if (doc.scroll && doc.Page(0)) {
    doc.Page(0)->format.Width = DtVyska;
    doc.Page(0)->format.Height = scrollHeight;
  }
  std::string key;
  int err = 0;
  while (NextKey(f, key, err, "*")) {
    if (key == "Reverze") {
      uint16_t v = 0;
      if (!(err = f.GetWord(v)) && v) {
        // Turns the page on its side: with DtSirka 210 and DtVyska 297 it becomes 297 wide and 210
        // high.
        page->format.Width = DtVyska;
        page->format.Height = DtSirka;
      }
    } else if (key == "Listu") {
      int32_t v = 0;
      err = f.GetInt(v);
    } else if (key == "Margs") {
      // The file order is left, right, upper, lower. The margins are stored only when all four
      // were read, so an error leaves the page's earlier ones whole.
      float m[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4 && !err; ++i) {
        if (i > 0) err = Comma(f);
        if (!err) err = f.GetFloat(m[i]);
      }
      if (!err) {
        page->format.LeftMrg = m[0];
        page->format.RightMrg = m[1];
        page->format.UpMrg = m[2];
        page->format.LoMrg = m[3];
      }
    } else if (key == "RStdH") {
      err = f.GetColor(page->RStdH);
    } else if (key == "ROblH") {
      err = f.GetColor(page->ROblH);
    } else if (key == "Priloha") {
      err = f.GetString(page->Priloha, Limit("PAGE", key));
    } else if (key == "RObla") {
      f.SkipBlanks();
      // Areas follow one another without a count, four numbers each, until "*". The HasData test
      // ends the loop on a text that breaks off.
      while (!err && f.HasData() && f.Peek() != '*') {
        float v[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && !err; ++i) {
          if (i > 0) err = Comma(f);
          if (!err) err = f.GetFloat(v[i]);
        }
        if (err) break;
        // An area is an object of the page's, counted as one.
        if (!TakeReadBudget(1, ReadBudgetScope::kObjectBytes)) {
          err = f.ReportError(LibError());
          break;
        }
        // Arranged with the page's objects once all are read (SortPageObjects).
        page->areas.Append(new TVykObjekt('R', v[0], v[1], v[2], v[3], 0, painter, &page->format));
        f.SkipBlanks();
      }
      if (!err) EndStar(f);
    } else if (key == "Rulers") {
      f.SkipBlanks();
      while (!err && f.HasData() && f.Peek() != '*') {
        std::unique_ptr<TVykObjekt> o;
        err = ReadPageObject(f, index, o);
        // Ownership passes to the document only after a successful read.
        if (!err) doc.AppendRuler(o.release(), index);
        f.SkipBlanks();
      }
      if (!err) EndStar(f);
    } else {
      err = Unknown(key);
    }
  }
  if (!err) {
    // The star closing the keys is taken here, whichever key came last; a list key such as RObla
    // has already taken its own star.
    EndStar(f);
    while (f.HasData() && f.Peek() != ')') {
      std::unique_ptr<TVykObjekt> o;
      if ((err = ReadPageObject(f, index, o))) break;
      doc.AppendObject(o.release(), index);
      f.SkipBlanks();
    }
  }
  // What was read is arranged, also when the reading stopped; work past
  // the bound refuses the read at the page's end.
  if (SortPageObjects(index) && !err) err = f.ReportError(LibError());
  return err;
}

// MultiTextyC has to come before the other two keys: MultiTextyB reads exactly as many texts as
// the list then has, and Break can mark only entries that exist.
int TVykaz::ReadMultiTexts(TBufFil& f) {
  std::string key;
  int err = 0;
  while (NextKey(f, key, err, ")")) {
    if (key == "MultiTextyC") {
      int32_t n = 0;
      if ((err = f.GetInt(n))) break;
      if (n < 0 || n > Limit("MULTITEXTY", key)) {
        err = f.ReportError(Cz("chybný parametr"));
        break;
      }
      // The entries are charged to the read budget, so a large count in a short file can be
      // refused; the reason is then in LibError.
      if (!AssignCharged(multiTexts, n)) {
        err = f.ReportError(LibError());
        break;
      }
    } else if (key == "MultiTextyB") {
      for (MultiText& m : multiTexts) {
        f.SkipBlanks();
        // The break leaves only the loop over the texts; the outer loop ends because NextKey sees
        // err.
        if ((err = f.GetLongText(m.text))) break;
      }
    } else if (key == "Break") {
      int32_t i = 0;
      if ((err = f.GetInt(i))) break;
      // A number naming no multi-text marks nothing.
      if (i >= 1 && i <= int32_t(multiTexts.size())) multiTexts[size_t(i - 1)].brk = true;
    } else {
      SetLibError(Cz("neznámá proměnná '") + key + "'");
      err = 1;
    }
  }
  return err;
}

// Three levels are nested: links, their fields and the keys of a field. Each link and each field
// ends with its own "*", and one more may close the list. One key string serves all levels, so its
// text is no longer the outer key once an inner loop has run.
int TVykaz::ReadOtfLinks(TBufFil& f) {
  std::string key;
  int err = 0;
  // Reads and checks a count for the current key. False means err is set; the callers leave their
  // loop and return err after it.
  auto count = [&](const char* scope, int32_t& n) {
    if ((err = f.GetInt(n))) return false;
    if (n < 0 || n > Limit(scope, key)) {
      err = f.ReportError(Cz("chybný parametr"));
      return false;
    }
    return true;
  };
  while (NextKey(f, key, err, "*)")) {
    if (key != "Vazba") {
      SetLibError(Cz("Neznámá proměnná ") + key + Cz(" při čtení OTF-vazeb !"));
      return 1;
    }
    int32_t n = 0;
    if (!count("VAZBAOTF", n)) break;
    if (!AssignCharged(otfLinks, n)) return f.ReportError(LibError());
    for (OtfLink& l : otfLinks) {
      while (NextKey(f, key, err, "*)")) {
        if (key == "JmSekce") err = f.GetString(l.JmSekce, Limit("Vazba", key));
        else if (key == "JmSoub") err = f.GetString(l.JmSoub, Limit("Vazba", key));
        else if (key == "ZahrDoVety") err = f.GetInt(l.ZahrDoVety);
        else if (key == "Pole") {
          int32_t m = 0;
          if (!count("Vazba", m)) break;
          if (!AssignCharged(l.fields, m)) return f.ReportError(LibError());
          for (OtfField& p : l.fields) {
            while (NextKey(f, key, err, "*)")) {
              if (key == "Jme") err = f.GetString(p.Jme, Limit("Pole", key));
              else if (key == "Typ") p.Typ = f.HasData() ? f.GetChar() : 0;
              else if (key == "Len") err = f.GetInt(p.Len);
              else if (key == "Dec") err = f.GetInt(p.Dec);
              else if (key == "Fmt") p.Fmt = f.HasData() ? f.GetChar() : 0;
              else {
                SetLibError(Cz("Neznámá proměnná ") + key + Cz(" při čtení OTF-pole !"));
                return 1;
              }
            }
            if (err) return err;
            // Takes the star of this field, so that the next field starts at its first key and not
            // at an end mark.
            EndStar(f);
          }
        } else {
          SetLibError(Cz("Neznámá proměnná ") + key + Cz(" při čtení OTF-vazby !"));
          return 1;
        }
      }
      if (err) return err;
      EndStar(f);
    }
  }
  if (err) return err;
  EndStar(f);
  return 0;
}

// The block opens with its count instead of a key, which is why the limit stands under the block's
// own name with an empty scope. The entries follow, each closed by "*".
int TVykaz::ReadCodeLists(TBufFil& f) {
  int32_t n = 0;
  if (int r = f.GetInt(n)) return r;
  if (n < 0 || n > Limit("", "QVOCIS")) return f.ReportError(Cz("chybný parametr"));
  if (!AssignCharged(codeLists, n)) return f.ReportError(LibError());
  std::string key;
  int err = 0;
  for (CodeListEntry& e : codeLists) {
    while (NextKey(f, key, err, "*)")) {
      if (key == "JmPole") err = f.GetString(e.JmPole, Limit("QVOCIS", key));
      else if (key == "NazevCis") err = f.GetString(e.NazevCis, Limit("QVOCIS", key));
      else if (key == "JmSoub") err = f.GetString(e.JmSoub, Limit("QVOCIS", key));
      else {
        SetLibError(Cz("neznámá proměnná '") + key + "'");
        return 1;
      }
    }
    if (err) return err;
    EndStar(f);
  }
  return 0;
}

// The notes are sorted even when arranging was refused; the result reports only the arranging.
int TVykaz::SortPageObjects(int32_t index) {
  int r = 0;
  if (TVykSetPage* page = doc.Page(index)) r = page->Arrange();
  SortNotes();
  return r;
}

// Gives 0 for a null object or one without a page format. The number comes from the format, so
// PageFormat must point at the page the object really stands on.
int32_t TVykaz::PageOf(const TVykObjekt* o) const {
  return o && o->PageFormat ? o->PageFormat->PageNo : 0;
}

// Works in three passes over the finished pages: continuations of split sections, then parts of
// cut sections, then bands of free sections. Returns 0, 2 when a bound of the read was passed, or
// the code of a failed MakeParts.
int TVykaz::LinkExtensions() {
  // The step bound's reason names no file: the statement's is named here.
  auto WorkRefused = [&] {
    SetLibError(NamedText(Cz("Výkaz "), fileName, ": " + LibError()));
    return 2;
  };
  // Continuations of split sections: the first free extension with the
  // section's number, from the section on. One walk in page order matches
  // them: an extension goes to the earliest section of its number still
  // waiting before it, which is what each section, taken in order, finds
  // searching forward. A section left without one is told so where an
  // extension of its number follows it (all of them then continue others).
  struct Waiting {
    TVykObjekt* section;
    TVykExtenze* found = nullptr;
    int32_t foundPage = 0;
    int64_t at = 0;  // its place in the walk
  };
  // The queues below hold indices into this vector, because pointers to its elements would break
  // when it grows.
  std::vector<Waiting> sections;
  std::unordered_map<int32_t, std::deque<size_t>> waiting;  // by number, in order
  std::unordered_map<int32_t, int64_t> lastExtension;       // by number: the place of the last one
  int64_t at = 0;
  for (int32_t p = 0; p < doc.count; ++p) {
    TVykSetPage* page = doc.Page(p);
    if (!page) continue;
    // The place counter runs on across pages, so two places compare by their order in the whole
    // document. For a walk of section 5, extension 5, section 5, extension 5, the first section
    // gets the first extension and the second section the second.
    for (TMyListNode* n = page->objects.First(); n; n = TMyList::Next(n), ++at) {
      auto* o = static_cast<TVykObjekt*>(n);
      // Number 0 means the object takes no part in this matching.
      if (o->ExtNum == 0) continue;
      if (o->TypeLetter == 'O' || o->TypeLetter == 'G') {
        waiting[o->ExtNum].push_back(sections.size());
        sections.push_back({o, nullptr, p, at});
      } else if (o->TypeLetter == 'E') {
        // Noted before the tests below, so an extension that is already taken still counts for the
        // message to a section left empty-handed.
        lastExtension[o->ExtNum] = at;
        // An extension already continuing another section is not shared.
        auto w = waiting.find(o->ExtNum);
        if (o->Owner || w == waiting.end() || w->second.empty()) continue;
        // The front of the queue is the earliest section still waiting. It is removed at once, so
        // no later extension can be given to it as well.
        Waiting& first = sections[w->second.front()];
        w->second.pop_front();
        first.found = static_cast<TVykExtenze*>(o);
        first.foundPage = p;
      }
    }
  }
  for (const Waiting& w : sections) {
    TVykObjekt* s = w.section;
    TVykExtenze* found = w.found;
    if (!found) {
      const auto last = lastExtension.find(s->ExtNum);
      // With two sections numbered 5 at places 0 and 1 and one extension at 2, the first section
      // takes it and the second is told, as 2 > 1. When the extension stands before its only
      // section, nothing follows the section and no box appears.
      if (last != lastExtension.end() && last->second > w.at) {
        std::string ident = s->TypeLetter == 'O' ? static_cast<TVykOddil*>(s)->Ident : static_cast<TVykVodil*>(s)->Ident;
        ErrorBox(Cz("Extenze č. ") + std::to_string(s->ExtNum) + Cz(" oddílu '") + ident +
                 Cz("' již pokračuje jiný oddíl !"));
      }
      continue;
    }
    // The link is kept on both sides, as pointers without ownership; Clear removes Owner and
    // Extension before it destroys the pages.
    s->Extension = found;
    found->Owner = s;
    found->Section = s;
    if (s->TypeLetter == 'O')
      static_cast<TVykOddil*>(s)->SplitAtPage(doc.Page(w.foundPage)->format, found->VcetneHB != 0, found->VertRez != 0);
    else
      static_cast<TVykVodil*>(s)->SplitForExtension(doc.Page(w.foundPage)->format);
  }
  // Parts of cut sections (F) and of free sections (H): every such object
  // takes its page's format; one naming a section's identifier in capitals
  // is attached to it, reported when its index names no part; the objects
  // left without a section are reported and removed.
  struct Placed {
    // The page is remembered with the part, because a part left without a section must be taken
    // out of that page's list before it is deleted.
    TVykExtPart* ext;
    TVykSetPage* page;
    bool reported = false;
  };
  // Many sections of one name may meet many parts naming it: each part is
  // reported once, and a file full of them gives a few boxes and a count,
  // not a box per part.
  constexpr int kMaxBoxes = 10;
  // Counts the unshown reports too. With 13 of them, ten boxes appear and the closing one names 13
  // - 10 = 3 more.
  int boxes = 0;
  auto report = [&](const std::string& text) {
    if (++boxes <= kMaxBoxes) ErrorBox(text);
  };
  auto collect = [&](char letter) {
    // A list made ahead of the linking, since each section needs to look at every part wherever it
    // stands in the document.
    std::vector<Placed> found;
    for (int32_t p = 0; p < doc.count; ++p)
      if (TVykSetPage* page = doc.Page(p))
        page->ForEach([&](TVykObjekt* o) {
          if (o->TypeLetter == letter) found.push_back({static_cast<TVykExtPart*>(o), page});
        });
    return found;
  };
  // Every section goes over every part: sections times parts are charged
  // to the read, which is refused past its bound.
  bool tooMuchWork = false;
  // Bare is the identifier without a mutation letter, empty when there is
  // none: a band names a mutated section either way.
  auto attach = [&](std::vector<Placed>& list, TVykObjekt* section, const std::string& name, const std::string& bare,
                    auto&& valid, auto&& link) {
    // The whole list is charged before it is walked: 200 sections against 500 parts cost 100000
    // steps. Once refused, the flag turns all later calls into no-ops until the caller can return.
    if (tooMuchWork || !TakeSteps(int64_t(list.size()))) {
      tooMuchWork = true;
      return;
    }
    // Only the section's name is put in capitals; the part's symbol is compared as it stands.
    const std::string ident = StrUpper(name), bareIdent = StrUpper(bare);
    for (Placed& pl : list) {
      TVykExtPart* e = pl.ext;
      // Set before the names are compared, so parts naming some other section get the format of
      // their page too.
      e->PageFormat = &pl.page->format;
      if (e->DtSymbol != ident && (bareIdent.empty() || e->DtSymbol != bareIdent)) continue;
      // A negative index names no part, like one beyond the parts.
      const bool ok = e->Index >= 0 && valid(*e);
      // The index counts from 0 and the message from 1, so index 4 is reported as 5. The sum is
      // made in 64 bits, because the largest 32-bit index plus one would overflow.
      if (!ok && !pl.reported) {
        report(std::to_string(int64_t(e->Index) + 1) + Cz(".tá extenze oddílu '") + name + Cz("' neexistuje !"));
        pl.reported = true;
      }
      // A part with a bad index stays in the statement with -1 and gets an owner all the same, so
      // removeOrphans keeps it. When several sections match, the last one becomes the owner.
      if (!ok) e->Index = -1;
      link(*e, ok);
      e->Owner = section;
    }
  };
  auto removeOrphans = [&](std::vector<Placed>& list) {
    for (Placed& pl : list) {
      // An owner shows that some section claimed the part, even with a bad index.
      if (pl.ext->Owner) continue;
      report(Cz("Výkaz obsahuje extenzi oddílu '") + pl.ext->DtSymbol +
               Cz("', který nebyl ve výkazu nalezen nebo nemá extenze. Extenze bude odstraněna."));
      pl.page->RemoveObject(pl.ext);
      delete pl.ext;
    }
  };
  std::vector<Placed> parts = collect('F');
  for (int32_t p = 0; p < doc.count; ++p) {
    TVykSetPage* page = doc.Page(p);
    if (!page) continue;
    for (TMyListNode* n = page->objects.First(); n; n = TMyList::Next(n)) {
      auto* o = static_cast<TVykObjekt*>(n);
      if (o->TypeLetter != 'O') continue;
      auto* s = static_cast<TVykOddil*>(o);
      if (!s->ExtParJsouExt) continue;
      // Must come before attach, whose test of an index looks into s->Parts.
      if (int r = s->MakeParts()) return r;
      attach(
          parts, s, s->Ident, std::string(),
          [&](TVykExtPart& e) { return size_t(e.Index) < s->Parts.size() && s->Parts[size_t(e.Index)]; },
          [&](TVykExtPart& e, bool ok) {
            if (ok) {
              // The object on the page decides where the part stands, so its origin and page
              // format are copied into the section's part.
              TVykOddil& part = *s->Parts[size_t(e.Index)];
              part.XOrg = e.XOrg;
              part.YOrg = e.YOrg;
              part.PageFormat = e.PageFormat;
            }
            static_cast<TVykExtOdd&>(e).LinkedSection = s;
          });
      // Returns before removeOrphans: sections not yet visited have claimed nothing, and their
      // parts would be deleted as orphans.
      if (tooMuchWork) return WorkRefused();
    }
  }
  // Only after the last section, since any section may still claim a part, wherever the two stand
  // in the document.
  removeOrphans(parts);
  std::vector<Placed> bands = collect('H');
  bool tooBig = false;
  for (int32_t p = 0; p < doc.count; ++p)
    if (TVykSetPage* page = doc.Page(p))
      page->ForEach([&](TVykObjekt* o) {
        if (o->TypeLetter != 'G') return;
        auto* g = static_cast<TVykVodil*>(o);
        if (!g->ExtParJsouExt) return;
        // The list gets one place for each entry of PartBreaks, and its size then decides which
        // band indices are valid. ForEach cannot be left early, so a flag makes the remaining
        // calls return at once.
        if (tooBig || !AssignCharged(g->PartExtensions, int64_t(g->PartBreaks.size()))) {
          tooBig = true;
          return;
        }
        // The identifier and its mutation letter may be longer than a band's
        // symbol holds: the band names the section as its designer wrote it.
        const size_t suffix = std::min(g->IdentSuffix.size(), g->Ident.size());
        // An identifier "ABCDX" with suffix "X" gives "ABCD". Without a suffix, or with one as
        // long as the identifier, the result is empty and attach compares the full name only. The
        // minimum taken above keeps the subtraction from going below zero.
        const std::string bare = suffix ? g->Ident.substr(0, g->Ident.size() - suffix) : std::string();
        attach(
            bands, g, g->Ident, bare, [&](TVykExtPart& e) { return size_t(e.Index) < g->PartExtensions.size(); },
            [&](TVykExtPart& e, bool ok) {
              if (ok) {
                g->PartExtensions[size_t(e.Index)] = static_cast<TVykExtVod*>(&e);
                static_cast<TVykExtVod&>(e).LinkedSection = g;
              }
            });
      });
  // Tested before the orphans are removed, for the same reason as with the parts: after a stop,
  // unclaimed bands may simply not have been looked at.
  if (tooMuchWork) return WorkRefused();
  removeOrphans(bands);
  if (boxes > kMaxBoxes) ErrorBox(Cz("A dalších ") + std::to_string(boxes - kMaxBoxes) + Cz(" chyb extenzí oddílů !"));
  return tooBig ? 2 : 0;
}

}  // namespace qvo::formlib
