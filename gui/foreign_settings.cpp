/*
 * Builds a modal dialog over the settings held in the global QvoParam and writes them back only
 * when Ok succeeds. The constructor fills the widgets from QvoParam and wires the buttons, so
 * QvoParam has to exist by then, which EditForeignSettings checks first. On Ok the widgets are
 * stored into a copy, the copy is tested for being writable, and only then is the same Store run
 * on the real settings. The choosers touch nothing but their edit, so leaving by Cancel changes no
 * setting.
 */
#include "gui/foreign_settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ask.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/mru.h"
#include "gui/qtext.h"
#include "platform/cp1250.h"
#include "shell/qvoparam.h"

namespace qvo::qt {

namespace {

// Both limits apply twice: as the length of the edit and again as the cut in Store. Change them
// here so the two stay equal.
constexpr int kNameMax = 64;
constexpr size_t kPathMax = 255;

// The limit is set before the text, so a longer setting is shown cut to maxLength, and Ok would
// then store the cut text.
QLineEdit* Edit(QWidget* parent, const char* name, const std::string& text, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  e->setText(ToQ(text));
  return e;
}

}  // namespace

TForeignISParam::TForeignISParam(QWidget* owner, const std::string& startFolder)
    : QDialog(owner), startFolder_(startFolder) {
  setWindowTitle(Qz("Komunikace s cizími informačními systémy"));
  // EditForeignSettings keeps the dialog on the stack, so Qt must not delete it when it closes.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QFont f(QStringLiteral("Arial CE"));
  f.setPixelSize(12);
  setFont(f);
  resize(517, 345);
  const TQvoParam& p = *QvoParam;
  auto* grid = new QGridLayout(this);
  manual_ = new QCheckBox(Qz("ruční"), this);
  manual_->setObjectName("FrgManual");
  automatic_ = new QCheckBox(Qz("automatická"), this);
  automatic_->setObjectName("FrgAutomatic");
  manual_->setChecked(p.FrgManual);
  // One flag feeds both boxes, so exactly one of them is checked from the start.
  automatic_->setChecked(!p.FrgManual);
  // The two modes exclude each other.
  connect(manual_, &QCheckBox::clicked, this, [this](bool on) { automatic_->setChecked(!on); });
  // The signal clicked comes from the user and not from setChecked, so the two handlers do not set
  // each other off. Clicking the checked box clears it and checks the other one.
  connect(automatic_, &QCheckBox::clicked, this, [this](bool on) { manual_->setChecked(!on); });
  manDir_ = Edit(this, "FrgManDir", p.FrgManDir, int(kPathMax));
  autDir_ = Edit(this, "FrgAutDir", p.FrgAutDir, int(kPathMax));
  appl_ = Edit(this, "FrgDedAppl", p.FrgDdeAppl, int(kPathMax));
  service_ = Edit(this, "FrgDedService", p.FrgDdeService, kNameMax);
  topic_ = Edit(this, "FrgDedTopic", p.FrgDdeTopic, kNameMax);
  item_ = Edit(this, "FrgDedItem", p.FrgDdeItem, kNameMax);
  auto choose = [this](const char* name) {
    auto* b = new QPushButton(Qz("volba"), this);
    b->setObjectName(name);
    return b;
  };
  QPushButton* manChoice = choose("ManDirVolba");
  QPushButton* autChoice = choose("AutDirVolba");
  QPushButton* applChoice = choose("ApplVolba");
  connect(manChoice, &QPushButton::clicked, this, [this] { ChooseFolder(manDir_); });
  connect(autChoice, &QPushButton::clicked, this, [this] { ChooseFolder(autDir_); });
  connect(applChoice, &QPushButton::clicked, this, [this] { ChooseApplication(); });
  // The last widget of a row advances the counter with row++. The modes take rows 0 and 1, the
  // application 2, service, topic and item 3 to 5, and the buttons land in row 6.
  int row = 0;
  grid->addWidget(manual_, row, 0);
  grid->addWidget(new QLabel(Qz("Adresář (ev.jm.soub.)"), this), row, 1);
  grid->addWidget(manDir_, row, 2);
  grid->addWidget(manChoice, row++, 3);
  grid->addWidget(automatic_, row, 0);
  grid->addWidget(new QLabel(Qz("Adresář (ev.jm.soub.)"), this), row, 1);
  grid->addWidget(autDir_, row, 2);
  grid->addWidget(autChoice, row++, 3);
  grid->addWidget(new QLabel(Qz("Aplikace (bez přípony)"), this), row, 1);
  grid->addWidget(appl_, row, 2);
  grid->addWidget(applChoice, row++, 3);
  grid->addWidget(new QLabel(Qz("Služba (service)"), this), row, 1);
  grid->addWidget(service_, row++, 2);
  grid->addWidget(new QLabel(Qz("Téma (topic)"), this), row, 1);
  grid->addWidget(topic_, row++, 2);
  grid->addWidget(new QLabel(Qz("Položka (item)"), this), row, 1);
  grid->addWidget(item_, row++, 2);
  auto* ok = new QPushButton(Qz("Ok"), this);
  ok->setObjectName("Ok");
  auto* cancel = new QPushButton(Qz("Zrušit"), this);
  cancel->setObjectName("Cancel");
  // Enter in an edit means Ok, not the first "volba" (a chooser would open).
  ok->setDefault(true);
  grid->addWidget(ok, row, 2, Qt::AlignRight);
  grid->addWidget(cancel, row, 3);
  // Values the state file could not carry are refused here: taken into the
  // settings, they would make every later write of the state (an export's
  // number among them) fail until the program ends.
  connect(ok, &QPushButton::clicked, this, [this] {
    // The copy carries the other settings too, so the test sees the whole state as it would be
    // after Ok.
    TQvoParam tried = *QvoParam;
    Store(tried);
    const std::string refusal = UnwritableStateText(tried);
    if (!refusal.empty()) {
      ShowErrorBox(refusal);
      return;
    }
    Store(*QvoParam);
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The variable folder goes in as the starting place and comes back as the choice; after a cancel
// the edit keeps its text.
void TForeignISParam::ChooseFolder(QLineEdit* edit) {
  std::string folder = FromQ(edit->text());
  if (folder.empty()) folder = startFolder_;
  bool cancelled = false;
  // The chosen folder is kept as it is named: it is opened later.
  ChooseDirectory(folder, kPathMax, false, cancelled);
  if (!cancelled) edit->setText(ToQ(folder));
}

void TForeignISParam::ChooseApplication() {
  // Static, so the list of used files outlives the dialog and is there again at the next opening
  // while the program runs.
  static TMruList history;
  std::string start = FromQ(appl_->text());
  // Programs have no extension here: every file of the program folder.
  history.SetCurrent(start.empty() ? ProgramFolder + "*" : start);
  bool cancelled = false;
  SelectUsedFile(Cz("Volba DED-serveru pro Qvo"), history, true, cancelled);
  if (!cancelled && !history.current().empty()) appl_->setText(ToQ(history.current()));
}

// Writes only the seven exchange settings and leaves the rest of p alone, so it serves the trial
// copy and the real settings alike. The automatic box is not read, being the opposite of the
// manual one.
void TForeignISParam::Store(TQvoParam& p) {
  p.FrgManual = manual_->isChecked();
  p.FrgManDir = FromQ(manDir_->text()).substr(0, kPathMax);
  p.FrgAutDir = FromQ(autDir_->text()).substr(0, kPathMax);
  p.FrgDdeAppl = FromQ(appl_->text()).substr(0, kPathMax);
  p.FrgDdeService = FromQ(service_->text()).substr(0, kNameMax);
  p.FrgDdeTopic = FromQ(topic_->text()).substr(0, kNameMax);
  p.FrgDdeItem = FromQ(item_->text()).substr(0, kNameMax);
}

// False also stands for a cancelled dialog; after true, QvoParam already holds the new values.
bool EditForeignSettings(QWidget* owner, const std::string& startFolder) {
  if (!QvoParam) return false;
  TForeignISParam dialog(owner, startFolder);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace qvo::qt
