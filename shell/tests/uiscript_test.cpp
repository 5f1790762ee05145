/*
 * Feeds small scripts to ParseUiScript and checks how their lines are sorted into answers and
 * steps. Answers that come before the first step land in the script's own list, and later ones in
 * the list of the step they follow.
 */
#include "shell/uiscript.h"

#include <gtest/gtest.h>

#include "platform/cp1250.h"

using namespace qvo;

TEST(UiScript, AnswersAndStepsInFileOrder) {
  TUiScript s;
  std::string error;
  ASSERT_TRUE(ParseUiScript("# walk\nno\nbutton ok\ntext Žluťoučký kůň\nnotext\npick 2\n"
                            "protocol disk /tmp/p.txt\nmenu 196\nscreenshot /tmp/a.png\nwait 50\nyes\n",
                            s, error))
      << error;
  // The comment line adds nothing, and the closing yes is not counted here because three steps
  // precede it.
  ASSERT_EQ(s.answers.size(), 6u);
  EXPECT_EQ(std::get<ui::YesNoAnswer>(s.answers[0]), ui::YesNoAnswer::No);
  EXPECT_EQ(std::get<ui::Button>(s.answers[1]), ui::Button::Ok);
  // Answer text is compared in its Cz form, while step texts are compared with the plain literal.
  EXPECT_EQ(*std::get<std::optional<std::string>>(s.answers[2]), Cz("Žluťoučký kůň"));
  EXPECT_FALSE(std::get<std::optional<std::string>>(s.answers[3]).has_value());
  // The script counts choices from 1 and the answer from 0, so "pick 2" is stored as 1.
  EXPECT_EQ(std::get<int>(s.answers[4]), 1);
  auto c = std::get<ui::ProtOutputChoice>(s.answers[5]);
  EXPECT_TRUE(c.disk);
  EXPECT_FALSE(c.display);
  EXPECT_EQ(c.fileName, "/tmp/p.txt");
  ASSERT_EQ(s.steps.size(), 3u);
  EXPECT_EQ(s.steps[0].kind, TUiScriptStep::Menu);
  EXPECT_EQ(s.steps[0].number, 196);
  EXPECT_EQ(s.steps[1].file, "/tmp/a.png");
  EXPECT_EQ(s.steps[2].number, 50);
  // The answer after a step is given when that step runs.
  ASSERT_EQ(s.steps[2].answers.size(), 1u);
  EXPECT_EQ(std::get<ui::YesNoAnswer>(s.steps[2].answers[0]), ui::YesNoAnswer::Yes);

  for (const char* bad :
       {"menu x", "button maybe", "screenshot", "protocol disk", "pick -1", "dance", "key", "type", "click"}) {
    TUiScript t;
    EXPECT_FALSE(ParseUiScript(bad, t, error)) << bad;
    EXPECT_NE(error.find("line 1"), std::string::npos);
  }
}

TEST(UiScript, KeysTypingAndClicksAreStepsWithTheirTexts) {
  TUiScript s;
  std::string error;
  ASSERT_TRUE(ParseUiScript("menu 199\nkey Shift+Tab\ntype Pekárna U Mlýna\nclick zápis\nkey Esc\nyes\nbuttons\n", s,
                            error))
      << error;
  // Seven lines give six steps, since yes is an answer.
  ASSERT_EQ(s.steps.size(), 6u);
  EXPECT_EQ(s.steps[5].kind, TUiScriptStep::Buttons);
  TUiScript t;
  EXPECT_FALSE(ParseUiScript("buttons now", t, error));
  const std::pair<TUiScriptStep::Kind, const char*> want[] = {{TUiScriptStep::Key, "Shift+Tab"},
                                                              {TUiScriptStep::Type, "Pekárna U Mlýna"},
                                                              {TUiScriptStep::Click, "zápis"},
                                                              {TUiScriptStep::Key, "Esc"}};
  // Step 0 is the menu, hence the offset of one.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.steps[i + 1].kind, want[i].first) << i;
    EXPECT_EQ(s.steps[i + 1].text, want[i].second) << i;
  }
  // The yes belongs to "key Esc", the fifth step, although a buttons step follows.
  ASSERT_EQ(s.steps[4].answers.size(), 1u);
}
