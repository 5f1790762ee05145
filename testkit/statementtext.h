// Writers of the statement's own files, from the format tables alone: sheet
// templates (vzo/*.zNN) and the task keys of a PARAM block. Texts are code
// page 1250; lines end in CR LF.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "testkit/deftext.h"

namespace qvo::testkit::deftext {

struct TemplateList {
  std::string ident;
  std::vector<std::pair<std::string, std::string>> codes, supplements;  // code, text
  int empty = 0;
  std::string kodCis;
};
struct TemplateSection {
  std::string vzor;
  char mutOdd = 0;
  std::vector<TemplateList> lists;
  std::vector<std::pair<std::string, std::string>> explanations;  // ident, text
};
struct SheetTemplate {
  std::string zaklStyl, rvkKod, platiOd;
  std::vector<TemplateSection> sections;
  std::vector<Style> styles;
};
// The whole template file, ending with its "*".
std::string TemplateText(const SheetTemplate& t);

// "Key=value" lines of a PARAM block: values are written as given (quote
// them with Quoted where the key takes a text).
std::string KeyLines(const std::vector<std::pair<std::string, std::string>>& keys);

// A statement-definition file (vyk/*.vNN). Blocks are written in the order
// of the members below, each only when it has content.
struct StatementPage {
  std::vector<std::string> keys;  // "Reverze=1", "Priloha=\"P\"" ... as written
  std::vector<std::vector<double>> robla;  // x, y, width, height
  std::string rulers;   // object blocks inside Rulers= ... *
  std::string objects;  // the page's object blocks
};
struct OtfFieldText {
  std::string jme;
  char typ = 'C';
  int len = 0, dec = 0;
  char fmt = 'N';
};
struct OtfLinkText {
  std::string jmSekce, jmSoub;
  int zahrDoVety = 0;
  std::vector<OtfFieldText> fields;
};
struct CodeListText {
  std::string jmPole, nazevCis, jmSoub;
};
struct Statement {
  int verze = -1;  // -1: no VERZE block
  // PARAM: task and statement keys as written ("DtIdent", Quoted("A")).
  std::vector<std::pair<std::string, std::string>> param;
  std::vector<int> renumVysv;  // RenumVysv with its count when not empty
  int renumCount = -1;         // a count other than the values' (for bad files)
  std::string identStr;        // the strip's keys (without the final "*"), empty: none
  std::vector<Style> styles;
  std::vector<StatementPage> pages;
  std::string kontr;  // KontrText(...)
  bool hasDuty = false;
  DutyList duty;
  std::string dutyRules;   // DutyRulesText(...)
  std::string printOrder;  // PrintOrderText(...)
  std::string poznamka;
  std::vector<std::pair<std::string, bool>> multiTexts;  // text, break
  std::vector<int> extraBreaks;                          // Break values written as given
  std::vector<OtfLinkText> otf;
  std::vector<CodeListText> codeLists;
  std::string popisVety;
  std::vector<std::pair<std::string, std::string>> gener;  // key, value as written
};
std::string StatementText(const Statement& s);
// A sheet file (vlo/*.lNN).
struct SheetSectionText {
  std::string vzor, mutOdd, seznam;
  std::vector<std::pair<std::string, std::string>> components;  // Typ, Ide
};
struct Sheet {
  std::string vloVzor;
  std::string printOrder;  // PrintOrderText(...), empty: none
  std::vector<SheetSectionText> sections;
  double identHeight = 0, identTop = 0;
  std::string rvkKod, platiOd;
};
std::string SheetText(const Sheet& s);
// VLOZZN.CSV: "code","text","flags"; per line.
std::string SheetCodeCsv(const std::vector<std::vector<std::string>>& rows);

// A note file (.xpl): one block text.
std::string NoteFileText(const std::string& text);

}  // namespace qvo::testkit::deftext
