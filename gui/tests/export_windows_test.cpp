#include "gui/export_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <map>
#include <optional>

#include "common/registry.h"
#include "gui/tests/window_input.h"
#include "exchange/mail.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/secretstore.h"
#include "testkit/lasting_store.h"
#include "testkit/process.h"

namespace qvo::qt {
namespace {

std::vector<std::string> ButtonNames(QWidget& w) {
  std::vector<std::string> out;
  for (QPushButton* b : w.findChildren<QPushButton*>()) out.push_back(b->objectName().toStdString());
  return out;
}

void PressEscape(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Without diskette drives the window shows the first two buttons (or only
// the folder button without mail recipients) and is that much lower.
TEST(ExportTargetWindow, ButtonsAndHeight) {
  struct Case {
    bool mail;
    std::vector<std::string> buttons;
    int height;
  } cases[] = {{true, {"PoslatMail", "VolbaAdr"}, 336 - 70}, {false, {"VolbaAdr"}, 336 - 105}};
  for (const Case& c : cases) {
    TFExpQvo w(c.mail, "/tmp");
    EXPECT_EQ(ButtonNames(w), c.buttons);
    EXPECT_EQ(w.height(), c.height);
    EXPECT_EQ(w.width(), 435);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Kam zapsat pořízená data ?"));
  }
}

TEST(ExportTargetWindow, ChoicesAndTheirResults) {
  struct Case {
    const char* button;
    std::optional<QString> chosen;  // what the folder chooser gives
    bool escape;
    int result;
    QString target;
  } cases[] = {
      {"PoslatMail", std::nullopt, false, QDialog::Accepted, ""},
      // The folder's case is kept: a path is not changed before it is used.
      {"VolbaAdr", QString("/tmp/Data"), false, QDialog::Accepted, "/tmp/Data/"},
      {"VolbaAdr", QString("/tmp/x/"), false, QDialog::Accepted, "/tmp/x/"},
      {"VolbaAdr", std::nullopt, false, QDialog::Rejected, ""},
      {"PoslatMail", std::nullopt, true, QDialog::Rejected, ""},
      {"VolbaAdr", std::nullopt, true, QDialog::Rejected, ""},
  };
  for (const Case& c : cases) {
    QString startSeen;
    TFExpQvo w(true, "/start", nullptr, [&](const QString& start) {
      startSeen = start;
      return c.chosen;
    });
    w.show();
    auto* b = w.findChild<QPushButton*>(c.button);
    ASSERT_NE(b, nullptr);
    if (c.escape) PressEscape(b);
    else b->click();
    EXPECT_EQ(w.result(), c.result) << c.button;
    EXPECT_EQ(w.target(), c.target);
    EXPECT_FALSE(w.isVisible());
    if (!c.escape && QString(c.button) == "VolbaAdr") EXPECT_EQ(startSeen, "/start");
  }
}

// The target window as a user's mouse and keyboard answer it, through the
// window system: a click on a button, Tab to the next button and Enter or
// Space on it, Esc cancels and Shift+Esc does not.
TEST(ExportTargetWindow, MouseAndKeysThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
  const Qt::KeyboardModifiers none;
  const struct {
    const char* what;
    const char* clicked;  // or null: keys alone
    Keys keys;
    bool open;  // still open afterwards
    int result;
    QString target;
  } cases[] = {
      {"click on the mail", "PoslatMail", {}, false, QDialog::Accepted, ""},
      {"click on the folder", "VolbaAdr", {}, false, QDialog::Accepted, "/tmp/Data/"},
      {"Tab, Enter", nullptr, {{Qt::Key_Tab, none}, {Qt::Key_Return, none}}, false, QDialog::Accepted, "/tmp/Data/"},
      {"Space", nullptr, {{Qt::Key_Space, none}}, false, QDialog::Accepted, ""},
      {"Esc", nullptr, {{Qt::Key_Escape, none}}, false, QDialog::Rejected, ""},
      {"Shift+Esc", nullptr, {{Qt::Key_Escape, Qt::ShiftModifier}}, true, 0, ""},
  };
  for (const auto& c : cases) {
    TFExpQvo w(true, "/start", nullptr, [](const QString&) { return std::optional<QString>("/tmp/Data"); });
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << c.what;
    if (c.clicked) {
      auto* b = w.findChild<QPushButton*>(c.clicked);
      wi::Click(b, b->rect().center());
    }
    for (const auto& [k, m] : c.keys) wi::Key(&w, k, m);
    // A button pressed by its key is released a moment later.
    if (!c.open) QTest::qWaitFor([&w] { return !w.isVisible(); }, 2000);
    EXPECT_EQ(w.isVisible(), c.open) << c.what;
    EXPECT_EQ(w.result(), c.result) << c.what;
    EXPECT_EQ(w.target(), c.target) << c.what;
  }
}

// The folder list as a user's mouse and keyboard use it, through the window
// system: a double click enters a folder (".." the one above), Enter takes
// the folder under the cursor and closes the window.
TEST(ExportFolderChooser, FoldersEnteredWithTheMouseAndTakenWithEnter) {
  namespace wi = qvo::qt::testing;
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "Data/Sub");
  TSelectDirDlg d(QString::fromStdString(dir / "Data"));
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  auto* dirs = d.findChild<QListWidget*>("DirList");
  ASSERT_TRUE(dirs->hasFocus());
  auto row = [dirs](const char* name) {
    const QList<QListWidgetItem*> found = dirs->findItems(name, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << name;
    return dirs->visualItemRect(found.value(0)).center();
  };
  const struct {
    const char* what;
    std::function<void()> act;
    const char* folder;
  } steps[] = {
      {"double click on Sub", [&] { wi::DoubleClick(dirs->viewport(), row("Sub")); }, "Data/Sub"},
      {"double click on ..", [&] { wi::DoubleClick(dirs->viewport(), row("..")); }, "Data"},
      {"Down past .. to Sub, Enter", [&] {
         wi::Key(&d, Qt::Key_Down);
         wi::Key(&d, Qt::Key_Down);
         EXPECT_EQ(dirs->currentItem()->text(), "Sub");
         wi::Key(&d, Qt::Key_Return);
       }, "Data/Sub"},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(d.folder().toStdString(), dir / s.folder) << s.what;
  }
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(ExportFolderChooser, ExistingFoldersWithTheirFiles) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "Data/Sub");
  testkit::WriteWholeFile(dir / "Data/a.txt", "a");
  TSelectDirDlg d(QString::fromStdString(dir / "Data/"));
  EXPECT_EQ(d.folder().toStdString(), dir / "Data");
  auto* dirs = d.findChild<QListWidget*>("DirList");
  auto* files = d.findChild<QListWidget*>("FileList");
  ASSERT_EQ(dirs->count(), 2);
  EXPECT_EQ(dirs->item(1)->text(), "Sub");
  ASSERT_EQ(files->count(), 1);
  EXPECT_EQ(files->item(0)->text(), "a.txt");
  // The whole window speaks Czech, its buttons too.
  EXPECT_EQ(d.findChild<QPushButton*>("Cancel")->text(), QString::fromUtf8("Zrušit"));
  emit dirs->itemActivated(dirs->item(1));
  EXPECT_EQ(d.folder().toStdString(), dir / "Data/Sub");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);

  // A start that does not exist begins in the current folder; nothing is made.
  TSelectDirDlg missing(QString::fromStdString(dir / "Chybi"));
  EXPECT_EQ(missing.folder(), QDir::currentPath());
  EXPECT_FALSE(std::filesystem::exists(dir / "Chybi"));
}

class EmailWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRegistryFolders(dir / "config", dir / "etc");
    SetSecretStore(MakeMemorySecretStore());
  }
  void TearDown() override {
    SetRegistryFolders("", "");
    SetSecretStore(nullptr);
  }
  testkit::TempDir dir;
};

