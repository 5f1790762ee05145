// Older names of the Python runner: the checks' interpreter is the system
// /usr/bin/python3 where it exists (see PythonExecutable in process.h), so
// one runner serves every check.
#pragma once
#include <string>
#include <vector>

#include "testkit/process.h"

namespace qvo::testkit {

inline std::string SystemPython() { return PythonExecutable(); }

inline int RunSystemPython(const std::string& scriptText, const std::vector<std::string>& args,
                           std::string* out = nullptr, const std::string& stdinData = "") {
  return RunPython(scriptText, args, out, stdinData);
}

}  // namespace qvo::testkit
