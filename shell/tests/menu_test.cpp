#include "shell/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/statusfile.h"
#include "platform/files.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/progflags.h"
#include "testkit/process.h"

using namespace qvo;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

// Stand-ins for the task layer, the editor, the exchange and the main window,
// recording what the menu asked of them.
struct StandIns {
  // Handed out by copy at each request, so a test may replace the entries after Install and the
  // next task choice sees the new ones.
  std::vector<TRegisterEntry> entries;
  TCurrentTaskInfo current;
  // One log for all the recording ports, in the order they were called, so a test can check which
  // came first.
  std::vector<std::string> calls;
  std::vector<int> messages;
  // Makes ActivatePrimaryTask fail with a data error; the attempt is still logged, but the current
  // task stays as it was.
  bool activationFails = false;

  // The installed functions hold the address of this object, so it must outlive them or the ports
  // must be reset first. With withPorts false only the basic task services and the window messages
  // are replaced.
  void Install(bool withPorts) {
    ResetShellPorts();
    auto& t = TaskServices();
    t.RegisterEntries = [this] { return entries; };
    t.CurrentTask = [this] { return current; };
    t.ActivatePrimaryTask = [this](int index) {
      // The index counts the register's entries, not the rows offered for choice, so the logged
      // name shows whether the menu mapped the chosen row back correctly.
      calls.push_back("activate " + entries[index].name);
      if (activationFails) {
        SetDataErrorTextCz("Úloha nejde aktivovat");
        return false;
      }
      current = {true, true, entries[index].name, false, false};
      return true;
    };
    t.InstallTaskList = [this](const std::vector<std::string>& list) {
      std::string s = "list";
      for (auto& l : list) s += " " + l;
      calls.push_back(s);
      // Cuts the two-character suffix off the first entry to get the current task's name: "DEMO.0"
      // becomes "DEMO". The list must not be empty.
      current = {true, true, list[0].substr(0, list[0].size() - 2), false, false};
      return true;
    };
    t.SetProductFields = [this](const std::string& ext, bool sep, bool resp, bool cleared) {
      calls.push_back("fields " + ext + (sep ? " sep" : "") + (resp ? " resp" : "") + (cleared ? " cleared" : ""));
    };
    t.UninstallAllTasks = [this] {
      calls.push_back("uninstall");
      current = {};
    };
    // Sent and posted messages share one list, which keeps their order among each other; only the
    // message number is kept.
    MainWindowPort().Send = [this](int m, int, int, const std::string&) { messages.push_back(m); };
    MainWindowPort().Post = [this](int m, int, int) { messages.push_back(m); };
    if (!withPorts) return;
    // The returned function copies the name's pointer, not its text, which is enough because the
    // names passed are string literals.
    auto rec = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    auto& x = ExchangePort();
    x.BackupTaskData = rec("backup");
    x.RestoreTaskData = rec("restore");
    x.ShowEmailSettings = rec("email");
    x.ImportArchiveData = rec("import");
    x.ShowStatementManager = rec("manager");
    x.ShowNewStatementForm = rec("new");
    InstallPort().AddAnotherRespondent = rec("another");
    InstallPort().EditProxySettings = rec("proxy");
    EditorPort().OpenDataEditor = [this](bool browse, bool keep) {
      calls.push_back(std::string("editor") + (browse ? " browse" : "") + (keep ? " keep" : ""));
    };
    EditorPort().CloseDataEditor = rec("close editor");
    t.RunCheckProgram = [this](const std::string& title, const std::string& lib, int type, const std::string& prog) {
      calls.push_back("check " + title + " " + lib + " " + std::to_string(type) + " " + prog);
    };
    t.CheckProgramName = [] { return std::string("_KONTROLA12"); };
    // Three live records and a named check program let command 196 run; CheckCommandRefusals takes
    // each of these away in turn.
    t.LiveRecordCount = [] { return 3L; };
    t.TaskLibraryPath = [] { return std::string("/u/demo.tlb"); };
  }
};

