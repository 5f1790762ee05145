// The classic section: lifecycle, the ODDIL object block and small queries.
#include "formlib/oddil.h"

#include <cstring>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/styles.h"
#include "formlib/vodil.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

// Holds a placed section's life cycle and its block in the form text. ReadBlock drives the rest:
// it reads the common keys, then its own, and loads the definition as soon as Ident or Value is
// met. Once the block has ended it applies renumbering, mutation, layout, frame lines,
// explanations and colours, in that order, because the later steps work on the shape left by the
// earlier ones. WriteBlock puts out the same keys in an order ReadBlock can take. The three grids
// and the section share one set of fields through Fields.
TVykOddil::TVykOddil() {
  TypeLetter = 'O';
  Reset();
}

// Clear frees Predecessor while PredecessorFormat, whose address it was given, still exists. Left
// to the members' own destruction, the format would go first, being declared later.
TVykOddil::~TVykOddil() { Clear(); }

// Covers the plain values only. The grids, fields, parts, cut lists and mutations are emptied by
// Clear, so a full restart takes both.
void TVykOddil::Reset() {
  Ident.clear();
  Nazev.clear();
  Radku = LegRad = Slpcu = Predsl = LegSlo = 0;
  VysRad = BodyHeight = SirOdd = 0;
  RokVzn.clear();
  FileIdent.clear();
  GestUtvar.clear();
  GestJmeno.clear();
  HlStyl.clear(), IdStyl.clear(), PiStyl.clear(), TiStyl.clear();
  LrStyl.clear(), LsStyl.clear(), PoStyl.clear(), DaStyl.clear();
  TextId.clear();
  // Replaces the header's initial 25, since the constructor runs Reset after the member
  // initialisers. ReadFile puts 25 back before PARAM is read.
  ParamLinWi = 0;
  ParamLinTy.clear();
  GloVys.clear();
  PredrVerze = 0;
  PredrVyska = 0;
  PredrIdent.clear();
  VysTxtVlo = 0;
  IdPrim.clear();
  Variabilni = 0;
  MaxSirPodbChl = MaxVysPodbChl = 0;
  UniSirPodbChl = UniVysPodbChl = 0;
  NadPres = 0;
  RvkKod.clear();
  PlatiOd.clear();
  TotalRow = 0;
  VyskaZobr = 0;
  Checks = TKontrVer();
  Listu = 0;
  VerOdd = 0;
  MutOdd.clear();
  MutIndex = 0;
  VysOdd.clear();
  PotlZahl = PotlNadpis = 0;
  FilePath.clear();
  NewLeftWidth = NewUpperHeight = TitleHeight = 0;
  ColumnCount = 0;
  ScaleX = ScaleY = 0;
  TitleLayout = TSectionTitle();
  RowSplitLimit = 0;
  ZlomDoSloupcu = 0;
  HalfHeight = TotalHeight = 0;
  ExtParJsouExt = 0;
  InlineValue = false;
  dataCharRead = false;
}

// Drops what the section owns but keeps its names, sizes and placement keys. ReadFile calls it
// first, so that a second definition does not add to an earlier one.
void TVykOddil::Clear() {
  Lines.Clear();
  for (TVykTable* t : {static_cast<TVykTable*>(&LBlok), static_cast<TVykTable*>(&HBlok),
                       static_cast<TVykTable*>(&Hlava)}) {
    t->Clear();
    // Zero columns also tell ReadParam that no legend has been sized yet.
    t->Col = t->Lin = 0;
    t->LinHei = 0;
  }
  Explanations.clear();
  ColumnChars.clear();
  NoteText.clear();
  OwnStyle.reset();
  Checks = TKontrVer();
  Mutations.Clear();
  Predecessor.reset();
  // The parts go before ownFields below, because a part's Fields may point at the fields of this
  // section.
  Parts.clear();
  VertCuts.clear();
  HorzCuts.clear();
  MutVlo.clear();
  erasedLines.clear();
  ownFields.reset();
  // Fields may have pointed into ownFields, just freed. Null makes the tests of Fields elsewhere
  // treat the section as having none.
  Fields = nullptr;
}

