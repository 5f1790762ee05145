// The file viewer on a large text file: how soon the first screen is shown
// (window made, file mapped, first lines painted) and how long the line
// count takes, against `wc -l` on the same file:
//   viewer first_s=0.004 count_s=0.41 wc_s=0.30 ratio=1.37
// Usage: viewer_bench [megabytes (1024)] [folder (/tmp)]
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/fileview.h"
#include "gui/fileview.h"
#include "platform/scripted_ui.h"
#include "bench/bench_clock.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvo::bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  QApplication app(qargc, argv);
  qvo::ui::ScriptedUi ui;
  const std::string name = folder + "/viewer_bench_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(name, std::ios::binary);
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i)
      block += "Radek " + std::to_string(i) + " protokolu kontrol vykazu s nejakym textem navic\r\n";
    for (long i = 0; i < megabytes; ++i) out.write(block.data(), std::streamsize(block.size()));
  }
  std::system("sync");
  // The first screen: the window on the file, painted once.
  qvo::TMruList history;
  history.SetCurrent(name);
  const auto t0 = Clock::now();
  auto* view = new qvo::qt::TFileView(nullptr, "", history);
  view->show();
  view->Area()->viewport()->grab();
  const double first = Seconds(t0);
  // The whole count (the window does it at idle time, a step at a time).
  const auto t1 = Clock::now();
  view->FinishCount();
  const double count = Seconds(t1);
  const long lines = long(view->File().LineCount());
  delete view;
  const auto t2 = Clock::now();
  const std::string cmd = "wc -l " + name + " > /dev/null";
  if (std::system(cmd.c_str()) != 0) return 1;
  const double wc = Seconds(t2);
  std::remove(name.c_str());
  std::printf("viewer first_s=%.4f count_s=%.3f wc_s=%.3f ratio=%.2f lines=%ld\n", first, count, wc, count / wc,
              lines);
  return 0;
}
