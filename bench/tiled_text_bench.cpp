// One statement page of 60 text boxes of 400 characters each, printed into
// a PDF as a page of one A4 sheet and, with the same objects, as a page 6 m
// wide that is tiled over some twenty sheets. The two are run in turn, best
// of five each:
//   TILED one_sheet=<s> tiled=<s> sheets=<n> ratio=<tiled/one_sheet>
// A tiled page is drawn once for each sheet; what it costs beyond the one
// sheet is what the sheets after the first draw again.
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "formlib/kzor32.h"
#include "testkit/deftext.h"
#include "testkit/kzortree.h"
#include "testkit/process.h"
#include "testkit/statementtext.h"

namespace dt = qvo::testkit::deftext;
namespace kt = qvo::testkit::kzortree;

namespace {

std::string Page(double width) {
  std::string words;
  while (words.size() < 400) words += "slovo dalsi, ";
  dt::TextKeys keys;
  keys.text = words.substr(0, 400);
  std::string objects;
  for (int i = 0; i < 60; ++i) objects += dt::TextBlock(dt::Box(10 + (i % 3) * 63, 10 + (i / 3) * 13.5, 60, 13), keys);
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtIdent", dt::Quoted("TEXTY")}, {"DtSirka", dt::Fixed4(width)}, {"DtVyska", dt::Fixed4(297)}};
  dt::Style st;
  st.name = "NORMAL";
  st.font = "Arial";
  st.size = 8;
  s.styles = {st};
  dt::StatementPage p;
  p.objects = objects;
  s.pages = {p};
  return dt::StatementText(s);
}

// Seconds to print the part's page into Pdf.
double Print(const std::string& dir, const std::string& part, const std::string& pdf) {
  int32_t handle = 0, pages = 0, r1 = 0, r2 = 0;
  if (OtevriPozadiKzor(&handle, nullptr, "", dir.c_str(), part.c_str(), &pages, &r1, &r2, 0, "/nikde/qvo32") != 0) {
    std::fprintf(stderr, "cannot open %s\n", part.c_str());
    std::exit(1);
  }
  KzorPrintSettings s{};
  s.size = sizeof s;
  s.paper = 9;
  std::snprintf(s.outputFile, sizeof s.outputFile, "%s", pdf.c_str());
  const auto start = std::chrono::steady_clock::now();
  const int32_t r = TiskniPozadiKzorSpec(handle, 1, 1, 0, nullptr, &s);
  const double seconds = qvo::bench::Seconds(start);
  UzavriPozadiKzor();
  if (r != 0) {
    std::fprintf(stderr, "print of %s: %d\n", part.c_str(), r);
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  qvo::testkit::TempDir dir;
  kt::WriteTree(dir.path());
  qvo::testkit::WriteWholeFile(dir / "vyk/JEDEN.V01", Page(210));
  qvo::testkit::WriteWholeFile(dir / "vyk/SIROKA.V01", Page(6000));
  double one = 1e9, tiled = 1e9;
  for (int run = 0; run < 5; ++run) {
    one = std::min(one, Print(dir.path(), "JEDEN.V01", dir / "jeden.pdf"));
    tiled = std::min(tiled, Print(dir.path(), "SIROKA.V01", dir / "siroka.pdf"));
  }
  std::string info;
  qvo::testkit::RunProcess({"pdfinfo", dir / "siroka.pdf"}, &info);
  const size_t at = info.find("Pages:");
  const int sheets = at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
  std::printf("TILED one_sheet=%.3f tiled=%.3f sheets=%d ratio=%.1f\n", one, tiled, sheets, tiled / one);
  return 0;
}
