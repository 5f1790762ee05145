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

// What F and H share: the part shown is named by the statement's symbol and
// the part's index, read and written alike.
class TVykExtPart : public TVykObjekt {
 public:
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ReadKeys(TBufFil& f, int& err) override;
  int ReadBlock(TBufFil& f, int& err) { return ReadKeys(f, err); }

  std::string DtSymbol;  // 8
  int32_t Index = 0;

 protected:
  // Letter: the object's type letter; ReadFailure: the end of the box text
  // of an unknown key (UTF-8).
  TVykExtPart(char letter, const char* readFailure) : letter_(letter), readFailure_(readFailure) {
    TypeLetter = letter;
  }

 private:
  char letter_;
  const char* readFailure_;
};

class TVykExtOdd : public TVykExtPart {
 public:
  TVykExtOdd() : TVykExtPart('F', "při čtení ext.odd. !") {}
  void Draw() override;
  void MoveBy(float dx, float dy) override;
  void FitToRect(const RectMm& now, const RectMm& old) override;
  bool Valid() const;

  TVykOddil* LinkedSection = nullptr;
};

class TVykExtVod : public TVykExtPart {
 public:
  TVykExtVod() : TVykExtPart('H', "při čtení ext.vod. !") {}
  void Draw() override;
  void MoveBy(float dx, float dy) override;
  void FitToRect(const RectMm& now, const RectMm& old) override;
  bool Valid() const;

  TVykVodil* LinkedSection = nullptr;
};

}  // namespace qvo::formlib
