// The small form of labelled entries behind the user-interface port: the
// proxy settings, the key components of a record and the new statement
// ("Založení nového výkazu": picture fields and a month list).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>


#include "gui/picture_validator.h"
#include "platform/cp1250.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

// Builds one editor per field, runs the dialog modally and returns the values as strings in the
// order of request.fields. The empty optional means the user left without accepting, which differs
// from a list of empty strings. The handlers capture locals by reference; this holds because exec
// returns before the function's frame ends.
std::optional<std::vector<std::string>> RunForm(QWidget* owner, const ui::FormRequest& request,
                                                const ui::FormCheck& check) {
  QDialog dlg(owner);
  dlg.setObjectName("FormWindow");
  dlg.setWindowTitle(ToQ(request.caption));
  auto* top = new QVBoxLayout(&dlg);
  if (!request.explanation.empty()) {
    auto* text = new QLabel(ToQ(request.explanation));
    text->setObjectName("Explanation");
    // Without this QLabel would guess the format, and a text that looks like markup would be
    // rendered instead of shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    top->addWidget(text);
  }
  auto* form = new QFormLayout;
  top->addLayout(form);
  // Runs parallel to request.fields: each pass of the loop adds exactly one editor, also where it
  // ends in continue. The check on accepting relies on editors[i] belonging to fields[i].
  std::vector<QWidget*> editors;
  for (size_t i = 0; i < request.fields.size(); ++i) {
    const ui::FormField& f = request.fields[i];
    if (f.kind == ui::FormField::Check) {
      auto* box = new QCheckBox(ToQ(f.label));
      // A check box travels as "1" or "0" both ways; any value other than "1" starts it unchecked.
      box->setChecked(f.value == "1");
      form->addRow(box);
      editors.push_back(box);
      continue;
    }
    if (f.kind == ui::FormField::List) {
      auto* list = new QComboBox;
      for (const std::string& item : f.items) list->addItem(ToQ(item));
      // The list is not editable, so a value missing from the items selects nothing new and the
      // first item stays current.
      list->setCurrentText(ToQ(f.value));
      auto* label = new QLabel(ToQ(f.label));
      label->setTextFormat(Qt::PlainText);
      form->addRow(label, list);
      editors.push_back(list);
      continue;
    }
    auto* edit = new QLineEdit(ToQ(f.value));
    // A limit of zero or less means the field sets none, and 32767, the usual QLineEdit limit,
    // applies. A longer starting value is cut here.
    edit->setMaxLength(f.maxLength > 0 ? f.maxLength : 32767);
    if (f.kind == ui::FormField::Password) edit->setEchoMode(QLineEdit::Password);
    if (f.kind == ui::FormField::Number) {
      // Plain digits only: a group separator ("1,000", "1 000") would pass
      // the check and then be read as the digits before it.
      QLocale plain = QLocale::c();
      plain.setNumberOptions(QLocale::RejectGroupSeparator);
      // The validator lets unfinished input stand while typing: with a minimum of 1, an empty
      // field or "0" can be left in the edit. That is why the range is tested again on accepting.
      auto* digits = new QIntValidator(f.minValue, f.maxValue, edit);
      digits->setLocale(plain);
      edit->setValidator(digits);
    }
    // A picture field without a mask stays a plain edit.
    if (f.kind == ui::FormField::Picture && !f.mask.empty()) edit->setValidator(new PictureValidator(f.mask, edit));
    auto* label = new QLabel(ToQ(f.label));
    label->setTextFormat(Qt::PlainText);
    form->addRow(label, edit);
    editors.push_back(edit);
  }
  // The names follow the field order, Field0 being the first, so inserting a field renames those
  // after it.
  for (size_t i = 0; i < editors.size(); ++i) editors[i]->setObjectName(QString("Field%1").arg(i));
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok =
      buttons->addButton(request.okCaption.empty() ? Qz("&Ok") : ToQ(request.okCaption), QDialogButtonBox::AcceptRole);
  ok->setObjectName("Ok");
  ok->setDefault(true);
  buttons->addButton(Qz("Storno"), QDialogButtonBox::RejectRole)->setObjectName("Storno");
  // Whatever is neither a check box nor a list is cast to QLineEdit unchecked, so a new kind of
  // editor needs its own branch before the last one.
  auto valuesOf = [&editors] {
    std::vector<std::string> values;
    for (QWidget* w : editors) {
      if (auto* box = qobject_cast<QCheckBox*>(w)) values.push_back(box->isChecked() ? "1" : "0");
      else if (auto* list = qobject_cast<QComboBox*>(w)) values.push_back(FromQ(list->currentText()));
      else values.push_back(FromQ(static_cast<QLineEdit*>(w)->text()));
    }
    return values;
  };
  // A number outside its range keeps the window open at that field and says
  // what it takes; so does a check that refuses the values (it says why).
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&dlg, &editors, &request, &check, &valuesOf] {
    // Stops at the first number out of range, so one message appears at a time and the caller's
    // check sees only numbers within their ranges.
    for (size_t i = 0; i < editors.size(); ++i)
      if (auto* edit = qobject_cast<QLineEdit*>(editors[i]);
          edit && request.fields[i].kind == ui::FormField::Number && !edit->hasAcceptableInput()) {
        const ui::FormField& f = request.fields[i];
        std::string name = f.label;
        while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
        ui::MessageRequest m;
        m.caption = Cz("Chyba !");
        m.text = Cz("Pole ") + name + Cz(" musí obsahovat celé číslo od ") + std::to_string(f.minValue) + Cz(" do ") +
                 std::to_string(f.maxValue) + " !";
        m.icon = ui::Icon::Error;
        m.buttons = {ui::Button::Ok};
        ShowMessageBox(m, &dlg);
        edit->setFocus();
        return;
      }
    if (check && !check(valuesOf())) return;
    dlg.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  top->addWidget(buttons);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  // The dialog is closed but not destroyed, so its editors can still be read.
  return valuesOf();
}

}  // namespace

std::optional<std::vector<std::string>> QtUi::AskForm(const ui::FormRequest& request) {
  // An empty check lets through any values once the number fields are in range.
  return RunForm(Owner(), request, {});
}

std::optional<std::vector<std::string>> QtUi::AskCheckedForm(ui::FormRequest request, const ui::FormCheck& check) {
  return RunForm(Owner(), request, check);
}

}  // namespace qvo::qt
