// Tiny forms, program members, definition texts and workbooks that repeat,
// nest and refer to each other: per reader a generator of inputs, every one under
// 64 KB in all its files, each read (a statement's pages drawn, a member
// bound, a text read to its end) in a child process of its own, whose
// time and peak memory are measured. Each must be refused with a Czech box
// or read within 2 s and 300 MB.
// One line per input:
//   FANOUT <reader> <input> result=<code> seconds=<s> peak_mb=<MB> box="<first box>"
// and per reader the worst:
//   WORST <reader> inputs=<n> seconds=<s> (<input>) peak_mb=<MB> (<input>) over=<inputs past the limits>
// Usage: form_fanout_bench [work folder [input name part]] (a temporary
// folder by default, every input by default; "" for the default folder).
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
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "common/config.h"
#include "common/failure.h"
#include "editor/xlsbook.h"
#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/painter.h"
#include "formlib/statement.h"
#include "formlib/vzorvlozky.h"
#include "lang/preproc.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/formshapes.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"
#include "testkit/shared_workbooks.h"

using namespace qvo::formlib;
namespace shapes = qvo::testkit::formshapes;

namespace {

// The bound is exclusive: inputs of exactly 65,536 bytes are already left out, since every check
// compares with >= or <.
constexpr uintmax_t kMaxInput = 64 * 1024;
// Time counts against every input, memory only against those that were not refused with a box;
// Measure applies both.
constexpr double kMaxSeconds = 2.0, kMaxMb = 300.0;

// Adds up regular files at any depth, so a form spread over many small files is held to the same
// size limit as a single one.
uintmax_t FolderBytes(const std::string& dir) {
  uintmax_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

// Returns the reader's own code, and draws only after a successful read. The box is the first one
// shown by the read; boxes raised while drawing are not reported.
int ReadAndDraw(const std::string& path, std::string& box) {
  qvo::ui::ScriptedUi ui;
  TVykKresli painter;
  TVykaz v(&painter, 3);
  v.fileName = path;
  const int r = v.ReadDefinition();
  if (!ui.shown().empty()) box = ui.shown()[0].text;
  if (r) return r;
  // A4 at 96 dpi: 210 / 25.4 * 96 is about 794 and 297 / 25.4 * 96 about 1123. At four bytes a
  // pixel the image adds about 3.6 MB to the child's peak.
  QImage image(794, 1123, QImage::Format_RGB32);
  QPainter device(&image);
  painter.SetDevice(&device);
  // All pages go onto the one image without clearing it, so the bench's own memory does not grow
  // with the page count.
  for (int32_t p = 0; p < v.doc.count; ++p) v.DrawPage(p);
  // The device was declared after the painter and is destroyed before it, so it is released here
  // while it still exists.
  painter.ReleasePainterDC();
  return 0;
}

// Only reads the template, nothing is drawn; the box is taken before the code is returned, so a
// refusal keeps its text.
int ReadTemplate(const std::string& path, std::string& box) {
  qvo::ui::ScriptedUi ui;
  TVzorVlozky t;
  t.path = path;
  const int r = t.ReadFile();
  if (!ui.shown().empty()) box = ui.shown()[0].text;
  return r;
}

// A program member read and bound as a run of it starts; the refusal is
// the error text.
int ReadMember(const std::vector<uint8_t>& member, std::string& box) {
  using namespace qvo;
  // ErrorText is shared state and is the only source of the box here, so it is reset before the
  // read.
  ResetFailureState();
  TTaskProgram p;
  // Binding is tried only on a member that was read; a failed read goes straight on to the error
  // text and the release below.
  const bool ok = ReadProgramMember(member, p) && BindProgramBases(p);
  box = Cp1250ToUtf8(ErrorText);
  FreeProgramContext(p);
  return ok ? 0 : 1;
}

// A definition text read through to its end.
int ReadText(const std::string& path, std::string& box) {
  using namespace qvo;
  ResetFailureState();
  // Gives the reader fixed task symbols in place of a running task. The assignment happens in the
  // child, so it does not carry over to later inputs.
  CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  TSourceReader r;
  r.InitSourceReader(path, false, kSrcDirectives);
  r.OpenBufFile(kBufModeReadOnly);
  while (r.HasMoreChars()) r.NextChar();
  r.DoneSourceReader();
  box = Cp1250ToUtf8(ErrorText);
  // The error text alone decides the result, so a refused text has a box by construction.
  return box.empty() ? 0 : 1;
}

// The slowest and the largest input are tracked apart, as they need not be the same one. An input
// past both limits adds one to over.
struct Worst {
  int inputs = 0, over = 0;
  double seconds = 0, mb = 0;
  std::string slowest, largest;
};
// Filled by the parent only, on a reader's first measured input. A reader whose inputs were all
// filtered or too large therefore gets no WORST line.
std::map<std::string, Worst> g_worst;
// Empty means every input, because find("") matches at position 0 of any name.
std::string g_only;  // only the inputs whose names hold it

// Runs Body in a child; the first box's text comes back through a pipe.
void Measure(const std::string& reader, const std::string& input, const std::function<int(std::string&)>& body) {
  // Checked only after the caller has generated the input, so a filtered run still writes and
  // removes the files of the others.
  if (input.find(g_only) == std::string::npos) return;
  // Empties the buffer before the fork, or the child would hold a copy of the waiting lines and
  // could print them a second time.
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return;
  // The clock starts before the fork and is read after the wait, so the time includes starting the
  // child and its exit.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string box;
    const int r = body(box);
    // Short enough to fit in an empty pipe, so the child can write it and leave without waiting
    // for the parent to read.
    box = box.substr(0, 200);
    if (write(fds[1], box.data(), box.size()) < 0) _exit(98);
    // _exit skips the destructors and exit handlers of the state copied from the parent, the Qt
    // application among them. An exit status carries eight bits, so a code of -1 arrives as 255.
    _exit(r & 0xFF);
  }
  // The parent has to drop its own write end: while it stays open, the read loop below would never
  // see the end of the pipe.
  close(fds[1]);
  std::string box;
  char buf[256];
  // Reads until the child's end closes, which its death does too; a child killed before writing
  // leaves the box empty.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) box.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where getrusage for children would give the highest
  // peak of all so far.
  wait4(pid, &status, 0, &usage);
  // Linux reports ru_maxrss in kilobytes, so 307,200 becomes 300.0 MB.
  const double seconds = qvo::bench::Seconds(start), mb = double(usage.ru_maxrss) / 1024.0;
  // A child killed by a signal gets a negative result, such as -11 for a segmentation fault, which
  // cannot be mistaken for an exit code of 0 to 255.
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  // Line ends and quotes become blanks so that each record stays on one line and its quoted box
  // ends where it seems to.
  for (char& c : box)
    if (c == '\n' || c == '\r' || c == '"') c = ' ';
  std::printf("FANOUT %s %s result=%d seconds=%.3f peak_mb=%.1f box=\"%s\"\n", reader.c_str(), input.c_str(), result,
              seconds, mb, QString::fromLocal8Bit(box.c_str()).toStdString().c_str());
  Worst& w = g_worst[reader];
  ++w.inputs;
  // Strictly greater, so of equal inputs the first one measured keeps its name in the WORST line.
  if (seconds > w.seconds) w.seconds = seconds, w.slowest = input;
  if (mb > w.mb) w.mb = mb, w.largest = input;
  // Refused with a box, or read within the limits.
  const bool refused = result > 0 && !box.empty();
  // A killed child is always over. A refusal taking 2.5 s is over, but one peaking at 400 MB in 1
  // s is not. A nonzero code without a box is no refusal and must meet both limits.
  if (result < 0 || (!refused && (seconds > kMaxSeconds || mb > kMaxMb)) || (refused && seconds > kMaxSeconds))
    ++w.over;
}

// One generated form: its files go into a folder of their own; forms of
// 64 KB and more are left out.
void Form(const std::string& root, const std::string& reader, const std::string& input,
          const std::function<std::string(const std::string&)>& write, bool isTemplate = false) {
  // The input's name is also its folder's name, and a folder left by an earlier run is cleared
  // first so that its files are neither counted nor read.
  const std::string dir = root + input;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = write(dir);
  if (FolderBytes(dir) >= kMaxInput) {
    std::filesystem::remove_all(dir);
    return;
  }
  // Set in the parent before Measure forks, so the child inherits the folders.
  SetFolders(dir + "/");
  Measure(reader, input, [&](std::string& box) { return isTemplate ? ReadTemplate(path, box) : ReadAndDraw(path, box); });
  std::filesystem::remove_all(dir);
}

// One generated member; members of 64 KB and more are left out.
void Member(const std::string& input, const std::function<void(qvo::testkit::ProgramBuilder&)>& build) {
  // The member is built before the fork, so the measured time covers reading and binding it but
  // not generating it.
  qvo::testkit::ProgramBuilder b;
  build(b);
  const std::vector<uint8_t> member = b.Member();
  if (member.size() >= kMaxInput) return;
  Measure("program-member", input, [&](std::string& box) { return ReadMember(member, box); });
}

// One generated definition text: Files gives each file's name and text, the
// first one read.
void Text(const std::string& root, const std::string& input, const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string dir = root + input + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& [name, text] : files) qvo::testkit::WriteWholeFile(dir + name, text);
  // The first file is the one opened, so files must not be empty; the rest are reached only
  // through includes.
  if (FolderBytes(dir) < kMaxInput)
    Measure("definition-text", input, [&](std::string& box) { return ReadText(dir + files[0].first, box); });
  std::filesystem::remove_all(dir);
}

