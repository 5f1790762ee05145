/*
 * Turns plain structs into the text of definition files by appending line after line to one
 * string. Counts come from the containers themselves, so a count and the items after it agree,
 * except where the statement writer is given a different number on purpose. Optional keys and
 * blocks are left out when their member is empty; a lone * closes a list or an item, and a
 * parenthesis closes a block. The order of the output is the order of the appends, so moving one
 * changes the file.
 */
#include "testkit/statementtext.h"

namespace qvo::testkit::deftext {

namespace {

std::string Codes(const std::vector<std::pair<std::string, std::string>>& codes) {
  std::string r;
  for (const auto& [code, text] : codes) r += "      " + Quoted(code) + "," + Quoted(text) + "\r\n";
  return r;
}

}  // namespace

std::string TemplateText(const SheetTemplate& t) {
  std::string r;
  if (!t.zaklStyl.empty()) r += "ZaklStyl=" + Quoted(t.zaklStyl) + "\r\n";
  if (!t.rvkKod.empty()) r += "RvkKod=" + Quoted(t.rvkKod) + "\r\n";
  if (!t.platiOd.empty()) r += "PlatiOd=" + Quoted(t.platiOd) + "\r\n";
  if (!t.styles.empty()) r += "StylB=\r\n" + StyleList(t.styles) + "\r\n";
  r += "OddilC=" + std::to_string(t.sections.size()) + "\r\nOddilB=\r\n";
  for (const TemplateSection& s : t.sections) {
    r += "  Vzor=" + Quoted(s.vzor) + "\r\n";
    // 0 means no key. The std::string is needed: a bare literal plus a char would be pointer
    // arithmetic, not appended text.
    if (s.mutOdd) r += std::string("  MutOdd=") + s.mutOdd + "\r\n";
    r += "  SeznC=" + std::to_string(s.lists.size()) + "\r\n  SeznB=\r\n";
    for (const TemplateList& l : s.lists) {
      r += "    Ident=" + Quoted(l.ident) + "\r\n";
      // KodyC and KodyB appear even for an empty list, with a count of 0, unlike the supplements
      // below, which vanish when there are none.
      r += "    KodyC=" + std::to_string(l.codes.size()) + "\r\n    KodyB=\r\n" + Codes(l.codes);
      r += "    PrazdR=" + std::to_string(l.empty) + "\r\n";
      if (!l.supplements.empty())
        r += "    DoplC=" + std::to_string(l.supplements.size()) + "\r\n    DoplB=\r\n" + Codes(l.supplements);
      if (!l.kodCis.empty()) r += "    KodCis=" + Quoted(l.kodCis) + "\r\n";
      r += "    *\r\n";
    }
    r += "  VysvC=" + std::to_string(s.explanations.size()) + "\r\n  VysvB=\r\n";
    for (const auto& [ident, text] : s.explanations)
      r += "    Ident=" + Quoted(ident) + "\r\n    Text=" + BlockText(text) + "    *\r\n";
    r += "  *\r\n";
  }
  r += "*\r\n";
  return r;
}

std::string KeyLines(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string r;
  for (const auto& [k, v] : keys) r += "  " + k + "=" + v + "\r\n";
  return r;
}

std::string StatementText(const Statement& s) {
  std::string r;
  // Zero is a version that gets written; only a negative number leaves the block out.
  if (s.verze >= 0) r += "VERZE(" + std::to_string(s.verze) + ")\r\n";
  r += "PARAM(\r\n" + KeyLines(s.param);
  if (!s.renumVysv.empty() || s.renumCount >= 0) {
    // With values 4 and 7 the line reads RenumVysv=2,4,7; a renumCount of 5 makes it
    // RenumVysv=5,4,7. A renumCount of 0 or more writes the line even without values.
    r += "  RenumVysv=" + std::to_string(s.renumCount >= 0 ? s.renumCount : int(s.renumVysv.size()));
    for (int v : s.renumVysv) r += "," + std::to_string(v);
    r += "\r\n";
  }
  if (!s.identStr.empty()) r += "  IdentStr=\r\n" + s.identStr + "  *\r\n";
  r += ")\r\n";
  // GENER comes straight after PARAM, although its member is the last in the struct.
  if (!s.gener.empty()) r += "GENER(\r\n" + KeyLines(s.gener) + ")\r\n";
  if (!s.styles.empty()) r += "STYL(\r\n" + StyleList(s.styles) + ")\r\n";
  for (const StatementPage& p : s.pages) {
    r += "PAGE(\r\n";
    for (const std::string& k : p.keys) r += "  " + k + "\r\n";
    if (!p.robla.empty()) {
      r += "  RObla=\r\n";
      // Each inner vector must hold at least four numbers, as the indexes aren't checked.
      for (const auto& v : p.robla)
        r += "    " + Fixed4(v[0]) + "," + Fixed4(v[1]) + "," + Fixed4(v[2]) + "," + Fixed4(v[3]) + "\r\n";
      r += "  *\r\n";
    }
    if (!p.rulers.empty()) r += "  Rulers=\r\n" + p.rulers + "  *\r\n";
    // This * ends the page keys, so the objects have to come after it and before the closing
    // parenthesis.
    r += "  *\r\n" + p.objects + ")\r\n";
  }
  if (!s.kontr.empty()) r += "KONTR(\r\n" + s.kontr + ")\r\n";
  // Written on the flag, not on content, so a block with an empty duty list can be made.
  if (s.hasDuty) r += "VYKAZUJI(\r\n" + DutyListText(s.duty) + ")\r\n";
  if (!s.dutyRules.empty()) r += "VYKAZUJINOVE(\r\n" + s.dutyRules + ")\r\n";
  if (!s.printOrder.empty()) r += "RAZENITISKU(\r\n" + s.printOrder + ")\r\n";
  if (!s.poznamka.empty()) r += "POZNAMKA(\r\n" + BlockText(s.poznamka) + ")\r\n";
  if (!s.multiTexts.empty() || !s.extraBreaks.empty()) {
    r += "MULTITEXTY(\r\n  MultiTextyC=" + std::to_string(s.multiTexts.size()) + "\r\n  MultiTextyB=\r\n";
    for (const auto& m : s.multiTexts) r += BlockText(m.first);
    // Breaks count the texts from 1: with three texts and only the second flagged, the line is
    // Break=2.
    for (size_t i = 0; i < s.multiTexts.size(); ++i)
      if (s.multiTexts[i].second) r += "  Break=" + std::to_string(i + 1) + "\r\n";
    // Written without a range check, so a Break may point past the texts, even with MultiTextyC=0.
    for (int b : s.extraBreaks) r += "  Break=" + std::to_string(b) + "\r\n";
    r += ")\r\n";
  }
  if (!s.otf.empty()) {
    r += "VAZBAOTF(\r\n  Vazba=" + std::to_string(s.otf.size()) + "\r\n";
    for (const OtfLinkText& l : s.otf) {
      r += "    JmSekce=" + Quoted(l.jmSekce) + "\r\n    JmSoub=" + Quoted(l.jmSoub) +
           "\r\n    ZahrDoVety=" + std::to_string(l.zahrDoVety) + "\r\n    Pole=" + std::to_string(l.fields.size()) +
           "\r\n";
      for (const OtfFieldText& f : l.fields)
        r += "      Jme=" + Quoted(f.jme) + " Typ=" + f.typ + " Len=" + std::to_string(f.len) +
             " Dec=" + std::to_string(f.dec) + " Fmt=" + f.fmt + " *\r\n";
      r += "    *\r\n";
    }
    r += "  *\r\n)\r\n";
  }
  if (!s.codeLists.empty()) {
    r += "QVOCIS(\r\n  " + std::to_string(s.codeLists.size()) + "\r\n";
    for (const CodeListText& c : s.codeLists)
      r += "    JmPole=" + Quoted(c.jmPole) + " NazevCis=" + Quoted(c.nazevCis) + " JmSoub=" + Quoted(c.jmSoub) +
           " *\r\n";
    r += ")\r\n";
  }
  if (!s.popisVety.empty()) r += "POPISVETY(\r\n" + BlockText(s.popisVety) + ")\r\n";
  return r;
}

std::string SheetText(const Sheet& s) {
  std::string r;
  if (!s.vloVzor.empty()) r += "VloVzor=" + Quoted(s.vloVzor) + "\r\n";
  if (!s.printOrder.empty()) r += "RazeniTisku=\r\n" + s.printOrder;
  // The height decides for both keys: when it is 0, identTop is dropped too.
  if (s.identHeight != 0) r += "BCIdentVyska=" + Fixed4(s.identHeight) + "\r\nBCIdentYPos=" + Fixed4(s.identTop) + "\r\n";
  if (!s.rvkKod.empty()) r += "RvkKod=" + Quoted(s.rvkKod) + "\r\n";
  if (!s.platiOd.empty()) r += "PlatiOd=" + Quoted(s.platiOd) + "\r\n";
  r += "OddilC=" + std::to_string(s.sections.size()) + "\r\nOddilB=\r\n";
  for (const SheetSectionText& o : s.sections) {
    r += "  Vzor=" + Quoted(o.vzor) + "\r\n";
    if (!o.mutOdd.empty()) r += "  MutOdd=" + Quoted(o.mutOdd) + "\r\n";
    r += "  Seznam=" + Quoted(o.seznam) + "\r\n";
    if (!o.components.empty()) {
      r += "  KompC=" + std::to_string(o.components.size()) + "\r\n  KompB=\r\n";
      for (const auto& [typ, ide] : o.components) r += "    Typ=" + Quoted(typ) + " Ide=" + Quoted(ide) + " *\r\n";
    }
    r += "  *\r\n";
  }
  return r + "*\r\n";
}

std::string SheetCodeCsv(const std::vector<std::vector<std::string>>& rows) {
  std::string r;
  for (const auto& row : rows) {
    // The comma goes before each cell but the first, so none trails; a row without cells still
    // gives a line with just the semicolon.
    for (size_t i = 0; i < row.size(); ++i) r += (i ? "," : "") + Quoted(row[i]);
    r += ";\r\n";
  }
  return r;
}

std::string NoteFileText(const std::string& text) { return BlockText(text); }

}  // namespace qvo::testkit::deftext
