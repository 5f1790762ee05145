// The files of the foreign-system exchange: the request written for chosen
// statements against a golden text, and the answer read in a checking pass
// before anything is stored.
#include <filesystem>

#include "editor/foreignfiles.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "testkit/editor/statement_fixture.h"
#include "shell/qvoparam.h"
#include "tasks/record.h"

namespace qvo::editortest {
namespace {

class ForeignFiles : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask task = Task("vyk", "vyk.v01");
    task.tk2 = tk2;
    task.fields.push_back({"FL", 'B', 1});
    task.fields.push_back({"POCET_Z", 'I', 4});
    ASSERT_NO_FATAL_FAILURE(Install(task));
    // "STARE" shows JMENO under a name the record no longer has.
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"JMENO", 1, 130, 2, 0, 20, 30, 40, 5, "JMENO"},
                            {"C1", 2, 65, 3, 4, 20, 40, 10, 5, "C1"},
                            {"C2", 2, 66, 0, 0, 20, 40, 10, 5, "C2"},
                            {"STARE", 2, 67, 0, 0, 20, 50, 10, 5, "JMENO"}});
    recs = {Add("25596641", "1203", {{"JMENO", "Alfa \"A\""}, {"C1", "17"}}),
            Add("11111111", "1203", {{"JMENO", "Beta"}})};
    // Kinds by object: 64 a classic section, 130 a free section, 65 a
    // table, 66 an error of the library.
    FormLib().FieldInfo = [this](int32_t handle, int32_t page, int32_t object, int32_t row, int32_t column,
                                 std::string& kind, std::string& section, std::string& rowText, std::string& columnText,
                                 std::string& rowLegend, std::string& columnLegend) -> int32_t {
      infoCalls.push_back(std::to_string(handle) + "/" + std::to_string(page) + "/" + std::to_string(object));
      if (object == 66 && failInfo) return 4;
      kind = object == 64 ? "O" : object == 130 ? "G" : "T";
      section = "A";
      rowText = std::to_string(row + 1);
      columnText = std::to_string(column + 2);
      rowLegend = Cz("Tržby");
      columnLegend = "sl. 1";
      return 0;
    };
    QvoParam = std::make_unique<TQvoParam>();
    QvoParam->FrgAutDir = dir.path();
  }
  std::vector<std::string> Keys() {
    return {"255966411203", "111111111203"};
  }
  // The record of a statement, read again from the file.
  std::string Stored(int32_t rec, const std::string& field) {
    GotoRec(Complex(), rec);
    return Get(field);
  }
  char StoredIN(int32_t rec, const std::string& field) {
    GotoRec(Complex(), rec);
    return GetValINByName(field);
  }
  std::string Answer(const std::string& body) {
    const std::string name = dir / "odpoved.ans";
    testkit::WriteWholeFile(name, body);
    return name;
  }

  std::vector<int32_t> recs;
  std::vector<std::string> infoCalls;
  bool failInfo = false;
  bool tk2 = false;  // the task's data kept without IN flags
};

// The same statements kept without IN flags.
class ForeignFilesWithoutInFlags : public ForeignFiles {
 protected:
  ForeignFilesWithoutInFlags() { tk2 = true; }
};

