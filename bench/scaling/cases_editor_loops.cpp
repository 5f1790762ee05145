// The editor's and the statement windows' loops over a task of many
// statements or a record of many fields: the record overview, the move to
// the next statement (F12), the statement manager's selection, new
// statements for many respondents, and the worksheet script of the XLS
// export over a large section.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/scaling/scaling.h"
#include "common/chars.h"
#include "common/failure.h"
#include "common/protokol.h"
#include "db/recordlayer.h"
#include "editor/editorcommands.h"
#include "editor/overview.h"
#include "editor/overview_walk.h"
#include "editor/panelkeys.h"
#include "editor/statmanager.h"
#include "editor/xlsexchange.h"
#include "exchange/identindex.h"
#include "exchange/newstatements.h"
#include "platform/scripted_ui.h"
#include "gui/editor_keys.h"
#include "gui/navigators.h"
#include "shell/qvoparam.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"

// After the project's headers: Qt's own defines a word one of them uses.
#include <QCoreApplication>

namespace qvo::scaling {
namespace {

long sink = 0;

// The record overview of a record of N fields (numbers and texts, every
// fifth filled), written into a file.
const Register overview(
    "loop.record_overview", 50,
    [](int64_t n) {
      testkit::CheckTask::Deactivate();
      ClearErrors();
      const std::string folder = Folder("loop.record_overview");
      testkit::CheckTask task;
      task.name = "prehled";
      task.fields = {{"ICO", 'C', 8}};
      std::vector<std::pair<std::string, std::string>> values = {{"ICO", "00000003"}};
      for (int64_t i = 1; i <= n; ++i) {
        const std::string name = "P" + std::to_string(i);
        task.fields.push_back({name, i % 2 ? 'I' : 'C', i % 2 ? 4 : 12});
        if (i % 5 == 0) values.push_back({name, i % 2 ? std::to_string(i) : "text " + std::to_string(i)});
      }
      task.module.keys.push_back({"ICO", 8, 0});
      task.Write(folder);
      if (!task.Activate(folder)) Fail("loop.record_overview", "activation");
      UserFolder = folder;
      if (!testkit::CheckTask::Add(CurrentTask->Complex.get(), values) ||
          !testkit::CheckTask::Commit(CurrentTask->Complex.get()))
        Fail("loop.record_overview", "add");
      GotoRec(CurrentTask->Complex.get(), 1);
      editor::SetTaskOverviewOptions(*CurrentTask, editor::OverviewOptions{});
      const std::string path = folder + "prehled.txt";
      return Work{{}, [path, n] {
                    ClearErrors();
                    TProtokol p;
                    SetProtokolFile(p, path, false);
                    bool abort = false;
                    OpenProtokol(p, false, &abort);
                    editor::WriteRecordOverview(p);
                    CloseProtokol(p);
                    const std::string text = testkit::ReadWholeFile(path);
                    const std::string last = "P" + std::to_string(n);
                    if (!ErrorText.empty() || text.find(last) == std::string::npos)
                      Fail("loop.record_overview", "no line of " + last);
                    sink += long(text.size());
                  }};
    },
    8000);  // a record of at most 64 KB

// The statement manager over N statements: everything selected, then the
// statements of the shown respondent added again (no duplicates). The task's
// size is bounded and a selection is quick: each run selects 24 times, and N
// starts at the largest size the bound allows (102,400 statements at 16N,
// where the index and the selection outgrow the cache).
const Register manager(
    "loop.statement_manager_select", 6400,
    [](int64_t n) {
      TaskWith("loop.statement_manager_select", n);
      if (!QvoParam) QvoParam = std::make_unique<TQvoParam>();
      auto m = std::make_shared<TStatementManager>();
      if (!m->Index()) Fail("loop.statement_manager_select", "index");
      return Work{{},
                  [m, n] {
                    for (int r = 0; r < 24; ++r) {
                      m->RemoveAll();
                      m->SelectAll();
                      m->SelectByComponent(1);
                      if (int64_t(m->SelectedKeys.size()) != n)
                        Fail("loop.statement_manager_select", "selected " + std::to_string(m->SelectedKeys.size()));
                    }
                    sink += long(m->SelectedKeys.size());
                  }};
    },
    200000);

// The statement manager deleting everything it selected in a task of N
// statements, the selection made in the period-first order while the index
// walks the respondent-first one.
const Register managerDelete(
    "loop.statement_manager_delete", 50,
    [](int64_t n) {
      auto m = std::make_shared<std::unique_ptr<TStatementManager>>();
      return Work{[m, n] {
                    m->reset();
                    TaskWith("loop.statement_manager_delete", n);
                    if (!QvoParam) QvoParam = std::make_unique<TQvoParam>();
                    *m = std::make_unique<TStatementManager>();
                    TDataINavigSupp* index = (*m)->Index();
                    if (!index || index->Count != 2) Fail("loop.statement_manager_delete", "index");
                    for (const auto& order : {std::pair{2, 1}, std::pair{1, 2}}) {
                      index->Order[1] = order.first;
                      index->Order[2] = order.second;
                      (*m)->NavigatorRequest(6);
                      if (order.first == 2) (*m)->SelectAll();
                    }
                    if (int64_t((*m)->SelectedKeys.size()) != n) Fail("loop.statement_manager_delete", "selected");
                    if (auto* ui = dynamic_cast<ui::ScriptedUi*>(&ui::Ui())) ui->Queue(ui::YesNoAnswer::Yes);
                  },
                  [m, n] {
                    (*m)->DeleteSelected();
                    if (!(*m)->SelectedKeys.empty() || LiveRecCount(CurrentTask->Complex.get()) != 0)
                      Fail("loop.statement_manager_delete", "left " + std::to_string((*m)->SelectedKeys.size()));
                    sink += n;
                  }};
    },
    100000);

// New statements for N respondents, one period each, in a task of N
// statements already.
const Register newStatements(
    "loop.new_statements", 50,
    [](int64_t n) {
      auto s = std::make_shared<std::unique_ptr<TDataINavigSupp>>();
      return Work{[s, n] {
                    s->reset();
                    TaskWith("loop.new_statements", n);
                    *s = std::make_unique<TDataINavigSupp>();
                  },
                  [s, n] {
                    TPeriodLists periods;
                    for (int64_t i = 0; i < n; ++i)
                      if (!CreateStatements(**s, {Ico(100000 + i), "1201"}, 0, periods))
                        Fail("loop.new_statements", "create");
                    if (RecCount(CurrentTask->Complex.get()) != 2 * n)
                      Fail("loop.new_statements", "records " + std::to_string(RecCount(CurrentTask->Complex.get())));
                    sink += n;
                  }};
    },
    100000);

// The statement fixture of the editor's tests, set up outside a test, with
// the window's identifier navigator over the editor's statement index.
class Editor : public editortest::EditorTest {
 public:
  void TestBody() override {}
  void Build(int64_t n) {
    SetUp();
    Install(Task("vyk", "vyk.v01"));
    TDataComplex* c = Complex();
    for (int64_t i = 0; i < n; ++i)
      if (!testkit::AddStatement(c, Ico(i), "1203")) Fail("loop.editor_next_statement", "add");
    if (!testkit::CheckTask::Commit(c)) Fail("loop.editor_next_statement", "commit");
    GotoRec(c, 1);
    OpenDataEditor(nullptr, false);
    if (!DataEditor() || !DataEditor()->Navigator) Fail("loop.editor_next_statement", "the editor did not open");
    EnsureApplication();
    navigator = std::make_unique<qt::TDataEditINavig>(nullptr, DataEditor()->Navigator.get());
  }
  void Close() {
    navigator.reset();
    CloseDataEditor();
    TearDown();
  }
  std::unique_ptr<qt::TDataEditINavig> navigator;
};

// F12 from the first statement to the last of a task of N statements, each
// move told to the navigator as the editor window tells it (its lists
// refilled where the index gave them anew, the shown values selected).
const Register nextStatement(
    "loop.editor_next_statement", 50,
    [](int64_t n) {
      static Editor* editor = nullptr;
      if (editor) {
        editor->Close();
        delete editor;
      }
      editor = new Editor;
      editor->Build(n);
      // The record actions the panel runs for Ctrl+F11 and F12, and the
      // notice it then gives the header's navigator.
      auto action = [](int command) {
        TRecordAction a;
        const int recordAction = editor::RecordActionFor(command, 0);
        a.Action = recordAction;
        DataEditor()->RecordAction(a);
        qt::EditorMessageEvent notice(qt::WM_EDIT_NOTIFY, 1u | uint32_t(recordAction) << 16, a.Refusal);
        QCoreApplication::sendEvent(editor->navigator.get(), &notice);
      };
      return Work{[action] { action(kCmdFirstRecord); },
                  [action, n] {
                    std::set<int32_t> seen;
                    for (int64_t i = 0; i < n; ++i) {
                      seen.insert(CurrentTask->Complex->RecNo);
                      action(kCmdNextRecord);
                    }
                    if (int64_t(seen.size()) != n) Fail("loop.editor_next_statement", "visited " + std::to_string(seen.size()));
                    sink += long(seen.size());
                  }};
    },
    100000);

// The worksheet script the XLS export writes for a section of N rows of
// four cells, carried out into a workbook and saved.
const Register xlsScript(
    "loop.xls_export_section", 50,
    [](int64_t n) {
      const std::string folder = Folder("loop.xls_export_section");
      std::string script = "VolSlpVlevo=1\r\nVolRadNahore=2\r\nSheetNew=\"Oddil 1\"\r\n";
      for (int64_t r = 0; r < n; ++r)
        for (int c = 0; c < 4; ++c) {
          script += "CellGet=" + std::to_string(c) + "," + std::to_string(r) + "\r\n";
          script += c ? "CellText=\"" + std::to_string(r * 4 + c) + "\"\r\nCellHorzTextAlign=haCENTER\r\n"
                      : "CellText=\"radek " + std::to_string(r) + "\"\r\nCellEdge=eLeft,lsThin\r\n";
          script += "CellFree=\r\n";
        }
      script += "SheetColSize=1,40.000\r\nSheetColEnd=\r\n";
      const std::string path = folder + "skript.txt";
      testkit::WriteWholeFile(path, script);
      return Work{{}, [folder, path, n] {
                    ClearErrors();
                    TXlsExportState state;
                    if (!RunXlsScript(state, path, folder + "vykaz.XLS", false) || !state.Book)
                      Fail("loop.xls_export_section", "script");
                    std::string error;
                    if (!SaveXlsBook(*state.Book, folder + "vykaz.xlsx", error)) Fail("loop.xls_export_section", error);
                    sink += long(state.Book->Sheets.size() + n);
                  }};
    },
    60000);

}  // namespace
}  // namespace qvo::scaling
