/*
 * Passes a request file's name to another program over a link and hands the name that comes back
 * to onAnswer; each HandOver closes an open conversation before starting its own.
 */
#include "exchange/foreignlink.h"

#include "common/failure.h"
#include "common/strutil.h"
#include "platform/cp1250.h"

namespace qvo {

ForeignConversation::ForeignConversation(std::unique_ptr<IForeignLink> link) : link_(std::move(link)) {
  link_->onChange = [this](const std::string& text) { Changed(text); };
}

ForeignConversation::~ForeignConversation() { Close(); }

bool ForeignConversation::HandOver(const ForeignLinkSettings& s, const std::string& requestFile) {
  // Changes reported during setup or the poke are not answers, so Changed drops them until this is
  // cleared.
  handingOver_ = true;
  bool ok = false;
  if (open_) {
    link_->CloseLink();
    open_ = false;
  }
  link_->SetServiceApplication(s.application);
  if (!link_->SetLink(s.service, s.topic)) {
    ShowErrorBox(Cz("DDE-link nebyl nastaven !"));
  } else {
    link_->SetItem(s.item);
    if (!link_->OpenLink()) {
      ShowErrorBox(Cz("DDE-konverzace nebyla navázána !"));
    } else {
      open_ = true;
      // Kept so that Changed can tell this name, echoed after the handover, from an answer.
      lastRequest_ = requestFile;
      ok = link_->PokeData(s.item, requestFile);
      // A failed poke leaves the conversation open until the next HandOver or Close.
      if (!ok) ShowErrorBox(Cz("Informace nemohla být DDE-serveru předána !"));
    }
  }
  handingOver_ = false;
  return ok;
}

void ForeignConversation::Close() {
  if (open_) link_->CloseLink();
  open_ = false;
}

void ForeignConversation::Changed(const std::string& text) {
  if (handingOver_) return;
  std::string name = TrimCtl(text);
  if (name == lastRequest_ || name.empty()) return;
  if (onAnswer) onAnswer(name);
}

}  // namespace qvo