TEST_F(ForeignFiles, TheRequestEqualsTheGoldenText) {
  TDataINavigSupp s;
  std::string name;
  ASSERT_TRUE(WriteRequestFile(s, Keys(), nullptr, name)) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(name, dir / "vyk.req");
  const std::string golden = Cz(
      "vykaz_def=1\r\n"
      "  jm_vyk=\"vyk\"\r\n"
      "  pole_def=5\r\n"
      "    db_jmeno=\"ICO\"\r\n"
      "    typ=C\r\n"
      "    delka=8\r\n"
      "    maska=\"\"\r\n"
      "    oddil=\"A\"\r\n"
      "    radek=1\r\n"
      "    sloupec=2\r\n"
      "    leg_rad=\"Tržby\"\r\n"
      "    leg_slp=\"sl. 1\"\r\n"
      "    *\r\n"
      "    db_jmeno=\"JMENO\"\r\n"
      "    typ=C\r\n"
      "    delka=20\r\n"
      "    maska=\"\"\r\n"
      "    oddil=\"A\"\r\n"
      "    radek=3\r\n"
      "    leg_rad=\"Tržby\"\r\n"
      "    *\r\n"
      "    db_jmeno=\"C1\"\r\n"
      "    typ=I\r\n"
      "    maska=\"\"\r\n"
      "    *\r\n"
      "    db_jmeno=\"C2\"\r\n"
      "    typ=I\r\n"
      "    maska=\"\"\r\n"
      "    *\r\n"
      "    db_jmeno=\"STARE\"\r\n"
      "    typ=C\r\n"
      "    delka=20\r\n"
      "    maska=\"\"\r\n"
      "    *\r\n"
      "  *\r\n"
      "\r\n\r\n"
      "vykaz_data=2,1\r\n"
      "  jm_vyk=\"vyk\"\r\n"
      "  ident=\"25596641\",\"1203\"\r\n"
      "  pole_data=4\r\n"
      "    ICO=\"25596641\"\r\n"
      "    JMENO=\"Alfa \"\"A\"\"\"\r\n"
      "    C1=\"17\"\r\n"
      "    STARE=?\r\n"
      "  *\r\n"
      "  jm_vyk=\"vyk\"\r\n"
      "  ident=\"11111111\",\"1203\"\r\n"
      "  pole_data=3\r\n"
      "    ICO=\"11111111\"\r\n"
      "    JMENO=\"Beta\"\r\n"
      "    STARE=?\r\n"
      "  *\r\n");
  EXPECT_EQ(testkit::ReadWholeFile(name), golden);
  // Places on page 2 ask the library about page 2 of the part; the forms are closed.
  EXPECT_EQ(infoCalls, (std::vector<std::string>{"1/1/64", "1/1/130", "1/2/65", "1/2/66", "1/2/67"}));
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(ui.Texts().empty());
}

// Data kept without IN flags have every value they hold, as their form
// shows them: the request carries each placed field's value.
TEST_F(ForeignFilesWithoutInFlags, TheRequestCarriesEveryValue) {
  TDataINavigSupp s;
  std::string name;
  ASSERT_TRUE(WriteRequestFile(s, {"255966411203"}, nullptr, name)) << ::testing::PrintToString(ui.Texts());
  const std::string text = testkit::ReadWholeFile(name);
  const size_t data = text.find("vykaz_data=");
  ASSERT_NE(data, std::string::npos) << text;
  EXPECT_EQ(text.substr(data), Cz("vykaz_data=1,1\r\n"
                                  "  jm_vyk=\"vyk\"\r\n"
                                  "  ident=\"25596641\",\"1203\"\r\n"
                                  "  pole_data=5\r\n"
                                  "    ICO=\"25596641\"\r\n"
                                  "    JMENO=\"Alfa \"\"A\"\"\"\r\n"
                                  "    C1=\"17\"\r\n"
                                  "    C2=\"0\"\r\n"
                                  "    STARE=?\r\n"
                                  "  *\r\n"));
}

TEST_F(ForeignFiles, RequestNamesAndFailures) {
  struct Case {
    bool manual;
    std::string manDir, autDir;
    std::string file;  // expected, relative to the test folder ("" none written)
  } cases[] = {
      {false, "jinam", "D", "vyk.req"},            // the automatic folder counts: the test folder
      {true, "", "D", ""},                         // manual mode with no folder: the user chooses (cancelled)
      {true, "pozad.req", "", "pozad.req"},        // a file name
      {true, "", "", ""},
  };
  for (const Case& c : cases) {
    QvoParam->FrgManual = c.manual;
    QvoParam->FrgManDir = c.manDir;
    QvoParam->FrgAutDir = c.autDir.empty() ? std::string() : dir.path();
    ui.Clear();
    ui.Queue(std::optional<std::string>());  // the file choice, if asked, is cancelled
    TDataINavigSupp s;
    std::string name;
    const bool written = WriteRequestFile(s, Keys(), nullptr, name);
    EXPECT_EQ(written, !c.file.empty()) << c.manDir;
    if (!c.file.empty()) {
      const std::string expected = c.manual ? CurrentTask->DataDir + c.file : dir / c.file;
      EXPECT_EQ(name, expected);
    } else {
      ASSERT_EQ(ui.shown().size(), 1u);
      EXPECT_EQ(ui.shown()[0].kind, ui::Shown::File);
    }
  }
  // A failing library stops the file with the place's name and the code.
  QvoParam->FrgManual = false;
  QvoParam->FrgAutDir = dir / "chyba";
  ui.Clear();
  failInfo = true;
  TDataINavigSupp s;
  std::string name;
  EXPECT_FALSE(WriteRequestFile(s, Keys(), nullptr, name));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Chyba získání infa o poli C2 č.4 !")});
  EXPECT_FALSE(std::filesystem::exists(dir / "chyba/vyk.req"));
  // A statement whose record is gone stops the request: no values of another one.
  failInfo = false;
  ui.Clear();
  EXPECT_FALSE(WriteRequestFile(s, {"999999991203"}, nullptr, name));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Věta s klíčem 999999991203 nebyla nalezena !")});
}