// Opening and Storno write nothing, whatever was chosen or typed
// meanwhile; Ok writes the method and the texts the user changed, trimmed;
// the edits are open for SMTP only.
TEST_F(EmailWindowTest, OkWritesWhatChangedStornoNothing) {
  const std::string user = dir / "config/Valcor Software s.r.o./Qvo32.ini";
  {
    TFEmailParam w;
    // The desktop's mail program is one choice, said so; SMTP the other.
    EXPECT_EQ(w.findChildren<QRadioButton*>().size(), 2);
    EXPECT_EQ(w.findChild<QRadioButton*>("PostaMapi")->text(),
              QString::fromUtf8("poštovního programu pracovní plochy (otevře v něm novou zprávu s přiloženými daty)"));
    EXPECT_TRUE(w.findChild<QRadioButton*>("PostaMapi")->isChecked());
    EXPECT_FALSE(w.findChild<QLineEdit*>("MailHost")->isEnabled());
    w.findChild<QRadioButton*>("PostaSmtp")->click();
    EXPECT_TRUE(w.findChild<QLineEdit*>("MailHost")->isEnabled());
    w.findChild<QLineEdit*>("MailHost")->setText("smtp.example.cz");
    w.findChild<QPushButton*>("StornoBtn")->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "config"));
  EXPECT_FALSE(std::filesystem::exists(dir / "etc"));
  {
    TFEmailParam w;
    w.findChild<QRadioButton*>("PostaSmtp")->click();
    EXPECT_EQ(w.findChild<QLineEdit*>("MailUserPwd")->echoMode(), QLineEdit::Password);
    const std::pair<const char*, const char*> texts[] = {{"MailFromName", " Jan Novák "},
                                                          {"MailFromAddress", "jan@example.cz"},
                                                          {"MailHost", "127.0.0.1:2525"},
                                                          {"MailUserId", "jan"},
                                                          {"MailUserPwd", "tajne"}};
    for (auto [name, text] : texts) w.findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
    w.findChild<QPushButton*>("OkBtn")->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  EXPECT_EQ(GetMailSetting("MailClient"), "SMTP");
  EXPECT_EQ(GetMailSetting("MailFromName"), Utf8ToCp1250("Jan Novák"));
  EXPECT_EQ(GetMailSetting("MailHost"), "127.0.0.1:2525");
  EXPECT_EQ(GetMailSetting("MailUserPwd"), "tajne");
  // The password is in the secret store only.
  EXPECT_EQ(testkit::ReadWholeFile(user).find("tajne"), std::string::npos);
  // One text changed: only it is written.
  testkit::WriteWholeFile(user, "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan  \r\nMailFromAddress=jan@example.cz\r\n"
                                "MailHost=127.0.0.1:2525\r\nMailUserId=jan\r\n");
  {
    TFEmailParam w;
    EXPECT_TRUE(w.findChild<QRadioButton*>("PostaSmtp")->isChecked());
    EXPECT_EQ(w.findChild<QLineEdit*>("MailUserId")->text(), "jan");
    w.findChild<QLineEdit*>("MailUserId")->setText("petr");
    w.findChild<QPushButton*>("OkBtn")->click();
  }
  EXPECT_EQ(testkit::ReadWholeFile(user),
            "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan  \r\nMailFromAddress=jan@example.cz\r\n"
            "MailHost=127.0.0.1:2525\r\nMailUserId=petr\r\n");
  EXPECT_EQ(GetMailSetting("MailUserPwd"), "tajne");
  // The method alone.
  {
    TFEmailParam w;
    w.findChild<QRadioButton*>("PostaMapi")->click();
    w.findChild<QPushButton*>("OkBtn")->click();
  }
  EXPECT_EQ(testkit::ReadWholeFile(user),
            "[Qvo32]\r\nMailClient=MAPI\r\nMailFromName=Jan  \r\nMailFromAddress=jan@example.cz\r\n"
            "MailHost=127.0.0.1:2525\r\nMailUserId=petr\r\n");
}

