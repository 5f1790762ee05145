/*
 * Builds definition texts by appending strings: small writers for a field body, a fill and a part
 * feed the writers of the VPOLE, VODIL and contents texts. Common keys, styles, page formats and
 * quoting come from the deftext and table helpers, so a change there shows in the texts built
 * here. Nothing is kept between calls: a struct goes in, a finished string comes out. The order of
 * the appends is the order of the keys in the output, and counts are taken from the vectors they
 * announce.
 */
#include "testkit/freesection.h"

#include "testkit/tableblock.h"

namespace qvo::testkit::freesec {

using deftext::Fixed4;
using deftext::Quoted;

std::string LongQuoted(const std::string& text) { return table::QuotedText(text); }

// An empty Field gives an empty string. The caller writes the Pole= line before these lines and
// the closing asterisk after them.
std::string FieldLines(const Field& f) {
  std::string r;
  if (!f.text.empty()) r += "   Text=" + LongQuoted(f.text) + "\r\n";
  if (!f.poz1.empty()) {
    r += "   Poz1=";
    // The comma goes before every number but the first, so positions 1 and 4 give Poz1=1,4.
    for (size_t i = 0; i < f.poz1.size(); ++i) r += (i ? "," : "") + std::to_string(f.poz1[i]);
    r += "\r\n";
  }
  if (!f.vysv.empty()) r += "   Vysv=" + LongQuoted(f.vysv) + "\r\n";
  if (!f.specInfo.empty()) r += "   Spec=" + LongQuoted(f.specInfo) + "\r\n";
  if (!f.charTyp.empty()) {
    deftext::CharP c;
    c.typ = f.charTyp;
    r += deftext::CharPText(c);
  }
  return r;
}

namespace {
// A zero fill becomes an empty quoted string, not a string holding a NUL byte; the key itself is
// written in both cases.
std::string Fill(char fill) { return "  Fill=" + Quoted(fill ? std::string(1, fill) : std::string()) + "\r\n"; }

// The edit flags are set on a copy, so the flags in the caller's Part are ignored but not changed.
// Without withField the Pole section is left out and p.field has no effect, as for kod and cis.
std::string PartText(const std::string& key, const Part& p, int edFlg, bool withField) {
  deftext::Common c = p.c;
  c.edFlg = edFlg;
  std::string r = key + "\r\n" + deftext::CommonText("", c);
  if (withField) r += "  Pole=\r\n" + FieldLines(p.field) + "   *\r\n";
  return r + Fill(p.fill) + "  *\r\n";
}
}  // namespace

std::string VpoleBlock(const Vpole& v) {
  std::string r = deftext::CommonText("VPOLE(", v.c);
  if (!v.deleni.empty()) r += "  Deleni=" + v.deleni + "\r\n";
  r += "  TxtPoc=" + std::to_string(v.txt.size()) + "\r\n";
  for (const Part& p : v.txt) r += PartText("  TxtLeg1=", p, 13, true);
  if (v.kod) r += PartText("  KodLeg1=", *v.kod, 13, false);
  // The v-field's own field counts as answer 0, so two further answers give OdpPoc1=3 and the
  // count is at least 1.
  r += "  OdpPoc1=" + std::to_string(v.answers.size() + 1) + "\r\n";
  // Answer 0 has no common keys to write, so it is put together here and not through PartText.
  r += "  OdpLeg1=\r\n  Pole=\r\n" + FieldLines(v.own) + "   *\r\n" + Fill(v.ownFill) + "  *\r\n";
  for (const Part& p : v.answers) r += PartText("  OdpLeg1=", p, 13, true);
  if (v.cis) r += PartText("  CisLeg1=", *v.cis, 15, false);
  if (!v.kodKod.empty()) r += "  KodKod=" + Quoted(v.kodKod) + "\r\n";
  // 999 stands for no value and drops the key; 0 is written like other numbers.
  if (v.cisCis != 999) r += "  CisCis=" + std::to_string(v.cisCis) + "\r\n";
  return r + "  *\r\n)\r\n";
}

// The key lines go in unchanged and must end with CR LF, or the closing asterisk would join the
// last of them.
std::string OlderVpoleBlock(const deftext::Common& c, const std::string& keyLines) {
  return deftext::CommonText("VPOLE(", c) + keyLines + "  *\r\n)\r\n";
}

std::string ContentsText(const Contents& c) {
  std::string r = "VERZE(1)\r\n\r\nPARAM(\r\n";
  // The table holds pointers into c, so no text is copied. All these keys are written, empty ones
  // as an empty quoted string.
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, const std::string*>>{{"Ident", &c.ident},
                                                               {"Nazev", &c.nazev},
                                                               {"Rok", &c.rok},
                                                               {"GestUtvar", &c.gestUtvar},
                                                               {"GestJmeno", &c.gestJmeno},
                                                               {"RvkKod", &c.rvkKod},
                                                               {"PlatiOd", &c.platiOd}})
    r += std::string("  ") + key + "=" + Quoted(*value) + "\r\n";
  r += "  SirkaOdd=" + Fixed4(c.sirka) + "\r\n  VyskaOdd=" + Fixed4(c.vyska) + "\r\n";
  auto header = [&](const char* key, const std::optional<deftext::Common>& b) {
    if (!b) return;
    // The flags change in a copy: 5 carries the value 4 and is kept, while 3 becomes 7.
    deftext::Common base = *b;
    // Written without their keyword lines (7); the notes text numbered (5).
    if (!(base.edFlg & 4)) base.edFlg = 7;
    r += std::string("  ") + key + "=\r\n" + deftext::CommonText("", base);
  };
  header("ObjIdent", c.objIdent);
  header("ObjNazev", c.objNazev);
  header("ObjRok", c.objRok);
  header("ObjPozn", c.objPozn);
  r += "  StylVPLeg=" + Quoted(c.stylVPLeg) + "\r\n  StylVPKod=" + Quoted(c.stylVPKod) + "\r\n  StylVPPol=" +
       Quoted(c.stylVPPol) + "\r\n  StylVPCis=" + Quoted(c.stylVPCis) + "\r\n";
  r += "  Pag=\r\n" + deftext::PageFormatText(c.pag);
  r += "  Zar=\r\n    Zobrazen=0\r\n    Hustota=0.0000\r\n";
  for (const char* k : {"HorPosun", "HorNataz", "LevPosun", "LevNataz", "PraPosun", "PraNataz", "DolPosun",
                        "DolNataz"})
    r += std::string("    ") + k + "=0\r\n";
  r += "    *\r\n  GloVys=" + Quoted(c.gloVys) + "\r\n";
  if (!c.areas.empty()) {
    r += "  MOblaB=" + std::to_string(c.areas.size()) + "\r\n";
    for (const Area& a : c.areas)
      r += "    Rect=" + Fixed4(a.x1) + "," + Fixed4(a.y1) + "," + Fixed4(a.x2) + "," + Fixed4(a.y2) +
           "\r\n    SeznMut=" + Quoted(a.seznMut) + "\r\n    *\r\n";
  }
  r += ")\r\n\r\n";
  // The flag alone decides: with an empty style list the section is still written.
  if (c.stylBlock) r += "STYL(\r\n" + deftext::StyleList(c.styles) + ")\r\n\r\n";
  r += "POLEPOZN(\r\n  Pozn=\r\n";
  // A list value of 0 is left out together with its comma; a value of 2 puts ,2 after the quoted
  // text.
  for (const auto& [text, value] : c.notes)
    r += "    Text=" + LongQuoted(text) + (value ? "," + std::to_string(value) : std::string()) + "\r\n";
  r += "    *\r\n\r\n)\r\n\r\nPOLEBOLSKU(\r\n  BolSkuB=" + std::to_string(c.bolSku.size()) + "\r\n";
  for (const auto& [name, mode] : c.bolSku)
    r += "    Nazev=" + Quoted(name) + "\r\n    Rezim=" + std::to_string(mode) + "\r\n    *\r\n";
  r += ")\r\n\r\nSET(\r\n";
  // An object that already ends with CR LF, as the text of VpoleBlock does, is followed by a blank
  // line.
  for (const std::string& o : c.objects) r += o + "\r\n";
  r += "  *\r\n)\r\n\r\nKONTR(\r\n" + deftext::KontrText(0, {}) + ")\r\n\r\n";
  r += "POZNAMKA1(\r\n  VysvLokC=" + std::to_string(c.explanations.size()) + "\r\n  VysvLokB=\r\n";
  for (const Explanation& e : c.explanations)
    r += "  Ident=" + Quoted(e.ident) + "\r\n  Text=\r\n" + deftext::BlockText(e.text) + "  *\r\n";
  return r + ")\r\n\r\n*\r\n\r\n";
}

