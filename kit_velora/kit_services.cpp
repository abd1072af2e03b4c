/*
 * Forwards the chat, file view and event calls to free functions, handing them the references this
 * object holds.
 */
#include "kit_velora/kit_services.h"

#include "kit_velora/file_view.h"
#include "kit_velora/key_input.h"
#include "kit_velora/sysop_chat.h"
#include "kit_velora/timed_events.h"

namespace lx::velora {

void VeloraServices::lineChat(uint8_t style) {
  ChatContext chat{kit_, output_, input_, local_, *this};
  // The qualifier is needed: a plain lineChat would find the member, which hides the free
  // function.
  velora::lineChat(chat, style);
}

void VeloraServices::splitChat() {
  ChatContext chat{kit_, output_, input_, local_, *this};
  velora::splitChat(chat);
}

void VeloraServices::localFileView() {
  velora::localFileView(kit_, output_, local_, files_);
}

void VeloraServices::runEvent() {
  velora::runEvent(kit_, *this);
}

void VeloraServices::readEvents() {
  velora::readEvents(kit_);
}

ShortStr languageFile(const KitState& kit, const ShortStr& name) {
  // The separator is added without a check: "C:\TEXT" and "MENU" give "C:\TEXT\MENU".
  return kit.nodeConfig.languageDirectory(kit.drop.languageNumber()) + "\\" + name;
}

}  // namespace lx::velora
