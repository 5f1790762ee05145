// Drawable objects of a form page: the common base (rectangle, frame, style,
// colours, the shared keys of every object block), text objects, bitmaps,
// lines, and the frame-line sets that sections collect.
#pragma once
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/objlist.h"
#include "formlib/painter.h"
#include "formlib/records.h"
#include "formlib/styles.h"

namespace qvo::formlib {

// Reads an object block's "key=value" lines up to its star, then the star and
// the blanks after it. keyFn(key) reads the value and gives 0 or the failure;
// a key is at most KeySize - 1 characters.
template <class KeyFn>
int ReadObjectKeys(TBufFil& f, int& err, KeyFn keyFn, int32_t keySize = 40) {
  if (err) return err;
  std::string key;
  for (;;) {
    f.SkipBlanks();
    if (f.AtEnd()) return err = f.ReportError(Cz("předčasný konec textu"));
    if (f.Peek() == '*') break;
    int r = f.GetKey(key, keySize);
    if (r == 2) r = f.ReportError(Cz("neznámá proměnná ") + std::string(1, f.Peek()));
    if (!r) r = keyFn(key);
    if (r) return err = r;
  }
  f.GetChar();
  f.SkipBlanks();
  return 0;
}

// The same, then the block's ")" and the blanks after it.
template <class KeyFn>
int ReadObjectKeysToEnd(TBufFil& f, int& err, KeyFn keyFn, int32_t keySize = 40) {
  if (ReadObjectKeys(f, err, keyFn, keySize)) return err;
  if ((err = f.Expect(")")) != 0) return err;
  f.SkipBlanks();
  return 0;
}

// The statement's DtSilaCaryBool while it is read: every new object takes it.
extern int32_t CurrentLineWeight;

class TVykObjekt : public TMyListNode {
 public:
  TVykObjekt();
  TVykObjekt(char letter, float x, float y, float w, float h, int32_t frame, TVykKresli* painter,
             TPageFormat* pageFormat);
  ~TVykObjekt() override = default;

  virtual void Draw();
  virtual void Relayout() {}
  virtual void GeometryChanged() {}
  virtual int HitZone(float x, float y) const;
  virtual std::string Describe(int32_t size) const;
  float StyleLineHeight() const;
  virtual void InsertInto(TMyList* list) {
    if (list) list->Append(this);
  }
  virtual void MoveBy(float dx, float dy) {
    XOrg += dx;
    YOrg += dy;
  }
  virtual void SetRect(float x, float y, float w, float h);
  virtual void FitToRect(const RectMm& now, const RectMm& old);
  void Rescale(const RectMm& now, const RectMm& old);
  virtual void RemoveFrom(TMyList* list);
  // The keyword line (unless EdFlg has 4) and the common keys; Styl as a full
  // style definition (StylEx) when StyleDefs is set.
  virtual int WriteBlock(TBufFil& f, int& err, bool styleDefs);
  // The common keys up to their star.
  virtual int ReadKeys(TBufFil& f, int& err);
  virtual void RegisterStyle();
  virtual int SameAs(const TVykObjekt& other) const;
  virtual int ReportDifferences(const TVykObjekt& other, TBufFil& report);
  virtual int ChildRemoved(int kind, TVykObjekt* child);
  virtual RectMm GetBounds() const { return {XOrg, YOrg, XOrg + XLen, YOrg + YLen}; }
  void KeepOrRestoreX();
  void ForgetKeptX() { KeptXOrg = KeptXLen = -1.0f; }
  virtual int ListFiles(std::vector<UsedFileEntry>& list);
  std::string KindName() const;
  virtual bool ContainsWord(const std::string& word, bool whole, bool caseSensitive) const;
  void CheckBoxSquare(float& x, float& y, float& w, float& h) const;
  // The block keyword of the type letter ("TEXT(" …), "" for none.
  static const char* Keyword(char letter);

