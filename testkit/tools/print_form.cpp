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
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

using namespace qvo::formlib;

namespace {

// The page's format for printing: its size, and margins from the bounding
// box of its objects.
TPageFormat PrintFormat(const TVykSetPage& page) {
  TPageFormat pf = page.format;
  float left = pf.Width, top = pf.Height, right = 0, bottom = 0;
  bool any = false;
  page.ForEach([&](TVykObjekt* o) {
    RectMm b = o->GetBounds();
    left = std::min(left, b.left);
    top = std::min(top, b.top);
    right = std::max(right, b.right);
    bottom = std::max(bottom, b.bottom);
    any = true;
  });
  if (any) {
    pf.LeftMrg = std::max(0.0f, left);
    pf.UpMrg = std::max(0.0f, top);
    pf.RightMrg = std::max(0.0f, pf.Width - right);
    pf.LoMrg = std::max(0.0f, pf.Height - bottom);
  } else {
    pf.LeftMrg = pf.RightMrg = pf.UpMrg = pf.LoMrg = 0;
  }
  return pf;
}

int PrintAll(TVykaz& statement, TVykKresli& painter, const std::string& out) {
  PrintSettings settings;
  settings.paper = 9;  // A4
  settings.outputFile = out;
  statement.ResetNoteLayout();
  int result = 0;
  for (int32_t i = 0; i < statement.doc.count && !result; ++i) {
    TVykSetPage* page = statement.doc.Page(i);
    if (!page) continue;
    TPageFormat pf = PrintFormat(*page);
    if (i == 0 && (result = painter.StartPrintJob(pf, statement.task.DtIdent, false, "", &settings))) break;
    if ((result = painter.StartPrintPage(pf, "", &settings))) break;
    PrintState* ps = painter.Print();
    float zoom = 1.0f;
    if (ps && ps->columns * ps->rows == 1) {
      float zx = (ps->sheetWidth - 2 - ps->marginLeft - ps->marginRight) / (pf.Width - pf.LeftMrg - pf.RightMrg);
      float zy = (ps->sheetHeight - 2 - ps->marginTop - ps->marginBottom) / (pf.Height - pf.UpMrg - pf.LoMrg);
      float z = std::min(zx, zy);
      if (z >= 0.8f && z < 1.0f) zoom = z;
    }
    TransformState saved;
    painter.BeginTransform(saved, zoom, zoom, 0, 0);
    int error = 0;
    do {
      statement.DrawPage(i);
    } while (painter.NextSheet(error));
    painter.EndTransform(saved);
    if (error) result = error;
    if (!result) result = painter.FinishSheet();
  }
  if (statement.doc.count > 0) {
    int end = painter.EndPrintJob();
    if (!result) result = end;
  }
  statement.ResetNoteLayout();
  return result;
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
  if (OtevriPozadiKzor(&handle, reinterpret_cast<KzorWindow*>(&window), argc == 5 ? argv[4] : "", argv[1],
                       part.c_str(), &pages, &reserved1, &reserved2, 0, argv[0]) != 0)
    return fail();
  FormSlot* slot = nullptr;
  if (FindForm(handle, slot) != 0) return fail();
  if (PrintAll(*slot->statement, *slot->painter, argv[3])) return fail();
  std::printf("PAGES %d\n", pages);
  UzavriPozadiKzor();
  return 0;
}
