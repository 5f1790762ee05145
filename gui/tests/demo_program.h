// The program in a folder of its own on a copy of the demo, for the tests
// that run it as a child with a script.
#pragma once
#include <filesystem>
#include <string>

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

}  // namespace qvo::testdemo
