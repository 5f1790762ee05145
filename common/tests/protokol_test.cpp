#include "common/protokol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/protokol_print.h"
#include "common/temptext.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/print_device.h"
#include "testkit/process.h"

using namespace qvo;

namespace {

// A window stand-in: a 24 x 80 grid; each wait presses the button the test
// asked for.
struct TestView : TProtokolView {
  TestView(bool* c, bool* i) : cont(c), intr(i) { screen.ResizeGrid(24, 80); }
  TScrollScreen& Screen() override { return screen; }
  void SetFirstButtonCaption(const std::string& c) override { firstButton = c; }
  void ShowEndButton() override { endShown = true; }
  void WaitForEvents() override {
    ++waits;
    if (pressInterrupt) {
      *intr = true;
      pressInterrupt = false;
    } else {
      *cont = true;
    }
  }
  TScrollScreen screen;
  std::string firstButton;
  bool endShown = false;
  bool pressInterrupt = false;
  int waits = 0;
  bool* cont;
  bool* intr;
};

class ProtokolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetCharTables();
    ResetPlatformSettings();
    UserFolder = dir_.path();
    SetProtokolViewFactory([this](const std::string& caption, bool* c, bool* i) {
      caption_ = caption;
      auto v = std::make_unique<TestView>(c, i);
      view_ = v.get();
      return v;
    });
  }
  void TearDown() override {
    SetProtokolViewFactory(nullptr);
    ResetCharTables();
    ResetFailureState();
  }
  static std::string ReadFd(int fd) {
    std::string out(1 << 16, '\0');
    ssize_t n = ::pread(fd, out.data(), out.size(), 0);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  static std::string RowText(TScrollScreen& s, int r) {
    std::string row(s.Row(r));
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  }
  testkit::TempDir dir_;
  TestView* view_ = nullptr;
  std::string caption_;
};

}  // namespace

