// Python checks that need modules from Debian packages (python3-dbfread,
// python3-crcmod, ...) run under the system interpreter /usr/bin/python3:
// the python3 first on PATH may be a private one without those packages.
#pragma once
#include <string>
#include <vector>

namespace qvo::testkit {

// The system interpreter, or the one the build found when it is missing.
std::string SystemPython();

// Like RunPython, but under SystemPython().
int RunSystemPython(const std::string& scriptText, const std::vector<std::string>& args,
                    std::string* out = nullptr, const std::string& stdinData = "");

}  // namespace qvo::testkit
