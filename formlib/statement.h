// A statement form part in memory: the task definition and the statement's
// parameters, its document of pages, checks, duty rules, explanatory notes,
// print ordering and the lists kept for its owner; read from a
// statement-definition file.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formlib/document.h"
#include "formlib/duty.h"
#include "formlib/painter.h"
#include "formlib/records.h"
#include "formlib/taskdef.h"

namespace qvo::formlib {

class TVykText;

struct OtfField {
  std::string Jme;  // 24
  char Typ = 0;
  int32_t Len = 0, Dec = 0;
  char Fmt = 0;
};
struct OtfLink {
  std::string JmSekce, JmSoub;  // 19 each
  int32_t ZahrDoVety = 0;
  std::vector<OtfField> fields;
};
struct CodeListEntry {
  std::string JmPole, NazevCis;  // 20 each
  std::string JmSoub;            // 16
};
struct MultiText {
  std::string text;
  bool brk = false;  // ends a notes holder
};

// An explanatory note: of the statement (kind 0), a free section ('G') or a
// classic section ('O').
struct NoteEntry {
  char kind = 0;
  uint8_t index = 0;  // a multi-text's number, else 0
  int32_t refCount = 0;
  TVykObjekt* owner = nullptr;
  std::string name;        // 8; empty for a note given as text
  std::string references;  // 79
  std::string text;
  bool brk = false;
};

class TVykaz : public TDocumentOwner {
 public:
  // Kind 3 statement, 4 kme part, 5 pri part, 6 sheet (any other is fatal 785).
  TVykaz(TVykKresli* painter, int32_t kind);
  ~TVykaz() override;
  TVykaz(const TVykaz&) = delete;
  TVykaz& operator=(const TVykaz&) = delete;

  void Clear();
  // Reads the file named by fileName: 0, or non-zero after the error was
  // shown in a box (LibError emptied).
  int ReadDefinition();
  // Arranges the page; nonzero as TVykSetPage::Arrange.
  [[nodiscard]] int SortPageObjects(int32_t page);
  // The 17 text variables, from the current values.
  void RefreshVariables();
  // The identification strip of page Index (0-based) when the statement shows
  // one: "<DtIdent>   str. <n>/<count>" at DtXPos, DtYPos in DtStyl.
  void DrawPageStrip(int32_t index);
  // Paints page Index (0-based) with the painter: the strip once, then every
  // object after the notes were laid out up to it. An empty page paints
  // nothing. The screen and printing both paint through it. False when the
  // page would take more work than a page may (the rest of it left out, the
  // reason in LibError, shown in a box the first time for each page).
  bool DrawPage(int32_t index);

  // --- Notes -------------------------------------------------------------------------
  // Exactly one of Name (non-empty) and OwnText must be given.
  int RegisterNote(char kind, uint8_t index, TVykObjekt* owner, const std::string& name,
                   const std::string& reference, const std::string* ownText, bool brk = false);
  void CollectNotes(TVykObjekt* section);
  void RegisterObjectNotes(TVykObjekt* object) override;
  void SortNotes() override;
  void CheckNoteOrder();
  // Holders From on are laid out afresh when next drawn.
  void ResetNoteLayout(size_t from = 0);
  void LayoutNotesUpTo(TVykObjekt* object);
  int32_t LayoutNotes(TVykText* holder, int32_t previousEnd, int& more, FontState& state);

  std::string fileName;
  TDefiniceUlohy task;
  std::string DtRok, DtMesic;  // 2 each
  float DtSirka = 0, DtVyska = 0;
  std::string DtUloz;  // 16
  int32_t DtSilaCaryBool = 0;
  std::string DtSysDate;          // 15
  std::string DtGloVys, DtGloKon;  // 128 each
  uint8_t DtVysLocked = 0;
  int32_t DtHist = 0;
  std::string DtIdVety, DtEmail, DtDsName;  // 80 each
  TVykSetDoc doc;
  TKontrVer checks;
  std::unique_ptr<DutyList> duty, dutyC;
  std::unique_ptr<TVykazPov> dutyRules;
  std::string noteText;     // POZNAMKA
  std::string recordText;   // POPISVETY
  TRazeniStranTisku printOrder;
  TVykKresli* painter = nullptr;
  std::vector<MultiText> multiTexts;
  TIdentStrVyk identStr;
  std::vector<OtfLink> otfLinks;
  std::vector<CodeListEntry> codeLists;
  std::vector<TVykKresli::Reference> textVariables;
  std::vector<NoteEntry> notes;
  std::vector<int32_t> noteOrder;  // indexes into notes; empty is none
  bool hasNoteOrder = false;
  std::vector<TVykText*> holders;
  float scrollHeight = 0;  // Svitek

 private:
  // Pages whose drawing was refused and told.
  std::set<int32_t> refusedPages_;
  int ReadBlocks(TBufFil& f, std::vector<int32_t>& renum, bool& haveRenum);
  // Set when a sub-reader has shown its own box: the read fails without a second one.
  bool errorShown_ = false;
  int ReadParam(TBufFil& f, std::vector<int32_t>& renum, bool& haveRenum);
  int ReadPage(TBufFil& f);
  int ReadMultiTexts(TBufFil& f);
  int ReadOtfLinks(TBufFil& f);
  int ReadCodeLists(TBufFil& f);
  int ReadPageObject(TBufFil& f, int32_t page, std::unique_ptr<TVykObjekt>& object);
  int LinkExtensions();
  int32_t PageOf(const TVykObjekt* object) const;
};

}  // namespace qvo::formlib
