// The section definition file: its blocks read into the section, the free
// section named to stand in front of it, and the section-wide and
// column-wide characteristics settled after reading.
#include <algorithm>
#include <cmath>

#include "formlib/readbudget.h"

#include "platform/textname.h"
#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/oddil.h"
#include "formlib/styles.h"
#include "formlib/vodil.h"

namespace qvo::formlib {

namespace {
// Turns the text of a section definition into a filled section. ReadFile walks through the named
// blocks and passes each to its reader; LoadFile wraps it for a file on disk, while an inline
// definition comes to it directly. PARAM is the hinge: it fixes the sizes and makes the grid
// arrays that the cells, the column widths and DATACHAR are checked against. When the last block
// is in, style names are settled, shared characteristics are lifted out of the cells and the total
// row is detected. Failures travel as nonzero codes, with any text not yet shown waiting in
// LibError.
constexpr int32_t kMaxRows = 100000;
// The key table below carries these limits and ReadParam checks against the table, so a change
// here moves both together.
constexpr int32_t kMaxCols = 10000;

// The blocks of a section file and their keys; a text's limit is its room,
// a count's the largest the section is read with.
const KeySpec kKeys[] = {
    {"", "VERZE", KeyKind::Paren, 0},        {"", "PARAM", KeyKind::Paren, 0},
    {"", "STYL", KeyKind::Paren, 0},         {"", "VARIA", KeyKind::Paren, 0},
    {"", "HLAVA", KeyKind::Paren, 0},        {"", "LBLOK", KeyKind::Paren, 0},
    {"", "HBLOK", KeyKind::Paren, 0},        {"", "POLE", KeyKind::Paren, 0},
    {"", "KONTR", KeyKind::Paren, 0},        {"", "DATACHAR", KeyKind::Paren, 0},
    {"", "POZNAMKA", KeyKind::Paren, 0},     {"", "POZNAMKA1", KeyKind::Paren, 0},
    {"", "MUTACE", KeyKind::Paren, 0},
    {"PARAM", "Ident", KeyKind::Text, 9},    {"PARAM", "IdPrim", KeyKind::Text, 9},
    {"PARAM", "Nazev", KeyKind::Text, 129},  {"PARAM", "Radku", KeyKind::Count, kMaxRows},
    {"PARAM", "VysRad", KeyKind::Float, 0},  {"PARAM", "LegRad", KeyKind::Count, kMaxRows},
    {"PARAM", "Slpcu", KeyKind::Count, kMaxCols}, {"PARAM", "Predsl", KeyKind::Count, kMaxCols},
    {"PARAM", "SirOdd", KeyKind::Float, 0},  {"PARAM", "LegSlo", KeyKind::Count, 100},
    {"PARAM", "NadPres", KeyKind::Bool, 0},  {"PARAM", "RokVzn", KeyKind::Text, 5},
    {"PARAM", "GestUtvar", KeyKind::Text, 21}, {"PARAM", "GestJmeno", KeyKind::Text, 31},
    {"PARAM", "VyskaZobr", KeyKind::Float, 0}, {"PARAM", "HlStyl", KeyKind::Text, 17},
    {"PARAM", "IdStyl", KeyKind::Text, 17},  {"PARAM", "PiStyl", KeyKind::Text, 17},
    {"PARAM", "TiStyl", KeyKind::Text, 17},  {"PARAM", "LrStyl", KeyKind::Text, 17},
    {"PARAM", "LsStyl", KeyKind::Text, 17},  {"PARAM", "PoStyl", KeyKind::Text, 17},
    {"PARAM", "DaStyl", KeyKind::Text, 17},  {"PARAM", "TextId", KeyKind::Text, 81},
    {"PARAM", "LinWi", KeyKind::Byte, 0},    {"PARAM", "LinTy", KeyKind::Text, 21},
    {"PARAM", "GloVys", KeyKind::Text, 129}, {"PARAM", "PredrVerze", KeyKind::Long, 0},
    {"PARAM", "PredrVyska", KeyKind::Float, 0}, {"PARAM", "PredrIdent", KeyKind::Text, 9},
    {"PARAM", "VysTxtVlo", KeyKind::Float, 0}, {"PARAM", "Variabilni", KeyKind::Bool, 0},
    {"PARAM", "MaxSirPodbChl", KeyKind::Float, 0}, {"PARAM", "UniSirPodbChl", KeyKind::Bool, 0},
    {"PARAM", "MaxVysPodbChl", KeyKind::Float, 0}, {"PARAM", "UniVysPodbChl", KeyKind::Bool, 0},
    {"PARAM", "RvkKod", KeyKind::Text, 31},  {"PARAM", "PlatiOd", KeyKind::Text, 31},
    {"PARAM", "Styl", KeyKind::Other, 0},
    {"VARIA", "RelS", KeyKind::Other, 0},    {"VARIA", "LBlokVerD", KeyKind::Count, kMaxCols},
    {"VARIA", "HBlokHorD", KeyKind::Other, 0}, {"VARIA", "LBlokHorD", KeyKind::Other, 0},
    {"VARIA", "LBlokObla", KeyKind::Other, 0}, {"VARIA", "HBlokObla", KeyKind::Other, 0},
    {"VARIA", "HlavaObla", KeyKind::Other, 0}, {"VARIA", "MutVlo", KeyKind::Other, 0},
    {"POZNAMKA1", "VysvLokC", KeyKind::Count, 10000}, {"POZNAMKA1", "VysvLokB", KeyKind::Block, 0},
    {"VysvLokB", "Ident", KeyKind::Text, 6}, {"VysvLokB", "Text", KeyKind::LongText, 0},
};

// The room (or the largest count) the table gives Key of Scope.
int32_t Limit(const char* scope, std::string_view key) { return int32_t(KeyLimit(kKeys, scope, key)); }

// Either kind of slash ends the folder part: "a/b\S1.o1" leaves "S1.o1", from which the extension
// is then taken.
std::string FileStem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return StripExtension(name);
}

// Positions and sizes in mm beyond this describe no page (and would not
// convert to whole numbers for the layout).
constexpr double kMaxMm = 100000;

// Refuses a count or size that cannot describe a section.
int BadValue(const std::string& key, double value, const std::string& ident) {
  // Whole values are shown without decimals: 5 appears as "5" and 2.5 as "2.500000". The bound on
  // the next line keeps the conversion to a 64-bit integer in range, and a NaN fails it and is
  // printed as it is.
  std::string v = std::to_string(value);
  if (std::fabs(value) < 9e18 && value == double(int64_t(value))) v = std::to_string(int64_t(value));
  SetLibError(Cz("Oddíl ") + ident + Cz(": nepřípustná hodnota ") + key + " (" + v + ") !");
  return 1;
}

// Negative positions are allowed. The bound itself is not: 99999 passes, while 100000, infinities
// and NaN are refused.
bool DescribesPage(float mm) { return std::isfinite(mm) && std::fabs(double(mm)) < kMaxMm; }

// A position or size in mm of key Key, refused when no page can hold it.
int GetMm(TBufFil& f, float& out, const std::string& key, const std::string& ident) {
  // The range is checked only for a number that was really read; a failed read keeps its own code
  // and message.
  if (int e = f.GetFloat(out)) return e;
  return DescribesPage(out) ? 0 : BadValue(key, out, ident);
}

// "," and a position or size in mm of key Key; "," before each.
int ReadFloats(TBufFil& f, std::vector<float>& out, int32_t n, bool leadingComma, const std::string& key,
               const std::string& ident) {
  // The list gets its full length here, charged to the read, before any element is indexed. RelS
  // comes as "10,20,30" without a comma in front, while lists led by a count, such as "2,10,20",
  // need leadingComma for the first value too.
  if (!AssignCharged(out, n)) return f.ReportError(LibError());
  for (int32_t i = 0; i < n; ++i) {
    if (i || leadingComma)
      if (int e = f.Expect(",")) return e;
    if (int e = GetMm(f, out[size_t(i)], key, ident)) return e;
  }
  return 0;
}
}  // namespace