// Settings that cannot be written are said once, and the window stays
// with what the user typed; Ok again, once they can be written, stores
// them.
TEST_F(EmailWindowTest, AWriteThatFailsKeepsTheWindowAndWhatWasTyped) {
  ui::ScriptedUi ui;
  // A file where the user's settings folder should be.
  testkit::WriteWholeFile(dir / "config", "");
  TFEmailParam w;
  w.findChild<QRadioButton*>("PostaSmtp")->click();
  w.findChild<QLineEdit*>("MailHost")->setText("smtp.example.cz");
  w.findChild<QLineEdit*>("MailUserId")->setText("jan");
  w.findChild<QPushButton*>("OkBtn")->click();
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(ui.Texts()[0].rfind(Utf8ToCp1250("Chyba zápisu do registru : "), 0), 0u);
  EXPECT_NE(w.result(), QDialog::Accepted);
  EXPECT_EQ(w.findChild<QLineEdit*>("MailHost")->text(), "smtp.example.cz");
  EXPECT_TRUE(w.findChild<QRadioButton*>("PostaSmtp")->isChecked());
  std::filesystem::remove(dir / "config");
  ui.Clear();
  w.findChild<QPushButton*>("OkBtn")->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(GetMailSetting("MailClient"), "SMTP");
  EXPECT_EQ(GetMailSetting("MailHost"), "smtp.example.cz");
  EXPECT_EQ(GetMailSetting("MailUserId"), "jan");
}