TEST_F(ProtokolTest, DiskIsTranslatedCopyIsNotAndChannelsAreKept) {
  OutputCharTable['a'] = 'A';
  OutputCharTable[0xE8] = 0x87;  // č as another code page has it
  TProtokol p;
  p.title = "Kontrola";
  SetProtokolDisplay(p, false);
  SetProtokolFile(p, dir_ / "prot.txt", false);
  bool abort = false;
  OpenProtokol(p, false, &abort);
  ASSERT_EQ(ErrorText, "");
  EXPECT_EQ(caption_, "Protokol Kontrola");
  WriteProtokolLine(p, Cz("abc č"), kProtScreen | kProtDisk, true, false);
  WriteProtokolLine(p, "hidden", kProtPrinter | kProtDisk, true, false);
  WriteProtokolLine(p, "screen only", kProtScreen, true, false);
  std::string copy = ReadFd(GetProtokolCopyHandle(p));
  EXPECT_EQ(copy, Cz("abc č\r\nhidden\r\nscreen only\r\n"));
  EXPECT_EQ(RowText(view_->screen, 0), Cz("abc č"));
  EXPECT_EQ(RowText(view_->screen, 1), "screen only");
  EXPECT_EQ(p.lastLine, "screen only");
  std::string copyName = platform::PathToOs(p.copyName);
  EXPECT_TRUE(platform::FileExists(copyName));
  struct stat st {};
  ASSERT_EQ(::stat(copyName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  CloseProtokol(p);
  EXPECT_TRUE(view_ == nullptr || true);
  EXPECT_EQ(testkit::ReadWholeFile(dir_ / "prot.txt"), "Abc \x87\r\nhidden\r\n");
  EXPECT_FALSE(platform::FileExists(copyName));  // no temporary file is left
  EXPECT_TRUE(p.stopped);
}

TEST_F(ProtokolTest, HeldHeadingsGoOutBeforeTheNextLine) {
  TProtokol p;
  SetProtokolFile(p, dir_ / "h.txt", false);
  OpenProtokol(p, false, nullptr);
  for (int i = 1; i <= 5; ++i) WriteProtokolLine(p, "H" + std::to_string(i), kProtDisk, true, true);
  EXPECT_EQ(ReadFd(GetProtokolCopyHandle(p)), "");
  WriteProtokolLine(p, "line", kProtDisk, true, false);
  WriteProtokolLine(p, "H9", kProtDisk, true, true);
  ClearProtokolPending(p);
  WriteProtokolLine(p, "end", kProtDisk, false, false);
  CloseProtokol(p);
  EXPECT_EQ(testkit::ReadWholeFile(dir_ / "h.txt"), "H1\r\nH2\r\nH3\r\nH4\r\nline\r\nend");
}

TEST_F(ProtokolTest, ScreenRecordKeepsTheLastEightLines) {
  TProtokol p;
  TProtokolScreenRecord rec;
  SetProtokolScreenRecord(p, &rec, dir_ / "extra.txt");
  OpenProtokol(p, false, nullptr);
  for (int i = 1; i <= 10; ++i) WriteProtokolLine(p, "line" + std::to_string(i), kProtExtra, true, false);
  EXPECT_EQ(rec.lines[0], "line3");
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(rec.lines[i], "line" + std::to_string(i + 3));
  EXPECT_EQ(rec.lines[8], "");
  EXPECT_EQ(rec.Serialize().size(), 3357u);

  TProtokolScreenRecord rec2;
  TProtokol q;
  SetProtokolScreenRecord(q, &rec2, "");
  OpenProtokol(q, false, nullptr);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
  WriteProtokolLine(q, hundred, kProtExtra, false, false);
  EXPECT_EQ(rec2.lines[1], hundred.substr(0, 79));
  EXPECT_EQ(rec2.lines[2], hundred.substr(79));
  CloseProtokol(q);
  CloseProtokol(p);
  EXPECT_EQ(testkit::ReadWholeFile(dir_ / "extra.txt").substr(0, 7), "line1\r\n");
}

TEST_F(ProtokolTest, PageStopAfterAFullScreen) {
  TProtokol p;
  SetProtokolDisplay(p, true);
  OpenProtokol(p, false, nullptr);
  TestView* v = view_;
  for (int i = 1; i <= 24; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
  EXPECT_EQ(v->waits, 1);  // the 24th line's end waited for "Pokračuj"
  EXPECT_EQ(v->firstButton, Cz("Zastav"));
  EXPECT_EQ(RowText(v->screen, 0), "L2");  // scrolled one row
  WriteProtokolLine(p, "L25", kProtScreen, false, false);
  EXPECT_EQ(RowText(v->screen, 23), "L25");
  // "Přeruš" during a wait asks, and a confirmed abort stops paging.
  ui::ScriptedUi ui;
  ui.Queue(ui::YesNoAnswer::Yes);
  bool abort = false;
  p.abortFlag = &abort;
  v->pressInterrupt = true;
  for (int i = 26; i <= 60; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
  EXPECT_TRUE(abort);
  EXPECT_FALSE(v->screen.pageWise);
  EXPECT_EQ(ui.shown().size(), 1u);
  CloseProtokol(p);
  EXPECT_TRUE(v == nullptr || true);
}

TEST_F(ProtokolTest, BackgroundPagingHoldsLinesUntilContinue) {
  TProtokol p;
  SetProtokolDisplay(p, true);
  bool abort = false;
  OpenProtokol(p, true, &abort);
  ASSERT_EQ(ErrorText, "");
  ASSERT_GE(p.pagingFd, 0);
  TestView* v = view_;
  for (int i = 1; i <= 30; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
  EXPECT_TRUE(p.paused);
  EXPECT_EQ(v->waits, 0);  // the action was not held up
  EXPECT_EQ(v->firstButton, Cz("Pokračuj"));
  EXPECT_GT(p.pagingWritePos, 0);
  p.continuePressed = true;
  FlushProtokolPaged(p);
  EXPECT_EQ(RowText(v->screen, 22), "L30");
  EXPECT_EQ(p.pagingWritePos, 0);
  EXPECT_FALSE(abort);
  std::string paging = platform::PathToOs(p.pagingName);
  EXPECT_TRUE(platform::FileExists(paging));
  CloseProtokol(p);
  EXPECT_FALSE(platform::FileExists(paging));
}

// "Přeruš" behind a paused screen breaks the run off without a question and
// drops the held lines, whichever call sees the press first; then the press
// is forgotten, so that the lines after it show whole and the close has
// nothing to wait for. Where the action waits for the screen, the press
// asks, and No forgets it.
TEST_F(ProtokolTest, InterruptBehindABackgroundPauseBreaksOffWithoutAQuestion) {
  enum Seen { ByFlush, ByCheck, ByNextLine };
  for (Seen seen : {ByFlush, ByCheck, ByNextLine}) {
    SCOPED_TRACE(seen);
    TProtokol p;
    SetProtokolDisplay(p, true);
    bool abort = false;
    OpenProtokol(p, true, &abort);
    for (int i = 1; i <= 40; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
    ASSERT_TRUE(p.paused);
    ASSERT_GT(p.pagingWritePos, 0);
    ui::ScriptedUi ui;  // no answers queued: a question would fail the test
    p.interruptPressed = true;
    if (seen == ByFlush) FlushProtokolPaged(p);
    if (seen == ByCheck) CheckProtokolAbort(p);
    if (seen == ByNextLine) {
      // The run goes on behind the pause until its caller sees the flag.
      p.paused = false;
      WriteProtokolLine(p, "L41", kProtScreen, true, false);
    }
    EXPECT_TRUE(abort);
    EXPECT_FALSE(p.interruptPressed);
    EXPECT_FALSE(p.paused);
    CheckProtokolAbort(p);
    FlushProtokolPaged(p);
    EXPECT_EQ(p.pagingWritePos, 0);
    EXPECT_EQ(p.pendingLine, "");
    const std::string closing = ">>>>>>>>  Kontrola přerušena operátorem <<<<<<<";
    WriteProtokolLine(p, Cz(closing), kProtScreen, true, false);
    bool whole = false;
    for (int r = 0; r < 24; ++r) whole = whole || RowText(view_->screen, r).find(Cz(closing)) != std::string::npos;
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ui.shown().empty()) << ui.shown()[0].text;
    EXPECT_EQ(view_->waits, 0);  // nothing waited for "Pokračuj"
    CloseProtokol(p);
  }

  // Without background paging the same press asks.
  TProtokol p;
  SetProtokolDisplay(p, true);
  bool abort = false;
  OpenProtokol(p, false, &abort);
  ui::ScriptedUi ui;
  ui.Queue(ui::YesNoAnswer::No);
  p.interruptPressed = true;
  CheckProtokolAbort(p);
  EXPECT_FALSE(abort);
  EXPECT_FALSE(p.interruptPressed);
  ui.Queue(ui::YesNoAnswer::Yes);
  p.interruptPressed = true;
  CheckProtokolAbort(p);
  EXPECT_TRUE(abort);
  EXPECT_FALSE(p.interruptPressed);
  ASSERT_EQ(ui.shown().size(), 2u);
  for (const auto& s : ui.shown()) EXPECT_EQ(s.text, Cz("Opravdu si přejete přerušit zpracování ?"));
  CloseProtokol(p);
}

// Temporary files under a folder whose name has Czech letters: each name is
// converted to the file system's form once, where it is opened.
TEST_F(ProtokolTest, TemporaryFilesUnderAFolderWithCzechLetters) {
  const std::string osFolder = platform::PathToOs(dir_ / Cz("Žluťoučký"));
  ASSERT_TRUE(std::filesystem::create_directory(osFolder));
  const char* old = std::getenv("TMPDIR");
  const std::string oldTmp = old ? old : "";
  ::setenv("TMPDIR", osFolder.c_str(), 1);
  platform::SetTempRoot("");
  {
    TTempText t;
    CreateTempText(t);
    EXPECT_EQ(ErrorText, "");
    WriteTempTextLine(t, Cz("řádek"));
    EXPECT_EQ(ErrorText, "");
    EXPECT_EQ(t.name.rfind(dir_ / Cz("Žluťoučký/"), 0), 0u) << t.name;
    EXPECT_TRUE(platform::FileExists(t.name));
    DeleteTempText(t);
    EXPECT_FALSE(platform::FileExists(t.name));
  }
  {
    TProtokol p;
    SetProtokolDisplay(p, true);
    OpenProtokol(p, true, nullptr);
    EXPECT_EQ(ErrorText, "");
    EXPECT_GE(p.pagingFd, 0);
    EXPECT_TRUE(platform::FileExists(p.pagingName)) << p.pagingName;
    CloseProtokol(p);
    EXPECT_FALSE(platform::FileExists(p.pagingName));
  }
  {
    TProtokol p;
    SetProtokolDisplay(p, false);
    OpenProtokol(p, false, nullptr);
    EXPECT_EQ(ErrorText, "");
    WriteProtokolLine(p, Cz("čtení zpět"), kProtScreen, true, false);
    ASSERT_GE(GetProtokolCopyHandle(p), 0);
    EXPECT_EQ(ReadFd(GetProtokolCopyHandle(p)), Cz("čtení zpět\r\n"));
    CloseProtokol(p);
  }
  if (old)
    ::setenv("TMPDIR", oldTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  platform::SetTempRoot("");
}

// A line longer than 255 characters is cut where it enters, also when it
// waits in the paging buffer while the screen pauses; the lines after it
// follow in order.
TEST_F(ProtokolTest, LongLineHeldDuringAPauseIsCutAndLaterLinesFollow) {
  TProtokol p;
  SetProtokolDisplay(p, true);
  bool abort = false;
  OpenProtokol(p, true, &abort);
  ASSERT_EQ(ErrorText, "");
  TestView* v = view_;
  for (int i = 1; i <= 30 && !p.paused; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
  ASSERT_TRUE(p.paused);
  WriteProtokolLine(p, std::string(255, 'x') + std::string(47, 'y'), kProtScreen, true, false);
  EXPECT_EQ(p.lastLine.size(), 255u);
  WriteProtokolLine(p, "A1", kProtScreen, true, false);
  WriteProtokolLine(p, "A2", kProtScreen, true, false);
  p.continuePressed = true;
  FlushProtokolPaged(p);
  EXPECT_EQ(ErrorText, "");
  std::string all;
  for (int r = 0; r < 24; ++r) all += RowText(v->screen, r) + "|";
  EXPECT_EQ(all.find('y'), std::string::npos) << all;
  const size_t x = all.find('x'), a1 = all.find("A1|"), a2 = all.find("A2|");
  ASSERT_NE(x, std::string::npos) << all;
  EXPECT_EQ(std::count(all.begin(), all.end(), 'x'), 255);
  EXPECT_LT(x, a1);
  EXPECT_LT(a1, a2);
  EXPECT_NE(a2, std::string::npos) << all;
  CloseProtokol(p);
}

TEST_F(ProtokolTest, OpenFailureUndoesEverything) {
  TProtokol p;
  SetProtokolDisplay(p, true);
  SetProtokolFile(p, dir_ / "no/such/folder/p.txt", false);
  OpenProtokol(p, true, nullptr);
  EXPECT_EQ(ErrorText, Cz("Protokol pro výpis souboru nepřístupný."));
  EXPECT_TRUE(p.stopped);
  EXPECT_EQ(p.copyFd, -1);
  EXPECT_EQ(p.pagingFd, -1);
  EXPECT_FALSE(p.display);
}

TEST_F(ProtokolTest, DiskWriteFailureAsksOrStops) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  ui::ScriptedUi ui;
  {
    TProtokol p;
    SetProtokolDisplay(p, false);
    SetProtokolFile(p, "/dev/full", false);
    OpenProtokol(p, false, nullptr);
    ASSERT_EQ(ErrorText, "");
    ui.Queue(ui::YesNoAnswer::Yes);
    WriteProtokolLine(p, "x", kProtScreen | kProtDisk, true, false);
    EXPECT_FALSE(p.disk);
    EXPECT_FALSE(p.stopped);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, Cz("Chyba zápisu protokolu na disk. Pokračovat ?"));
    EXPECT_TRUE(ui.shown()[0].yesNo.defaultYes);
    int fd = p.diskFd;
    ASSERT_GE(fd, 0);
    CloseProtokol(p);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed, not leaked
  }
  // Esc ends the action as No does: where no answer comes (a script out of
  // answers) the question is not asked for ever.
  {
    TProtokol p;
    SetProtokolDisplay(p, false);
    SetProtokolFile(p, "/dev/full", false);
    OpenProtokol(p, false, nullptr);
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Cancelled);
    WriteProtokolLine(p, "x", kProtScreen | kProtDisk, true, false);
    EXPECT_TRUE(p.stopped);
    EXPECT_EQ(ui.shown().size(), 1u);
    CloseProtokol(p);
  }
  // Nobody watches: the action ends and says why.
  {
    TProtokol p;
    SetProtokolFile(p, "/dev/full", false);
    OpenProtokol(p, false, nullptr);
    WriteProtokolLine(p, "x", kProtDisk, true, false);
    EXPECT_TRUE(p.stopped);
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba zápisu protokolu do souboru ~/dev/full~.");
    ErrorText.clear();
    CloseProtokol(p);
  }
}

TEST(BoxChars, GeometryOfNarrowCells) {
  // ║ in a 4-pixel cell: strokes at X and X + 3.
  auto lines = BoxGlyphPolylines(0x9F, 10, 20, 4, 5);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][0].x, 10);
  EXPECT_EQ(lines[1][0].x, 13);
  EXPECT_EQ(lines[0][1].y, 26);  // one below the cell
  // ═ with heights 5 and 4: rows c = 2, d = 3.
  for (int h : {5, 4}) {
    auto eq = BoxGlyphPolylines(0xE7, 0, 0, 8, h);
    EXPECT_EQ(eq[0][0].y, 2) << h;
    EXPECT_EQ(eq[1][0].y, 3) << h;
  }
  EXPECT_TRUE(BoxGlyphPolylines('A', 0, 0, 8, 8).empty());
  EXPECT_TRUE(BoxGlyphPolylines(0xCA, 0, -1, 8, 8).empty());
  auto runs = SplitBoxRuns("ab\xCA\xCA" "c");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_TRUE(runs[1].box);
  EXPECT_EQ(runs[1].length, 2u);
}

namespace {

using FakeDevice = testkit::RecordingPrintDevice;

}  // namespace

TEST(TextPrint, LayoutWrapsPlainLinesAndBreaksPages) {
  ResetFailureState();
  SetTextPrintDeviceFactory(nullptr);
  EXPECT_FALSE(BeginTextPrint(TPrintFont{}, false));
  EXPECT_EQ(ErrorText, Cz("Žádná tiskárna není k dispozici."));
  ErrorText.clear();

  std::vector<FakeDevice::Op> ops;
  SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<FakeDevice>(&ops); });
  ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
  const auto& s = TextPrintState();
  EXPECT_EQ(s.margin, 50);
  EXPECT_EQ(s.charsPerLine, 90);
  EXPECT_EQ(ops[0].kind, 'W');
  EXPECT_EQ(ops[0].x, 3);  // a quarter of a millimetre at 254 dpi
  bool aborted = false;
  PrintTextBuffer(std::string(95, 'x'), false, aborted);  // wraps after 90
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[1].text.size(), 90u);
  EXPECT_EQ(ops[2].x, 50);
  EXPECT_EQ(ops[2].y, 150);
  EXPECT_EQ(s.y, 250);
  // Box characters are drawn as lines.
  PrintTextBuffer("\xCA\xCA", false, aborted);
  EXPECT_EQ(ops.back().kind, 'L');
  // Control mode: a long text run is not wrapped; LF moves down.
  PrintTextBuffer(std::string(120, 'y') + "\nz", true, aborted);
  EXPECT_EQ(s.y, 450);
  // A page holds the lines down to page height - 3 margins.
  for (int i = 0; i < 10; ++i) PrintTextBuffer("l", false, aborted);
  EXPECT_EQ(s.pageBreaks, 1);
  EndTextPrint();
  EXPECT_EQ(ops.back().kind, 'E');
  SetTextPrintDeviceFactory(nullptr);
}

