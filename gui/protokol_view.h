// The protocol's window parts on the screen: a caption, the character screen
// and the panel with "Zastav"/"Pokračuj", "Přeruš" and "Konec".
#pragma once
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "common/protokol.h"

class QLabel;

namespace qvo::qt {

// Draws Text in cells of W x H from (X, Y): box characters as lines, the
// rest glyph by glyph.
void DrawBoxCharText(class QPainter& painter, int x, int y, int cellWidth, int cellHeight, std::string_view text);

// A push button that sets a flag after its click.
class FlagButton : public QPushButton {
 public:
  FlagButton(const QString& text, bool* flag, QWidget* parent) : QPushButton(text, parent), flag_(flag) {
    connect(this, &QPushButton::clicked, this, [this] {
      if (flag_) *flag_ = true;
    });
  }

 private:
  bool* flag_;
};

class ScrollScreenWidget : public QWidget, public TScrollScreen::Listener {
 public:
  explicit ScrollScreenWidget(QWidget* parent);
  TScrollScreen& screen() { return screen_; }
  int cellWidth() const { return cw_; }
  int cellHeight() const { return ch_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void CellChanged(int row, int column) override;
  void ScrolledUp() override;
  void GridChanged() override { update(); }
  TScrollScreen screen_;
  int cw_ = 8, ch_ = 16;
};

class ProtoPanel : public QFrame {
 public:
  ProtoPanel(bool* continuePressed, bool* interruptPressed, QWidget* parent);
  FlagButton* stop;
  FlagButton* interrupt;
  FlagButton* end;

 protected:
  void resizeEvent(QResizeEvent*) override;
};

// The window parts inside the parent the shell gives (a floating window when
// there is none).
class QtProtokolView : public TProtokolView {
 public:
  QtProtokolView(const std::string& caption, bool* continuePressed, bool* interruptPressed, QWidget* parent);
  ~QtProtokolView() override;
  TScrollScreen& Screen() override { return screenWidget_->screen(); }
  void SetFirstButtonCaption(const std::string& cp1250) override;
  void ShowEndButton() override;
  void WaitForEvents() override;
  QWidget* widget() const { return frame_; }
  ProtoPanel* panel() const { return panel_; }
  ScrollScreenWidget* screenWidget() const { return screenWidget_; }

 private:
  QPointer<QWidget> frame_;
  QLabel* caption_;
  ScrollScreenWidget* screenWidget_;
  ProtoPanel* panel_;
};

// Installs the Qt view; Parent gives the shell's protocol panel (may give null).
void InstallQtProtokolView(std::function<QWidget*()> parent);

}  // namespace qvo::qt
