// The v-field: one question of a free section's contents. Its answer boxes
// (the first is the v-field itself), text legends, a code legend and a
// number legend are text objects of the contents page, each with a field of
// its own in the free section's field table; the v-field owns them and
// moves, scales and bounds them together while its page set groups.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/document.h"
#include "formlib/objects.h"
#include "formlib/pole.h"

namespace qvo::formlib {

// Part Index of a text whose parts are separated by "|" ("||" stands for a
// "|" inside a part); index 0 is the whole text. At most Size - 1
// characters: 1 when the part was cut there, else 0 (trailing blanks of a
// part dropped).
int GetBarSeparatedPart(std::string& dest, int32_t size, const std::string& source, int32_t index);
// Parts 1, 2, ... of the text, each as GetBarSeparatedPart gives it, cut in
// one pass (after the last of them every part is empty).
std::vector<std::string> BarSeparatedParts(const std::string& source, int32_t size);

class TVykVpole : public TVykText, public TFieldShower {
 public:
  TVykVpole();
  ~TVykVpole() override;
  TVykVpole(const TVykVpole&) = delete;
  TVykVpole& operator=(const TVykVpole&) = delete;

  void Reset();
  std::string Describe(int32_t size) const override;
  // The legends, the v-field and its further answers, in that order.
  void InsertInto(TMyList* list) override;
  void RemoveFrom(TMyList* list) override;
  void MoveBy(float dx, float dy) override;
  void SetRect(float x, float y, float w, float h) override;
  void FitToRect(const RectMm& now, const RectMm& old) override;
  RectMm GetBounds() const override;
  int ChildRemoved(int kind, TVykObjekt* child) override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  // The block after "VPOLE(": both the current and the older form.
  int ReadKeys(TBufFil& f, int& err) override;
  int ReadBlock(TBufFil& f, int& err) { return ReadKeys(f, err); }

  // Legends show their fields' texts with note marks, the code and the
  // number; answers their fields' special information.
  void RefreshLegendTexts();
  // Every answer is a check box when the v-field's field is of type B.
  void MarkCheckBoxes();

  // The fields of the text legends (their notes are numbered by the page).
  std::vector<int32_t> ShownFields() const override;
  void RefreshFieldTexts() override { RefreshLegendTexts(); }

  int32_t TxtPoc() const { return int32_t(TxtLeg.size()); }
  int32_t OdpPoc() const { return int32_t(OdpLeg.size()); }
  bool Grouped() const { return GroupFlag && *GroupFlag != 0; }

  std::vector<TVykText*> TxtLeg;  // owned; entries may be null
  TVykText* KodLeg = nullptr;     // owned
  std::vector<TVykText*> OdpLeg;  // entry 0 is the v-field itself; the others owned
  TVykText* CisLeg = nullptr;     // owned
  std::string KodKod;             // 16 in a definition file
  int32_t CisCis = 999;
  TVykPole* FieldTable = nullptr;  // the free section's; not owned
  int32_t* GroupFlag = nullptr;    // the page set's; not owned
  TDeleni Deleni;

 private:
  // Every legend and further answer, with the v-field (null entries skipped)
  // in the order of InsertInto.
  template <class Fn>
  void ForEachPart(bool withSelf, Fn fn) const;
  bool FieldOk(int32_t n) const { return FieldTable && n >= 1 && n <= FieldTable->FieldCount(); }
  int NewField(TBufFil& f, int32_t& field);
  int ReadPart(TBufFil& f, TVykText*& part, uint8_t edFlg, bool answer);
  int ReadSubKeys(TBufFil& f, TVykText* part, bool withField);
  int ReadFill(TBufFil& f, char& fill);
  int ReadOlderPole(TBufFil& f);
  int WritePart(TBufFil& f, int& err, bool styleDefs, const char* key, TVykText* part, bool baseKeys,
                bool withField);
  void FreeParts();

  // The older Pole block's explanation of the v-field's own field, whose
  // number may be given only at the end of the block.
  std::string pendingVysv_;
  bool hasPendingVysv_ = false;
  // Its special information of the v-field's own answer, given before any
  // answer count: the v-field is then its only answer, numbered at the end.
  std::string pendingSpec_;
  bool hasPendingSpec_ = false;
};

}  // namespace qvo::formlib