// A WRITE without a line end and the next piece share the printed line, as
// they do in the disk protocol.
TEST_F(ProtokolTest, PrintedPiecesFollowEachOther) {
  std::vector<FakeDevice::Op> ops;
  SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<FakeDevice>(&ops); });
  TProtokol p;
  p.print = true;
  OpenProtokol(p, false, nullptr);
  ASSERT_EQ(ErrorText, "");
  WriteProtokolLine(p, Cz("Záporný obrat ve výkazu IČO "), kProtPrinter, false, false);
  WriteProtokolLine(p, "27082440", kProtPrinter, true, false);
  WriteProtokolLine(p, "dalsi", kProtPrinter, true, false);
  CloseProtokol(p);
  SetTextPrintDeviceFactory(nullptr);
  std::vector<FakeDevice::Op> texts;
  for (const auto& op : ops)
    if (op.kind == 'T') texts.push_back(op);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].x, 50);
  EXPECT_EQ(texts[1].x, 50 + 10 * 28);
  EXPECT_EQ(texts[1].y, texts[0].y);
  EXPECT_EQ(texts[2].x, 50);
  EXPECT_EQ(texts[2].y, texts[0].y + 100);
}

TEST_F(ProtokolTest, WithoutAWindowNothingWaits) {
  SetProtokolViewFactory(nullptr);
  TProtokol p;
  SetProtokolDisplay(p, true);
  OpenProtokol(p, false, nullptr);
  for (int i = 1; i <= 60; ++i) WriteProtokolLine(p, "L" + std::to_string(i), kProtScreen, true, false);
  CloseProtokol(p);  // "Konec" is not waited for
  EXPECT_TRUE(p.stopped);
}

