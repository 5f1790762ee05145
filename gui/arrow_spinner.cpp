/*
 * Builds two arrow buttons, passes their clicks to the owner's callbacks and shares the height
 * between them.
 */
#include "gui/arrow_spinner.h"

namespace qvo::qt {

TArrowSpinner::TArrowSpinner(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setObjectName("Up");
  down_->setObjectName("Down");
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    // A click leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
  }
  connect(up_, &QToolButton::clicked, this, [this] {
    if (onUp) onUp();
  });
  connect(down_, &QToolButton::clicked, this, [this] {
    if (onDown) onDown();
  });
  resize(15, 20);
}

void TArrowSpinner::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The lower button takes the odd pixel: height 25 gives 12 and 13.
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace qvo::qt
