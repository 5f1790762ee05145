// The task definition a statement holds: the task's descriptive data, read
// from the PARAM block of the statement file among the statement's own keys.
#pragma once
#include <cstdint>
#include <string>

#include "formlib/buffil.h"

namespace qvo::formlib {

// Text members hold at most their capacity less one character (the
// capacities are the room of the fixed buffers the file format was made for).
struct TDefiniceUlohy {
  std::string DtIdent;       // 21
  std::string DtIkf;         // 10
  std::string DtNazev;       // 201
  std::string DtRegc;        // 21
  int32_t DtDatReg = 0;
  int32_t DtDatPohledu = 0;
  int32_t DtDatGener = 0;
  std::string DtTypZ;        // 2
  std::string DtDefPlat;     // 2
  std::string DtUroven;      // 2
  int32_t DtPrijemZS = 0;
  std::string DtMistoSberu;  // 5
  std::string DtGestUtvar;   // 21
  std::string DtGestJmeno;   // 31
  std::string DtSyncFld;     // 257
  std::string DtExclFld;     // 257
  std::string DtCislFld;     // 257
  char DtPerioda = 0;
  std::string DtPoleObd;     // 33
  uint8_t DtCisObd = 0;
  std::string DtNazObd;      // 257
  std::string DtCopyObd;     // 257
  std::string DtCisKont;     // 257
  std::string DtDatRegText;  // 20, no key of its own
  std::string DtRvkKod;      // 31
  std::string DtPlatiOd;     // 31
  std::string DtKomentNaz;   // 257
  std::string DtKomentObd;   // 257
  std::string DtProhlaseni;  // 513
  std::string DtDoruceni;    // 513
  std::string DtInfZdroj;    // 257
  std::string DtVysvTitL;    // 1025
  std::string DtCopyright;   // 41
  std::string DtNadpMetVys;  // 513
  std::string DtZnakPrilPln; // 257
};

void ClearTaskDefinition(TDefiniceUlohy& d);
// Reads task keys until ")" or "*", the end, an error or a key that is not a
// task key: that key goes back to the reader followed by "=" and the call
// returns without error, so that the caller reads it again. Nothing happens
// when Err is already set.
int ReadTaskDefinition(TDefiniceUlohy& d, TBufFil& f, int& err);

// A date written "dd/mm/yyyy" (or "DD.MM.yyyy"): the characters under the
// picture letters form day, month and year, blanks ignored; years below 100
// are placed by the epoch 1950. -1 when no valid date of 1600..3999.
int32_t DateFromPictureText(std::string_view text, std::string_view picture);
// "DD.MM.yyyy" with blank-padded day and month; the picture with blanks for -1.
std::string DayNumberToDottedText(int32_t dayNumber);

}  // namespace qvo::formlib