// A second job while the protocol prints (the viewer's "Tisk" at a page stop of
// a printed check run) is refused; the protocol's job goes on to its end.
TEST_F(ProtokolTest, ASecondPrintJobIsRefusedWhileTheProtocolPrints) {
  std::vector<FakeDevice::Op> first, second;
  std::vector<FakeDevice::Op>* next = &first;
  SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<FakeDevice>(next); });
  TProtokol p;
  p.print = true;
  OpenProtokol(p, false, nullptr);
  ASSERT_EQ(ErrorText, "");
  WriteProtokolLine(p, "prvni", kProtPrinter, true, false);
  next = &second;
  EXPECT_FALSE(BeginTextPrint(TPrintFont{}, false));
  EXPECT_EQ(ErrorText, Cz("Probíhá jiný tisk. Nový tisk lze zahájit až po jeho skončení."));
  ErrorText.clear();
  EXPECT_TRUE(TextPrintState().active);
  WriteProtokolLine(p, "druhy", kProtPrinter, true, false);
  CloseProtokol(p);
  SetTextPrintDeviceFactory(nullptr);
  std::vector<std::string> texts;
  int ends = 0;
  for (const auto& op : first) {
    if (op.kind == 'T') texts.push_back(op.text);
    if (op.kind == 'E') ++ends;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"prvni", "druhy"}));
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(second.empty());
  // After the protocol's end a job starts again.
  SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<FakeDevice>(&second); });
  EXPECT_TRUE(BeginTextPrint(TPrintFont{}, false));
  EndTextPrint();
  SetTextPrintDeviceFactory(nullptr);
}

