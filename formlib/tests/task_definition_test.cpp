// The task definition read among other keys of a PARAM block, its dates and
// its refusals.
#include <gtest/gtest.h>

#include <sstream>

#include "formlib/deklar.h"
#include "formlib/taskdef.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/statementtext.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

// Reads Text with the task reader; returns the error and what stays unread.
int Read(TDefiniceUlohy& d, const std::string& text, std::string* rest = nullptr) {
  TBufFil f;
  f.OpenMemory(text);
  // The caller's error state goes in as 0 because the reader does nothing when it is already set.
  int err = 0;
  ReadTaskDefinition(d, f, err);
  // What is left is drained through the same reader, so a key pushed back comes out first, exactly
  // as the next reader of the block would meet it.
  if (rest) {
    rest->clear();
    while (f.HasData()) rest->push_back(f.GetChar());
  }
  return err;
}

TEST(TaskDefinition, KeysOfEveryKindAndThePushedBackForeignKey) {
  TDefiniceUlohy d;
  // DtTypZ has no key in the text, so the value set here must survive the reading: a key that is
  // absent leaves its field alone.
  d.DtTypZ = "0";
  std::string rest;
  // Seven keys of the task come first, then DtRok, which is not one of them and ends the reading
  // without an error. The "*" shows that nothing behind the foreign key is consumed.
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
  // The two characters \n in the file's text become a CR LF in the field.
  EXPECT_EQ(d.DtNazev, Cz("Roční\r\nvýkaz"));
  EXPECT_EQ(d.DtPerioda, 'M');
  // The number 5 is not kept as such: the field holds 1.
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
  // The limit of DtIdent is 20 characters: 20 are read whole, 21 are an error. The ")" behind the
  // string ends the reading without one.
  EXPECT_EQ(Read(d, "DtIdent=\"" + std::string(20, 'A') + "\" )"), 0);
  EXPECT_EQ(d.DtIdent.size(), 20u);
  EXPECT_NE(Read(d, "DtIdent=\"" + std::string(21, 'A') + "\" )"), 0);
  EXPECT_NE(LibError().find(Cz("příliš dlouhý řetězec")), std::string::npos);
  // Three malformed values: letters where a number belongs, a string without its closing quote,
  // and a key without its "=".
  EXPECT_NE(Read(d, "DtPrijemZS=x"), 0);
  EXPECT_NE(Read(d, "DtIdent=\"open"), 0);
  EXPECT_NE(Read(d, "DtIdent \"x\""), 0);
  // A foreign key too long to go back into the reader is refused, not pushed back.
  EXPECT_EQ(Read(d, std::string(126, 'K') + "=1"), 0);
  // With its "=", a name of 126 letters makes 127 characters and still goes back; one letter more
  // is refused, and the message quotes the name together with the "=".
  EXPECT_NE(Read(d, std::string(127, 'K') + "=1"), 0);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Neznámá proměnná ") + std::string(127, 'K') + "= !");
  EXPECT_NE(Read(d, std::string(300, 'K') + "=1"), 0);
  // A set error state reads nothing.
  TBufFil f;
  f.OpenMemory(std::string_view("DtIdent=\"Z\""));
  int err = 7;
  EXPECT_EQ(ReadTaskDefinition(d, f, err), 7);
  // The first character is still there, so the reader was not touched.
  EXPECT_EQ(f.Peek(), 'D');
  // Refusals are told through the returned error and LibError, never by a box.
  EXPECT_TRUE(ui.shown().empty());
}

TEST(TaskDefinition, DatesAndTheirTextForm) {
  ui::ScriptedUi ui;
  TDefiniceUlohy d;
  ASSERT_EQ(Read(d, "DtDatReg=\"05/03/2005\""), 0);
  EXPECT_EQ(d.DtDatReg, DayNumber(5, 3, 2005));
  // Day and month are padded with a blank to two places.
  EXPECT_EQ(d.DtDatRegText, " 5. 3.2005");
  // Two-digit years of these keys fall in 1950 to 2049: 05 is 2005 and 49 is 2049.
  ASSERT_EQ(Read(d, "DtDatReg=\"05/03/05\" DtDatPohledu=\"31/12/49\" DtDatGener=\"1/1/50\""), 0);
  EXPECT_EQ(d.DtDatReg, DayNumber(5, 3, 2005));
  EXPECT_EQ(d.DtDatPohledu, DayNumber(31, 12, 2049));
  EXPECT_EQ(d.DtDatGener, -1);  // "1/1/50" does not fit the picture's places
  // An empty date and a day that does not exist both give -1 without an error or a box; the text
  // form keeps only its dots.
  ASSERT_EQ(Read(d, "DtDatReg=\"\" DtDatPohledu=\"30/02/2005\""), 0);
  EXPECT_EQ(d.DtDatReg, -1);
  EXPECT_EQ(d.DtDatRegText, "  .  .    ");
  EXPECT_EQ(d.DtDatPohledu, -1);
  EXPECT_TRUE(ui.shown().empty());
  struct Case {
    const char* text;
    int day, month, year;
  } cases[] = {{"5.3.2005", 5, 3, 2005}, {"5.3.05", 5, 3, 1905}, {"5.3.5", 5, 3, 2000}, {" 12 . 11 . 1999", 12, 11, 1999}};
  // DtDne fills DtDatReg too, but places short years differently: "05" gets 19 before it and is
  // 1905, while the single digit "5" counts as year 0 and so becomes 2000. Blanks around the
  // numbers do not matter.
  for (const Case& c : cases) {
    ASSERT_EQ(Read(d, std::string("DtDne=\"") + c.text + "\""), 0) << c.text;
    EXPECT_EQ(d.DtDatReg, DayNumber(c.day, c.month, c.year)) << c.text;
  }
  EXPECT_EQ(d.DtDatRegText, "12.11.1999");
  // An invalid DtDne: one box naming the text and the task; the text form stays.
  ASSERT_EQ(Read(d, "DtIdent=\"ULOHA\" DtDne=\"31.2.2005\""), 0);
  // A failed DtDne leaves 0, not the -1 of the pictured keys.
  EXPECT_EQ(d.DtDatReg, 0);
  EXPECT_EQ(d.DtDatRegText, "12.11.1999");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Řetězec '31.2.2005' v úloze 'ULOHA' nebylo možno konvertovat na datum !"));
  ASSERT_EQ(Read(d, "DtDne=\"\""), 0);
  EXPECT_EQ(d.DtDatReg, 0);
  ASSERT_EQ(Read(d, "DtDatReg=\"01/01/2010\""), 0);
  EXPECT_EQ(d.DtDatRegText, " 1. 1.2010");
}

