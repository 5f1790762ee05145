// Every count, length and repetition key of every reader's key table
// (formlib/keytable.h, and the program's own files': testkit/corekeyreaders.h,
// binary files laid out from their keys) at the largest value the reader accepts: alone, below
// counts at their limits, in every pair of one block, repeated as often as
// fits and its block placed as often as its count allows. Each input is read
// in a child process of its own whose time and peak memory are measured; it
// must be refused with a text or read within 2 s and 300 MB. Each section
// file and free section contents with one key at its limit is placed besides
// by a statement of 64 KB as often as it fits, and the statement read and
// drawn (readers "section-placed" and "free-section-placed"); so is each
// page object block with one key or two at their limits, placed as often as
// 64 KB of a page hold, each v-field in a placed free section, each POLE and
// MUTACE block in a placed section file and each style table in a statement
// whose texts use it (readers "...-placed"). The workbooks
// of the XLS import are laid out from their keys' text before the child
// starts, which reads the file as the import does.
// One line per input:
//   KEYLIMIT <reader> <input> result=<code> seconds=<s> peak_mb=<MB> charged_mb=<MB> text="<refusal>"
// and per reader the worst:
//   WORST <reader> inputs=<n> seconds=<s> (<input>) peak_mb=<MB> (<input>) over=<inputs past the limits>
// Usage: key_limits_bench [--once] [--reader <name part>] [input name part]: --once leaves out the
// pairs, repeats each key over 8 KB and places each file 10 times only (the smallest run). The exit
// status is 1 where a read crashed or was refused without a text; time and
// memory past the limits are only counted (over=).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "bench/bench_clock.h"
#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/painter.h"
#include "formlib/statement.h"
#include "testkit/formshapes.h"
#include "platform/cp1250.h"
#include "testkit/corekeyreaders.h"
#include "testkit/keylimits.h"
#include "testkit/keyreaders.h"
#include "testkit/workbookkeyreaders.h"

namespace kl = qvo::testkit::keylimits;

