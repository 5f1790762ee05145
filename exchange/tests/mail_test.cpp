// Mail settings in the two registry scopes and the secret store; sending by
// SMTP to a local aiosmtpd and through a stand-in of xdg-email.
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>
#include <optional>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/failure.h"
#include "common/registry.h"
#include "exchange/tests/core_app.h"
#include "exchange/export.h"
#include "exchange/mail.h"
#include "platform/cp1250.h"
#include "platform/http.h"
#include "platform/scripted_ui.h"
#include "shell/secretstore.h"
#include "testkit/background.h"
#include "testkit/http_server.h"
#include "testkit/lasting_store.h"
#include "testkit/process.h"

using namespace qvo;
using qvo::testkit::BackgroundProcess;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

const std::string kSecret = "Tajne-Heslo-77";

// aiosmtpd on 127.0.0.1 at a free port (printed first). Every message is
// written to the log as lines that the test compares: the envelope, the
// parsed headers, body and attachment, whether a login was made and with
// which password check, and whether the session ran under TLS.
const char* kSmtpServer = R"PY(
import asyncio, email, email.policy, hashlib, signal, socket, ssl, sys, threading
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult
log, password, cert, key = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
logins = []
class Handler:
    async def handle_DATA(self, server, session, envelope):
        m = email.message_from_bytes(envelope.content, policy=email.policy.default)
        out = ['from=' + envelope.mail_from, 'rcpt=%d' % len(envelope.rcpt_tos),
               'first=' + envelope.rcpt_tos[0], 'last=' + envelope.rcpt_tos[-1]]
        for h in ('From', 'Sender', 'Subject'):
            out.append(h + '=' + str(m.get(h, '')))
        out.append('bcc=' + str(m.get('Bcc', '-')))
        for part in m.walk():
            if part.get_content_maintype() == 'multipart': continue
            if part.get_filename():
                data = part.get_payload(decode=True)
                out.append('attachment=%s %d %s' % (part.get_filename(), len(data), hashlib.sha1(data).hexdigest()))
            else:
                out.append('body=' + repr(part.get_content()))
        out.append('login=' + (','.join(logins) or 'none'))
        out.append('tls=' + ('yes' if session.ssl else 'no'))
        with open(log, 'a', encoding='utf-8') as f:
            f.write('\n'.join(out) + '\n')
        return '250 OK'
def auth(server, session, envelope, mechanism, data):
    logins.append('%s:%s' % (data.login.decode(), 'ok' if data.password.decode() == password else 'bad'))
    return AuthResult(success=True)
s = socket.socket(); s.bind(('127.0.0.1', 0)); port = s.getsockname()[1]; s.close()
kw = dict(hostname='127.0.0.1', port=port, authenticator=auth, auth_require_tls=False)
if cert != '-':
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    kw.update(tls_context=ctx, require_starttls=True)
c = Controller(Handler(), **kw)
c.start()
print(port, flush=True)
done = threading.Event()
signal.signal(signal.SIGTERM, lambda *a: done.set())
done.wait()
c.stop()
)PY";

class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    SetRegistryFolders(dir / "config", dir / "etc");
    SetSecretStore(MakeMemorySecretStore());
    platform::SetHttpCaFile("");
    std::filesystem::create_directories(dir / "etc/Valcor Software s.r.o.");
    WriteWholeFile(dir / "export.blb", std::string("PK\x03\x04 armoured bytes \r\n\x00\xff", 24));
  }
  void TearDown() override {
    SetRegistryFolders("", "");
    SetSecretStore(nullptr);
    platform::SetHttpCaFile("");
    ResetFailureState();
  }
  std::string UserFile() { return dir / "config/Valcor Software s.r.o./Qvo32.ini"; }
  std::string MachineFile() { return dir / "etc/Valcor Software s.r.o./Qvo32.ini"; }
  void UseSmtp(const std::string& host, const std::string& password) {
    for (auto [n, v] : std::vector<std::pair<std::string, std::string>>{{"MailClient", "SMTP"},
                                                                        {"MailFromName", Cz("Jan Novák")},
                                                                        {"MailFromAddress", "jan@example.cz"},
                                                                        {"MailHost", host},
                                                                        {"MailUserId", "jan"},
                                                                        {"MailUserPwd", password}})
      ASSERT_TRUE(WriteMailSetting(n, v));
  }
  // Starts the server; its log file is Log.
  std::unique_ptr<BackgroundProcess> Server(const std::string& cert = "-", const std::string& key = "-") {
    WriteWholeFile(dir / "smtp.py", kSmtpServer);
    return std::make_unique<BackgroundProcess>(
        std::vector<std::string>{testkit::PythonExecutable(), dir / "smtp.py", dir / "smtp.log", kSecret, cert, key},
        dir / "smtp.err");
  }
  std::string Log() { return ReadWholeFile(dir / "smtp.log"); }

  TempDir dir;
  ui::ScriptedUi ui;
  TestCoreApp qt;
};

}  // namespace

