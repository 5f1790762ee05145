/*
 * Turns descriptions of a form page's tables and rulers into the indented key=value lines of their
 * blocks. TableBlock writes the grid itself, then joins in PoleText for the notes and fields and,
 * if asked for, GenTiskText for the print table; RulerBlock stands alone. Each writer ends its
 * text with its own closing line, so a nested block can directly follow its "Pole=" or "GenTisk="
 * line.
 */
#include "testkit/tableblock.h"

namespace qvo::testkit::table {

using deftext::Fixed4;
using deftext::Quoted;

namespace {
const char* kEnd = "\r\n";

std::string Line(const std::string& s) { return s + kEnd; }

// With trailing, a comma follows each number, otherwise commas stand only between them: {1,2,3}
// gives "1,2,3," or "1,2,3". An empty list gives an empty string.
std::string Joined(const std::vector<int>& v, bool trailing) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i && !trailing ? "," : "") + std::to_string(v[i]) + (trailing ? "," : "");
  return s;
}
}  // namespace

// Expects line breaks as CR LF: the CR becomes \n and the LF is dropped, so an LF alone leaves no
// trace.
std::string QuotedText(const std::string& text) {
  std::string r = "\"";
  for (char c : text) {
    if (c == '\r') r += "\\n";
    else if (c == '\n') continue;
    else if (c == '\t') r += "\\t";
    else if (c == '\\') r += "\\\\";
    else if (c == 3) r += "\\w03";
    else if (c == 4) r += "\\w04";
    else if (c == '"') r += "\"\"";
    else r += c;
  }
  return r + "\"";
}

// Optional keys are left out when empty, zero or false, so a Field with only number = 1 gives just
// the line "  1=" and its closing "*".
std::string PoleText(const std::vector<Note>& notes, const std::vector<Field>& fields) {
  std::string t = Line("  Pozn=");
  for (const Note& n : notes)
    t += Line("    Text=" + QuotedText(n.text) + (n.value ? "," + std::to_string(n.value) : ""));
  t += Line("    *") + kEnd + Line("  BolSkuB=0") + Line("  *");
  for (const Field& f : fields) {
    t += Line("  " + std::to_string(f.number) + "=");
    if (f.link) t += Line("   Link=" + std::to_string(f.link));
    const std::pair<const char*, const std::string*> quoted[] = {{"Styl", &f.styl},
                                                                 {"Format", &f.format},
                                                                 {"VipTep", &f.vipTep},
                                                                 {"EpRoVip", &f.epRoVip},
                                                                 {"BolSku", &f.bolSku}};
    for (const auto& [key, v] : quoted)
      if (!v->empty()) t += Line(std::string("   ") + key + "=" + Quoted(*v));
    if (!f.text.empty()) t += Line("   Text=" + QuotedText(f.text));
    if (!f.poz1.empty()) t += Line("   Poz1=" + Joined(f.poz1, false));
    if (!f.vysv.empty()) t += Line("   Vysv=" + QuotedText(f.vysv));
    if (!f.special.empty()) t += Line("   Spec=" + QuotedText(f.special));
    if (f.hasCharP) t += deftext::CharPText(f.charP);
    if (f.hasKontr) t += Line("   Kontr=") + deftext::KontrItemText(f.kontr);
    if (!f.deleni.empty()) t += Line("   Deleni=" + f.deleni);
    if (f.podb) t += Line("   Podb=1");
    t += Line("   *");
  }
  return t + Line("  *");
}

// The single keys are written even when zero or empty; the lists appear only when they hold
// something, with their size first: columns {1,3} gives TiskSlpIndC=2 and TiskSlpIndB=1,3, with a
// comma at the end.
std::string GenTiskText(const GenTisk& g) {
  std::string t;
  auto word = [&](const char* indent, const char* key, unsigned v) { t += Line(std::string(indent) + key + "=" + std::to_string(v)); };
  auto text = [&](const char* key, const std::string& v) { t += Line(std::string("    ") + key + "=" + Quoted(v)); };
  word("    ", "GenerujTab", g.generujTab);
  word("    ", "PravSlp", g.pravSlp);
  word("    ", "PravRad", g.pravRad);
  word("    ", "GenerujSes", g.generujSes);
  word("    ", "TiskSlpCelk", g.tiskSlpCelk);
  text("ParKon1", g.parKon1);
  text("ParKon2", g.parKon2);
  word("    ", "Header", g.header);
  word("    ", "Footer", g.footer);
  word("    ", "MezCary", g.mezCary);
  text("ZVykazu", g.zVykazu);
  text("ZOddilu", g.zOddilu);
  text("NazevTab", g.nazevTab);
  if (!g.columns.empty())
    t += Line("    TiskSlpIndC=" + std::to_string(g.columns.size())) + Line("    TiskSlpIndB=" + Joined(g.columns, true));
  if (!g.rows.empty())
    t += Line("    TiskRadIndC=" + std::to_string(g.rows.size())) + Line("    TiskRadIndB=" + Joined(g.rows, true));
  if (!g.levels.empty()) {
    // UrovenSesB= gets no line end here, so the first level's Radku follows on the same line.
    t += Line("    UrovenSesC=" + std::to_string(g.levels.size())) + "    UrovenSesB=";
    for (const Level& l : g.levels) {
      word("      ", "Radku", l.radku);
      word("      ", "OdradPred", l.odradPred);
      word("      ", "OdcarPred", l.odcarPred);
      word("      ", "OdradPo", l.odradPo);
      word("      ", "OdcarPo", l.odcarPo);
      if (l.hasPodmTisku) t += Line("      PodmTisku=") + deftext::KontrItemText(l.podmTisku);
      if (l.hasPodmPrech) t += Line("      PodmPrech=") + deftext::KontrItemText(l.podmPrech);
      t += Line("      *");
    }
  }
  return t + Line("    *");
}

