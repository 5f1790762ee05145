// The settings of a generated print table carried by a table: printed
// columns and rows, header and footer flags, separators, where the table
// comes from, and levels with two conditions each. The library reads, keeps
// and writes them; only GenerujTab and GenerujSes change its own drawing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/records.h"

namespace qvo::formlib {

struct TUrovenSes {
  uint16_t Radku = 0;
  std::optional<TKontrItem> PodmTisku;
  uint16_t OdradPred = 0, OdcarPred = 0, OdradPo = 0, OdcarPo = 0;
  std::optional<TKontrItem> PodmPrech;
  bool operator==(const TUrovenSes&) const = default;
};

class TGenTiskTab {
 public:
  // The block after "GenTisk=": its keys up to "*", which is taken. 1 no
  // memory or a refused list, 3 an unknown key in a level, 4 at the top.
  int ReadGenTisk(TBufFil& f, int& err);
  int WriteGenTisk(TBufFil& f, int& err) const;
  // The table draws the conditions of empty checked cells.
  bool Generates() const { return GenerujTab != 0 || GenerujSes != 0; }
  bool operator==(const TGenTiskTab&) const = default;

  uint16_t GenerujTab = 0, PravSlp = 0, PravRad = 0, GenerujSes = 0, TiskSlpCelk = 0;
  std::string ParKon1, ParKon2;  // 2 each
  uint16_t Header = 0, Footer = 0, MezCary = 0;
  std::string ZVykazu;   // 20
  std::string ZOddilu;   // 8
  std::string NazevTab;  // 16
  std::vector<int32_t> TiskSlpIndB;  // its size is TiskSlpIndC
  std::vector<int32_t> TiskRadIndB;  // TiskRadIndC
  std::vector<TUrovenSes> UrovenSesB;  // UrovenSesC
};

}  // namespace qvo::formlib
