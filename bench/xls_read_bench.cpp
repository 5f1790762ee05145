// The workbook readers of the XLS import on the workbooks of the readers'
// regression corpora (hostile ones among them: small files that hold far
// more than their size suggests), or on the files named: per file the
// outcome, the wall time and the peak memory of the reading process and of
// the child that reads older workbooks. Each file is read in a process of
// its own, so that one file's peak does not hide another's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "editor/xlsbook.h"
#include "platform/cp1250.h"

using namespace qvo;

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty())
    for (const char* folder : {QVO_CORPUS "/xls_reader", QVO_CORPUS "/xlsx_reader"})
      for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::printf("%-48s %8s %10s %10s  %s\n", "file", "KB", "seconds", "peak MB", "outcome");
  for (const std::string& file : files) {
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      TXlsReadBook book;
      std::string error;
      const bool ok = ReadXlsWorkbook(file, book, error);
      rusage self{}, child{};
      ::getrusage(RUSAGE_SELF, &self);
      ::getrusage(RUSAGE_CHILDREN, &child);
      const std::string outcome = ok ? std::to_string(book.Sheets.size()) + " sheets" : Cp1250ToUtf8(error);
      char line[512];
      const int n = std::snprintf(line, sizeof line, "%.1f %s", std::max(self.ru_maxrss, child.ru_maxrss) / 1024.0,
                                  outcome.c_str());
      if (::write(fds[1], line, size_t(std::max(n, 0))) < 0) ::_exit(1);
      ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = bench::Seconds(start);
    const size_t space = report.find(' ');
    std::printf("%-48s %8.1f %10.2f %10s  %s\n", std::filesystem::path(file).filename().string().c_str(),
                double(std::filesystem::file_size(file)) / 1024, seconds,
                space == std::string::npos ? "?" : report.substr(0, space).c_str(),
                space == std::string::npos ? "the reader died" : report.substr(space + 1).c_str());
  }
  return 0;
}
