/*
 * Drives the question, input, message and file windows through a scripted user interface. A test
 * queues the answers in the order in which the windows will open, calls the function, and then
 * compares the recorded requests with the expected texts and defaults. The file dialog tests work
 * on real temporary folders, because whether a path exists decides which extra boxes appear. A
 * last group of paths longer than 255 bytes checks that names stay whole in memory and that
 * messages still fit.
 */
#include "common/ask.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/failure.h"
#include "common/hooks.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;
using ui::Button;
using ui::YesNoAnswer;

namespace {

// The test framework builds a new fixture for each test, so no queued answer or recorded window
// carries over. The failure state belongs to the process and has to be reset by hand.
class Ask : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override { ResetFailureState(); }
  ui::ScriptedUi ui;
};

}  // namespace

TEST_F(Ask, YesNoCompletesTheQuestionAndReportsTheAnswer) {
  // The second text is what the window must show: " ?" is added to "Smazat", while a question that
  // already ends in '?' and an empty one stay as they are.
  struct Case {
    std::string question, shown;
    YesNoAnswer answer;
    bool result, cancelled;
  } cases[] = {
      {"Smazat", "Smazat ?", YesNoAnswer::Yes, true, false},
      {"Smazat?", "Smazat?", YesNoAnswer::No, false, false},
      {"", "", YesNoAnswer::Cancelled, false, true},  // closed with the close box
  };
  for (const Case& c : cases) {
    ui.Clear();
    ui.Queue(c.answer);
    // Starts as the opposite of the expected value, so the check fails if the call does not write
    // it.
    bool cancelled = !c.cancelled;
    EXPECT_EQ(AskYesNo(15, 30, c.question, "ano", "ne", false, cancelled), c.result);
    EXPECT_EQ(cancelled, c.cancelled);
    ASSERT_EQ(ui.shown().size(), 1u);
    const auto& r = ui.shown()[0].yesNo;
    EXPECT_EQ(r.question, c.shown);
    EXPECT_EQ(r.top, 15);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.yesHint, "ano");
    EXPECT_EQ(r.noHint, "ne");
    EXPECT_FALSE(r.defaultYes);
    EXPECT_EQ(ui.pumps(), 1);
  }
}

TEST_F(Ask, AbortAsksWithNoAsDefaultUnlessSilent) {
  bool cancelled = true;
  // The silent form answers yes without a window and must also clear the flag, which was set to
  // true beforehand.
  EXPECT_TRUE(AskAbort(true, cancelled));
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(ui.shown().empty());

  ui.Queue(YesNoAnswer::Yes);
  EXPECT_TRUE(AskAbort(false, cancelled));
  ASSERT_EQ(ui.shown().size(), 1u);
  const auto& r = ui.shown()[0].yesNo;
  EXPECT_EQ(r.question, Cz("Opravdu si přejete přerušit zpracování ?"));
  EXPECT_EQ(r.yesHint, Cz("Zpracování bude přerušeno !"));
  EXPECT_EQ(r.noHint, Cz("Zpracování bude pokračovat !"));
  EXPECT_EQ(r.top, 11);
  EXPECT_FALSE(r.defaultYes);
}