// A first start stores MAPI under the machine's key; Outlook and an
// incomplete SMTP fall back to MAPI and store it; other texts choose nothing.
TEST_F(MailTest, TheMethodAndWhatIsStored) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> stored;
    bool mapi, smtp;
    std::string after;
  } cases[] = {
      {{}, true, false, "MAPI"},
      {{{"MailClient", "Outlook"}}, true, false, "MAPI"},
      {{{"MailClient", "SMTP"}, {"MailFromName", "A"}, {"MailFromAddress", "a@b"}, {"MailHost", "h"}}, true, false,
       "MAPI"},
      {{{"MailClient", "SMTP"}, {"MailFromName", "A"}, {"MailFromAddress", "a@b"}, {"MailHost", "h"},
        {"MailUserId", " "}},
       true, false, "MAPI"},
      {{{"MailClient", "SMTP"}, {"MailFromName", "A"}, {"MailFromAddress", "a@b"}, {"MailHost", "h"},
        {"MailUserId", "u"}},
       false, true, "SMTP"},
      {{{"MailClient", "Lotus"}}, false, false, "Lotus"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(MachineFile());
    for (auto& [n, v] : c.stored) ASSERT_TRUE(WriteMailSetting(n, v));
    TMailSettings s;
    FetchMailSettings(s);
    EXPECT_EQ(s.UseMapi, c.mapi) << c.after;
    EXPECT_EQ(s.UseSmtp, c.smtp) << c.after;
    EXPECT_FALSE(s.UseOutlook);
    EXPECT_EQ(GetMailSetting("MailClient"), c.after);
    EXPECT_NE(ReadWholeFile(MachineFile()).find("MailClient=" + c.after + "\r\n"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
  EXPECT_TRUE(ui.shown().empty());
}

// Writes go under the machine's key first. The user's file hides the
// machine's whole, even values it lacks, so while it exists writes go there.
// A plain password of an older version moves to the store.
TEST_F(MailTest, ScopesAndThePassword) {
  WriteWholeFile(MachineFile(), "[Qvo32]\r\nMailClient=SMTP\r\nMailHost=system.example.cz\r\n");
  EXPECT_EQ(GetMailSetting("MailHost"), "system.example.cz");
  ASSERT_TRUE(WriteMailSetting("MailFromName", "Jan"));
  EXPECT_EQ(GetMailSetting("MailHost"), "system.example.cz");
  EXPECT_EQ(GetMailSetting("MailFromName"), "Jan");
  EXPECT_EQ(ReadWholeFile(MachineFile()),
            "[Qvo32]\r\nMailClient=SMTP\r\nMailHost=system.example.cz\r\nMailFromName=Jan\r\n");
  EXPECT_FALSE(std::filesystem::exists(UserFile()));

  std::filesystem::create_directories(dir / "config/Valcor Software s.r.o.");
  WriteWholeFile(UserFile(), "[Qvo32]\r\nMailClient=MAPI\r\n");
  EXPECT_EQ(GetMailSetting("MailHost"), "");
  ASSERT_TRUE(WriteMailSetting("MailHost", "user.example.cz"));
  EXPECT_EQ(GetMailSetting("MailHost"), "user.example.cz");
  EXPECT_EQ(ReadWholeFile(MachineFile()),
            "[Qvo32]\r\nMailClient=SMTP\r\nMailHost=system.example.cz\r\nMailFromName=Jan\r\n");

  WriteWholeFile(UserFile(), "[Qvo32]\r\nMailClient=MAPI\r\nMailUserPwd=" + kSecret + "\r\n");
  EXPECT_EQ(GetMailSetting("MailUserPwd"), kSecret);
  EXPECT_EQ(GetMailSetting("MailUserPwd"), kSecret);
  ASSERT_TRUE(WriteMailSetting("MailUserPwd", "jine"));
  EXPECT_EQ(GetMailSetting("MailUserPwd"), "jine");
  EXPECT_EQ(ReadWholeFile(UserFile()).find("jine"), std::string::npos);

  // Neither key can be written: the box, and false.
  SetRegistryFolders(dir / "export.blb/sub", dir / "export.blb/etc");
  EXPECT_FALSE(WriteMailSetting("MailHost", "x"));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text.rfind(Cz("Chyba zápisu do registru : "), 0), 0u) << ui.shown()[0].text;
}

// A machine's key that cannot be written: the value goes into a new user's
// key, which starts with the machine's values, so that none of them is
// hidden; the machine's file stays as it was.
TEST_F(MailTest, AMachineKeyThatCannotBeWrittenIsCarriedIntoTheUsersKey) {
  // Root may write anywhere: a machine folder so deep that the writer's
  // temporary name passes the path limit, while the file itself can be read,
  // stands for a key the user may only read.
  const std::string file = "/Valcor Software s.r.o./Qvo32.ini", temp = "/Valcor Software s.r.o./.~Qvo32.ini.XXXXXX";
  std::string deep = dir / "etc";
  while (deep.size() + temp.size() < 4096) deep += "/" + std::string(std::min<size_t>(200, 4096 - deep.size() - temp.size()), 'd');
  ASSERT_LT(deep.size() + file.size(), 4096u);
  std::filesystem::create_directories(deep + "/Valcor Software s.r.o.");
  const std::string machine = "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
                              "MailHost=system.example.cz\r\nMailUserId=jan\r\n";
  WriteWholeFile(deep + "/Valcor Software s.r.o./Qvo32.ini", machine);
  SetRegistryFolders(dir / "config", deep);
  ASSERT_EQ(GetMailSetting("MailHost"), "system.example.cz");
  ASSERT_TRUE(WriteMailSetting("MailHost", "jiny.example.cz"));
  EXPECT_EQ(ReadWholeFile(deep + "/Valcor Software s.r.o./Qvo32.ini"), machine);
  EXPECT_EQ(ReadWholeFile(UserFile()),
            "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
            "MailUserId=jan\r\nMailHost=jiny.example.cz\r\n");
  TMailSettings s;
  FetchMailSettings(s);
  EXPECT_TRUE(s.UseSmtp);
  EXPECT_EQ(s.MailHost, "jiny.example.cz");
  EXPECT_EQ(s.MailFromName, "Jan");
  EXPECT_TRUE(ui.shown().empty());
}

// A machine key holding a value longer than the user's key can take is not
// half carried over: the user's key would hide the machine's other values.
TEST_F(MailTest, AMachineValueTooLongToCarryLeavesTheMachinesKeyInView) {
  const std::string temp = "/Valcor Software s.r.o./.~Qvo32.ini.XXXXXX";
  std::string deep = dir / "etc";
  while (deep.size() + temp.size() < 4096) deep += "/" + std::string(std::min<size_t>(200, 4096 - deep.size() - temp.size()), 'd');
  std::filesystem::create_directories(deep + "/Valcor Software s.r.o.");
  const std::string longName(300, 'N');
  const std::string machine = "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=" + longName +
                              "\r\nMailFromAddress=jan@example.cz\r\nMailHost=system.example.cz\r\nMailUserId=jan\r\n";
  WriteWholeFile(deep + "/Valcor Software s.r.o./Qvo32.ini", machine);
  SetRegistryFolders(dir / "config", deep);
  ASSERT_EQ(GetMailSetting("MailFromName"), longName);
  EXPECT_FALSE(WriteMailSetting("MailUserId", "petr"));
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
  EXPECT_EQ(GetMailSetting("MailHost"), "system.example.cz");
  EXPECT_EQ(GetMailSetting("MailUserId"), "jan");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Chyba zápisu do registru : hodnota MailFromName je delší než 255 znaků"));
}

// SMTP: the headers, the body and the attachment's bytes arrive; no login
// without a password, a login with one; 1200 recipients give 1000; line
// breaks cannot add headers.
TEST_F(MailTest, SmtpDeliversToALocalServer) {
  auto server = Server();
  std::string host = "127.0.0.1:" + server->firstLine();
  UseSmtp(host, "");
  std::string to;
  for (int i = 1; i <= 1200; ++i) to += "r" + std::to_string(i) + "@example.cz ";
  ASSERT_TRUE(MailExportFile(dir / "export.blb", to, Cz("Výkaz P1-04\r\nBcc: evil@example.cz"))) << ErrorText;
  std::string log = Log();
  EXPECT_NE(log.find("from=jan@example.cz\nrcpt=1000\nfirst=r1@example.cz\nlast=r1000@example.cz\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(Cp1250ToUtf8(Cz("From=Jan Novák <jan@example.cz>\n"))), std::string::npos) << log;
  EXPECT_NE(log.find("Sender=IeToskEd <jan@example.cz>\n"), std::string::npos) << log;
  EXPECT_NE(log.find(Cp1250ToUtf8(Cz("Subject=Výkaz P1-04  Bcc: evil@example.cz\nbcc=-\n"))), std::string::npos)
      << log;
  // The body is the subject as it was given.
  EXPECT_NE(log.find(Cp1250ToUtf8(Cz("body='Výkaz P1-04\\r\\nBcc: evil@example.cz'\n"))), std::string::npos) << log;
  std::string sha;
  ASSERT_EQ(testkit::RunProcess({"sha1sum", dir / "export.blb"}, &sha), 0);
  EXPECT_NE(log.find("attachment=export.blb 24 " + sha.substr(0, 40) + "\nlogin=none\ntls=no\n"), std::string::npos)
      << log;
  ASSERT_EQ(ui.Texts().back(), Cz("Pošta úspěšně odeslána !"));

  // With a password this server, which offers no STARTTLS, gets neither the
  // login nor the mail (the login itself is made under STARTTLS below).
  std::filesystem::remove(dir / "smtp.log");
  ASSERT_TRUE(WriteMailSetting("MailUserPwd", kSecret));
  EXPECT_FALSE(MailExportFile(dir / "export.blb", "a@example.cz", "S"));
  EXPECT_FALSE(std::filesystem::exists(dir / "smtp.log")) << Log();
}

// A plain SMTP server on 127.0.0.1 that offers a login (AUTH PLAIN) but no
// STARTTLS, and writes every line it receives to the log in argv[1].
static const char* const kPlainSmtpServer = R"PY(
import os, socket, sys, threading, time
log = sys.argv[1]
lock = threading.Lock()
def note(line):
    with lock:
        with open(log, 'ab') as f: f.write(line)
def serve(c):
    f = c.makefile('rb')
    say = lambda t: c.sendall(t + b'\r\n')
    say(b'220 plain.test ESMTP')
    data = auth = False
    for line in f:
        note(line)
        word = line.split(b' ')[0].strip().upper()
        if data:
            if line == b'.\r\n':
                data = False; say(b'250 OK')
        elif auth:
            auth = False; say(b'235 OK')
        elif word == b'EHLO': c.sendall(b'250-plain.test\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n')
        elif word == b'AUTH':
            if len(line.split()) > 2: say(b'235 OK')
            else: auth = True; say(b'334 ')
        elif word == b'DATA': data = True; say(b'354 go on')
        elif word == b'QUIT': say(b'221 bye'); break
        else: say(b'250 OK')
    c.close()
parent = os.getppid()
def watch():
    while os.getppid() == parent: time.sleep(0.2)
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(5)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";

// A server that offers no STARTTLS: with a password the send is refused in
// words before any login, so the password never crosses the network in the
// clear; without one the mail is delivered as before.
TEST_F(MailTest, APasswordIsNeverSentToAServerWithoutStartTls) {
  WriteWholeFile(dir / "plain.py", kPlainSmtpServer);
  BackgroundProcess server({testkit::PythonExecutable(), dir / "plain.py", dir / "plain.log"}, dir / "plain.err");
  struct Case {
    std::string password;
    bool sent;
  } cases[] = {{kSecret, false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    std::filesystem::remove(dir / "plain.log");
    ErrorText.clear();
    UseSmtp("127.0.0.1:" + server.firstLine(), c.password);
    EXPECT_EQ(MailExportFile(dir / "export.blb", "a@example.cz", "S"), c.sent) << Cp1250ToUtf8(ErrorText);
    const std::string log = ReadWholeFile(dir / "plain.log");
    EXPECT_NE(log.find("EHLO "), std::string::npos) << log;
    EXPECT_EQ(log.find("AUTH"), std::string::npos) << log;
    if (c.sent) {
      EXPECT_NE(log.find("RCPT TO:<a@example.cz>\r\nDATA\r\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("MAIL FROM"), std::string::npos) << log;
      EXPECT_EQ(ErrorText, Cz("Chyba odeslání pošty : server nenabízí šifrované spojení (STARTTLS), heslo nelze "
                              "poslat nešifrovaně"));
    }
  }
}

// A server that offers STARTTLS gets it, with its certificate checked.
TEST_F(MailTest, SmtpUsesStartTls) {
  ASSERT_TRUE(testkit::MakeTestCertificates(dir.path()));
  auto server = Server(dir / "server.pem", dir / "server.key");
  UseSmtp("127.0.0.1:" + server->firstLine(), kSecret);
  // Not trusted: nothing is sent.
  EXPECT_FALSE(MailExportFile(dir / "export.blb", "a@example.cz", "S"));
  EXPECT_EQ(ErrorText.find(kSecret), std::string::npos);
  ErrorText.clear();
  platform::SetHttpCaFile(dir / "ca.pem");
  ASSERT_TRUE(MailExportFile(dir / "export.blb", "a@example.cz", "S")) << ErrorText;
  EXPECT_NE(Log().find("login=jan:ok\ntls=yes\n"), std::string::npos) << Log();
}

// A dead server: the export tells where the kept file is; the password is in
// no text.
TEST_F(MailTest, ADeadServerKeepsTheFileAndSaysWhere) {
  UseSmtp("127.0.0.1:" + std::to_string(testkit::UnusedPort()), kSecret);
  EXPECT_FALSE(MailExportFile(dir / "export.blb", "a@example.cz", "S"));
  EXPECT_EQ(ErrorText.rfind(Cz("Chyba odeslání pošty : "), 0), 0u) << ErrorText;
  EXPECT_EQ(ErrorText.find(kSecret), std::string::npos);
  std::vector<std::string> info;
  auto show = [&](const std::string& a, const std::string& b, const std::string& c) { info = {a, b, c}; };
  EXPECT_FALSE(MailExportOrTell(dir / "export.blb", "a@example.cz", "S", 3, show));
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0], Cz("Pořízená data (počet výkazů = 3) sice nemohla být odeslána elektronickou poštou, nicméně "
                        "byla úspěšně exportována do souboru"));
  EXPECT_EQ(info[1], dir / "export.blb");
  EXPECT_EQ(info[2], Cz("který můžete odeslat ÚRV jinou cestou !"));
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "export.blb"));
  for (const std::string& t : ui.Texts()) EXPECT_EQ(t.find(kSecret), std::string::npos);
}

// SMTP is every case but MAPI: a method text this version does not know
// sends by SMTP, and stays stored.
TEST_F(MailTest, AnUnknownMethodSendsBySmtp) {
  auto server = Server();
  UseSmtp("127.0.0.1:" + server->firstLine(), "");
  ASSERT_TRUE(WriteMailSetting("MailClient", "Lotus"));
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + "nothing").c_str(), 1);  // no mail program to fall into
  const bool sent = MailExportFile(dir / "export.blb", "a@example.cz", "S");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(sent) << Cp1250ToUtf8(ErrorText);
  EXPECT_NE(Log().find("from=jan@example.cz\nrcpt=1\nfirst=a@example.cz\n"), std::string::npos) << Log();
  EXPECT_EQ(ui.Texts().back(), Cz("Pošta úspěšně odeslána !"));
  EXPECT_EQ(GetMailSetting("MailClient"), "Lotus");
}

// A user who cannot write the machine's key gets the user code of exports
// kept apart from the mail key: the machine's SMTP settings still apply and
// nothing is written into the user's mail key.
TEST_F(MailTest, TheMachinesSmtpSettingsOutliveTheUserCode) {
  auto server = Server();
  // Root may write anywhere, so the machine's root is a file while the code
  // is made.
  WriteWholeFile(dir / "blocked", "no folder here");
  SetRegistryFolders(dir / "config", dir / "blocked");
  const std::string code = GetUserIdCode();
  SetRegistryFolders(dir / "config", dir / "etc");
  WriteWholeFile(MachineFile(), "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
                                "MailHost=127.0.0.1:" + server->firstLine() + "\r\nMailUserId=jan\r\n");
  EXPECT_EQ(GetUserIdCode(), code);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + "nothing").c_str(), 1);
  const bool sent = MailExportFile(dir / "export.blb", "a@example.cz", "S");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(sent) << Cp1250ToUtf8(ErrorText);
  EXPECT_NE(Log().find("from=jan@example.cz\nrcpt=1\n"), std::string::npos) << Log();
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
}

