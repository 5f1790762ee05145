// Start-up of the program on the demo content against a floor that does the
// same kind of work (bare_window: a splash in the same two faces, then a main
// window with a menu bar), both started the same way: process start to main
// window shown, the median of N offscreen starts, the sides taking turns.
//   startup_bench [--runs N]
// prints  STARTUP qvo=<s> floor=<s> ratio=<r>  (target: ratio at most 1.2)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Seconds from fork to the line "shown" on the pipe; -1 when it never came.
double TimeToShown(const char* program, const std::string& script) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QVO_SHOWN_FD", fd.c_str(), 1);
    ::setenv("QVO_UI_SCRIPT", script.c_str(), 1);
    ::setenv("QVO_UI_LOG", "/dev/null", 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[16];
  ssize_t n = ::read(fds[0], buf, sizeof buf);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return n > 0 ? seconds : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));
  // The program ends by itself once its window showed: an empty script.
  char script[] = "/tmp/qvo-startup-XXXXXX";
  int sfd = ::mkstemp(script);
  if (sfd < 0) return 1;
  ::close(sfd);
  std::vector<double> qvo, floorTimes;
  for (int i = 0; i < runs; ++i) {
    double a = TimeToShown(QVO_QVO32, script);
    double b = TimeToShown(QVO_BARE, script);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a start did not show its window\n");
      ::unlink(script);
      return 1;
    }
    qvo.push_back(a);
    floorTimes.push_back(b);
  }
  ::unlink(script);
  double q = Median(qvo), b = Median(floorTimes);
  std::printf("STARTUP qvo=%.3fs floor=%.3fs ratio=%.2f\n", q, b, b > 0 ? q / b : 0.0);
  return 0;
}