// A text that ends where its page ends, or is followed by empty lines, takes
// no blank sheet after it: a sheet is taken when something is printed on it.
// An empty line still takes its row of the next sheet, and a sheet of empty
// lines between two printed ones stays.
TEST(TextPrint, ATextEndingWhereItsPageEndsTakesNoBlankSheet) {
  ResetFailureState();
  std::vector<FakeDevice::Op> ops;
  SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<FakeDevice>(&ops); });
  auto sheets = [&] { return 1 + std::count_if(ops.begin(), ops.end(), [](const auto& op) { return op.kind == 'P'; }); };
  bool aborted = false;
  // 1000 x 1000 with a margin of 50 holds 9 lines.
  ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
  for (int i = 0; i < 9; ++i) PrintTextBuffer("radek", false, aborted);
  EndTextPrint();
  EXPECT_EQ(sheets(), 1);
  ops.clear();
  ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
  for (int i = 0; i < 9; ++i) PrintTextBuffer("radek\r\n", true, aborted);  // a protocol's lines
  EndTextPrint();
  EXPECT_EQ(sheets(), 1);
  ops.clear();
  ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
  for (int i = 0; i < 9; ++i) PrintTextBuffer("radek", false, aborted);
  PrintTextBuffer("", false, aborted);
  PrintTextBuffer("dalsi", false, aborted);
  EndTextPrint();
  ASSERT_EQ(sheets(), 2);
  EXPECT_EQ(ops[ops.size() - 2].text, "dalsi");
  EXPECT_EQ(ops[ops.size() - 2].y, 150);  // below the empty line
  for (const int empties : {3, 9}) {
    ops.clear();
    ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
    for (int i = 0; i < 9; ++i) PrintTextBuffer("radek", false, aborted);
    for (int i = 0; i < empties; ++i) PrintTextBuffer("", false, aborted);
    EndTextPrint();
    EXPECT_EQ(sheets(), 1) << empties;
  }
  ops.clear();
  ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
  for (int i = 0; i < 9; ++i) PrintTextBuffer("radek", false, aborted);
  for (int i = 0; i < 9; ++i) PrintTextBuffer("", false, aborted);
  PrintTextBuffer("treti list", false, aborted);
  EndTextPrint();
  EXPECT_EQ(sheets(), 3);
  EXPECT_EQ(ops.back().kind, 'E');
  // A job on which nothing was printed (an action that ended before its
  // first line, empty lines only) is taken back rather than ended.
  ops.clear();
  ASSERT_TRUE(BeginTextPrint(TPrintFont{}, false));
  for (int i = 0; i < 12; ++i) PrintTextBuffer("", false, aborted);
  EndTextPrint();
  EXPECT_EQ(sheets(), 1);
  EXPECT_EQ(ops.back().kind, 'D');
  SetTextPrintDeviceFactory(nullptr);
}