// MAPI is the desktop's mail program through xdg-email, started with an
// argument vector; its exit code 3 means no mail program.
TEST_F(MailTest, MailProgramGetsTheArgumentVector) {
  std::filesystem::create_directory(dir / "bin");
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + "bin:" + oldPath).c_str(), 1);
  struct Case {
    int exitCode;
    bool ok;
    std::string shown;
  } cases[] = {
      // The mail program has only opened its message: nothing has left yet,
      // and the user learns where the file stays should the message not go.
      {0, true,
       Cz("Pošta byla předána poštovnímu programu k odeslání. \r\nOdeslána bude, až ji v něm odešlete; "
          "exportovaný soubor zůstává uložen jako ") +
           (dir / "export.blb") + " ."},
      {3, false,
       Cz("Rozhraní MAPI nenašlo žádného poštovního klienta. Prosím, přepněte se na kartu 'Nastavení, parametry' a "
          "zvolte jinou metodu odeslání pošty.")},
  };
  for (const Case& c : cases) {
    WriteWholeFile(dir / "bin/xdg-email",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + dir.path() + "argv.log'\nexit " +
                       std::to_string(c.exitCode) + "\n");
    std::filesystem::permissions(dir / "bin/xdg-email", std::filesystem::perms::owner_all);
    ui.Clear();
    EXPECT_EQ(MailExportFile(dir / "export.blb", "a@example.cz  --attach=/etc/passwd b@example.cz; $(id)",
                             Cz("Výkaz 'P1' \"x\"")),
              c.ok);
    EXPECT_EQ(ReadWholeFile(dir / "argv.log"),
              Cp1250ToUtf8(Cz("[--subject]\n[Výkaz 'P1' \"x\"]\n[--body]\n[Výkaz 'P1' \"x\"\r\n]\n[--attach]\n[")) +
                  dir.path() + "export.blb]\n[a@example.cz]\n[b@example.cz;]\n[$(id)]\n");
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().back(), c.shown);
  }
  // No xdg-email at all: the same box.
  setenv("PATH", (dir.path() + "nothing").c_str(), 1);
  ui.Clear();
  EXPECT_FALSE(MailExportFile(dir / "export.blb", "a@example.cz", "S"));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(ui.Texts().back(), cases[1].shown);
}

