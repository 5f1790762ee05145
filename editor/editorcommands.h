// Editor command numbers: keys, footer buttons, navigator and turner
// requests and the form panel's internal steps share one numbering. The
// panel runs moves, scrolling, pages, rows, record actions and the end
// itself and hands every other number to the controller.
#pragma once

namespace qvo {

enum EditorCommand : int {
  kCmdNone = 0,
  kCmdNextField = 266,
  kCmdPageUp = 267,
  kCmdPageDown = 268,
  kCmdScrollHome = 269,
  kCmdScrollScreenRight = 270,
  kCmdFieldUp = 272,
  kCmdFieldDown = 274,
  kCmdPrevPage = 275,
  kCmdNextPage = 276,
  kCmdFirstPage = 277,
  kCmdLastPage = 278,
  kCmdScrollLeft = 279,
  kCmdScrollRight = 280,
  kCmdScrollUp = 281,
  kCmdScrollDown = 282,
  kCmdRefreshNavigator = 283,
  kCmdPrevField = 284,
  kCmdEnd = 285,
  kCmdFirstField = 286,    // the first field of the page
  kCmdClickedField = 287,  // the field at the stored click
  kCmdNextRecord = 288,
  kCmdPrevRecord = 289,
  kCmdGotoField = 291,     // the target field
  kCmdCheck = 292,
  kCmdPrint = 293,
  kCmdDeleteStatement = 295,
  kCmdKeyFunction1 = 296,
  kCmdKeyFunction2 = 297,
  kCmdKeyFunction3 = 298,
  kCmdEnterField = 299,    // Enter: on to the next field
  kCmdSave = 300,
  kCmdStay = 301,          // stay on the field and place its editor again
  kCmdFirstRecord = 302,
  kCmdLastRecord = 303,
  kCmdExport = 304,
  kCmdTurnerPrev = 305,
  kCmdTurnerNext = 306,
  kCmdCodeList = 307,
  kCmdPutChosenText = 308,
  kCmdGroupRow = 309,
  kCmdNothing = 310,
  kCmdRecordAction = 311,  // the action in the argument
  kCmdNewStatement = 312,
  kCmdSwitchTask = 313,
  kCmdOverview = 314,
  kCmdFindKey = 315,
  kCmdGotoRecord = 316,
  kCmdOverviewAll = 317,   // the overview with its options first
  kCmdComment = 318,
  kCmdChooseOrder = 319,
  kCmdKeyRange = 320,
  kCmdPrinterSetup = 321,
  kCmdToXls = 322,
  kCmdFromXls = 323,
  kCmdHelp = 324,
};

}  // namespace qvo