// Size counts like a C buffer with its closing zero: 10 leaves at most 9 bytes. Zero or less means
// no limit.
std::string TVykOddil::Describe(int32_t size) const {
  std::string s = Cz("KLAS.ODDÍL ") + Ident;
  if (const TMutace* m = SelectedMutation()) s += m->Ident;
  if (size > 0 && int32_t(s.size()) > size - 1) s.resize(size_t(size - 1));
  return s;
}

void TVykOddil::RegisterStyle() {
  TVykObjekt::RegisterStyle();
  LBlok.RegisterStyle();
  HBlok.RegisterStyle();
  Hlava.RegisterStyle();
}

bool TVykOddil::ContainsWord(const std::string& word, bool whole, bool caseSensitive) const {
  return Fields && Fields->FindText(word, whole, caseSensitive);
}

// Looks at the last row in the last column before the data. With Radku=12 and Predsl=2 that is
// cell (12, 2), and its text must be exactly "99".
bool TVykOddil::HasTotalRow() const {
  if (!Fields || !Hlava.InGrid(Radku, Predsl)) return false;
  uint32_t f = Hlava.CellField(Radku, Predsl);
  return f != 0 && int32_t(f) <= Fields->FieldCount() && std::strcmp(Fields->GetText(int32_t(f)), "99") == 0;
}

int TVykOddil::AddStyleToStatement(const TextStyle& style) {
  if (!Painter) return 0;
  // Each placement of a section file with its own style goes over the
  // statement's styles: placements times styles are charged to the read.
  if (!TakeSteps(1 + int64_t(Painter->styles.size()))) return 1;
  // Names are compared in capitals and the first style wins: "Standard" is not added beside
  // "STANDARD", and the style already there stays unchanged without an error.
  std::string up = StrUpper(style.NAME);
  for (const auto& s : Painter->styles)
    if (StrUpper(s.NAME) == up) return 0;
  Painter->styles.push_back(style);
  return 0;
}

// The grids and the extension hold copies of the colours, so this has to run again after BarvaH or
// BarvaA changes.
void TVykOddil::PropagateColours() {
  for (TVykTable* t : {static_cast<TVykTable*>(&LBlok), static_cast<TVykTable*>(&HBlok),
                       static_cast<TVykTable*>(&Hlava)}) {
    t->BarvaH = BarvaH;
    t->BarvaA = BarvaA;
  }
  if (Extension) {
    Extension->BarvaH = BarvaH;
    Extension->BarvaA = BarvaA;
  }
}

// --- The object block ------------------------------------------------------------------------

namespace {
// Both limits are checked before a count from the text sizes a list or runs a loop, and
// SectionObjectKeys publishes the same values.
constexpr int32_t kMaxRenum = 100000;
constexpr int32_t kMaxCuts = 1000;

// Renum with its count at the largest and as many pairs after it.
std::string RenumAtLimit() {
  // Each pair takes 22 characters, so the whole text comes to about 2.2 million. That is why
  // SectionObjectKeys builds it once and keeps it.
  std::string t = "%k=%v";
  for (int32_t i = 0; i < kMaxRenum; ++i) t += ",2147483647/2147483647";
  return t + "\r\n";
}
}  // namespace