namespace {

constexpr double kMaxSeconds = 2.0, kMaxMb = 300.0;
constexpr size_t kRepeatBytes = 64 * 1024, kOnceRepeatBytes = 8 * 1024;

struct Worst {
  int inputs = 0, over = 0;
  double seconds = 0, mb = 0;
  std::string slowest, largest;
};
std::map<std::string, Worst> g_worst;
std::string g_only;
std::string g_reader;  // --reader: only the readers whose name holds it
int g_failed = 0;  // crashed, or refused without a text

struct ChildReport {
  int64_t charged;
  char text[200];
};

// A statement read and its pages drawn, as a screen shows them.
kl::ReadOutcome ReadAndDraw(const std::string& path) {
  using namespace qvo::formlib;
  kl::ReadOutcome o;
  qvo::ui::ScriptedUi ui;
  ReadBudgetScope budget;
  TVykKresli painter;
  TVykaz v(&painter, 3);
  v.fileName = path;
  o.result = v.ReadDefinition();
  o.charged = ReadBudgetTaken();
  o.text = LibError();
  if (o.text.empty() && !ui.shown().empty()) o.text = ui.shown()[0].text;
  if (o.result) return o;
  QImage image(794, 1123, QImage::Format_RGB32);
  QPainter device(&image);
  painter.SetDevice(&device);
  for (int32_t p = 0; p < v.doc.count; ++p) v.DrawPage(p);
  painter.ReleasePainterDC();
  return o;
}

void Measure(const std::string& reader, const kl::Input& in,
             const std::function<kl::ReadOutcome()>& read = nullptr) {
  if (in.name.find(g_only) == std::string::npos || reader.find(g_reader) == std::string::npos) return;
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const kl::ReadOutcome o = read ? read() : kl::ReadKeyText(reader, in.text);
    ChildReport rep{o.charged, {}};
    std::strncpy(rep.text, o.text.c_str(), sizeof rep.text - 1);
    if (write(fds[1], &rep, sizeof rep) < 0) _exit(98);
    _exit(o.result & 0xFF);
  }
  close(fds[1]);
  ChildReport rep{};
  size_t got = 0;
  for (ssize_t n; got < sizeof rep && (n = ::read(fds[0], reinterpret_cast<char*>(&rep) + got, sizeof rep - got)) > 0;)
    got += size_t(n);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = qvo::bench::Seconds(start), mb = double(usage.ru_maxrss) / 1024.0;
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  std::string text = qvo::Cp1250ToUtf8(std::string(rep.text, strnlen(rep.text, sizeof rep.text)));
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '"') c = ' ';
  std::printf("KEYLIMIT %s %s result=%d seconds=%.3f peak_mb=%.1f charged_mb=%.1f text=\"%s\"\n", reader.c_str(),
              in.name.c_str(), result, seconds, mb, double(rep.charged) / 1e6, text.c_str());
  Worst& w = g_worst[reader];
  ++w.inputs;
  if (seconds > w.seconds) w.seconds = seconds, w.slowest = in.name;
  if (mb > w.mb) w.mb = mb, w.largest = in.name;
  const bool refused = result > 0 && !text.empty();
  if (result < 0 || (result > 0 && !refused)) ++g_failed;
  if (result < 0 || (result > 0 && !refused) || seconds > kMaxSeconds || (!refused && mb > kMaxMb)) ++w.over;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  qvo::formlib::SetFontMetricsProvider(std::make_shared<qvo::formlib::FixedFontMetrics>(1024, 2048));
  char pattern[] = "/tmp/qvokeylimits.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--once") once = true;
    else if (std::string(argv[i]) == "--reader" && i + 1 < argc) g_reader = argv[++i];
    else g_only = argv[i];
  }
  // The smallest run repeats each key over less: it is there to show that
  // nothing crashes or is refused without a text, not to measure.
  const size_t repeatBytes = once ? kOnceRepeatBytes : kRepeatBytes;
  for (const qvo::formlib::ReaderKeys& r : qvo::formlib::FormReaderKeys()) {
    const auto each = [&](const kl::Input& in) { Measure(r.reader, in); };
    kl::ForEachAlone(r, each);
    kl::ForEachDeep(r, each);
    if (!once) kl::ForEachPair(r, each);
    kl::ForEachRepeated(r, repeatBytes, each);
    // The file with one key at its limit placed as often as a statement of 64 KB holds.
    namespace shapes = qvo::testkit::formshapes;
    const std::string reader = r.reader;
    // The blocks that stand inside a statement or a section: each with one
    // key or two at their limits placed as often as 64 KB of the statement
    // hold, in a page of its own, or in a file placed as often.
    std::function<std::string(const std::string&, int, const std::string&)> place;
    std::function<size_t(const std::string&)> bytes;
    if (reader.ends_with("object")) {
      place = shapes::PlacedObjectText;
      bytes = [](const std::string& text) { return text.size(); };
    } else if (reader == "v-field") {
      // A v-field stands in a free section's contents, placed as often.
      place = shapes::PlacedInFreeSection;
      bytes = [](const std::string&) { return shapes::FreeSectionPlacementBytes(); };
    } else if (reader == "fields" || reader == "mutations") {
      place = [reader](const std::string& folder, int n, const std::string& text) {
        if (reader == "fields") return shapes::PlacedSectionBlock(folder, n, "POLE", text);
        // The mutation is chosen where it has a name.
        return shapes::PlacedSectionBlock(folder, n, "MUTACE", text,
                                          text.find("Ident=\"x\"") != std::string::npos ? "x" : "");
      };
      bytes = [](const std::string&) { return shapes::SectionPlacementBytes(); };
    } else if (reader == "styles") {
      place = shapes::StyledTexts;
      bytes = [](const std::string&) { return size_t(400); };
    }
    if (place) {
      const auto placed = [&](const kl::Input& in) {
        const int placements = once ? 10 : std::max(1, int(kRepeatBytes / std::max<size_t>(bytes(in.text), 1)));
        const std::string form = dir + "/form";
        std::filesystem::remove_all(form);
        const std::string path = place(form, placements, in.text);
        qvo::formlib::SetFolders(form + "/");
        Measure(reader + "-placed", {in.name + "-x" + std::to_string(placements), in.text},
                [&] { return ReadAndDraw(path); });
      };
      kl::ForEachAlone(r, placed);
      if (!once) kl::ForEachPair(r, placed);
      continue;
    }
    const bool section = reader == "section", free = reader == "free-section";
    if (!section && !free) continue;
    const int placements =
        once ? 10 : int(kRepeatBytes / (section ? shapes::SectionPlacementBytes() : shapes::FreeSectionPlacementBytes()));
    kl::ForEachAlone(r, [&](const kl::Input& in) {
      const std::string form = dir + "/form";
      std::filesystem::remove_all(form);
      const std::string path = section ? shapes::PlacedSectionText(form, placements, in.text)
                                       : shapes::PlacedFreeSectionText(form, placements, in.text);
      qvo::formlib::SetFolders(form + "/");
      Measure(std::string(r.reader) + "-placed", {in.name + "-x" + std::to_string(placements), in.text},
              [&] { return ReadAndDraw(path); });
    });
  }
  // The program's own files: the definition texts' directives, the product
  // state and configuration, the status file, the record description and
  // the task program.
  for (const qvo::ReaderKeys& r : kl::CoreReaderKeys()) {
    const auto each = [&](const kl::Input& in) {
      // A binary file is laid out from its keys before the read is measured.
      const std::string file = in.name.find(g_only) == std::string::npos ? "" : kl::CoreKeyFile(r.reader, in.text);
      Measure(r.reader, in, [&] {
        const kl::CoreOutcome c = kl::ReadCoreKeyFile(r.reader, file);
        return kl::ReadOutcome{c.result, c.text, 0};
      });
    };
    kl::ForEachAlone(r, each);
    kl::ForEachDeep(r, each);
    if (!once) kl::ForEachPair(r, each);
    kl::ForEachRepeated(r, repeatBytes, each);
  }
  // The workbooks of the XLS import, laid out here, read in the child.
  for (const qvo::ReaderKeys& r : kl::WorkbookReaderKeys()) {
    const std::string path = dir + (std::string(r.reader) == "xls-workbook" ? "/k.xls" : "/k.xlsx");
    const auto each = [&](const kl::Input& in) {
      if (in.name.find(g_only) == std::string::npos || std::string(r.reader).find(g_reader) == std::string::npos) return;
      kl::WriteWorkbookFromKeyText(r.reader, in.text, path);
      // What the laying out took is not the reader's: the child starts without it.
      malloc_trim(0);
      Measure(r.reader, in, [&] {
        const kl::WorkbookOutcome w = kl::ReadWorkbookFile(path);
        return kl::ReadOutcome{w.read ? 0 : 1, w.text, 0};
      });
      std::filesystem::remove(path);
    };
    kl::ForEachAlone(r, each);
    kl::ForEachDeep(r, each);
    if (!once) kl::ForEachPair(r, each);
    kl::ForEachRepeated(r, repeatBytes, each);
  }
  std::filesystem::remove_all(dir);
  for (const auto& [reader, w] : g_worst)
    std::printf("WORST %s inputs=%d seconds=%.3f (%s) peak_mb=%.1f (%s) over=%d\n", reader.c_str(), w.inputs,
                w.seconds, w.slowest.c_str(), w.mb, w.largest.c_str(), w.over);
  return g_failed ? 1 : 0;
}
