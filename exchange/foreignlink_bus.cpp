// The session-bus side of the foreign link (Qt DBus).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QThread>

#include "exchange/foreignlink.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {

QString Q(const std::string& cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }
std::string Internal(const QString& s) { return Utf8ToCp1250(s.toStdString()); }

bool IsNameChar(char c, bool dash) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (dash && c == '-');
}

// A bus name: a unique ":1.42" or a well-known "org.example.App" (two or more
// elements, none beginning with a digit), at most 255 characters.
bool IsBusName(const std::string& s) {
  if (s.empty() || s.size() > 255) return false;
  bool unique = s[0] == ':';
  size_t i = unique ? 1 : 0, elements = 0;
  while (true) {
    size_t j = s.find('.', i);
    if (j == std::string::npos) j = s.size();
    if (j == i) return false;
    if (!unique && s[i] >= '0' && s[i] <= '9') return false;
    for (size_t k = i; k < j; ++k)
      if (!IsNameChar(s[k], true)) return false;
    ++elements;
    if (j == s.size()) break;
    i = j + 1;
  }
  return elements >= 2;
}

// "/" or "/" followed by elements of [A-Za-z0-9_] separated by single '/'.
bool IsObjectPath(const std::string& s) {
  if (s.empty() || s[0] != '/') return false;
  if (s.size() == 1) return true;
  if (s.back() == '/') return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '/') {
      if (s[i - 1] == '/') return false;
    } else if (!IsNameChar(s[i], false)) {
      return false;
    }
  }
  return true;
}

class BusForeignLink : public QObject, public IForeignLink {
  Q_OBJECT

 public:
  BusForeignLink() : bus_(QDBusConnection::sessionBus()) {}
  ~BusForeignLink() override { CloseLink(); }

  void SetServiceApplication(const std::string& application) override { application_ = application; }

  bool SetLink(const std::string& service, const std::string& topic) override {
    CloseLink();
    service_.clear();
    path_.clear();
    if (!IsBusName(service) || !IsObjectPath("/" + topic)) return false;
    service_ = service;
    topic_ = topic;
    path_ = "/" + topic;
    return true;
  }

  void SetItem(const std::string& item) override { item_ = item; }

  bool OpenLink() override {
    CloseLink();
    if (service_.empty() || !bus_.isConnected() || !bus_.interface()) return false;
    QString service = Q(service_);
    if (!bus_.interface()->isServiceRegistered(service) && !application_.empty()) {
      // The peer's program is started (no shell, no arguments) and given a
      // few seconds to take its name, then the link is tried once more.
      if (QProcess::startDetached(Q(application_), {})) {
        for (int i = 0; i < 100 && !bus_.interface()->isServiceRegistered(service); ++i) QThread::msleep(50);
      }
    }
    auto owner = bus_.interface()->serviceOwner(service);
    if (!owner.isValid() || owner.value().isEmpty()) return false;
    owner_ = owner.value();
    // The bus delivers only the signals of the name's owner; the sender is
    // checked again when one arrives.
    if (!bus_.connect(owner_, Q(path_), kForeignLinkInterface, QStringLiteral("ItemChanged"), this,
                      SLOT(ItemChanged(QString, QString, QString, QDBusMessage)))) {
      owner_.clear();
      return false;
    }
    return true;
  }

  bool PokeData(const std::string& item, const std::string& text) override {
    if (owner_.isEmpty()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(owner_, Q(path_), kForeignLinkInterface, "Poke");
    call << Q(topic_) << Q(item) << Q(text);
    QDBusMessage reply = bus_.call(call, QDBus::Block, 30000);
    return reply.type() == QDBusMessage::ReplyMessage;
  }

  void CloseLink() override {
    if (owner_.isEmpty()) return;
    bus_.disconnect(owner_, Q(path_), kForeignLinkInterface, QStringLiteral("ItemChanged"), this,
                    SLOT(ItemChanged(QString, QString, QString, QDBusMessage)));
    owner_.clear();
  }

 private slots:
  void ItemChanged(const QString& topic, const QString& item, const QString& text, const QDBusMessage& message) {
    if (owner_.isEmpty() || message.service() != owner_) return;
    if (Internal(topic) != topic_ || Internal(item) != item_) return;
    if (onChange) onChange(Internal(text));
  }

 private:
  QDBusConnection bus_;
  std::string application_, service_, topic_, path_, item_;
  QString owner_;  // the unique name of the peer the link is open to
};

}  // namespace

std::unique_ptr<IForeignLink> MakeBusForeignLink() { return std::make_unique<BusForeignLink>(); }

}  // namespace qvo

#include "foreignlink_bus.moc"