// Day numbers of the date keys against Python's datetime: the picture
// "dd/mm/yyyy" read by position, years below 100 placed by the epoch 1950,
// only 1600 to 3999; DtDne through its free form.
TEST(TaskDefinition, DayNumbersAgreeWithPythonsCalendar) {
  // These texts probe the edges: the first and last valid day and their neighbours, leap days
  // (2000 has one, 1900 has none), a day 0, a month 13, blanks for leading zeros and a letter
  // among the digits.
  const std::vector<std::string> pictured = {
      "01/01/1600", "31/12/1599", "01/01/4000", "31/12/3999", "29/02/2000", "29/02/1900", "28/02/1900",
      "05/03/05",   "31/12/49",   "01/01/50",   "15/10/1582", "00/01/2000", "01/13/2000", " 1/ 2/2026",
      "07/07/0077", "29/02/2024", "31/04/2024", "1a/01/2000"};
  const std::vector<std::string> free = {"5.3.2005", "5.3.05", "5.3.5", "31.2.2005", "29.2.2000", "1.1.1600",
                                         "31.12.1599", "1. 1. 4000", "x", "31.12.3999"};
  // The script counts days from 1 January 1600, which is day 0, and prints -1 for what is no date.
  // The letter before the bar picks the rule: fixed positions for p, runs of digits for f.
  std::string script = R"(
import datetime, re, sys
def day(d, m, y):
    if y < 100:
        y += 2000 if y < 50 else 1900
    if not 1600 <= y <= 3999:
        return -1
    try:
        return (datetime.date(y, m, d) - datetime.date(1600, 1, 1)).days
    except ValueError:
        return -1
def pictured(t):
    parts = [t[0:2], t[3:5], t[6:10]]
    parts = [p.replace(' ', '') for p in parts]
    if any(not p.isdigit() for p in parts):
        return -1
    return day(*map(int, parts))
def free(t):
    runs = re.findall(r'[0-9]+', t.replace(' ', ''))[:3] + ['', '', '']
    d, m, y = runs[0][:2] or '0', runs[1][:2] or '0', runs[2]
    y = '19' + y if len(y) == 2 else (y[:4] if len(y) >= 4 else '0')
    return day(int(d), int(m), int(y))
for line in sys.stdin.read().splitlines():
    kind, text = line.split('|', 1)
    print(pictured(text) if kind == 'p' else free(text))
)";
  std::string input;
  // The script answers line by line, so the loops below must take the results in this same order,
  // pictured texts first.
  for (const std::string& t : pictured) input += "p|" + t + "\n";
  for (const std::string& t : free) input += "f|" + t + "\n";
  std::string out;
  ASSERT_EQ(testkit::RunPython(script, {}, &out, input), 0) << out;
  std::istringstream oracle(out);
  ui::ScriptedUi ui;
  for (const std::string& t : pictured) {
    int32_t want = 0;
    oracle >> want;
    // A new definition for each text keeps an earlier date from passing for this one.
    TDefiniceUlohy d;
    ASSERT_EQ(Read(d, "DtDatReg=" + dt::Quoted(t)), 0) << t;
    EXPECT_EQ(d.DtDatReg, want) << t;
    ASSERT_EQ(Read(d, "DtDatGener=" + dt::Quoted(t)), 0) << t;
    EXPECT_EQ(d.DtDatGener, want) << t;
  }
  // Pictured dates stay silent even when they are invalid; only DtDne shows a box.
  EXPECT_TRUE(ui.shown().empty());
  for (const std::string& t : free) {
    int32_t want = 0;
    oracle >> want;
    TDefiniceUlohy d;
    // Cleared each time, so that the count below belongs to this text alone.
    ui.Clear();
    ASSERT_EQ(Read(d, "DtDne=" + dt::Quoted(t)), 0) << t;
    // A text that is no date leaves 0 and says so.
    EXPECT_EQ(d.DtDatReg, want < 0 ? 0 : want) << t;
    // The box is what tells "1.1.1600", whose day number is truly 0, from a text that failed and
    // left 0.
    EXPECT_EQ(ui.shown().size(), want < 0 ? 1u : 0u) << t;
  }
}

}  // namespace
}  // namespace qvo::formlib