// The keys of the ODDIL block after the common keys (ObjectKeys): the
// section named (Ident) or given inline (Value, the smallest section here,
// up to its ")"), and how the placement shows it; each cut of the parts
// ends with "*". A text's limit is its room; the reader keeps its own
// constants, as the table's texts are made once asked.
std::span<const KeySpec> SectionObjectKeys() {
  static const std::string renum = RenumAtLimit();
  static const KeySpec keys[] = {
      {"", "VerOdd", KeyKind::Long, 0},
      {"", "Ident", KeyKind::Text, 256},
      {"", "Value", KeyKind::Other, 0, nullptr, 0,
       "\r\nPARAM( Ident=\"S1\" Radku=1 Slpcu=1 Predsl=0 LegRad=0 VysRad=5 SirOdd=50 )\r\n)"},
      {"", "Renum", KeyKind::Count, kMaxRenum, nullptr, 0, nullptr, false, renum},
      {"", "Listu", KeyKind::Long, 0},
      {"", "ZlomDoSloupcu", KeyKind::Long, 0},
      {"", "MutOdd", KeyKind::Text, 2},
      {"", "VysOdd", KeyKind::Text, 6},
      {"", "PotlZahl", KeyKind::Long, 0},
      {"", "PotlNadpis", KeyKind::Long, 0},
      {"", "ExtParJsouExt", KeyKind::Bool, 0},
      {"", "ExtParVertRezB", KeyKind::Count, kMaxCuts},
      {"", "ExtParHorzRezB", KeyKind::Count, kMaxCuts},
      {"ExtParVertRezB", "ZachLeg", KeyKind::Bool, 0},
      {"ExtParVertRezB", "Pocet", KeyKind::Long, 0},
      {"ExtParHorzRezB", "ZachLeg", KeyKind::Bool, 0},
      {"ExtParHorzRezB", "Pocet", KeyKind::Long, 0},
  };
  return keys;
}