// The box after the mail program took the message names the file to send
// as it is, its own '~' included.
TEST_F(MailTest, TheMailProgramsBoxNamesTheFileWhole) {
  std::filesystem::create_directory(dir / "bin");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + "bin:" + oldPath).c_str(), 1);
  WriteWholeFile(dir / "bin/xdg-email", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(dir / "bin/xdg-email", std::filesystem::perms::owner_all);
  ui.Clear();
  const bool sent = MailExportFile(dir / "export~2.blb", "a@example.cz", "S");
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(sent) << Cp1250ToUtf8(ErrorText);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Pošta byla předána poštovnímu programu k odeslání. \r\nOdeslána bude, až ji v něm "
                                  "odešlete; exportovaný soubor zůstává uložen jako ") +
                                   (dir / "export~2.blb") + " .");
}

// Some mail programs run under xdg-email until the user closes the
// message: a helper still running after its start has handed the message
// over. It is neither waited for nor killed, and it ends by itself once the
// user is done (here: once the test creates a file); a helper that fails at
// once is still a failure.
TEST_F(MailTest, AMailProgramLeftOpenHasTheMessageAndIsNotKilled) {
  std::filesystem::create_directory(dir / "bin");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + "bin:" + oldPath).c_str(), 1);
  WriteWholeFile(dir / "bin/xdg-email", "#!/bin/sh\nwhile [ ! -e '" + dir.path() + "closed' ]; do sleep 0.05; done\n"
                                        "echo ended > '" + dir.path() + "ended'\nexit 0\n");
  std::filesystem::permissions(dir / "bin/xdg-email", std::filesystem::perms::owner_all);
  ui.Clear();
  const bool sent = MailExportFile(dir / "export.blb", "a@example.cz", "S");
  EXPECT_TRUE(sent) << Cp1250ToUtf8(ErrorText);
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Pošta byla předána poštovnímu programu k odeslání. \r\nOdeslána bude, až ji v něm "
                                  "odešlete; exportovaný soubor zůstává uložen jako ") +
                                   (dir / "export.blb") + " .");
  EXPECT_FALSE(std::filesystem::exists(dir / "ended"));
  // The user closes the message: the helper, never killed, ends on its own.
  WriteWholeFile(dir / "closed", "");
  for (int i = 0; i < 2000 && !std::filesystem::exists(dir / "ended"); ++i) {
    QCoreApplication::processEvents();
    usleep(10000);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "ended"));
  // A helper that fails at once is still a failure.
  WriteWholeFile(dir / "bin/xdg-email", "#!/bin/sh\nexit 4\n");
  ui.Clear();
  EXPECT_FALSE(MailExportFile(dir / "export.blb", "a@example.cz", "S"));
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Rozhraní MAPI nenašlo žádného poštovního klienta. Prosím, přepněte se na kartu "
                                  "'Nastavení, parametry' a zvolte jinou metodu odeslání pošty."));
}

