// A millimetre ruler on a form page: a scale with a mark every millimetre and
// a number every centimetre, and tab stops with their level markers and
// margin bars. A guide for laying out a form; pages align free sections to
// its stops.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/document.h"
#include "formlib/objects.h"

namespace qvo::formlib {

class TVykRuler : public TVykObjekt, public TRulerStops {
 public:
  TVykRuler() { TypeLetter = 'U'; }

  void Draw() override;
  // "pravítko (n zarážek)".
  std::string Describe(int32_t size) const override;
  // A ruler is always 11 mm high.
  void FitToRect(const RectMm& now, const RectMm& old) override;
  void RescaleRect(const RectMm& now, const RectMm& old) { FitToRect(now, old); }
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  // Pocet makes the stops; each Zarazka fills the next one. A stop without a
  // place (before Pocet or past it) refuses the block.
  int ReadKeys(TBufFil& f, int& err) override;
  int ReadBlock(TBufFil& f, int& err) { return ReadKeys(f, err); }
  // The same rectangle, keys and stops (positions bit for bit).
  int SameAs(const TVykObjekt& other) const override;
  bool IsEqual(const TVykRuler& other) const { return SameAs(other) != 0; }
  void FreeStops() {
    Zarazka.clear();
    Pocet = 0;
  }

  bool RulerActive() const override { return Aktivni != 0; }
  const std::vector<TTabStop>& RulerStops() const override { return Zarazka; }

  uint16_t Aktivni = 1;
  int32_t Pocet = 0;
  std::vector<TTabStop> Zarazka;  // Pocet of them
};

}  // namespace qvo::formlib
