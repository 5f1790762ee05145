// The export's windows and the e-mail settings window.
#include "gui/export_windows.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/strutil.h"
#include "platform/textname.h"
#include "exchange/mail.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"
#include "platform/cp1250.h"
#include "shell/boxes.h"
#include "shell/ports.h"
#include "shell/secretstore.h"

namespace qvo::qt {

namespace {

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  // Plain text keeps Qt from guessing at rich text, so a folder name containing angle brackets is
  // shown as it is.
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

// ---------------------------------------------------------------- folder

TSelectDirDlg::TSelectDirDlg(const QString& start, QWidget* parent) : QDialog(parent) {
  setObjectName("TSelectDirDlg");
  setWindowTitle(Qz("Zvolte adresář :"));
  QFont f = font();
  f.setBold(true);
  setFont(f);
  label_ = WrappedLabel({}, this);
  label_->setObjectName("DirLabel");
  dirs_ = new QListWidget(this);
  dirs_->setObjectName("DirList");
  files_ = new QListWidget(this);
  files_->setObjectName("FileList");
  // The files are shown only for orientation: the list is grey and takes no focus, which leaves
  // the keyboard to the folder list.
  files_->setFocusPolicy(Qt::NoFocus);
  QPalette grey = files_->palette();
  grey.setColor(QPalette::Text, Qt::gray);
  files_->setPalette(grey);
  const OkCancelButtons buttons = OkCancelRow(this, "OK", "OK", "Zrušit", "Cancel");
  buttons.ok->setDefault(true);
  connect(buttons.ok, &QPushButton::clicked, this, &TSelectDirDlg::accept);
  connect(dirs_, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) {
    // From /home/a/b the entry ".." leads to /home/a, and an entry c leads to /home/a/b/c. The
    // step up relies on current_ having no trailing slash, since QFileInfo would otherwise take
    // /home/a/b itself as the parent.
    MoveTo(it->text() == ".." ? QFileInfo(current_).dir().absolutePath() : QDir(current_).filePath(it->text()));
  });
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(Qz("Zvolený adresář :"), this), 0, 0, 1, 2);
  grid->addWidget(label_, 1, 0, 1, 2);
  grid->addWidget(new QLabel(Qz("Adresáře"), this), 2, 0);
  grid->addWidget(new QLabel(Qz("Soubory :"), this), 2, 1);
  grid->addWidget(dirs_, 3, 0);
  grid->addWidget(files_, 3, 1);
  grid->addLayout(buttons.row, 4, 0, 1, 2);
  QString s = WithoutTrailingSlash(start);
  // An empty or missing start folder is replaced by the process's current directory. MoveTo comes
  // after the widgets are built because it fills the label and both lists.
  if (s.isEmpty() || !QFileInfo(s).isDir()) s = QDir::currentPath();
  MoveTo(s);
  dirs_->setFocus();
  resize(424, 255);
}

