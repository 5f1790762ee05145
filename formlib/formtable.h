// The table of open forms behind the C interface (kzor32.h): one slot per
// opened part (its statement, its sheet when the part is one, its painter),
// addressed by handles from 1; the checks every export makes of a handle and
// a page; and the one guard all exports run their work under.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "formlib/painter.h"
#include "formlib/statement.h"
#include "formlib/vlozka.h"

namespace qvo::formlib {

struct FormSlot {
  // Declared in the reverse of the order they go: sheet, statement, painter.
  std::unique_ptr<TVykKresli> painter;
  std::unique_ptr<TVykaz> statement;
  std::unique_ptr<TVlozka> sheet;
  // The field tables handed out to the caller as tokens: only these are
  // written without a lookup.
  std::unordered_set<const TVykPole*> fieldTokens;
};

// 0 and the slot of Handle; 2 no form is open, 3 no such handle (0 or below
// counts as one), 1 the slot holds no statement.
int32_t FindForm(int32_t handle, FormSlot*& slot);
// 0 for a page from 1 to the statement's page count, else 4.
int32_t CheckPage(const FormSlot& slot, int32_t page);
int32_t FormCount();

// Set while a print job runs: painting on the screen then does nothing.
bool& PrintJobRunning();
// The object of ObjectCode (its number times 64 plus a sub-index; numbers
// 0 and 1 both the first) on page Page (from 1); null when there is none.
TVykObjekt* FindPageObject(TVykaz& statement, int32_t page, int32_t objectCode);
// Ends a print job still running (the forms are about to close).
void EndRunningPrintJob();
// The page extent printing works from: page Index's format with its free
// margins taken from its objects (and the strip's top when it is shown).
TPageFormat PrintExtent(const TVykaz& statement, int32_t index);
// The zoom a page of that extent prints at on the job's sheet: between 0.8
// and 1 when it then fits one sheet, else 1.
float FitToPaper(const PrintState& ps, const TPageFormat& extent);

// Runs Body. An exception becomes the export's text (Format's "%s" replaced
// by the exception's message; Format in UTF-8) in a box "Chyba !", OnFault
// runs, and the result is Code. Nothing escapes.
int32_t GuardedExport(const char* format, int32_t code, const std::function<int32_t()>& body,
                      const std::function<void()>& onFault = nullptr);

}  // namespace qvo::formlib
