// The link to a foreign information system that the Windows program held
// over DDE, on the session bus: the service is a bus name, the topic the
// object path "/" + topic, a poke the method call Poke(topic, item, text) of
// the interface cz.qvorix.ForeignLink, and the advise loop its signal
// ItemChanged(topic, item, text). Only the signals of the peer the link was
// opened to count. Texts are internal (code page 1250).
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace qvo {

inline constexpr char kForeignLinkInterface[] = "cz.qvorix.ForeignLink";

class IForeignLink {
 public:
  virtual ~IForeignLink() = default;
  // The program started when no peer answers the link (empty: none).
  virtual void SetServiceApplication(const std::string& application) = 0;
  // False when the service is no bus name or "/" + topic no object path.
  virtual bool SetLink(const std::string& service, const std::string& topic) = 0;
  // The item whose changes OnChange reports.
  virtual void SetItem(const std::string& item) = 0;
  // Opens the conversation: the peer must own the service name (once the
  // application was started, when one is set and no peer answered).
  virtual bool OpenLink() = 0;
  virtual bool PokeData(const std::string& item, const std::string& text) = 0;
  virtual void CloseLink() = 0;
  // The item's new text, from the connected peer only.
  std::function<void(const std::string& text)> onChange;
};

// The session-bus link.
std::unique_ptr<IForeignLink> MakeBusForeignLink();

struct ForeignLinkSettings {
  std::string application;  // FrgDdeAppl
  std::string service;      // FrgDdeService
  std::string topic;        // FrgDdeTopic
  std::string item;         // FrgDdeItem
};

// One conversation of the statement management window: the automatic
// hand-over of a request file and the answers that come back.
class ForeignConversation {
 public:
  explicit ForeignConversation(std::unique_ptr<IForeignLink> link = MakeBusForeignLink());
  ~ForeignConversation();
  ForeignConversation(const ForeignConversation&) = delete;
  ForeignConversation& operator=(const ForeignConversation&) = delete;

  // Sets the link anew, opens it and pokes the request file's name. The
  // failures show "DDE-link nebyl nastaven !", "DDE-konverzace nebyla
  // navázána !" or "Informace nemohla být DDE-serveru předána !"; the request
  // file stays. True when the name was handed over.
  bool HandOver(const ForeignLinkSettings& settings, const std::string& requestFile);
  // Closes the conversation when it is open (the window goes).
  void Close();
  bool open() const { return open_; }

  // Called with the answer file's name: a new text of the item, trimmed, that
  // is not the request's name, arriving while no hand-over runs.
  std::function<void(const std::string& answerFile)> onAnswer;

 private:
  void Changed(const std::string& text);

  std::unique_ptr<IForeignLink> link_;
  bool open_ = false;
  bool handingOver_ = false;
  std::string lastRequest_;
};

}  // namespace qvo
