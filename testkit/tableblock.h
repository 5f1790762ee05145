// A writer of the TABLE and RULER blocks of a form page (with the field
// table, the framed areas and the generated print table of a table), in the
// form the form library writes them: code page 1250 text, CR LF lines.
#pragma once
#include <string>
#include <vector>

#include "testkit/deftext.h"

namespace qvo::testkit::table {

struct Note {
  std::string text;
  int value = 0;  // written after the text when not 0
};
struct Field {
  int number = 0;
  int link = 0;
  std::string styl, format, vipTep, epRoVip, bolSku;
  std::string text;      // with variants (3 key 4 text) as stored
  std::vector<int> poz1;  // numbers in the note list
  std::string vysv, special;
  bool hasCharP = false;
  deftext::CharP charP;
  bool hasKontr = false;
  deftext::KontrItem kontr;
  std::string deleni;  // the value after "Deleni=" as written ("" none)
  bool podb = false;
};
struct Area {
  int linOd = 0, linDo = 0, colOd = 0, colDo = 0;
  unsigned pocCar = 0, sirka = 0, mezera = 0;
  unsigned horni = 1, leva = 1, prava = 1, dolni = 1;
  std::string typ;
};
struct Level {
  unsigned radku = 0, odradPred = 0, odcarPred = 0, odradPo = 0, odcarPo = 0;
  bool hasPodmTisku = false, hasPodmPrech = false;
  deftext::KontrItem podmTisku, podmPrech;
};
struct GenTisk {
  unsigned generujTab = 0, pravSlp = 0, pravRad = 0, generujSes = 0, tiskSlpCelk = 0;
  std::string parKon1, parKon2;
  unsigned header = 0, footer = 0, mezCary = 0;
  std::string zVykazu, zOddilu, nazevTab;
  std::vector<int> columns, rows;
  std::vector<Level> levels;
};
struct Table {
  deftext::Common common;  // keyword "TABLE("
  int col = 1, lin = 1;
  std::vector<double> relS;     // empty: equal widths
  std::vector<double> heights;  // row heights; empty: equal over the height
  std::string stylPo;
  std::vector<std::vector<int>> matx;  // empty: a field per cell, row by row
  std::vector<Area> obla;
  std::vector<Note> notes;
  std::vector<Field> fields;  // in increasing numbers, each one used by a cell
  bool hasGenTisk = false;
  GenTisk genTisk;
};

// A long text in its quoted one-line form (\n, \t, \\, \w03, \w04, "").
std::string QuotedText(const std::string& text);
// The field table's block as it follows "Pole=".
std::string PoleText(const std::vector<Note>& notes, const std::vector<Field>& fields);
// The generated print table's block as it follows "GenTisk=".
std::string GenTiskText(const GenTisk& g);
std::string TableBlock(const Table& t);

struct Stop {
  double poloha = 0;
  bool zakl = true, nizs = false;
  int levKind = 0;
  double levBefore = 0, levAfter = 0;
  int praKind = 0;
  double praBefore = 0, praAfter = 0;
};
// RULER( with Pocet (the number of stops unless given) and the stops.
std::string RulerBlock(const deftext::Common& c, unsigned aktivni, const std::vector<Stop>& stops, int pocet = -1);

}  // namespace qvo::testkit::table
