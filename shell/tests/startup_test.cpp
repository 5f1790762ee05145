#include "shell/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/failure.h"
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
