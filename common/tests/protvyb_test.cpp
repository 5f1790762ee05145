/*
 * Drives ChooseProtokolOutput and CheckProtokolOutputChoice with a scripted user interface and a
 * real temporary folder. A test queues the answers first, because they are taken during the call,
 * then runs the function and compares the TProtokol fields, the recorded windows in ui_.shown()
 * and the files on disk. The base folder comes from globals, UserFolder or the
 * CurrentTaskDataFolder callback, so the fixture resets them around each test.
 */
#include "common/protvyb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/config.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;
using testkit::ReadWholeFile;
using testkit::WriteWholeFile;

namespace {

class ProtVyb : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetPlatformSettings();
    UserFolder = dir_.path();
    CurrentTaskDataFolder = nullptr;
  }
  void TearDown() override {
    // The callback may capture a local of the test body by reference, and that local is already
    // destroyed when TearDown runs.
    CurrentTaskDataFolder = nullptr;
    ResetPlatformSettings();
    ResetFailureState();
  }
  // Sets only the disk box, append and the name. The other boxes keep the defaults of the struct,
  // so a test that wants display off must clear it itself.
  static ui::ProtOutputChoice Disk(std::string name, bool append = false) {
    ui::ProtOutputChoice c;
    c.disk = true;
    c.append = append;
    c.fileName = std::move(name);
    return c;
  }
  testkit::TempDir dir_;
  ui::ScriptedUi ui_;
};

}  // namespace

TEST_F(ProtVyb, DefaultsTitleAndCancel) {
  TProtokol p;
  bool cancelled = false;
  ui_.Queue(ui::Button::Cancel);
  ChooseProtokolOutput(p, "A title longer than sixteen", 7, cancelled);
  EXPECT_TRUE(cancelled);
  ASSERT_EQ(ui_.shown().size(), 1u);
  const auto& r = ui_.shown()[0].protOutput;
  // The 27 characters are cut to the first 16, which ends just after the "t" of "than".
  EXPECT_EQ(r.title, "A title longer t");
  EXPECT_TRUE(r.initial.display);
  EXPECT_TRUE(r.initial.pageWise);
  EXPECT_FALSE(r.initial.print || r.initial.disk || r.initial.append);
  EXPECT_EQ(r.initial.fileName, "");
  EXPECT_EQ(r.baseFolder, dir_.path());
  // Nothing taken on cancel: the defaults stay; the name is the base folder.
  EXPECT_TRUE(p.display && p.pageWise);
  EXPECT_FALSE(p.disk);
  EXPECT_EQ(p.title, "A title longer t");
  EXPECT_EQ(p.diskName, dir_.path());
}