// A nonzero err on entry is handed straight back and nothing is read. Keys act in the order they
// stand in the text, up to "*" and the closing ")".
int TVykOddil::ReadBlock(TBufFil& f, int& err) {
  if (err) return err;
  TypeLetter = 'O';
  Listu = 1;
  MutOdd.clear();
  VysOdd.clear();
  PotlZahl = PotlNadpis = 0;
  // The call names the base class because ReadKeys is overridden to call ReadBlock; a plain call
  // would never end.
  if (TVykObjekt::ReadKeys(f, err)) return err;
  // These three wait in locals until the block has ended. ApplyMutation and GeometryChanged thus
  // still see PotlZahl and PotlNadpis as zero.
  int32_t potlZahl = 0, potlNadpis = 0, zlom = 0;
  std::string key;
  int r = 0;
  for (;;) {
    f.SkipBlanks();
    if (!f.HasData()) return err = f.ReportError(Cz("předčasný konec textu"));
    if (f.Peek() == '*') break;
    r = f.GetName(key, 256);
    if (r == 2) r = f.ReportError(Cz("neznámá proměnná ") + std::string(1, f.Peek()));
    if (r) return err = r;
    f.SkipBlanks();
    if ((r = f.Expect("="))) return err = r;
    f.SkipBlanks();
    // The version has to stand before Ident, which loads the file at once with the version known
    // by then.
    if (key == "VerOdd") {
      r = f.GetInt(VerOdd);
    } else if (key == "Ident") {
      std::string id;
      if ((r = f.GetString(id, 256))) return err = r;
      if (!IsBareName(id)) {
        SetLibError(Cz("Nepřípustné jméno oddílu '") + id + "' !");
        return err = 3;
      }
      if (VerOdd < 0 || VerOdd > 99) {
        SetLibError(Cz("Oddíl ") + id + Cz(" nenalezen !"));
        return err = 1;
      }
      std::string stem = FolderPath(kFolderOdd) + id;
      // Version 0 asks for the newest file. The number found replaces it, so WriteBlock later
      // names that exact version.
      if (VerOdd == 0) {
        int newest = 0;
        std::string found;
        int n = FindNewestVersion(&newest, &found, stem + ".o");
        if (n <= 0 || newest < 1) {
          SetLibError(Cz("Oddíl ") + id + Cz(" nenalezen !"));
          return err = 1;
        }
        VerOdd = newest;
      }
      std::string ext;
      MakeVersionExtension(ext, 'o', VerOdd);
      std::string path = stem + "." + ext;
      // LoadFile has shown its own message, so just the code is passed on. FilePath changes only
      // after a successful load.
      if ((r = LoadFile(path, 0))) return err = r;
      FilePath = path;
      // A mutation named earlier in the block is chosen by its name in this
      // definition: its place in another one names another mutation.
      if ((r = SelectMutation())) return err = r;
    } else if (key == "Value") {
      InlineValue = true;
      if ((r = ReadFile(f))) return err = r;
      f.SkipBlanks();
      // ReadFile stops at the ")" that closes Value without taking it; left there, it would be
      // read as the next key.
      if (f.HasData() && f.Peek() == ')') f.GetChar();
      if ((r = SelectMutation())) return err = r;
    } else if (key == "Renum") {
      // Kept until the block ends: the section's notes exist only once its
      // definition is read, which may come later in the block.
      int32_t count = 0;
      if ((r = f.GetInt(count))) return err = r;
      if (count < 0 || count > kMaxRenum) return err = f.ReportError(Cz("chybný parametr"));
      renum.clear();
      // The text is a count and then the pairs: "2,5/0,7/1" gives the first note number 5 with
      // Hidden 0 and the second number 7 with Hidden 1.
      for (int32_t i = 0; i < count && !r; ++i) {
        int32_t a = 0, b = 0;
        if (!(r = f.Expect(","))) r = f.GetInt(a);
        if (!r) r = f.Expect("/");
        if (!r) r = f.GetInt(b);
        renum.push_back({a, b});
      }
      renumRead = true;
    } else if (key == "Listu") {
      r = f.GetInt(Listu);
    } else if (key == "ZlomDoSloupcu") {
      r = f.GetInt(zlom);
    } else if (key == "MutOdd") {
      // SelectMutation runs here and after each definition, so MutOdd may stand before or after
      // Ident.
      if (!(r = f.GetString(MutOdd, 2))) r = SelectMutation();
    } else if (key == "VysOdd") {
      r = f.GetString(VysOdd, 6);
    } else if (key == "PotlZahl") {
      r = f.GetInt(potlZahl);
    } else if (key == "PotlNadpis") {
      r = f.GetInt(potlNadpis);
    } else if (key == "ExtParJsouExt") {
      r = f.GetBool(ExtParJsouExt);
    } else if (key == "ExtParVertRezB" || key == "ExtParHorzRezB") {
      int32_t count = 0;
      if ((r = f.GetInt(count))) return err = r;
      if (count < 0 || count > kMaxCuts) {
        SetLibError(Cz("Chybný počet řezů oddílu (") + std::to_string(count) + ") !");
        return err = 1;
      }
      auto& cuts = key == "ExtParVertRezB" ? VertCuts : HorzCuts;
      if (!AssignCharged(cuts, count)) return err = f.ReportError(LibError());
      std::string sub;
      // Every cut ends with its own "*": "ZachLeg=1 Pocet=3 * Pocet=2 *" fills two cuts.
      for (auto& cut : cuts) {
        for (;;) {
          f.SkipBlanks();
          if (!f.HasData()) return err = f.ReportError(Cz("předčasný konec textu"));
          if (f.Peek() == '*') break;
          r = f.GetName(sub, 256);
          if (r == 2) r = f.ReportError(Cz("neznámá proměnná ") + std::string(1, f.Peek()));
          if (r) return err = r;
          f.SkipBlanks();
          if ((r = f.Expect("="))) return err = r;
          f.SkipBlanks();
          if (sub == "ZachLeg") r = f.GetBool(cut.ZachLeg);
          else if (sub == "Pocet") r = f.GetInt(cut.Pocet);
          else {
            SetLibError(Cz("Neočekávaná proměnná '") + sub + "' !");
            return err = 1;
          }
          if (r) return err = r;
        }
        f.GetChar();
      }
    } else {
      SetLibError(Cz("Neočekávaná proměnná '") + key + "' !");
      return err = 2;
    }
    if (r) return err = r;
  }
  f.GetChar();
  f.SkipBlanks();
  if ((r = f.Expect(")"))) return err = r;

  if (Fields)
    for (size_t i = 0; i < renum.size() && i < Fields->notes.size(); ++i) {
      // Pairs and notes are matched by position, and the shorter list sets the end: surplus pairs
      // are dropped, surplus notes keep their values.
      Fields->notes[i].FixedNumber = uint32_t(renum[i].first);
      Fields->notes[i].Hidden = renum[i].second;
    }
  std::vector<int32_t> map;
  if ((r = ApplyMutation(map))) return err = r;
  GeometryChanged();
  if (zlom) ScaleX = ScaleY = 1.0f;
  PotlZahl = potlZahl;
  PotlNadpis = potlNadpis;
  LayOut(0, 0, 0);
  // Fits the shown height into the section's own: YLen 60 with VyskaZobr 80 gives 0.75. The test
  // above keeps a zero height out of the division.
  if ((PotlZahl || PotlNadpis) && VyskaZobr > 0) ScaleY = YLen / VyskaZobr;
  BuildFrameLines();
  ZlomDoSloupcu = zlom;
  if (zlom && (r = BreakIntoColumns())) return err = r;
  if ((r = BuildExplanations())) return err = r;
  PropagateColours();
  return 0;
}

