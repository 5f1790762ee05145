/*
 * Runs the export tool as a separate process on a task package written to a temporary folder, then
 * checks what it printed and what it left on disk. The test stores two statements, one of them
 * marked as failing its checks, and releases the task before the tool starts. The tool's printed
 * lines name the export file, the archive and the archive's members, which the test then opens.
 * Both processes need the same scramble sentence, since the archive's password is derived from it.
 * The test is compiled only where QVO_EXPORT_ROAD is defined, which supplies the program to run.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/scramble.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "testkit/check_task.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"
#include "tasks/taskrec.h"

#include <algorithm>

namespace qvo {
namespace {

#ifdef QVO_EXPORT_ROAD
// The tool walks the export of a task package as the program would: the
// statement whose checks failed is answered No, and the export file, its
// archive and the archive's two files land in the folder given. A task is
// named alone (its data without a period) or with its period.
TEST(ExportRoad, LeavesTheFileTheArchiveAndItsMembers) {
  // The period decides the section name checked at the end: an empty one gives vyk.0, 2403 gives
  // vyk.2403.
  const struct {
    std::string period, argument;
  } cases[] = {{"", "vyk"}, {"2403", "vyk.2403"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.argument);
    testkit::TempDir dir;
    testkit::CheckTask task = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Plain().Periods(12));
    task.period = k.period;
    task.Write(dir.path());
    ASSERT_TRUE(task.Activate(dir.path()));
    TDataComplex* c = CurrentTask->Complex.get();
    ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", "11111111"}, {"OBDOBI", "2403"}, {"KONTROLYOK", "A"}}));
    ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", "11111111"}, {"OBDOBI", "2404"}, {"KONTROLYOK", "N"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(c));
    testkit::CheckTask::Deactivate();
    testkit::WriteWholeFile(dir / "QVO.CFG", "JeIndDist=0\r\nRocnik='2024'\r\nUloha='vyk','vy',''\r\n");
    // The stored export number is 4, so this run must take 5: it shows as _005_ in the file name
    // and is written back here.
    testkit::WriteWholeFile(dir / "QVO.PCF", "IcoProd='12345678'\r\nPorCisEx='vyk',4\r\n");

    // The environment variable hands the sentence to the child process, the call below sets it in
    // this one; if they differed, the password would not open the archive.
    setenv("QVO_SCRAMBLE_SENTENCE", "Jen pro zkousku ukazkove heslo", 1);
    SetScrambleSentence("Jen pro zkousku ukazkove heslo");
    const std::string password = BuildScrambleKey(32);
    std::string out;
    const int rc = testkit::RunProcess({QVO_EXPORT_ROAD, dir.path(), k.argument, dir / "out"}, &out);
    unsetenv("QVO_SCRAMBLE_SENTENCE");
    // Undone before the result is asserted, because a failed ASSERT returns at once and would
    // leave the key settings to later tests.
    ResetKeySettings();
    ASSERT_EQ(rc, 0) << out;

    std::string exported, archive;
    std::vector<std::string> members;
    size_t p = 0;
    while (p < out.size()) {
      // A last line without a newline works too: substr cuts the oversized length at the end of
      // the text, and p then passes out.size() and ends the loop.
      const std::string line = out.substr(p, out.find('\n', p) - p);
      p += line.size() + 1;
      if (line.rfind("EXPORT ", 0) == 0) exported = line.substr(7);
      if (line.rfind("ARCHIVE ", 0) == 0) archive = line.substr(8);
      if (line.rfind("MEMBER ", 0) == 0) members.push_back(line.substr(7));
    }
    EXPECT_EQ(exported.substr(exported.size() - 12), "_005_mbi.txt") << out;
    EXPECT_NE(out.find(Cp1250ToUtf8(Cz("nevyhovuje kontrolám"))), std::string::npos) << out;
    EXPECT_EQ(testkit::RunProcess({"unzip", "-tqq", "-P", password, archive}), 0) << out;
    ASSERT_EQ(members.size(), 2u) << out;
    std::sort(members.begin(), members.end());
    // Both statements are counted and listed, so the No given for 2404 does not drop it from the
    // export.
    EXPECT_EQ(testkit::ReadWholeFile(members[1]),  // '&' sorts after '$'
              "IcoProd='12345678'\r\nPocetVet=2\r\nICO=11111111, OBDOBI=2403\r\nICO=11111111, OBDOBI=2404\r\n");
    const std::string head = "@SECTION 1 ALL.DATA.vyk." + (k.period.empty() ? "0" : k.period) + "\r\n";
    EXPECT_NE(testkit::ReadWholeFile(members[0]).find(head + "vyk|11111111|2403|"), std::string::npos);
    EXPECT_NE(testkit::ReadWholeFile(dir / "QVO.PCF").find("PorCisEx='vyk',5"), std::string::npos);
  }
}
#endif

}  // namespace
}  // namespace qvo
