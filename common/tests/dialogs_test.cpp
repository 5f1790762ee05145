/*
 * Runs the dialog functions against a ScriptedUi that plays the user. Answers are queued before
 * the call that uses them, and a question with no answer left counts as cancelled. The requests
 * are then read from shown() in the order they were made, and the state of progress and info boxes
 * from boxes() by their id.
 */
#include "common/dialogs.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

using namespace qvo;

TEST(Dialogs, LongInputSplitsThePromptAtCarriageReturns) {
  ui::ScriptedUi ui;
  ui.Queue(std::optional<std::string>("abcdefgh"));
  std::string answer = "start";
  EXPECT_TRUE(AskLongInput("Cap", "a\r\nb", 20, 5, answer));
  EXPECT_EQ(answer, "abcde");  // cut to the capacity
  ASSERT_EQ(ui.shown().size(), 1u);
  // The split is at the carriage return alone, so the line feed stays at the head of the second
  // piece.
  EXPECT_EQ(ui.shown()[0].input.questionLines, (std::vector<std::string>{"a", "\nb"}));
  EXPECT_EQ(ui.shown()[0].input.initial, "start");
  EXPECT_FALSE(AskLongInput("Cap", "x", 20, 5, answer));  // cancelled
  EXPECT_EQ(answer, "abcde");
}

TEST(Dialogs, PickListIndexesAreOneBased) {
  ui::ScriptedUi ui;
  uint16_t index = 0;
  // The answer counts from 0 and index from 1: answer 2 becomes 3, and in the next call index 3 is
  // preselected as 2. Cancelling leaves index as it was. A last argument of 0 gives no help
  // button, 7 gives one.
  ui.Queue(2);
  EXPECT_EQ(PickFromList("P", index, {"a", "b", "c"}, 0), ui::Button::Ok);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(ui.shown()[0].pick.initial, -1);  // index 0: no selection
  EXPECT_FALSE(ui.shown()[0].pick.helpButton);
  ui.Queue(-1);
  EXPECT_EQ(PickFromList("P", index, {"a", "b", "c"}, 7), ui::Button::Cancel);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(ui.shown()[1].pick.initial, 2);
  EXPECT_TRUE(ui.shown()[1].pick.helpButton);

  std::vector<std::string> status{"s1", "s2"};
  ui.Queue(0);
  EXPECT_TRUE(PickFromCollection(index, &status, {"x", "y"}, 0, "C"));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ui.shown()[2].pick.hints, status);
  EXPECT_TRUE(ui.shown()[2].pick.helpButton);

  // The result is true for the first choice only. False may mean the second choice or a cancel,
  // and only cancelled tells them apart.
  bool flag = true, cancelled = false;
  ui.Queue(0);
  EXPECT_TRUE(PickOneOfTwo("T", "first", "second", flag, cancelled));
  EXPECT_FALSE(flag);
  ui.Queue(1);
  EXPECT_FALSE(PickOneOfTwo("T", "first", "second", flag, cancelled));
  EXPECT_FALSE(cancelled);
  ui.Queue(-1);
  EXPECT_FALSE(PickOneOfTwo("T", "first", "second", flag, cancelled));
  EXPECT_TRUE(cancelled);
}

TEST(Dialogs, PasswordAndFolder) {
  ui::ScriptedUi ui;
  std::string pwd = "old";
  ui.Queue(std::optional<std::string>("secret12"));
  // The box itself allows up to 8 characters; the cut to 6 comes afterwards.
  AskPassword(pwd, 6);
  EXPECT_EQ(pwd, "secret");
  EXPECT_EQ(ui.shown()[0].password.minLength, 4);
  EXPECT_EQ(ui.shown()[0].password.maxLength, 8);
  // A cancelled password is emptied, while a cancelled folder below keeps its old value.
  ui.Queue(std::optional<std::string>());
  AskPassword(pwd, 6);
  EXPECT_EQ(pwd, "");

  std::string folder = "/data/Ulohy/";
  bool cancelled = false;
  ui.Queue(std::optional<std::string>("/data/Jine/"));
  ChooseDirectory(folder, 255, true, cancelled);
  // The slash at the end is removed both from the folder offered and from the one chosen.
  EXPECT_EQ(ui.shown()[2].directory.folder, "/data/Ulohy");
  EXPECT_TRUE(ui.shown()[2].directory.readOnlyEntry);
  EXPECT_EQ(folder, "/data/Jine");
  EXPECT_FALSE(cancelled);
  ChooseDirectory(folder, 255, false, cancelled);  // no answer: cancelled
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(folder, "/data/Jine");
}

