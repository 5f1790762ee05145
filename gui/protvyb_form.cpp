/*
 * Asks where the protocol output shall go. The constructor fills and enables the controls from the
 * request, whose bit mask says which outputs may be chosen. OkClicked hands the current choice to
 * the caller's check and closes the form only when that agrees. QtUi::ChooseProtokolOutput runs
 * the form modally and reads the choice again after it was accepted; any other end gives no value.
 */
#include "gui/protvyb_form.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/paths.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"

namespace qvo::qt {

ProtVybForm::ProtVybForm(const ui::ProtOutputRequest& r, ui::ProtOutputCheck check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)), base_(r.baseFolder) {
  setObjectName("FProtVyb");
  setWindowTitle(Qz("Výstup protokolu"));
  auto box = [this](const char* name, const char* text) {
    auto* b = new QCheckBox(Qz(text), this);
    b->setObjectName(name);
    return b;
  };
  disp_ = box("DispB", "Displej");
  page_ = box("PageB", "stránkování");
  tisk_ = box("TiskB", "Tiskárna");
  disk_ = box("DiskB", "Disk");
  appe_ = box("AppeB", "připsat na konec");
  auto* label = new QLabel(Qz("Soubor"), this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("Edit1");
  label->setBuddy(edit_);
  diskS_ = new QPushButton(Qz("Výběr"), this);
  diskS_->setObjectName("DiskS");
  const OkCancelButtons buttons = OkCancelRow(this, "OK", "OK", "Zrušit", "Zrus");
  buttons.ok->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(disp_, 0, 0);
  grid->addWidget(page_, 0, 1);
  grid->addWidget(tisk_, 1, 0);
  grid->addWidget(disk_, 2, 0);
  grid->addWidget(appe_, 2, 1);
  auto* file = new QHBoxLayout;
  file->addWidget(label);
  file->addWidget(edit_, 1);
  file->addWidget(diskS_);
  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addLayout(file);
  main->addLayout(buttons.row);
  edit_->setMinimumWidth(320);

  // Bit value 1 is the screen, 2 the printer and 4 the disk. With allowed = 5 the printer box is
  // cleared and disabled even if initial.print is true, so choice() does not report a forbidden
  // output.
  const bool screen = r.allowed & 1, printer = r.allowed & 2, disk = r.allowed & 4;
  disp_->setChecked(screen && r.initial.display);
  page_->setChecked(screen && r.initial.pageWise);
  tisk_->setChecked(printer && r.initial.print);
  disk_->setChecked(disk && r.initial.disk);
  appe_->setChecked(disk && r.initial.append);
  // This must come before textChanged is connected below; otherwise a file name from the request
  // would tick the disk box by itself.
  edit_->setText(disk ? PathToQ(r.initial.fileName) : QString());
  for (QWidget* w : {static_cast<QWidget*>(disp_), static_cast<QWidget*>(page_)}) w->setEnabled(screen);
  tisk_->setEnabled(printer);
  for (QWidget* w : {static_cast<QWidget*>(disk_), static_cast<QWidget*>(appe_), static_cast<QWidget*>(edit_),
                     static_cast<QWidget*>(diskS_)})
    w->setEnabled(disk);

  // Typing a name means writing to disk.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!t.isEmpty()) disk_->setChecked(true);
  });
  connect(diskS_, &QPushButton::clicked, this, &ProtVybForm::ChooseFileClicked);
  connect(buttons.ok, &QPushButton::clicked, this, &ProtVybForm::OkClicked);
}

ui::ProtOutputChoice ProtVybForm::choice() const {
  ui::ProtOutputChoice c;
  c.display = disp_->isChecked();
  c.pageWise = page_->isChecked();
  c.print = tisk_->isChecked();
  c.disk = disk_->isChecked();
  c.append = appe_->isChecked();
  c.fileName = PathFromQ(edit_->text());
  return c;
}

void ProtVybForm::OkClicked() {
  // Without a check every choice is accepted. A check that gives false leaves the form open with
  // its entries, so the user can change them.
  if (!check_ || check_(choice())) accept();
}

void ProtVybForm::ChooseFileClicked() {
  const std::string full = MergePath(base_, PathFromQ(edit_->text()));
  QFileDialog dlg(this, Qz("Výstupní soubor protokolu"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setOption(QFileDialog::DontConfirmOverwrite);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile also accepts a name that does not exist yet, which an output file often does not.
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setDirectory(PathToQ(ExtractDirPart(full)));
  // The name is what follows the directory part, so this relies on full beginning with the text
  // that ExtractDirPart gives. With no name left nothing is preselected.
  const std::string name = full.substr(ExtractDirPart(full).size());
  if (!name.empty()) dlg.selectFile(PathToQ(name));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  // Setting the text also ticks the disk box through textChanged. The edit holds OS paths, as the
  // dialog gives them, and choice() converts them back.
  edit_->setText(dlg.selectedFiles().first());
}

std::optional<ui::ProtOutputChoice> QtUi::ChooseProtokolOutput(const ui::ProtOutputRequest& request,
                                                               const ui::ProtOutputCheck& check) {
  ProtVybForm form(request, check, Owner());
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.choice();
}

}  // namespace qvo::qt
