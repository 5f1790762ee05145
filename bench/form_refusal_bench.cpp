// Outside form files that claim much from few bytes, each read or drawn in a
// child process of its own, whose time and peak memory are reported:
//   - a form archive member of about 1 MB that unpacks to 1 GiB, opened;
//   - a statement of 1.5 KB whose eight tables each name field 999,999;
//   - free-section contents that place themselves, and inline contents
//     nested 40,000 deep;
//   - a statement placing a free section 50 times that places another 999
//     times; one section file placed 5,000 times; a section file naming
//     field 9,999 placed 400 times; four one-cell tables naming field
//     999,999 in 4.2 MB of blanks;
//   - a dashed frame and a filled text box a kilometre long, drawn on an A4
//     page at 96 dpi.
// One line per case:
//   REFUSE <case> result=<code> seconds=<s> peak_mb=<MB>
// Usage: form_refusal_bench [work folder] (a temporary one by default).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bench_clock.h"
#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/painter.h"
#include "formlib/statement.h"
#include "formlib/vodil.h"
#include "formlib/ziparch.h"
#include "testkit/formshapes.h"

using namespace qvo::formlib;

namespace {

std::string g_dir;

void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Common(const char* keyword) {
  return std::string(keyword) +
         "\r\n  XOrg=0.0000\r\n  YOrg=0.0000\r\n  XLen=10.0000\r\n  YLen=10.0000\r\n  Frame=0\r\n  EdFlg=0\r\n"
         "  LinWi=25\r\n  LinTy=\"\"\r\n  BarvaH=0,0,0\r\n  BarvaA=0\r\n  *\r\n";
}

std::string Contents(const std::string& ident, const std::string& objects) {
  return "PARAM(\r\n  Ident=\"" + ident + "\"\r\n  SirkaOdd=10.0000\r\n  VyskaOdd=10.0000\r\n)\r\nSET(\r\n" + objects +
         "  *\r\n)\r\n*\r\n";
}

std::string Placing(const std::string& ident) {
  return Common("VODIL(") + "  Ident=\"" + ident + "\"\r\n  Renum=0\r\n  Listu=1\r\n  *\r\n)\r\n";
}

// Runs Body in a child; prints its result, time and peak memory.
void Case(const char* name, const std::function<int()>& body) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(body() & 0xFF);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = qvo::bench::Seconds(start);
  std::string result = WIFEXITED(status) ? std::to_string(WEXITSTATUS(status))
                                         : "signal" + std::to_string(WTERMSIG(status));
  std::printf("REFUSE %s result=%s seconds=%.3f peak_mb=%.1f\n", name, result.c_str(), seconds,
              double(usage.ru_maxrss) / 1024.0);
}

int ReadStatement(const std::string& path) {
  TVykKresli painter;
  TVykaz v(&painter, 3);
  v.fileName = path;
  return v.ReadDefinition();
}