void TSelectDirDlg::MoveTo(const QString& folder) {
  // When the folder cannot be entered, the label and the lists stay as they were.
  if (!EnterFolder(folder, current_)) return;
  label_->setText(current_);
  StartFolderList(dirs_, current_);
  files_->clear();
  QDir d(current_);
  // Without QDir::Hidden in the filter, hidden folders are not offered. The bare names added here
  // are what the activation handler joins to current_.
  dirs_->addItems(d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
  files_->addItems(d.entryList(QDir::Files, QDir::Name));
}

void TSelectDirDlg::accept() {
  // The folder may have gone meanwhile: only an existing one is taken.
  if (!QFileInfo(current_).isDir()) {
    ShowMessageBox({Cz("Chyba :"), ShownText(NamedText(Cz("Adresář "), FromQ(current_), Cz(" nebyl nalezen !"))), ui::Icon::Error,
                    {ui::Button::Ok}},
                   this);
    return;
  }
  // The export takes the folder as code page 1250 text: a name with letters
  // the code page cannot hold would name another, missing folder.
  const std::string os = current_.toStdString();
  // Converting to the code page and back must give the same bytes. A folder named Žito passes,
  // while one with Cyrillic letters comes back changed and is refused.
  if (Cp1250ToUtf8(Utf8ToCp1250(os)) != os) {
    ShowMessageBox({Cz("Chyba :"),
                    ShownText(NamedText(Cz("Název adresáře "), FromQ(current_),
                                        Cz(" obsahuje znaky, se kterými program neumí pracovat. Zvolte jiný adresář !"))),
                    ui::Icon::Error, {ui::Button::Ok}},
                   this);
    return;
  }
  QDialog::accept();
}

// The folder parameter is both the starting point and the result; on cancel it is left untouched.
bool SelectExportFolder(QString& folder, QWidget* parent) {
  TSelectDirDlg d(folder, parent);
  if (d.exec() != QDialog::Accepted) return false;
  folder = d.folder();
  return true;
}

// ---------------------------------------------------------------- target

TFExpQvo::TFExpQvo(bool mailAllowed, const QString& defaultFolder, QWidget* parent, FolderChooser chooser)
    : QDialog(parent), defaultFolder_(defaultFolder), chooser_(std::move(chooser)) {
  setObjectName("TFExpQvo");
  setWindowTitle(Qz("Kam zapsat pořízená data ?"));
  QFont f(QStringLiteral("Arial CE"));
  f.setPixelSize(12);
  setFont(f);
  constexpr int kWidth = 435, kPanel = 180, kButtonWidth = 293, kButtonHeight = 35, kBottom = 16;
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setGeometry(0, 0, kWidth, kPanel);
  auto* lay = new QVBoxLayout(panel);
  for (const char* text :
       {"Pořízená data mohou být zapsána buďto na disketu a s ní zaslána na ÚRV anebo do Vámi zvoleného adresáře na "
        "některé z diskových jednotek na Vašem počítači (např. pro odeslání elektronickou poštou).",
        "V obou případech budou data zapsána jako soubor s pevným (nevolitelným) jménem. Jméno souboru obsahuje "
        "informaci o dávce a IČO pořizovatele výkazu a jeho přípona obsahuje pořadové číslo exportu.",
        "Pevné jméno souboru je nezbytné pro další zpracování na ÚRV."})
    lay->addWidget(WrappedLabel(Qz(text), panel));
  int y = kPanel;
  // Each call places a button at the current height and moves y down by one button. With the mail
  // button y goes from 180 to 250 and the window is 266 high; without it y ends at 215 and the
  // height is 231.
  auto addButton = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(Qz(caption), this);
    b->setObjectName(name);
    b->setGeometry((kWidth - kButtonWidth) / 2, y, kButtonWidth, kButtonHeight);
    y += kButtonHeight;
    return b;
  };
  if (mailAllowed) {
    QPushButton* mail = addButton("PoslatMail", "Odeslat elektronickou poštou na ÚRV");
    connect(mail, &QPushButton::clicked, this, [this] {
      // An empty target together with acceptance is the answer for mail, which ChooseExportTarget
      // passes on as an empty string.
      target_.clear();
      QDialog::accept();
    });
  }
  QPushButton* folder = addButton("VolbaAdr", "Zapsat do adresáře, který si zvolím");
  connect(folder, &QPushButton::clicked, this, &TFExpQvo::ChooseFolder);
  // "Zapsat na disketu, vloženou do jednotky  A:" and "... B:" need
  // diskette drives, which do not exist here: they are left out as hidden.
  setFixedSize(kWidth, y + kBottom);
}

void TFExpQvo::ChooseFolder() {
  std::optional<QString> chosen;
  // A chooser passed to the constructor takes the place of the folder window; an empty optional
  // from either means the user gave up.
  if (chooser_) {
    chosen = chooser_(defaultFolder_);
  } else {
    QString folder = defaultFolder_;
    if (SelectExportFolder(folder, this)) chosen = folder;
  }
  if (!chosen) {
    target_.clear();
    // Giving up the folder choice closes this window as well, so the user does not come back to
    // the buttons.
    reject();
    return;
  }
  target_ = *chosen;
  // The target ends in one slash: /home/a becomes /home/a/ and the root stays as it is. A folder
  // answer is therefore never empty and cannot be mistaken for mail.
  if (!target_.endsWith('/')) target_ += '/';
  QDialog::accept();
}

// ---------------------------------------------------------------- result

TFExpHla::TFExpHla(const QString& first, const QString& second, const QString& third, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TFExpHla");
  setWindowTitle(Qz("Informace :"));
  auto* lay = new QVBoxLayout(this);
  const QString texts[] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    QLabel* l = WrappedLabel(texts[i], this);
    l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    // The middle text, which ShowExportInfo converts as a path, stands out in larger bold type and
    // can be selected with the mouse for copying.
    if (i == 1) {
      QFont f(QStringLiteral("MS Sans Serif"));
      f.setPixelSize(16);
      f.setBold(true);
      l->setFont(f);
      l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    lay->addWidget(l);
  }
  auto* ok = new QPushButton(Qz("&Ok"), this);
  ok->setObjectName("OkBtn");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addStretch();
  lay->addLayout(row);
  resize(560, sizeHint().height());
}

