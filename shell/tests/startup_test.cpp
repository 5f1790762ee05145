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

  ASSERT_EQ(::mkdir((dir / "TOSK.SEC").c_str(), 0700), 0);
  WriteWholeFile(dir / "TOSK.SEC/x", "x");
  EXPECT_FALSE(LoginUser());
  EXPECT_EQ(ErrorText, Cz("Soubor nelze smazat. (") + dir.path() + "TOSK.SEC)");
  ResetFailureState();
}

TEST(FileLists, PatternIsCutTo80) {
  TMruList* list = nullptr;
  AllocFileList(list, std::string(100, 'a'));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->current(), std::string(80, 'a'));
  EXPECT_EQ(list->items[1].name, "");
  FreeFileList(list);
  EXPECT_EQ(list, nullptr);
}

TEST(MainWindowPlace, KeptOnTheScreenAtCreation) {
  struct Case {
    int l, t, w, h, sw, sh;
    int el, et, ew, eh;
  } cases[] = {
      {10, 10, 640, 480, 1024, 768, 10, 10, 640, 480},   // fits
      {600, 400, 640, 480, 1024, 768, 384, 288, 640, 480},  // moved back
      {50, 60, 1200, 900, 1024, 768, 0, 0, 1024, 768},    // larger: origin and shrunk
  };
  for (const auto& c : cases) {
    int l = c.l, t = c.t, w = c.w, h = c.h;
    ClampMainWindow(l, t, w, h, c.sw, c.sh);
    EXPECT_EQ(std::vector<int>({l, t, w, h}), std::vector<int>({c.el, c.et, c.ew, c.eh}));
  }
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
