// Sending an export file: the desktop's mail program or SMTP.
#include <algorithm>
#include <vector>
#include <string.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "common/failure.h"
#include "platform/textname.h"
#include "exchange/mail.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/smtp.h"
#include "shell/boxes.h"

namespace qvo {

namespace {

constexpr size_t kMaxSmtpRecipients = 1000;
// How long the mail program's helper is given to fail.
constexpr int kMailProgramFailureWaitMs = 3000;

std::vector<std::string> SplitRecipients(const std::string& recipients) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < recipients.size()) {
    while (i < recipients.size() && static_cast<unsigned char>(recipients[i]) <= ' ') ++i;
    size_t j = i;
    while (j < recipients.size() && static_cast<unsigned char>(recipients[j]) > ' ') ++j;
    // A word that begins with '-' is no address; handed on it would be an option.
    if (j > i && recipients[i] != '-') out.push_back(recipients.substr(i, j - i));
    i = j;
  }
  return out;
}

QString Q(const std::string& cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }

const char kNoClient[] =
    "Rozhraní MAPI nenašlo žádného poštovního klienta. Prosím, přepněte se na kartu 'Nastavení, parametry' a "
    "zvolte jinou metodu odeslání pošty.";

// xdg-email opens a new message of the desktop's mail program; it cannot
// tell whether the mail then leaves, so success means the window opened,
// and the user is told just that, with the file to send should it not go.
bool SendByMailProgram(const std::string& file, const std::vector<std::string>& to, const std::string& subject) {
  QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (program.isEmpty()) {
    ShowErrorBox(Cz(kNoClient));
    return false;
  }
  QStringList args{QStringLiteral("--subject"), Q(subject), QStringLiteral("--body"), Q(subject + "\r\n"),
                   QStringLiteral("--attach"), QString::fromStdString(platform::PathToOs(file))};
  for (const std::string& a : to) args << Q(a);
  // Some mail programs run under xdg-email until their window closes: the
  // process outlives this call, so it is not owned by it (a destroyed
  // QProcess would kill the user's message), and it goes when it ends.
  auto* p = new QProcess;
  p->setProgram(program);
  p->setArguments(args);
  p->setStandardInputFile(QProcess::nullDevice());
  p->setStandardOutputFile(QProcess::nullDevice());
  p->setStandardErrorFile(QProcess::nullDevice());
  p->start();
  if (!p->waitForStarted()) {
    std::string reason = Utf8ToCp1250(p->errorString().toStdString());
    delete p;
    ShowErrorBox(Cz("Chyba připojení k MAPI : ") + (reason.empty() ? Cz("neznámá chyba") : reason) + " !");
    return false;
  }
  // A helper that fails does so at once; one still running has handed the
  // message over.
  int code = 0;
  if (p->waitForFinished(kMailProgramFailureWaitMs)) {
    code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    delete p;
  } else {
    // Held while it runs, so the program still knows it (and it is no leak).
    static auto& running = *new std::vector<QProcess*>;  // never destroyed: outlives the exit
    running.push_back(p);
    QObject::connect(p, &QProcess::finished, p, [p] {
      running.erase(std::remove(running.begin(), running.end(), p), running.end());
      p->deleteLater();
    });
  }
  if (code == 0) {
    ShowInformation(NamedText(Cz("Pošta byla předána poštovnímu programu k odeslání. \r\nOdeslána bude, až ji v "
                                 "něm odešlete; exportovaný soubor zůstává uložen jako "),
                              file, " ."));
    return true;
  }
  if (code == 3 || code == 4) {
    // xdg-email's "no mail program" and "action failed".
    ShowErrorBox(Cz(kNoClient));
    return false;
  }
  SetErrorText(Cz("Chyba odeslání pošty : xdg-email skončil s kódem ") + std::to_string(code) + " !");
  return false;
}

bool SendBySmtp(const TMailSettings& s, const std::string& file, const std::vector<std::string>& to,
                const std::string& subject) {
  platform::SmtpMessage m;
  m.host = s.MailHost;
  m.user = s.MailUserId;
  m.password = s.MailUserPwd;
  m.fromName = s.MailFromName;
  m.fromAddress = s.MailFromAddress;
  m.senderName = "IeToskEd";
  m.to.assign(to.begin(), to.begin() + std::min(to.size(), kMaxSmtpRecipients));
  m.subject = subject;
  m.body = subject;
  size_t sep = file.find_last_of("/\\");
  m.attachmentName = sep == std::string::npos ? file : file.substr(sep + 1);
  if (!platform::ReadWholeFile(file, m.attachment)) {
    SetErrorText(NamedText(Cz("Chyba odeslání pošty : soubor "), file, Cz(" nelze přečíst")));
    return false;
  }
  platform::SmtpResult r = platform::SmtpSend(m);
  explicit_bzero(m.password.data(), m.password.size());
  if (!r.ok) {
    SetErrorText(Cz("Chyba odeslání pošty : ") + r.error);
    return false;
  }
  ShowInformation(Cz("Pošta úspěšně odeslána !"));
  return true;
}

}  // namespace

bool MailExportFile(const std::string& file, const std::string& recipients, const std::string& subject) {
  TMailSettings s;
  FetchMailSettings(s);
  std::vector<std::string> to = SplitRecipients(recipients);
  // SMTP is every case but the mail program's: also a method text this
  // version does not know.
  bool ok = s.UseMapi ? SendByMailProgram(file, to, subject) : SendBySmtp(s, file, to, subject);
  explicit_bzero(s.MailUserPwd.data(), s.MailUserPwd.size());
  return ok;
}

bool MailExportOrTell(const std::string& file, const std::string& recipients, const std::string& subject,
                      int count, const ExportInfoFn& showInfo) {
  if (MailExportFile(file, recipients, subject)) return true;
  std::string first = Cz("Pořízená data (počet výkazů = ") + std::to_string(count) +
                      Cz(") sice nemohla být odeslána elektronickou poštou, nicméně byla úspěšně exportována do souboru");
  ErrorText.clear();
  showInfo(first, file, Cz("který můžete odeslat ÚRV jinou cestou !"));
  return false;
}

}  // namespace qvo