// The result has three forms: no value when the window was cancelled, an empty string for mail,
// and otherwise a folder path with its closing slash.
std::optional<std::string> QtUi::ChooseExportTarget(const ui::ExportTargetRequest& request) {
  TFExpQvo w(request.mailAllowed, PathToQ(request.defaultFolder), Owner());
  if (w.exec() != QDialog::Accepted) return std::nullopt;
  return w.target().isEmpty() ? std::string() : PathFromQ(w.target());
}

void QtUi::ShowExportInfo(const std::string& first, const std::string& second, const std::string& third) {
  TFExpHla w(ToQ(first), PathToQ(second), ToQ(third), Owner());
  w.exec();
}

// ---------------------------------------------------------------- e-mail

namespace {

// The position in this table is also the radio button's id and the value kept in shownMethod_, so
// the order must not change alone.
const char* const kMethods[] = {"MAPI", "Outlook", "SMTP"};
// These names share their index with the edit fields, the labels, the lengths, the shown values
// and the list of loaded settings. Index 4 must stay the password, because the echo mode and the
// wiping depend on it.
const char* const kFields[] = {"MailFromName", "MailFromAddress", "MailHost", "MailUserId", "MailUserPwd"};

}  // namespace

TFEmailParam::TFEmailParam(QWidget* parent) : QDialog(parent) {
  setObjectName("TFEmailParam");
  setWindowTitle(Qz("Parametry pro posílání dat elektronickou poštou :"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(WrappedLabel(Qz("Pořízená data se budou posílat elektronickou poštou pomocí :"), this));
  methods_ = new QButtonGroup(this);
  // Here both the interface and the named client mean the desktop's mail
  // program (a stored "Outlook" is read as that too): it is offered once.
  const char* names[] = {"PostaMapi", "PostaOutlook", "PostaSmtp"};
  const char* captions[] = {
      "poštovního programu pracovní plochy (otevře v něm novou zprávu s přiloženými daty)", nullptr,
      "protokolu SMTP   (nutno vyplnit následující 4 údaje)"};
  for (int i = 0; i < 3; ++i) {
    // An entry without a caption gets no button. The ids are given explicitly, so SMTP keeps id 2
    // although only two buttons exist.
    if (!captions[i]) continue;
    auto* r = new QRadioButton(Qz(captions[i]), this);
    r->setObjectName(names[i]);
    methods_->addButton(r, i);
    lay->addWidget(r);
  }
  auto* grid = new QGridLayout;
  const char* labels[] = {"jméno :", "e-mailová adresa :", "jméno serveru pro odchozí poštu :",
                          "Vaše uživatelské jméno pro odchozí poštu :",
                          "Vaše heslo pro odchozí poštu (je-li požadováno) :"};
  const int lengths[] = {20, 80, 80, 40, 40};
  // Headings and fields share one row counter: the first heading takes row 0, its two fields rows
  // 1 and 2, the second heading row 3 and the last three fields rows 4 to 6.
  int row = 0;
  for (int i = 0; i < 5; ++i) {
    if (i == 0)
      grid->addWidget(WrappedLabel(Qz("Vaše identita odesílatele elektronické pošty protokolem SMTP :"), this), row++,
                      0, 1, 2);
    if (i == 2)
      grid->addWidget(
          WrappedLabel(Qz("Údaje o Vašem poskytovateli poštovních služeb pro účely protokolu SMTP :"), this), row++,
          0, 1, 2);
    edits_[i] = new QLineEdit(this);
    edits_[i]->setObjectName(kFields[i]);
    edits_[i]->setMaxLength(lengths[i]);
    if (i == 4) edits_[i]->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(Qz(labels[i]), this), row, 0);
    grid->addWidget(edits_[i], row++, 1);
  }
  lay->addLayout(grid);
  const OkCancelButtons buttons = OkCancelRow(this, "&Ok", "OkBtn", "&Storno", "StornoBtn");
  connect(buttons.ok, &QPushButton::clicked, this, &TFEmailParam::OkClicked);
  lay->addLayout(buttons.row);

  // Opening writes nothing (not even the method the settings fall back to):
  // a write would make the user's key, which hides the machine's.
  TMailSettings s;
  FetchMailSettings(s, false);
  const std::string* values[] = {&s.MailFromName, &s.MailFromAddress, &s.MailHost, &s.MailUserId, &s.MailUserPwd};
  for (int i = 0; i < 5; ++i) {
    edits_[i]->setText(ToQ(*values[i]));
    // The value for later comparison is read back from the field, after its length limit and the
    // same trimming that OkClicked applies. A stored server name of 90 characters is cut to 80 in
    // both places and so does not count as a change made by the user.
    shown_[i] = TrimCtl(FromQ(edits_[i]->text()));
  }
  // This copy of the password is wiped once the field is filled; explicit_bzero is used because a
  // plain memset could be optimized away. The copy in shown_ is needed until the window is
  // destroyed.
  explicit_bzero(s.MailUserPwd.data(), s.MailUserPwd.size());
  // SMTP wins if several flags are set. With none set the result is -1: no button is checked, and
  // Ok writes no method unless the user picks one.
  shownMethod_ = s.UseSmtp ? 2 : s.UseOutlook ? 1 : s.UseMapi ? 0 : -1;
  if (shownMethod_ >= 0) methods_->button(shownMethod_)->setChecked(true);
  // The call is made directly because the signal is connected only afterwards, and because with -1
  // no button would send one.
  MethodChosen(shownMethod_);
  connect(methods_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // Changing the choice toggles two buttons, one off and one on; only the one switched on
    // decides.
    if (on) MethodChosen(id);
  });
  resize(741, 343);
}