// A complete SMTP set-up in the machine's key and no user's key: opening the
// window and Storno leave both files as they were (no user's key appears to
// hide the machine's), and an Ok with one change writes it under the
// machine's key, where the rest stays visible.
TEST_F(EmailWindowTest, TheMachinesSettingsOutliveTheWindow) {
  const std::string machine = dir / "etc/Valcor Software s.r.o./Qvo32.ini";
  const std::string text = "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
                           "MailHost=smtp.example.cz\r\nMailUserId=jan\r\n";
  std::filesystem::create_directories(dir / "etc/Valcor Software s.r.o.");
  testkit::WriteWholeFile(machine, text);
  {
    TFEmailParam w;
    EXPECT_TRUE(w.findChild<QRadioButton*>("PostaSmtp")->isChecked());
    EXPECT_EQ(w.findChild<QLineEdit*>("MailHost")->text(), "smtp.example.cz");
    w.findChild<QPushButton*>("StornoBtn")->click();
  }
  EXPECT_EQ(testkit::ReadWholeFile(machine), text);
  EXPECT_FALSE(std::filesystem::exists(dir / "config"));
  {
    TFEmailParam w;
    w.findChild<QLineEdit*>("MailHost")->setText("jiny.example.cz");
    w.findChild<QPushButton*>("OkBtn")->click();
  }
  EXPECT_EQ(testkit::ReadWholeFile(machine),
            "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
            "MailHost=jiny.example.cz\r\nMailUserId=jan\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "config"));
  TMailSettings s;
  FetchMailSettings(s);
  EXPECT_TRUE(s.UseSmtp);
  EXPECT_EQ(GetMailSetting("MailClient"), "SMTP");
}

// Without a secret store that outlives the run, the first OK with a
// password says that it is kept for this run only; later ones say nothing,
// and an empty password needs no word.
TEST_F(EmailWindowTest, APasswordKeptForThisRunOnlyIsSaidOnce) {
  ui::ScriptedUi ui;
  auto okWith = [](const char* password) {
    TFEmailParam w;
    w.findChild<QRadioButton*>("PostaSmtp")->click();
    w.findChild<QLineEdit*>("MailUserPwd")->setText(QString::fromUtf8(password));
    w.findChild<QPushButton*>("OkBtn")->click();
  };
  okWith("");
  EXPECT_TRUE(ui.shown().empty());
  okWith("tajne");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Message);
  EXPECT_NE(Cp1250ToUtf8(ui.shown()[0].text).find("jen do ukončení programu"), std::string::npos)
      << Cp1250ToUtf8(ui.shown()[0].text);
  okWith("jine");
  EXPECT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(GetMailSetting("MailUserPwd"), "jine");
}

// The e-mail settings as a user's mouse and keyboard fill them, through the
// window system: a click on SMTP opens the edits, a click in one and Tab to
// the next take the typed texts; Enter or a click on Ok stores them, Esc or
// a click on Storno stores nothing.
TEST_F(EmailWindowTest, TypedAndChosenThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  auto click = [](QWidget* b) { wi::Click(b, b->rect().center()); };
  const struct {
    const char* what;
    const char* button;  // clicked to end, or null: the key
    Qt::Key key;
    bool stored;
  } cases[] = {
      {"Enter", nullptr, Qt::Key_Return, true},
      {"click on Ok", "OkBtn", Qt::Key_unknown, true},
      {"Esc", nullptr, Qt::Key_Escape, false},
      {"click on Storno", "StornoBtn", Qt::Key_unknown, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir / "config");
    SetSecretStore(MakeMemorySecretStore());
    TFEmailParam w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << c.what;
    auto* smtp = w.findChild<QRadioButton*>("PostaSmtp");
    auto* host = w.findChild<QLineEdit*>("MailHost");
    wi::Click(smtp, QPoint(5, smtp->height() / 2));
    EXPECT_TRUE(smtp->isChecked()) << c.what;
    ASSERT_TRUE(host->isEnabled()) << c.what;
    click(host);
    wi::TypeKeys(&w, "smtp.example.cz");
    wi::Key(&w, Qt::Key_Tab);
    wi::TypeKeys(&w, "jan");
    EXPECT_EQ(host->text(), "smtp.example.cz") << c.what;
    EXPECT_EQ(w.findChild<QLineEdit*>("MailUserId")->text(), "jan") << c.what;
    if (c.button) click(w.findChild<QPushButton*>(c.button));
    else wi::Key(&w, c.key);
    (void)QTest::qWaitFor([&w] { return !w.isVisible(); }, 2000);
    EXPECT_FALSE(w.isVisible()) << c.what;
    EXPECT_EQ(w.result(), c.stored ? QDialog::Accepted : QDialog::Rejected) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir / "config"), c.stored) << c.what;
    if (c.stored) {
      EXPECT_EQ(GetMailSetting("MailClient"), "SMTP") << c.what;
      EXPECT_EQ(GetMailSetting("MailHost"), "smtp.example.cz") << c.what;
      EXPECT_EQ(GetMailSetting("MailUserId"), "jan") << c.what;
    }
  }
}