TEST_F(Ask, InputSplitsAtCrAndCutsToTheAnswersCapacity) {
  std::string answer = "old";
  bool cancelled = true;
  ui.Queue(std::optional<std::string>("0123456789ABC"));
  // The window lets 12 characters in, but the answer holds 10, so the 13 scripted ones end as
  // "0123456789". Only CR splits the question: the LF of the first line end stays at the head of
  // "\nb".
  AskInput("a\r\nb\rc", 12, answer, cancelled, 10);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(answer, "0123456789");
  const auto& r = ui.shown()[0].input;
  EXPECT_EQ(r.caption, Cz("Odpovězte, prosím :"));
  EXPECT_EQ(r.questionLines, (std::vector<std::string>{"a", "\nb", "c"}));
  EXPECT_EQ(r.initial, "old");
  EXPECT_EQ(r.maxLength, 12);

  // An empty optional stands for a cancelled window; the answer must then keep its earlier text.
  ui.Queue(std::optional<std::string>());
  AskInput("q", 5, answer, cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(answer, "0123456789");
}

TEST_F(Ask, InfoBoxGivesTheKeyOfItsButton) {
  // The key text chooses the buttons, '\r' for OK and '\x1b' for Cancel, and the result is the key
  // that belongs to the button pressed.
  EXPECT_EQ(ShowInfoWaitKey("hotovo", "\r"), '\r');
  EXPECT_EQ(ui.shown().back().message.buttons, std::vector<Button>{Button::Ok});
  ui.Queue(Button::Cancel);
  EXPECT_EQ(ShowInfoWaitKey("dale?", std::string("\r\x1b")), '\x1b');
  EXPECT_EQ(ui.shown().back().message.buttons, (std::vector<Button>{Button::Ok, Button::Cancel}));
  ui.Queue(Button::Ok);
  EXPECT_EQ(ShowInfoWaitKey("dale?", std::string("\r\x1b")), '\r');
  // Closed without a button: its Cancel, or its only button OK.
  ui.Queue(Button::None);
  EXPECT_EQ(ShowInfoWaitKey("x", std::string("\x1b")), '\x1b');
  ui.Queue(Button::Cancel);
  EXPECT_EQ(ShowInfoWaitKey("x", "\r"), '\r');
}

TEST_F(Ask, InfoBoxWithAnImpossibleResultHalts) {
  // The statement runs in a child process, so the halt does not end the test program. The box
  // offers just OK, and the scripted Yes is a result it cannot have.
  EXPECT_EXIT(
      {
        ui.Queue(Button::Yes);
        ShowInfoWaitKey("x", "\r");
      },
      ::testing::ExitedWithCode(kInternalHaltExitCode), "");
}

TEST_F(Ask, FileDialogStartsFromSlot0AndPutsTheChoiceAtTheHead) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "Vstup.TXT", "x");
  TMruList list;
  // Slot 0 holds the current file and gives the window its folder and name; the history offered to
  // the user begins at slot 1.
  list.SetCurrent(dir.path() + "Vstup.TXT");
  list.items[1].name = "/old/one";
  list.items[2].name = dir.path() + "Jiny.dat";

  // Two choices are queued because the first is refused and the window opens again. That makes
  // three recorded windows: file window, error box, file window.
  ui.Queue(std::optional<std::string>(dir.path() + "Jiny.dat"));  // must exist: it does not
  ui.Queue(std::optional<std::string>(dir.path() + "Vstup.TXT"));
  bool cancelled = true;
  SelectUsedFile(Cz("Výběr"), list, true, cancelled);
  EXPECT_FALSE(cancelled);

  ASSERT_EQ(ui.shown().size(), 3u);
  const auto& req = ui.shown()[0].file;
  EXPECT_EQ(req.caption, Cz("Výběr"));
  EXPECT_TRUE(req.mustExist);
  // The request names the folder without its closing slash, which dir.path() has.
  EXPECT_EQ(req.folder, dir.path().substr(0, dir.path().size() - 1));
  EXPECT_EQ(req.fileName, "Vstup.TXT");
  ASSERT_EQ(req.history.size(), 8u);
  EXPECT_EQ(req.history[0], "/old/one");
  EXPECT_EQ(req.history[7], "");
  ASSERT_EQ(req.filters.size(), 9u);
  EXPECT_EQ(req.filters[0], "Soubory (*.TXT*)|*.TXT");
  EXPECT_EQ(req.filters[1], Cz("Všechny soubory (*.*)|*.*"));
  EXPECT_EQ(req.filters[8], "Programy kontrol (*.kon)|*.kon");

  EXPECT_EQ(ui.shown()[1].caption, "Chyba !");
  EXPECT_EQ(ui.shown()[1].text, Cz("Zvolený soubor '") + dir.path() + Cz("Jiny.dat' neexistuje !"));

  // The choice is put into both slot 0 and slot 1, and the former entries move down by one:
  // "/old/one" from 1 to 2, "Jiny.dat" from 2 to 3.
  EXPECT_EQ(list.current(), dir.path() + "Vstup.TXT");
  EXPECT_EQ(list.items[1].name, dir.path() + "Vstup.TXT");
  EXPECT_EQ(list.items[2].name, "/old/one");
  EXPECT_EQ(list.items[3].name, dir.path() + "Jiny.dat");
}