std::span<const KeySpec> SectionKeys() { return kKeys; }

// Returns 2 for a missing file, otherwise the code from opening or reading it.
int TVykOddil::LoadFile(const std::string& path, int) {
  int r = 0;
  if (!DefFileExists(path)) {
    SetLibError(NamedText(Cz("Oddílový soubor "), path, Cz(" nenalezen !")));
    r = 2;
  } else {
    // Lives through the opening and reading of this file, so that the charged lists and steps are
    // counted against its budget.
    ReadBudgetScope budget;
    TBufFil f;
    r = f.Open('R', path);
    if (!r) r = ReadFile(f);
    f.Close();
  }
  // Shows a waiting text and clears it, so the caller receives just the code. An empty LibError
  // brings up no box, which avoids a second one for a failure already shown.
  if (r && !LibError().empty()) {
    WarnBox(Cz("Chyba !"), LibError());
    ClearLibError();
  }
  return r;
}

// Gives the three grids the section's painter, fields and line store. Fields must be set
// beforehand, since each grid keeps its own copy of the pointer.
void TVykOddil::PrepareBlocks() {
  for (TVykTable* t : {static_cast<TVykTable*>(&LBlok), static_cast<TVykTable*>(&HBlok),
                       static_cast<TVykTable*>(&Hlava)}) {
    t->Clear();
    t->TypeLetter = 'T';
    t->Frame = 1;
    t->Painter = Painter;
    t->PageFormat = nullptr;
    t->Pole = Fields;
    // The fields belong to the section through ownFields, so no grid may take them as its own.
    t->OwnsPole = 0;
    t->Cary = &Lines;
    t->Col = t->Lin = 0;
    t->LinHei = 0;
    t->XOrg = t->YOrg = t->XLen = t->YLen = 0;
  }
}