void LanguageReaders(const std::string& dir) {
  using qvo::testkit::ProgramBuilder;
  const auto s = [](int n) { return std::to_string(n); };
  for (int blocks : {10, 255, 1000, 10000})
    Member("blocks" + s(blocks) + "-each-reached", [&](ProgramBuilder& b) {
      const int first = b.DeclaredBlocks(blocks, 65535);
      // Only the first 254 blocks get a variable, whatever the number declared: 10 blocks are all
      // used, 10,000 mostly stay without one.
      for (int i = 0; i < std::min(blocks, 254); ++i)
        b.BlockVariable(first + i, "V" + s(i), qvo::kTypeChar, 255, {{1, 255}});
    });
  for (int n : {100, 1000, 4000})
    Member("variables" + s(n) + "-one-block", [&](ProgramBuilder& b) {
      const int block = b.DeclaredBlocks(1, 65535);
      for (int i = 0; i < n; ++i) b.BlockVariable(block, "V" + s(i), qvo::kTypeLong, 0, {});
    });
  for (int n : {1000, 5000})
    Member("expressions" + s(n), [&](ProgramBuilder& b) {
      const int x = b.Variable("X", qvo::kTypeLong);
      for (int i = 0; i < n; ++i) b.Expr({b.Var(x), b.LitLong(i), ProgramBuilder::Op(4)});
    });
  for (int n : {100, 1000})
    Member("arrays" + s(n) + "-of-65535", [&](ProgramBuilder& b) {
      const int first = b.DeclaredBlocks(std::min(n, 254), 65535);
      // The index wraps at 254, the most blocks declared here: of 1,000 arrays, number 254 goes
      // back to the first block. With 100 arrays each has its own.
      for (int i = 0; i < n; ++i) b.BlockVariable(first + i % 254, "A" + s(i), qvo::kTypeLong, 0, {{1, 16383}});
    });
  // Includes: Levels files, each including the next Fan times.
  for (int levels : {2, 4, 6, 8, 10})
    for (int fan : {2, 4, 10, 100}) {
      std::vector<std::pair<std::string, std::string>> files = {{"src.txt", "{$INCLUDE f1.inc}"}};
      for (int l = 1; l <= levels; ++l) {
        // Text grows as fan to the power of levels. With 2 levels and fan 4, f1 includes f2 four
        // times and f2 holds four "x ", 16 in all; 10 levels of fan 100 would give 100^10 from a
        // few kilobytes.
        std::string t;
        for (int i = 0; i < fan; ++i) t += l < levels ? "{$INCLUDE f" + s(l + 1) + ".inc}" : "x ";
        files.push_back({"f" + s(l) + ".inc", t});
      }
      Text(dir, "includes" + s(levels) + "x" + s(fan), files);
    }
  for (int n : {1000, 4000}) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "{$DEFINE S" + s(i) + "}";
    Text(dir, "defines" + s(n), {{"src.txt", t}});
    std::string nest;
    // A level costs 10 bytes to open and 8 to close, so 1,000 levels take 18,000 bytes and 4,000
    // take 72,000, which Text leaves out.
    for (int i = 0; i < n; ++i) nest += "{$IFDEF X}";
    for (int i = 0; i < n; ++i) nest += "{$ENDIF}";
    Text(dir, "conditions" + s(n) + "-deep", {{"src.txt", nest}});
  }
}