TEST_F(ProtVyb, ChosenBoxesAreTakenAndTheNameLandsInTheBaseFolder) {
  TProtokol p;
  // Starts as true so that the check below proves the call itself clears the flag.
  bool cancelled = true;
  ui::ProtOutputChoice c = Disk("out.txt");
  c.display = false;
  c.print = true;
  ui_.Queue(c);
  ChooseProtokolOutput(p, "T", 7, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_FALSE(p.display);
  EXPECT_TRUE(p.print);
  EXPECT_TRUE(p.disk);
  EXPECT_EQ(p.diskName, dir_ / "out.txt");
  EXPECT_TRUE(platform::FileExists(dir_ / "out.txt"));  // created empty by the check

  // With ProtToDataDir the task's data folder is the base.
  testkit::TempDir data;
  PlatformSettings.ProtToDataDir = true;
  // Captures data by reference, so the callback is valid only while this test body runs.
  CurrentTaskDataFolder = [&] { return data.path(); };
  ui_.Queue(Disk("x.txt"));
  ChooseProtokolOutput(p, "T", 7, cancelled);
  EXPECT_EQ(p.diskName, data / "x.txt");
  // The record keeps growing over both calls, so the second form is the last entry, not the first.
  EXPECT_EQ(ui_.shown().back().protOutput.baseFolder, data.path());
}

TEST_F(ProtVyb, ChannelsOutsideTheMaskStayOff) {
  TProtokol p;
  bool cancelled = false;
  ui::ProtOutputChoice c = Disk("masked.txt");
  c.print = true;
  ui_.Queue(c);
  // The user ticked print and disk too, but mask 1 lets only display through.
  ChooseProtokolOutput(p, "T", 1, cancelled);  // screen only
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(p.display);
  EXPECT_FALSE(p.print);
  EXPECT_FALSE(p.disk);
  // The file check creates a missing file, so its absence shows that disk was dropped before that
  // step.
  EXPECT_FALSE(platform::FileExists(dir_ / "masked.txt"));
  EXPECT_EQ(ui_.shown()[0].protOutput.allowed, 1u);
}

TEST_F(ProtVyb, LongPathIsKeptWhole) {
  std::string folder = dir_.path();
  // Each pass extends the path and creates that level, so the parent exists already. Six names of
  // 28 characters, slash included, add 168 characters to the base.
  for (int i = 0; i < 6; ++i) {
    folder += "a_rather_long_folder_name_" + std::to_string(i) + "/";
    ::mkdir(folder.c_str(), 0700);
  }
  TProtokol p;
  bool cancelled = false;
  ui_.Queue(Disk(folder + "protocol.txt"));
  ChooseProtokolOutput(p, "T", 7, cancelled);
  ASSERT_GT(p.diskName.size(), 80u);
  // The name given already starts with the base folder and must come back unchanged, not joined to
  // the base a second time.
  EXPECT_EQ(p.diskName, folder + "protocol.txt");
  EXPECT_TRUE(platform::FileExists(p.diskName));
}

TEST_F(ProtVyb, CheckCases) {
  const std::string full = dir_ / "full.txt";
  WriteWholeFile(full, "old content");
  WriteWholeFile(dir_ / "empty.txt", "");

  struct Case {
    const char* what;
    ui::ProtOutputChoice choice;
    std::vector<ui::Answer> answers;
    bool accepted;
    std::string message;        // error box text, "" for none
    bool asked;                 // the overwrite question came
    std::string fullAfter;      // content of full.txt afterwards (then restored)
  };
  ui::ProtOutputChoice noDisk;
  noDisk.fileName = "ignored";
  // The question comes only when a file with content would be lost: appending, an empty file and a
  // new file pass without it. Closing the question counts as No, and Yes empties the file at once.
  const Case cases[] = {
      {"disk off", noDisk, {}, true, "", false, "old content"},
      {"empty name", Disk(""), {}, false, Cz("Jméno souboru musí být vyplněno !"), false, "old content"},
      {"append keeps", Disk("full.txt", true), {}, true, "", false, "old content"},
      {"empty file", Disk("empty.txt"), {}, true, "", false, "old content"},
      {"overwrite no", Disk("full.txt"), {ui::YesNoAnswer::No}, false, "", true, "old content"},
      {"overwrite closed", Disk("full.txt"), {ui::YesNoAnswer::Cancelled}, false, "", true, "old content"},
      {"overwrite yes", Disk("full.txt"), {ui::YesNoAnswer::Yes}, true, "", true, ""},
      {"new file", Disk("new.txt"), {}, true, "", false, "old content"},
      {"missing folder", Disk("nofolder/x.txt"), {}, false,
       Cz("Chyba 3 při zakládání souboru ") + dir_.path() + "nofolder/x.txt.", false, "old content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.Clear();
    for (const auto& a : c.answers) ui_.Queue(a);
    EXPECT_EQ(CheckProtokolOutputChoice(dir_.path(), c.choice), c.accepted);
    bool asked = false;
    std::string message;
    for (const auto& s : ui_.shown()) {
      if (s.kind == ui::Shown::YesNo) {
        asked = true;
        EXPECT_EQ(s.yesNo.question, Cz("Přepsat soubor ?"));
        EXPECT_EQ(s.yesNo.yesHint, Cz("Existující soubor bude přepsán."));
        EXPECT_EQ(s.yesNo.noHint, Cz("Bude znovu provedena volba souboru"));
        EXPECT_FALSE(s.yesNo.defaultYes);
      }
      if (s.kind == ui::Shown::Message) message = s.text;
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(ReadWholeFile(full), c.fullAfter);
    // The Yes row leaves full.txt empty, while the rows after it expect the old content again.
    WriteWholeFile(full, "old content");
  }
  EXPECT_TRUE(platform::FileExists(dir_ / "new.txt"));
}

TEST_F(ProtVyb, AnOpenErrorIsToldAndTheFormStaysOpen) {
  // A folder given as the file cannot be a protocol: the form says so.
  ::mkdir((dir_ / "sub").c_str(), 0700);
  EXPECT_FALSE(CheckProtokolOutputChoice(dir_.path(), Disk("sub")));
  ASSERT_EQ(ui_.shown().size(), 1u);
  EXPECT_EQ(ui_.shown()[0].text, Cz("Chyba 5 při zakládání souboru ") + dir_.path() + "sub.");

  // Other reasons are told with their codes too; these fail for root as well.
  WriteWholeFile(dir_ / "plain.txt", "x");
  const std::string longName(300, 'n');
  // The first name uses a plain file as a folder, the second is longer than a file name may be.
  // Neither depends on access rights, and both are reported as code 3.
  for (const std::string& name : {std::string("plain.txt/p.txt"), longName}) {
    SCOPED_TRACE(name.substr(0, 20));
    ui_.Clear();
    EXPECT_FALSE(CheckProtokolOutputChoice(dir_.path(), Disk(name)));
    ASSERT_EQ(ui_.shown().size(), 1u);
    // Message texts are at most 255 characters: the name gives way.
    const std::string& shown = ui_.shown()[0].text;
    // The fixed start takes 30 characters and the final dot one, which leaves 224 for a path of
    // over 300.
    EXPECT_LE(shown.size(), 255u);
    EXPECT_TRUE(shown.starts_with(Cz("Chyba 3 při zakládání souboru "))) << shown;
    EXPECT_TRUE(shown.ends_with(name.substr(name.size() - std::min<size_t>(name.size(), 10)) + ".")) << shown;
  }
}

TEST_F(ProtVyb, TheFormStaysOpenUntilTheCheckAccepts) {
  TProtokol p;
  bool cancelled = false;
  ui_.Queue(Disk(""));                 // refused: no name
  ui_.Queue(Disk("second.txt"));       // accepted
  ChooseProtokolOutput(p, "T", 7, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(p.diskName, dir_ / "second.txt");
  // Two choices were taken but the form is recorded once: the refusal adds a message while the
  // same form stays open.
  ASSERT_EQ(ui_.shown().size(), 2u);
  EXPECT_EQ(ui_.shown()[1].text, Cz("Jméno souboru musí být vyplněno !"));
}
