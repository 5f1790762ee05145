// A spinner of two small arrow buttons, one above the other. Unlike a spin
// box it holds no value: the owner decides what up and down mean (for the
// editor's page and row spinners up is the previous one).
#pragma once
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace qvo::qt {

class TArrowSpinner : public QWidget {
 public:
  explicit TArrowSpinner(QWidget* parent = nullptr);
  std::function<void()> onUp, onDown;
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace qvo::qt
