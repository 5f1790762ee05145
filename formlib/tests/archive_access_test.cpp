// Form archives built by Python's zipfile read like the folder they were made
// from; damaged archives fail with the reader's texts, never a crash.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/ziparch.h"
#include "platform/unzip.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

std::string ReadAll(const std::string& name) {
  TBufFil f;
  if (f.Open('R', name) != 0) return "<" + WithoutMarks(LibError()) + ">";
  std::string r;
  while (f.HasData()) r.push_back(f.GetChar());
  f.Close();
  return r;
}

class ArchiveAccess : public ::testing::Test {
 protected:
  void TearDown() override {
    SetCurrentArchive(nullptr);
    ClearLibError();
    ResetLibraryState();
  }
  testkit::TempDir dir;
};

TEST_F(ArchiveAccess, MembersReadLikeTheirFolder) {
  std::string big;
  for (int i = 0; i < 70000; ++i) big.push_back(char('A' + i % 23));
  std::vector<std::pair<std::string, std::string>> members = {
      {"VYK/Vykaz.V01", "VYKAZ(\r\n)\r\n"},
      {"odd\\SEKCE.o02", "ODDIL(\r\n)"},
      {"odd/Dvojice.o01", "a"},
      {"ODD/dvojice.O01", "b"},
      {"prazdny.txt", ""},
      {"vod/velky.w01", big},
  };
  testkit::deftext::WriteZip(dir / "forms.zip", members);
  // The same files in a folder, for comparison.
  ASSERT_EQ(mkdir((dir / "disk").c_str(), 0755), 0);
  for (const char* d : {"vyk", "odd", "vod"}) ASSERT_EQ(mkdir((dir / "disk/" + d).c_str(), 0755), 0);
  testkit::WriteWholeFile(dir / "disk/vyk/vykaz.v01", members[0].second);
  testkit::WriteWholeFile(dir / "disk/odd/sekce.o02", members[1].second);
  testkit::WriteWholeFile(dir / "disk/prazdny.txt", "");
  testkit::WriteWholeFile(dir / "disk/vod/velky.w01", big);

  std::vector<std::string> names = {"vyk/vykaz.v01", "VYK\\VYKAZ.V01", "odd/sekce.o02", "prazdny.txt", "vod/velky.w01"};
  std::vector<std::string> fromDisk;
  SetFolders(dir / "disk");
  for (const auto& n : names) fromDisk.push_back(ReadAll(dir / "disk/" + n));

  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "forms.zip"), 0);
  EXPECT_EQ(zip.EntryCount(), 6);
  zip.SetBaseFolder(dir / "disk/");
  SetCurrentArchive(&zip);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ReadAll(dir / "disk/" + names[i]), fromDisk[i]) << names[i];
    EXPECT_TRUE(DefFileExists(dir / "disk/" + names[i])) << names[i];
  }
  EXPECT_EQ(fromDisk[4].size(), big.size());
  // Two names equal but for case are not unique.
  EXPECT_EQ(zip.LocateMember("odd/dvojice.o01"), 2);
  EXPECT_EQ(ReadAll("odd/dvojice.o01"), Cz("<Chyba  na řádce 1: při otevírání souboru>"));
  EXPECT_EQ(zip.LocateMember("nic.txt"), 2);
  EXPECT_FALSE(DefFileExists("nic.txt"));
  std::vector<uint8_t> data;
  EXPECT_EQ(LoadDefFile("vod/velky.w01", data, 10), 0);
  ASSERT_EQ(data.size(), big.size() + 10);
  EXPECT_EQ(data[69999], uint8_t(big[69999]));
  EXPECT_EQ(data[70005], 0);
}

TEST_F(ArchiveAccess, TwoMembersOpenAtOnce) {
  testkit::deftext::WriteZip(dir / "a.zip", {{"a.txt", "AAAA"}, {"b.txt", "BB"}});
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "a.zip"), 0);
  int a = 0, b = 0;
  ASSERT_EQ(zip.OpenMember("A.TXT", a), 0);
  ASSERT_EQ(zip.OpenMember("b.txt", b), 0);
  char buf[8];
  int32_t got = 0;
  EXPECT_EQ(zip.ReadFromMember(b, buf, 8, got), 0);
  EXPECT_EQ(std::string(buf, size_t(got)), "BB");
  EXPECT_EQ(zip.ReadFromMember(b, buf, 8, got), 0);  // at the end: nothing
  EXPECT_EQ(got, 0);
  zip.CloseMember(b);
  EXPECT_EQ(zip.SeekMember(a, 2), 0);
  EXPECT_EQ(zip.SeekMember(a, 5), 1);
  EXPECT_EQ(zip.ReadFromMember(a, buf, 8, got), 0);
  EXPECT_EQ(std::string(buf, size_t(got)), "AA");
  zip.CloseMember(a);
  EXPECT_EXIT(zip.CloseMember(a), ::testing::ExitedWithCode(3), "Chyba 682");
}

