#include "kit_velora/status_bar.h"

#include <algorithm>

#include "core/str_util.h"
#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/screen/crt.h"

namespace lx::velora {

namespace {

constexpr uint8_t kSetCursorShape = 0x01;
constexpr uint8_t kSetCursorPosition = 0x02;
constexpr uint8_t kWriteCharAttribute = 0x09;
constexpr uint16_t kSelectBlink = 0x1003;  // AX; BL 1 = attribute bit 7 blinks
constexpr uint8_t kBlinkOn = 1;
constexpr int kColumns = 80;
constexpr int kBarRows = 2;
constexpr size_t kLocationWidth = 30;

void video(pc::Regs& regs) {
  pc::machine().int86(pc::kIntVideo, regs);
}

void setCursorShape(uint16_t shape) {
  pc::Regs regs;
  regs.setAh(kSetCursorShape);
  regs.cx = shape;
  video(regs);
}

void setCursor(int row, int column) {
  pc::Regs regs;
  regs.setAh(kSetCursorPosition);
  regs.setBh(0);
  regs.setDh(static_cast<uint8_t>(row - 1));
  regs.setDl(static_cast<uint8_t>(column - 1));
  video(regs);
}

// One character at a time, the cursor moved one column on after each.
void writeAt(int row, int column, const ShortStr& text, uint8_t attribute) {
  for (size_t i = 1; i <= text.length() && column <= kColumns; ++i, ++column) {
    setCursor(row, column);
    pc::Regs regs;
    regs.setAh(kWriteCharAttribute);
    regs.setAl(text.byteAt(i));
    regs.setBh(0);
    regs.setBl(attribute);
    regs.cx = 1;
    video(regs);
  }
}

char flagLetter(bool on, char letter) {
  return on ? letter : static_cast<char>(letter - 'A' + 'a');
}

}  // namespace

ShortStr statusRowOne(const KitState& kit) {
  const records::DropRecord& d = kit.drop;
  ShortStr flags = "[";
  flags += flagLetter(kit.ansiMode(), 'A');
  flags += flagLetter(d.statusFlagS(), 'S');
  flags += flagLetter(d.statusFlagC(), 'C');
  flags += flagLetter(d.captureOn(), 'Q');
  flags += d.statusFForced() ? 'F' : flagLetter(d.statusFlagF(), 'F');
  flags += "-] ";
  return " User:" + padText(d.userName(), status_bar::kNameWidth, Pad::Yes) +
         "     Time:" + longToText(d.secondsLeft() / 60, status_bar::kTimeWidth) +
         "        Flags: " + flags;
}

ShortStr statusRowTwo(const KitState& kit) {
  ShortStr row = " Location:" + padText(kit.drop.userLocation(), kLocationWidth, Pad::Yes);
  return padText(row, kColumns, Pad::Yes);
}

void drawStatusBar(KitState& kit) {
  if (!kit.drop.statusBarShown()) {
    setCursorShape(status_bar::kNormalCursorShape);
    return;
  }
  setCursorShape(status_bar::kHiddenCursorShape);
  int x = pc::crt::whereX() + pc::crt::windowLeft() - 1;
  int y = pc::crt::whereY() + pc::crt::windowTop() - 1;
  uint8_t attribute = pc::crt::textAttr();
  int lastRow = std::min<int>(kit.online().screenLines, pc::crt::screenRows());
  pc::crt::window(1, 1, kColumns, lastRow);
  pc::Regs blink;
  blink.ax = kSelectBlink;
  blink.setBl(kBlinkOn);
  video(blink);

  const records::NodeConfig& nc = kit.nodeConfig;
  auto normal = static_cast<uint8_t>(nc.statusTextColour() + 16 * nc.statusBackgroundColour());
  writeAt(1, 1, statusRowOne(kit), normal);
  writeAt(2, 1, statusRowTwo(kit), normal);

  pc::crt::window(1, kBarRows + 1, kColumns, lastRow);
  setCursorShape(status_bar::kNormalCursorShape);
  pc::crt::gotoXY(x, y - kBarRows);
  pc::crt::setTextAttr(attribute);
}

}  // namespace lx::velora
