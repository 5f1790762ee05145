// The classic section: a titled grid of rows and columns whose data cells
// are the fields a respondent fills in, with row legends on the left, column
// headings above, its mutations, explanations and column characteristics,
// read from its section definition file or inline from an ODDIL block.
#pragma once
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formlib/objects.h"
#include "formlib/pole.h"
#include "formlib/table.h"

namespace qvo::formlib {

class TVykVodil;

struct TInterval {
  int32_t start = 0;
  int32_t length = 0;
  bool operator==(const TInterval&) const = default;
};

struct TVytka {
  int32_t field = 0, mode = 0, textField = 0;
  bool operator==(const TVytka&) const = default;
};

struct TMutace {
  std::string Ident;  // 1
  std::string Nazev;  // 128
  std::vector<TInterval> Radky;
  std::vector<TVytka> VytkB;
  int32_t VytkC = 0;
  std::vector<TInterval> Slpce;
  float Sirka = 0, Vyska = 0;
  std::string VysvLok;
  std::string VysvGlob;  // 128
  int32_t VysvOZdroj = 0, VysvPZdroj = 0, UprSirDruh = 0;
  float UprSirka = 0;
  uint8_t SpojPoleLeg = 0;
  bool operator==(const TMutace&) const = default;
};

struct TOddilMutace {
  std::vector<TMutace> items;
  int32_t Pocet() const { return int32_t(items.size()); }
  void Clear() { items.clear(); }
  bool operator==(const TOddilMutace&) const = default;
};

// Reads the inside of a MUTACE block (up to its closing parenthesis).
int ParseMutations(TOddilMutace& m, TBufFil& f);
// Parses an interval list of mutation Number (1-based): kind 'R' rows, 'S' columns.
int ParseIntervals(TOddilMutace& m, int32_t number, char kind, const std::string& text, int32_t bound);
bool CompareIntervals(const TInterval& a, const TInterval& b);

struct TSectionExplanation {
  std::string Ident;  // 5
  std::string Text;
  bool operator==(const TSectionExplanation&) const = default;
};
// The keys of a POZNAMKA1 block up to its ")": VysvLokC, then VysvLokB with
// as many explanations as the last VysvLokC of the file's read announced
// (Announced, 0 at the read's start, none without one); Ident names the
// section in messages.
int ReadLocalExplanations(TBufFil& f, std::vector<TSectionExplanation>& out, int32_t& announced,
                          const std::string& ident);

// The answers to "replace the missing free section by the version found?"
// for one job that loads one section file many times (a sheet build loads it
// for each page part): while it lives, each question is asked once.
class PredecessorAnswers {
 public:
  PredecessorAnswers();
  ~PredecessorAnswers();
  PredecessorAnswers(const PredecessorAnswers&) = delete;
  PredecessorAnswers& operator=(const PredecessorAnswers&) = delete;
  // The answer given to Question in the innermost job, if any; Ask gives it
  // the first time.
  static bool Answer(const std::string& question, const std::function<bool()>& ask);

 private:
  PredecessorAnswers* outer_;
  std::map<std::string, bool> answers_;
};

struct TSectionCut {
  uint8_t ZachLeg = 0;
  int32_t Pocet = 0;
  bool operator==(const TSectionCut&) const = default;
};

struct TSectionTitle {
  float IdentX = 0, IdentY = 0, IdentW = 0, IdentH = 0;
  float TextX = 0, TextY = 0, TextW = 0, TextH = 0;
  float OriginX = 0, OriginY = 0;
  float BoxW = 0, BoxH = 0;
  float NameX = 0, NameY = 0, NameW = 0, NameH = 0;
  float CodeX = 0, CodeY = 0, CodeW = 0, CodeH = 0;
  std::string Code;  // 15
};

class TVykOddil : public TVykObjekt {
 public:
  TVykOddil();
  ~TVykOddil() override;

