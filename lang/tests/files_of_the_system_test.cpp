// A program's output and text files never land on a file the system holds
// for the tasks: the data and index files of the open complex, the error
// files of a check run, the state file of the user folder, the protocol.
// Every statement that would write, empty, delete or rename such a file is
// refused with its code and the file keeps its bytes, whatever the letter
// case of the name the program gives.
#include <filesystem>
#include <functional>

#include "common/protokol.h"
#include "lang/interp.h"
#include "lang_fixture.h"
#include "platform/cp1250.h"
#include "tasks/batchlocks.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo::langtest {
namespace {

enum : uint8_t { FILL = 7, WRITE = 9, PRINT = 16, TFCLOSE = 107, TFWRITE = 114, NEWOUTFILE = 121 };
using enum TBuiltin;

class FilesOfTheSystem : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    k.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
    k.module.keys = {{"ICO", 8, 0}};
    k.Write(dir.path());
    ASSERT_TRUE(k.Activate(dir.path()));
    for (const char* ico : {"00000001", "00000002"})
      ASSERT_TRUE(testkit::CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", ico}, {"POCET", "7"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(CurrentTask->Complex.get()));
    testkit::WriteWholeFile(dir / "k0712.erk", "chyby");
    testkit::WriteWholeFile(dir / "QVO.PCF", "[stav]");
    InitProtokol(prot);
    SetProtokolFile(prot, dir / "protokol.txt", false);
    OpenProtokol(prot, false, &p.AbortFlag);
    Fresh();
  }
  void TearDown() override {
    FreeProgramContext(p);
    CloseProtokol(prot);
    testkit::CheckTask::Deactivate();
    ProtocolTest::TearDown();
  }
  // A new program with the protocol of the run.
  void Fresh() {
    FreeProgramContext(p);
    p = TTaskProgram{};
    p.Protocol = &prot;
    b = ProgramBuilder();
    Out.clear();
  }
  // The name with its last component in capitals.
  static std::string Capitals(const std::string& path) {
    const size_t slash = path.rfind('/') + 1;
    return path.substr(0, slash) + Cp1250UpperStr(path.substr(slash));
  }
  testkit::TempDir dir;
  testkit::CheckTask k;
  TProtokol prot;
};

TEST_F(FilesOfTheSystem, EveryWritingStatementIsRefusedAndTheFileKeepsItsBytes) {
  bool engine = false;
  const std::string data = TaskDataFileName(CurrentTask, engine);
  ASSERT_TRUE(engine);
  ASSERT_FALSE(data.empty());
  const std::string index = data.substr(0, data.rfind('.')) + ".tkx";
  ASSERT_TRUE(std::filesystem::exists(index)) << index;
  struct File {
    const char* what;
    std::string path;  // on disk
    std::string name;  // as the program gives it
    bool grows = false;  // the protocol takes what the program writes
  };
  const std::vector<File> files = {
      {"data", data, data},
      {"data in capitals", data, Capitals(data)},
      {"index", index, Capitals(index)},
      {"error file", dir / "k0712.erk", dir / "K0712.ERK"},
      {"state file", dir / "QVO.PCF", dir / "qvo.pcf"},
      {"protocol", dir / "protokol.txt", dir / "PROTOKOL.TXT", true},
  };
  struct Statement {
    const char* what;
    std::function<void(FilesOfTheSystem&, const std::string&)> program;
    std::string expect;  // ~ stands for the name
  };
  const std::string refused = "-1|Chyba otevření souboru ~: soubor používá systém.|";
  auto openAs = [](const char* mode) {
    return [mode](FilesOfTheSystem& t, const std::string& name) {
      const int h = t.b.Variable("H", kTypeLong);
      t.St(FILL, {{t.b.LitText(name), t.b.LitText(mode), Fn(TFOPEN, 2)}, {t.b.Var(h)}}, 1);
      t.St(WRITE, {{t.b.Var(h)}}, 1);
      t.St(WRITE, {{t.b.LitLong(1), Fn(TFGETERM, 1)}}, 1);
      t.St(TFWRITE, {{t.b.LitLong(1)}, {t.b.LitText("prepsano")}}, 1);
      t.St(TFCLOSE, {{t.b.LitLong(1)}});
    };
  };
  const std::vector<Statement> statements = {
      {"NEWOUTFILE",
       [](FilesOfTheSystem& t, const std::string& name) {
         const int code = t.b.Variable("K", kTypeLong);
         t.St(NEWOUTFILE, {{t.b.LitText(name)}, {t.b.Var(code)}});
         t.St(WRITE, {{t.b.Var(code)}}, 1);
       },
       "5|"},
      {"TFOPEN W", openAs("W"), refused},
      {"TFOPEN A", openAs("A"), refused},
      {"TFDELETE",
       [](FilesOfTheSystem& t, const std::string& name) {
         t.St(WRITE, {{t.b.LitText(name), Fn(TFDELETE, 1)}}, 1);
       },
       "NE|"},
      {"TFRENAME away",
       [](FilesOfTheSystem& t, const std::string& name) {
         t.St(WRITE, {{t.b.LitText(name), t.b.LitText("jinam.txt"), Fn(TFRENAME, 2)}}, 1);
       },
       "NE|"},
  };
  for (const File& f : files) {
    for (const Statement& s : statements) {
      const std::string before = testkit::ReadWholeFile(f.path);
      Fresh();
      s.program(*this, f.name);
      std::string expect = s.expect;
      if (const size_t at = expect.find('~'); at != std::string::npos) expect.replace(at, 1, f.name);
      EXPECT_EQ(RunAll(), expect) << s.what << " on the " << f.what;
      FreeProgramContext(p);
      const std::string after = testkit::ReadWholeFile(f.path);
      EXPECT_EQ(f.grows ? after.substr(0, before.size()) : after, before) << s.what << " on the " << f.what;
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(CurrentTask->DataDir) / "jinam.txt"))
          << s.what << " on the " << f.what;
    }
  }
}

