// The document of a form: at most 1000 pages, each holding its drawable
// objects in order of top then left edge, its areas and its rulers; the
// object factory that creates an object from its keyword; the display
// settings block of a page.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/objects.h"
#include "formlib/objlist.h"
#include "formlib/records.h"

namespace qvo::formlib {

class TVykKresli;
class TVykPole;
class TVykSetPage;

constexpr int32_t kMaxPages = 1000;

// A tab stop of a ruler.
struct TTabStop {
  float Poloha = 0;  // mm from the ruler's left edge
  uint8_t ZaklUrObj = 0, NizsUrObj = 0;
  struct Edge {
    int32_t kind = 0;  // 0 none, 1 move, 2 stretch
    float before = 0, after = 0;
  };
  Edge LevOk, PraOk;
};

// What a page asks of a ruler, a free section and a v-field; their classes
// provide it beside TVykObjekt.
class TRulerStops {
 public:
  virtual ~TRulerStops() = default;
  virtual bool RulerActive() const = 0;
  virtual const std::vector<TTabStop>& RulerStops() const = 0;
};
class TInnerPageOwner {
 public:
  virtual ~TInnerPageOwner() = default;
  virtual TVykSetPage* InnerPage() = 0;
  virtual float InnerScaleX() const = 0;
};
class TFieldShower {
 public:
  virtual ~TFieldShower() = default;
  virtual std::vector<int32_t> ShownFields() const = 0;
  virtual void RefreshFieldTexts() = 0;
};


// What a document tells the statement that owns it (the statement's notes).
class TDocumentOwner {
 public:
  virtual ~TDocumentOwner() = default;
  virtual void RegisterObjectNotes(TVykObjekt* object) = 0;
  virtual void SortNotes() = 0;
};

struct TDisplaySettings {
  uint16_t Zobrazen = 0;
  float Hustota = 0;
  uint16_t HorPosun = 0, HorNataz = 0, LevPosun = 0, LevNataz = 0;
  uint16_t PraPosun = 0, PraNataz = 0, DolPosun = 0, DolNataz = 0;
  bool operator==(const TDisplaySettings&) const = default;
};
// Until "*" (consumed); an unknown key: "neznámé jméno proměnné %s".
int ReadDisplaySettings(TBufFil& f, TDisplaySettings& s);
int WriteDisplaySettings(TBufFil& f, const TDisplaySettings& s, int& err);

class TVykSetPage {
 public:
  TVykSetPage();
  ~TVykSetPage();
  TVykSetPage(const TVykSetPage&) = delete;
  TVykSetPage& operator=(const TVykSetPage&) = delete;

  // Inserts and arranges; nonzero as Arrange.
  [[nodiscard]] int InsertObject(TVykObjekt* object);
  void RemoveObject(TVykObjekt* object);
  void RegisterStyles();
  bool IsEmpty() const;
  // Orders the main objects and the rulers by top, then left edge; equal
  // places keep their order. Nonzero, with the reason in LibError, when
  // aligning to the rulers passes the step bound of the work under way.
  [[nodiscard]] int Arrange();
  // Numbers the notes of the fields its v-fields show and puts their list
  // into the holder (the first text without its own text when none is
  // given); only pages of free sections (kind 0 with a field table).
  void NumberFieldNotes(TVykText* holder);
  // Aligns the objects inside free sections to the tab stops of the rulers
  // above them. Nonzero, with the reason in LibError, when the rulers' stops
  // met by the sections and their objects pass the step bound.
  [[nodiscard]] int SnapToRulers();
  void ComputeExtent();
  // Objects up to "*" (rulers to the rulers), then the extent. GroupFlag is
  // the page set's grouping flag, handed to the v-fields read.
  int ReadObjects(TBufFil& f, int32_t* groupFlag, int& err);
  int WriteObjects(TBufFil& f, int& err);
  // Objects in list order (main list).
  template <typename F>
  void ForEach(F&& f) const {
    for (TMyListNode* n = objects.First(); n; n = TMyList::Next(n)) f(static_cast<TVykObjekt*>(n));
  }

