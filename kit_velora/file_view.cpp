/*
 * Lets the sysop type a file name at the local keyboard and shows that display file to the caller.
 * The prompt and the typing fall between saving and restoring the local screen, so the sysop's
 * screen is back before the second text and the file are written.
 */
#include "kit_velora/file_view.h"

#include <string_view>

#include "kit_velora/screen_save.h"
#include "platform/screen/crt.h"
#include "records/string_record.h"

namespace lx::velora {

namespace {
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kFirstPrintable = 0x20;
constexpr std::string_view kEraseBack = "\b \b";
}  // namespace

ShortStr readLocalLine(size_t maxLength) {
  ShortStr text;
  while (true) {
    uint8_t key = pc::crt::readKey();
    if (key == kReturn) break;
    if (key == pc::crt::kExtendedKeyLead) {
      // Left unread, the scan code would come back as a typed character: F1 gives 0, then 59,
      // which would add ";".
      pc::crt::readKey();  // the scan code
    } else if (key == kBackspace) {
      // On an empty line the erase would eat into the prompt.
      if (text.empty()) continue;
      text.setLength(text.length() - 1);
      pc::crt::write(kEraseBack);
    } else if (key >= kFirstPrintable && text.length() < maxLength) {
      // A key past maxLength is neither stored nor echoed, so screen and text stay in step.
      char c = static_cast<char>(key);
      text += c;
      pc::crt::write(std::string_view(&c, 1));
    }
  }
  pc::crt::writeLn("");
  return text;
}

void localFileView(KitState& kit, Output& output, LocalScreen& local, DisplayFiles& files) {
  namespace st = records::string_table;
  output.writeLine(kit.strings.stringAt(st::kFileViewFirstText));
  SavedScreen saved = saveLocalScreen(kit.nodeConfig);
  local.writeLocal(file_view::kPrompt);
  ShortStr name = readLocalLine(file_view::kNameLength);
  restoreLocalScreen(kit.nodeConfig, saved);

  output.writeLine(kit.strings.stringAt(st::kFileViewSecondText));
  kit.online().pauseOn = true;
  files.showFile(name);
  output.pressKeyPrompt();
}

}  // namespace lx::velora
