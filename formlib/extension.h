// Continuations of sections: the extension of a section split at its page
// end (E), one part of a section cut into parts (F) and one band of a free
// section (H), each placed on a page of its own.
#pragma once
#include <string>

#include "formlib/oddil.h"

namespace qvo::formlib {

class TVykExtenze : public TVykObjekt {
 public:
  TVykExtenze() { TypeLetter = 'E'; }
  TVykExtenze(float x, float y, float w, float h, TVykKresli* painter, TVykObjekt* section);
  ~TVykExtenze() override { ExtLines.Clear(); }
  void Draw() override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override;
  // The block after its keyword: the common keys, the own keys, ")".
  int ReadBlock(TBufFil& f, int& err);

  TVykObjekt* Section = nullptr;
  TVykCary ExtLines;
  float HeaderHeight = 0;  // the height of the repeated headings
  uint8_t VcetneHB = 0;
  uint8_t VertRez = 0;
};

class TVykExtOdd : public TVykObjekt {
 public:
  TVykExtOdd() { TypeLetter = 'F'; }
  void Draw() override;
  void MoveBy(float dx, float dy) override;
  void FitToRect(const RectMm& now, const RectMm& old) override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override;
  int ReadBlock(TBufFil& f, int& err);
  bool Valid() const;

  std::string DtSymbol;  // 8
  int32_t Index = 0;
  TVykOddil* LinkedSection = nullptr;
};

class TVykExtVod : public TVykObjekt {
 public:
  TVykExtVod() { TypeLetter = 'H'; }
  void Draw() override;
  void MoveBy(float dx, float dy) override;
  void FitToRect(const RectMm& now, const RectMm& old) override;
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override;
  int ReadBlock(TBufFil& f, int& err);
  bool Valid() const;

  std::string DtSymbol;  // 8
  int32_t Index = 0;
  TVykVodil* LinkedSection = nullptr;
};

}  // namespace qvo::formlib