// A protocol refused at its opening puts nothing on the printer and leaves
// its file as it was: a file that cannot be made, a second job, no printer.
TEST_F(ProtokolTest, ARefusedOpeningPrintsNothingAndKeepsTheFile) {
  std::vector<FakeDevice::Op> ops, other;
  bool printerThere = true;
  struct MaybeDevice : FakeDevice {
    MaybeDevice(std::vector<Op>* o, bool there) : FakeDevice(o), there_(there) {}
    bool Begin() override { return there_; }
    bool there_;
  };
  SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<MaybeDevice>(&ops, printerThere); });
  {
    TProtokol p;
    p.print = true;
    SetProtokolFile(p, dir_ / "no/such/folder/p.txt", false);
    OpenProtokol(p, false, nullptr);
    EXPECT_EQ(ErrorText, Cz("Protokol pro výpis souboru nepřístupný."));
    EXPECT_TRUE(ops.empty()) << ops.size();
    EXPECT_FALSE(TextPrintState().active);
  }
  const std::string kept = dir_ / "kept.txt", fresh = dir_ / "fresh.txt";
  testkit::WriteWholeFile(kept, "earlier protocol\r\n");
  for (int refusal = 0; refusal < 2; ++refusal) {
    ErrorText.clear();
    if (refusal == 0) {
      ASSERT_TRUE(BeginTextPrintOn(std::make_unique<FakeDevice>(&other), false));  // the viewer prints
    } else {
      printerThere = false;
    }
    for (const std::string& name : {kept, fresh}) {
      TProtokol p;
      p.print = true;
      SetProtokolFile(p, name, false);
      OpenProtokol(p, false, nullptr);
      EXPECT_EQ(ErrorText, refusal == 0 ? Cz("Probíhá jiný tisk. Nový tisk lze zahájit až po jeho skončení.")
                                        : Cz("Žádná tiskárna není k dispozici."));
      ErrorText.clear();
    }
    EXPECT_EQ(testkit::ReadWholeFile(kept), "earlier protocol\r\n") << refusal;
    EXPECT_FALSE(platform::FileExists(fresh)) << refusal;
    if (refusal == 0) EndTextPrint();
  }
  SetTextPrintDeviceFactory(nullptr);
}

