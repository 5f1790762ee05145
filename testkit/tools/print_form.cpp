// print_form BASEDIR PARTFILE OUT.pdf [ARCHIVE]: opens a form the way the
// host opens one (base folder, part file, optional form archive) and prints
// every page to OUT.pdf on A4 without page numbers. Prints "PAGES <n>" and
// exits 0, or prints the library's messages and exits 1.
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "formlib/deklar.h"
#include "formlib/kzor32.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

using namespace qvo::formlib;

namespace {

// Every page through the print exports: one job, A4, no page numbers.
int PrintAll(int32_t handle, int32_t pages, const std::string& out) {
  KzorPrintSettings settings{};
  settings.size = sizeof settings;
  settings.paper = 9;
  settings.copies = 1;
  settings.colour = 1;
  settings.outputPath = out.c_str();
  int32_t result = TiskniPozadiKzorOpen(handle, 1, 0, nullptr, &settings);
  for (int32_t page = 1; !result && page <= pages; ++page)
    result = TiskniPozadiKzorPage(handle, uint16_t(page), nullptr, &settings);
  int32_t closed = TiskniPozadiKzorClose();
  return result ? result : closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: print_form BASEDIR PARTFILE OUT.pdf [ARCHIVE]\n");
    return 2;
  }
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  qvo::ui::ScriptedUi ui;  // boxes are collected and printed
  auto fail = [&]() {
    for (const std::string& t : ui.Texts()) std::printf("%s\n", qvo::Cp1250ToUtf8(t).c_str());
    if (!LibError().empty()) std::printf("%s\n", qvo::Cp1250ToUtf8(LibError()).c_str());
    UzavriPozadiKzor();
    return 1;
  };
  QWindow window;  // the host's window: its screen gives the resolution
  std::string part = qvo::Utf8ToCp1250(argv[2]);
  int32_t handle = 0, pages = 0, reserved1 = 0, reserved2 = 0;
  UzavriPozadiKzor();
  if (OtevriPozadiKzor(&handle, KzorWindowOf(&window), argc == 5 ? argv[4] : "", argv[1],
                       part.c_str(), &pages, &reserved1, &reserved2, 0, argv[0]) != 0)
    return fail();
  if (PrintAll(handle, pages, argv[3])) return fail();
  std::printf("PAGES %d\n", pages);
  UzavriPozadiKzor();
  return 0;
}