namespace {

using testkit::LastingStore;

}  // namespace

// A password an older version stored in plain form in the user's key is
// read as it stands, however often, and is still there after a restart; it
// moves to the secret store only at the settings' Ok, and only into a store
// that lasts.
TEST_F(MailTest, APlainPasswordIsKeptUntilItCanBeProtected) {
  std::filesystem::create_directories(dir / "config/Valcor Software s.r.o.");
  const std::string user = "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
                           "MailHost=h.example.cz\r\nMailUserId=jan\r\nMailUserPwd=" + kSecret + "\r\n";
  WriteWholeFile(UserFile(), user);
  TMailSettings s;
  FetchMailSettings(s);
  EXPECT_EQ(s.MailUserPwd, kSecret);
  EXPECT_EQ(GetMailSetting("MailUserPwd"), kSecret);
  EXPECT_EQ(ReadWholeFile(UserFile()), user);
  // A restart: a new run's memory store.
  SetSecretStore(MakeMemorySecretStore());
  EXPECT_EQ(GetMailSetting("MailUserPwd"), kSecret);
  // Ok without a lasting store: it stays where it is.
  EXPECT_FALSE(ProtectMailPassword());
  EXPECT_EQ(ReadWholeFile(UserFile()), user);
  // Ok with one: it moves there, and the file keeps no trace of it.
  std::map<std::string, std::string> desktop;
  SetSecretStore(std::make_unique<LastingStore>(desktop));
  EXPECT_TRUE(ProtectMailPassword());
  EXPECT_EQ(ReadWholeFile(UserFile()).find(kSecret), std::string::npos);
  EXPECT_EQ(desktop[std::string(kMailPasswordSecret)], kSecret);
  SetSecretStore(std::make_unique<LastingStore>(desktop));
  EXPECT_EQ(GetMailSetting("MailUserPwd"), kSecret);
  EXPECT_TRUE(ui.shown().empty());
}

