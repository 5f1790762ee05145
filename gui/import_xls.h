// The workbook view of the XLS import ("Import dat z XLS-souboru"): the
// user opens a workbook, sees its sheets read-only and selects the area of
// cells that goes into the current classic section.
#pragma once
#include <QDialog>
#include <functional>

#include "editor/xlsexchange.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace qvo::qt {

using TXlsFileChooser = std::function<QString(QWidget* parent, const QString& folder)>;

class TFImportXls : public QDialog {
 public:
  explicit TFImportXls(QWidget* parent = nullptr);

  // The "volba" button: a file from the chooser, then LoadFile.
  void Choose();
  // Loads the workbook into the view; on failure the error box and the
  // view stays empty (the user may choose another).
  bool LoadFile(const QString& path);
  // The "&Ok" button: the active sheet's selected area, or the refusal.
  void Confirm();

  const TXlsImportSelection& selection() const { return selection_; }
  QLineEdit* fileName() const { return name_; }
  QPushButton* okButton() const { return ok_; }
  QTabWidget* book() const { return book_; }
  QTableWidget* sheet(int index) const;

  // Chooses the workbook (a file dialog unless a test puts another in).
  TXlsFileChooser chooser;

 private:
  void ClearBook();
  QLineEdit* name_;
  QPushButton* ok_;
  QTabWidget* book_;
  TXlsReadBook workbook_;
  std::string path_;
  TXlsImportSelection selection_;
};

// Puts the view behind the editor's import command; Chooser, when given,
// takes the place of the view's file dialog.
void InstallXlsImportDialog(std::function<QWidget*()> owner, TXlsFileChooser chooser = {});

}  // namespace qvo::qt
