#include "shell/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/failure.h"
#include "common/statusfile.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/textname.h"
#include "shell/menu.h"
#include "shell/qvoparam.h"
#include "shell/taskwiring.h"
#include "tasks/statrecords.h"
#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

TEST(UserCheck, UserFileIsDeletedAndOneThatCannotGoFailsTheCheck) {
  ResetFailureState();
  TempDir dir;
  ProgramFolder = dir.path();
  UserFullRights = false;
  EXPECT_TRUE(LoginUser());
  EXPECT_TRUE(UserFullRights);
  EXPECT_EQ(CurrentUserName, "SUPERVISOR");

  WriteWholeFile(dir / "tosk.sec", "users");  // found whatever its case
  EXPECT_TRUE(LoginUser());
  EXPECT_FALSE(std::filesystem::exists(dir / "tosk.sec"));

  // A read-only user file is not deleted: the check fails.
  WriteWholeFile(dir / "TOSK.SEC", "users");
  ASSERT_EQ(::chmod((dir / "TOSK.SEC").c_str(), 0444), 0);
  EXPECT_FALSE(LoginUser());
  EXPECT_EQ(ShownText(ErrorText), Cz("Soubor nelze smazat. (") + dir.path() + "TOSK.SEC)");
  EXPECT_TRUE(std::filesystem::exists(dir / "TOSK.SEC"));
  ::unlink((dir / "TOSK.SEC").c_str());
  ErrorText.clear();

  ASSERT_EQ(::mkdir((dir / "TOSK.SEC").c_str(), 0700), 0);
  WriteWholeFile(dir / "TOSK.SEC/x", "x");
  EXPECT_FALSE(LoginUser());
  EXPECT_EQ(ShownText(ErrorText), Cz("Soubor nelze smazat. (") + dir.path() + "TOSK.SEC)");
  ResetFailureState();
}

// A deep user folder seeds the list whole, as far as the list holds a name.
TEST(FileLists, PatternIsKeptWhole) {
  TMruList* list = nullptr;
  AllocFileList(list, std::string(200, 'a'));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->current(), std::string(200, 'a'));
  EXPECT_EQ(list->items[1].name, "");
  FreeFileList(list);
  EXPECT_EQ(list, nullptr);
}

TEST(RespondentLookup, FindsTheConfiguredRespondentByItsIco) {
  FreeProgramParams();
  std::string code4 = "x", text = "y";
  EXPECT_FALSE(LookUpRespondent("12345678", code4, text));
  CreateProgramParams();
  AddRespondent("12345678", "demo", "dm", "", "", "", "");
  ConnectTaskLayer();
  ASSERT_TRUE(RespondentLookup);
  EXPECT_TRUE(RespondentLookup("12345678", code4, text));
  EXPECT_EQ(code4, "");
  EXPECT_EQ(text, "");
  EXPECT_FALSE(RespondentLookup("87654321", code4, text));
  RespondentLookup = nullptr;
  FreeProgramParams();
}

// The file lists are made before the engine and the task register, the
// status file is read after them: a start that stopped in between has
// nothing of the user's state to write, and leaves the user's file (or its
// absence) as it was. Once this run has read the file, or found none, the
// end writes it.
TEST(StatusFileAtTheEnd, WrittenOnlyOnceThisRunHasReadIt) {
  struct Case {
    const char* name;
    bool earlierFile;  // a run before this one left a file
    bool read;         // this run got as far as reading it
    const char* failure;
  };
  for (const Case& c : {Case{"start stopped, file kept", true, false, "Rejstřík úloh nelze vytvořit."},
                        Case{"start stopped, no file", false, false, "Rejstřík úloh nelze vytvořit."},
                        Case{"read and written back", true, true, ""},
                        Case{"none found, one written", false, true, ""}}) {
    SCOPED_TRACE(c.name);
    ResetFailureState();
    ResetStatusData();
    TempDir dir;
    UserFolder = dir.path();
    ProgramFolder = dir.path();
    ui::ScriptedUi ui;
    std::string before;
    if (c.earlierFile) {
      // The earlier run hid the authority's message.
      SetAuthorityMessageHidden(true);
      for (auto& l : StatusData.mruLists) AllocFileList(l, UserFolder + "*.*");
      SaveLoadStatusFile(true);
      ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
      for (auto& l : StatusData.mruLists) FreeFileList(l);
      before = ReadWholeFile(StatusFilePath());
      ASSERT_FALSE(before.empty());
      ResetStatusData();
    }
    // This run: the lists exist with their defaults.
    for (auto& l : StatusData.mruLists) AllocFileList(l, UserFolder + "*.*");
    if (c.read) {
      SaveLoadStatusFile(false);
      ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
      StatusFileRead = true;
    }
    if (*c.failure) {
      SetErrorText(Cz(c.failure));
      ui.Queue(ui::Button::Ok);
    }
    ShutdownApplication();
    EXPECT_FALSE(StatusFileRead);
    const bool exists = std::filesystem::exists(platform::PathToOs(dir.path() + "tosk.pcw"));
    if (c.earlierFile) {
      ASSERT_TRUE(exists);
      EXPECT_TRUE(ReadWholeFile(StatusFilePath()) == before) << "the earlier run's state was replaced";
    } else {
      EXPECT_EQ(exists, c.read);
    }
    if (*c.failure) {
      ASSERT_EQ(ui.MessageTexts().size(), 1u);
      EXPECT_EQ(ui.MessageTexts()[0], c.failure);
    } else {
      EXPECT_TRUE(ui.MessageTexts().empty());
    }
    ResetStatusData();
    ResetFailureState();
  }
}
