// The free section: a small form of its own (one page of objects with its
// field table, notes, checks, v-field styles, local explanations and
// mutation areas) kept in a contents file of the vod folder or inline in
// its instance block, drawn scaled into its rectangle on a statement page,
// or shown in parts by extension objects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/document.h"
#include "formlib/objects.h"
#include "formlib/oddil.h"
#include "formlib/pole.h"

namespace qvo::formlib {

class TVykExtVod;

// A local explanation: its name (at most 5 characters) and its text.
using TVodExplanation = TSectionExplanation;

// A mutation area: a letter of SeznMut removes the objects that meet Rect.
struct TVodArea {
  RectMm Rect;
  std::string SeznMut;  // 32; words separated by blanks or commas
  std::vector<TVykObjekt*> AreaObjects;
  RectMm AreaBounds;
};

class TVykVodil : public TVykObjekt, public TInnerPageOwner {
 public:
  // The object factory's constructor.
  explicit TVykVodil(TVykKresli* painter = nullptr);
  // Reads the contents file at Path: CtorFailed 0, 1 failure, or 'M' for
  // contents without a natural size (an embryo).
  TVykVodil(float x, float y, float w, float h, TVykKresli* painter, TPageFormat* format, const std::string& path);
  ~TVykVodil() override;
  TVykVodil(const TVykVodil&) = delete;
  TVykVodil& operator=(const TVykVodil&) = delete;

  void Reset();

  // --- Object interface --------------------------------------------------------------------
  void Draw() override;
  void GeometryChanged() override { Recompute(); }
  std::string Describe(int32_t size) const override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override { return ReadInstance(f, nullptr, err); }
  void RegisterStyle() override;
  int ListFiles(std::vector<UsedFileEntry>& list) override { return ListFiles(list, true); }
  int ListFiles(std::vector<UsedFileEntry>& list, bool ownFile);
  bool ContainsWord(const std::string& word, bool whole, bool caseSensitive) const override;
  TVykSetPage* InnerPage() override { return PageSet.Page(0); }
  float InnerScaleX() const override { return ScaleX; }

  // --- The instance block ------------------------------------------------------------------
  // TakeOver: the folder table (indexed as the form folders) of a library
  // whose contents files may be taken over; null from the exported paths.
  int ReadInstance(TBufFil& f, const std::vector<std::string>* takeOver, int& err);
  int ReadInstanceKeys(TBufFil& f, const std::vector<std::string>* takeOver, int& err);
  int WriteInstanceKeys(TBufFil& f, int& err, bool styleDefs);
  // The help text from the chosen explanation and the fields' explanations.
  int BuildExplanationText();

  // --- Contents ---------------------------------------------------------------------------
  // Mode 0 reads everything, mode 1 only up to the end of the PARAM keys.
  // 0, 2 when the file does not exist, or the failure's code.
  int OpenContentsFile(const std::string& path, int32_t mode);
  int ReadContents(TBufFil& f, int32_t mode);
  int WriteContents(TBufFil& f, int& err, bool styleDefs);
  void ClearContents();
  void UpdateHeaderTexts();
  int CompactFieldTable();
  int LinkVFieldStyles();
  int RenumberNotes();
  bool IsEmbryo() const { return SirkaOdd == 0 && VyskaOdd == 0; }

  // --- Layout and drawing --------------------------------------------------------------------
  void NormalizeOrigin();
  void RestoreOrigin();
  void MeasureNaturalSize();
  void Recompute();
  void DrawAllObjects();
  // Divides the contents between the section and its overflow extension.
  int SplitForExtension(const TPageFormat& page);
  void DrawExtensionPart();
  // Part K of the extension parts: the objects, their bounds, and unless
  // NoDrawing, drawn.
  void PartBounds(bool noDrawing, int32_t k, int32_t& count, RectMm& rect);
  // Nonzero, with the reason in LibError, when the work of the areas and
  // objects passes the bound of the read under way.
  int ApplyMutation();
  // Closes the gap area K leaves; Above: the removed area just above it (-1
  // none), whose gap reaches this one's when nothing stands between them.
  void CloseAreaGap(int32_t k, int32_t above);

  // Identity of the contents. Ident has room for the mutation letter.
  std::string Ident;  // 8 in a definition file
  // What a mutation appended to Ident: shown, never written to a file.
  std::string IdentSuffix;
  std::string Nazev;  // 128
  std::string Rok;    // 4
  uint16_t ShowIdent = 0, ShowNazev = 0, ShowRok = 0;
  std::string GestUtvar;  // 20
  std::string GestJmeno;  // 30
  std::string RvkKod;     // 30
  std::string PlatiOd;    // 30
  TVykSetDoc PageSet;     // only its first page is used
  std::vector<TVodExplanation> Explanations;
  TVykPole FieldTable;
  float SirkaOdd = 0, VyskaOdd = 0;
  TKontrVer Checks;
  TVykText* IdentText = nullptr;  // also on the instance page
  TVykText* NazevText = nullptr;
  TVykText* RokText = nullptr;
  std::string StylVPLeg, StylVPKod, StylVPPol, StylVPCis;  // 16 each
  std::string GloVys;                                       // 128
  int32_t Listu = 1;
  std::vector<TVodArea> Areas;
  std::string MutOdd;  // 1
  std::string VysOdd;  // 5
  bool ExtParJsouExt = false;
  std::vector<float> PartBreaks;
  std::vector<TVykExtVod*> PartExtensions;  // not owned
  std::string FilePath;                     // whole: a deep folder passes 255 characters
  float ScaleX = 0, ScaleY = 0;
  float OriginX = 0, OriginY = 0;
  bool Inline = false;
  // The overflow extension this section made itself (none is linked).
  std::unique_ptr<TVykObjekt> ownExtension;

 private:
  TVykSetPage& Page() { return *PageSet.Page(0); }
  int LoadIdent(const std::string& name, int32_t version, const std::vector<std::string>* takeOver);
  int ReadContentsBlocks(TBufFil& f, int32_t mode);
  int ReadParam(TBufFil& f, int32_t mode);
  int ReadHeaderText(TBufFil& f, TVykText*& text, uint16_t& show, const std::string& value);
  int ReadAreas(TBufFil& f);
  int WriteParam(TBufFil& f, int& err, bool styleDefs);
  std::string YearText() const;
  void RemoveHeaderText(TVykText*& text);
  void DrawObjects(bool extension);
  // The header and notes texts read with the parameters, whose style names
  // wait for the contents' style list (read after them) to be renamed.
  std::vector<TVykText*> headerTextsRead_;
};

}  // namespace qvo::formlib
