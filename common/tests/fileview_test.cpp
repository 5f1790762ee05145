#include "common/fileview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <cstdlib>

#include "common/failure.h"
#include "platform/textname.h"
#include "common/statusfile.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo {
namespace {

class FileView : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override {
    SetFileViewWindow(nullptr);
    // The test's lists are gone: the pointers first, then the own list.
    ResetStatusData();
    UserFolder.clear();
    ViewerHistory() = TMruList();
    ResetFailureState();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string p = dir / name;
    testkit::WriteWholeFile(p, bytes);
    return p;
  }
  // The mode OpenViewedFile chooses: the first lines in the current mode.
  bool Binary(const std::string& bytes, bool hexBefore = false) {
    TViewedFile f;
    EXPECT_TRUE(f.Open(Write("probe", bytes)));
    f.hex = hexBefore;
    return LooksBinary(ProbeLines(f));
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(FileView, TextOrBinaryFromTheFirstLines) {
  std::string lines;
  for (int i = 0; i < 21; ++i) lines += "radek\r\n";
  EXPECT_FALSE(Binary(lines));
  EXPECT_TRUE(Binary("a\tb\r\n"));                       // a TAB is below 32
  EXPECT_TRUE(Binary(lines.substr(0, 7 * 20) + "x\ty\r\n"));  // in the 21st line
  EXPECT_FALSE(Binary(lines + "x\ty\r\n"));               // in the 22nd line
  EXPECT_FALSE(Binary(std::string("a\0b\r\nc\x1a", 7)));  // NUL reads as a blank, ^Z is allowed
  EXPECT_TRUE(Binary(std::string("a\x01") + "b"));
  // A file judged by its hexadecimal dump is always text.
  EXPECT_FALSE(Binary(std::string("\x01\x02\t\0", 4), true));
}

TEST_F(FileView, LinesOfBothModes) {
  TViewedFile f;
  ASSERT_TRUE(f.Open(Write("t.txt", "ab\tc\r\n\r\nlast")));
  EXPECT_FALSE(f.Counted());
  while (!f.CountStep(2)) {
  }
  EXPECT_EQ(f.LineCount(), 3);
  EXPECT_EQ(f.Line(0), "ab      c");
  EXPECT_EQ(f.Line(1), "");
  EXPECT_EQ(f.Line(2), "last");
  f.expandTabs = false;
  EXPECT_EQ(f.Line(0), "ab\tc");
  f.expandTabs = true;
  int64_t line = 0;
  int col = 0;
  f.PositionOf(3, line, col);  // the 'c' after the tab
  EXPECT_EQ(line, 0);
  EXPECT_EQ(col, 8);
  EXPECT_EQ(f.OffsetOf(0, 8), 3u);
  f.PositionOf(10, line, col);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(col, 2);
  f.hex = true;
  EXPECT_EQ(f.LineCount(), 1);
  EXPECT_EQ(f.Line(0), "00000000  61 62 09 63 0D 0A 0D 0A 6C 61 73 74" + std::string(4 * 3, ' ') + "  ab.c....last");
  // A long line is shown up to 1023 characters; many lines are counted
  // through the stride marks.
  std::string many;
  for (int i = 0; i < 1000; ++i) many += std::to_string(i) + "\n";
  many += std::string(2000, 'x') + "\n";
  TViewedFile g;
  ASSERT_TRUE(g.Open(Write("m.txt", many)));
  EXPECT_EQ(g.Line(777), "777");
  EXPECT_EQ(g.Line(1000).size(), 1023u);
  while (!g.CountStep(100)) {
  }
  EXPECT_EQ(g.LineCount(), 1001);
  g.PositionOf(g.LineStart(999) + 1, line, col);
  EXPECT_EQ(line, 999);
  EXPECT_EQ(col, 1);
}

// An empty file is not mapped: every question about its lines is answered
// without reading it.
// A shown file cut short by another program: the count, the lines, the
// positions and the search go on over what is left, never past its end.
TEST_F(FileView, AFileCutWhileShownIsReadAsItIsNow) {
  std::string big;
  while (big.size() < 2'000'000) big += "radek " + std::to_string(big.size()) + "\r\n";
  const std::string path = Write("cut.txt", big);
  enum Step { Count, Lines, Hex, Position, Search };
  for (Step step : {Count, Lines, Hex, Position, Search}) {
    SCOPED_TRACE(step);
    testkit::WriteWholeFile(path, big);
    EXPECT_EXIT(
        {
          TViewedFile f;
          if (!f.Open(path) || f.CountStep(4096)) std::_Exit(2);
          if (f.Line(3).empty()) std::_Exit(3);
          if (::truncate(path.c_str(), 100) != 0) std::_Exit(4);
          int64_t line = 0;
          int column = 0;
          uint64_t found = 0;
          switch (step) {
            case Count:
              while (!f.CountStep(1 << 20)) {
              }
              if (f.LineCount() != 11) std::_Exit(5);
              break;
            case Lines:
              for (int64_t n = 0; n < 20000; n += 997) f.Line(n);
              if (!f.Line(20000).empty()) std::_Exit(6);
              break;
            case Hex:
              f.hex = true;
              if (!f.Line(1000).empty() || f.LineCount() != 7) std::_Exit(7);
              break;
            case Position:
              f.PositionOf(1'500'000, line, column);
              if (line != 10) std::_Exit(8);
              break;
            case Search:
              if (f.Find("radek 1999", 0, 0, 0, 2'000'000, found)) std::_Exit(9);
              break;
          }
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(FileView, AnEmptyFileHasNoLines) {
  TViewedFile f;
  ASSERT_TRUE(f.Open(Write("empty", "")));
  EXPECT_EQ(f.Data(), nullptr);
  for (bool hex : {false, true}) {
    f.hex = hex;
    EXPECT_TRUE(f.CountStep(100));
    EXPECT_EQ(f.LineCount(), 0) << hex;
    EXPECT_EQ(f.LineStart(0), 0u);
    EXPECT_EQ(f.LineStart(3), 0u);
    EXPECT_EQ(f.RawLine(2), "");
    EXPECT_EQ(f.Line(0), "");
    int64_t line = 7;
    int col = 7;
    f.PositionOf(5, line, col);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(col, hex ? 10 : 0);
    EXPECT_EQ(f.OffsetOf(2, 4), 0u);
    uint64_t at = 1;
    EXPECT_FALSE(f.Find("a", 0, 0, 0, f.Size(), at));
    EXPECT_FALSE(LooksBinary(ProbeLines(f)));
  }
}

TEST_F(FileView, HexFindText) {
  const std::vector<std::tuple<std::string, bool, std::string>> cases = {
      {"4142", true, "AB"},
      {"41 42", true, std::string("\x41\x04\x02", 3)},
      {"A 1", true, std::string("\x0A\x01", 2)},
      {"a1f", true, std::string("\xA1\x0F", 2)},
      {"4x", false, ""},
      {"", true, ""},
  };
  for (const auto& [text, ok, bytes] : cases) {
    std::string out;
    EXPECT_EQ(ParseHexFindText(text, out), ok) << text;
    if (ok) {
      EXPECT_EQ(out, bytes) << text;
    }
  }
}

TEST_F(FileView, SearchesAndHistories) {
  TViewedFile f;
  ASSERT_TRUE(f.Open(Write("s.txt", "Alfa beta\r\nalfabet ALFA\r\n")));
  uint64_t at = 0;
  EXPECT_TRUE(f.Find("alfa", findopt::kMatchCase, 0, 0, f.Size(), at));
  EXPECT_EQ(at, 11u);
  EXPECT_TRUE(f.Find("alfa", 0, 0, 0, f.Size(), at));
  EXPECT_EQ(at, 0u);
  EXPECT_TRUE(f.Find("alfa", findopt::kWholeWords, 1, 0, f.Size(), at));
  EXPECT_EQ(at, 19u);
  EXPECT_TRUE(f.Find("alfa", findopt::kBackward, 18, 0, f.Size(), at));
  EXPECT_EQ(at, 11u);
  EXPECT_FALSE(f.Find("gama", 0, 0, 0, f.Size(), at));
  // Limited to a range (a selection).
  EXPECT_FALSE(f.Find("beta", 0, 0, 0, 8, at));
  // A next search leaves the selection and the whole range: from the caret,
  // in the whole file.
  const uint8_t first = findopt::kSelection | findopt::kWholeRange | findopt::kMatchCase;
  EXPECT_EQ(SearchOptions(first, false), first | findopt::kFind);
  EXPECT_EQ(SearchOptions(first, true), findopt::kMatchCase | findopt::kFind);

  std::vector<std::string> h = {"a", "b"};
  UpdateFindHistory(h, "b", h);
  EXPECT_EQ(h, (std::vector<std::string>{"b", "a"}));
  UpdateFindHistory(h, "", h);
  EXPECT_EQ(h, (std::vector<std::string>{"b", "a"}));
}

TEST_F(FileView, AMissingFileGivesItsBoxAndNoWindow) {
  int windows = 0;
  SetFileViewWindow([&](const std::string&, TMruList&) { ++windows; });
  ViewTextFile("", dir / "neni.txt");
  EXPECT_EQ(windows, 0);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), "Soubor " + dir / "neni.txt" + " nenalezen.");
  // An existing file heads the history, its long name kept whole.
  const std::string name = std::string(120, 'n') + ".txt";
  const std::string p = Write(name, "x");
  std::string shown;
  SetFileViewWindow([&](const std::string& caption, TMruList& list) {
    ++windows;
    shown = caption + "|" + list.current();
  });
  ViewTextFile("Protokol", p);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(shown, "Protokol|" + p);
  // No name: a file is asked for; a cancelled choice shows nothing.
  ui.Queue(std::optional<std::string>());
  ViewTextFile("", "");
  EXPECT_EQ(windows, 1);
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(ui.shown().back().kind, ui::Shown::File);
  // An unreadable file: the open fails with its text.
  TViewedFile f;
  EXPECT_FALSE(f.Open(dir.path()));
  EXPECT_FALSE(ErrorText.empty());
}

// A named pipe is refused without waiting for a writer; the file shown stays.
TEST_F(FileView, ANamedPipeIsRefusedWithoutWaiting) {
  const std::string pipe = dir / "roura";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  TViewedFile f;
  ASSERT_TRUE(f.Open(Write("a.txt", "radek\n")));
  std::atomic<bool> done{false};
  bool opened = true;
  std::thread viewer([&] {
    opened = f.Open(pipe);
    done = true;
  });
  // A writer's opening that does not wait succeeds only while a reader has
  // the pipe open: then the viewer waits on it, and this writer frees it.
  bool waited = false;
  while (!done) {
    const int w = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (w >= 0) {
      waited = true;
      ::close(w);
    }
    std::this_thread::yield();
  }
  viewer.join();
  EXPECT_FALSE(waited);
  EXPECT_FALSE(opened);
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Soubor " + pipe + " nelze otevřít: není to obyčejný soubor.");
  EXPECT_EQ(f.Path(), dir / "a.txt");
}

TEST_F(FileView, TheHistorySurvivesTheStatusFile) {
  // The shell's lists, as its start-up makes them; the second is block 9.
  TMruList lists[6];
  for (int i = 0; i < 6; ++i) StatusData.mruLists[size_t(i)] = &lists[i];
  UserFolder = dir.path() + "/";
  int windows = 0;
  SetFileViewWindow([&](const std::string&, TMruList&) { ++windows; });
  const std::string a = Write("a.txt", "a"), b = Write("b.txt", "b");
  ViewTextFile("", a);
  ViewTextFile("", b);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(&ViewerHistory(), &lists[1]);
  EXPECT_EQ(lists[1].current(), b);
  SaveLoadStatusFile(true);
  ASSERT_EQ(ErrorText, "");

  // The next run reads it back into its fresh lists.
  TMruList fresh[6];
  for (int i = 0; i < 6; ++i) StatusData.mruLists[size_t(i)] = &fresh[i];
  SaveLoadStatusFile(false);
  ASSERT_EQ(ErrorText, "");
  EXPECT_EQ(fresh[1].Serialize(), lists[1].Serialize());
  EXPECT_EQ(ViewerHistory().current(), b);
  EXPECT_EQ(fresh[0].current(), "");
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// The viewer's texts name the file as every box does: its own '~' kept, and
// in a deep folder the name gives way, not the words after it.
TEST_F(FileView, TheViewersTextsKeepTheNamesTildeAndTheirWords) {
  std::string deep = dir.path() + Cz("Účetní data");
  for (int n = 1; deep.size() < 300; ++n) deep += Cz("/dlouhá složka ") + std::to_string(n);
  const struct {
    std::string name, after;
  } cases[] = {
      {dir / "a~b.txt", Cz(" nenalezen.")},
      {deep + "/a~b.txt", Cz(" nenalezen.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Cp1250ToUtf8(c.name));
    ui.Clear();
    ViewTextFile("", c.name);
    ASSERT_EQ(ui.Texts().size(), 1u);
    const std::string shown = ui.Texts()[0];
    EXPECT_LE(shown.size(), 255u);
    EXPECT_TRUE(shown.starts_with(Cz("Soubor /"))) << Cp1250ToUtf8(shown);
    EXPECT_TRUE(shown.ends_with("/a~b.txt" + c.after)) << Cp1250ToUtf8(shown);
  }
  // A file that cannot be opened: the failure text, shown as the box shows it.
  std::string folder = deep + "/a~b";
  std::filesystem::create_directories(Cp1250ToUtf8(folder));
  TViewedFile f;
  EXPECT_FALSE(f.Open(folder));
  ShowErrorBox(ErrorText);
  const std::string shown = ui.Texts().back();
  EXPECT_LE(shown.size(), 255u);
  EXPECT_TRUE(shown.ends_with(Cz("/a~b nelze otevřít: není to obyčejný soubor."))) << Cp1250ToUtf8(shown);
  ErrorText.clear();
}

}  // namespace
}  // namespace qvo