  uint16_t CtorFailed = 0;
  char TypeLetter = 0;
  float XOrg = 0, YOrg = 0, XLen = 0, YLen = 0;
  int32_t Frame = 1;
  int32_t LinWi = 25;
  std::string LinTy;  // 20
  uint8_t EdFlg = 0;
  std::string Styl;  // 16
  TVykKresli* Painter = nullptr;
  TPageFormat* PageFormat = nullptr;
  std::unique_ptr<TextStyle> OwnStyle;
  std::string NoteRefName;
  std::string NoteText;
  const char* NoteNameList = nullptr;
  TVykObjekt* Owner = nullptr;
  float KeptXOrg = -1, KeptXLen = -1;
  TVykObjekt* Extension = nullptr;
  float SplitOffset = 0;
  int32_t SplitIndex = 0;
  // Where a column split cuts, exactly: SplitIndex holds it in whole
  // millimetres, and the frame lines and texts are cut and moved by this.
  float SplitX = 0;
  int32_t LastRow = 32000, LastColumn = 32000;
  int32_t ExtNum = 0;
  int32_t SectionValue = 0;
  uint32_t BarvaH = 0xFFFFFF;
  uint8_t BarvaA = 0;
  // Kept by a free section on the objects of its contents: drawn by its
  // overflow extension, removed by its mutation, the shift that closes the
  // gaps above, the place in the list and among its tables and v-fields
  // (1-based, 0 for other objects), and the extension part.
  int32_t InExtension = 0;
  bool RemovedByMutation = false;
  float MutationShift = 0;
  int32_t SeqNo = 0, FieldSeqNo = 0, PartIndex = 0;
  int32_t LineWeight = 0;
};

struct TDeleni;

// A laid-out line of flowed text (filled by the statement's note layout).
struct TextLine {
  int32_t start = -1;  // into the own text; -1 a reference line
  int32_t length = 0;
  float top = 0;
  bool first = false, last = false;
  std::string references;
  FontState state;
  float height = 0;
  std::string text;  // the line's characters when they come from a note
};

class TVykText : public TVykObjekt {
 public:
  TVykText();
  TVykText(float x, float y, float w, float h, TVykKresli* painter, TPageFormat* pageFormat,
           const std::string& style, int32_t frame, uint16_t hasText, const std::string& text, uint8_t edFlg,
           uint16_t link);

  void Draw() override;
  std::string Describe(int32_t size) const override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override;
  int SameAs(const TVykObjekt& other) const override;
  int ReportDifferences(const TVykObjekt& other, TBufFil& report) override;
  bool ContainsWord(const std::string& word, bool whole, bool caseSensitive) const override;

  // Replaces the own text (65535: up to a zero byte). 0, or 2 without memory.
  int SetOwnText(const char* text, int32_t length);
  // The text to show and whether it goes into character cells.
  std::string GetShownText(bool& cells) const;
  void DrawLines();
  // The characters a laid-out line shows: a reference line's references, a
  // note's line its own characters, any other line its part of the own text.
  std::string_view LineText(const TextLine& line) const;

  uint16_t HasText = 1;
  uint16_t Link = 0;
  std::string OwnText;
  char Fill = 0;
  uint8_t PdfPers = 0;
  std::string PdfId;  // 3
  int32_t PdfRad = 0, PdfLen = 0;
  int32_t TxTabFlag = 0;
  int32_t LockedLin = 0;
  int32_t flowStart = -1, flowPosition = -1, flowEnd = 0, Overflow = 0;
  FontState flowState;
  std::vector<TextLine> Lines;
  // The object's field in its owner's field table (v-fields and their parts).
  int32_t FieldNo = 0;
  // The box is cleared to white; drawn as a check box; the division into
  // character boxes it is drawn with (not owned).
  uint8_t ClearBack = 0;
  uint8_t CheckBox = 0;
  const TDeleni* DeleniRef = nullptr;
};

// Copies Source without CR and LF, a backslash doubled before a backslash that
// follows it, trailing blanks dropped, into at most Size - 1 characters.
std::string CopyTextClean(std::string_view source, int32_t size);

// A BMP file held whole in memory and its picture, decoded on first draw.
// One form reads each file once: every bitmap object naming it shares this.
struct BmpPicture {
  std::vector<uint8_t> file;
  QImage image;
  bool decodeTried = false;
  // The picture's white is transparent (for devices that cannot AND) rather
  // than opaque; one image serves both, switched in place.
  bool whiteClear = false;
};

// A bitmap drawn from a BMP file of the bitmap folder (white leaves the page
// as it is).
class TVykBitmap : public TVykObjekt {
 public:
  TVykBitmap();
  void Draw() override;
  std::string Describe(int32_t size) const override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override;
  int SameAs(const TVykObjekt& other) const override;
  int ReportDifferences(const TVykObjekt& other, TBufFil& report) override;
  int ListFiles(std::vector<UsedFileEntry>& list) override;
  void FreeBitmap() { picture_.reset(); }
  bool Loaded() const { return picture_ != nullptr; }
  // The picture this object draws (shared with the form's other objects
  // naming the same file), null when none is loaded.
  const BmpPicture* Picture() const { return picture_.get(); }

