// Names inside short texts: a name too long for its text's 255 bytes is
// shortened in its middle, and the words around it stay whole.
#include <gtest/gtest.h>

#include "platform/textname.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/failure.h"
#include "common/fileutil.h"
#include "common/helpline.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/unzip.h"
#include "testkit/process.h"

namespace qvo {
namespace {

TEST(TextName, ANameIsShortenedInItsMiddleKeepingItsFirstFolderAndItsEnd) {
  struct Case {
    std::string name;
    size_t room;
    std::string shortened;
  } cases[] = {
      {"/home/jana/vykazy/vyk.tk3", 40, "/home/jana/vykazy/vyk.tk3"},
      {"/home/jana/vykazy/vyk.tk3", 25, "/home/jana/vykazy/vyk.tk3"},
      {"/home/jana/vykazy/vyk.tk3", 20, "/home/\x85ykazy/vyk.tk3"},
      // Where the first folder leaves the file's name no room, the end alone.
      {"/home/jana/vykazy/vyk.tk3", 12, "\x85" "azy/vyk.tk3"},
      {"/home/jana/vykazy/dlouhe_jmeno.tk3", 12, "\x85" "e_jmeno.tk3"},
      {"vyk.tk3", 5, "\x85.tk3"},
      {"vyk.tk3", 1, "\x85"},
      {"vyk.tk3", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string got = ShortenedName(c.name, c.room);
    EXPECT_EQ(got, c.shortened) << c.name << " in " << c.room;
    EXPECT_LE(got.size(), c.room) << c.name;
  }
}

TEST(TextName, TheTextAroundALongNameStaysWhole) {
  const std::string name = "/home/" + std::string(400, 'a') + "/vyk.tk3";
  const std::string before = "Soubor ", after = " je kratší: celých vět je 7 z 20.";
  const std::string text = NamedText(before, name, after);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, before.size() + 7), before + "~/home/");
  EXPECT_EQ(text.substr(text.size() - after.size() - 9), "/vyk.tk3~" + after);
  // A short name is left as it is, between its marks.
  EXPECT_EQ(NamedText(before, "/tmp/vyk.tk3", after), before + "~/tmp/vyk.tk3~" + after);
  // An empty name has no marks, which would read as a '~'.
  EXPECT_EQ(ShownText(NamedText("jméno '", "", "' !")), "jméno '' !");
  // Words that leave no room for a name: cut at 255 as any short text.
  const std::string words(250, 'w');
  EXPECT_EQ(NamedText(words, name, ""), (words + "~" + name).substr(0, 255));
}

// Without a name there is nothing to mark: "~~" would show as a '~' that no
// name holds.
TEST(TextName, AnEmptyNameLeavesNoMarks) {
  EXPECT_EQ(NamedText("Soubor ", "", " nebyl nalezen !"), "Soubor  nebyl nalezen !");
  EXPECT_EQ(ShownText(NamedText("", "", " DOS chybový kód <2>")), " DOS chybový kód <2>");
}

// A name made only of '~' (a file "~" in a folder or an archive the user
// picked) has no marks that could tell it from a doubled '~' of the words:
// it reads back as it is, in a short text and in one that is fitted.
TEST(TextName, ANameMadeOnlyOfTildesReadsBackWhole) {
  const std::string longer(300, 'x');
  for (const std::string name : {"~", "~~", "~~~"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ShownText(NamedText("a ", name, ".")), "a " + name + ".");
    EXPECT_TRUE(ShownText(NamedText("a ", name, longer)).starts_with("a " + name + "x"));
    EXPECT_EQ(ShownText(platform::MemberFailureText("/tmp/a.zip", name, "x")),
              "Archiv /tmp/a.zip, soubor " + name + " : chyba (x) !");
  }
}

}  // namespace
// The error box drops the '~' marks around names, not the '~' of a name
// itself: the copy "QVO.~pc", a folder "~tmp", a name ending in '~'.
const char* const kTildeNames[] = {"QVO.~pc", "~tmp/x.txt", "a.old~", "PROGRA~1/b~~c"};