TEST(Dialogs, MeterBoxStopsUpdatingOnceItClosedItself) {
  ui::ScriptedUi ui;
  TBoxHandlePtr h;
  OpenMeterBox(h, true);
  ASSERT_TRUE(h);
  // The id is kept apart because closing the box clears the handle.
  int id = h->box;
  EXPECT_TRUE(ui.boxes().at(id).request.abortButton);
  SetMeterBox(h, 42, "Reindexace", "Hotovo ");
  EXPECT_EQ(ui.boxes().at(id).percent, 42);
  EXPECT_EQ(ui.boxes().at(id).label, "Hotovo 42%");
  EXPECT_EQ(ui.boxes().at(id).request.caption, "Reindexace");
  ui.CloseBoxByUser(id);  // "Přerušit"
  // A box closed by the user leaves the handle set and marked as closed, so later updates must
  // check for that and do nothing.
  EXPECT_TRUE(h->closed());
  SetMeterBox(h, 50, "", "");
  EXPECT_EQ(ui.boxes().at(id).percent, 42);
  CloseMeterBox(h);
  EXPECT_FALSE(h);
  CloseMeterBox(h);  // nil: nothing
}

TEST(Dialogs, InfoBoxActionPressedAfterTheBoxClosedItself) {
  ui::ScriptedUi ui;
  TBoxHandlePtr none;
  EXPECT_FALSE(InfoBoxActionPressed(none));
  TBoxHandlePtr h;
  OpenInfoBox(h, "", Cz("Probíhá tisk"), "12345678901234567890");
  int id = h->box;
  // The caption of 20 characters is cut to 16.
  EXPECT_EQ(ui.boxes().at(id).request.actionCaption, "1234567890123456");
  EXPECT_FALSE(InfoBoxActionPressed(h));
  ui.PressBoxAction(id);
  EXPECT_TRUE(InfoBoxActionPressed(h));

  TBoxHandlePtr h2;
  OpenInfoBox(h2, "C", "m", "Akce");
  ui.CloseBoxByUser(h2->box);  // the window is gone
  // A closed window counts as a pressed action, so code that waits for the press also ends when
  // the box is gone.
  EXPECT_TRUE(InfoBoxActionPressed(h2));
  SetInfoBoxText(h2, "later");
  EXPECT_EQ(ui.boxes().at(h2->box).label, "m");
  CloseInfoBox(h2);
  CloseInfoBox(h);
  EXPECT_FALSE(h);
}

// A folder whose path passes what the setting can hold is refused with a
// box naming it, not cut into the name of a folder that does not exist.
TEST(Dialogs, AFolderTooLongForItsSettingIsRefused) {
  ui::ScriptedUi ui;
  std::string deep = Cz("/home/jana/Účetní data");
  // Numbered folders are added until the path has at least 300 bytes, past the limit of 255.
  for (int n = 1; deep.size() < 300; ++n) deep += Cz("/dlouhá složka ") + std::to_string(n);
  std::string folder = "/data/Ulohy";
  bool cancelled = false;
  ui.Queue(std::optional<std::string>(deep + "/"));
  ChooseDirectory(folder, 255, false, cancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(folder, "/data/Ulohy");
  ASSERT_EQ(ui.shown().size(), 2u);
  // The path alone is longer than the message may be, yet both the start of the path and the
  // closing advice must be there: the path has to be shortened to fit.
  const std::string box = ui.shown()[1].text;
  EXPECT_EQ(ui.shown()[1].kind, ui::Shown::Message);
  EXPECT_LE(box.size(), 255u);
  EXPECT_TRUE(box.starts_with(Cz("Cesta ke složce /home/"))) << Cp1250ToUtf8(box);
  EXPECT_TRUE(box.ends_with(Cz(" je delší než 255 bajtů a nelze ji uložit. Zvolte složku s kratší cestou.")))
      << Cp1250ToUtf8(box);
  // One that fits is taken as it is.
  cancelled = false;
  // Exactly 255 bytes is the longest path accepted.
  ui.Queue(std::optional<std::string>(deep.substr(0, 255)));
  ChooseDirectory(folder, 255, false, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(folder, deep.substr(0, 255));
}
