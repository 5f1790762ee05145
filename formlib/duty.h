// Reporting-duty rules of a statement (VYKAZUJI…, VYKAZUJINOVE) and the print
// page ordering (RAZENITISKU): read and kept, evaluated elsewhere.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formlib/buffil.h"

namespace qvo::formlib {

struct DutyRow {
  std::string code;  // at most 10
  std::string text;  // at most 2047
};
struct DutySubCriterion {
  uint8_t Zakl = 0;
  std::vector<DutyRow> rows;  // at most 255
};
struct DutyList {
  std::string FName;  // at most 255
  int32_t count = 0;  // sub-criteria read by the last block
  std::vector<DutySubCriterion> sub;  // at most 500; kept from earlier blocks
};

// Reads a duty list into List (created unless the block is empty).
int ReadDutyList(TBufFil& f, std::unique_ptr<DutyList>& list);

struct SpecIcoEntry {
  std::string Ico;                   // 9
  std::string Kmen;                  // 19
  std::array<std::string, 8> Prvl;  // 19 each, filled in order
  int prvlCount = 0;
};
struct Stratum {
  int32_t StJeProc = 0, StJePocet = 0, StProc = 0, StPocet = 0;
  std::unique_ptr<DutyList> StKrit, StKritPred;
};

struct TVykazPov {
  std::unique_ptr<DutyList> Plosne, Vyberove, Grent, PlosnePred, VyberovePred, GrentPred;
  std::vector<SpecIcoEntry> SpecIco;
  std::vector<Stratum> strata;
  void Clear();
  int Read(TBufFil& f, int& err);
};

struct PrintSheet {
  int32_t Format = 0;
  std::array<int32_t, 4> Strany{};
};
struct PrintGroup {
  int32_t SkPocFo = 0;
  int32_t ListC = 0;
  std::vector<PrintSheet> sheets;  // filled up to ListC
};
struct TRazeniStranTisku {
  std::string Barva;     // 8
  int32_t StdPocFo = 0;
  std::string PodmVybT;  // 80
  int32_t SkupC = 0;
  std::vector<PrintGroup> groups;  // filled up to SkupC
  void Reset() { *this = TRazeniStranTisku(); }
  int Read(TBufFil& f, int& err);
};

}  // namespace qvo::formlib
