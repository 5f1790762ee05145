// Small steps every record operation of the editor shares: the current
// task's complex, the engine's lock conflict and pending data errors.
#pragma once
#include "db/complex.h"
#include "tasks/pendingerror.h"

namespace qvo {

// The current task's data complex, nullptr without one.
TDataComplex* CurrentComplex();
bool HasLiveRecords(TDataComplex* c);
// A statement not yet written: a blank new record or a new one being filled.
bool IsNewRecord(const TDataComplex* c);
// The engine's last failure was a lock (error class 2): its text is shown,
// the class reset, and the step stops (true).
bool ReportLockConflict();
// A change to a statement undoes its successful check: a KONTROLYOK value
// other than N/n becomes N, except a P/p when the changed field is
// KONTROLYOK itself.
void UndoSuccessfulCheck(TDataComplex* c, bool checkFieldItself);
// ShowPendingDataError (tasks/pendingerror.h) shows and empties a pending
// DataErrorText; the editor goes on. The StopFlag it raises only matters to
// start-up and to the menu's task choice, whose activation clears it.
// The end of every move: the linked data refreshed, a lock conflict (true)
// or data error reported, an abort of the refresh ended (its reason was
// shown), the other tasks synchronised, the position shown and the edited
// flag cleared.
bool FinishMove();

}  // namespace qvo
