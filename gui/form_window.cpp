// The small form of labelled entries behind the user-interface port: the
// proxy settings and the key components of a record.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt_ui.h"
#include "gui/qtext.h"

namespace qvo::qt {

std::optional<std::vector<std::string>> QtUi::AskForm(const ui::FormRequest& request) {
  QDialog dlg(Owner());
  dlg.setObjectName("FormWindow");
  dlg.setWindowTitle(ToQ(request.caption));
  auto* top = new QVBoxLayout(&dlg);
  if (!request.explanation.empty()) {
    auto* text = new QLabel(ToQ(request.explanation));
    text->setObjectName("Explanation");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    top->addWidget(text);
  }
  auto* form = new QFormLayout;
  top->addLayout(form);
  std::vector<QWidget*> editors;
  for (size_t i = 0; i < request.fields.size(); ++i) {
    const ui::FormField& f = request.fields[i];
    if (f.kind == ui::FormField::Check) {
      auto* box = new QCheckBox(ToQ(f.label));
      box->setChecked(f.value == "1");
      form->addRow(box);
      editors.push_back(box);
      continue;
    }
    auto* edit = new QLineEdit(ToQ(f.value));
    edit->setMaxLength(f.maxLength > 0 ? f.maxLength : 32767);
    if (f.kind == ui::FormField::Password) edit->setEchoMode(QLineEdit::Password);
    if (f.kind == ui::FormField::Number) edit->setValidator(new QIntValidator(f.minValue, f.maxValue, edit));
    auto* label = new QLabel(ToQ(f.label));
    label->setTextFormat(Qt::PlainText);
    form->addRow(label, edit);
    editors.push_back(edit);
  }
  for (size_t i = 0; i < editors.size(); ++i) editors[i]->setObjectName(QString("Field%1").arg(i));
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(Qz("&Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("Ok");
  ok->setDefault(true);
  buttons->addButton(Qz("Storno"), QDialogButtonBox::RejectRole)->setObjectName("Storno");
  // A number outside its range keeps the window open at that field.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&dlg, &editors] {
    for (QWidget* w : editors)
      if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->hasAcceptableInput()) {
        QApplication::beep();
        edit->setFocus();
        return;
      }
    dlg.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  top->addWidget(buttons);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> values;
  for (QWidget* w : editors) {
    if (auto* box = qobject_cast<QCheckBox*>(w)) values.push_back(box->isChecked() ? "1" : "0");
    else values.push_back(FromQ(static_cast<QLineEdit*>(w)->text()));
  }
  return values;
}

}  // namespace qvo::qt