  int32_t Cislo = -1;
  std::string Soubor;  // 15, lower case

 private:
  // Loads the file at Path (Name in texts) or takes the one the read under
  // way has loaded; 0 or the read's failure code with its text.
  int LoadPicture(TBufFil& f, const std::string& path, const std::string& name);

  std::shared_ptr<BmpPicture> picture_;
};

// The most pixels a picture may have once decoded (four bytes each): a few
// bytes of a one-bit file would otherwise claim hundreds of megabytes.
constexpr int64_t kMaxBmpPixels = 16000000;

// The size of the picture a BMP file held whole in memory describes, false
// when its headers describe none this reader decodes.
bool BmpPictureSize(const std::vector<uint8_t>& file, int64_t& width, int64_t& height);

// The picture of a BMP file held whole in memory (core or information
// header; 1, 4, 8, 16, 24 or 32 bits; uncompressed, run-length coded at 4 or
// 8 bits, or with colour masks at 16 or 32 bits; either row order). A null
// image when the data do not describe a picture that fits in them, or the
// picture has more than kMaxBmpPixels pixels.
QImage DecodeBmp(const std::vector<uint8_t>& file);

class TVykLinka : public TVykObjekt {
 public:
  TVykLinka();
  void Draw() override;
  void GeometryChanged() override;
  std::string Describe(int32_t size) const override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override;
  int SameAs(const TVykObjekt& other) const override;
  int ReportDifferences(const TVykObjekt& other, TBufFil& report) override;
  void FreePoints() {
    Points.clear();
    Bodu = 0;
  }
  // Points taken as absolute page coordinates: the rectangle around them
  // (at least 5 mm each way), the points relative to it.
  void NormalizePoints();

  int32_t Bodu = 0;
  std::vector<std::pair<float, float>> Points;
  int32_t Sipka = 0;
  float RefXLen = 0, RefYLen = 0;
};

// Horizontal and vertical frame lines of a section, merged where they meet.
class TVykCary {
 public:
  struct Entry {
    char kind;  // 'H' or 'V'
    float x, y, length;
    uint8_t width;
    std::string type;
  };
  TVykCary();
  TVykCary(TVykKresli* painter, uint8_t width, const std::string& type);
  TVykCary(const TVykCary& other);
  TVykCary& operator=(const TVykCary& other);
  ~TVykCary();
  void Clear() { entries.clear(); }
  void Append(char kind, float x, float y, float length, uint8_t width, const std::string& type);
  void Add(int32_t first, char kind, float x, float y, float length, uint8_t width, const std::string& type);
  void DrawEntry(const Entry& e, int& oldPen);
  void DrawAll();

  // Between these two, Add and Append find the lines
  // they meet through an index by place instead of scanning every entry, so
  // that a grid of many cells is merged in near-linear time. The result is
  // the list the scan gives; entries must not be touched otherwise until
  // EndMerge, which puts the list back into entries. Calls nest.
  void BeginMerge();
  void EndMerge();

  std::vector<Entry> entries;
  uint8_t defaultWidth = 0;
  std::string defaultType;
  TVykKresli* painter = nullptr;

 private:
  struct MergeIndex;
  std::unique_ptr<MergeIndex> merge;
  int mergeDepth = 0;
  void AddIndexed(int32_t first, char kind, float x, float y, float length, uint8_t width, const std::string& type);
};

// Opens a merge of a line set for the scope (nothing for a null set).
class CaryMergeScope {
 public:
  explicit CaryMergeScope(TVykCary* cary) : cary(cary) {
    if (cary) cary->BeginMerge();
  }
  ~CaryMergeScope() {
    if (cary) cary->EndMerge();
  }
  CaryMergeScope(const CaryMergeScope&) = delete;
  CaryMergeScope& operator=(const CaryMergeScope&) = delete;

 private:
  TVykCary* cary;
};

}  // namespace qvo::formlib
