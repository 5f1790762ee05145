// The link to a foreign system on a private session bus: a peer in Python
// takes the poke and answers through ItemChanged; another sender's signal
// is not taken; bad names and a missing peer give their boxes.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "exchange/tests/core_app.h"
#include "exchange/foreignlink.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/background.h"
#include "testkit/process.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVO_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QVO_LEAK_CHECKED 1
#endif
#ifdef QVO_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

using namespace qvo;
using qvo::testkit::BackgroundProcess;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

// The peer: owns argv[1], serves /argv[2], logs every poke to argv[3], and
// answers a poke first with the request's own name (to be ignored), then
// with the answer file's name.
const char* kPeer = R"PY(
import sys, dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
service, topic, log = sys.argv[1], sys.argv[2], sys.argv[3]
IFACE = 'cz.qvorix.ForeignLink'
bus = dbus.SessionBus()
class Peer(dbus.service.Object):
    @dbus.service.method(IFACE, in_signature='sss', out_signature='')
    def Poke(self, t, item, text):
        with open(log, 'a') as f: f.write('%s|%s|%s\n' % (t, item, text))
        def answer():
            self.ItemChanged(t, item, text)
            self.ItemChanged(t, item, '  ' + text[:-4] + '.ans ')
            return False
        GLib.idle_add(answer)
    @dbus.service.signal(IFACE, signature='sss')
    def ItemChanged(self, t, item, text): pass
Peer(bus, '/' + topic)
name = dbus.service.BusName(service, bus)
print('ready', flush=True)
GLib.MainLoop().run()
)PY";

// One private session bus for the test program (what dbus-run-session makes).
class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->firstLine().c_str(), 1);
  }
  void TearDown() override { bus_.reset(); }

 private:
  std::unique_ptr<BackgroundProcess> bus_;
};
::testing::Environment* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

class ForeignLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(dir / "peer.py", kPeer);
    // Qt's bus thread is made on the first use of the bus and kept to the
    // end of the process; at the exit its thread data is sometimes left
    // unfreed inside Qt. The first use happens here, outside the leak check,
    // so that only what Qt makes for its own thread is left out of it.
#ifdef QVO_LEAK_CHECKED
    __lsan::ScopedDisabler outsideTheLeakCheck;
#endif
    QDBusConnection::sessionBus();
  }
  std::unique_ptr<BackgroundProcess> Peer(const std::string& service, const std::string& topic) {
    return std::make_unique<BackgroundProcess>(
        std::vector<std::string>{testkit::PythonExecutable(), dir / "peer.py", service, topic, dir / "pokes.log"},
        dir / "peer.err");
  }
  // Runs the event loop until Done holds or a generous bound passes.
  template <class F>
  void WaitFor(F done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      QCoreApplication::processEvents();
      if (!done()) QThread::msleep(10);
    }
  }

  TempDir dir;
  ui::ScriptedUi ui;
  TestCoreApp qt;
};

}  // namespace

TEST_F(ForeignLinkTest, ThePeerGetsThePokeAndItsAnswerComesBack) {
  auto peer = Peer("cz.example.Ucetnictvi", "Vykazy");
  ForeignConversation conv;
  std::vector<std::string> answers;
  conv.onAnswer = [&](const std::string& name) { answers.push_back(name); };
  ForeignLinkSettings s{"", "cz.example.Ucetnictvi", "Vykazy", "Soubor"};
  std::string request = dir / "pozadavek.req";
  // Another program on the bus sends the same signal: not the peer's, not taken.
  ASSERT_EQ(testkit::RunProcess({"dbus-send", "--session", "--type=signal", "/Vykazy",
                                 "cz.qvorix.ForeignLink.ItemChanged", "string:Vykazy", "string:Soubor",
                                 "string:/tmp/cizi.ans"}),
            0);
  ASSERT_TRUE(conv.HandOver(s, request));
  EXPECT_TRUE(conv.open());
  WaitFor([&] { return !answers.empty(); });
  EXPECT_EQ(ReadWholeFile(dir / "pokes.log"), "Vykazy|Soubor|" + request + "\n");
  ASSERT_EQ(answers, std::vector<std::string>{dir / "pozadavek.ans"});
  // After the link is open, a stranger's signal still does not count.
  ASSERT_EQ(testkit::RunProcess({"dbus-send", "--session", "--type=signal", "/Vykazy",
                                 "cz.qvorix.ForeignLink.ItemChanged", "string:Vykazy", "string:Soubor",
                                 "string:/tmp/cizi.ans"}),
            0);
  // A second hand-over sets the link anew and pokes the new name.
  ASSERT_TRUE(conv.HandOver(s, dir / "druhy.req"));
  WaitFor([&] { return answers.size() == 2; });
  EXPECT_EQ(answers, (std::vector<std::string>{dir / "pozadavek.ans", dir / "druhy.ans"}));
  EXPECT_TRUE(ui.shown().empty());
}

// With no peer the configured program is started and the link tried again.
TEST_F(ForeignLinkTest, TheApplicationIsStartedWhenNoPeerAnswers) {
  WriteWholeFile(dir / "start.sh", "#!/bin/sh\necho $$ > '" + dir.path() + "peer.pid'\nexec '" +
                                       testkit::PythonExecutable() + "' '" + dir.path() +
                                       "peer.py' cz.example.Pozde Tema '" + dir.path() + "pokes.log' >/dev/null\n");
  std::filesystem::permissions(dir / "start.sh", std::filesystem::perms::owner_all);
  {
    ForeignConversation conv;
    ASSERT_TRUE(conv.HandOver({dir / "start.sh", "cz.example.Pozde", "Tema", "I"}, "a.req"));
  }
  EXPECT_EQ(ReadWholeFile(dir / "pokes.log"), "Tema|I|a.req\n");
  // The peer the program started is ended by its own id.
  pid_t pid = std::atoi(ReadWholeFile(dir / "peer.pid").c_str());
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
}

TEST_F(ForeignLinkTest, BadNamesAndAMissingPeer) {
  struct Case {
    ForeignLinkSettings s;
    const char* shown;
  } cases[] = {
      {{"", "Ucetnictvi", "Vykazy", "I"}, "DDE-link nebyl nastaven !"},      // one element: no bus name
      {{"", "cz.example.x", "Vý kazy", "I"}, "DDE-link nebyl nastaven !"},   // no object path
      {{"", "cz..example", "T", "I"}, "DDE-link nebyl nastaven !"},
      {{"", "cz.example.x", "a//b", "I"}, "DDE-link nebyl nastaven !"},
      {{"", "cz.example.Nikdo", "T", "I"}, "DDE-konverzace nebyla navázána !"},
      {{dir / "none", "cz.example.Nikdo", "T", "I"}, "DDE-konverzace nebyla navázána !"},
  };
  for (const Case& c : cases) {
    ForeignConversation conv;
    ui.Clear();
    EXPECT_FALSE(conv.HandOver(c.s, "x.req")) << c.shown;
    EXPECT_FALSE(conv.open());
    ASSERT_EQ(ui.Texts().size(), 1u) << c.shown;
    EXPECT_EQ(ui.Texts()[0], Cz(c.shown));
  }
}