TEST_F(ArchiveAccess, DamagedArchivesFailWithTheirTexts) {
  std::string text(3000, 'x');
  testkit::deftext::WriteZip(dir / "good.zip", {{"vyk/a.v01", text}}, false);
  std::string good = testkit::ReadWholeFile(dir / "good.zip");
  // Bad CRC: one byte of the stored data changed.
  std::string crc = good;
  crc[size_t(crc.find("xxxx") + 100)] = 'y';
  testkit::WriteWholeFile(dir / "crc.zip", crc);
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "crc.zip"), 0);
  SetCurrentArchive(&zip);
  EXPECT_EQ(ReadAll("vyk/a.v01"), Cz("<Chyba  na řádce 1: při otevírání souboru>"));
  int h = 0;
  EXPECT_EQ(zip.OpenMember("vyk/a.v01", h), 39);
  std::vector<uint8_t> data;
  EXPECT_EQ(LoadDefFile("vyk/a.v01", data, 0), 39);
  SetCurrentArchive(nullptr);
  // Truncated, garbage, missing: the archive does not open.
  testkit::WriteWholeFile(dir / "cut.zip", good.substr(0, good.size() / 2));
  testkit::WriteWholeFile(dir / "junk.zip", std::string(5000, '\x55'));
  for (const char* name : {"cut.zip", "junk.zip", "missing.zip"}) {
    TZipArch z;
    ClearLibError();
    EXPECT_NE(z.OpenArchive(dir / name), 0) << name;
    EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba otevření archívního souboru !"));
    SetCurrentArchive(&z);
    EXPECT_EQ(ReadAll("vyk/a.v01"), Cz("<Chyba  na řádce 1: při otevírání souboru>"));
    SetCurrentArchive(nullptr);
  }
  // A member whose data is cut inside the archive (its directory intact).
  std::string cut = good;
  size_t at = cut.find("xxxx");
  cut.erase(at + 1000, 500);
  testkit::WriteWholeFile(dir / "short.zip", cut);
  TZipArch s;
  if (s.OpenArchive(dir / "short.zip") == 0) {
    EXPECT_NE(s.OpenMember("vyk/a.v01", h), 0);
  }
}


// A few compressed bytes may unpack to gigabytes: a member larger than the
// bound is refused with its size before anything is unpacked; one at the
// bound reads.
TEST_F(ArchiveAccess, AMemberTooLargeWhenUnpackedIsRefused) {
  const size_t bound = size_t(TZipArch::kMaxMemberSize);
  testkit::WriteWholeFile(dir / "velky.w01", std::string(bound + 1, ' '));
  testkit::WriteWholeFile(dir / "mez.w01", std::string(bound, ' '));
  ASSERT_EQ(platform::PackArchive(dir / "forms.zip", {dir / "velky.w01", dir / "mez.w01"}, ""), 0);
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "forms.zip"), 0);
  SetCurrentArchive(&zip);
  const std::string refusal =
      Cz("Soubor velky.w01 v archívu je po rozbalení příliš velký (") + std::to_string(bound + 1) + Cz(" bajtů) !");
  EXPECT_EQ(ReadAll("velky.w01"), Cz("<Chyba  na řádce 1: ") + refusal + ">");
  std::vector<uint8_t> data;
  EXPECT_EQ(LoadDefFile("velky.w01", data, 0), TZipArch::kMemberTooLarge);
  EXPECT_TRUE(data.empty());
  ASSERT_EQ(LoadDefFile("mez.w01", data, 0), 0);
  EXPECT_EQ(data.size(), bound);
}

// A file on disk is held to the bound of a member: one larger than it is
// refused with its size before any memory is taken, however large it claims
// to be (sparse files here, which take no room on the disk).
TEST_F(ArchiveAccess, ADiskFileLargerThanAMemberMayBeIsRefused) {
  const int64_t bound = TZipArch::kMaxMemberSize;
  for (int64_t size : {bound + 1, int64_t(INT32_MAX) - 11000}) {
    const std::string path = dir / "velky.bmp";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    std::vector<uint8_t> data;
    EXPECT_NE(LoadDefFile(path, data, 11000), 0) << size;
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(WithoutMarks(LibError()), Cz("Soubor ") + path + Cz(" je příliš velký (") + std::to_string(size) + Cz(" bajtů) !"));
    ClearLibError();
  }
  // A folder in a file's place is refused for what it is.
  const std::string folder = dir / "slozka.bmp";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::vector<uint8_t> none;
  EXPECT_NE(LoadDefFile(folder, none, 11000), 0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Místo souboru ") + folder + Cz(" je složka !"));
  ClearLibError();
  // One at the bound reads whole, with its spare bytes behind it.
  const std::string path = dir / "mez.bmp";
  testkit::WriteWholeFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), bound), 0);
  std::vector<uint8_t> data;
  ASSERT_EQ(LoadDefFile(path, data, 10), 0) << LibError();
  EXPECT_EQ(data.size(), size_t(bound) + 10);
}

}  // namespace
}  // namespace qvo::formlib
