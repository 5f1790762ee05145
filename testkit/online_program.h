// The on-line program of a statement task for the editor's tests: a member
// made with ProgramBuilder whose every function writes two lines of its own
// to the program's protocol, the second naming the statement's period, so
// that a test sees which ran, when and on what record through the reports
// the editor shows.
//
//   entry     "vstup" / "do věty <OBDOBI>"       result 0; may ask for
//             the item OBDOBI (SETDEDFLD)
//   exit      "výstup" / "z věty <OBDOBI>"       result 0
//   key 1     "klávesa 1" / "věta <OBDOBI>"      caption "Klávesa jedna"
//   key 2     "klávesa 2" / "věta <OBDOBI>"      no caption
//   key 3     none
//   delete    "rušení" / "věty <OBDOBI>"         allows, or refuses
//   check     of task item CheckedItem (an I field): the value at most 100,
//             else "K1 : Hodnota nad 100" / "Opravte ji."
//
// The initialisation and final sections do nothing; the per-record section,
// which a check run and the editor's check command run, is RecordSection's
// or does nothing. So one member serves as the task's check program both in
// the editor and in "Kontrola dat".
//
//   CheckTask t = StatementTask("vyk");  t.programName = "online";
//   t.program = OnlineStatementProgram(t, {item, false});
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "testkit/check_task.h"

namespace qvo::testkit {

class ProgramBuilder;

struct OnlineProgramShape {
  uint16_t checkedItem = 0;  // 0: no field check
  bool refuseDelete = false;
  bool entryAsksForPeriod = false;
  uint16_t periodItem = 2;   // OBDOBI's task item number
  // The check alone, no other function: the program names no task item, so
  // the check reaches its field only through its parameter.
  bool checkAlone = false;
  // Further task items the same check is on.
  std::vector<uint16_t> alsoChecked;
  // Writes the per-record section's statements; the number of its last.
  std::function<int(ProgramBuilder&)> recordSection;
  // Writes statements the entry function runs before its protocol lines.
  std::function<void(ProgramBuilder&)> entryFirst;
};

// For Task, whose first DB fields are ICO (C 8) and OBDOBI (C 4).
std::vector<uint8_t> OnlineStatementProgram(const CheckTask& task, const OnlineProgramShape& shape);

}  // namespace qvo::testkit
