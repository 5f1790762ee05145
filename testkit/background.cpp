/*
 * Starts a program and waits for the first line on its standard output, which is kept and taken as
 * the sign that it is up. The destructor ends the program and waits for it.
 */
#include "testkit/background.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace qvo::testkit {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& errLog) {
  int outPipe[2];
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_addclose(&fa, outPipe[0]);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // Never the test's own error output: the program may outlive a failed test's pipe.
  posix_spawn_file_actions_addopen(&fa, 2, errLog.empty() ? "/dev/null" : errLog.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // While the parent held this write end, the read below would never see the end of the output
  // when the program exits.
  close(outPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
  char c;
  bool ended = true;
  while (read(outPipe[0], &c, 1) == 1) {
    if (c == '\n') {
      ended = false;
      break;
    }
    firstLine_ += c;
  }
  close(outPipe[0]);
  // A line cut off before its newline counts as none. The destructor does not run after a throwing
  // constructor, so the child is ended and reaped here.
  if (ended) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error(argv[0] + " gave no first line");
  }
}

BackgroundProcess::~BackgroundProcess() {
  // kill with -1 or 0 would signal many processes, not one.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace qvo::testkit