TEST_F(Ask, FileDialogCancelLeavesTheListAlone) {
  TMruList list;
  list.SetCurrent("/nowhere/x.pgm");
  ui.Queue(YesNoAnswer::No);  // do not create the missing start folder
  bool cancelled = false;
  SelectUsedFile("c", list, false, cancelled);
  // No answer is queued for the file window itself, and the scripted interface treats that as a
  // cancel.
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(list.current(), "/nowhere/x.pgm");
  EXPECT_EQ(list.items[1].name, "");
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Cesta /nowhere neexistuje. Má být vytvořena ?"));
  EXPECT_EQ(ui.shown()[1].file.folder, "");  // the window keeps its own folder
  EXPECT_EQ(ui.shown()[1].file.fileName, "");
}

TEST_F(Ask, FileDialogCreatesAMissingStartFolderOnRequest) {
  testkit::TempDir dir;
  TMruList list;
  list.SetCurrent(dir.path() + "nova/slozka/f.tsk");
  ui.Queue(YesNoAnswer::Yes);
  // The file need not exist here, since the last argument of the call below is false; only its
  // folder is created.
  ui.Queue(std::optional<std::string>("vybrany.tsk"));  // a bare name lies in the shown folder
  EXPECT_TRUE(SelectFileDialog("c", list, false));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "nova/slozka"));
  EXPECT_EQ(ui.shown()[1].file.folder, dir.path() + "nova/slozka");
  EXPECT_EQ(list.current(), dir.path() + "nova/slozka/vybrany.tsk");
  EXPECT_EQ(list.items[1].name, list.current());
}

TEST_F(Ask, FileDialogMaskFiltersAndKeepsTheWindowOpen) {
  TMruList list;
  list.SetCurrent("*.*");
  ui.Queue(std::optional<std::string>("*.xyz"));
  ui.Queue(std::optional<std::string>("*.kon"));
  ui.Queue(std::optional<std::string>());
  // A mask is not a choice: each one opens the window again with the mask as its file name. The
  // empty answer is needed to end the loop.
  EXPECT_FALSE(SelectFileDialog("c", list, false));
  ASSERT_EQ(ui.shown().size(), 3u);
  EXPECT_EQ(ui.shown()[0].file.filters.size(), 8u);  // a masked extension adds no filter
  EXPECT_EQ(ui.shown()[1].file.filters[0], "Soubory (*.xyz)|*.xyz");
  EXPECT_EQ(ui.shown()[1].file.fileName, "*.xyz");
  EXPECT_EQ(ui.shown()[2].file.filters.size(), 9u);  // *.kon is a known filter
  EXPECT_EQ(ui.shown()[2].file.fileName, "*.kon");
}

TEST(Hooks, CallbacksAttachAndDetach) {
  std::vector<int> seen;
  HookBeginWork();  // nothing attached: nothing happens
  WorkHooks h;
  h.beginWork = [&] { seen.push_back(-1); };
  h.showPercent = [&](int p) { seen.push_back(p); };
  // Setting hooks gives back the former ones, here the empty set, so a caller could restore them.
  WorkHooks before = SetWorkHooks(h);
  EXPECT_FALSE(before.beginWork);
  HookBeginWork();
  HookShowPercent(50);
  HookEndWork();  // no end callback: nothing
  // The callbacks refer to the local vector, so they must be detached before the test ends. The 60
  // sent afterwards reaches nobody, which is why it is absent below.
  ResetWorkHooks();
  HookShowPercent(60);
  EXPECT_EQ(seen, (std::vector<int>{-1, 50}));
}