TEST(TextName, AFileNameWithATildeReachesTheErrorBoxWhole) {
  testkit::TempDir dir;
  for (const char* name : kTildeNames) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    ui::ScriptedUi ui;
    // A failure of a file operation, as the file services set it.
    ErrorText.clear();
    ASSERT_TRUE(SetFileErrorText(Cz("zápisu"), path, platform::kDosAccessDenied));
    ShowErrorBox(ErrorText);
    // A text the lexer sets, marked: the file's name between '~'.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testkit::WriteWholeFile(path, "Klic='bez konce");
    ErrorText.clear();
    {
      TBufTextFile f(path);
      f.OpenBufFile(kBufModeReadOnly);
      std::string key, text;
      f.ReadKeyName(key);
      f.ReadApostrophStr(text);
      f.CloseBufFile();
    }
    ASSERT_FALSE(ErrorText.empty());
    ShowErrorBox(ErrorText);
    ErrorText.clear();
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_NE(ui.shown()[0].text.find(" " + path + " ("), std::string::npos) << ui.shown()[0].text;
    EXPECT_NE(ui.shown()[1].text.find(" " + path), std::string::npos) << ui.shown()[1].text;
  }
}

// Names put into texts are marked the same way; the marks go, the name
// stays, also when it is shortened to fit.
TEST(TextName, TheMarksAroundANameGoAndItsOwnTildesStay) {
  for (const char* name : kTildeNames) {
    SCOPED_TRACE(name);
    const std::string path = "/home/u/" + std::string(name);
    ui::ScriptedUi ui;
    ShowErrorBox(NamedText(Cz("Chyba čtení souboru "), path, "."));
    ShowErrorBox(NamedText(std::string(200, 'x'), "/home/" + std::string(60, 'd') + "/" + name, "."));
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_EQ(ui.shown()[0].text, Cz("Chyba čtení souboru ") + path + ".");
    EXPECT_TRUE(ui.shown()[1].text.ends_with("/" + std::string(name) + ".")) << ui.shown()[1].text;
  }
  ui::ScriptedUi ui;
  ShowErrorBox("~~~");
  ShowErrorBox("a~b~c");
  EXPECT_EQ(ui.shown()[0].text, "~");
  EXPECT_EQ(ui.shown()[1].text, "abc");
}

}  // namespace qvo