TEST_F(ForeignFiles, AnAnswerIsStoredWithItsFlags) {
  struct Case {
    std::string body;
    std::string error;  // after "Chyba v souboru ~...~ na řádce ": "" = stored
  } cases[] = {
      {"vykaz_data=1,1\r\n jm_vyk=\"VYK\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=4\r\n"
       "  JMENO=\"Gama\"\r\n  C1=\r\n  C2=\"-5\"\r\n  ICO=\"25596641\"\r\n *\r\n",
       ""},
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n JM_VYK=\"x\"\r\n *\r\n", "3 : Neznámá proměnná JM_VYK !"},
      {"vykaz_data=1,1\r\n jm_vyk=\"jiny\"\r\n *\r\n", "2 : Výkaz jiny není součástí instalovaného komplexu úloh !"},
      {"vykaz_data=1,1\r\n ident=\"25596641\",\"1203\"\r\n *\r\n",
       "2 : Položka 'ident' může následovat až za položkou 'jm_vyk' !"},
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n pole_data=0\r\n *\r\n",
       "3 : Položka 'pole_data' může následovat až za položkami 'jm_vyk' a 'ident' !"},
      // One character off in the identifier: the checking pass stops.
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1204\"\r\n *\r\n",
       "3 : Věta k identifikátoru 25596641+1204 nebyla nalezena !"},
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=1\r\n  NIC=\"1\"\r\n *\r\n",
       "5 : Pole NIC nebylo nalezeno !"},
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=1\r\n  ICO=\"25596642\"\r\n *\r\n",
       "5 : Hodnota '25596642' složky 'ICO' identifikátoru je různá od původní hodnoty '25596641' !"},
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=1\r\n  C1=\"abc\"\r\n *\r\n",
       "5 : Hodnotu 'abc'pole C1 nelze konvertovat na "},
      // The request's mark of a missing field is no value: the next entry fails.
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=2\r\n  JMENO=?\r\n"
       "  C1=\"1\"\r\n *\r\n",
       "5 : Jméno musí začínat písmenem."},
      // Two statements announced, one block given.
      {"vykaz_data=2,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=1\r\n  C2=\"3\"\r\n *\r\n", "7 : P"},
      // A refusal of the lexer says what was expected where it stopped.
      {"vykaz_data=x,1\r\n", "1 : Očekáváno celé číslo !"},
      {"vykaz_data=1;1\r\n", "1 : Očekáván znak ',' !"},
      {"vykaz_data=1,1\r\n jm_vyk=vyk\r\n *\r\n", "2 : Očekáván text v uvozovkách !"},
      {"vykaz_data=1,1\r\n jm_vyk \"vyk\"\r\n *\r\n", "2 : Očekáváno jméno proměnné a znak '=' !"},
      {"vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\" \"1203\"\r\n *\r\n",
       "3 : Očekáván znak ',' !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Every statement back to its values before each answer.
    GotoRec(Complex(), recs[0]);
    Set("JMENO", "Alfa");
    Set("C1", "17");
    Set("C2", "1");
    MarkRecordModified(Complex());
    CommitComplex(Complex());
    ui.Clear();
    TDataINavigSupp s;
    ReadAnswerFile(s, nullptr, Answer(Cz(c.body)));
    ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    if (c.error.empty()) {
      EXPECT_EQ(ui.Texts()[0], Cz("Bylo importováno do 1 vět !"));
      EXPECT_EQ(Stored(recs[0], "JMENO"), "Gama" + std::string(16, ' '));
      EXPECT_EQ(StoredIN(recs[0], "JMENO"), '0');
      EXPECT_EQ(StoredIN(recs[0], "C1"), '1');  // no value
      EXPECT_EQ(StoredIN(recs[0], "C2"), '0');
      EXPECT_EQ(Stored(recs[0], "ICO"), "25596641");
    } else {
      const std::string prefix = Cz("Chyba v souboru ") + (dir / "odpoved.ans") + Cz(" na řádce ");
      EXPECT_EQ(ui.Texts()[0].substr(0, prefix.size() + Cz(c.error).size()), prefix + Cz(c.error));
      // Nothing stored.
      EXPECT_EQ(Stored(recs[0], "JMENO"), "Alfa" + std::string(16, ' '));
      EXPECT_EQ(StoredIN(recs[0], "C1"), '0');
      EXPECT_EQ(StoredIN(recs[0], "C2"), '0');
    }
  }
}

