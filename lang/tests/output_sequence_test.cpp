// Random programs of WRITE, WRITELN, PRINT and NEWOUTFILE run one range
// after another (as an on-line program runs one function after another)
// against a model of what a user finds: the protocol file and the printed
// protocol, the output files, and how each run ends. A PRINT without an
// output file ends its run and no later one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "common/chars.h"
#include "common/protokol.h"
#include "common/protokol_print.h"
#include "lang_fixture.h"
#include "testkit/print_device.h"
#include "testkit/sequence.h"

namespace qvo::langtest {
namespace {

enum : uint8_t { WRITE = 9, WRITELN = 10, PRINT = 16, NEWOUTFILE = 121 };

struct Step {
  uint8_t op;
  std::string text;  // the value; for NEWOUTFILE the file name
  bool runEnds;      // the run (function) ends after this statement
};

const char* const kNames[] = {"a.txt", "b.txt", "chybi/c.txt"};

std::string ShowSteps(const std::vector<Step>& steps) {
  std::ostringstream o;
  for (const Step& s : steps)
    o << "  " << (s.op == WRITE ? "WRITE" : s.op == WRITELN ? "WRITELN" : s.op == PRINT ? "PRINT" : "NEWOUTFILE")
      << " '" << Cp1250ToUtf8(s.text) << "'" << (s.runEnds ? "   -- end of run" : "") << "\n";
  return o.str();
}

std::string Translate(std::string s) {
  for (auto& c : s) c = static_cast<char>(OutputCharTable[static_cast<unsigned char>(c)]);
  return s;
}

class OutputSequences : public TaskProtocolTest {
 public:
  // The first difference, "" when none.
  std::string RunSteps(const std::vector<Step>& steps) {
    ResetLanguageState();
    FreeProgramContext(p);
    p = TTaskProgram();
    b = ProgramBuilder();
    ErrorText.clear();
    for (const char* n : {"a.txt", "b.txt", "prot.txt"}) std::remove((dir / n).c_str());
    const int code = b.Variable("K", kTypeLong);
    std::vector<int> numbers;
    for (const Step& s : steps) {
      if (s.op == NEWOUTFILE)
        numbers.push_back(St(NEWOUTFILE, {{b.LitText(s.text)}, {b.Var(code)}}));
      else
        numbers.push_back(St(s.op, {{b.LitText(s.text)}}, 1));
    }
    b.Build(p);

    std::vector<testkit::RecordingPrintDevice::Op> ops;
    SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<testkit::RecordingPrintDevice>(&ops); });
    TProtokol prot;
    prot.print = true;
    SetProtokolFile(prot, dir / "prot.txt", false);
    OpenProtokol(prot, false, &p.AbortFlag);
    p.Protocol = &prot;
    p.ChannelMask = 7;

    // The model.
    std::string protocol;          // what the protocol holds, untranslated
    std::map<std::string, std::string> files;
    std::string output;            // the open output file's name, "" none
    std::string failure;
    size_t first = 0;
    for (size_t i = 0; i < steps.size() && failure.empty(); ++i) {
      if (!steps[i].runEnds && i + 1 < steps.size()) continue;
      // One run over statements first..i.
      std::string error;
      for (size_t k = first; k <= i && error.empty(); ++k) {
        const Step& s = steps[k];
        if (s.op == WRITE || s.op == WRITELN) {
          protocol += s.text;
          if (s.op == WRITELN) protocol += "\r\n";
        } else if (s.op == PRINT) {
          if (s.text.empty()) continue;  // nothing to print
          if (output.empty())
            error = Cz("Výstupní zařízení protokolu nedostupné. Akce přerušena.");
          else
            files[output] += Translate(s.text);
        } else {
          output.clear();
          if (s.text != kNames[2]) files[output = s.text].clear();
        }
      }
      ErrorText.clear();
      RunProgram(p, numbers[first], numbers[i]);
      if (ErrorText != error)
        failure = "the run ending at statement " + std::to_string(i + 1) + " left \"" + Cp1250ToUtf8(ErrorText) +
                  "\", the model \"" + Cp1250ToUtf8(error) + "\"";
      ErrorText.clear();  // shown to the user by the caller
      first = i + 1;
      if (!failure.empty()) break;
      const std::string disk = testkit::ReadWholeFile(dir / "prot.txt");
      if (disk != Translate(protocol))
        failure = "after statement " + std::to_string(i + 1) + " the protocol file holds \"" + Cp1250ToUtf8(disk) + "\"";
      for (const auto& [name, text] : files) {
        const std::string real = testkit::ReadWholeFile(dir / name);
        if (failure.empty() && real != text)
          failure = "after statement " + std::to_string(i + 1) + " " + name + " holds \"" + Cp1250ToUtf8(real) +
                    "\", the model \"" + Cp1250ToUtf8(text) + "\"";
      }
    }
    CloseProtokol(prot);
    p.Protocol = nullptr;
    SetTextPrintDeviceFactory(nullptr);
    if (!failure.empty()) return failure;
    // On paper: the protocol's lines as they were written.
    std::vector<std::string> want;
    std::string line;
    for (size_t k = 0; k < protocol.size(); ++k) {
      if (protocol.compare(k, 2, "\r\n") == 0) {
        want.push_back(line);
        line.clear();
        ++k;
      } else {
        line += protocol[k];
      }
    }
    if (!line.empty()) want.push_back(line);
    std::vector<std::string> printed = testkit::PrintedLines(ops);
    while (!want.empty() && want.back().empty()) want.pop_back();
    if (printed != want) return "the printed protocol differs: " + std::to_string(printed.size()) + " lines, the model " + std::to_string(want.size());
    return "";
  }
};

TEST_F(OutputSequences, FilesProtocolAndPaperFollowTheModel) {
  OutputCharTable['a'] = 'A';
  const int count = testkit::SequenceCount(500);
  for (int seq = 0; seq < count; ++seq) {
    std::mt19937 rng(7100u + unsigned(seq));
    std::vector<Step> steps;
    const int n = 3 + int(rng() % 25);
    for (int i = 0; i < n; ++i) {
      Step s;
      const unsigned r = rng() % 10;
      s.op = r < 3 ? WRITE : r < 5 ? WRITELN : r < 8 ? PRINT : NEWOUTFILE;
      if (s.op == NEWOUTFILE) {
        s.text = kNames[rng() % 3];
      } else {
        const int len = int(rng() % 6);
        for (int k = 0; k < len; ++k) s.text += "ab\xE8 z"[rng() % 5];
      }
      s.runEnds = rng() % 4 == 0;
      steps.push_back(s);
    }
    const std::string failure = RunSteps(steps);
    if (failure.empty()) continue;
    const std::vector<Step> shortest =
        testkit::ShrinkSequence(steps, [&](const std::vector<Step>& s) { return !RunSteps(s).empty(); });
    FAIL() << "sequence " << seq << ": " << RunSteps(shortest) << "\nshortest program:\n" << ShowSteps(shortest);
  }
  ResetCharTables();
}

}  // namespace
}  // namespace qvo::langtest