// Workbooks for the XLS import: sheet entries that share one worksheet, and
// one shared text in every cell; the workbook read whole.
void WorkbookReaders(const std::string& dir) {
  const auto s = [](int n) { return std::to_string(n); };
  // Each workbook is a single file, so its own size is checked; it is removed whether or not it
  // was measured.
  auto measure = [&](const std::string& reader, const std::string& input, const std::string& path) {
    if (std::filesystem::file_size(path) < kMaxInput)
      Measure(reader, input, [&](std::string& box) {
        qvo::TXlsReadBook book;
        std::string error;
        if (qvo::ReadXlsWorkbook(path, book, error)) return 0;
        box = qvo::Cp1250ToUtf8(error);
        return 1;
      });
    std::filesystem::remove(path);
  };
  for (int entries : {1, 100, 1000, 4096})
    for (int rows : {1, 10, 40}) {
      const std::string name = "shared-sheet-" + s(rows) + "-rows-x" + s(entries);
      qvo::testkit::WriteWholeFile(dir + name + ".xls", qvo::testkit::SharedSheetBiff(entries, rows));
      measure("workbook-xls", name, dir + name + ".xls");
      // The xlsx twin gets ten times the rows of the xls one, 400 for 40, and its name carries the
      // real number.
      const std::string xname = "shared-sheet-" + s(rows * 10) + "-rows-x" + s(entries);
      qvo::testkit::WriteSharedSheetXlsx(dir + xname + ".xlsx", entries, rows * 10);
      measure("workbook-xlsx", xname, dir + xname + ".xlsx");
    }
  for (int rows : {1, 10, 100}) {
    // 100 rows make 25,600 cells. A separate copy of the text in each would take 768 million
    // characters, far past the memory limit, while a shared one takes 30,000.
    const std::string name = "one-text-of-30000-in-" + s(rows * 256) + "-cells";
    qvo::testkit::WriteSharedSheetXlsx(dir + name + ".xlsx", 1, rows, std::string(30000, 'x'));
    measure("workbook-xlsx", name, dir + name + ".xlsx");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform when built. The final 0
  // keeps a value the caller has already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  std::string dir = argc > 1 ? argv[1] : "";
  if (argc > 2) g_only = argv[2];
  const bool own = dir.empty();
  if (own) {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a literal.
    char pattern[] = "/tmp/qvofanout.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    dir = pattern;
  }
  // Paths are joined to the root by plain concatenation, so it needs the slash at its end.
  dir += "/";
  // Installed once in the parent and inherited by every child, so text widths do not depend on the
  // fonts of the machine.
  SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
  const auto s = [](int n) { return std::to_string(n); };
  const int placements[] = {1, 10, 100, 1000, 5000};
  // Thirteen forms for each of 15 pairs of p and k give 195 candidates before the size and name
  // filters. Where k is scaled, the name shows the scaled value that the generator receives.
  for (int p : placements) {
    for (int k : {100, 1000, 10000}) {
      Form(dir, "section-field-lists", "bolskub" + s(k) + "-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedSection(d, p, {.bolSkuB = k}); });
      Form(dir, "section-field-lists", "notes" + s(k) + "-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedSection(d, p, {.headerNotes = k}); });
      Form(dir, "section-field-lists", "charp" + s(k / 10) + "-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedSection(d, p, {.charP = k / 10}); });
      Form(dir, "section-explanations", "vysvlokc" + s(k) + "-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedSection(d, p, {.explanations = k}); });
      Form(dir, "section-mutations", "mutations" + s(k / 10) + "-vytkc10000-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedSection(d, p, {.mutations = k / 10, .vytkC = 10000}); });
      Form(dir, "free-section", "mobla" + s(k) + "-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedFreeSection(d, p, k, 0); });
      // These names also occur under section-explanations. The earlier folder is gone by now, so
      // they do not collide, but a name filter picks both.
      Form(dir, "free-section", "vysvlokc" + s(k) + "-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedFreeSection(d, p, 0, k); });
      Form(dir, "free-section-parts", "extvod" + s(k / 10) + "-x" + s(p),
           [&](const std::string& d) { return shapes::PartsNamingNoPart(d, p, k / 10); });
      Form(dir, "nested-free-sections", "nested" + s(p) + "x" + s(k / 10),
           [&](const std::string& d) { return shapes::NestedFreeSections(d, p, k / 10, 10); });
      Form(dir, "statement-objects", "lines" + s(p) + "-bodu" + s(k * 10),
           [&](const std::string& d) { return shapes::LinesWithoutPoints(d, p, k * 10); });
      Form(dir, "statement-page", "areas" + s(k) + "-rulers" + s(p),
           [&](const std::string& d) { return shapes::AreasAndRulers(d, k, p); });
      Form(dir, "section-placed", "section-len" + s(k / 10) + "-x" + s(p),
           [&](const std::string& d) { return shapes::RepeatedSection(d, p, k / 10); });
      Form(dir, "section-placed", "far-field" + s(k * 10) + "-x" + s(p),
           [&](const std::string& d) { return shapes::SectionNamingAFarField(d, p, k * 10); });
    }
  }
  for (int rows : {10, 100, 1000, 10000})
    for (int p : {1, 10, 100})
      Form(dir, "section-mutations", "mutation-keeps-1-of-" + s(rows) + "-x" + s(p),
           [&](const std::string& d) { return shapes::MutationKeepingRows(d, p, rows, 1); });
  for (int styles : {30, 300})
    for (int p : {10, 100, 1000})
      Form(dir, "section-styles", "styles" + s(styles) + "-clashing-x" + s(p),
           [&](const std::string& d) { return shapes::PlacedSectionWithClashingStyles(d, p, styles); });
  for (int n : {10, 100, 1000, 5000})
    Form(dir, "statement-extensions", "sections-sharing-extension-" + s(n),
         [&](const std::string& d) { return shapes::SectionsSharingAnExtensionNumber(d, n); });
  for (int n : {10, 100, 300, 1000})
    Form(dir, "section-parts", "cut-" + s(n) + "x" + s(n),
         [&](const std::string& d) { return shapes::SectionCutIntoCells(d, n, n); });
  // The final true sends these to ReadTemplate instead of ReadAndDraw. The largest combines 4096,
  // 256 and 65535, whose product is about 69 thousand million.
  for (int sections : {1, 16, 256, 4096})
    for (int lists : {1, 16, 256})
      Form(dir, "sheet-template", "template-" + s(sections) + "x" + s(lists) + "x65535",
           [&](const std::string& d) { return shapes::TemplateCounts(d, sections, lists, 65535); }, true);
  LanguageReaders(dir);
  WorkbookReaders(dir);
  // The map is ordered, so readers come out by name and not in the order they were measured.
  for (const auto& [reader, w] : g_worst)
    std::printf("WORST %s inputs=%d seconds=%.3f (%s) peak_mb=%.1f (%s) over=%d\n", reader.c_str(), w.inputs,
                w.seconds, w.slowest.c_str(), w.mb, w.largest.c_str(), w.over);
  // Only a folder made here is removed; in a folder given by the caller just the generated inputs
  // are deleted.
  if (own) std::filesystem::remove_all(dir);
  // Inputs past the limits do not change the exit code; they show only in the printed over counts.
  return 0;
}
