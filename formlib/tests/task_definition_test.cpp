// The task definition read among other keys of a PARAM block, its dates and
// its refusals.
#include <gtest/gtest.h>

#include "formlib/deklar.h"
#include "formlib/taskdef.h"
#include "platform/scripted_ui.h"
#include "testkit/statementtext.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

// Reads Text with the task reader; returns the error and what stays unread.
int Read(TDefiniceUlohy& d, const std::string& text, std::string* rest = nullptr) {
  TBufFil f;
  f.OpenMemory(text);
  int err = 0;
  ReadTaskDefinition(d, f, err);
  if (rest) {
    rest->clear();
    while (f.HasData()) rest->push_back(f.GetChar());
  }
  return err;
}

TEST(TaskDefinition, KeysOfEveryKindAndThePushedBackForeignKey) {
  TDefiniceUlohy d;
  d.DtTypZ = "0";
  std::string rest;
  std::string text = dt::KeyLines({{"DtIdent", dt::Quoted("ABC 1-01")},
                                   {"DtNazev", dt::Quoted(Cz("Roční\\nvýkaz"))},
                                   {"DtPerioda", "M"},
                                   {"DtCisObd", "5"},
                                   {"DtPrijemZS", "-12"},
                                   {"DtProhlaseni", dt::Quoted("a\\nb")},
                                   {"DtNadpMetVys", dt::Quoted("x\\ny")},
                                   {"DtRok", dt::Quoted("2026")}}) +
                     "*";
  ASSERT_EQ(Read(d, text, &rest), 0) << LibError();
  EXPECT_EQ(d.DtIdent, "ABC 1-01");
  EXPECT_EQ(d.DtNazev, Cz("Roční\r\nvýkaz"));
  EXPECT_EQ(d.DtPerioda, 'M');
  EXPECT_EQ(d.DtCisObd, 1);
  EXPECT_EQ(d.DtPrijemZS, -12);
  EXPECT_EQ(d.DtProhlaseni, "a\r\nb");
  EXPECT_EQ(d.DtNadpMetVys, "x\\ny");  // no line-end form for this key
  EXPECT_EQ(d.DtTypZ, "0");
  // The statement's own key goes back whole with its "=".
  EXPECT_EQ(rest, "DtRok=\"2026\"\r\n*");
  ClearTaskDefinition(d);
  EXPECT_EQ(d.DtIdent, "");
  EXPECT_EQ(d.DtPerioda, 0);
}

TEST(TaskDefinition, LengthsAndReaderErrorsStopTheReading) {
  ui::ScriptedUi ui;
  TDefiniceUlohy d;
  EXPECT_EQ(Read(d, "DtIdent=\"" + std::string(20, 'A') + "\" )"), 0);
  EXPECT_EQ(d.DtIdent.size(), 20u);
  EXPECT_NE(Read(d, "DtIdent=\"" + std::string(21, 'A') + "\" )"), 0);
  EXPECT_NE(LibError().find(Cz("příliš dlouhý řetězec")), std::string::npos);
  EXPECT_NE(Read(d, "DtPrijemZS=x"), 0);
  EXPECT_NE(Read(d, "DtIdent=\"open"), 0);
  EXPECT_NE(Read(d, "DtIdent \"x\""), 0);
  // A foreign key too long to go back into the reader is refused, not pushed back.
  EXPECT_EQ(Read(d, std::string(126, 'K') + "=1"), 0);
  EXPECT_NE(Read(d, std::string(127, 'K') + "=1"), 0);
  EXPECT_EQ(LibError(), Cz("Neznámá proměnná ") + std::string(127, 'K') + "= !");
  EXPECT_NE(Read(d, std::string(300, 'K') + "=1"), 0);
  // A set error state reads nothing.
  TBufFil f;
  f.OpenMemory(std::string_view("DtIdent=\"Z\""));
  int err = 7;
  EXPECT_EQ(ReadTaskDefinition(d, f, err), 7);
  EXPECT_EQ(f.Peek(), 'D');
  EXPECT_TRUE(ui.shown().empty());
}

TEST(TaskDefinition, DatesAndTheirTextForm) {
  ui::ScriptedUi ui;
  TDefiniceUlohy d;
  ASSERT_EQ(Read(d, "DtDatReg=\"05/03/2005\""), 0);
  EXPECT_EQ(d.DtDatReg, DayNumber(5, 3, 2005));
  EXPECT_EQ(d.DtDatRegText, " 5. 3.2005");
  ASSERT_EQ(Read(d, "DtDatReg=\"05/03/05\" DtDatPohledu=\"31/12/49\" DtDatGener=\"1/1/50\""), 0);
  EXPECT_EQ(d.DtDatReg, DayNumber(5, 3, 2005));
  EXPECT_EQ(d.DtDatPohledu, DayNumber(31, 12, 2049));
  EXPECT_EQ(d.DtDatGener, -1);  // "1/1/50" does not fit the picture's places
  ASSERT_EQ(Read(d, "DtDatReg=\"\" DtDatPohledu=\"30/02/2005\""), 0);
  EXPECT_EQ(d.DtDatReg, -1);
  EXPECT_EQ(d.DtDatRegText, "  .  .    ");
  EXPECT_EQ(d.DtDatPohledu, -1);
  EXPECT_TRUE(ui.shown().empty());
  struct Case {
    const char* text;
    int day, month, year;
  } cases[] = {{"5.3.2005", 5, 3, 2005}, {"5.3.05", 5, 3, 1905}, {"5.3.5", 5, 3, 2000}, {" 12 . 11 . 1999", 12, 11, 1999}};
  for (const Case& c : cases) {
    ASSERT_EQ(Read(d, std::string("DtDne=\"") + c.text + "\""), 0) << c.text;
    EXPECT_EQ(d.DtDatReg, DayNumber(c.day, c.month, c.year)) << c.text;
  }
  EXPECT_EQ(d.DtDatRegText, "12.11.1999");
  // An invalid DtDne: one box naming the text and the task; the text form stays.
  ASSERT_EQ(Read(d, "DtIdent=\"ULOHA\" DtDne=\"31.2.2005\""), 0);
  EXPECT_EQ(d.DtDatReg, 0);
  EXPECT_EQ(d.DtDatRegText, "12.11.1999");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Řetězec '31.2.2005' v úloze 'ULOHA' nebylo možno konvertovat na datum !"));
  ASSERT_EQ(Read(d, "DtDne=\"\""), 0);
  EXPECT_EQ(d.DtDatReg, 0);
  ASSERT_EQ(Read(d, "DtDatReg=\"01/01/2010\""), 0);
  EXPECT_EQ(d.DtDatRegText, " 1. 1.2010");
}

}  // namespace
}  // namespace qvo::formlib
