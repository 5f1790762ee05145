/*
 * Compares the program's style, menu bar and Qt dialogs with what the platform style and the Czech
 * language should give. The first test sets a style object beside the application's own without
 * installing it; the second installs the program style and reads the picture back from a real menu
 * bar; the last installs the translator before it builds any dialog. Style, translator and default
 * locale belong to the whole process, so the tests that change them put them back as their last
 * step.
 */
#include "gui/startup_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTranslator>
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
  // Held here and not installed, so QApplication::style() below still gives the platform's picture
  // to compare with.
  std::unique_ptr<QStyle> style(NewProgramStyle());
  for (auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    QIcon deferred = style->standardIcon(which);
    EXPECT_FALSE(deferred.isNull());
    QImage own = QApplication::style()->standardIcon(which).pixmap(16, 16).toImage();
    QImage drawn = deferred.pixmap(16, 16).toImage();
    ASSERT_FALSE(own.isNull());
    // QImage counts images of different formats as unequal, so both sides are brought to ARGB32
    // and only the pixels decide.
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
  // The name is kept rather than the pointer, because the application owns its style and deletes
  // it when another is set.
  const QString previous = QApplication::style()->name();
  InstallProgramStyle();
  {
    QWidget window;
    auto* bar = new QMenuBar(&window);
    // A native menu bar would be drawn by the desktop and have no overflow button to find.
    bar->setNativeMenuBar(false);
    for (const char* caption : {"Výkazy", "Číselníky", "Přenos dat", "Nástroje", "Nápověda"}) bar->addMenu(caption);
    bar->setGeometry(0, 0, 60, 24);
    window.resize(60, 100);
    window.show();
    // Showing and layout work through events; the overflow button appears once they have run.
    QApplication::processEvents();
    QToolButton* overflow = nullptr;
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      if (b->isVisible()) overflow = b;
    ASSERT_NE(overflow, nullptr);
    QImage shown = overflow->icon().pixmap(16, 16).toImage();
    EXPECT_FALSE(shown.isNull());
    // A fresh platform style by name, since the application's current style is now the one under
    // test.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(previous));
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                  .pixmap(16, 16)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32));
  }
  QApplication::setStyle(previous);
}

namespace {

// Gathers the texts of all buttons, then all labels, at any depth. The & of a shortcut stays in
// the text, so expected captions must carry it.
QStringList Captions(const QWidget& w) {
  QStringList out;
  for (auto* b : w.findChildren<QAbstractButton*>()) out << b->text();
  for (auto* l : w.findChildren<QLabel*>()) out << l->text();
  return out;
}

}  // namespace

// Qt's own windows that the program opens (the non-native file window of the
// workbook import, the print dialog of the viewers) speak Czech like the rest.
TEST(QtTranslations, TheFileWindowAndThePrintDialogAreCzech) {
  QTranslator* translator = InstallQtTranslations();
  ASSERT_NE(translator, nullptr) << "Qt's Czech translations (qt6-translations-l10n) are not installed";
  {
    QFileDialog files(nullptr, QString(), QDir::tempPath(), QStringLiteral("*.xlsx"));
    // Only Qt's own file window has child widgets that can be searched for captions.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptOpen);
    files.setFileMode(QFileDialog::ExistingFile);
    auto* box = files.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(QDialogButtonBox::Open), nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Open)->text(), QString::fromUtf8("&Otevřít"));
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Zrušit"));
    const QStringList fileCaptions = Captions(files);
    for (const char* caption : {"Hledat v:", "Název &souboru:"})
      EXPECT_TRUE(fileCaptions.contains(QString::fromUtf8(caption))) << caption << "\n"
                                                                     << fileCaptions.join('|').toStdString();

    // Declared before the dialog that points to it, so it is destroyed after it.
    QPrinter printer;
    QPrintDialog print(&printer);
    const QStringList printCaptions = Captions(print);
    for (const char* caption : {"&Tisk", "Zrušit", "&Nastavení >>"})
      EXPECT_TRUE(printCaptions.contains(QString::fromUtf8(caption))) << caption << "\n"
                                                                      << printCaptions.join('|').toStdString();
  }
  // What Qt takes from the locale, whatever the machine's (C here).
  EXPECT_EQ(QLocale().language(), QLocale::Czech);
  EXPECT_FALSE(QLocale().formattedDataSize(100).contains("bytes")) << QLocale().formattedDataSize(100).toStdString();
  // Czech has two forms of a month's name: monthName gives the one used in dates, "ledna", not the
  // standalone "leden".
  EXPECT_EQ(QLocale().monthName(1), QString::fromUtf8("ledna")) << QLocale().monthName(1).toStdString();
  QLocale::setDefault(QLocale::c());
  QCoreApplication::removeTranslator(translator);
  delete translator;
}