// Each statement of an answer keeps its values: the move to the next one
// writes the one before, and the last one is written at the end.
TEST_F(ForeignFiles, EveryAnsweredStatementIsStored) {
  TDataINavigSupp s;
  ReadAnswerFile(s, nullptr,
                 Answer("vykaz_data=2,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=1\r\n"
                        "  C2=\"5\"\r\n *\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n pole_data=1\r\n"
                        "  C2=\"6\"\r\n *\r\n"));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Bylo importováno do 2 vět !")});
  auto number = [](const std::string& bytes) {
    return platform::LeGetI32(reinterpret_cast<const uint8_t*>(bytes.data()));
  };
  EXPECT_EQ(number(Stored(recs[0], "C2")), 5);
  EXPECT_EQ(number(Stored(recs[1], "C2")), 6);
  EXPECT_EQ(StoredIN(recs[1], "C2"), '0');
}

// A value answered for a field the task marks IN2 (no value there) is
// refused with the task layer's text: the record keeps its value and flag,
// and the statement stays one the backup can take.
TEST_F(ForeignFiles, AValueForAnIn2FieldIsRefusedAloud) {
  GotoRec(Complex(), recs[0]);
  Set("C2", "0");
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  ASSERT_NE(FieldInfoByName(Complex(), "C2", type, number, decimals, length), nullptr);
  SetValIN(number, '2');
  MarkRecordModified(Complex());
  CommitComplex(Complex());
  TDataINavigSupp s;
  ReadAnswerFile(s, nullptr,
                 Answer("vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n pole_data=2\r\n"
                        "  C2=\"5\"\r\n  JMENO=\"Gama\"\r\n *\r\n"));
  auto number32 = [](const std::string& bytes) {
    return platform::LeGetI32(reinterpret_cast<const uint8_t*>(bytes.data()));
  };
  EXPECT_EQ(number32(Stored(recs[0], "C2")), 0);
  EXPECT_EQ(StoredIN(recs[0], "C2"), '2');
  // The other answered values are stored.
  EXPECT_EQ(Stored(recs[0], "JMENO"), "Gama" + std::string(16, ' '));
  const auto texts = ui.Texts();
  ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
  EXPECT_NE(texts[0].find(Cz("Nelze importovat vyplněné pole do pole, které je v úloze IN2")), std::string::npos)
      << Cp1250ToUtf8(texts[0]);
  EXPECT_EQ(texts[1], Cz("Bylo importováno do 1 vět !"));
}

TEST_F(ForeignFiles, ACharacterFieldWithoutAValueIsFilledEmpty) {
  TDataINavigSupp s;
  ReadAnswerFile(s, nullptr,
                 Answer("vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n pole_data=1\r\n"
                        "  JMENO=\r\n *\r\n"));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Bylo importováno do 1 vět !")});
  EXPECT_EQ(StoredIN(recs[1], "JMENO"), '0');
  EXPECT_EQ(Stored(recs[1], "JMENO"), std::string(20, ' '));
}

// A logical field answered without a value takes the empty value (a blank)
// with IN '1', as a field of any other type does, rather than refuse the
// whole file; a field whose name holds '_' (the request names it so) is
// answered.
TEST_F(ForeignFiles, ALogicalFieldWithoutAValueAndANameWithAnUnderscoreAreAnswered) {
  GotoRec(Complex(), recs[1]);
  Set("FL", "x");
  MarkRecordModified(Complex());
  CommitComplex(Complex());
  TDataINavigSupp s;
  ReadAnswerFile(s, nullptr,
                 Answer("vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n pole_data=2\r\n"
                        "  FL=\r\n  POCET_Z=\"7\"\r\n *\r\n"));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Bylo importováno do 1 vět !")});
  EXPECT_EQ(Stored(recs[1], "FL"), " ");
  EXPECT_EQ(StoredIN(recs[1], "FL"), '1');
  EXPECT_EQ(platform::LeGetI32(reinterpret_cast<const uint8_t*>(Stored(recs[1], "POCET_Z").data())), 7);
  EXPECT_EQ(StoredIN(recs[1], "POCET_Z"), '0');
}

