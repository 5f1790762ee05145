// The buffered text file on a large generated text: lines with ReadTextLine
// (against `wc -l`), '|'-separated fields token by token (against awk), and
// the writer. Usage: buftext_bench [megabytes] [folder]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/buftext.h"
#include "bench/bench_clock.h"

using namespace qvo;

namespace {

using qvo::bench::Seconds;

// The time covers the shell that std::system starts as well as the command itself. A command that
// ends with a non-zero status gives -1, which goes into the printed line in place of a time.
double TimeCommand(const std::string& cmd) {
  auto t = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::string name = folder + "/buftext_bench_" + std::to_string(getpid()) + ".txt";

  // Writer: records of 20 fields.
  auto t = std::chrono::steady_clock::now();
  long bytes = 0, records = 0;
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeRewrite);
    std::string field;
    // Megabytes here are decimal, and the size is tested before each record, so the file ends with
    // the first record that reaches the target.
    while (bytes < megabytes * 1'000'000) {
      std::string line;
      for (int i = 0; i < 20; ++i) {
        if (i) line += '|';
        line += "field" + std::to_string((records * 7 + i) % 100000);
      }
      f.PutLine(line);
      // The 2 stands for the CR and LF at the end of a line, which the field loop below also skips
      // as two characters.
      bytes += static_cast<long>(line.size()) + 2;
      ++records;
    }
  }
  double w = Seconds(t);
  std::printf("write   %ld MB: %.2f s, %.0f MB/s\n", bytes / 1'000'000, w, bytes / 1e6 / w);

  // Lines.
  t = std::chrono::steady_clock::now();
  long lines = 0;
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeReadOnly);
    std::string l;
    while (!f.AtEndOfText()) {
      f.ReadTextLine(l);
      ++lines;
    }
  }
  double r = Seconds(t);
  double wc = TimeCommand("wc -l " + name + " > /dev/null");
  std::printf("lines   %ld: %.2f s, %.0f MB/s (wc -l %.2f s)\n", lines, r, bytes / 1e6 / r, wc);

  // Fields, token by token.
  t = std::chrono::steady_clock::now();
  long fields = 0;
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeReadOnly);
    const TByteSet stop("|\r");
    std::string v;
    while (!f.AtEndOfText()) {
      f.ReadUntilChars(stop, v);
      ++fields;
      // ReadUntilChars leaves the stop character unread. After '|' one skip reaches the next
      // field; after '\r' a second skip takes the '\n', which is not in the stop set and would
      // otherwise open the first field of the next record.
      if (f.Look() == '\r') {
        f.SkipChar();
        f.SkipChar();
      } else {
        f.SkipChar();
      }
    }
  }
  double fl = Seconds(t);
  double awk = TimeCommand("awk -F'|' '{n+=NF}END{print n}' " + name + " > /dev/null");
  std::printf("fields  %ld: %.2f s, %.0f MB/s (awk %.2f s)\n", fields, fl, bytes / 1e6 / fl, awk);
  std::remove(name.c_str());
  return 0;
}
