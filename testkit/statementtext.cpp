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
    if (s.mutOdd) r += std::string("  MutOdd=") + s.mutOdd + "\r\n";
    r += "  SeznC=" + std::to_string(s.lists.size()) + "\r\n  SeznB=\r\n";
    for (const TemplateList& l : s.lists) {
      r += "    Ident=" + Quoted(l.ident) + "\r\n";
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

}  // namespace qvo::testkit::deftext
