// The contents of a free section: its contents file (or the inline text
// after Value) read and written block by block.
#include <algorithm>
#include <cstdio>

#include "formlib/readbudget.h"

#include "platform/textname.h"
#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/styles.h"
#include "formlib/vodil.h"

namespace qvo::formlib {

namespace {
constexpr int32_t kMaxAreas = 10000;
// Sizes in mm beyond this describe no page.
constexpr float kMaxSizeMm = 100000;
// Contents may place free sections, whose contents may place more: a file
// already being read would be read again without end, and deep or wide
// nesting would exhaust the stack or the time.
constexpr int32_t kMaxNesting = 8;
// Files read inside other contents, over the whole read of a form.
constexpr int32_t kMaxNestedFiles = 1000;

// The blocks of a free section's contents and their keys (Zar takes the
// display settings' keys and POZNAMKA1 a section's explanations besides,
// FreeSectionKeys()); a text's limit is its room.
const KeySpec kKeys[] = {
    {"", "VERZE", KeyKind::Paren, 0},       {"", "PARAM", KeyKind::Paren, 0},
    {"", "STYL", KeyKind::Paren, 0},        {"", "POLE", KeyKind::Paren, 0},
    {"", "POLEPOZN", KeyKind::Paren, 0},    {"", "POLEBOLSKU", KeyKind::Paren, 0},
    {"", "SET", KeyKind::Paren, 0},         {"", "KONTR", KeyKind::Paren, 0},
    {"", "POZNAMKA", KeyKind::Paren, 0},    {"", "POZNAMKA1", KeyKind::Paren, 0},
    {"PARAM", "Ident", KeyKind::Text, 9},   {"PARAM", "Nazev", KeyKind::Text, 129},
    {"PARAM", "Rok", KeyKind::Text, 5},     {"PARAM", "GestUtvar", KeyKind::Text, 21},
    {"PARAM", "GestJmeno", KeyKind::Text, 31}, {"PARAM", "RvkKod", KeyKind::Text, 31},
    {"PARAM", "PlatiOd", KeyKind::Text, 31}, {"PARAM", "StylVPLeg", KeyKind::Text, 17},
    {"PARAM", "StylVPKod", KeyKind::Text, 17}, {"PARAM", "StylVPPol", KeyKind::Text, 17},
    {"PARAM", "StylVPCis", KeyKind::Text, 17}, {"PARAM", "GloVys", KeyKind::Text, 129},
    {"PARAM", "SirkaOdd", KeyKind::Float, 0}, {"PARAM", "VyskaOdd", KeyKind::Float, 0},
    {"PARAM", "ObjIdent", KeyKind::Other, 0}, {"PARAM", "ObjNazev", KeyKind::Other, 0},
    {"PARAM", "ObjRok", KeyKind::Other, 0}, {"PARAM", "ObjPozn", KeyKind::Other, 0},
    {"PARAM", "Pag", KeyKind::Other, 0},    {"PARAM", "Zar", KeyKind::Block, 0, "*"},
    {"PARAM", "MOblaB", KeyKind::Count, kMaxAreas},
    {"MOblaB", "Rect", KeyKind::Other, 0},  {"MOblaB", "SeznMut", KeyKind::Text, 33},
    {"POLEPOZN", "Pozn", KeyKind::Other, 0}, {"POLEPOZN", "BolSkuB", KeyKind::Other, 0},
};

// The room (or the largest count) the table gives Key of Scope.
int32_t Limit(const char* scope, std::string_view key) { return int32_t(KeyLimit(kKeys, scope, key)); }

struct ContentsNesting {
  int32_t depth = 0;
  std::vector<std::string> open;  // folded paths of the files being read
};
thread_local ContentsNesting nesting;

// One contents file being read, for as long as its read lasts, however it
// ends (an exception of the read included).
class OpenContents {
 public:
  explicit OpenContents(std::string folded) { nesting.open.push_back(std::move(folded)); }
  ~OpenContents() { nesting.open.pop_back(); }
  OpenContents(const OpenContents&) = delete;
  OpenContents& operator=(const OpenContents&) = delete;
};

// One level of contents being read.
class ContentsLevel {
 public:
  ContentsLevel() { ++nesting.depth; }
  ~ContentsLevel() { --nesting.depth; }
  ContentsLevel(const ContentsLevel&) = delete;
  ContentsLevel& operator=(const ContentsLevel&) = delete;
};

std::string FoldedPath(const std::string& path) {
  std::string p = StrUpper(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Size: the reader's room for the value.
void PutQuotedLine(TBufFil& f, const char* key, const std::string& value, int32_t size, int& err) {
  f.PutText(key, err);
  f.PutString(value, size, err);
  f.PutLine("", err);
}

void PutFloatLine(TBufFil& f, const char* key, float value, int& err) {
  f.PutText(key, err);
  f.PutFloat(value, 4, err);
  f.PutLine("", err);
}
}  // namespace

int TVykVodil::OpenContentsFile(const std::string& path, int32_t mode) {
  if (!DefFileExists(path)) {
    SetLibError(NamedText(Cz("Oddílový soubor "), path, Cz(" nenalezen !")));
    return 2;
  }
  const std::string folded = FoldedPath(path);
  if (std::find(nesting.open.begin(), nesting.open.end(), folded) != nesting.open.end()) {
    SetLibError(NamedText(Cz("Volný oddíl "), path, Cz(" obsahuje sám sebe !")));
    return 1;
  }
  if (nesting.depth > 0 && CountNestedFile() > kMaxNestedFiles) {
    SetLibError(NamedText(Cz("Volný oddíl "), path, Cz(": příliš mnoho vnořených volných oddílů !")));
    return 1;
  }
  int r = 0;
  {
    OpenContents open(folded);
    ReadBudgetScope budget;
    TBufFil f;
    r = f.Open('R', path);
    if (!r) r = ReadContents(f, mode);
    f.Close();
  }
  if (!r) FilePath = path;
  return r;
}

int TVykVodil::ReadHeaderText(TBufFil& f, TVykText*& text, uint16_t& show, const std::string& value) {
  const bool made = !text;
  if (made) {
    text = new TVykText();
    text->Painter = Painter;
    text->PageFormat = &Page().format;
    text->EdFlg = 7;
  }
  int err = 0;
  // The style is named as the contents name it: their style list, which
  // follows the parameters, renames it once the contents are read.
  text->Painter = nullptr;
  const int r = text->TVykObjekt::ReadKeys(f, err);
  text->Painter = Painter;
  if (r) {
    if (made) {
      delete text;
      text = nullptr;
    }
    return err;
  }
  // Written with the contents' keys, never as a block of the page.
  text->EdFlg |= 4;
  text->SetOwnText(value.c_str(), int32_t(value.size()));
  if (made) text->InsertInto(&Page().objects);
  if (std::find(headerTextsRead_.begin(), headerTextsRead_.end(), text) == headerTextsRead_.end())
    headerTextsRead_.push_back(text);
  show = 1;
  return 0;
}

int TVykVodil::ReadAreas(TBufFil& f) {
  int32_t count = 0;
  if (int r = f.GetInt(count)) return r;
  if (count < 0 || count > Limit("PARAM", "MOblaB")) return f.ReportError(Cz("chybný počet MOblaB ") + std::to_string(count));
  if (!AssignCharged(Areas, count)) return f.ReportError(LibError());
  std::string key;
  for (TVodArea& a : Areas) {
    for (;;) {
      f.SkipBlanks();
      // A list cut short by the end of the text or of the block.
      if (!f.HasData() || f.Peek() == ')') return f.ReportError(Cz("předčasný konec textu"));
      if (f.Peek() == '*') break;
      int r = f.GetKey(key, 80);
      if (r == 2) r = f.ReportError(Cz("neznámé jméno proměnné"));
      if (r) return r;
      if (key == "Rect") {
        float* v[4] = {&a.Rect.left, &a.Rect.top, &a.Rect.right, &a.Rect.bottom};
        for (int i = 0; i < 4 && !r; ++i) {
          if (i) r = f.Expect(",");
          if (!r) r = f.GetFloat(*v[i]);
        }
      } else if (key == "SeznMut") {
        r = f.GetString(a.SeznMut, Limit("MOblaB", key));
      } else {
        SetLibError(Cz("Neznámá proměnná ") + key + " !");
        return 1;
      }
      if (r) return r;
    }
    f.GetChar();
  }
  return 0;
}

std::span<const KeySpec> FreeSectionKeys() {
  static const std::vector<KeySpec> keys = [] {
    std::vector<KeySpec> out(std::begin(kKeys), std::end(kKeys));
    for (KeySpec k : DisplaySettingsKeys()) {
      k.scope = "Zar";
      out.push_back(k);
    }
    for (const KeySpec& k : SectionKeys())
      if (std::string_view(k.scope) == "POZNAMKA1" || std::string_view(k.scope) == "VysvLokB") out.push_back(k);
    return out;
  }();
  return keys;
}

int TVykVodil::ReadParam(TBufFil& f, int32_t) {
  std::string key;
  for (;;) {
    f.SkipBlanks();
    if (!f.HasData()) return f.ReportError(Cz("předčasný konec textu"));
    if (f.Peek() == ')') return 0;
    int r = f.GetName(key, 512);
    if (r == 2) r = f.ReportError(Cz("neznámé jméno proměnné"));
    if (r) return r;
    f.SkipBlanks();
    if ((r = f.Expect("="))) return r;
    f.SkipBlanks();
    struct Text {
      const char* key;
      std::string* value;
      int32_t size;
    } texts[] = {{"Ident", &Ident, 9},         {"Nazev", &Nazev, 129},          {"Rok", &Rok, 5},
                 {"GestUtvar", &GestUtvar, 21}, {"GestJmeno", &GestJmeno, 31}, {"RvkKod", &RvkKod, 31},
                 {"PlatiOd", &PlatiOd, 31},     {"StylVPLeg", &StylVPLeg, 17}, {"StylVPKod", &StylVPKod, 17},
                 {"StylVPPol", &StylVPPol, 17}, {"StylVPCis", &StylVPCis, 17}, {"GloVys", &GloVys, 129}};
    const Text* text = nullptr;
    for (const Text& t : texts)
      if (key == t.key) text = &t;
    if (text) {
      r = f.GetString(*text->value, Limit("PARAM", text->key));
    } else if (key == "SirkaOdd" || key == "VyskaOdd") {
      float& size = key == "SirkaOdd" ? SirkaOdd : VyskaOdd;
      r = f.GetFloat(size);
      // A natural size no page holds would draw outside the box, or not
      // convert to the layout's whole numbers.
      if (!r && !(size >= 0 && size < kMaxSizeMm)) {
        char v[40];
        std::snprintf(v, sizeof v, "%g", double(size));
        SetLibError(Cz("Volný oddíl ") + Ident + Cz(": nepřípustná hodnota ") + key + " (" + v + ") !");
        return 1;
      }
    } else if (key == "ObjIdent") {
      r = ReadHeaderText(f, IdentText, ShowIdent, Ident);
    } else if (key == "ObjNazev") {
      r = ReadHeaderText(f, NazevText, ShowNazev, Nazev);
    } else if (key == "ObjRok") {
      r = ReadHeaderText(f, RokText, ShowRok, YearText());
    } else if (key == "ObjPozn") {
      TVykText* notes = nullptr;
      uint16_t shown = 0;
      if (!(r = ReadHeaderText(f, notes, shown, ""))) notes->HasText = 0;
    } else if (key == "Pag") {
      r = Page().format.Read(f);
    } else if (key == "Zar") {
      r = ReadDisplaySettings(f, Page().display);
    } else if (key == "MOblaB") {
      r = ReadAreas(f);
    } else {
      r = f.ReportError(Cz("neznámé jméno proměnné"));
    }
    if (r) return r;
  }
}

int TVykVodil::ReadContents(TBufFil& f, int32_t mode) {
  if (nesting.depth >= kMaxNesting) {
    f.ReportError(Cz("volné oddíly vnořeny příliš hluboko"));
    return 1;
  }
  // Inline contents count as a read of their own when nothing outside reads.
  ReadBudgetScope budget;
  ContentsLevel level;
  return ReadContentsBlocks(f, mode);
}

int TVykVodil::ReadContentsBlocks(TBufFil& f, int32_t mode) {
  PageSet.painter = Painter;
  Page().painter = Painter;
  FieldTable.Painter = Painter;
  Ident.clear(), Nazev.clear(), Rok.clear();
  IdentSuffix.clear();
  GestUtvar.clear(), GestJmeno.clear(), RvkKod.clear(), PlatiOd.clear();
  ShowIdent = ShowNazev = ShowRok = 0;
  RemoveHeaderText(IdentText);
  RemoveHeaderText(NazevText);
  RemoveHeaderText(RokText);
  Areas.clear();
  headerTextsRead_.clear();
  // Failures leave their text pending for the caller, which shows it once.
  f.SkipBlanks();
  std::string name;
  std::vector<StyleRename> renames;
  // The renames of the contents' style list reach the contents' own objects
  // only: what the form reads after them keeps its own names.
  struct RenamesScope {
    std::vector<StyleRename>* table;
    size_t size;
    ~RenamesScope() {
      if (table && table->size() > size) table->resize(size);
    }
  } renamesScope{Painter ? &Painter->renames : nullptr, Painter ? Painter->renames.size() : 0};
  // The names read as the contents wrote them take the renames in force
  // (the form's and the contents' own) before the contents' go out of force.
  auto renameReadNames = [&] {
    if (Painter) {
      FieldTable.RenameStyles(Painter->renames);
      for (std::string* s : {&StylVPLeg, &StylVPKod, &StylVPPol, &StylVPCis}) ApplyStyleRename(Painter->renames, *s);
      for (TVykText* t : headerTextsRead_) ApplyStyleRename(Painter->renames, t->Styl);
    }
    headerTextsRead_.clear();
  };
  int32_t announcedExplanations = 0;
  while (f.HasData() && f.Peek() != '*') {
    int r = f.GetName(name, 256);
    if (r == 2) r = f.ReportError(Cz("neznámé jméno bloku"));
    if (!r) {
      f.SkipBlanks();
      r = f.Expect("(");
      f.SkipBlanks();
    }
    if (r) return 1;
    int e = 0;
    if (name == "VERZE") {
      uint16_t v = 0;
      if (!(r = f.GetWord(v)) && v > 1) {
        SetLibError(Cz("Neodpovídá verze !"));
        r = 1;
      }
    } else if (name == "PARAM") {
      r = ReadParam(f, mode);
      if (!r && mode == 1) {
        renameReadNames();
        return 0;
      }
    } else if (name == "STYL") {
      std::vector<TextStyle> scratch;
      auto& table = Painter ? Painter->styles : scratch;
      auto& rn = Painter ? Painter->renames : renames;
      r = MergeStyles(f, table, rn, false, Cz("vol.oddíl '") + Ident + "'");
    } else if (name == "POLE") {
      r = FieldTable.ReadPole(f, e);
    } else if (name == "POLEPOZN" || name == "POLEBOLSKU") {
      std::string key;
      for (;;) {
        f.SkipBlanks();
        if (!f.HasData() || f.Peek() == ')') break;
        if ((r = f.GetKey(key, 80))) {
          if (r == 2) r = f.ReportError(Cz("neznámá proměnná '") + std::string(1, f.Peek()) + "'");
          break;
        }
        if (key == "Pozn") r = FieldTable.ReadNoteList(f, e);
        else if (key == "BolSkuB") r = FieldTable.ReadBolSkuB(f, e);
        else r = f.ReportError(Cz("neznámá proměnná '") + key + "'");
        if (r) break;
      }
    } else if (name == "SET") {
      r = Page().ReadObjects(f, &PageSet.groupFlag, e);
    } else if (name == "KONTR") {
      // The check reader shows its own text.
      if ((r = Checks.Read(f, e))) ClearLibError();
    } else if (name == "POZNAMKA") {
      std::string text;
      // An empty block changes nothing: the explanations read before it stay.
      if (!(r = f.GetLongText(text)) && !text.empty()) {
        Explanations.clear();
        Explanations.push_back(TVodExplanation{"STD", text});
      }
    } else if (name == "POZNAMKA1") {
      r = ReadLocalExplanations(f, Explanations, announcedExplanations, Ident);
    } else {
      r = f.ReportError(Cz("Chybný blok proměnných ") + name + " !");
    }
    if (r) return 1;
    f.SkipBlanks();
    if (!f.HasData()) {
      f.ReportError(Cz("předčasný konec textu"));
      return 1;
    }
    if (f.Expect(")")) return 1;
    f.SkipBlanks();
  }
  if (f.HasData()) {
    f.GetChar();
    f.SkipBlanks();
  }
  if (FieldTable.CheckNoteSlots(f)) return 1;
  // The contents' fields, the styles of their v-fields' parts and of their
  // header texts take the renames of their style list (which stands after
  // PARAM and may stand after the fields).
  renameReadNames();
  RenumberNotes();
  if (Painter) Painter->changedMark = 0;
  return 0;
}

int TVykVodil::WriteParam(TBufFil& f, int& err, bool styleDefs) {
  f.PutLine("PARAM(", err);
  // The identifier carries a mutation letter in memory only.
  PutQuotedLine(f, "  Ident=", Ident.substr(0, std::min<size_t>(Ident.size() - std::min(Ident.size(), IdentSuffix.size()), 8)), 9, err);
  PutQuotedLine(f, "  Nazev=", Nazev, 129, err);
  PutQuotedLine(f, "  Rok=", Rok, 5, err);
  PutQuotedLine(f, "  GestUtvar=", GestUtvar, 21, err);
  PutQuotedLine(f, "  GestJmeno=", GestJmeno, 31, err);
  PutQuotedLine(f, "  RvkKod=", RvkKod, 31, err);
  PutQuotedLine(f, "  PlatiOd=", PlatiOd, 31, err);
  PutFloatLine(f, "  SirkaOdd=", SirkaOdd, err);
  PutFloatLine(f, "  VyskaOdd=", VyskaOdd, err);
  auto header = [&](const char* key, TVykText* t) {
    if (!t) return;
    f.PutLine(key, err);
    t->TVykObjekt::WriteBlock(f, err, styleDefs);
  };
  header("  ObjIdent=", IdentText);
  header("  ObjNazev=", NazevText);
  header("  ObjRok=", RokText);
  TVykText* notes = nullptr;
  Page().ForEach([&](TVykObjekt* o) {
    if (!notes && o->TypeLetter == 'X' && static_cast<TVykText*>(o)->HasText == 0) notes = static_cast<TVykText*>(o);
  });
  header("  ObjPozn=", notes);
  PutQuotedLine(f, "  StylVPLeg=", StylVPLeg, 17, err);
  PutQuotedLine(f, "  StylVPKod=", StylVPKod, 17, err);
  PutQuotedLine(f, "  StylVPPol=", StylVPPol, 17, err);
  PutQuotedLine(f, "  StylVPCis=", StylVPCis, 17, err);
  f.PutLine("  Pag=", err);
  Page().format.Write(f, err);
  f.PutLine("  Zar=", err);
  WriteDisplaySettings(f, Page().display, err);
  PutQuotedLine(f, "  GloVys=", GloVys, 129, err);
  if (!Areas.empty()) {
    f.PutLine("  MOblaB=" + std::to_string(Areas.size()), err);
    for (const TVodArea& a : Areas) {
      f.PutText("    Rect=", err);
      const float v[4] = {a.Rect.left, a.Rect.top, a.Rect.right, a.Rect.bottom};
      for (int i = 0; i < 4; ++i) {
        if (i) f.PutText(",", err);
        f.PutFloat(v[i], 4, err);
      }
      f.PutLine("", err);
      PutQuotedLine(f, "    SeznMut=", a.SeznMut, 33, err);
      f.PutLine("    *", err);
    }
  }
  f.PutLine(")", err);
  return f.PutLine("", err);
}

int TVykVodil::WriteContents(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  f.PutLine("VERZE(1)", err);
  f.PutLine("", err);
  MeasureNaturalSize();
  if (Painter) {
    Painter->ClearStyleUsage();
    RegisterStyle();
  }
  WriteParam(f, err, styleDefs);
  if (Painter && !err) {
    f.PutLine("STYL(", err);
    for (const TextStyle& s : Painter->styles)
      if (s.used && !err) err = WriteStyle(f, s);
    f.PutLine("  *", err);
    f.PutLine(")", err);
    f.PutLine("", err);
  }
  f.PutLine("POLEPOZN(", err);
  if (!err) FieldTable.WriteNoteList(f, err);
  f.PutLine(")", err);
  f.PutLine("", err);
  f.PutLine("POLEBOLSKU(", err);
  if (!err) FieldTable.WriteBolSkuB(f, err);
  f.PutLine(")", err);
  f.PutLine("", err);
  f.PutLine("SET(", err);
  if (!err) Page().WriteObjects(f, err);
  f.PutLine(")", err);
  f.PutLine("", err);
  f.PutLine("KONTR(", err);
  if (!err) Checks.Write(f, err);
  f.PutLine(")", err);
  f.PutLine("", err);
  f.PutLine("POZNAMKA1(", err);
  f.PutLine("  VysvLokC=" + std::to_string(Explanations.size()), err);
  f.PutLine("  VysvLokB=", err);
  for (const TVodExplanation& e : Explanations) {
    PutQuotedLine(f, "  Ident=", e.Ident, 6, err);
    f.PutLine("  Text=", err);
    f.PutLongText(e.Text, err);
    f.PutLine("  *", err);
  }
  f.PutLine(")", err);
  f.PutLine("", err);
  f.PutLine("*", err);
  f.PutLine("", err);
  if (!err && Painter) Painter->changedMark = 0;
  return err;
}

}  // namespace qvo::formlib
