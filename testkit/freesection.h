// A writer of free-section texts: v-field blocks (VPOLE) in the form the
// form library writes them, contents files of the vod folder and the
// instance blocks (VODIL) that place them on a statement page. Written from
// the format tables alone; code page 1250 text with CR LF lines.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testkit/deftext.h"

namespace qvo::testkit::freesec {

// A field body in the keyed form (the lines the field writer writes for it).
struct Field {
  std::string text, vysv, specInfo;  // the field's Spec= key
  std::vector<int> poz1;  // positions of its notes in the note list
  std::string charTyp;    // the characteristic's type letter, "" none
};
std::string FieldLines(const Field& f);
// A text in the one-line quoted form of long texts (\n for CR LF).
std::string LongQuoted(const std::string& text);

// A legend or a further answer: its base keys, its field and fill.
struct Part {
  deftext::Common c;
  Field field;
  char fill = 0;
};
struct Vpole {
  deftext::Common c;
  std::string deleni;  // the division value ("5,10,\"\",100,0,\"\",\"\""), "" none
  std::vector<Part> txt;
  std::optional<Part> kod;
  Field own;  // the v-field's own field, answer 0
  char ownFill = 0;
  std::vector<Part> answers;  // from answer 1
  std::optional<Part> cis;
  std::string kodKod;
  int cisCis = 999;
};
// The block in the current form, as the library writes it.
std::string VpoleBlock(const Vpole& v);
// A block of the older form: the base keys, the given key lines and the end.
std::string OlderVpoleBlock(const deftext::Common& c, const std::string& keyLines);

struct Area {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string seznMut;
};
struct Explanation {
  std::string ident, text;
};
struct Contents {
  std::string ident = "A1", nazev, rok, gestUtvar, gestJmeno, rvkKod, platiOd;
  double sirka = 0, vyska = 0;
  // Base blocks of the header texts and of the notes text (edit flags 7
  // unless they carry the value 4).
  std::optional<deftext::Common> objIdent, objNazev, objRok, objPozn;
  std::string stylVPLeg, stylVPKod, stylVPPol, stylVPCis;
  deftext::PageFormat pag{210, 297, 0, 0, 0, 0};
  std::string gloVys;
  std::vector<Area> areas;
  bool stylBlock = true;  // written when the section has a painter
  std::vector<deftext::Style> styles;
  std::vector<std::pair<std::string, int>> notes;  // text, list value
  std::vector<std::pair<std::string, int>> bolSku;  // name, mode
  std::vector<std::string> objects;  // object blocks of the page
  std::vector<Explanation> explanations;
};
// The contents as the library writes them.
std::string ContentsText(const Contents& c);

// The instance block placing contents on a page.
struct Instance {
  deftext::Common c;
  int verVod = 0;  // 0: not written
  std::string ident = "A1";
  std::string inlineValue;  // written after "Value=" instead of VerVod and Ident
  std::string renum = "0";
  int listu = 1;
  std::string mutOdd, vysOdd;
  bool extPar = false;
  std::vector<double> breaks;
};
std::string VodilBlock(const Instance& i);

}  // namespace qvo::testkit::freesec
