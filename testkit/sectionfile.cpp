/*
 * Builds section definitions as text, along with the field numbers a test needs to check them.
 * SectionText numbers the fields of three grids, attaches texts, links and notes to those numbers,
 * and only then writes the blocks, because POLE lists its entries by field number. OddilBlock and
 * the Ext functions each write one block that begins with deftext::CommonText. SheetSectionText
 * runs SectionText on a fixed shape and adds one line. Strings that do not pass through C go out
 * byte for byte, so they must already be in code page 1250.
 */
#include "testkit/sectionfile.h"

#include "platform/cp1250.h"

namespace qvo::testkit::section {

using deftext::Fixed4;
using deftext::Quoted;

namespace {
std::string C(const std::string& utf8) { return qvo::Utf8ToCp1250(utf8); }
// Pads to two digits at least: 7 gives "07", 12 stays "12" and 100 keeps its three digits.
std::string Two(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}
}  // namespace

std::string SectionText(const Shape& s, Layout* out) {
  Layout l;
  // Columns 0 to predsl come first and get letters as labels; the slpcu numbered ones follow. With
  // predsl 1 and slpcu 2 there are 4 columns, labelled a, b, 1, 2.
  const int cc = s.slpcu + s.predsl + 1;
  l.columnCount = cc;
  // One counter runs through all three grids, so their order fixes the numbers. With radku 2, 4
  // columns, one legend column and legRad 1, hlava takes 1 to 12, lblok 13 to 15 and hblok 16 to
  // 19.
  int next = 1;
  l.hlava.assign(size_t(s.radku + 1), std::vector<int>(size_t(cc)));
  for (auto& row : l.hlava)
    for (auto& f : row) f = next++;
  l.lblok.assign(size_t(s.radku + 1), std::vector<int>(s.leftWidths.size()));
  for (auto& row : l.lblok) {
    int f = next++;  // one field across the legend columns of a row
    // The first cell always keeps f. With two legend columns a row reads 13,13 as one field, or
    // 13,14 when each cell has its own.
    for (auto& v : row) v = s.leftFieldPerCell && &v != &row[0] ? next++ : f;
  }
  l.hblok.assign(size_t(s.legRad), std::vector<int>(size_t(cc)));
  for (auto& row : l.hblok)
    for (auto& f : row) f = next++;
  l.fieldCount = next - 1;
  // Texts: column labels in row 0, row numbers, legends and headings.
  for (int c = 0; c < cc; ++c)
    l.texts[l.hlava[0][size_t(c)]] = c <= s.predsl ? std::string(1, char('a' + c)) : std::to_string(c - s.predsl);
  // Row 0 holds the column labels, so row r takes entry r - 1 of each list. Lists may be shorter
  // than radku. Legend entries go to legend column 0, so leftWidths must not be empty when there
  // are any.
  for (int r = 1; r <= s.radku; ++r) {
    // The row number stands in the last lettered column; the total row shows 99 instead of its own
    // number.
    l.texts[l.hlava[size_t(r)][size_t(s.predsl)]] = s.totalRow && r == s.radku ? "99" : Two(r);
    if (size_t(r - 1) < s.rowTexts.size()) l.texts[l.lblok[size_t(r)][0]] = C(s.rowTexts[size_t(r - 1)]);
    // A link of 0 means none, and so does an empty note or vysv. An empty row text is different:
    // it is stored and gives an empty Text line.
    if (size_t(r - 1) < s.rowLinks.size() && s.rowLinks[size_t(r - 1)] != 0)
      l.links[l.lblok[size_t(r)][0]] = s.rowLinks[size_t(r - 1)];
    if (size_t(r - 1) < s.rowNotes.size() && !s.rowNotes[size_t(r - 1)].empty())
      l.notes[l.lblok[size_t(r)][0]] = C(s.rowNotes[size_t(r - 1)]);
    if (size_t(r - 1) < s.rowVysv.size() && !s.rowVysv[size_t(r - 1)].empty())
      l.vysv[l.lblok[size_t(r)][0]] = C(s.rowVysv[size_t(r - 1)]);
  }
  // Headings go into the bottom heading row only, starting at the first numbered column. Without
  // heading rows there is no such row, and legRad - 1 would be a wrong index.
  if (s.legRad > 0)
    for (int c = 1; c <= s.slpcu; ++c) {
      const int f = l.hblok[size_t(s.legRad - 1)][size_t(s.predsl + c)];
      if (size_t(c - 1) < s.colTexts.size()) l.texts[f] = C(s.colTexts[size_t(c - 1)]);
      if (size_t(c - 1) < s.colLinks.size() && s.colLinks[size_t(c - 1)] != 0) l.links[f] = s.colLinks[size_t(c - 1)];
    }

  std::string t = "VERZE(1)\r\n";
  if (!s.styles.empty()) t += "STYL(\r\n" + deftext::StyleList(s.styles) + ")\r\n";
  t += "PARAM(\r\n";
  t += "  Ident=" + Quoted(s.ident) + "\r\n";
  t += "  Nazev=" + Quoted(C(s.nazev)) + "\r\n";
  if (!s.textId.empty()) t += "  TextId=" + Quoted(C(s.textId)) + "\r\n";
  t += "  Radku=" + std::to_string(s.radku) + "\r\n";
  t += "  VysRad=" + Fixed4(s.vysRad) + "\r\n";
  t += "  LegRad=" + std::to_string(s.legRad) + "\r\n";
  t += "  Slpcu=" + std::to_string(s.slpcu) + "\r\n";
  t += "  Predsl=" + std::to_string(s.predsl) + "\r\n";
  t += "  SirOdd=" + Fixed4(s.sirOdd) + "\r\n";
  t += "  LegSlo=" + std::to_string(s.legSlo) + "\r\n";
  t += "  RokVzn=" + Quoted(s.rokVzn) + "\r\n";
  if (!s.hlStyl.empty()) t += "  HlStyl=" + Quoted(s.hlStyl) + "\r\n";
  if (s.vyskaZobr != 0) t += "  VyskaZobr=" + Fixed4(s.vyskaZobr) + "\r\n";
  if (!s.predrIdent.empty()) {
    t += "  PredrVerze=" + std::to_string(s.predrVerze) + "\r\n";
    t += "  PredrVyska=" + Fixed4(s.predrVyska) + "\r\n";
    t += "  PredrIdent=" + Quoted(s.predrIdent) + "\r\n";
  }
  t += ")\r\n";
  t += "VARIA(\r\n  RelS=";
  // Without relS the columns share the width equally, 0.25 each for 4 columns. A relS that is
  // given needs an entry for each of the cc columns.
  for (int c = 0; c < cc; ++c)
    t += (c ? "," : "") + Fixed4(s.relS.empty() ? 1.0 / cc : s.relS[size_t(c)]);
  t += "\r\n  LBlokVerD=" + std::to_string(s.leftWidths.size());
  for (double w : s.leftWidths) t += "," + Fixed4(w);
  if (s.legRad > 0) {
    t += "\r\n  HBlokHorD=" + std::to_string(s.legRad);
    // The count is of rows, but the list holds their edges, one more than the count: legRad 2
    // writes 2, then 0, 10 and 20.
    for (int r = 0; r <= s.legRad; ++r) t += "," + Fixed4(r * 10.0);
  }
  t += "\r\n  LBlokHorD=" + std::to_string(s.radku + 1);
  // Row 0 counts as a row here, so there are radku + 2 edges. With radku 2 and vysRad 5 the line
  // holds 3, then 0, 5, 10 and 15.
  for (int r = 0; r <= s.radku + 1; ++r) t += "," + Fixed4(r * s.vysRad);
  t += "\r\n)\r\n";
  auto grid = [&](const char* name, const std::vector<std::vector<int>>& g) {
    t += std::string(name) + "(\r\n";
    for (const auto& row : g) {
      t += "  ";
      for (size_t c = 0; c < row.size(); ++c) t += (c ? "," : "") + std::to_string(row[c]);
      t += "\r\n";
    }
    t += ")\r\n";
  };
  grid("HLAVA", l.hlava);
  grid("LBLOK", l.lblok);
  grid("HBLOK", l.hblok);
  t += "POLE(\r\n";
  // Holds pointers into s.cellChars, which stays unchanged until the text is finished.
  std::map<int, const deftext::CharP*> chars;
  for (int r = 1; r <= s.radku; ++r)
    for (int c = 1; c <= s.slpcu; ++c) {
      // Cells are listed row by row without row 0 or the lettered columns: with slpcu 3, row 2
      // column 1 is entry 3. A cell with an empty jmeno gets no entry.
      size_t i = size_t((r - 1) * s.slpcu + (c - 1));
      if (i < s.cellChars.size() && !s.cellChars[i].jmeno.empty()) {
        int f = l.hlava[size_t(r)][size_t(s.predsl + c)];
        chars[f] = &s.cellChars[i];
        l.charJmeno[f] = s.cellChars[i].jmeno;
      }
    }
  for (int f = 1; f <= l.fieldCount; ++f) {
    // The lookups with [] below would insert a blank entry for an absent number, so each waits for
    // its flag. This keeps the layout handed back free of fields that have nothing.
    bool text = l.texts.count(f), vysv = l.vysv.count(f), ch = chars.count(f), note = l.notes.count(f);
    bool link = l.links.count(f);
    // A field with nothing attached is left out, so the numbers in POLE may have gaps but still
    // rise.
    if (!text && !vysv && !ch && !note && !link) continue;
    t += "  " + std::to_string(f) + "=\r\n";
    if (link) t += "   Link=" + std::to_string(l.links[f]) + "\r\n";
    if (text) t += "   Text=" + Quoted(l.texts[f]) + "\r\n";
    if (note) t += "   Pozn=" + Quoted(l.notes[f]) + "\r\n";
    if (vysv) t += "   Vysv=" + Quoted(l.vysv[f]) + "\r\n";
    if (ch) t += deftext::CharPText(*chars[f]);
    t += "   *\r\n";
  }
  t += "  *\r\n)\r\n";
  if (s.dataChar) {
    t += "DATACHAR(" + std::to_string(s.columnChars.size()) + "\r\n";
    for (const auto& c : s.columnChars) t += deftext::CharPText(c);
    t += ")\r\n";
  }
  if (s.kontr) t += "KONTR(\r\n" + deftext::KontrText(1, {{"", {deftext::KontrItem{}}}}) + ")\r\n";
  if (!s.poznamka.empty()) t += "POZNAMKA(" + deftext::BlockText(C(s.poznamka)) + ")\r\n";
  if (!s.poznamka1.empty()) {
    t += "POZNAMKA1(\r\n  VysvLokC=" + std::to_string(s.poznamka1.size()) + "\r\n  VysvLokB=\r\n";
    for (const auto& e : s.poznamka1) t += "    Ident=" + Quoted(e.ident) + "\r\n    Text=" + deftext::BlockText(C(e.text)) + "    *\r\n";
    t += ")\r\n";
  }
  if (!s.mutations.empty()) {
    t += "MUTACE(\r\n  Pocet=" + std::to_string(s.mutations.size()) + "\r\n  *\r\n";
    for (const auto& m : s.mutations) {
      t += "  Ident=" + Quoted(m.ident) + "\r\n";
      if (!m.nazev.empty()) t += "  Nazev=" + Quoted(C(m.nazev)) + "\r\n";
      t += "  Radky=" + Quoted(m.radky) + "\r\n  Slpce=" + Quoted(m.slpce) + "\r\n";
      // uprSirDruh decides for both lines: when it is 0, a width in uprSirka is not written
      // either.
      if (m.uprSirDruh) t += "  UprSirDruh=" + std::to_string(m.uprSirDruh) + "\r\n  UprSirka=" + Fixed4(m.uprSirka) + "\r\n";
      if (!m.vytkB.empty()) {
        t += "  VytkC=" + std::to_string(m.vytkB.size()) + "\r\n";
        for (const auto& v : m.vytkB)
          t += "  VytkB=" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "\r\n";
      }
      if (!m.vysvLok.empty()) t += "  VysvLok=" + deftext::BlockText(C(m.vysvLok));
      t += "  *\r\n";
    }
    t += ")\r\n";
  }
  // Appended as it stands, so it must bring its own block names, brackets and line ends.
  t += s.extraBlocks;
  if (out) *out = l;
  return t;
}

// A section is either embedded or referred to: a filled inlineValue takes the place of VerOdd and
// Ident, which are then ignored. The optional numbers count 0 as not set and leave their line out.
std::string OddilBlock(const deftext::Common& c, const OddilKeys& k) {
  std::string t = deftext::CommonText("ODDIL(", c);
  if (!k.inlineValue.empty()) {
    t += "  Value=\r\n" + k.inlineValue + ")\r\n";
  } else {
    t += "  VerOdd=" + std::to_string(k.verOdd) + "\r\n";
    t += "  Ident=" + Quoted(k.ident) + "\r\n";
  }
  t += "  Renum=" + k.renum + "\r\n";
  t += "  Listu=" + std::to_string(k.listu) + "\r\n";
  if (k.zlom) t += "  ZlomDoSloupcu=" + std::to_string(k.zlom) + "\r\n";
  if (!k.mutOdd.empty()) t += "  MutOdd=" + Quoted(k.mutOdd) + "\r\n";
  if (!k.vysOdd.empty()) t += "  VysOdd=" + Quoted(k.vysOdd) + "\r\n";
  if (k.potlZahl) t += "  PotlZahl=" + std::to_string(k.potlZahl) + "\r\n";
  if (k.potlNadpis) t += "  PotlNadpis=" + std::to_string(k.potlNadpis) + "\r\n";
  // Both cut lists are written once extPar is set, the vertical one first, and an empty list still
  // gets its count of 0. Without extPar any cuts in k are dropped.
  if (k.extPar) {
    t += "  ExtParJsouExt=1\r\n";
    for (int i = 0; i < 2; ++i) {
      const auto& cuts = i == 0 ? k.vert : k.horz;
      t += std::string(i == 0 ? "  ExtParVertRezB=" : "  ExtParHorzRezB=") + std::to_string(cuts.size()) + "\r\n";
      for (const auto& cut : cuts)
        t += std::string("    ZachLeg=") + (cut.zachLeg ? "1" : "0") + "\r\n    Pocet=" + std::to_string(cut.pocet) + "\r\n    *\r\n";
    }
  }
  return t + "  *\r\n)\r\n";
}

std::string ExtenzeBlock(const deftext::Common& c, bool vcetneHB, bool vertRez) {
  return deftext::CommonText("EXTENZE(", c) + "VcetneHB=" + (vcetneHB ? "1" : "0") + "\r\nVertRez=" +
         (vertRez ? "1" : "0") + "\r\n  *\r\n)\r\n";
}

// Differs from ExtVodBlock only in the block's opening word, so a change to the keys of one
// probably belongs in both.
std::string ExtOddBlock(const deftext::Common& c, const std::string& symbol, int index) {
  return deftext::CommonText("EXTODD(", c) + "DtSymbol=" + Quoted(symbol) + "\r\nIndex=" + std::to_string(index) +
         "\r\n  *\r\n)\r\n";
}

std::string ExtVodBlock(const deftext::Common& c, const std::string& symbol, int index) {
  return deftext::CommonText("EXTVOD(", c) + "DtSymbol=" + Quoted(symbol) + "\r\nIndex=" + std::to_string(index) +
         "\r\n  *\r\n)\r\n";
}

// The three row texts are fixed while radku is the caller's: with 2 rows the third text is
// dropped, and with 5 the last two rows have no legend.
std::string SheetSectionText(const std::string& ident, double sirOdd, double vysRad, int legSlo, int radku) {
  Shape s;
  s.ident = ident;
  s.radku = radku;
  s.slpcu = 4;
  s.predsl = 1;
  s.vysRad = vysRad;
  s.sirOdd = sirOdd;
  s.legSlo = legSlo;
  s.rowTexts = {"vzor", "dalsi", "soucet"};
  deftext::Style st;
  st.name = "STANDARD";
  st.font = "Arial";
  st.size = 8;
  s.styles = {st};
  // Names the one style defined above, so the two strings must stay the same.
  s.hlStyl = "STANDARD";
  std::string text = SectionText(s);
  // Replacing zero characters inserts the line ahead of Radku, inside PARAM. SectionText always
  // writes a Radku line, so find has a match.
  text.replace(text.find("  Radku="), 0, "  VysTxtVlo=3.5000\r\n");
  return text;
}

}  // namespace qvo::testkit::section