using testkit::LastingStore;

// A password an older version left in plain form in the user's key: the
// settings' Ok moves it into a lasting store; without one it stays, the user
// hears that once, and a new password typed later is still said to be kept
// for this run only.
TEST_F(EmailWindowTest, OkMovesAPlainPasswordIntoALastingStore) {
  ui::ScriptedUi ui;
  const std::string user = dir / "config/Valcor Software s.r.o./Qvo32.ini";
  const std::string plain = "[Qvo32]\r\nMailClient=SMTP\r\nMailHost=h.example.cz\r\nMailUserId=jan\r\nMailUserPwd=tajne\r\n";
  std::filesystem::create_directories(dir / "config/Valcor Software s.r.o.");
  testkit::WriteWholeFile(user, plain);
  auto ok = [](const char* password = nullptr) {
    TFEmailParam w;
    if (password) w.findChild<QLineEdit*>("MailUserPwd")->setText(QString::fromUtf8(password));
    w.findChild<QPushButton*>("OkBtn")->click();
  };
  ok();
  ok();
  EXPECT_EQ(testkit::ReadWholeFile(user), plain);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(Cp1250ToUtf8(ui.shown()[0].text).find("nechráněné"), std::string::npos) << Cp1250ToUtf8(ui.shown()[0].text);
  ok("jine");
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_NE(Cp1250ToUtf8(ui.shown()[1].text).find("jen do ukončení programu"), std::string::npos);
  EXPECT_EQ(testkit::ReadWholeFile(user).find("jine"), std::string::npos);

  std::map<std::string, std::string> desktop;
  SetSecretStore(std::make_unique<LastingStore>(desktop));
  testkit::WriteWholeFile(user, plain);
  ok();
  EXPECT_EQ(testkit::ReadWholeFile(user).find("tajne"), std::string::npos);
  EXPECT_EQ(desktop[std::string(kMailPasswordSecret)], "tajne");
  EXPECT_EQ(GetMailSetting("MailUserPwd"), "tajne");
  EXPECT_EQ(ui.shown().size(), 2u);
}

// A password the user empties in the window stays empty: a plain one that
// an older version left in the user's key or the machine's does not come
// back into the window or into the mail, and no box speaks of a password.
TEST_F(EmailWindowTest, APasswordEmptiedInTheWindowStaysEmpty) {
  const std::string text = "[Qvo32]\r\nMailClient=SMTP\r\nMailHost=h.example.cz\r\nMailUserId=jan\r\nMailUserPwd=stare\r\n";
  for (const char* where : {"etc", "config"}) {
    SCOPED_TRACE(where);
    std::filesystem::remove_all(dir / "etc");
    std::filesystem::remove_all(dir / "config");
    const std::string file = dir / (std::string(where) + "/Valcor Software s.r.o./Qvo32.ini");
    std::filesystem::create_directories(dir / (std::string(where) + "/Valcor Software s.r.o."));
    testkit::WriteWholeFile(file, text);
    ui::ScriptedUi ui;
    {
      TFEmailParam w;
      ASSERT_EQ(w.findChild<QLineEdit*>("MailUserPwd")->text(), "stare");
      w.findChild<QLineEdit*>("MailUserPwd")->clear();
      w.findChild<QPushButton*>("OkBtn")->click();
      EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(ui.shown().empty()) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(GetMailSetting("MailUserPwd"), "");
    for (const char* folder : {"etc", "config"}) {
      const std::string f = dir / (std::string(folder) + "/Valcor Software s.r.o./Qvo32.ini");
      if (std::filesystem::exists(f)) EXPECT_EQ(testkit::ReadWholeFile(f).find("stare"), std::string::npos) << f;
    }
    TFEmailParam again;
    EXPECT_EQ(again.findChild<QLineEdit*>("MailUserPwd")->text(), "");
    EXPECT_EQ(again.findChild<QLineEdit*>("MailHost")->text(), "h.example.cz");
  }
}

TEST(ExportInfoWindow, ThreeLinesTheSecondBold) {
  TFExpHla w("prvni", "/u/exporty/soubor.txt", "treti");
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Informace :"));
  auto* second = w.findChild<QLabel*>("Label2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->text(), "/u/exporty/soubor.txt");
  EXPECT_TRUE(second->font().bold());
  EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "treti");
  w.findChild<QPushButton*>("OkBtn")->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace qvo::qt
