// The small read-only text browser: a fixed font, tabs of 8, word wrap at
// the visible width (column 80 to begin with), box codes as box glyphs.
#pragma once
#include <QDialog>
#include <QString>
#include <string_view>

#include "platform/uiport.h"

class QTextEdit;
class QPushButton;
class QWidget;

namespace qvo::qt {

// Code page 1250 text for display, the box codes as box glyphs.
QString BoxTextToQ(std::string_view cp1250);

class MiniBrowserWindow : public QDialog {
  Q_OBJECT
 public:
  MiniBrowserWindow(const ui::TextBrowserRequest& request, QWidget* parent = nullptr);
  // The place after the last move or resize (the request's until then).
  ui::WindowRect place() const { return place_; }
  QTextEdit* view() const { return view_; }
  int wrapColumn() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Remember();
  void SetWrapColumn();
  QTextEdit* view_;
  QWidget* panel_;
  QPushButton* ok_;
  ui::WindowRect place_;
  bool placed_ = false;  // moves before the window shows are Qt's, not the user's
};

}  // namespace qvo::qt