  void Reset();
  void Clear();
  std::string Describe(int32_t size) const override;
  void RegisterStyle() override;
  bool ContainsWord(const std::string& word, bool whole, bool caseSensitive) const override;
  bool IsEmpty() const { return Radku == 0 && Slpcu == 0; }
  bool HasTotalRow() const;
  // Appends the style to the painter's table unless a style of its name
  // (in capitals) is there; nonzero, with the reason in LibError, when the
  // comparisons pass the step bound of the read under way.
  [[nodiscard]] int AddStyleToStatement(const TextStyle& style);
  void PropagateColours();
  int FieldsNoop() {
    if (Fields) Fields->Noop();
    return 0;
  }

  // --- The ODDIL object block ---------------------------------------------------------
  int ReadBlock(TBufFil& f, int& err);
  // The whole block after its keyword, as every object reads its own.
  int ReadKeys(TBufFil& f, int& err) override { return ReadBlock(f, err); }
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  // An inline section cannot be written back: the definition text is not
  // kept (reported as a failure, nothing written).
  int WriteDefinition(TBufFil& f);

  // --- The section definition file -----------------------------------------------------
  int LoadFile(const std::string& path, int zero = 0);
  int ReadFile(TBufFil& f);
  int LoadPredecessor(std::string& name, int32_t& version, float& height);
  int EnsureColumnChars();
  int CollectColumnChars();

  // --- Mutations -------------------------------------------------------------------------
  int SelectMutation();
  // Rebuilds the section for the selected mutation and lays it out; the
  // caller builds the frame lines (BuildFrameLines) when the section has its
  // last shape.
  int ApplyMutation(std::vector<int32_t>& columnMap);
  bool InMutation(int32_t row, int32_t column) const;
  void ToMutationCoords(int32_t& rowOut, int32_t& colOut, int32_t row, int32_t column) const;
  void ComputeMutationSizes();
  const TMutace* SelectedMutation() const {
    return MutIndex > 0 && MutIndex <= Mutations.Pocet() ? &Mutations.items[size_t(MutIndex - 1)] : nullptr;
  }

  // --- Layout and drawing ------------------------------------------------------------------
  void LayOutTitle(float x, float y);
  void LayOut(float x, float y, int flags);
  void Relayout() override;
  void GeometryChanged() override;
  void BuildFrameLines();
  void LeftWidthsFromPositions();
  float ContentBottom() const;
  // The bottom of what the section draws: the grid and the notes below it,
  // or 5 mm below the grid when there are no notes.
  float ContentsHeight();
  void FieldNotes(float& y, bool measureOnly, float room, int32_t first, int32_t last, int32_t& count, int part);
  void ExplanationTail(float y);
  void Draw() override;
  void DrawContent();
  void DrawTitle(const std::string& suffix);
  // The main grid's cells of page parts Pass and Mode: legend and designation
  // cells in the main style, data cells in the data style, check boxes where
  // the characteristics make the data cells such (CrossOutFlag).
  void DrawGridTexts(int pass, int mode);
  // A data cell whose characteristic (its own, its column's or the
  // section's) is of type B: drawn as a check box.
  bool CrossOutFlag(int32_t row, int32_t col) const;
  int BreakIntoColumns();

  // --- Page splits and parts ------------------------------------------------------------------
  int SplitAtPage(const TPageFormat& page, bool includeHeadings, bool byColumns);
  int SplitColumnsAtPage(const TPageFormat& page);
  int MakeParts();
  // The extension made by a split (owned here when the section made it).
  std::unique_ptr<TVykObjekt> ownExtension;

  // --- Explanations and maintenance --------------------------------------------------------
  int BuildExplanations();
  int CompactFields();
  // Every explanation and mutation explanation under a heading, into NoteText.
  int BuildExplanationList();
  // A new section from Radku, Slpcu, Predsl, LegRad, LegSlo, SirOdd, VysRad.
  int CreateDefault(bool totalRow);
  int InsertColumnChar(int32_t column);
  int DeleteColumnChar(int32_t column);

