// Text-file handles of task programs driven by seeded random sequences of
// opening, writing, reading, skipping, seeking and closing against a model:
// a byte array per file and, per handle, its file, mode and position. Every
// operation goes to every kind of handle: reads to handles opened for
// writing (which read as empty), writes to handles opened with R (which
// read and write at one position). After every step the result the program
// sees is compared (the handle, what was read, the position, the error
// codes), and after every close and at the end the bytes of every file on
// disk. QVO_SEQ_COUNT sets the number of sequences (a longer run); a
// mismatch prints the shortest sequence that shows it.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "lang/interp.h"
#include "lang_fixture.h"
#include "platform/lebytes.h"
#include "testkit/process.h"
#include "testkit/sequence.h"

namespace qvo::langtest {
namespace {

using enum TBuiltin;

enum : uint8_t {
  FILL = 7, TFCLEARERR = 106, TFCLOSE = 107, TFSEEK = 110, TFSKIP = 111, TFWRITE = 114, TFWRITELN = 116
};

enum class Op { Open, Write, WriteLn, GetChars, GetLine, Seek, Close, GetErc, FilPos, ClearErr, Empty, GetChar, Skip };

struct Step {
  Op op;
  int file = 0;         // Open: which name
  std::string text;     // Open: the mode; writes: the text
  int32_t handle = 0;   // every other operation
  int32_t n = 0;        // GetChars: the count; Seek: the position
};

const char* const kNames[] = {"a.txt", "b.txt", "c.txt"};

std::string Describe(const Step& s) {
  std::ostringstream o;
  switch (s.op) {
    case Op::Open: o << "TFOPEN('" << kNames[s.file] << "', '" << s.text << "')"; break;
    case Op::Write: o << "TFWRITE(" << s.handle << ", " << s.text.size() << " chars)"; break;
    case Op::WriteLn: o << "TFWRITELN(" << s.handle << ", " << s.text.size() << " chars)"; break;
    case Op::GetChars: o << "TFGETCHARS(" << s.handle << ", " << s.n << ")"; break;
    case Op::GetLine: o << "TFGETLINE(" << s.handle << ")"; break;
    case Op::Seek: o << "TFSEEK(" << s.handle << ", " << s.n << ")"; break;
    case Op::Close: o << "TFCLOSE(" << s.handle << ")"; break;
    case Op::GetErc: o << "TFGETERC(" << s.handle << ")"; break;
    case Op::FilPos: o << "TFFILPOS(" << s.handle << ")"; break;
    case Op::ClearErr: o << "TFCLEARERR(" << s.handle << ")"; break;
    case Op::Empty: o << "TFEMPTY(" << s.handle << ")"; break;
    case Op::GetChar: o << "TFGETCHAR(" << s.handle << ")"; break;
    case Op::Skip: o << "TFSKIP(" << s.handle << ")"; break;
  }
  return o.str();
}

// What a user expects of the files: written from the operations' meaning.
struct Model {
  struct Handle {
    int file = 0;
    char mode = 'R';
    int64_t pos = 0;      // reading: the next byte; writing: bytes in the file so far
    std::string pending;  // a writer's bytes since the opening, on disk at the close
    int code = 0;         // the file's error code (106: the opening failed)
    bool wrote = false;   // an R handle that wrote: its file may not be on disk yet
  };
  std::optional<std::string> files[3];  // missing, or the bytes on disk
  std::vector<std::optional<Handle>> slots;
  int32_t lastError = 0;