int ReadInstance(const std::string& block) {
  TVykKresli painter;
  TVykVodil v(&painter);
  TBufFil f;
  f.OpenMemory(block);
  int err = 0;
  return v.ReadInstance(f, nullptr, err);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  std::string dir = argc > 1 ? argv[1] : "";
  bool own = dir.empty();
  if (own) {
    char pattern[] = "/tmp/qvorefuse.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    dir = pattern;
  }
  g_dir = dir + "/";
  SetFolders(g_dir);
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));

  // 1 GiB of blanks deflates to about 1 MB.
  const std::string zip = g_dir + "forms.zip";
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    with z.open('vyk/velky.v01', 'w', force_zip64=True) as w:\n"
      "        block = b' ' * (1 << 20)\n"
      "        for i in range(1024): w.write(block)\n";
  WriteText(g_dir + "zip.py", script);
  if (std::system(("python3 " + g_dir + "zip.py " + zip).c_str()) != 0) return 1;
  std::printf("archive of %.1f MB\n", double(std::filesystem::file_size(zip)) / 1e6);
  Case("archive-member-1GiB", [&] {
    TZipArch arch;
    if (arch.OpenArchive(zip)) return 99;
    arch.SetBaseFolder(g_dir);
    SetCurrentArchive(&arch);
    TBufFil f;
    return f.Open('R', g_dir + "vyk/velky.v01");
  });

  std::string tables;
  for (int i = 0; i < 8; ++i) tables += Common("TABLE(") + "  Pole=\r\n  999999=\"x\"\r\n  *\r\n  *\r\n)\r\n";
  WriteText(g_dir + "vyk/pole.v01",
            "PARAM(\r\n  DtSirka=210\r\n  DtVyska=297\r\n  DtIdent=\"X\"\r\n)\r\nPAGE(\r\n  *\r\n" + tables + ")\r\n");
  Case("eight-far-field-numbers", [&] { return ReadStatement(g_dir + "vyk/pole.v01"); });

  WriteText(g_dir + "vod/a1.w01", Contents("A1", Placing("B1")));
  WriteText(g_dir + "vod/b1.w01", Contents("B1", Placing("A1")));
  Case("contents-placing-each-other", [&] { return ReadInstance(Placing("A1")); });
  std::string pre = Contents("N", Common("VODIL(") + "  Value=\r\n@@");
  pre = pre.substr(0, pre.find("@@"));
  const std::string post = "  Renum=0\r\n  Listu=1\r\n  *\r\n)\r\n  *\r\n)\r\n*\r\n";
  std::string nested = Common("VODIL(") + "  Value=\r\n";
  for (int i = 0; i < 40000; ++i) nested += pre;
  nested += Contents("N", "");
  for (int i = 0; i < 40000; ++i) nested += post;
  nested += "  Renum=0\r\n  Listu=1\r\n  *\r\n)\r\n";
  Case("contents-nested-40000", [&] { return ReadInstance(nested); });

  namespace shapes = qvo::testkit::formshapes;
  const std::string placed = shapes::NestedFreeSections(g_dir + "vnoreni", 50, 999, 10);
  Case("free-sections-50x999x10", [&] {
    SetFolders(g_dir + "vnoreni/");
    return ReadStatement(placed);
  });
  const std::string repeated = shapes::RepeatedSection(g_dir + "oddily", 5000, 4000);
  Case("one-section-placed-5000", [&] {
    SetFolders(g_dir + "oddily/");
    return ReadStatement(repeated);
  });
  const std::string farSection = shapes::SectionNamingAFarField(g_dir + "pole9999", 400, 9999);
  Case("section-naming-field-9999-placed-400", [&] {
    SetFolders(g_dir + "pole9999/");
    return ReadStatement(farSection);
  });
  const std::string farTables = shapes::TablesNamingAFarField(g_dir + "tabulky", 4200000, 4, 999999);
  Case("four-tables-naming-field-999999-in-4MB", [&] {
    SetFolders(g_dir + "tabulky/");
    return ReadStatement(farTables);
  });

  auto page = [](const std::function<void(TVykKresli&)>& draw) {
    QImage img(794, 1123, QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    QPainter qp(&img);
    TVykKresli p;
    p.SetDevice(&qp);
    draw(p);
    qp.end();
    return 0;
  };
  Case("dashed-frame-1km", [&] {
    return page([](TVykKresli& p) { p.DrawFrame(25, "20,10", 10, 10, 1e6f, 1e6f); });
  });
  Case("dashed-line-1e21mm", [&] {
    return page([](TVykKresli& p) {
      p.SelectPen(p.GetPen(25, 'H', "20,10"));
      p.DrawLineDashed(0, 50, 1e21f, 50);
    });
  });
  Case("filled-box-1km", [&] {
    return page([](TVykKresli& p) {
      TextStyle s;
      s.NAME = "STANDARD";
      s.size = 10;
      p.styles.push_back(s);
      p.StyleFont("STANDARD");
      std::string none;
      p.DrawTextBox(none.data(), 0, 0, 0, 0, 20, 1e6f, true, '.');
    });
  });
  if (own) std::filesystem::remove_all(dir);
  return 0;
}