// A vector that is not empty must cover the grid: relS needs col entries, heights lin entries and
// matx lin rows of col numbers. With col or lin at 0 the RelS, HorD and Matx lists stay empty.
std::string TableBlock(const Table& t) {
  std::string r = deftext::CommonText("TABLE(", t.common);
  r += Line("  Col=" + std::to_string(t.col)) + Line("  Lin=" + std::to_string(t.lin));
  r += "  RelS=";
  for (int c = 0; c < t.col && t.lin > 0; ++c)
    r += (c ? "," : "") + Fixed4(t.relS.empty() ? 1.0 / t.col : t.relS[size_t(c)]);
  r += std::string(kEnd) + "  HorD=";
  // y runs down the row borders, one more than there are rows, each led by a comma, the first too.
  // A height of 30 over 3 equal rows gives 0, 10, 20 and 30; heights {5,7} give 0, 5 and 12.
  double y = 0;
  for (int i = 0; i <= t.lin && t.col > 0 && t.lin > 0; ++i) {
    r += "," + Fixed4(y);
    if (i < t.lin) y += t.heights.empty() ? t.common.h / t.lin : t.heights[size_t(i)];
  }
  r += std::string(kEnd) + Line("  StylPo=" + Quoted(t.stylPo)) + Line("  Matx=");
  for (int i = 0; i < t.lin && t.col > 0; ++i) {
    std::vector<int> row;
    // Without matx the cells are numbered row by row from 1: with 3 columns the second row gets
    // 4,5,6.
    for (int c = 0; c < t.col; ++c) row.push_back(t.matx.empty() ? i * t.col + c + 1 : t.matx[size_t(i)][size_t(c)]);
    r += Line("  " + Joined(row, false));
  }
  if (!t.obla.empty()) {
    r += Line("  Obla=");
    for (const Area& a : t.obla)
      r += Line("   " + Joined({a.linOd, a.linDo, a.colOd, a.colDo, int(a.pocCar), int(a.sirka), int(a.mezera),
                                int(a.horni), int(a.leva), int(a.prava), int(a.dolni)},
                               true) +
                Quoted(a.typ));
    r += Line("   *");
  }
  r += Line("  Pole=") + PoleText(t.notes, t.fields);
  if (t.hasGenTisk) r += Line("  GenTisk=") + GenTiskText(t.genTisk);
  return r + Line("  *") + Line(")");
}

// A negative pocet means the number of stops; any other value is written as given, even where it
// differs from the stops that follow.
std::string RulerBlock(const deftext::Common& c, unsigned aktivni, const std::vector<Stop>& stops, int pocet) {
  std::string r = deftext::CommonText("RULER(", c);
  r += Line("  Pocet=" + std::to_string(pocet < 0 ? int(stops.size()) : pocet));
  r += Line("  Aktivni=" + std::to_string(aktivni));
  auto edge = [](int kind, double before, double after) {
    return std::to_string(kind) + "," + Fixed4(before) + "," + Fixed4(after);
  };
  for (const Stop& s : stops) {
    r += Line("  Zarazka=") + Line("    Poloha=" + Fixed4(s.poloha));
    r += Line(std::string("    ZaklUrObj=") + (s.zakl ? "1" : "0"));
    r += Line(std::string("    NizsUrObj=") + (s.nizs ? "1" : "0"));
    r += Line("    LevOk=" + edge(s.levKind, s.levBefore, s.levAfter));
    r += Line("    PraOk=" + edge(s.praKind, s.praBefore, s.praAfter)) + Line("    *");
  }
  return r + Line("  *") + Line(")");
}

}  // namespace qvo::testkit::table