TFEmailParam::~TFEmailParam() { explicit_bzero(shown_[4].data(), shown_[4].size()); }

void TFEmailParam::MethodChosen(int id) {
  // Disabled fields keep their text, and OkClicked compares them too, so edits made before
  // switching away from SMTP are still saved.
  for (QLineEdit* e : edits_) e->setEnabled(id == 2);
}

// Only what the user changed is written: a value left alone stays where it
// is stored (the machine's key or the user's). A write that fails has said
// why: the window stays with what was typed, for Ok again or Storno.
void TFEmailParam::OkClicked() {
  const int method = methods_->checkedId();
  // A failed write of the method ends here, before any of the fields is written.
  if (method >= 0 && method != shownMethod_ && !WriteMailSetting("MailClient", kMethods[method])) return;
  bool password = false;
  for (int i = 0; i < 5; ++i) {
    std::string value = TrimCtl(FromQ(edits_[i]->text()));
    // An unchanged value counts as written without touching the settings. After a failure the
    // earlier fields remain saved, and as shown_ is not updated, the next Ok writes them again.
    const bool written = value == shown_[i] || WriteMailSetting(kFields[i], value);
    // Only a new, non-empty password calls for the notice below; clearing it or leaving it alone
    // does not.
    if (written && value != shown_[i] && i == 4) password = !value.empty();
    // The wipe stands before the early return so that a failed write does not skip it.
    explicit_bzero(value.data(), value.size());
    if (!written) return;
  }
  // Without the desktop's secret store the password lives in memory: the
  // user hears it once, rather than finding it gone after a restart.
  SecretStore& store = Secrets();
  if (password && !store.Lasting() && !store.toldKeptForRun) {
    // The flag is kept in the store and not in this window, so opening the settings again does not
    // repeat the message.
    store.toldKeptForRun = true;
    ShowInformation(Cz("Heslo pro odchozí poštu bude uchováno jen do ukončení programu (úložiště hesel "
                       "není k dispozici)."));
  }
  // A password an older version stored in plain form moves into the secret
  // store now; without a lasting store it stays where it is, and the user
  // hears that once.
  if (!ProtectMailPassword() && !store.toldPlainKept) {
    store.toldPlainKept = true;
    ShowInformation(Cz("Heslo pro odchozí poštu zůstává uloženo v nechráněné podobě (úložiště hesel "
                       "není k dispozici)."));
  }
  accept();
}

// The owner function is copied into the handler and called at each opening, not at installation,
// so a main window created later is still found. Without a function the window has no parent.
void InstallEmailSettingsWindow(std::function<QWidget*()> owner) {
  ExchangePort().ShowEmailSettings = [owner] {
    TFEmailParam w(owner ? owner() : nullptr);
    w.exec();
  };
}

}  // namespace qvo::qt