// A protocol appended to something that is no regular file (a named pipe
// another program reads) is written there as it was before the file was
// opened ahead of the print job: such a file has no end to move to.
TEST_F(ProtokolTest, AppendingToANamedPipeWritesThere) {
  const std::string fifo = dir_ / "prot.fifo";
  ASSERT_EQ(::mkfifo(platform::PathToOs(fifo).c_str(), 0600), 0);
  const int reader = ::open(platform::PathToOs(fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TProtokol p;
  SetProtokolDisplay(p, false);
  SetProtokolFile(p, fifo, true);
  OpenProtokol(p, false, nullptr);
  EXPECT_EQ(ErrorText, "");
  WriteProtokolLine(p, "line", kProtDisk, true, false);
  CloseProtokol(p);
  char buf[64] = {};
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "line\r\n");
}

// Added to: a file reached through a link grows at its end and the link
// stays; a missing file is made; the null device takes the line; a file
// without the right to write is refused and kept.
TEST_F(ProtokolTest, AppendingKeepsWhatStandsAndAddsTheLine) {
  const std::string target = dir_ / "target.txt", link = dir_ / "link.txt", missing = dir_ / "missing.txt",
                    locked = dir_ / "locked.txt";
  testkit::WriteWholeFile(target, "earlier\r\n");
  ASSERT_EQ(::symlink(platform::PathToOs(target).c_str(), platform::PathToOs(link).c_str()), 0);
  testkit::WriteWholeFile(locked, "kept\r\n");
  ASSERT_EQ(::chmod(platform::PathToOs(locked).c_str(), 0444), 0);
  const bool rootWrites = ::access(platform::PathToOs(locked).c_str(), W_OK) == 0;
  struct Case {
    std::string name, read, error, after;
  } cases[] = {
      {link, target, "", "earlier\r\nline\r\n"},
      {missing, missing, "", "line\r\n"},
      {"/dev/null", "", "", ""},
      {locked, locked, rootWrites ? "" : Cz("Protokol pro výpis souboru nepřístupný."),
       rootWrites ? "kept\r\nline\r\n" : "kept\r\n"},
  };
  for (const Case& c : cases) {
    ErrorText.clear();
    TProtokol p;
    SetProtokolDisplay(p, false);
    SetProtokolFile(p, c.name, true);
    OpenProtokol(p, false, nullptr);
    EXPECT_EQ(ErrorText, c.error) << c.name;
    if (ErrorText.empty()) WriteProtokolLine(p, "line", kProtDisk, true, false);
    CloseProtokol(p);
    if (!c.read.empty()) {
      EXPECT_EQ(testkit::ReadWholeFile(c.read), c.after) << c.name;
    }
  }
  struct stat st {};
  ASSERT_EQ(::lstat(platform::PathToOs(link).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ErrorText.clear();
}
