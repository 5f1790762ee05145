// How the form-map getters of tasks/record.h treat a record of a task with
// insert sheets that has no sheet yet.
#pragma once

namespace qvo {

// On: the form-map getters give a record of a task with insert sheets that
// has no sheet yet (a new blank statement) the base record's map, the map
// the sheets without one of their own share (or, where every sheet has one
// and the base record none, the first sheet's), instead of none; setters still
// do nothing then. The statement editor turns it on while it is open, so
// that such a record shows its form and the CASE field takes the value that
// chooses the sheet.
void ReadBaseFormMapWithoutSheet(bool on);

}  // namespace qvo
