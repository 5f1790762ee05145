/*
 * Writes a Python script to a temporary folder and runs it with the caller's arguments, returning
 * what RunProcess returns.
 */
#include "testkit/system_python.h"

#include <unistd.h>

#include "testkit/process.h"

namespace qvo::testkit {

std::string SystemPython() {
  if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return QVO_PYTHON_EXE;
}

int RunSystemPython(const std::string& scriptText, const std::vector<std::string>& args, std::string* out,
                    const std::string& stdinData) {
  // Must stay in scope until RunProcess returns, because the script file lies in it.
  TempDir dir;
  const std::string script = dir / "check.py";
  WriteWholeFile(script, scriptText);
  std::vector<std::string> argv{SystemPython(), script};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, out, stdinData);
}

}  // namespace qvo::testkit
