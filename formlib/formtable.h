// The table of open forms behind the C interface (kzor32.h): one slot per
// opened part (its statement, its sheet when the part is one, its painter),
// addressed by handles from 1; the checks every export makes of a handle and
// a page; and the one guard all exports run their work under.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "formlib/painter.h"
#include "formlib/statement.h"
#include "formlib/vlozka.h"

namespace qvo::formlib {

struct FormSlot {
  // Declared in the reverse of the order they go: sheet, statement, painter.
  std::unique_ptr<TVykKresli> painter;
  std::unique_ptr<TVykaz> statement;
  std::unique_ptr<TVlozka> sheet;
};

// 0 and the slot of Handle; 2 no form is open, 3 no such handle (0 or below
// counts as one), 1 the slot holds no statement.
int32_t FindForm(int32_t handle, FormSlot*& slot);
// 0 for a page from 1 to the statement's page count, else 4.
int32_t CheckPage(const FormSlot& slot, int32_t page);
int32_t FormCount();

// Set while a print job runs: painting on the screen then does nothing.
bool& PrintJobRunning();

// Runs Body. An exception becomes the export's text (Format's "%s" replaced
// by the exception's message; Format in UTF-8) in a box "Chyba !", OnFault
// runs, and the result is Code. Nothing escapes.
int32_t GuardedExport(const char* format, int32_t code, const std::function<int32_t()>& body,
                      const std::function<void()>& onFault = nullptr);

}  // namespace qvo::formlib
