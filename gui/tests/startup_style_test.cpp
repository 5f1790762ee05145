#include "gui/startup_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>

using namespace qvo::qt;

// The overflow picture of the menu bar is made only when it is drawn, and is
// then the platform style's own picture.
TEST(ProgramStyle, MenuOverflowPictureIsTheStylesOwnWhenDrawn) {
  std::unique_ptr<QStyle> style(NewProgramStyle());
  for (auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    QIcon deferred = style->standardIcon(which);
    EXPECT_FALSE(deferred.isNull());
    QImage own = QApplication::style()->standardIcon(which).pixmap(16, 16).toImage();
    QImage drawn = deferred.pixmap(16, 16).toImage();
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), own.convertToFormat(QImage::Format_ARGB32));
    QIcon copy = deferred;
    EXPECT_EQ(copy.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              own.convertToFormat(QImage::Format_ARGB32));
  }
  // Other pictures are the platform style's, unchanged.
  EXPECT_EQ(style->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage(),
            QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage());
}

// A menu bar too narrow for its menus shows its overflow button with the picture.
TEST(ProgramStyle, NarrowMenuBarShowsTheOverflowPicture) {
  const QString previous = QApplication::style()->name();
  InstallProgramStyle();
  {
    QWidget window;
    auto* bar = new QMenuBar(&window);
    bar->setNativeMenuBar(false);
    for (const char* caption : {"Výkazy", "Číselníky", "Přenos dat", "Nástroje", "Nápověda"}) bar->addMenu(caption);
    bar->setGeometry(0, 0, 60, 24);
    window.resize(60, 100);
    window.show();
    QApplication::processEvents();
    QToolButton* overflow = nullptr;
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      if (b->isVisible()) overflow = b;
    ASSERT_NE(overflow, nullptr);
    QImage shown = overflow->icon().pixmap(16, 16).toImage();
    EXPECT_FALSE(shown.isNull());
    std::unique_ptr<QStyle> plain(QStyleFactory::create(previous));
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                  .pixmap(16, 16)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32));
  }
  QApplication::setStyle(previous);
}
