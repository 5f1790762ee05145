#include "gui/startup_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QTranslator>
#include <functional>
#include <memory>

namespace qvo::qt {
namespace {

// An icon made on first use. The menu bar asks at its creation for the picture
// of its overflow button, which shows only when the menu does not fit; loading
// it goes through every image reader the system has and delays the first
// window for nothing.
class TDeferredIconEngine : public QIconEngine {
 public:
  explicit TDeferredIconEngine(std::function<QIcon()> make)
      : state_(std::make_shared<State>()) {
    state_->make = std::move(make);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  // The style's own pictures always exist; asking must not load them.
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
  QIconEngine* clone() const override { return new TDeferredIconEngine(*this); }

 private:
  // Copies of the icon share the one made.
  struct State {
    std::function<QIcon()> make;
    QIcon icon;
    bool made = false;
  };
  const QIcon& Icon() {
    if (!state_->made) {
      state_->made = true;
      state_->icon = state_->make();
    }
    return state_->icon;
  }
  std::shared_ptr<State> state_;
};

class TProgramStyle : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
      QStyle* base = baseStyle();
      return QIcon(new TDeferredIconEngine([base, which] { return base->standardIcon(which, nullptr, nullptr); }));
    }
    return QProxyStyle::standardIcon(which, option, widget);
  }
};

}  // namespace

QStyle* NewProgramStyle() { return new TProgramStyle; }

void InstallProgramStyle() { QApplication::setStyle(NewProgramStyle()); }

QTranslator* InstallQtTranslations() {
  QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace qvo::qt