// Gives each test two configured tasks, DEMO and DRUHA, both also in the register as primary. They
// differ in the flag after the export extension, which shows up as "sep" in the logged product
// fields.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetProgramFlags();
    ResetStatusData();
    UserFolder = dir.path();
    CreateProgramParams();
    QvoParam->Tasks = {{1, "DEMO", "dm", false, 0, ""}, {1, "DRUHA", "dr", true, 0, ""}};
    s.entries = {{"DEMO", "Demonstrační úloha", true}, {"DRUHA", "Druhá úloha", true}};
    s.Install(true);
  }
  void TearDown() override {
    ResetShellPorts();
    FreeProgramParams();
    ResetFailureState();
  }
  // "caption command [x]" per item, nested with indentation; x = disabled.
  static void Flatten(const std::vector<TMenuItem>& items, int depth, std::vector<std::string>& out) {
    // A parent comes before its children, so an index into the flat list counts headings and items
    // alike.
    for (const auto& i : items) {
      out.push_back(std::string(depth * 2, ' ') + Cp1250ToUtf8(i.caption) + " " + std::to_string(i.command) +
                    (i.enabled ? "" : " x"));
      Flatten(i.items, depth + 1, out);
    }
  }
  // Builds a new model at each call, so the result follows the configuration and current task of
  // that moment.
  std::vector<std::string> Menu() {
    TMenuModel m;
    PopulateMainMenu(m);
    std::vector<std::string> out;
    Flatten(m.top, 0, out);
    return out;
  }
  TempDir dir;
  ui::ScriptedUi ui;
  StandIns s;
};

TEST_F(MenuTest, ModelFollowsTheTableBeforeAndAfterActivation) {
  const std::vector<std::string> before = {
      "&Služby 193", "  &Nastavení tiskárny 195", "  &Proxy 76", "  &E-mail 77", "  &Zálohování dat 67",
      "  &Obnova dat 74", "  &O aplikaci 194", "  &Konec 197", "&Výkazy 192", "  &Zakládání nových výkazů 189",
      "  &Správa výkazů 186", "  &Pořízení dat 199", "  &Kontrola dat 196", "  &Vzkaz od ÚRV 190",
      "  &Import dat z ÚRV 185", "Ná&pověda 189", "  &Obsah 188"};
  // The number 189 stands twice, on the item for new statements and on the help heading, so a row
  // is not identified by its command alone.
  EXPECT_EQ(Menu(), before);

  // Individual distribution with respondents and Texty rows; "Další IČO"
  // (set A) is enabled only once a task is current and ready.
  QvoParam->JeIndDist = 1;
  QvoParam->InkrBalUrl = "http://x/";
  AddRespondent("12345678", "DEMO", "dm", "", "", "", "");
  QvoParam->MenuTexts.resize(56);
  for (int i = 0; i < 56; ++i) QvoParam->MenuTexts[i] = {"t.txt", "Text " + std::to_string(i + 1)};
  std::vector<std::string> m = Menu();
  EXPECT_EQ(m[2], "  &Další IČO 75 x");
  // The added row 2 moves the later rows down by one and the missing row for new statements moves
  // them up again, so this item keeps index 10.
  EXPECT_EQ(m[10], "  &Správa výkazů 186");
  EXPECT_EQ(m[11], "  &Pořízení dat 199");
  // The heading is at 15, so text n is at row 15 + n with command 200 + n: text 55 is row 70 with
  // command 255.
  EXPECT_EQ(m[15], "&Texty 200");
  EXPECT_EQ(m[16], "  &Text 1 201");
  EXPECT_EQ(m[70], "  &Text 55 255");
  EXPECT_EQ(m[71], "  &Text 56 256 x");  // beyond the 256 command numbers
  EXPECT_EQ(m.back(), "  &Obsah 188");

  int offered = 0;
  ui.Queue(1);
  ASSERT_TRUE(ChooseAndActivateTask(offered));
  m = Menu();
  EXPECT_EQ(m[2], "  &Další IČO 75");
}

TEST_F(MenuTest, TaskChoiceTakesTheChosenRowsOwnEntry) {
  // Two captions equal in their first 20 characters: the second stays choosable.
  s.entries = {{"DEMO", Cz("Statistický výkaz o cenách A"), true},
               {"DRUHA", Cz("Statistický výkaz o cenách B"), true},
               {"JINA", "Jina", true},
               {"SEK", "Sek", false}};
  int offered = 0;
  ui.Queue(1);  // the second row (0-based pick)
  ASSERT_TRUE(ChooseAndActivateTask(offered));
  EXPECT_EQ(offered, 2);  // JINA is not in the configuration, SEK no primary
  EXPECT_EQ(s.calls[0], "activate DRUHA");
  // The extension and the flag come from the configuration row of the chosen task: "dr" and true
  // for DRUHA.
  EXPECT_EQ(s.calls[1], "fields dr sep");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].caption, Cz("Volba úlohy :"));

  // The current task is preselected next time.
  s.calls.clear();
  ui.Clear();
  ui.Queue(0);
  ASSERT_TRUE(ChooseAndActivateTask(offered));
  // The earlier choice left DRUHA current, and it is row 1 of the list.
  EXPECT_EQ(ui.shown()[0].pick.initial, 1);
  EXPECT_EQ(s.calls[0], "activate DEMO");
}