namespace qvo {
namespace {

// A folder deeper than 255 bytes with Czech letters and blanks, and a file
// whose name holds a '~' (code page 1250, as the program keeps names).
std::string DeepName(const std::string& root = "/home/jana") {
  std::string deep = root + Cz("/Účetní data");
  for (int n = 1; deep.size() < 300; ++n) deep += Cz("/dlouhá složka ") + std::to_string(n);
  return deep + Cz("/výkaz~2.tk3");
}

// One way to every place a text is shown or kept; each gives what the user
// sees of it.
struct Sink {
  const char* name;
  std::function<std::string(ui::ScriptedUi&, const std::string&)> show;
};

std::vector<Sink> Sinks() {
  auto last = [](ui::ScriptedUi& ui) { return ui.shown().empty() ? std::string() : ui.shown().back().text; };
  return {
      {"SetErrorText",
       [=](ui::ScriptedUi& ui, const std::string& t) {
         SetErrorText(t);
         EXPECT_LE(ErrorText.size(), 255u);
         ShowPendingErrors();
         return last(ui);
       }},
      {"SetDataErrorText",
       [=](ui::ScriptedUi& ui, const std::string& t) {
         SetDataErrorText(t);
         EXPECT_LE(DataErrorText.size(), 255u);
         ShowPendingErrors();
         return last(ui);
       }},
      {"ShowErrorBox", [=](ui::ScriptedUi& ui, const std::string& t) { ShowErrorBox(t); return last(ui); }},
      {"ShowErrorCancelBox", [=](ui::ScriptedUi& ui, const std::string& t) { ShowErrorCancelBox(t); return last(ui); }},
      {"AskYesNo",
       [=](ui::ScriptedUi& ui, const std::string& t) {
         bool cancelled = false;
         AskYesNo(0, 0, t + " ?", "", "", false, cancelled);
         std::string q = last(ui);
         EXPECT_TRUE(q.ends_with(" ?")) << q;
         return q.ends_with(" ?") ? q.substr(0, q.size() - 2) : q;
       }},
      {"AskInput",
       [=](ui::ScriptedUi& ui, const std::string& t) {
         bool cancelled = false;
         std::string answer;
         AskInput(t, 20, answer, cancelled);
         return last(ui);
       }},
      {"ShowInfoWaitKey", [=](ui::ScriptedUi& ui, const std::string& t) { ShowInfoWaitKey(t, "\r"); return last(ui); }},
      {"SetHelpLine",
       [](ui::ScriptedUi&, const std::string& t) {
         std::string shown;
         RegisterHelpLine([&shown](const std::string& line) { shown = line; });
         SetHelpLine(t);
         ResetHelpLine();
         return shown;
       }},
      {"SetStatLineSection",
       [](ui::ScriptedUi&, const std::string& t) {
         RegisterStatLineSections({" ", " "}, [](const std::vector<std::string>&) {});
         SetStatLineSection(2, t);
         std::string shown = StatLineSections()[1];
         ResetHelpLine();
         return shown;
       }},
  };
}

// Every place shows a long name the same way: shortened in its middle, its
// own '~' kept, no marks, and the words after it whole.
TEST(TextName, EverySinkFitsALongTextByShorteningItsName) {
  const std::string name = DeepName();
  ASSERT_GT(name.size(), 255u);
  const std::string after = Cz(" neexistuje. Má být vytvořena");
  const std::string text = NamedText(Cz("Cesta "), name, after);
  std::string first;
  for (const Sink& sink : Sinks()) {
    SCOPED_TRACE(sink.name);
    ResetFailureState();
    ui::ScriptedUi ui;
    const std::string shown = sink.show(ui, text);
    EXPECT_LE(shown.size(), 253u);
    EXPECT_TRUE(shown.starts_with(Cz("Cesta /home/") + "\x85")) << Cp1250ToUtf8(shown);
    EXPECT_TRUE(shown.ends_with(Cz("/výkaz~2.tk3") + after)) << Cp1250ToUtf8(shown);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '~'), 1) << Cp1250ToUtf8(shown);
    // The question's " ?" takes two bytes more of the name.
    if (first.empty()) first = shown;
    if (std::string(sink.name) != "AskYesNo") EXPECT_EQ(shown, first);
    // A short text with a name is shown whole, without its marks.
    const std::string shortName = Cz("/tmp/výkaz~2.tk3");
    EXPECT_EQ(sink.show(ui, NamedText(Cz("Cesta "), shortName, after)), Cz("Cesta ") + shortName + after);
  }
  ResetFailureState();
}

// A text built for the error box (marks, a doubled '~') that goes on to a
// question or an information box shows the name as the error box would.
TEST(TextName, AFailureTextShownInAQuestionShowsNoMarks) {
  const std::string name = Cz("/home/jana/výkazy/Q~1.TK3");
  SetErrorText(NamedText(Cz("Chyba čtení souboru "), name, "."));
  ui::ScriptedUi ui;
  bool cancelled = false;
  AskYesNo(0, 0, ErrorText + Cz(" !  Zrušit "), "", "", false, cancelled);
  ShowInfoWaitKey(ErrorText, "\r");
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Chyba čtení souboru ") + name + Cz(". !  Zrušit  ?"));
  EXPECT_EQ(ui.shown()[1].text, Cz("Chyba čtení souboru ") + name + ".");
  ResetFailureState();
}

// Two names in one text give way the longer first; the words stay whole.
TEST(TextName, TwoNamesInALongTextGiveWayAndTheWordsStay) {
  const std::string a = DeepName(), b = "/tmp/b~.idx";
  const std::string text = NamedText(NamedText("", b, Cz(" nelze přejmenovat na ")), a, Cz(" – zkuste znovu."));
  EXPECT_LE(text.size(), 255u);
  const std::string shown = ShownText(text);
  EXPECT_TRUE(shown.starts_with(b + Cz(" nelze přejmenovat na /home/") + "\x85")) << Cp1250ToUtf8(shown);
  EXPECT_TRUE(shown.ends_with(Cz("/výkaz~2.tk3 – zkuste znovu."))) << Cp1250ToUtf8(shown);
  // A cut at 255 bytes never leaves half of a doubled '~'.
  const std::string tildes = FitShortText(std::string(254, 'x') + "~~~~");
  EXPECT_EQ(tildes, std::string(254, 'x'));
  // A text of a program keeps its '~' where marks are read.
  EXPECT_EQ(ShownText(PlainText("a~b~~c")), "a~b~~c");
}

}  // namespace
}  // namespace qvo