std::string VodilBlock(const Instance& i) {
  std::string r = deftext::CommonText("VODIL(", i.c);
  if (!i.inlineValue.empty()) {
    // The inline value is inserted as it stands and must bring its own line end, or Renum would
    // join its last line.
    r += "  Value=\r\n" + i.inlineValue;
  } else {
    if (i.verVod) r += "  VerVod=" + std::to_string(i.verVod) + "\r\n";
    r += "  Ident=" + Quoted(i.ident) + "\r\n";
  }
  r += "  Renum=" + i.renum + "\r\n  Listu=" + std::to_string(i.listu) + "\r\n";
  if (!i.mutOdd.empty()) r += "  MutOdd=" + Quoted(i.mutOdd) + "\r\n";
  if (!i.vysOdd.empty()) r += "  VysOdd=" + Quoted(i.vysOdd) + "\r\n";
  if (i.extPar) {
    // The number of breaks comes first and each break follows after a comma, so no breaks give a
    // plain 0. Without extPar the breaks are ignored.
    r += "  ExtParJsouExt=1\r\n  ExtParBreaks=" + std::to_string(i.breaks.size());
    for (double b : i.breaks) r += ", " + Fixed4(b);
    r += "\r\n";
  }
  return r + "  *\r\n)\r\n";
}

}  // namespace qvo::testkit::freesec
