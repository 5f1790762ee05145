// A task package as it lies in a user folder, for the end-to-end road: two
// tasks "a" and "b", each with its definition (.tsk), its rights file (.tka)
// and its library (.tlb) whose full and reduced modules carry the record
// description. No description text and no data: the program creates the
// complexes when the tasks are installed.
#pragma once
#include <string>

namespace qvo::testkit {

// Writes the package below Base (a folder ending in '/'). Period: the
// period the modules are translated for ("0712").
void WriteRoadPackage(const std::string& base, const std::string& period = "0712");

}  // namespace qvo::testkit