TEST_F(Ask, AFileChosenUnderADeepFolderIsGivenWhole) {
  testkit::TempDir dir;
  std::string folder = dir.path();
  while (folder.size() < 300) folder += Cz("Účetní složka ") + std::to_string(folder.size()) + "/";
  // Each folder name is short enough for the file system; only the whole path is long. The file
  // system gets UTF-8, while the names under test stay in code page 1250.
  std::filesystem::create_directories(Cp1250ToUtf8(folder));
  const std::string chosen = folder + "vstup.txt";
  testkit::WriteWholeFile(Cp1250ToUtf8(chosen), "x");
  for (bool mustExist : {true, false}) {
    SCOPED_TRACE(mustExist);
    ui.Clear();
    TMruList list;
    // A mask in an existing folder sets the start place without naming a file, so no question
    // about the folder may appear.
    list.SetCurrent(folder + "*.txt");
    ui.Queue(std::optional<std::string>(chosen));
    bool cancelled = true;
    SelectUsedFile("c", list, mustExist, cancelled);
    EXPECT_FALSE(cancelled);
    // Only the file window: no question about its folder, no "not found" box.
    for (const auto& shown : ui.shown())
      EXPECT_EQ(shown.kind, ui::Shown::File) << Cp1250ToUtf8(shown.caption + " " + shown.text);
    EXPECT_EQ(list.current(), chosen);
    EXPECT_EQ(list.items[1].name, chosen);
    // The status file holds names of at most 255 bytes: a longer one is left
    // out there rather than cut into the name of another file.
    TMruList again;
    ASSERT_TRUE(again.Parse(list.Serialize()));
    EXPECT_EQ(again.current(), "");
    EXPECT_EQ(again.items[1].name, "");
  }
}

// The file window's texts about a folder or a file in a deep folder keep
// their words: the name gives way in its middle, its own '~' stays.
TEST_F(Ask, TheFileWindowsTextsAboutADeepFolderKeepTheirWords) {
  testkit::TempDir dir;
  std::string folder = dir.path();
  while (folder.size() < 300) folder += Cz("Účetní složka ") + std::to_string(folder.size()) + "/";
  folder += "a~b";
  // Only the base folder is made, so the deep one is still missing and the dialog has to ask about
  // it.
  std::filesystem::create_directories(Cp1250ToUtf8(dir.path()));
  // A missing start folder: the question.
  TMruList list;
  list.SetCurrent(folder + "/x.pgm");
  ui.Queue(YesNoAnswer::No);
  bool cancelled = false;
  SelectUsedFile("c", list, false, cancelled);
  ASSERT_GE(ui.shown().size(), 1u);
  const std::string question = ui.shown()[0].text;
  EXPECT_LE(question.size(), 255u);
  // The end of the path is kept together with the wording, so the user still sees which folder is
  // meant.
  EXPECT_TRUE(question.ends_with(Cz("/a~b neexistuje. Má být vytvořena ?"))) << Cp1250ToUtf8(question);
  // A typed file that does not exist: the box.
  ui.Clear();
  // With the folder now present there is no question: the file window comes first and the box
  // about the missing file second, at index 1.
  std::filesystem::create_directories(Cp1250ToUtf8(folder));
  list.SetCurrent(folder + "/x.pgm");
  ui.Queue(std::optional<std::string>(folder + "/chybi~.pgm"));
  // After the box the window opens once more, and this cancel closes it.
  ui.Queue(std::optional<std::string>());
  EXPECT_FALSE(SelectFileDialog("c", list, true));
  ASSERT_GE(ui.shown().size(), 2u);
  const std::string box = ui.shown()[1].text;
  EXPECT_LE(box.size(), 255u);
  EXPECT_TRUE(box.starts_with(Cz("Zvolený soubor '"))) << Cp1250ToUtf8(box);
  EXPECT_TRUE(box.ends_with(Cz("/a~b/chybi~.pgm' neexistuje !"))) << Cp1250ToUtf8(box);
}
