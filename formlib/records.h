// Small records of the form model with their own key blocks: the check
// definitions of a statement or section (KONTR), the characteristics of an
// input field (CharP), the identification strip and the page format. Readers
// and writers take the caller's sticky error code: nothing is done while it
// is set, and it receives the first failure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/buffil.h"

namespace qvo::formlib {

// --- Check definitions -------------------------------------------------------------

struct TKontrItem {
  uint16_t I = 0, D = 0, Z = 0;
  char Trida = ' ';
  char Stupen = ' ';
  uint16_t E = 0, M = 0, P = 0;
  // Long texts: empty means absent.
  std::string Podm, Form, Vyps, Vyps2, Ukec;
  std::string ParKon1, ParKon2;  // at most 2 characters
  int32_t UniCis = 0;

  void Reset() { *this = TKontrItem(); }
  bool Empty() const;
  int Write(TBufFil& f, int& err) const;
  int Read(TBufFil& f, int& err);
  bool operator==(const TKontrItem&) const = default;
};

struct TKontrVerze {
  std::vector<TKontrItem> items;  // KonC is their number
  int32_t Datum = -1;             // day number, -1 no date
  int Write(TBufFil& f, int& err) const;
  int Read(TBufFil& f, int& err);
  bool operator==(const TKontrVerze&) const = default;
};

struct TKontrVer {
  std::vector<TKontrVerze> versions;  // KonVC is their number
  int32_t MaxUniCis = 0;
  void EnsureOneVersion() {
    if (versions.empty()) versions.emplace_back();
  }
  // Numbers the checks of the last version, then writes the block's content.
  int Write(TBufFil& f, int& err);
  int Read(TBufFil& f, int& err);
  bool operator==(const TKontrVer&) const = default;
};

// --- Field characteristics ----------------------------------------------------------

struct TCharPole {
  std::string Jmeno;  // at most 20, upper case
  std::string Typ;    // at most 1
  uint16_t Delka = 0;
  std::string InMsk;  // at most 40
  uint16_t FontH = 0, PlSlp = 0, PlOdd = 0;
  uint8_t Person = 0, MultLn = 0, RdOnly = 0;
  std::string JmCis;  // at most 20

  int Read(TBufFil& f, int& err);  // after its "CharP=" was consumed
  int Write(TBufFil& f, int& err) const;
  std::string TextForm() const;
  bool Empty() const;
  bool operator==(const TCharPole&) const = default;
};

// --- Identification strip ------------------------------------------------------------

struct TIdentStrVyk {
  uint16_t DtZobraz = 0;
  float DtXPos = 0, DtYPos = 0;
  std::string DtStyl;     // 16
  std::string DtIdNazev;  // 63
  float DtIdVyska = 0, DtIdSirka = 0;
  int32_t DtIdPocet = 0;
  std::string DtIdStrany;  // 63
  std::string DtStrany;    // 63, "*" all pages
  void CopyFrom(const TIdentStrVyk* other) {
    if (other) *this = *other;
  }
  int Read(TBufFil& f, int& err);
  bool operator==(const TIdentStrVyk&) const = default;
};

// --- Page format -------------------------------------------------------------------------

struct TPageFormat {
  int32_t Lead = 0;
  int32_t PageNo = 0;
  float Height = 297, Width = 210, LeftMrg = 25, RightMrg = 25, UpMrg = 25, LoMrg = 25;
  void Reset(bool defaults) { *this = defaults ? TPageFormat() : TPageFormat{0, 0, 0, 0, 0, 0, 0, 0}; }
  int Write(TBufFil& f, int& err) const;
  int Read(TBufFil& f);
  bool operator==(const TPageFormat&) const = default;
};

}  // namespace qvo::formlib
