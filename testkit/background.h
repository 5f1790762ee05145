// A program that runs beside a test (a mail server, a bus, a peer): started
// with an argument vector, its first line of output read (a port, an
// address, "ready"), stopped with SIGTERM and waited for when the object goes.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace qvo::testkit {

class BackgroundProcess {
 public:
  // Throws when the program cannot be started or closes its output before a
  // first line. Stderr goes to ErrLog (or nowhere when empty).
  explicit BackgroundProcess(const std::vector<std::string>& argv, const std::string& errLog = "");
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  const std::string& firstLine() const { return firstLine_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string firstLine_;
};

}  // namespace qvo::testkit
