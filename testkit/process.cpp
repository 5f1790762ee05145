/*
 * Starts child programs with their input and output on pipes, and gives tests temporary folders,
 * whole-file reads and writes, and looks at the process's own state. NmSymbols and RunPython both
 * go through RunProcess, which returns only after the child has ended and its output is collected.
 * RunPython also uses TempDir and WriteWholeFile to put its script on disk for the length of the
 * run.
 */
#include "testkit/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qvo::testkit {

int NmSymbols(const std::vector<std::string>& argv, std::set<std::string>& names, std::string* out) {
  std::vector<std::string> command{"nm"};
  command.insert(command.end(), argv.begin(), argv.end());
  std::string listed;
  const int code = RunProcess(command, &listed);
  std::istringstream lines(listed);
  std::string line;
  while (std::getline(lines, line)) {
    // "address type name", or "type name" for an undefined one.
    std::istringstream fields(line);
    std::string a, b, c;
    fields >> a >> b >> c;
    // An undefined symbol has no address, so "U printf" leaves c empty and the name is in b; in
    // "0000 T main" it is in c.
    names.insert(c.empty() ? b : c);
  }
  if (out) *out = std::move(listed);
  return code;
}

int RunProcess(const std::vector<std::string>& argv, std::string* out, const std::string& stdinData) {
  int outPipe[2], inPipe[2];
  if (pipe(outPipe) != 0 || pipe(inPipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_addclose(&fa, outPipe[0]);
  // The child must not keep the writing end of its own input, or it would never see the end of
  // that input.
  posix_spawn_file_actions_addclose(&fa, inPipe[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent gives up the child's ends at once: while it held outPipe[1] open, the read loop
  // below would never reach the end of the output.
  close(outPipe[1]);
  close(inPipe[0]);
  if (rc != 0) {
    close(outPipe[0]);
    close(inPipe[1]);
    return -1;
  }
  // Input is fed from a second thread while this one drains the output. With one thread, a child
  // that fills its output pipe before reading all its input would block both sides for good.
  std::thread writer([&] {
    size_t done = 0;
    while (done < stdinData.size()) {
      ssize_t n = write(inPipe[1], stdinData.data() + done, stdinData.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // Closing is what tells the child its input is over, also when there was none to send.
    close(inPipe[1]);
  });
  std::string collected;
  char buf[65536];
  ssize_t n;
  while ((n = read(outPipe[0], buf, sizeof buf)) > 0) collected.append(buf, size_t(n));
  close(outPipe[0]);
  writer.join();
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = collected;
  // A child ended by a signal gives 128 plus the signal's number, as shells do: SIGKILL (9) gives
  // 137. The -1 above means it could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string PythonExecutable() {
  const char* py = std::getenv("QVO_PYTHON");
  // A variable set to an empty text counts as not set.
  return py && *py ? py : QVO_PYTHON_EXE;
}

int RunPython(const std::string& scriptText, const std::vector<std::string>& args, std::string* out,
              const std::string& stdinData) {
  // The folder lives until the return, by which time RunProcess has waited for the interpreter, so
  // the script is there for the whole run.
  TempDir dir;
  std::string script = dir / "check.py";
  WriteWholeFile(script, scriptText);
  std::vector<std::string> argv{PythonExecutable(), script};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, out, stdinData);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvotest-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in tmpl itself, so path_ must be made from tmpl
  // after this call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form is used because an exception must not leave a destructor; what cannot be
  // removed stays behind.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty text, the same as an empty file.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
}

void WithFileSizeLimit(size_t bytes, const std::function<void()>& action) {
  struct rlimit old;
  if (::getrlimit(RLIMIT_FSIZE, &old) != 0) throw std::runtime_error("getrlimit");
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard one stays, since an ordinary process could not raise
  // it again afterwards.
  small.rlim_cur = rlim_t(bytes);
  // By default SIGXFSZ would end the process at the first write past the limit; ignored, it lets
  // the write return an error.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit");
  try {
    action();
  } catch (...) {
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    throw;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
}

int OpenFdsUnder(const std::string& folder) {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = ::readdir(d)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t len = ::readlink(link.c_str(), target, sizeof target - 1);
    // The entries "." and ".." are no links, so readlink fails on them and they are passed over.
    if (len <= 0) continue;
    target[len] = 0;
    // This compares plain text, so Folder should end in '/': "/tmp/a" would also count files in
    // "/tmp/ab".
    if (std::string(target).rfind(folder, 0) == 0) ++n;
  }
  ::closedir(d);
  return n;
}

std::string Listing(const std::string& folder) {
  std::vector<std::string> lines;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    std::string rel = std::filesystem::relative(e.path(), folder).string();
    // Links are asked about first because is_directory follows them, and a link to a folder would
    // be listed as "D".
    if (e.is_symlink()) lines.push_back("L " + rel);
    else if (e.is_directory()) lines.push_back("D " + rel);
    else lines.push_back("F " + rel + " " + ReadWholeFile(e.path().string()));
  }
  // The iterator's order is not fixed; sorting makes two listings of equal folders equal texts,
  // with the D lines first, then F, then L.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace qvo::testkit