// Starts from an empty section and reads until the text ends or a ")" stands where a block name
// would; that ")" is left for the caller. VerOdd, MutOdd and Listu are not touched, since
// ReadBlock may have read them before the definition.
int TVykOddil::ReadFile(TBufFil& f) {
  Clear();
  ownFields = std::make_unique<TVykPole>(Painter);
  Fields = ownFields.get();
  PrepareBlocks();
  // The grids already point at Lines. Assigning to it changes the contents and not the address, so
  // their pointers stay good.
  Lines = TVykCary(Painter, 25, "");
  Ident.clear(), Nazev.clear();
  Radku = LegRad = Slpcu = Predsl = LegSlo = 0;
  VysRad = SirOdd = VyskaZobr = 0;
  RokVzn.clear(), GestUtvar.clear(), GestJmeno.clear(), TextId.clear();
  HlStyl.clear(), IdStyl.clear(), PiStyl.clear(), TiStyl.clear();
  LrStyl.clear(), LsStyl.clear(), PoStyl.clear(), DaStyl.clear();
  PredrVerze = 0, PredrVyska = 0, PredrIdent.clear();
  VysTxtVlo = 0, IdPrim.clear(), Variabilni = 0;
  MaxSirPodbChl = MaxVysPodbChl = 0, UniSirPodbChl = UniVysPodbChl = 0, NadPres = 0;
  RvkKod.clear(), PlatiOd.clear();
  ParamLinWi = 25;
  ParamLinTy.clear();
  GloVys.clear();
  dataCharRead = false;
  // The stem in capitals, cut to 8 bytes: "longsection.o1" gives "LONGSECT". WriteBlock later
  // writes it as Ident.
  FileIdent = StrUpper(FileStem(f.FileName())).substr(0, 8);
  std::vector<StyleRename> renames;

  // One PARAM gives the section its sizes, which the grids, the fields and
  // DATACHAR that follow are read into; a second would change them under
  // what was read already.
  bool paramRead = false;
  int32_t announcedExplanations = 0;
  auto fail = [&](int code) {
    ShowLibError();
    return code ? 1 : 1;
  };
  f.SkipBlanks();
  std::string name;
  while (f.HasData() && f.Peek() != ')') {
    int r = f.GetName(name, 256);
    if (r == 2) r = f.ReportError(Cz("neznámé jméno bloku"));
    // Failures in a block's name or opening parenthesis return with their text still in LibError,
    // unlike those inside a block, which go through fail.
    if (r) return r;
    f.SkipBlanks();
    if ((r = f.Expect("("))) return r;
    f.SkipBlanks();
    if (name == "VERZE") {
      int32_t v = 0;
      if ((r = f.GetInt(v))) return fail(r);
      // Only versions above 1 are refused.
      if (v > 1) {
        SetLibError(Cz("Neodpovídá verze !"));
        return fail(1);
      }
    } else if (name == "PARAM") {
      if (paramRead) {
        SetLibError(Cz("Oddíl ") + Ident + Cz(": blok PARAM je zadán vícekrát !"));
        return fail(1);
      }
      paramRead = true;
      if ((r = ReadParam(f))) return fail(r);
    } else if (name == "STYL") {
      // Without a painter the styles go into a list that is thrown away. The block is still read
      // to its end, and the renames it causes are still collected.
      std::vector<TextStyle> scratch;
      auto& table = Painter ? Painter->styles : scratch;
      if ((r = MergeStyles(f, table, renames, true, Cz("klas.oddíl '") + Ident + "'"))) return fail(r);
    } else if (name == "VARIA") {
      if ((r = ReadVaria(f))) return fail(r);
    } else if (name == "HLAVA" || name == "LBLOK" || name == "HBLOK") {
      // An empty block before PARAM is let through, as it holds no cells to place.
      if (!paramRead && f.HasData() && f.Peek() != ')') {
        // The grid's size comes with PARAM: cells before it have no place.
        SetLibError(Cz("Blok ") + name + Cz(" předchází rozměry tabulky !"));
        return fail(1);
      }
      if (Radku != 0 || Slpcu != 0) {
        TVykTable& t = name == "HLAVA" ? static_cast<TVykTable&>(Hlava)
                       : name == "LBLOK" ? static_cast<TVykTable&>(LBlok)
                                         : static_cast<TVykTable&>(HBlok);
        if ((r = t.ReadGrid(f, name))) return fail(r);
      } else {
        // No table takes the grid: its numbers are passed over up to the
        // block's end, so that they are not read as the next block's name.
        while (f.HasData() && f.Peek() != ')') {
          const char c = f.Peek();
          // Only what a list of numbers can contain is passed over, so "1,0,-3" goes by and a
          // letter fails the read.
          if (!((c >= '0' && c <= '9') || c == ',' || c == '-' || c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            f.ReportError(Cz("chybný znak"));
            return fail(1);
          }
          f.GetChar();
        }
      }
    } else if (name == "POLE") {
      int e = 0;
      if ((r = Fields->ReadPole(f, e))) return fail(r);
    } else if (name == "KONTR") {
      int e = 0;
      if ((r = Checks.Read(f, e))) {
        // The check reader has shown its text already.
        ClearLibError();
        return fail(r);
      }
    } else if (name == "DATACHAR") {
      if (!paramRead) {
        SetLibError(NamedText(Cz("Oddíl "), FileIdent, Cz(": DATACHAR před rozměry oddílu !")));
        return fail(1);
      }
      if ((r = ReadDataChar(f))) return fail(r);
    } else if (name == "POZNAMKA") {
      std::string text;
      if ((r = f.GetLongText(text))) return fail(r);
      // Replaces every explanation read so far with one entry named "STD". An empty text leaves
      // the list as it is.
      if (!text.empty()) Explanations.assign(1, TSectionExplanation{"STD", text});
    } else if (name == "POZNAMKA1") {
      if ((r = ReadLocalExplanations(f, Explanations, announcedExplanations, Ident))) return fail(r);
    } else if (name == "MUTACE") {
      if ((r = ParseMutations(Mutations, f))) return fail(r);
    } else {
      f.ReportError(Cz("Chybný blok proměnných ") + name + " !");
      return fail(1);
    }
    f.SkipBlanks();
    // A text cut inside a block has lost its end: refused, not taken as whole.
    if (!f.HasData()) {
      f.ReportError(Cz("předčasný konec textu"));
      return fail(1);
    }
    // ReadParam, ReadVaria and ReadLocalExplanations stop on their ")" without taking it; it is
    // taken here, so that the loop does not mistake it for the end of the definition.
    f.GetChar();
    f.SkipBlanks();
  }
  if (Fields->CheckNoteSlots(f)) return fail(1);
  // The renames of this file's style list reach its own names only, each
  // name by its own rename: a later rename of the name another became
  // (STANDARD_01 after STANDARD became it) is another style's.
  for (std::string* s : {&HlStyl, &IdStyl, &PiStyl, &TiStyl, &LrStyl, &LsStyl, &PoStyl, &DaStyl})
    ApplyStyleRename(renames, *s);
  Fields->RenameStyles(renames);
  // The default styles are handed out after the renames, so the grids receive the final name. A
  // legend that has a style of its own keeps it.
  Styl = HlStyl;
  Hlava.Styl = HlStyl;
  HBlok.Styl = HlStyl;
  if (LBlok.Styl.empty()) LBlok.Styl = HlStyl;
  // Needs the main grid's cells and the fields they refer to, and so waits until every block is
  // read. The total-row test below depends on the same data.
  if (EnsureColumnChars()) return fail(1);
  TotalRow = HasTotalRow();
  return 0;
}

// Reads keys in any order except where one uses another, then checks the sizes, and only then
// makes the arrays. Messages name the section by Ident as read so far.
int TVykOddil::ReadParam(TBufFil& f) {
  std::string key;
  for (;;) {
    f.SkipBlanks();
    if (!f.HasData() || f.Peek() == ')') break;
    int r = f.GetName(key, 512);
    if (r == 2) r = f.ReportError(Cz("neznámé jméno proměnné"));
    if (r) return r;
    f.SkipBlanks();
    if ((r = f.Expect("="))) return r;
    f.SkipBlanks();
    if (key == "Ident") r = f.GetString(Ident, Limit("PARAM", key));
    else if (key == "IdPrim") r = f.GetString(IdPrim, Limit("PARAM", key));
    else if (key == "Nazev") r = f.GetText(Nazev, Limit("PARAM", key));
    else if (key == "Radku") r = f.GetInt(Radku);
    else if (key == "VysRad") r = f.GetFloat(VysRad);
    else if (key == "LegRad") r = f.GetInt(LegRad);
    else if (key == "Slpcu") r = f.GetInt(Slpcu);
    else if (key == "Predsl") r = f.GetInt(Predsl);
    else if (key == "SirOdd") r = f.GetFloat(SirOdd);
    else if (key == "LegSlo") r = f.GetInt(LegSlo);
    else if (key == "NadPres") r = f.GetBool(NadPres);
    else if (key == "RokVzn") r = f.GetString(RokVzn, Limit("PARAM", key));
    else if (key == "GestUtvar") r = f.GetString(GestUtvar, Limit("PARAM", key));
    else if (key == "GestJmeno") r = f.GetString(GestJmeno, Limit("PARAM", key));
    else if (key == "VyskaZobr") r = GetMm(f, VyskaZobr, key, Ident);
    else if (key == "HlStyl") r = f.GetString(HlStyl, Limit("PARAM", key));
    else if (key == "IdStyl") r = f.GetString(IdStyl, Limit("PARAM", key));
    else if (key == "PiStyl") r = f.GetString(PiStyl, Limit("PARAM", key));
    else if (key == "TiStyl") r = f.GetString(TiStyl, Limit("PARAM", key));
    else if (key == "LrStyl") r = f.GetString(LrStyl, Limit("PARAM", key));
    else if (key == "LsStyl") r = f.GetString(LsStyl, Limit("PARAM", key));
    else if (key == "PoStyl") r = f.GetString(PoStyl, Limit("PARAM", key));
    else if (key == "DaStyl") r = f.GetString(DaStyl, Limit("PARAM", key));
    else if (key == "TextId") r = f.GetText(TextId, Limit("PARAM", key));
    else if (key == "LinWi") r = f.GetByte(ParamLinWi);
    else if (key == "LinTy") r = f.GetString(ParamLinTy, Limit("PARAM", key));
    else if (key == "GloVys") r = f.GetString(GloVys, Limit("PARAM", key));
    else if (key == "PredrVerze") r = f.GetInt(PredrVerze);
    else if (key == "PredrVyska") r = GetMm(f, PredrVyska, key, Ident);
    else if (key == "PredrIdent") {
      r = f.GetString(PredrIdent, Limit("PARAM", key));
      // The free section is loaded on the spot with the SirOdd, PredrVerze and PredrVyska known by
      // now, so those keys have to stand before PredrIdent. An empty name means there is none.
      if (!r && !PredrIdent.empty()) {
        if (!IsBareName(PredrIdent)) {
          SetLibError(Cz("Nepřípustné jméno volného oddílu '") + PredrIdent + "' !");
          return 1;
        }
        // Its failure is pending, or was shown (or the question answered No).
        if (LoadPredecessor(PredrIdent, PredrVerze, PredrVyska)) return 1;
      }
    } else if (key == "VysTxtVlo") r = GetMm(f, VysTxtVlo, key, Ident);
    else if (key == "Variabilni") r = f.GetBool(Variabilni);
    else if (key == "MaxSirPodbChl") r = GetMm(f, MaxSirPodbChl, key, Ident);
    else if (key == "UniSirPodbChl") r = f.GetBool(UniSirPodbChl);
    else if (key == "MaxVysPodbChl") r = GetMm(f, MaxVysPodbChl, key, Ident);
    else if (key == "UniVysPodbChl") r = f.GetBool(UniVysPodbChl);
    else if (key == "RvkKod") r = f.GetString(RvkKod, Limit("PARAM", key));
    else if (key == "PlatiOd") r = f.GetString(PlatiOd, Limit("PARAM", key));
    else if (key == "Styl" && !Painter)
      // The style would go to no table, and HlStyl would name a style that
      // exists nowhere.
      r = f.ReportError(Cz("klíč Styl nelze přijmout, oddíl nemá tabulku stylů"));
    else if (key == "Styl") {
      TextStyle s;
      r = ReadStyle(f, s, true);
      // If a style of this name is already in the painter's table, that one stays, and HlStyl
      // below refers to it instead of the one just read.
      if (!r && AddStyleToStatement(s)) r = f.ReportError(LibError());
      if (!r) HlStyl = s.NAME;
    } else
      r = f.ReportError(Cz("neznámé jméno proměnné"));
    if (r) return r;
    f.SkipBlanks();
    bool atEnd = false;
    if ((r = f.CheckNotEnd(atEnd))) return r;
  }
  // Sizes that cannot describe a section are refused before any array is made.
  for (const auto& [key, value] : {std::pair<const char*, int32_t>{"Radku", Radku}, {"Slpcu", Slpcu},
                                    {"Predsl", Predsl}, {"LegRad", LegRad}, {"LegSlo", LegSlo}})
    if (value < 0 || value > Limit("PARAM", key)) return BadValue(key, value, Ident);
  // The test is written as a negated range so that NaN, which fails every comparison, is refused
  // as well.
  if (!(VysRad >= 0 && VysRad < 10000)) return BadValue("VysRad", VysRad, Ident);
  if (!(SirOdd >= 0 && SirOdd < 100000)) return BadValue("SirOdd", SirOdd, Ident);
  // Slpcu=4 with Predsl=2 gives 7 columns, indexes 0 to 6, of which 3 to 6 are the data columns.
  // The limits on both counts keep the sum far from overflow.
  ColumnCount = Slpcu + Predsl + 1;
  Fields->Empty();
  Hlava.Clear();
  Hlava.Col = ColumnCount;
  // One row more than Radku, so that rows 1 to Radku are all valid indexes. The heading grid below
  // has exactly LegRad rows.
  Hlava.Lin = Radku + 1;
  Hlava.LinHei = VysRad;
  if (int r = Hlava.MakeArrays()) return r;
  HBlok.Clear();
  HBlok.Col = ColumnCount;
  HBlok.Lin = LegRad;
  HBlok.LinHei = VysRad;
  if (int r = HBlok.MakeArrays()) return r;
  // A legend given its columns before the sizes has the grid's rows too:
  // its columns and their widths stay, its rows are made for Radku.
  if (LBlok.Col > 0) {
    // SizeLegend clears the legend, so its areas are set aside here and put back afterwards.
    auto areas = LBlok.Obla;
    // The widths are passed as a copy: SizeLegend takes a reference and clears LBlok first, which
    // would otherwise wipe its own input.
    if (int r = SizeLegend(std::vector<float>(LBlok.RelS))) return r;
    LBlok.Obla = std::move(areas);
  }
  return 0;
}

// Makes the legend anew, with one column for each width and as many rows as the main grid. Before
// PARAM, Radku is 0 and the legend gets a single row; ReadParam then calls this again with the
// real count.
int TVykOddil::SizeLegend(const std::vector<float>& widths) {
  LBlok.Clear();
  LBlok.Col = int32_t(widths.size());
  LBlok.Lin = Radku + 1;
  LBlok.LinHei = VysRad;
  if (int r = LBlok.MakeArrays()) return r;
  // Where MakeArrays made no width array, none is forced in.
  if (!LBlok.RelS.empty()) LBlok.RelS = widths;
  return 0;
}

// Most of these keys fill arrays that PARAM or an earlier key has made, so their order in the text
// matters.
int TVykOddil::ReadVaria(TBufFil& f) {
  std::string key;
  for (;;) {
    f.SkipBlanks();
    if (!f.HasData() || f.Peek() == ')') break;
    int r = f.GetName(key, 256);
    if (r == 2) r = f.ReportError(Cz("neznámé jméno proměnné"));
    if (r) return r;
    f.SkipBlanks();
    if ((r = f.Expect("="))) return r;
    f.SkipBlanks();
    auto noArrays = [&](const char* what) {
      SetLibError(Cz("Oddíl ") + Ident + ": " + what + Cz(" před rozměry oddílu !"));
      return 1;
    };
    if (key == "RelS") {
      // An empty width array shows that PARAM has not made the main grid yet.
      if (Hlava.RelS.empty()) return noArrays("RelS");
      std::vector<float> w;
      if ((r = ReadFloats(f, w, ColumnCount, false, key, Ident))) return r;
      Hlava.RelS = w;
      // The headings take the same widths, so that they stand over their columns. With LegRad=0
      // there are no heading rows to size.
      if (HBlok.Lin > 0) HBlok.RelS = w;
    } else if (key == "LBlokVerD") {
      int32_t n = 0;
      if ((r = f.GetInt(n))) return r;
      // The count is checked before the list is made. "2,30,12" describes a legend of two columns,
      // 30 and 12 mm wide.
      if (n < 0 || n > Limit("VARIA", key)) return BadValue("LBlokVerD", n, Ident);
      std::vector<float> w;
      if ((r = ReadFloats(f, w, n, true, key, Ident))) return r;
      // This rebuilds the legend, so LBlokHorD and LBlokObla have to come after LBlokVerD or their
      // values are lost.
      if ((r = SizeLegend(w))) return r;
    } else if (key == "HBlokHorD" || key == "LBlokHorD") {
      bool upper = key == "HBlokHorD";
      int32_t n = 0;
      if ((r = f.GetInt(n))) return r;
      TVykTable& t = upper ? static_cast<TVykTable&>(HBlok) : static_cast<TVykTable&>(LBlok);
      // The count must equal the rows the grid already has, so these positions can never resize
      // it.
      if (n != t.Lin || t.HorD.empty())
        return f.ReportError(upper ? Cz("chyba v HBlokHorD") : Cz("chyba v LBlokHorD"));
      std::vector<float> h;
      // A grid of n rows has n+1 horizontal lines: two heading rows could read "2,0,5,10".
      if ((r = ReadFloats(f, h, n + 1, true, key, Ident))) return r;
      t.HorD = h;
      // The main grid takes over the legend's row positions so that both line up, provided the two
      // have equally many.
      if (!upper && Hlava.HorD.size() == h.size()) Hlava.HorD = h;
    } else if (key == "LBlokObla") {
      r = LBlok.ReadAreas(f);
    } else if (key == "HBlokObla") {
      r = HBlok.ReadAreas(f);
    } else if (key == "HlavaObla") {
      r = Hlava.ReadAreas(f);
    } else if (key == "MutVlo") {
      if (ColumnCount <= 0) return noArrays("MutVlo");
      // One entry for each column of the main grid, those before the data included, which is why
      // ColumnCount must be known.
      MutVlo.assign(size_t(ColumnCount), 0);
      for (auto& v : MutVlo) {
        if ((r = f.GetInt(v))) return r;
        if (f.HasData()) f.GetChar();
      }
    } else
      r = f.ReportError(Cz("neznámé jméno proměnné"));
    if (r) return r;
    f.SkipBlanks();
  }
  return 0;
}

int TVykOddil::ReadDataChar(TBufFil& f) {
  int32_t n = 0;
  if (int r = f.GetInt(n)) return r;
  // One characteristic for the whole section and one for each data column: Slpcu=3 requires 4.
  if (n != Slpcu + 1) {
    SetLibError(Cz("Oddíl ") + Ident + Cz(": počet datových charakteristik ") + std::to_string(n) +
                Cz(" neodpovídá počtu sloupců ") + std::to_string(Slpcu) + " !");
    return 1;
  }
  if (!AssignCharged(ColumnChars, n)) return f.ReportError(LibError());
  for (auto& c : ColumnChars) {
    f.SkipBlanks();
    if (int r = f.Expect("CharP=")) return r;
    int e = 0;
    if (int r = c.Read(f, e)) return r;
    f.SkipBlanks();
  }
  // Set only when all were read. From then on EnsureColumnChars leaves the list as it is and
  // collects nothing from the cells.
  dataCharRead = true;
  return 0;
}

// The count belongs to the caller and outlives the call, so a later block of the same file can
// rely on a VysvLokC read earlier.
int ReadLocalExplanations(TBufFil& f, std::vector<TSectionExplanation>& out, int32_t& count,
                          const std::string& ident) {
  std::string key;
  for (;;) {
    f.SkipBlanks();
    if (!f.HasData() || f.Peek() == ')') break;
    int r = f.GetKey(key, 80);
    if (r == 2) r = f.ReportError(Cz("neznámé jméno proměnné"));
    if (r) return r;
    f.SkipBlanks();
    if (key == "VysvLokC") {
      if ((r = f.GetInt(count))) return r;
      // Refused before the list is sized, so neither a negative nor a huge count reaches the
      // allocation.
      if (count < 0 || count > Limit("POZNAMKA1", key)) return BadValue("VysvLokC", count, ident);
      if (!AssignCharged(out, count)) return f.ReportError(LibError());
    } else if (key == "VysvLokB") {
      // As many entries as the last VysvLokC announced (none without one),
      // so that the entries read before are not overwritten.
      for (int32_t i = 0; i < count && size_t(i) < out.size(); ++i) {
        // The loop is bound by the list as well as by the count, because POZNAMKA may have
        // replaced the list since: with 3 announced and 1 entry left, only the first is read.
        TSectionExplanation& e = out[size_t(i)];
        std::string sub;
        for (;;) {
          f.SkipBlanks();
          if (!f.HasData()) return f.ReportError(Cz("předčasný konec textu"));
          if (f.Peek() == '*') break;
          if ((r = f.GetKey(sub, 80))) {
            if (r == 2) r = f.ReportError(Cz("neznámé jméno proměnné"));
            return r;
          }
          f.SkipBlanks();
          if (sub == "Ident") r = f.GetString(e.Ident, Limit("VysvLokB", sub));
          else if (sub == "Text") r = f.GetLongText(e.Text);
          else {
            SetLibError(Cz("Chybná proměnná ") + sub + " !");
            return 1;
          }
          if (r) return r;
        }
        f.GetChar();
      }
    } else {
      SetLibError(Cz("Chybná proměnná ") + key + " !");
      return 1;
    }
    f.SkipBlanks();
  }
  return 0;
}

// Sees to it that ColumnChars has Slpcu+1 entries: index 0 for the whole section, 1 to Slpcu for
// the data columns.
int TVykOddil::EnsureColumnChars() {
  // A DATACHAR block gave the columns their characteristics: the cells keep
  // their own, which the block already holds where a column takes one.
  if (dataCharRead) return 0;
  // A characteristic per column, charged like the grids the columns make.
  if (!AssignCharged(ColumnChars, int64_t(std::max(Slpcu, 0)) + 1)) return 1;
  return CollectColumnChars();
}

// Moves the characteristics that cells declare for the section (PlOdd) or their column (PlSlp)
// into ColumnChars, which must already have Slpcu+1 entries. One carrying both flags goes to both
// places. Equal repeats are fine; differing ones are each shown, the last one stays, and the
// result is 1.
int TVykOddil::CollectColumnChars() {
  // Conflicts are shown in boxes of their own, so an older text must not be left to look like
  // their cause.
  ClearLibError();
  bool conflict = false;
  if (!Fields || Hlava.Matx.empty()) return 0;
  for (int32_t c = 1; c <= Slpcu; ++c)
    for (int32_t r = 1; r <= Radku; ++r) {
      if (!Hlava.InGrid(r, Predsl + c)) continue;
      uint32_t field = Hlava.CellField(r, Predsl + c);
      // Cells without a field, or with a number past the last field, are skipped before the field
      // list is asked.
      if (field == 0 || int32_t(field) > Fields->FieldCount()) continue;
      TCharPole* ch = Fields->GetCharP(int32_t(field));
      if (!ch) continue;
      TCharPole copy = *ch;
      bool moved = false;
      if (copy.PlOdd != 0) {
        // Only a different characteristic is a conflict. The scan goes on after it, so that one
        // read reports them all.
        if (!ColumnChars[0].Empty() && !(ColumnChars[0] == copy)) {
          WarnBox(Cz("Chyba !"), "{" + Ident + Cz(": Oddíl obsahuje více než jednu celooddílovou charakteristiku pole !}"));
          conflict = true;
        }
        ColumnChars[0] = copy;
        moved = true;
      }
      if (copy.PlSlp != 0) {
        if (!ColumnChars[size_t(c)].Empty() && !(ColumnChars[size_t(c)] == copy)) {
          WarnBox(Cz("Chyba !"), "{" + Ident + Cz(": Sloupec ") + std::to_string(c) +
                                     Cz(" oddílu obsahuje více než jednu globální charakteristiku pole !}"));
          conflict = true;
        }
        ColumnChars[size_t(c)] = copy;
        moved = true;
      }
      // The cell gives up its own reference once the shared entry holds the characteristic.
      if (moved) Fields->Field(int32_t(field)).CharP = 0;
    }
  // The conflicts were shown already: the read fails without a further box.
  return conflict ? 1 : 0;
}

namespace {
// The innermost living job, or null when there is none.
PredecessorAnswers* g_answers = nullptr;
}  // namespace

// Each job remembers the one before it and the destructor puts that one back, so jobs must end in
// the reverse order of their start, as local objects do.
PredecessorAnswers::PredecessorAnswers() : outer_(g_answers) { g_answers = this; }
PredecessorAnswers::~PredecessorAnswers() { g_answers = outer_; }

// Without a job the question is asked every time. Within one, the question's text is the key and a
// No is remembered just like a Yes. A nested job does not look into the outer one's answers.
bool PredecessorAnswers::Answer(const std::string& question, const std::function<bool()>& ask) {
  if (!g_answers) return ask();
  auto it = g_answers->answers_.find(question);
  if (it == g_answers->answers_.end()) it = g_answers->answers_.emplace(question, ask()).first;
  return it->second;
}

// Name, version and height go in as the wish and come out as what was really loaded. On failure or
// a refused replacement they stay unchanged and the result is 1.
int TVykOddil::LoadPredecessor(std::string& name, int32_t& version, float& height) {
  std::string ext;
  bool haveExt = MakeVersionExtension(ext, 'w', version) == 0;
  std::string path = FolderPath(kFolderVod) + name + "." + ext;
  if (!haveExt || !DefFileExists(path)) {
    int newest = 0;
    std::string found;
    int n = FindNewestVersion(&newest, &found, FolderPath(kFolderVod) + name + ".w");
    // A version that gives no valid extension ends here even when other versions of the section
    // exist.
    if (!haveExt || n <= 0) {
      WarnBox(Cz("Chyba !"), NamedText(Cz("Volný oddíl "), name + "." + ext, Cz(" neexistuje !")));
      ClearLibError();
      return 1;
    }
    size_t slash = found.find_last_of("/\\");
    std::string foundName = slash == std::string::npos ? found : found.substr(slash + 1);
    // The question names both the missing and the found file, so the remembered answer holds for
    // this pair alone.
    const std::string question =
        NamedText(Cz("Volný oddíl "), name + "." + ext, NamedText(Cz(" neexistuje, ale existuje "), foundName, " . Nahradit?"));
    // Only result 6 counts as consent; with any other the load ends and no further message is set.
    if (!PredecessorAnswers::Answer(question, [&] { return AskBox(question, Cz("Je zde problém :")) == 6; }))
      return 1;
    path = found;
  }
  TPageFormat saved = PredecessorFormat;
  // A member and not a local, because the free section below receives its address. It is built
  // from SirOdd, which therefore has to be read by now.
  PredecessorFormat = TPageFormat{0, 0, 290, SirOdd, 0, 0, 0, 0};
  // Height 0 means none was given, and 10 is used to start with; a given 25 stays 25.
  float h = height != 0 ? height : 10.0f;
  auto v = std::make_unique<TVykVodil>(0, 0, SirOdd, h, Painter, &PredecessorFormat, path);
  // The earlier format is put back, and the earlier Predecessor has not been touched yet.
  if (v->CtorFailed) {
    PredecessorFormat = saved;
    return 1;
  }
  Predecessor = std::move(v);
  // Takes name and version from the file really used: if version 3 was asked for and 5 accepted
  // instead, PredrVerze becomes 5.
  name = FileStem(path).substr(0, 8);
  size_t dot = path.rfind('.');
  version = dot == std::string::npos ? 0 : std::max(0, VersionOfExtension(path.substr(dot + 1)));
  height = Predecessor->YLen;
  return 0;
}

}  // namespace qvo::formlib
