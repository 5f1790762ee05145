// The sheet template: the section patterns, code lists and explanations from
// which a sheet is built into statement pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/buffil.h"
#include "formlib/styles.h"

namespace qvo::formlib {

struct TVzorKod {
  std::string code;  // at most 20
  std::string text;  // at most 240
};

struct TVzorSeznam {
  std::string Ident;  // at most 8
  std::vector<TVzorKod> KodyB;
  int32_t PrazdR = 0;
  std::vector<TVzorKod> DoplB;
  std::string KodCis;  // at most 4
};

struct TVzorVysv {
  std::string Ident;  // at most 8
  std::string Text;   // block text; empty is no text
};

struct TVzorOddil {
  std::string Vzor;  // at most 20, a bare file name
  char MutOdd = 0;
  std::vector<TVzorSeznam> SeznB;
  std::vector<TVzorVysv> VysvB;
  int32_t further = 0;  // left to the build
};

struct TVzorVlozky {
  std::string path;      // set by the caller before ReadFile
  std::string ZaklStyl;  // at most 16
  std::vector<TVzorOddil> OddilB;
  std::vector<TextStyle> StylB;
  std::string RvkKod;   // at most 30
  std::string PlatiOd;  // at most 30

  void Clear();
  // The template's keys up to its closing "*"; Err in and out (see the codes
  // in ReadFile).
  int ReadBlock(TBufFil& f, int& err);
  // Reads Path. Codes: 1 section count or unknown section key, 2 file not
  // found, 3 code-list count, 4 code count, 5 unknown code-list key,
  // 6 explanation count, 7 unknown explanation key, 8 unknown top-level key,
  // others the reader's own. Every failure is shown in a box "Chyba !" and
  // LibError is emptied afterwards.
  int ReadFile();
};

}  // namespace qvo::formlib