// Opened for reading, a file of the system is read but never written.
TEST_F(FilesOfTheSystem, ReadingOpensTheFileReadOnly) {
  const int h = b.Variable("H", kTypeLong);
  St(FILL, {{b.LitText(dir / "K0712.ERK"), b.LitText("R"), Fn(TFOPEN, 2)}, {b.Var(h)}}, 1);
  St(WRITE, {{b.Var(h)}, {b.Var(h), Fn(TFGETLINE, 1)}}, 2);
  St(TFWRITE, {{b.Var(h)}, {b.LitText("prepsano")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  const std::string out = RunAll();
  // The write is refused as on any file that may only be read.
  EXPECT_EQ(out, "1|chyby|ERROR Chyba zápisu do souboru ~" + dir / "k0712.erk" + "~.");
  FreeProgramContext(p);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "k0712.erk"), "chyby");
}

// Other files, and a file the program itself holds open, are written as
// before: only the system's own files are kept from the program.
TEST_F(FilesOfTheSystem, OrdinaryFilesAndTheProgramsOwnStayWritable) {
  const int code = b.Variable("K", kTypeLong);
  const int h = b.Variable("H", kTypeLong);
  St(NEWOUTFILE, {{b.LitText("volny.txt")}, {b.Var(code)}});
  St(PRINT, {{b.LitText("a")}}, 1);
  St(FILL, {{b.LitText("volny.txt"), b.LitText("R"), Fn(TFOPEN, 2)}, {b.Var(h)}}, 1);
  St(NEWOUTFILE, {{b.LitText("VOLNY.TXT")}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}, {b.Var(h)}}, 2);
  St(PRINT, {{b.LitText("b")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  St(FILL, {{b.LitText("druhy.txt"), b.LitText("W"), Fn(TFOPEN, 2)}, {b.Var(h)}}, 1);
  St(TFWRITE, {{b.Var(h)}, {b.LitText("c")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  St(WRITE, {{b.LitText("druhy.txt"), b.LitText("treti.txt"), Fn(TFRENAME, 2)}}, 1);
  St(WRITE, {{b.LitText("treti.txt"), Fn(TFDELETE, 1)}}, 1);
  EXPECT_EQ(RunAll(), "0|1|ANO|ANO|");
  FreeProgramContext(p);
  EXPECT_EQ(testkit::ReadWholeFile(std::filesystem::path(CurrentTask->DataDir) / "volny.txt"), "b");
}

// A name a program takes from a field of 40 characters (READ answered
// "vystup.txt") ends in blanks; the file it makes is named without them, as
// the Windows file system names it, for NEWOUTFILE and TFOPEN alike.
TEST_F(FilesOfTheSystem, ANameFromAFieldLosesItsTrailingBlanks) {
  const int name = b.Variable("JMENO", kTypeChar, 40);
  const int other = b.Variable("DRUHE", kTypeChar, 40);
  const int code = b.Variable("K", kTypeLong);
  const int h = b.Variable("H", kTypeLong);
  St(FILL, {{b.LitText("vystup.txt")}, {b.Var(name)}}, 1);
  St(FILL, {{b.LitText("druhy.txt")}, {b.Var(other)}}, 1);
  St(NEWOUTFILE, {{b.Var(name)}, {b.Var(code)}});
  St(PRINT, {{b.LitText("a")}}, 1);
  St(FILL, {{b.Var(other), b.LitText("W"), Fn(TFOPEN, 2)}, {b.Var(h)}}, 1);
  St(TFWRITE, {{b.Var(h)}, {b.LitText("c")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  St(WRITE, {{b.Var(code)}, {b.Var(other), Fn(TFEXISTS, 1)}}, 2);
  EXPECT_EQ(RunAll(), "0|ANO|");
  FreeProgramContext(p);
  const std::filesystem::path data(CurrentTask->DataDir);
  EXPECT_EQ(testkit::ReadWholeFile(data / "vystup.txt"), "a");
  EXPECT_EQ(testkit::ReadWholeFile(data / "druhy.txt"), "c");
  for (const auto& e : std::filesystem::directory_iterator(data))
    EXPECT_NE(e.path().filename().string().back(), ' ') << e.path();
}

}  // namespace
}  // namespace qvo::langtest
