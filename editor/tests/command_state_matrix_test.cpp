// The editor's commands on task data over every state of the task's files
// (see exchange/tests/command_state_matrix.h): the rebuild of all indexes
// with the choice of the order (Alt+U), and the statement manager's
// deletion of the selected statements. Each is done as it says, or refused
// with a text leaving every byte.
#include <gtest/gtest.h>

#include "editor/keysearch.h"
#include "editor/statmanager.h"
#include "exchange/identindex.h"
#include "exchange/tests/command_state_matrix.h"

namespace qvo {
namespace {

class EditorCommandStateMatrix : public testfix::CommandStateMatrix {};

TEST_F(EditorCommandStateMatrix, EveryCommandIsDoneOrRefusedLeavingEveryByte) {
  const std::vector<TCommand> commands = {
      // Alt+U: every index built anew, and the order it had chosen again.
      {"index rebuild", false, [] {},
       [&] {
         ui.Queue(1);  // the line of index 1
         RebuildIndexes(CurrentTask, true);
         return ui.MessageTexts().empty() && DataErrorText.empty() && ErrorText.empty() &&
                CurrentTask->Complex->KeyNo == 1;
       },
       Effect::Reads},
      // "zrušit" over one selected statement of a statement set: gone from
      // every task of the set.
      {"manager delete", true,
       [&] {
         // The statement is whole: a record in each task of the set.
         SetCurrentTask(ActiveTask(2));
         ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", "00000002"}, {"OBDOBI", "1203"}}));
         ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
         SetCurrentTask(ActiveTask(1));
         // The check programs the tasks name, whose delete functions the
         // deletion asks.
         for (testkit::CheckTask* t : {&primary, &other}) {
           t->program = testfix::ErroneousIcoProgram(*t);
           t->Write(work);
         }
       },
       [&] {
         TStatementManager m;
         if (!m.Index()) return false;
         for (const std::string& key : testfix::StatementKeys(*m.Index()))
           if (key.find("00000002") != std::string::npos) {
             m.SelectedKeys.push_back(key);
             m.SelectedLines.push_back(key);
           }
         if (m.SelectedKeys.size() != 1) return false;
         ui.Queue(ui::YesNoAnswer::Yes);
         ui.Queue(ui::Button::Ok);
         m.DeleteSelected();
         const std::vector<std::string> said = ui.MessageTexts();
         return said.size() == 1 && said.back() == "Bylo zrušeno 1 výkazů !";
       },
       Effect::Removes},
  };
  RunMatrix(commands);
}

}  // namespace
}  // namespace qvo
