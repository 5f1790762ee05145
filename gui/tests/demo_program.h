// The program in a folder of its own on a copy of the demo, for the tests
// that run it as a child with a script.
#pragma once
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testkit/process.h"

namespace qvo::testdemo {

// Dir receives qvo32, empty alphabet tables, the demo as "demo/" and an ini
// naming it as the user folder.
inline void CopyDemoProgram(const testkit::TempDir& dir) {
  std::filesystem::copy_file(QVO_QVO32, dir / "qvo32");
  testkit::WriteWholeFile(dir / "win31sgr.cri", "");
  testkit::WriteWholeFile(dir / "win31sgr.cro", "");
  std::filesystem::copy(QVO_DEMO_DIR, dir / "demo", std::filesystem::copy_options::recursive);
  testkit::WriteWholeFile(dir / "qvo32.ini", "[InstallSettings]\r\nUsrPath=" + dir / "demo/" + "\r\n");
}

// The same with the demo written afresh by its builder, so that nothing an
// earlier walk of the demo did (statements edited, numbers raised) reaches
// the test.
inline void BuildDemoProgram(const testkit::TempDir& dir) {
  testkit::WriteWholeFile(dir / "qvo32.ini", "[InstallSettings]\r\nUsrPath=" + dir / "demo/" + "\r\n");
  ASSERT_EQ(testkit::RunProcess({QVO_DEMO_BUILDER, dir / "demo", dir.path()}), 0);
  std::filesystem::copy_file(QVO_QVO32, dir / "qvo32");
}

}  // namespace qvo::testdemo