  Handle* Resolve(int32_t h) {
    if (h >= 1 && size_t(h) <= slots.size() && slots[size_t(h) - 1]) {
      lastError = 0;
      return &*slots[size_t(h) - 1];
    }
    lastError = h;
    return nullptr;
  }
  // The bytes a reader of file F sees: the file as it is.
  const std::string& Bytes(int f) {
    static const std::string none;
    return files[f] ? *files[f] : none;
  }
  // The result as the program shows it ("" for statements).
  std::string Apply(const Step& s) {
    switch (s.op) {
      case Op::Open: {
        const char m = s.text.empty() ? 0 : char(std::toupper(uint8_t(s.text[0])));
        if (m != 'R' && m != 'W' && m != 'A') return lastError = -106, "-106";
        size_t slot = 0;
        while (slot < slots.size() && slots[slot]) ++slot;
        if (slot == slots.size()) slots.emplace_back();
        Handle h;
        h.file = s.file;
        h.mode = m;
        if (m == 'R' && !files[s.file]) {
          h.code = 106;
          slots[slot] = h;
          return std::to_string(-int32_t(slot + 1));
        }
        if (m == 'W') files[s.file] = std::string();
        if (!files[s.file]) files[s.file] = std::string();
        h.pos = m == 'A' ? int64_t(files[s.file]->size()) : 0;
        slots[slot] = h;
        return std::to_string(slot + 1);
      }
      case Op::Write:
      case Op::WriteLn: {
        Handle* h = Resolve(s.handle);
        if (!h || h->code) return "";
        const std::string t = s.op == Op::WriteLn ? s.text + "\r\n" : s.text;
        if (h->mode == 'R') {
          // Over the bytes at the position, the file growing past its end;
          // a read after it goes on behind the bytes written.
          std::string& b = *files[h->file];
          if (b.size() < size_t(h->pos) + t.size()) b.resize(size_t(h->pos) + t.size());
          b.replace(size_t(h->pos), t.size(), t);
          h->wrote = true;
        } else {
          h->pending += t;
        }
        h->pos += int64_t(t.size());
        return "";
      }
      case Op::GetChars: {
        Handle* h = Resolve(s.handle);
        if (!h || h->code || h->mode != 'R') return "''";
        const std::string& b = Bytes(h->file);
        std::string r;
        while (int32_t(r.size()) < std::min(s.n, 255) && size_t(h->pos) < b.size() && uint8_t(b[size_t(h->pos)]) >= 32)
          r += b[size_t(h->pos++)];
        return "'" + r + "'";
      }
      case Op::GetLine: {
        Handle* h = Resolve(s.handle);
        if (!h || h->code || h->mode != 'R') return "''";
        const std::string& b = Bytes(h->file);
        std::string r;
        while (size_t(h->pos) < b.size()) {
          const char c = b[size_t(h->pos++)];
          if (c == '\r') {
            if (size_t(h->pos) < b.size() && b[size_t(h->pos)] == '\n') ++h->pos;  // the line's end is taken whole
            break;
          }
          if (c == '\n') continue;
          if (r.size() < 255) r += c;
        }
        return "'" + r + "'";
      }
      case Op::Seek: {
        Handle* h = Resolve(s.handle);
        if (h && !h->code) h->pos = s.n;
        return "";
      }
      case Op::Close: {
        Handle* h = Resolve(s.handle);
        if (!h) return "";
        if (h->mode != 'R') *files[h->file] += h->pending;
        slots[size_t(s.handle) - 1].reset();
        return "";
      }
      case Op::GetErc: {
        Handle* h = Resolve(s.handle);
        return std::to_string(h ? h->code : lastError);
      }
      case Op::FilPos: {
        Handle* h = Resolve(s.handle);
        return std::to_string(h && !h->code ? h->pos : 0);
      }
      case Op::ClearErr: {
        Handle* h = Resolve(s.handle);
        if (h) h->code = 0;
        return "";
      }
      case Op::Empty: {
        Handle* h = Resolve(s.handle);
        if (!h || h->code || h->mode != 'R') return "ANO";
        return size_t(h->pos) >= Bytes(h->file).size() ? "ANO" : "NE";
      }
      case Op::GetChar: {
        Handle* h = Resolve(s.handle);
        const char none = 0;
        if (!h || h->code || h->mode != 'R' || size_t(h->pos) >= Bytes(h->file).size())
          return "'" + std::string(1, none) + "'";
        return "'" + std::string(1, Bytes(h->file)[size_t(h->pos)]) + "'";
      }
      case Op::Skip: {
        Handle* h = Resolve(s.handle);
        if (h && !h->code && h->mode == 'R' && size_t(h->pos) < Bytes(h->file).size()) ++h->pos;
        return "";
      }
    }
    return "?";
  }
};

bool Valid(const std::vector<Step>& steps);

// The generator: favours the ends (past the end of a file, a closed or
// foreign handle, the same step twice) and keeps one handle per file, a
// reader only on a file no writer holds (a second reader of a file is fine).
std::vector<Step> Generate(uint32_t seed, int length) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  Model shadow;
  std::vector<Step> steps;
  auto text = [&] {
    static const char* const pieces[] = {"x", "abc", "line", " ", "|", "1.5", "\t"};
    std::string t;
    const int k = pick(3);
    for (int i = 0; i < k; ++i) t += pick(8) == 7 ? std::string(200, char('a' + pick(26))) : std::string(pieces[pick(7)]);
    return t.substr(0, 255);  // what a text variable holds
  };
  for (int i = 0; i < length; ++i) {
    std::vector<int32_t> readers, writers;
    bool writing[3] = {}, open[3] = {};
    for (size_t n = 0; n < shadow.slots.size(); ++n) {
      if (!shadow.slots[n]) continue;
      open[shadow.slots[n]->file] = true;
      (shadow.slots[n]->mode == 'R' ? readers : writers).push_back(int32_t(n + 1));
      if (shadow.slots[n]->mode != 'R') writing[shadow.slots[n]->file] = true;
    }
    // Now and then a read goes to a handle opened for writing.
    auto readHandle = [&](std::vector<int32_t>& own) -> int32_t {
      if (!writers.empty() && pick(6) == 0) return writers[size_t(pick(int(writers.size())))];
      return own.empty() || pick(8) == 0 ? (pick(2) ? 0 : int32_t(shadow.slots.size() + 1 + size_t(pick(3))))
                                         : own[size_t(pick(int(own.size())))];
    };
    auto anyHandle = [&](std::vector<int32_t>& own) -> int32_t {
      if (own.empty() || pick(8) == 0) return pick(2) ? 0 : int32_t(shadow.slots.size() + 1 + size_t(pick(3)));
      return own[size_t(pick(int(own.size())))];
    };
    Step s{Op::Open};
    const int r = pick(20);
    if (r < 5) {
      s.op = Op::Open;
      s.file = pick(3);
      static const char* const modes[] = {"R", "W", "A", "r", "write", "x", ""};
      s.text = modes[pick(7)];
      const char m = s.text.empty() ? 0 : char(std::toupper(uint8_t(s.text[0])));
      // A writer takes a file nobody holds; a reader one no writer holds.
      if ((m == 'W' || m == 'A') && open[s.file]) s.text = "R";
      if (writing[s.file] && !s.text.empty() && std::toupper(uint8_t(s.text[0])) == 'R') continue;
    } else if (r < 8) {
      s.op = pick(2) ? Op::Write : Op::WriteLn;
      // Now and then a write goes to a handle opened with R.
      s.handle = !readers.empty() && pick(4) == 0 ? readers[size_t(pick(int(readers.size())))] : anyHandle(writers);
      s.text = text();
    } else if (r < 11) {
      s.op = Op::GetChars;
      s.handle = readHandle(readers);
      static const int32_t counts[] = {0, 1, 3, 255, 300, -1};
      s.n = counts[pick(6)];
    } else if (r < 13) {
      s.op = Op::GetLine;
      s.handle = readHandle(readers);
    } else if (r < 14) {
      s.op = Op::Seek;
      s.handle = anyHandle(readers);
      const int32_t h = s.handle;
      const int64_t size = h >= 1 && size_t(h) <= shadow.slots.size() && shadow.slots[size_t(h) - 1]
                               ? int64_t(shadow.Bytes(shadow.slots[size_t(h) - 1]->file).size())
                               : 0;
      s.n = int32_t(pick(3) == 0 ? size : size > 0 ? pick(int(size + 1)) : 0);
    } else if (r < 16) {
      s.op = Op::Close;
      std::vector<int32_t> all = readers;
      all.insert(all.end(), writers.begin(), writers.end());
      s.handle = anyHandle(all);
    } else {
      static const Op status[] = {Op::GetErc, Op::FilPos, Op::ClearErr, Op::Empty, Op::GetChar, Op::Skip};
      s.op = status[pick(6)];
      std::vector<int32_t> all = readers;
      all.insert(all.end(), writers.begin(), writers.end());
      s.handle = s.op == Op::GetChar || s.op == Op::Skip ? readHandle(readers) : anyHandle(all);
    }
    steps.push_back(s);
    if (!Valid(steps)) {
      steps.pop_back();
      continue;
    }
    shadow.Apply(s);
    if (s.op != Op::Open && pick(6) == 0) steps.push_back(s), shadow.Apply(s);  // the same step twice
  }
  // Everything closed at the end, so that every file can be compared.
  for (size_t n = 0; n < shadow.slots.size(); ++n)
    if (shadow.slots[n]) {
      Step c{Op::Close};
      c.handle = int32_t(n + 1);
      shadow.Apply(c);
      steps.push_back(c);
    }
  return steps;
}

// Whether a sequence keeps the generator's rules (a shrunk one must too):
// one writer per file and no other handle beside it (an R handle that wrote
// is a writer), seeks on R handles inside the file. Reads go to any handle,
// writes to writers and to an R handle alone on its file: two handles on
// one file that writes would each see what the other's buffer holds, which
// no model of the files alone can tell.
bool Valid(const std::vector<Step>& steps) {
  Model m;
  for (const Step& s : steps) {
    Model::Handle* h = s.handle >= 1 && size_t(s.handle) <= m.slots.size() && m.slots[size_t(s.handle) - 1]
                           ? &*m.slots[size_t(s.handle) - 1]
                           : nullptr;
    switch (s.op) {
      case Op::Open: {
        const char mode = s.text.empty() ? 0 : char(std::toupper(uint8_t(s.text[0])));
        for (auto& slot : m.slots) {
          if (!slot || slot->file != s.file) continue;
          if (mode == 'W' || mode == 'A' || (mode == 'R' && (slot->mode != 'R' || slot->wrote))) return false;
        }
        break;
      }
      case Op::Write:
      case Op::WriteLn:
        if (h && h->mode == 'R' && !h->code)
          for (size_t n = 0; n < m.slots.size(); ++n)
            if (m.slots[n] && int32_t(n + 1) != s.handle && m.slots[n]->file == h->file) return false;
        break;
      case Op::Seek:
        if (h && (h->mode != 'R' || s.n > int32_t(m.Bytes(h->file).size()))) return false;
        break;
      // Clearing the failure of an opening leaves a handle of no file, whose
      // every later call fails in its own way: not part of the model.
      case Op::ClearErr:
        if (h && h->code == 106) return false;
        break;
      default: break;
    }
    m.Apply(s);
  }
  return true;
}

class TextFileSequences : public TaskProtocolTest {
 public:
  // One statement per operation over variables the runner fills in.
  void BuildProgram() {
    name = b.Variable("NAME", kTypeChar, 256);
    mode = b.Variable("MODE", kTypeChar, 256);
    h = b.Variable("H", kTypeLong);
    n = b.Variable("N", kTypeLong);
    t = b.Variable("T", kTypeChar, 256);
    r = b.Variable("R", kTypeChar, 256);
    l = b.Variable("L", kTypeLong);
    flag = b.Variable("B", kTypeBool);
    at[Op::Open] = St(FILL, {{b.Var(name), b.Var(mode), Fn(TFOPEN, 2)}, {b.Var(l)}}, 1);
    at[Op::Write] = St(TFWRITE, {{b.Var(h)}, {b.Var(t)}}, 1);
    at[Op::WriteLn] = St(TFWRITELN, {{b.Var(h)}, {b.Var(t)}}, 1);
    at[Op::GetChars] = St(FILL, {{b.Var(h), b.Var(n), Fn(TFGETCHARS, 2)}, {b.Var(r)}}, 1);
    at[Op::GetLine] = St(FILL, {{b.Var(h), Fn(TFGETLINE, 1)}, {b.Var(r)}}, 1);
    at[Op::Seek] = St(TFSEEK, {{b.Var(h)}, {b.Var(n)}});
    at[Op::Close] = St(TFCLOSE, {{b.Var(h)}});
    at[Op::GetErc] = St(FILL, {{b.Var(h), Fn(TFGETERC, 1)}, {b.Var(l)}}, 1);
    at[Op::FilPos] = St(FILL, {{b.Var(h), Fn(TFFILPOS, 1)}, {b.Var(l)}}, 1);
    at[Op::ClearErr] = St(TFCLEARERR, {{b.Var(h)}});
    at[Op::Empty] = St(FILL, {{b.Var(h), Fn(TFEMPTY, 1)}, {b.Var(flag)}}, 1);
    at[Op::GetChar] = St(FILL, {{b.Var(h), Fn(TFGETCHAR, 1)}, {b.Var(r)}}, 1);
    at[Op::Skip] = St(TFSKIP, {{b.Var(h)}});
    b.Build(p);
  }
  void PutText(int var, const std::string& s) {
    uint8_t* v = p.VarAddress[size_t(var) - 1];
    const size_t len = std::min<size_t>(s.size(), 255);
    v[0] = uint8_t(len);
    std::memcpy(v + 1, s.data(), len);
  }
  std::string GetText(int var) {
    const uint8_t* v = p.VarAddress[size_t(var) - 1];
    return std::string(reinterpret_cast<const char*>(v + 1), v[0]);
  }
  int32_t GetLong(int var) { return platform::LeGetI32(p.VarAddress[size_t(var) - 1]); }

