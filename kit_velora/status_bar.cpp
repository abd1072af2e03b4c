/*
 * Builds two padded rows of text from the drop record, the node configuration and the visit's
 * state, then paints them cell by cell through BIOS video calls. Each paint runs inside onBarRows,
 * which opens the whole screen, lets a callback write, and leaves the text window starting below
 * the bar. drawStatusBar paints both rows and keeps the minutes shown in barMinutesLeft;
 * drawStatusTime compares against that value and repaints just the time field when it differs. The
 * rows are not cleared first, so the padding has to cover the old text.
 */
#include "kit_velora/status_bar.h"

#include <algorithm>

#include "core/str_util.h"
#include "kit_velora/timed_events.h"
#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/screen/crt.h"
#include "platform/screen/video_bios.h"
#include "records/string_record.h"

namespace lx::velora {

namespace {

constexpr int kColumns = 80;
constexpr int kBarRows = 2;
constexpr int kSecondsPerMinute = 60;
constexpr size_t kBytesPerKb = 1024;

constexpr uint8_t kLocationWidth = 30;
constexpr uint8_t kHeapWidth = 10;
constexpr uint8_t kTransferWidth = 16;
constexpr uint8_t kEventWidth = 28;
constexpr uint8_t kGroupWidth = 3;
constexpr uint8_t kSmallNumberWidth = 3;
constexpr uint8_t kUserPasswordWidth = 30;
constexpr uint8_t kPasswordWidth = 15;
// The blank end of the pages that show the free memory: a run of 13 spaces
// and one of 3.
constexpr size_t kHeapTrailingSpaces = 13 + 3;
// Puts the free memory at column 64: the location takes 40 columns and this gap 23.
// kSystemPasswordGap reaches the same column after 17 of label and 15 of password.
constexpr size_t kOtherPageGap = 23;
constexpr size_t kSystemPasswordGap = 31;
constexpr size_t kUserFlagsGap = 21 + 40;
constexpr size_t kIncomingCallGap = 40;
constexpr char kIncomingCall[] = " INCOMMING CALL!";

void video(pc::Regs& regs) {
  pc::machine().int86(pc::kIntVideo, regs);
}

void setCursorShape(uint16_t shape) {
  pc::Regs regs;
  regs.setAh(pc::video::kCursorShape);
  regs.cx = shape;
  video(regs);
}

// Callers count rows and columns from 1, the BIOS from 0.
void setCursor(int row, int column) {
  pc::Regs regs;
  regs.setAh(pc::video::kSetCursor);
  regs.setBh(0);
  regs.setDh(static_cast<uint8_t>(row - 1));
  regs.setDl(static_cast<uint8_t>(column - 1));
  video(regs);
}

// Makes attribute bit 7 mean blinking text; in the adapter's other mode it gives a steady bright
// background and the alerts would not flash.
void selectBlink() {
  pc::Regs regs;
  regs.setAh(pc::video::kAttributes);
  regs.setAl(pc::video::kAttrBlink);
  regs.setBl(pc::video::kBlinkOn);
  video(regs);
}

// One character at a time, the cursor moved one column on after each. The
// write stops at the last column: the BIOS would carry on into the next
// row, which is the caller's output.
void writeAt(int row, int column, const ShortStr& text, uint8_t attribute) {
  for (size_t i = 1; i <= text.length() && column <= kColumns; ++i, ++column) {
    setCursor(row, column);
    pc::Regs regs;
    regs.setAh(pc::video::kWriteCell);
    regs.setAl(text.byteAt(i));
    regs.setBh(0);
    regs.setBl(attribute);
    regs.cx = 1;
    video(regs);
  }
}

// The parts are added unmasked, so a foreground above 15 would spill into the background. In a
// text-mode attribute byte, yellow 14 on blue 1 gives 14 + 16 = 30.
uint8_t attributeOf(int foreground, int background) {
  return static_cast<uint8_t>(foreground + (background << pc::video::kBackgroundShift));
}

char flagLetter(bool on, char letter) {
  return on ? letter : static_cast<char>(letter - 'A' + 'a');
}

ShortStr spaces(size_t count) {
  return ShortStr::repeated(' ', count);
}

// Whole minutes, the rest dropped: 125 seconds show as 2. The fixed width matters to
// drawStatusTime, which writes this text alone and must cover a longer old number, as when 100
// becomes 99.
ShortStr minutesLeftText(const KitState& kit) {
  return longToText(kit.drop.secondsLeft() / kSecondsPerMinute, status_bar::kTimeWidth);
}

ShortStr location(const KitState& kit) {
  return " Location:" + padText(kit.drop.userLocation(), kLocationWidth, Pad::Yes);
}

ShortStr heapText(const KitState& kit) {
  ShortStr kb = longToText(static_cast<int32_t>(freeHeapKb(kit)), 0) + "k";
  return padText(kb, kHeapWidth, Pad::Yes) + spaces(kHeapTrailingSpaces);
}

ShortStr transfers(double bytes, int32_t files) {
  return padText(realToText(bytes, 0) + "(" + longToText(files, 0) + ")", kTransferWidth, Pad::Yes);
}

}  // namespace

ShortStr maskedPassword(const ShortStr& password, uint8_t width) {
  return ShortStr::repeated(password.empty() ? ' ' : '*', width);
}

// An estimate from fixed sizes, not a measurement of the real heap. With 10240 bytes in use the
// result is (409600 - 10240) / 1024 = 390.
size_t freeHeapKb(const KitState& kit) {
  size_t used = sizeof(OnlineState);
  if (kit.strings.allocated()) {
    used += records::string_table::kTextCount * records::string_table::kRecordSize;
  }
  // Capping the used bytes at the total keeps the unsigned subtraction from wrapping to a huge
  // number.
  return (status_bar::kProgramHeapBytes - std::min(used, status_bar::kProgramHeapBytes)) /
         kBytesPerKb;
}

ShortStr statusRowOne(const KitState& kit) {
  const records::DropRecord& d = kit.drop;
  ShortStr flags = "[";
  flags += flagLetter(kit.ansiMode(), 'A');
  flags += flagLetter(d.statusFlagS(), 'S');
  flags += flagLetter(d.statusFlagC(), 'C');
  flags += flagLetter(d.captureOn(), 'Q');
  flags += d.statusFForced() ? 'F' : flagLetter(d.statusFlagF(), 'F');
  flags += "-] ";
  // The widths here fix the columns that later writes aim at: 6 of label put the name at 7
  // (kNameColumn), and 6 + 30 + 10 put the time at 47 (kTimeColumn). A changed label needs those
  // constants changed too.
  return " User:" + padText(d.userName(), status_bar::kNameWidth, Pad::Yes) +
         "     Time:" + minutesLeftText(kit) + "        Flags: " + flags;
}

// Texts come out at least 80 columns wide, so a page change leaves nothing of the previous page
// behind. The default page reaches 40 + 23 + 26 = 89, and the 9 columns cut when drawn are blanks.
ShortStr statusPageText(KitState& kit, uint8_t page) {
  namespace sb = status_bar;
  const records::DropRecord& d = kit.drop;
  const records::NodeConfig& nc = kit.nodeConfig;
  switch (page) {
    case sb::kPageHeap:
      return location(kit) + " Heap memory: " + heapText(kit);
    case sb::kPageTransfers:
      return location(kit) + " UL:" + transfers(d.bytesUploaded(), d.filesUploaded()) +
             " DL:" + transfers(d.bytesDownloaded(), d.filesDownloaded());
    case sb::kPageNextEvent:
      return location(kit) +
             " Next event:" + padText(eventDescription(kit.online()), kEventWidth, Pad::Yes);
    case sb::kPageAccess:
      return location(kit) + " ConfAxx: [" +
             padText(d.conferenceAccessGroup(), kGroupWidth, Pad::Yes) + "] Securitylevel: [" +
             intToText(d.securityLevel(), kSmallNumberWidth) + "]    ";
    case sb::kPageUserFlags:
      return " Hidden: " + ShortStr(d.userHidden() ? "Yes" : "No ") +
             " Lines:" + longToText(d.linesPerPage(), kSmallNumberWidth) + spaces(kUserFlagsGap);
    case sb::kPageUserPassword:
      return " Password:" + maskedPassword(d.userPassword(), kUserPasswordWidth) +
             " Heap memory: " + heapText(kit);
    case sb::kPageSystemPassword:
      return " System password:" + maskedPassword(nc.systemPassword(), kPasswordWidth) +
             spaces(kSystemPasswordGap) + heapText(kit);
    case sb::kPageSecondSystemPassword:
      return " System password:" + maskedPassword(nc.secondSystemPassword(), kPasswordWidth) +
             spaces(kSystemPasswordGap) + heapText(kit);
    case sb::kPageNewUserPasswords:
      return " Newuser password:" + maskedPassword(nc.newUserPassword(), kPasswordWidth) +
             " VIP password:" + maskedPassword(nc.vipPassword(), kPasswordWidth) + " " +
             heapText(kit);
    case sb::kPageIncomingCall:
      return spaces(kIncomingCallGap) + " Heap memory: " + heapText(kit);
    default:
      return location(kit) + spaces(kOtherPageGap) + heapText(kit);
  }
}

ShortStr statusRowTwo(KitState& kit) {
  return statusPageText(kit, kit.online().statusPage);
}

namespace {

// Writes on the bar's rows with the whole screen as the window, the cursor
// hidden, and puts back the cursor, its shape, the window and the colour.
template <class Draw>
void onBarRows(KitState& kit, Draw draw) {
  setCursorShape(status_bar::kHiddenCursorShape);
  // The CRT position counts from the window's corner, so it is turned into a screen position
  // before the window changes. Screen row 10 comes back below as row 8 of a window that starts at
  // row 3.
  int x = pc::crt::whereX() + pc::crt::windowLeft() - 1;
  int y = pc::crt::whereY() + pc::crt::windowTop() - 1;
  uint8_t textAttribute = pc::crt::textAttr();
  int lastRow = std::min<int>(kit.online().screenLines, pc::crt::screenRows());
  pc::crt::window(1, 1, kColumns, lastRow);
  selectBlink();
  draw();
  // Must come before gotoXY, which counts from the new window; setting a window also homes the
  // cursor.
  pc::crt::window(1, kBarRows + 1, kColumns, lastRow);
  setCursorShape(status_bar::kNormalCursorShape);
  pc::crt::gotoXY(x, y - kBarRows);
  pc::crt::setTextAttr(textAttribute);
}

uint8_t normalAttribute(const KitState& kit) {
  return attributeOf(kit.nodeConfig.statusTextColour(), kit.nodeConfig.statusBackgroundColour());
}

}  // namespace

void drawStatusBar(KitState& kit) {
  if (!kit.drop.statusBarShown()) {
    setCursorShape(status_bar::kNormalCursorShape);
    return;
  }
  onBarRows(kit, [&] {
    const records::NodeConfig& nc = kit.nodeConfig;
    writeAt(1, 1, statusRowOne(kit), normalAttribute(kit));
    writeAt(2, 1, statusRowTwo(kit), normalAttribute(kit));
    // Goes over the page text just written, whose first 40 columns are blank on this page; the
    // alert needs 16 of them.
    if (kit.online().statusPage == status_bar::kPageIncomingCall) {
      auto alert = static_cast<uint8_t>(
          attributeOf(nc.statusAlertColour(), nc.statusBackgroundColour()) + pc::video::kBlinkBit);
      writeAt(2, 1, kIncomingCall, alert);
    }
    if (kit.drop.userWantsSysop()) {
      // A bright background is the blink bit: the name flashes.
      uint8_t flashing =
          attributeOf(nc.statusAlertColour(), nc.statusBackgroundColour() + pc::video::kBrightBit);
      writeAt(1, status_bar::kNameColumn,
              padText(kit.drop.userName(), status_bar::kNameWidth, Pad::Yes), flashing);
    }
  });
  kit.online().barMinutesLeft = kit.drop.secondsLeft() / kSecondsPerMinute;
}

void drawStatusTime(KitState& kit) {
  const int32_t minutes = kit.drop.secondsLeft() / kSecondsPerMinute;
  // Leaves before any BIOS call while the bar is hidden or the minute is unchanged.
  if (!kit.drop.statusBarShown() || minutes == kit.online().barMinutesLeft) return;
  onBarRows(kit, [&] {
    writeAt(1, status_bar::kTimeColumn, minutesLeftText(kit), normalAttribute(kit));
  });
  kit.online().barMinutesLeft = minutes;
}

}  // namespace lx::velora
