// The program in a folder of its own, bare or on a copy of the demo, for the
// tests that run it as a child with a script.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/process.h"

namespace qvo::testdemo {

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Dir receives qvo32 and empty alphabet tables.
inline void CopyProgram(const testkit::TempDir& dir) {
  std::filesystem::copy_file(QVO_QVO32, dir / "qvo32");
  testkit::WriteWholeFile(dir / "win31sgr.cri", "");
  testkit::WriteWholeFile(dir / "win31sgr.cro", "");
}

// Runs the program in Dir with the script, Env adding to its environment;
// its exit code, the log of this run in Log. The program starts in its own
// folder, as from a launcher there, so that a file written by a path
// without its folder lands where a test sees it. With Timeout (seconds) a
// program still running then is ended, exit code 124.
inline int RunProgram(const testkit::TempDir& dir, const std::string& script, std::string& log,
                      const std::vector<std::string>& env = {}, int timeout = 0) {
  testkit::WriteWholeFile(dir / "script.txt", script);
  ::unlink((dir / "log.txt").c_str());
  std::vector<std::string> argv{"/usr/bin/env", "--chdir=" + dir.path(), "QT_QPA_PLATFORM=offscreen", "QVO_UI_SCRIPT=" + dir / "script.txt",
                                "QVO_UI_LOG=" + dir / "log.txt", "QVO_NO_SECRET_STORE=1",
                                // A sanitizer build must not count the font library's caches.
                                "LSAN_OPTIONS=suppressions=" QVO_SOURCE_DIR "/scripts/lsan.supp"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(dir / "qvo32");
  if (timeout > 0) argv.insert(argv.begin(), {"/usr/bin/timeout", std::to_string(timeout)});
  const int code = testkit::RunProcess(argv);
  log = testkit::ReadWholeFile(dir / "log.txt");
  return code;
}

struct ProgramRun {
  int code = -1;
  std::string log;
};

// The bare program in a temporary folder, started as often as a test needs.
class ProgramFolder {
 public:
  ProgramFolder() { CopyProgram(dir); }
  ProgramRun Start(const std::string& script, const std::vector<std::string>& env = {}) const {
    ProgramRun r;
    r.code = RunProgram(dir, script, r.log, env);
    return r;
  }
  std::string operator/(const std::string& name) const { return dir / name; }
  testkit::TempDir dir;
};

// Dir receives the program, the demo as "demo/" and an ini naming it as the
// user folder.
inline void CopyDemoProgram(const testkit::TempDir& dir) {
  CopyProgram(dir);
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