  // Runs the steps in a fresh folder and program; the first mismatch, or "".
  std::string Check(const std::vector<Step>& steps) {
    FreeProgramContext(p);
    p = TTaskProgram();
    b = ProgramBuilder();
    testkit::TempDir folder;
    task->DataDir = folder.path();
    BuildProgram();
    Model model;
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      PutText(name, kNames[s.file]);
      PutText(mode, s.text);
      PutText(t, s.text);
      PutText(r, "?");
      platform::LePutI32(p.VarAddress[size_t(h) - 1], s.handle);
      platform::LePutI32(p.VarAddress[size_t(n) - 1], s.n);
      RunProgram(p, at[s.op], at[s.op]);
      std::string got;
      switch (s.op) {
        case Op::Open:
        case Op::GetErc:
        case Op::FilPos: got = std::to_string(GetLong(l)); break;
        case Op::GetChars:
        case Op::GetLine:
        case Op::GetChar: got = "'" + GetText(r) + "'"; break;
        case Op::Empty: got = p.VarAddress[size_t(flag) - 1][0] ? "ANO" : "NE"; break;
        default: break;
      }
      if (!ErrorText.empty()) got += " ERROR " + Cp1250ToUtf8(ErrorText);
      ErrorText.clear();
      const std::string want = model.Apply(s);
      std::string where = "step " + std::to_string(i + 1) + " " + Describe(s);
      if (got != want) return where + ": got " + got + ", expected " + want;
      if (s.op == Op::Close || i + 1 == steps.size()) {
        for (int f = 0; f < 3; ++f) {
          bool held = false;
          for (auto& slot : model.slots) held |= slot && slot->file == f && (slot->mode != 'R' || slot->wrote);
          if (held) continue;
          const std::string path = folder / kNames[f];
          const bool exists = std::filesystem::exists(path);
          if (exists != model.files[f].has_value())
            return where + ": " + kNames[f] + (exists ? " exists" : " is missing");
          if (exists && testkit::ReadWholeFile(path) != *model.files[f])
            return where + ": " + kNames[f] + " holds " + std::to_string(testkit::ReadWholeFile(path).size()) +
                   " bytes, expected " + std::to_string(model.files[f]->size());
        }
      }
    }
    FreeProgramContext(p);
    return "";
  }

  // The shortest sequence found by dropping steps while it still fails.
  std::vector<Step> Shrink(std::vector<Step> steps) {
    return testkit::ShrinkSequence(std::move(steps), [&](const std::vector<Step>& shorter) {
      return Valid(shorter) && !Check(shorter).empty();
    });
  }

  int name = 0, mode = 0, h = 0, n = 0, t = 0, r = 0, l = 0, flag = 0;
  std::map<Op, int> at;
};

TEST_F(TextFileSequences, EveryStepShowsWhatTheModelExpects) {
  const int count = testkit::SequenceCount(1000);
  for (int seq = 0; seq < count; ++seq) {
    const std::vector<Step> steps = Generate(uint32_t(seq) * 7919u + 1u, 40);
    ASSERT_TRUE(Valid(steps)) << seq;
    const std::string failure = Check(steps);
    if (failure.empty()) continue;
    const std::vector<Step> shortest = Shrink(steps);
    std::string shown;
    for (const Step& s : shortest) shown += "  " + Describe(s) + "\n";
    ADD_FAILURE() << "sequence " << seq << ": " << Check(shortest) << "\nshortest sequence:\n" << shown;
    return;
  }
}

}  // namespace
}  // namespace qvo::langtest