// The form's row and column codes go into the request as the form has them;
// the answer echoes them and is read whatever they hold.
TEST_F(ForeignFiles, RowAndColumnCodesThatAreNotNumbersComeBackInTheAnswer) {
  const std::vector<std::pair<std::string, std::string>> codes = {
      {"7", "9"}, {"2a", "x"}, {"", ""}, {"1 a", "B-3"}, {"", "4"}};
  for (const auto& code : codes) {
    const std::string& row = code.first;
    const std::string& column = code.second;
    SCOPED_TRACE(row + "/" + column);
    FormLib().FieldInfo = [&](int32_t, int32_t, int32_t object, int32_t, int32_t, std::string& kind,
                              std::string& section, std::string& rowText, std::string& columnText,
                              std::string& rowLegend, std::string& columnLegend) -> int32_t {
      kind = object == 130 ? "G" : "O";
      section = "A";
      rowText = row;
      columnText = column;
      rowLegend = Cz("Tržby");
      columnLegend = "sl. 1";
      return 0;
    };
    TDataINavigSupp s;
    std::string request;
    ASSERT_TRUE(WriteRequestFile(s, {Keys()[1]}, nullptr, request));
    std::string text = testkit::ReadWholeFile(request);
    EXPECT_NE(text.find("    radek=" + row + "\r\n    sloupec=" + column + "\r\n"), std::string::npos);
    const std::string mark = "    STARE=?\r\n";
    text.replace(text.find(mark), mark.size(), "");
    text.replace(text.find("pole_data=3"), 11, "pole_data=2");
    text.replace(text.find("\"Beta\""), 6, "\"Delta\"");
    ui.Clear();
    ReadAnswerFile(s, nullptr, Answer(text));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Bylo importováno do 1 vět !")});
    EXPECT_EQ(Stored(recs[1], "JMENO"), "Delta" + std::string(15, ' '));
    GotoRec(Complex(), recs[1]);
    Set("JMENO", "Beta");
    MarkRecordModified(Complex());
    CommitComplex(Complex());
  }
}

TEST_F(ForeignFiles, TheDefinitionIsReadAndIgnoredAndTheAnswerCanBeChosen) {
  TDataINavigSupp s;
  std::string request;
  ASSERT_TRUE(WriteRequestFile(s, {Keys()[1]}, nullptr, request));
  // The request itself minus the missing field's mark is a valid answer.
  std::string text = testkit::ReadWholeFile(request);
  const std::string mark = "    STARE=?\r\n";
  text.replace(text.find(mark), mark.size(), "");
  text.replace(text.find("pole_data=3"), 11, "pole_data=2");
  text.replace(text.find("\"Beta\""), 6, "\"Delta\"");
  ui.Clear();
  ui.Queue(std::optional<std::string>(Answer(text)));
  ReadAnswerFile(s, nullptr, "");
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].caption, Cz("Zadejte jméno souboru k převzetí :"));
  EXPECT_EQ(ui.Texts()[1], Cz("Bylo importováno do 1 vět !"));
  EXPECT_EQ(Stored(recs[1], "JMENO"), "Delta" + std::string(15, ' '));
}

// An answer that gives back the request's values, empty ones with them (an
// unticked logical field is written ""), is taken and changes no value.
TEST_F(ForeignFilesWithoutInFlags, AnAnswerGivingBackTheRequestKeepsEveryValue) {
  SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                          {"JMENO", 1, 130, 2, 0, 20, 30, 40, 5, "JMENO"},
                          {"C2", 2, 66, 0, 0, 20, 40, 10, 5, "C2"},
                          {"FL", 2, 68, 0, 0, 20, 40, 10, 5, "FL"},
                          {"NAZEV", 2, 69, 0, 0, 20, 40, 10, 5, "NAZEV"}});
  GotoRec(Complex(), recs[1]);
  Set("FL", " ");
  MarkRecordModified(Complex());
  CommitComplex(Complex());
  const char* fields[] = {"ICO", "JMENO", "C2", "FL", "NAZEV"};
  std::vector<std::string> before;
  for (const char* f : fields) before.push_back(Stored(recs[1], f));
  TDataINavigSupp s;
  std::string name;
  ASSERT_TRUE(WriteRequestFile(s, {"111111111203"}, nullptr, name)) << ::testing::PrintToString(ui.Texts());
  std::string text = testkit::ReadWholeFile(name);
  text = text.substr(text.find("vykaz_data="));
  ASSERT_NE(text.find("FL=\"\""), std::string::npos) << text;
  ui.Clear();
  ReadAnswerFile(s, nullptr, Answer(text));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Bylo importováno do 1 vět !")});
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Stored(recs[1], fields[i]), before[i]) << fields[i];
}

}  // namespace
}  // namespace qvo::editortest