TEST_F(MenuTest, TaskChoiceComparesNamesWithoutCase) {
  s.entries = {{"demo", "Demo", true}};
  QvoParam->Tasks = {{1, "Demo", "dm", false, 0, ""}};
  int offered = 0;
  ui.Queue(0);
  EXPECT_TRUE(ChooseAndActivateTask(offered));
  EXPECT_EQ(offered, 1);
  // The register's spelling is the one activated, although the configuration writes "Demo".
  EXPECT_EQ(s.calls[0], "activate demo");
}

TEST_F(MenuTest, TaskChoiceFailures) {
  int offered = 0;
  // Cancelled: no message, everything uninstalled.
  ui.Queue(-1);
  EXPECT_FALSE(ChooseAndActivateTask(offered));
  EXPECT_EQ(s.calls, std::vector<std::string>{"uninstall"});
  // No export extension in the configuration.
  QvoParam->Tasks[0].ExportExt.clear();
  s.calls.clear();
  ui.Queue(0);
  EXPECT_FALSE(ChooseAndActivateTask(offered));
  // This refusal is left in ErrorText, unlike the failed activation below, whose text is checked
  // in a dialog.
  EXPECT_EQ(ErrorText, Cz("Zvolená úloha nemá stanovenou příponu pro export dat !"));
  ErrorText.clear();
  // A failing activation shows the data error and raises the stop flag.
  QvoParam->Tasks[0].ExportExt = "dm";
  s.activationFails = true;
  ui.Clear();
  ui.Queue(0);
  EXPECT_FALSE(ChooseAndActivateTask(offered));
  EXPECT_EQ(ui.shown().back().text, Cz("Úloha nejde aktivovat"));
  EXPECT_TRUE(StopFlag);
  // Secondary rows make a task list.
  s.activationFails = false;
  ResetProgramFlags();
  // The row starting with 0 goes between DEMO and DRUHA and so belongs to DEMO; the list expected
  // below ends before DRUHA.
  QvoParam->Tasks.insert(QvoParam->Tasks.begin() + 1, TQvoTaskRow{0, "SEK1", "", false, 0, ""});
  s.calls.clear();
  ui.Queue(0);
  EXPECT_TRUE(ChooseAndActivateTask(offered));
  EXPECT_EQ(s.calls[0], "list DEMO.0 SEK1.0");
  // Nothing offered: the list opens empty and nothing is activated.
  QvoParam->Tasks.clear();
  s.calls.clear();
  ui.Clear();
  // The dialog is accepted rather than cancelled, so the failure must come from the empty list
  // itself.
  ui.Queue(0);
  EXPECT_FALSE(ChooseAndActivateTask(offered));
  EXPECT_EQ(offered, 0);
  EXPECT_TRUE(ui.shown()[0].pick.items.empty());
}

