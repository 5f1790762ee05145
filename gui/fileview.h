// The file viewer window: any file as text lines or as a hexadecimal dump
// over the mapped file, the line count taken while the window is idle, find
// and find next, go to a line, copy, printing of everything or of the
// selection, and the find and replace dialog whose parameters the viewer
// and the text editor keep.
#pragma once

#include <optional>
#include <utility>
#include <QAbstractScrollArea>
#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <string>

#include "common/fileview.h"

class QAction;
class QComboBox;
class QLabel;
class QRadioButton;
class QCheckBox;
class QPushButton;
class QTimer;

namespace qvo::qt {

class TFindReplDlg : public QDialog {
  Q_OBJECT
 public:
  // Result of the "Vše" button.
  static constexpr int kReplaceAllResult = 4;
  TFindReplDlg(QWidget* owner, TFindReplDlgParam& param, bool findOnly);

  QComboBox* findCombo = nullptr;
  QComboBox* replCombo = nullptr;
  QCheckBox *caseSens = nullptr, *wholeWords = nullptr;
  QRadioButton *dirFwd = nullptr, *dirBwd = nullptr, *global = nullptr, *selected = nullptr, *fromCurs = nullptr,
               *entScope = nullptr;
  QPushButton *ok = nullptr, *replAll = nullptr, *zrusit = nullptr;

 private:
  void Store(bool all);
  TFindReplDlgParam& param_;
  bool findOnly_;
};

class TFileView;

// The text area: paints the visible lines of the file and keeps the caret
// and the selection (line and shown column).
class TFileViewArea : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TFileViewArea(TFileView* owner);
  int LineHeight() const;
  int VisibleLines() const;
  void UpdateScrollBars();
  void EnsureCaretVisible();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void PosAt(const QPoint& p, int64_t& line, int& col) const;
  TFileView* owner_;
};

class TFileView : public QMainWindow {
  Q_OBJECT
 public:
  TFileView(QWidget* owner, const std::string& title, TMruList& history);
  ~TFileView() override;

  // Opens Name (code page 1250) and chooses text or hexadecimal mode.
  // False (the box shown, the file shown before kept) when it cannot be opened.
  bool OpenViewedFile(const std::string& name);
  void SetHexMode(bool on);
  bool HexMode() const;
  // Searches with the viewer's parameters (first search or next).
  void SearchInViewer(bool next);
  // The find dialog (hexadecimal: the find text names bytes), modal.
  void RunFindDialog(bool hex);
  void GoToLine(int64_t oneBased);
  // Prints every line or the selection.
  void PrintLines(bool selectionOnly);
  void SelectAll();
  void CopySelection();
  // The text of the selection (lines joined by CR LF).
  std::string SelectionText();
  // Counts lines until done (tests, the benchmark).
  void FinishCount();
  // Opens the first of dropped files; false when there is none.
  bool OpenDropped(const QList<QUrl>& urls);

  bool HasSelection() const;
  TViewedFile& File() { return file_; }
  TFileViewArea* Area() { return area_; }
  QString StatusSection(int k) const;

  // Caret and selection: the anchor is where the selection began.
  int64_t caretLine = 0, anchorLine = 0;
  int caretCol = 0, anchorCol = 0;
  void MoveCaret(int64_t line, int col, bool extend);
  void ShowStatus();

  QAction *actOpen = nullptr, *actPrint = nullptr, *actPrintSetup = nullptr, *actClose = nullptr,
          *actCopy = nullptr, *actSelectAll = nullptr, *actFind = nullptr, *actFindHex = nullptr,
          *actNext = nullptr, *actGoTo = nullptr, *actHex = nullptr, *actTabs = nullptr, *actTabSize = nullptr,
          *actFonts = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void RefreshMenus();
  void CountAtIdle();
  TViewedFile file_;
  TMruList& history_;
  std::string title_;
  bool hexSearch_ = false;
  // The byte range the last find selected: as the selection, it is not one
  // of the user's, so the next find is not limited to it.
  std::optional<std::pair<uint64_t, uint64_t>> lastMatch_;
  // The selection as byte offsets, lower first.
  std::pair<uint64_t, uint64_t> SelectionRange();
  TFileViewArea* area_;
  QLabel* sections_[4] = {nullptr, nullptr, nullptr, nullptr};
  QTimer* counter_;
};

// Installs the viewer: ViewTextFile opens the window (application modal)
// over Parent and returns when it is closed; the temporary texts are shown
// in it.
void InstallQtFileViewer(QWidget* parent);

}  // namespace qvo::qt
