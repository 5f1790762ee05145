#include "shell/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/failure.h"
#include "shell/qvoparam.h"
#include "shell/taskwiring.h"
#include "tasks/statrecords.h"
#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;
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
  EXPECT_EQ(ErrorText, Cz("Soubor nelze smazat. (") + dir.path() + "TOSK.SEC)");
  EXPECT_TRUE(std::filesystem::exists(dir / "TOSK.SEC"));
  ::unlink((dir / "TOSK.SEC").c_str());
  ErrorText.clear();

  ASSERT_EQ(::mkdir((dir / "TOSK.SEC").c_str(), 0700), 0);
  WriteWholeFile(dir / "TOSK.SEC/x", "x");
  EXPECT_FALSE(LoginUser());
  EXPECT_EQ(ErrorText, Cz("Soubor nelze smazat. (") + dir.path() + "TOSK.SEC)");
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