  // Section parameters.
  std::string Ident;  // 8
  std::string Nazev;  // 128
  int32_t Radku = 0;
  float VysRad = 0;
  float BodyHeight = 0;
  int32_t LegRad = 0;
  int32_t Slpcu = 0;
  int32_t Predsl = 0;
  float SirOdd = 0;
  int32_t LegSlo = 0;
  std::string RokVzn;     // 4
  std::string FileIdent;  // 8
  std::string GestUtvar, GestJmeno;
  std::string HlStyl, IdStyl, PiStyl, TiStyl, LrStyl, LsStyl, PoStyl, DaStyl;
  std::string TextId;  // 80
  uint8_t ParamLinWi = 25;
  std::string ParamLinTy;  // 20
  std::string GloVys;      // 128
  int32_t PredrVerze = 0;
  float PredrVyska = 0;
  std::string PredrIdent;  // 8
  float VysTxtVlo = 0;
  std::string IdPrim;  // 8
  uint8_t Variabilni = 0;
  float MaxSirPodbChl = 0;
  uint8_t UniSirPodbChl = 0;
  float MaxVysPodbChl = 0;
  uint8_t UniVysPodbChl = 0;
  uint8_t NadPres = 0;
  std::string RvkKod, PlatiOd;  // 30
  uint8_t TotalRow = 0;

  // Blocks and owned data.
  TLBlok LBlok;
  THBlok HBlok;
  THlava Hlava;
  std::vector<TSectionExplanation> Explanations;
  std::unique_ptr<TVykPole> ownFields;
  TVykPole* Fields = nullptr;  // ownFields, or the parent's for a part
  float VyskaZobr = 0;
  TKontrVer Checks;
  int32_t Listu = 0;
  TOddilMutace Mutations;
  std::vector<TCharPole> ColumnChars;
  bool dataCharRead = false;
  int32_t VerOdd = 0;
  std::string MutOdd;  // 1
  int32_t MutIndex = 0;
  std::vector<int32_t> MutVlo;
  std::string VysOdd;  // 5
  int32_t PotlZahl = 0, PotlNadpis = 0;
  std::string FilePath;  // whole: a deep folder passes 255 characters
  float NewLeftWidth = 0, NewUpperHeight = 0;
  float TitleHeight = 0;
  int32_t ColumnCount = 0;
  TVykCary Lines;
  float ScaleX = 0, ScaleY = 0;
  TSectionTitle TitleLayout;
  std::unique_ptr<TVykVodil> Predecessor;
  TPageFormat PredecessorFormat;
  int32_t RowSplitLimit = 0;
  int32_t ZlomDoSloupcu = 0;
  int32_t HalfHeight = 0, TotalHeight = 0;
  uint8_t ExtParJsouExt = 0;
  std::vector<TSectionCut> VertCuts, HorzCuts;
  std::vector<std::unique_ptr<TVykOddil>> Parts;
  bool InlineValue = false;
  // The ODDIL block's field renumbering list (applied to Fields' notes).
  bool renumRead = false;
  std::vector<std::pair<int32_t, int32_t>> renum;  // fixed number, hidden: by note
  // Neighbouring legend cells a mutation merged (block 'H' the upper, 'L'
  // the left; the first cell and the one it reads as one with): the lines
  // inside them are erased at every build of the frame lines, where the
  // cells stand then, so a title or headings suppressed later move them too.
  struct MergedCells {
    char block;
    int32_t row, col, row2, col2;
  };
  std::vector<MergedCells> erasedLines;

 private:
  void PrepareBlocks();
  int ReadParam(TBufFil& f);
  int ReadVaria(TBufFil& f);
  // The legend grid of these column widths, with the body's rows.
  int SizeLegend(const std::vector<float>& widths);
  int ReadDataChar(TBufFil& f);
  std::string StyleOr(const std::string& s) const { return s.empty() ? HlStyl : s; }
  void Measure(const std::string& text, float& w, float& h);
};

}  // namespace qvo::formlib
