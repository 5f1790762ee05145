// The editor's small windows: the calculator, the popup help of the form's
// right mouse button and the memo box of longer messages.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace qvo::qt {

// The calculator's arithmetic: keys in, the display out. Keys are "0".."9",
// ".", "+", "-", "*", "/", "=", "%", "+/-", "C" (all), "CE" (the entry),
// "BS" (last digit) and the memory keys "MC", "MR", "M+", "M-".
class Calculator {
 public:
  void press(const std::string& key);
  const std::string& display() const { return display_; }
  bool hasMemory() const { return memory_ != 0; }

 private:
  double entry() const;
  void show(double value);
  void apply();

  std::string display_ = "0";
  double accumulator_ = 0, memory_ = 0;
  char pending_ = 0;
  bool fresh_ = true;   // the next digit starts a new entry
  bool error_ = false;
};

// "Kalkulačka": stays on top of the program's windows; closing only hides it.
class TFKalkulOkno : public QWidget {
  Q_OBJECT
 public:
  explicit TFKalkulOkno(QWidget* owner);
  Calculator& calculator() { return calc_; }
  QString displayText() const;
  // The header's calculator button: the first click makes the window and
  // shows it; later clicks hide it when it is visible and show it again
  // where it was otherwise.
  static void Toggle(QPointer<TFKalkulOkno>& window, QWidget* owner);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void press(const std::string& key);
  Calculator calc_;
  QLineEdit* display_;
};

// "Lokální help": the help text of a form place as plain text, with a print
// button. It tells its owner (WM_POPUP_HELP 0, sent) when it closes and
// frees itself; the owner sends WM_POPUP_HELP 0 (close), 1 (caption from a
// zero-terminated code page 1250 text in LParam) and 2 (text from LParam).
class TFPopHelp : public QWidget {
  Q_OBJECT
 public:
  TFPopHelp(QWidget* owner, const std::string& text, const std::string& title);
  void setHelpText(const std::string& text);
  void setTitle(const std::string& title);
  QString helpText() const;
  // Prints the text and a line end as plain text; a failure shows
  // "Chyba tisku: " and why.
  void print();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<QWidget> owner_;
  QPlainTextEdit* memo_;
};

// "FMemoBox": a text shown in a memo with "Ok" and "Zrušit"; Enter in the
// memo is Ok, Esc is Zrušit.
class TFMemoBox : public QDialog {
 public:
  // ReadOnly: a list only to read, "Zrušit" hidden.
  TFMemoBox(QWidget* owner, const std::string& caption, const std::string& text, bool readOnly = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPlainTextEdit* memo_;
};

}  // namespace qvo::qt
