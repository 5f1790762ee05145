// The statement task with what an export needs around it: the registry's
// folders (the machine's key folder made, as its administrator makes it),
// the scramble sentence and the armour's pass phrase, and the program's
// parameters naming the producer and the task VYK.
#pragma once
#include <filesystem>

#include "common/registry.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "exchange/tests/statement_fixture.h"
#include "shell/qvoparam.h"

namespace qvo::testfix {

class ExportFixture : public StatementTaskTest {
 protected:
  void SetUp() override {
    SetRegistryFolders(dir / "user", dir / "machine");
    std::filesystem::create_directories(dir / "machine/Valcor Software s.r.o.");
    SetScrambleSentence("Pet slov tajne vety stačí Opravdu");
    SetArmourPassPhrase("zkouskaa");
    TQvoParam& p = CreateProgramParams();
    p.IcoProd = "99999999";
    TQvoTaskRow row;
    row.Name = "VYK";
    p.Tasks.push_back(row);
  }
  void TearDown() override {
    FreeProgramParams();
    ResetKeySettings();
    SetRegistryFolders("", "");
    StatementTaskTest::TearDown();
  }
};

}  // namespace qvo::testfix
