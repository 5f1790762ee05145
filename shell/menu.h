// The main menu as a model without windows: built afresh after every command
// from the product configuration and the current task, shown by the main
// window, and the dispatch of its commands.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

struct TMenuItem {
  std::string caption;  // code page 1250, "&" inserted
  int command = 0;      // the help context
  std::string hint;
  bool enabled = true;
  std::vector<TMenuItem> items;
};

struct TMenuModel {
  std::vector<TMenuItem> top;
};

// Builder steps (the menu being built is the one PopulateMainMenu got).
void ResetMenuBuilder();
void OpenMenuLevel();
void CloseMenuLevel();
// Caption: its first character is the 1-based position before which "&"
// goes (0: none), the rest the text.
void AddMenuItem(std::string_view caption, int command, std::string_view hint);

// Defines the items, then computes the enabling.
void PopulateMainMenu(TMenuModel& menu);
void DefineMainMenuItems();
void UpdateMenuEnabling();

// Runs one command; Close becomes true when the program should end.
void ExecuteMenuCommand(int command, bool& close);
// The same with the task label around it (the main window's handler).
void HandleMenuCommand(int command, bool& close);

// The task choice; Offered gets the number of tasks offered.
bool ChooseAndActivateTask(int& offered);

// The lines a text print sends: all lines, or the selection from
// (firstLine, firstColumn) to (lastLine, lastColumn), 0-based, the first line
// with blanks in place of the characters before the selection.
std::vector<std::string> LinesToPrint(const std::vector<std::string>& lines, bool selection, int firstLine,
                                      int firstColumn, int lastLine, int lastColumn);

// The name of a Texty file: a file in the user folder or a folder below it
// ('\\' read as '/'). False (and a Czech ErrorText) for "..", an absolute
// path, a drive or a link on the way.
bool TextFileNameAllowed(std::string_view name, std::string& path);

// Shows Texty row N (1-based) in a text viewer.
void ShowMenuTextFile(int n);

// Hidden message flag of the authority's message (kept in the status file).
bool AuthorityMessageHidden();
void SetAuthorityMessageHidden(bool hidden);

extern const char* const kProgramName;  // "Qvo"

}  // namespace qvo