// A user's key made by the fall-back carries the machine's password too:
// into a lasting store, otherwise as the machine's key holds it.
TEST_F(MailTest, AUsersKeyMadeByTheFallBackKeepsThePassword) {
  const std::string file = "/Valcor Software s.r.o./Qvo32.ini", temp = "/Valcor Software s.r.o./.~Qvo32.ini.XXXXXX";
  std::string deep = dir / "etc";
  while (deep.size() + temp.size() < 4096) deep += "/" + std::string(std::min<size_t>(200, 4096 - deep.size() - temp.size()), 'd');
  std::filesystem::create_directories(deep + "/Valcor Software s.r.o.");
  WriteWholeFile(deep + file, "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
                              "MailHost=system.example.cz\r\nMailUserId=jan\r\nMailUserPwd=" + kSecret + "\r\n");
  std::map<std::string, std::string> desktop;
  for (bool lasting : {false, true}) {
    SCOPED_TRACE(lasting);
    std::filesystem::remove(UserFile());
    SetRegistryFolders(dir / "config", deep);
    if (lasting)
      SetSecretStore(std::make_unique<LastingStore>(desktop));
    else
      SetSecretStore(MakeMemorySecretStore());
    ASSERT_EQ(GetMailSetting("MailUserPwd"), kSecret);
    ASSERT_TRUE(WriteMailSetting("MailHost", "jiny.example.cz"));
    EXPECT_EQ(GetMailSetting("MailUserPwd"), kSecret);
    TMailSettings s;
    FetchMailSettings(s);
    EXPECT_TRUE(s.UseSmtp);
    EXPECT_EQ(s.MailUserPwd, kSecret);
    EXPECT_EQ(ReadWholeFile(UserFile()).find(kSecret) != std::string::npos, !lasting);
  }
  EXPECT_EQ(desktop[std::string(kMailPasswordSecret)], kSecret);
}

