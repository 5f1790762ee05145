// Statement tasks for the statement models' tests, over CheckTask: a task
// identified by ICO (8 unless asked) and OBDOBI (4 or 6), with the respondent-code field
// new statements need, KONTROLYOK, CISOBD when asked for, one field of each
// value type and a cycle of 3 repetitions over 2 data items.
//
//   CheckTask t = StatementTask("vyk");
//   t.Write(base);  t.Activate(base);
//   AddStatement(CurrentTask->Complex.get(), "25596641", "1203");
#pragma once
#include <string>

#include "db/complex.h"
#include "testkit/check_task.h"

namespace qvo::testkit {

struct StatementTaskOptions {
  std::string formArchive;  // the definition's form archive and form file
  std::string formFile;
  int icoLength = 8;        // ICO
  int periodLength = 4;     // OBDOBI
  int periodsPerYear = 0;
  bool cisobd = true;       // a CISOBD field (C 32)
  bool allTypes = true;     // B C D I O P R S X fields and the 3 x 2 cycle

  // Only the identifier and the statement fields.
  StatementTaskOptions& Plain() { allTypes = false; return *this; }
  StatementTaskOptions& Periods(int perYear, int length = 4) {
    periodsPerYear = perYear;
    periodLength = length;
    return *this;
  }
  StatementTaskOptions& NoCisobd() { cisobd = false; return *this; }
  StatementTaskOptions& IcoLength(int length) { icoLength = length; return *this; }
  StatementTaskOptions& Form(const std::string& archive, const std::string& file) {
    formArchive = archive;
    formFile = file;
    return *this;
  }
};

// Fields in order: ICO, OBDOBI, IKV, KONTROLYOK, [CISOBD], then with all
// types FB (B), FC (C 10), FD (D), FI (I), FO (O, 2 decimals), FP (P),
// FR (R, 2 decimals), FS (S, 1 decimal), FX (X, 3 decimals) and the cycle
// "01" x 3 over RA (C 3) and RB (I).
CheckTask StatementTask(const std::string& name, const StatementTaskOptions& options = {});

// A code list with validity dating: PLATIOD (D), KRAJ (C 2, the value that
// filters), KOD (C 4), NAZEV (C 20), POCET (I), NEPLATIPO (D); index 1
// KRAJ+KOD+NEPLATIPO (by code), index 2 KRAJ+NAZEV+NEPLATIPO (by text).
CheckTask CodeListTask(const std::string& name);
// Appends a code valid until ValidUntil ("dd.mm.yyyy", empty: for ever).
bool AddCode(TDataComplex* c, const std::string& kraj, const std::string& kod, const std::string& nazev, int pocet,
             const std::string& validUntil = "");

// Appends a statement with its identifier (texts padded with blanks).
bool AddStatement(TDataComplex* c, const std::string& ico, const std::string& period);

// A module text (a form map) as the authority ships it: scrambled with the
// module-text key (UTF-8 in, code page 1250 scrambled out).
std::string ScrambledModuleText(const std::string& utf8Text);

}  // namespace qvo::testkit
