/*
 * Asks for the printer, the pages and page numbering before printing. The controls hold no
 * decisions of their own: each range action goes to rules_, and ShowRules then writes the
 * resulting state back to the radio buttons and fields. AskPrintRange runs the window, sets the
 * chosen printer on the shared printer and returns the range from the rules.
 */
#include "gui/print_range.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <exception>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "gui/printer_setup.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

// Without focus the arrow leaves the cursor in the field being edited. Auto-repeat gives further
// clicks, and so further steps, while the button is held.
QToolButton* Spinner(QWidget* parent, Qt::ArrowType arrow) {
  auto* b = new QToolButton(parent);
  b->setArrowType(arrow);
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRepeat(true);
  return b;
}

}  // namespace

TFTiskOdDo::TFTiskOdDo(const ui::PrintRangeRequest& request, QWidget* parent) : QDialog(parent), rules_(request) {
  setWindowTitle(QStringLiteral("Parametry tisku"));
  QFont f(QStringLiteral("Arial CE"));
  f.setPixelSize(12);
  setFont(f);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Tiskárna :"), this), 0, 0);
  printers_ = new QComboBox(this);
  const QStringList names = QPrinterInfo::availablePrinterNames();
  printers_->addItems(names);
  const std::optional<std::string> currentPrinter = ui::Ui().CurrentPrinterName();
  // A name that is not in the list leaves the selection as it was after filling.
  if (currentPrinter) printers_->setCurrentText(ToQ(*currentPrinter));
  grid->addWidget(printers_, 0, 1, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("Rozsah tisku :"), this), 1, 0);
  all_ = new QRadioButton(QStringLiteral("všechno"), this);
  current_ = new QRadioButton(QStringLiteral("aktuální strana"), this);
  fromTo_ = new QRadioButton(QStringLiteral("od"), this);
  grid->addWidget(all_, 2, 0);
  grid->addWidget(current_, 3, 0);
  grid->addWidget(fromTo_, 4, 0);
  from_ = new QLineEdit(this);
  to_ = new QLineEdit(this);
  // The limits are wider than the pages, so a page outside the statement can be typed; the rules'
  // Answer() brings it into range.
  for (QLineEdit* e : {from_, to_}) e->setValidator(new QIntValidator(-32768, 32767, e));
  auto spinPair = [this](int step, bool from) { from ? SpinFrom(step) : SpinTo(step); };
  auto* fromUp = Spinner(this, Qt::UpArrow);
  auto* fromDown = Spinner(this, Qt::DownArrow);
  auto* toUp = Spinner(this, Qt::UpArrow);
  auto* toDown = Spinner(this, Qt::DownArrow);
  connect(fromUp, &QToolButton::clicked, this, [spinPair] { spinPair(1, true); });
  connect(fromDown, &QToolButton::clicked, this, [spinPair] { spinPair(-1, true); });
  connect(toUp, &QToolButton::clicked, this, [spinPair] { spinPair(1, false); });
  connect(toDown, &QToolButton::clicked, this, [spinPair] { spinPair(-1, false); });
  auto* fromBox = new QHBoxLayout;
  fromBox->addWidget(from_);
  fromBox->addWidget(fromUp);
  fromBox->addWidget(fromDown);
  fromBox->addWidget(new QLabel(QStringLiteral("do"), this));
  fromBox->addWidget(to_);
  fromBox->addWidget(toUp);
  fromBox->addWidget(toDown);
  grid->addLayout(fromBox, 4, 1, 1, 4);
  number_ = new QCheckBox(QStringLiteral("Číslovat str. ?"), this);
  grid->addWidget(number_, 5, 0, 1, 2);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("Storno"), this);
  ok->setDefault(true);
  grid->addWidget(ok, 6, 1);
  grid->addWidget(cancel, 6, 2);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // clicked and textEdited are used because setChecked and setText do not emit them, so ShowRules
  // can update the controls without being taken for the user.
  connect(all_, &QRadioButton::clicked, this, [this] {
    rules_.ChooseAll();
    ShowRules();
  });
  connect(current_, &QRadioButton::clicked, this, [this] {
    rules_.ChooseCurrent();
    ShowRules();
  });
  connect(fromTo_, &QRadioButton::clicked, this, [this] {
    rules_.ChooseFromTo();
    ShowRules();
  });
  // Empty or unfinished text such as a lone minus reads as 0, which Answer() turns into page 1.
  // Typing also switches the choice to the from-to range, so the radio buttons are refreshed too.
  connect(from_, &QLineEdit::textEdited, this, [this](const QString& t) {
    rules_.TypeFrom(t.toInt());
    ShowRules();
  });
  connect(to_, &QLineEdit::textEdited, this, [this](const QString& t) {
    rules_.TypeTo(t.toInt());
    ShowRules();
  });
  connect(number_, &QCheckBox::toggled, this, [this](bool on) { rules_.SetNumberPages(on); });
  // Puts the starting state into the controls: the whole statement, from 1 to its last page.
  ShowRules();
  resize(271, 211);
  ok->setFocus();
}

// Both fields may change: at 3 to 3 of 10 pages, a step up gives 4 to 4, since To may not fall
// below From.
void TFTiskOdDo::SpinFrom(int step) {
  rules_.SpinFrom(step);
  ShowRules();
}

// The mirror case: at 3 to 3, a step down gives 2 to 2.
void TFTiskOdDo::SpinTo(int step) {
  rules_.SpinTo(step);
  ShowRules();
}

void TFTiskOdDo::ShowRules() {
  // Keeps a nested call out while the controls are being set.
  if (showing_) return;
  showing_ = true;
  all_->setChecked(rules_.choice() == TPrintRangeRules::All);
  current_->setChecked(rules_.choice() == TPrintRangeRules::Current);
  fromTo_->setChecked(rules_.choice() == TPrintRangeRules::FromTo);
  // Typed text stays as it is while it is typed.
  if (!from_->hasFocus() || from_->text().toInt() != rules_.from()) from_->setText(QString::number(rules_.from()));
  // A focused field is rewritten only when its number differs. Emptied by the user, it reads as 0
  // like the rule's value and stays empty; after a spinner step from 4 to 5 it differs and is
  // updated.
  if (!to_->hasFocus() || to_->text().toInt() != rules_.to()) to_->setText(QString::number(rules_.to()));
  showing_ = false;
}

std::optional<ui::PrintRangeChoice> QtUi::AskPrintRange(const ui::PrintRangeRequest& request) {
  TFTiskOdDo dlg(request, Owner());
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  PumpMessages();
  // The index is -1 when no printers are listed; the printer is then left alone and the range is
  // still returned.
  if (dlg.printers()->currentIndex() >= 0) {
    // A printer gone since the list was made is not taken: the printer had
    // so far stays, and the user learns why nothing changed.
    QPrinter& printer = SharedPrinter();
    const QString wanted = dlg.printers()->currentText();
    // Read before the change, as it is the name to go back to.
    const QString before = printer.printerName();
    try {
      printer.setPrinterName(wanted);
      // Both checks are needed: the printer may be invalid, or be valid but still carry another
      // name.
      if (!printer.isValid() || printer.printerName() != wanted) {
        printer.setPrinterName(before);
        ShowErrorBox(NamedText(Cz("Tiskárnu "), FromQ(wanted), Cz(" nelze nastavit !")));
      }
    } catch (const std::exception& e) {
      ShowErrorBox(e.what());
    }
  }
  // A refused printer does not cancel the printing choice. Typed pages 0 to 99 of a 12-page
  // statement come back as 1 to 12.
  return dlg.rules().Answer();
}

}  // namespace qvo::qt