// An emptied password stays empty, also where the machine's key holds one
// in plain form: whether that key can be written or not, with or without a
// lasting store, and after a restart.
TEST_F(MailTest, AnEmptiedPasswordDoesNotComeBackFromTheMachinesKey) {
  const std::string file = "/Valcor Software s.r.o./Qvo32.ini", temp = "/Valcor Software s.r.o./.~Qvo32.ini.XXXXXX";
  std::string deep = dir / "etc2";
  while (deep.size() + temp.size() < 4096) deep += "/" + std::string(std::min<size_t>(200, 4096 - deep.size() - temp.size()), 'd');
  std::filesystem::create_directories(deep + "/Valcor Software s.r.o.");
  for (bool writable : {true, false})
    for (bool lasting : {false, true}) {
      SCOPED_TRACE(std::string(writable ? "writable" : "read-only") + (lasting ? ", lasting" : ", memory"));
      const std::string machine = writable ? dir / "etc" : deep;
      std::filesystem::remove(UserFile());
      WriteWholeFile(machine + file, "[Qvo32]\r\nMailClient=SMTP\r\nMailFromName=Jan\r\nMailFromAddress=jan@example.cz\r\n"
                                     "MailHost=system.example.cz\r\nMailUserId=jan\r\nMailUserPwd=" + kSecret + "\r\n");
      SetRegistryFolders(dir / "config", machine);
      std::map<std::string, std::string> desktop;
      auto restart = [&] {
        if (lasting)
          SetSecretStore(std::make_unique<LastingStore>(desktop));
        else
          SetSecretStore(MakeMemorySecretStore());
      };
      restart();
      ASSERT_EQ(GetMailSetting("MailUserPwd"), kSecret);
      ASSERT_TRUE(WriteMailSetting("MailUserPwd", ""));
      EXPECT_EQ(GetMailSetting("MailUserPwd"), "");
      TMailSettings s;
      FetchMailSettings(s);
      EXPECT_EQ(s.MailUserPwd, "");
      EXPECT_EQ(s.MailHost, "system.example.cz");
      restart();
      EXPECT_EQ(GetMailSetting("MailUserPwd"), "");
      // A new password is taken as before.
      ASSERT_TRUE(WriteMailSetting("MailUserPwd", "nove"));
      EXPECT_EQ(GetMailSetting("MailUserPwd"), "nove");
    }
  EXPECT_TRUE(ui.shown().empty());
}
