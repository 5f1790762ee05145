// New statements: one record per task of the statement set, identified by
// the values of the identifier components that the user types or picks.
// The entry model (one control per component: a picture field, a month list
// or none when the task's periodicity makes every period) serves the
// new-statement window and the statement management window alike.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

class TDataINavigSupp;
struct TTaskRec;

// The periods of a year for a periodicity (1, 2, 4, 12 or another number):
// their codes (YY + month, or the whole year + month for a 6-character
// OBDOBI) and captions.
struct TPeriodLists {
  std::vector<std::string> Codes, Captions;
};
TPeriodLists MakePeriodLists(int periodicity, std::string_view year, int periodLength);

struct TStatementEntryControl {
  enum Kind { None, Picture, MonthList } kind = None;
  int component = 0;           // 1-based
  std::string label;           // the component's field name
  std::string mask;            // Picture: the component's mask
  int maxLength = 0;           // Picture: the mask's length
  std::vector<std::string> items;  // MonthList
};

struct TNewStatementEntry {
  std::vector<TStatementEntryControl> controls;  // one per component, natural order
  bool allPeriods = false;  // OBDOBI has no control: one statement per period
  int periodicity = 0;
  TPeriodLists periods;
  // Why no statement can be made of this entry (the period codes need the
  // product's year in four digits); empty when they can.
  std::string refusal;
};

// The controls for the components of S over the current task, Year the
// product's year (Rocnik). A year not of four digits where an OBDOBI
// component needs it leaves the entry's refusal naming it.
TNewStatementEntry BuildStatementEntry(const TDataINavigSupp& s, std::string_view year);

// The first task of the statement set whose data may only be read (nullptr:
// none): no statement can be made while there is one.
TTaskRec* ReadOnlyStatementSetTask();

// True, with the box naming its data file shown, when a task of the set, or
// Also (the task a statement is about to be made in), may only be read: the
// statement's record would be refused there after the others were made, or
// after the user typed the whole statement.
bool RefusedNewStatementsOverReadOnlyData(TTaskRec* also = nullptr);

// Creates the statement in every task of the set (values: the identifier
// values in component order; Period: 1-based period for the CISOBD caption,
// 0 for none). False after a task that could not take the record (its
// failure shown), or with nothing made when a task of the set may only be
// read (the box names its data file); the current task is the same
// afterwards.
bool CreateStatements(TDataINavigSupp& s, const std::vector<std::string>& values, int period,
                      const TPeriodLists& periods);

// The creation button: checks the texts entered per control (in control
// order; components without a control are ignored), asks, creates, shows
// the count. False while the window must stay open (a refused value, data
// that may only be read, or No to the question); failures are shown in
// boxes. Over data that may only be read, or for an entry with a refusal,
// nothing is asked or counted.
bool RunStatementEntry(TDataINavigSupp& s, const TNewStatementEntry& entry, const std::vector<std::string>& texts);

// Menu command 189: the new-statement window over the current task. A year
// the period codes cannot be made of is refused before the window, leaving
// the shown text in ErrorText.
void ShowNewStatementForm();

// Installs the exchange's menu commands into the shell's port.
void InstallExchangeCommands();

}  // namespace qvo