TEST_F(MenuTest, CommandsReachTheirPorts) {
  struct Case {
    int command;
    // Answers queued for the dialogs the command opens; left empty for commands that run without a
    // task choice.
    std::vector<int> picks;
    std::string call;  // the last call made
  };
  // For 196 the whole name "_KONTROLA12" is passed as the title, while the program is KONTROLA and
  // the type 2.
  const Case cases[] = {
      {67, {0}, "backup"},   {74, {0}, "restore"},  {75, {}, "another"},      {76, {}, "proxy"},
      {77, {}, "email"},     {185, {0}, "import"},   {186, {0}, "manager"},     {189, {0}, "new"},
      {199, {0}, "editor"},  {196, {0}, "check _KONTROLA12 /u/demo.tlb 2 KONTROLA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    s.calls.clear();
    s.messages.clear();
    for (int p : c.picks) ui.Queue(p);
    // Starts as true so that the check below proves the command itself writes false.
    bool close = true;
    ExecuteMenuCommand(c.command, close);
    EXPECT_FALSE(close);
    ASSERT_FALSE(s.calls.empty());
    // Only the last call is compared, because a task activation may be logged ahead of it.
    EXPECT_EQ(s.calls.back(), c.call);
    ASSERT_FALSE(s.messages.empty());
    EXPECT_EQ(s.messages[0], WM_MAIN_HIDE_MESSAGE);
  }
  // Konec writes the state file and closes.
  bool close = false;
  ExecuteMenuCommand(197, close);
  EXPECT_TRUE(close);
  EXPECT_TRUE(platform::FileExists(dir / "QVO.PCF"));
  // 190 shows the authority's message again; 193 and unknown numbers do nothing.
  SetAuthorityMessageHidden(true);
  s.messages.clear();
  ExecuteMenuCommand(190, close);
  EXPECT_FALSE(AuthorityMessageHidden());
  EXPECT_EQ(s.messages, (std::vector<int>{WM_MAIN_HIDE_MESSAGE, WM_MAIN_HIDE_MESSAGE, WM_MAIN_SHOW_MESSAGE}));
  s.calls.clear();
  ExecuteMenuCommand(193, close);
  ExecuteMenuCommand(7, close);
  EXPECT_TRUE(s.calls.empty());
  // 192 is never posted: an internal error.
  ui.Queue(ui::Button::Cancel);
  EXPECT_THROW(ExecuteMenuCommand(192, close), EInternalError);
}

// Takes away the check program first and the live records second, so each refusal is reached
// alone. Both are shown in a dialog and leave ErrorText empty.
TEST_F(MenuTest, CheckCommandRefusals) {
  TaskServices().CheckProgramName = [] { return std::string(); };
  ui.Queue(0);
  bool close = false;
  ExecuteMenuCommand(196, close);
  EXPECT_EQ(ui.shown().back().text, Cz("Není zadán program kontrol !"));
  TaskServices().CheckProgramName = [] { return std::string("K"); };
  TaskServices().LiveRecordCount = [] { return 0L; };
  ui.Queue(0);
  ExecuteMenuCommand(196, close);
  EXPECT_EQ(ui.shown().back().text, Cz("Akci nelze provést, neboť nebyl založen žádný výkaz ! Výkazy lze "
                                       "zakládat funkcí 'Správa výkazů'."));
  EXPECT_EQ(ErrorText, "");
}

TEST_F(MenuTest, TaskLabelAroundCommands) {
  std::vector<std::string> labels;
  // Replaces the recording Send with one that refers to the local list, so it must not be called
  // once the test body has ended.
  MainWindowPort().Send = [&](int m, int, int, const std::string& text) {
    if (m == WM_MAIN_TASK_LABEL) labels.push_back(text);
  };
  ui.Queue(0);
  bool close = false;
  HandleMenuCommand(186, close);
  // The label is emptied first and gets the ready text only after the command, by which time a
  // task has been chosen.
  EXPECT_EQ(labels, (std::vector<std::string>{"", Cz("  Úloha připravena k práci  ")}));
}

TEST_F(MenuTest, TextyFilesAreConfinedToTheUserFolder) {
  WriteWholeFile(dir / "info.txt", "text");
  // A plain name inside the user folder whose target lies outside it, so looking at the name alone
  // would not be enough to refuse it.
  ASSERT_EQ(::symlink("/etc/passwd", (dir / "link.txt").c_str()), 0);
  std::string path;
  EXPECT_TRUE(TextFileNameAllowed("info.txt", path));
  EXPECT_EQ(path, dir / "info.txt");
  // A folder below the user folder, named either way, as the configuration
  // names a text beside the user folder's own files.
  std::filesystem::create_directory(dir / "texty");
  WriteWholeFile(dir / "texty/Pokyny.txt", "text");
  // Letter case and the kind of slash do not matter, and neither does existence: "a/b.txt" is
  // allowed though there is no such file.
  for (const char* below : {"texty/pokyny.txt", "texty\\Pokyny.txt", "a/b.txt"}) {
    SCOPED_TRACE(below);
    EXPECT_TRUE(TextFileNameAllowed(below, path)) << Cp1250ToUtf8(ErrorText);
  }
  EXPECT_TRUE(TextFileNameAllowed("texty\\pokyny.txt", path));
  // The path returned has the spelling found on disk and forward slashes, not the spelling asked
  // for.
  EXPECT_EQ(path, dir / "texty/Pokyny.txt");
  ASSERT_EQ(::symlink("/etc", (dir / "etc").c_str()), 0);
  // Covers climbing out directly and through a subfolder, an absolute path, a linked folder, a
  // missing file name, the parent folder, a drive prefix, a linked file and an empty name.
  for (const char* bad : {"../x.txt", "/etc/passwd", "texty/../../x.txt", "etc/passwd", "texty/", "..", "C:x.txt",
                          "link.txt", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TextFileNameAllowed(bad, path));
    EXPECT_NE(ErrorText, "");
    // Cleared after each name so that the next refusal has to set a text of its own.
    ErrorText.clear();
  }
  // Shown through the viewer port with the history list updated.
  TMruList list;
  // The global status points at a local list here, so the pointer is set back to null before the
  // list goes out of scope.
  StatusData.mruLists[3] = &list;
  std::string viewed;
  MainWindowPort().ShowTextViewer = [&](const std::string& file, const std::string& caption) {
    viewed = file + "|" + caption;
  };
  QvoParam->MenuTexts = {{"info.txt", "Info"}, {"link.txt", "Odkaz"}};
  // Texts are numbered from 1, so this is the first row of MenuTexts; 3 below lies past the two
  // rows.
  ShowMenuTextFile(1);
  EXPECT_EQ(viewed, dir / "info.txt|Info");
  EXPECT_EQ(list.items[1].name, dir / "info.txt");
  viewed.clear();
  ShowMenuTextFile(2);
  ShowMenuTextFile(3);
  EXPECT_EQ(viewed, "");
  // The two calls that show nothing raise one dialog between them.
  EXPECT_EQ(ui.shown().size(), 1u);
  StatusData.mruLists[3] = nullptr;
}

// Every menu path the README gives ("Výkazy / Pořízení dat") is a path of the
// menu the demo shows: no respondents, the demo's one text.
TEST_F(MenuTest, TheReadmesMenuPathsAreInTheMenu) {
  QvoParam->MenuTexts = {{"info.txt", Cz("Informace k demu")}};
  TMenuModel m;
  PopulateMainMenu(m);
  // Drops the accelerator marks and converts to UTF-8, since the README writes the captions
  // plainly.
  auto caption = [](const TMenuItem& i) {
    std::string c = Cp1250ToUtf8(i.caption);
    c.erase(std::remove(c.begin(), c.end(), '&'), c.end());
    return c;
  };
  const std::string readme = qvo::testkit::ReadWholeFile(QVO_SOURCE_DIR "/README.md");
  // Matches a quoted text with exactly one slash, set off by spaces; the groups are the heading
  // and the item. Paths of three levels do not match.
  const std::regex path("\"([^\"/]+) / ([^\"/]+)\"");
  int paths = 0;
  // The iterator refers to both the text and the pattern, so they have to be named objects that
  // outlive the loop.
  for (std::sregex_iterator it(readme.begin(), readme.end(), path), end; it != end; ++it, ++paths) {
    const std::string top = (*it)[1], item = (*it)[2];
    bool found = false;
    for (const auto& t : m.top)
      if (caption(t) == top)
        for (const auto& i : t.items) found = found || caption(i) == item;
    EXPECT_TRUE(found) << top << " / " << item;
  }
  // Without a minimum the test would pass with nothing checked if the README's way of quoting
  // paths changed.
  EXPECT_GE(paths, 8);
}

TEST(TextPrint, SelectionLinesKeepTheirColumns) {
  const std::vector<std::string> lines = {"abcdef", "ghij", "klmnop"};
  EXPECT_EQ(LinesToPrint(lines, false, 0, 0, 0, 0), lines);
  // Positions are line and column from 0, the end column excluded. Starting at column 2 turns
  // "abcdef" into two blanks and "cdef"; ending at column 3 cuts "klmnop" to "klm".
  EXPECT_EQ(LinesToPrint(lines, true, 0, 2, 2, 3), (std::vector<std::string>{"  cdef", "ghij", "klm"}));
  // With start and end on the same line both rules apply to it: "ghij" from 1 to 3 gives one blank
  // and "hi".
  EXPECT_EQ(LinesToPrint(lines, true, 1, 1, 1, 3), (std::vector<std::string>{" hi"}));
}

}  // namespace