  int32_t kind = 0;
  TMyList objects;
  TPageFormat format{0, 0, 0, 0, 0, 0, 0, 0};
  TMyList areas;
  uint32_t RStdH = 0xFFFFFF, ROblH = 0xFFFFFF;
  TMyList rulers;
  TVykKresli* painter = nullptr;
  float contentHeight = 0, contentWidth = 0;
  std::string Priloha;  // at most 8
  TVykPole* fieldTable = nullptr;  // the owning free section's field table
  TDisplaySettings display;
};

class TVykSetDoc {
 public:
  TVykSetDoc() = default;
  ~TVykSetDoc() { Clear(); }
  TVykSetDoc(const TVykSetDoc&) = delete;
  TVykSetDoc& operator=(const TVykSetDoc&) = delete;

  void Clear();
  // A new page at Index (0-based, below kMaxPages); the page before it gives
  // its Priloha. False for an index out of range.
  bool AddPage(int32_t index);
  // Each adds and arranges the page: nonzero as TVykSetPage::Arrange (the
  // object stays added).
  [[nodiscard]] int AddObject(TVykObjekt* object, int32_t index);
  [[nodiscard]] int AddArea(TVykObjekt* object, int32_t index);
  [[nodiscard]] int AddRuler(TVykObjekt* object, int32_t index);
  // As AddObject and AddRuler for a reader that adds a page's objects in a
  // row: the page is arranged and the notes sorted once, after the last
  // (TVykaz::SortPageObjects), not after each. The orders come out the same,
  // as both are stable sorts by place of the objects in the order added.
  void AppendObject(TVykObjekt* object, int32_t index);
  void AppendRuler(TVykObjekt* object, int32_t index);
  struct Selection {
    RectMm rect;
    std::vector<TVykObjekt*> objects;
  };
  void ObjectsInRect(Selection& selection, int32_t index) const;
  static RectMm BoundingRect(const Selection& selection);

  TVykSetPage* Page(int32_t index) const {
    return index >= 0 && index < count ? pages[size_t(index)].get() : nullptr;
  }

  std::unique_ptr<TVykSetPage> pages[kMaxPages];
  int32_t count = 0;
  int32_t scroll = 0;
  int32_t kind = 0;
  TVykKresli* painter = nullptr;
  TPageFormat defaults{0, 0, 0, 0, 0, 0, 0, 0};
  TDocumentOwner* statement = nullptr;
  // Set only while the bounds of an area's objects are computed: a v-field
  // then answers for itself with all its legends.
  int32_t groupFlag = 0;

 private:
  TVykSetPage* EnsurePage(int32_t index);
};

// Creates the object of a keyword and reads its block. Kinds whose classes
// live elsewhere (tables, sections, free sections, v-fields, rulers,
// extensions) come through RegisterObjectKind; an unregistered keyword is
// "chybný typ objektu". The object read so far is handed back on failure too.
using ObjectCreator = std::function<std::unique_ptr<TVykObjekt>(TVykKresli* painter, TVykPole* fieldTable,
                                                                int32_t* groupFlag)>;
// Reads the object's block after its "(": a classic or free section with the
// reading mode, every other object with its ReadKeys.
using ObjectBlockReader = std::function<int(TVykObjekt& object, TBufFil& f, int32_t mode, int& err)>;
void RegisterObjectKind(const std::string& keyword, ObjectCreator create, ObjectBlockReader read = nullptr);
int CreateObjectByKeyword(TBufFil& f, std::unique_ptr<TVykObjekt>& object, TVykKresli* painter,
                          TPageFormat* format, TVykPole* fieldTable, int32_t* groupFlag, int32_t mode, int& err);

}  // namespace qvo::formlib