int TVykOddil::WriteDefinition(TBufFil&) {
  SetLibError(Cz("Vložený oddíl ") + Ident + Cz(" nelze zapsat !"));
  return 1;
}

int TVykOddil::WriteBlock(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  TVykObjekt::WriteBlock(f, err, styleDefs);
  // An inline section has no file to name, and WriteDefinition refuses it, so err is set for the
  // rest of the block.
  if (InlineValue) {
    f.PutLine("  Value=", err);
    if (!err) err = WriteDefinition(f);
    f.PutLine(")", err);
  } else {
    int32_t ver = VerOdd;
    if (ver == 0) {
      size_t dot = FilePath.rfind('.');
      if (dot != std::string::npos) ver = std::max(0, VersionOfExtension(FilePath.substr(dot + 1)));
    }
    // Written before Ident, because ReadBlock loads the file on meeting Ident.
    f.PutIntLine("  VerOdd=", ver, err);
    f.PutStringLine("  Ident=", FileIdent, 256, err);
  }
  f.PutText("  Renum=", err);
  if (Fields) Fields->WriteRenum(f, err);
  else f.PutLine("0", err);
  f.PutIntLine("  Listu=", Listu, err);
  if (ZlomDoSloupcu) f.PutIntLine("  ZlomDoSloupcu=", ZlomDoSloupcu, err);
  if (!MutOdd.empty()) f.PutStringLine("  MutOdd=", MutOdd, 2, err);
  if (!VysOdd.empty()) f.PutStringLine("  VysOdd=", VysOdd, 6, err);
  if (PotlZahl) f.PutIntLine("  PotlZahl=", PotlZahl, err);
  if (PotlNadpis) f.PutIntLine("  PotlNadpis=", PotlNadpis, err);
  // The cut lists go out only with this flag set; each has its count first and a "*" after each
  // cut, as ReadBlock expects.
  if (ExtParJsouExt) {
    f.PutLine("  ExtParJsouExt=1", err);
    for (int k = 0; k < 2; ++k) {
      const auto& cuts = k == 0 ? VertCuts : HorzCuts;
      f.PutLine(std::string(k == 0 ? "  ExtParVertRezB=" : "  ExtParHorzRezB=") + std::to_string(cuts.size()), err);
      for (const auto& c : cuts) {
        f.PutLine(std::string("    ZachLeg=") + (c.ZachLeg ? "1" : "0"), err);
        f.PutIntLine("    Pocet=", c.Pocet, err);
        f.PutLine("    *", err);
      }
    }
  }
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

}  // namespace qvo::formlib
