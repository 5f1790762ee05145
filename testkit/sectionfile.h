// A writer of section definition files of a given shape, with consistent
// grids and field entries, and of the object blocks that place and continue
// sections on a page (ODDIL, EXTENZE, EXTODD, EXTVOD). Written from the
// format tables alone; code page 1250 text with CR LF lines.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "testkit/deftext.h"

namespace qvo::testkit::section {

struct Explanation {
  std::string ident, text;
};
struct Mutation {
  std::string ident, nazev, radky = "*", slpce = "*";
  int uprSirDruh = 0;
  double uprSirka = 0;
  std::vector<std::vector<int>> vytkB;  // field, mode, textField
  std::string vysvLok;
};
struct Shape {
  std::string ident = "A001", nazev = "Oddíl", textId, rokVzn = "2024", hlStyl;
  int radku = 2, slpcu = 2, predsl = 1, legRad = 1, legSlo = 40;
  double vysRad = 6, sirOdd = 170;
  double vyskaZobr = 0;  // written when not 0
  std::string predrIdent;
  int predrVerze = 0;
  double predrVyska = 0;
  // Legend columns of the left block (their relative widths).
  std::vector<double> leftWidths{1.0};
  bool leftFieldPerCell = false;  // each legend cell its own field (else one per row)
  // Relative widths of the main grid's columns; empty: equal.
  std::vector<double> relS;
  // Texts: row legends (row 1..radku), column headings (column 1..slpcu).
  std::vector<std::string> rowTexts, colTexts;
  // Link of each row legend and column heading (0 or missing: none).
  std::vector<int> rowLinks, colLinks;
  std::vector<std::string> rowVysv;  // explanations of the row legends
  std::vector<std::string> rowNotes;  // a note of each row legend ("" none)
  std::vector<deftext::CharP> cellChars;  // of data cells (row 1.., col 1..), by index r*slpcu+c
  bool dataChar = false;
  std::vector<deftext::CharP> columnChars;  // slpcu + 1 when dataChar
  std::string poznamka;
  std::vector<Explanation> poznamka1;
  std::vector<Mutation> mutations;
  std::vector<deftext::Style> styles;
  bool kontr = false;
  std::string extraBlocks;  // appended before the end
  bool totalRow = false;   // the last row is numbered "99"
};

// The field numbers and texts the writer put in.
struct Layout {
  int columnCount = 0;
  // Field number of each cell: main grid [row][col], left [row][col], upper [row][col].
  std::vector<std::vector<int>> hlava, lblok, hblok;
  std::map<int, std::string> texts, vysv, notes;
  std::map<int, int> links;
  std::map<int, std::string> charJmeno;  // fields given a characteristic
  int fieldCount = 0;
};

std::string SectionText(const Shape& s, Layout* layout = nullptr);

// ODDIL( with the common keys and the section keys.
struct Cut {
  bool zachLeg = false;
  int pocet = 0;
};
struct OddilKeys {
  int verOdd = 0;
  std::string ident;
  std::string inlineValue;  // a section text written after "Value=" (and ")")
  std::string renum = "0";
  int listu = 1, zlom = 0, potlZahl = 0, potlNadpis = 0;
  std::string mutOdd, vysOdd;
  bool extPar = false;
  std::vector<Cut> vert, horz;
};
std::string OddilBlock(const deftext::Common& c, const OddilKeys& k);
// The continuation objects of a split section and of the parts of a
// section (the keys stand without leading blanks).
std::string ExtenzeBlock(const deftext::Common& c, bool vcetneHB, bool vertRez);
std::string ExtOddBlock(const deftext::Common& c, const std::string& symbol, int index);
std::string ExtVodBlock(const deftext::Common& c, const std::string& symbol, int index);

// A section that sheets are built from: Radku rows ("vzor", "dalsi",
// "soucet"), four data columns after one designation column, style
// STANDARD, and the text line height of sheet rows (3.5 mm).
std::string SheetSectionText(const std::string& ident, double sirOdd, double vysRad, int legSlo = 60, int radku = 3);

}  // namespace qvo::testkit::section
