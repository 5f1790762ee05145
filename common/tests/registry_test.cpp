#include "common/registry.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {
const char kKey[] = "SOFTWARE\\Valcor Software s.r.o.\\Qvo32";
}

// Where a key lives: the user's folder from XDG_CONFIG_HOME or HOME, the
// machine's under /etc/xdg; both movable; keys of other shapes have none.
TEST(Registry, FilesOfTheTwoRoots) {
  TempDir d;
  std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  SetRegistryFolders("", "");
  setenv("XDG_CONFIG_HOME", (d / "xdg").c_str(), 1);
  EXPECT_EQ(RegistryFile(RegistryRoot::CurrentUser, kKey), d / "xdg/Valcor Software s.r.o./Qvo32.ini");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", (d / "home").c_str(), 1);
  EXPECT_EQ(RegistryFile(RegistryRoot::CurrentUser, "software/V/P"), d / "home/.config/V/P.ini");
  EXPECT_EQ(RegistryFile(RegistryRoot::LocalMachine, kKey), "/etc/xdg/Valcor Software s.r.o./Qvo32.ini");
  for (const char* bad : {"", "SOFTWARE", "SOFTWARE\\V", "HARDWARE\\V\\P", "SOFTWARE\\..\\P", "SOFTWARE\\V\\P\\Q",
                          "SOFTWARE\\\\P"})
    EXPECT_EQ(RegistryFile(RegistryRoot::CurrentUser, bad), "") << bad;
  SetRegistryFolders(d / "u", d / "m");
  EXPECT_EQ(RegistryFile(RegistryRoot::LocalMachine, kKey), d / "m/Valcor Software s.r.o./Qvo32.ini");
  if (oldXdg.empty()) unsetenv("XDG_CONFIG_HOME");
  else setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  setenv("HOME", oldHome.c_str(), 1);
  SetRegistryFolders("", "");
}

// Values go in and come out with the ini rules; the user's folders are made
// private; a key exists once its file does.
TEST(Registry, WriteAndRead) {
  TempDir d;
  SetRegistryFolders(d / "u", d / "m");
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));
  std::string value, error;
  EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, kKey, "MailHost", value));
  ASSERT_TRUE(RegistryWrite(RegistryRoot::CurrentUser, kKey, "MailHost", "smtp.example.cz", error)) << error;
  ASSERT_TRUE(RegistryWrite(RegistryRoot::CurrentUser, kKey, "mailhost", "smtp2.example.cz", error)) << error;
  EXPECT_TRUE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));
  EXPECT_TRUE(RegistryRead(RegistryRoot::CurrentUser, kKey, "MAILHOST", value));
  EXPECT_EQ(value, "smtp2.example.cz");
  EXPECT_EQ(ReadWholeFile(d / "u/Valcor Software s.r.o./Qvo32.ini"), "[Qvo32]\r\nMailHost=smtp2.example.cz\r\n");
  struct stat st;
  ASSERT_EQ(::stat((d / "u/Valcor Software s.r.o.").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A value that would break the file is refused with a reason.
  EXPECT_FALSE(RegistryWrite(RegistryRoot::CurrentUser, kKey, "A", "x\r\nB=y", error));
  EXPECT_FALSE(error.empty());
  // A value or a name longer than the file holds is refused whole, not cut.
  const std::string before = ReadWholeFile(d / "u/Valcor Software s.r.o./Qvo32.ini");
  error.clear();
  EXPECT_FALSE(RegistryWrite(RegistryRoot::CurrentUser, kKey, "MailHost", std::string(256, 'h'), error));
  EXPECT_EQ(Cp1250ToUtf8(error), "hodnota je delší než 255 znaků");
  EXPECT_FALSE(RegistryWrite(RegistryRoot::CurrentUser, kKey, std::string(256, 'n'), "v", error));
  EXPECT_EQ(Cp1250ToUtf8(error), "název je delší než 255 znaků");
  EXPECT_EQ(ReadWholeFile(d / "u/Valcor Software s.r.o./Qvo32.ini"), before);
  // The machine's folders are not made here.
  EXPECT_FALSE(RegistryWrite(RegistryRoot::LocalMachine, kKey, "UzivId", "1", error));
  SetRegistryFolders("", "");
}
