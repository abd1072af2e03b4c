/*
 * Draws the two-row status line straight into colour text memory, so the console's cursor and
 * window are not disturbed. The text functions turn values into fields of fixed width, the draw
 * methods take those values from the drop record, the clock and the heap account, and statusWrite
 * stores them as character and attribute pairs. drawStatus picks which fields to refresh. Because
 * each field keeps its width, a shorter new value covers the old one without a clearing step.
 */
#include "kit_corvane/status_line.h"

#include "core/str_util.h"
#include "kit_corvane/serial/heap.h"
#include "kit_corvane/time_account.h"
#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/video_bios.h"

namespace lx::corvane {

namespace {

// Columns and widths must be changed together. In row 1 the level field takes 8 + 3 + 1 = 12
// cells, columns 30 to 41, and memory ends at column 80; in row 2 the upload field takes 3 + 16 =
// 19 cells, 43 to 61, right up against the download field at 62.
constexpr int kFirstRow = 1;
constexpr int kSecondRow = 2;
constexpr int kNameColumn = 1;
constexpr int kLevelColumn = 30;
constexpr int kLeftColumn = 43;
constexpr int kFlagsColumn = 61;
constexpr int kMemoryColumn = 76;
constexpr int kGroupColumn = 30;
constexpr int kUploadColumn = 43;
constexpr int kDownloadColumn = 62;

constexpr uint8_t kNameWidth = 28;
constexpr uint8_t kLevelWidth = 3;
constexpr uint8_t kLeftWidth = 11;
constexpr uint8_t kMemoryWidth = 5;
constexpr uint8_t kGroupWidth = 3;
constexpr uint8_t kTransferWidth = 16;
constexpr int32_t kSecondsPerMinute = 60;
constexpr size_t kBytesPerKb = 1000;

constexpr uint16_t kBytesPerRow = 160;
constexpr uint16_t kBytesPerCell = 2;

char flagLetter(char letter, bool on) {
  return on ? letter : static_cast<char>(letter - 'A' + 'a');
}

}  // namespace

ShortStr statusNameText(const ShortStr& name) {
  return padText(name, kNameWidth, Pad::Yes);
}

ShortStr statusLevelText(uint8_t level) {
  return "SecLvl:[" + padText(intToText(level, 0), kLevelWidth, Pad::Yes) + "]";
}

// The division drops the odd seconds: 3599 seconds show as 59, and the last minute shows as 0.
ShortStr statusLeftText(int32_t secondsLeft) {
  return "Left: " + padText(longToText(secondsLeft / kSecondsPerMinute, 0), kLeftWidth, Pad::Yes);
}

// A capital means on and a small letter off, so with only ansi and c set the text is
// "Flags:[AsCqf-]".
ShortStr statusFlagsText(bool ansi, bool s, bool c, bool capture, bool f) {
  ShortStr text = "Flags:[";
  text += flagLetter('A', ansi);
  text += flagLetter('S', s);
  text += flagLetter('C', c);
  text += flagLetter('Q', capture);
  text += flagLetter('F', f);
  return text + "-]";
}

// Right-aligned in five cells, in units of 1000 bytes: 65000 gives " 65kb". A longer text is cut
// at the right, so 1234567 gives "1234k".
ShortStr statusMemoryText(size_t freeBytes) {
  const ShortStr text = ShortStr(std::to_string(freeBytes / kBytesPerKb)) + "kb";
  if (text.length() >= kMemoryWidth) return text.copy(1, kMemoryWidth);
  return ShortStr::repeated(' ', kMemoryWidth - text.length()) + text;
}

ShortStr statusGroupText(const ShortStr& group) {
  return "CnfAxs:[" + padText(upperCase(group), kGroupWidth, Pad::Yes) + "]";
}

// 12345 bytes in 3 files become "12345(3)", padded after the label; totals longer than 16
// characters lose their end.
ShortStr statusTransferText(const char* label, double bytes, int32_t files) {
  const ShortStr totals = realToText(bytes, 0) + "(" + longToText(files, 0) + ")";
  return label + padText(totals, kTransferWidth, Pad::Yes);
}

size_t heapFreeBytes() {
  const HeapAccount* account = pc::machine().findComponent<HeapAccount>();
  // The sizes are unsigned, so usage above the limit would wrap to a huge number; it counts as
  // nothing free instead.
  if (!account || account->inUse > account->limit) return 0;
  return account->limit - account->inUse;
}

void statusWrite(int column, int row, const ShortStr& text, uint8_t foreground,
                 uint8_t background) {
  // The foreground may carry the blink bit, as drawName passes it, and the addition takes it into
  // the attribute.
  const auto attribute =
      static_cast<uint8_t>((background << pc::video::kBackgroundShift) + foreground);
  pc::Machine& m = pc::machine();
  // Positions count from 1 and each cell is two bytes: column 30 of row 2 starts at 160 + 58 =
  // 218.
  auto offset = static_cast<uint16_t>((row - 1) * kBytesPerRow + (column - 1) * kBytesPerCell);
  for (char c : text.view()) {
    uint8_t* cell = m.memory(pc::kColourTextSegment, offset);
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = attribute;
    offset = static_cast<uint16_t>(offset + kBytesPerCell);
  }
}

void StatusLine::write(int column, int row, const ShortStr& text) {
  const records::NodeConfig& config = kit_.nodeConfig;
  statusWrite(column, row, text, config.statusTextColour(), config.statusBackgroundColour());
}

void StatusLine::drawName() {
  const records::NodeConfig& config = kit_.nodeConfig;
  const ShortStr name = statusNameText(kit_.drop.userName());
  if (kit_.drop.userWantsSysop()) {
    statusWrite(kNameColumn, kFirstRow, name,
                static_cast<uint8_t>(config.statusAlertColour() + pc::video::kBlinkBit),
                config.statusBackgroundColour());
  } else {
    write(kNameColumn, kFirstRow, name);
  }
  write(kNameColumn, kSecondRow, statusNameText(kit_.drop.userLocation()));
}

void StatusLine::drawLeft() {
  write(kLeftColumn, kFirstRow, statusLeftText(secondsLeft(kit_)));
}

void StatusLine::drawMemory() {
  write(kMemoryColumn, kFirstRow, statusMemoryText(heapFreeBytes()));
}

void StatusLine::drawFlags() {
  const records::DropRecord& d = kit_.drop;
  write(kFlagsColumn, kFirstRow,
        statusFlagsText(kit_.ansiMode(), d.statusFlagS(), d.statusFlagC(), d.captureOn(),
                        d.statusFlagF()));
}

void StatusLine::drawRest() {
  const records::DropRecord& d = kit_.drop;
  write(kLevelColumn, kFirstRow, statusLevelText(d.securityLevel()));
  write(kGroupColumn, kSecondRow, statusGroupText(d.conferenceAccessGroup()));
  write(kUploadColumn, kSecondRow, statusTransferText("UL:", d.bytesUploaded(), d.filesUploaded()));
  write(kDownloadColumn, kSecondRow,
        statusTransferText("DL:", d.bytesDownloaded(), d.filesDownloaded()));
}

void StatusLine::fillRows(uint8_t foreground, uint8_t background) {
  const ShortStr blanks = ShortStr::repeated(' ', kScreenColumns);
  statusWrite(kNameColumn, kFirstRow, blanks, foreground, background);
  statusWrite(kNameColumn, kSecondRow, blanks, foreground, background);
}

// All writes just the fields and leaves the gaps between them, such as columns 29 and 42, as they
// were; Prepare clears both rows for that. Time refreshes free memory even when no caller's name
// is set.
void StatusLine::drawStatus(StatusPart part) {
  switch (part) {
    case StatusPart::All:
      drawName();
      drawRest();
      drawLeft();
      drawFlags();
      drawMemory();
      break;
    case StatusPart::Name:
      drawName();
      break;
    case StatusPart::Time:
      // Without a caller's name there is no visit to count down.
      if (!kit_.drop.userName().empty()) drawLeft();
      drawMemory();
      break;
    case StatusPart::Prepare:
      fillRows(kit_.nodeConfig.statusTextColour(), kit_.nodeConfig.statusBackgroundColour());
      break;
    case StatusPart::Flags:
      drawFlags();
      break;
    case StatusPart::Blank:
      fillRows(0, 0);
      break;
  }
}

void StatusLine::setOutputWindow() {
  // Column and row count from the window's corner, so they are read before the window changes and
  // set again after. Row 5 in a window starting at screen row 3 is screen row 7.
  const int column = pc::crt::whereX();
  const int row = pc::crt::whereY();
  pc::crt::window(1, kit_.windowTop(), kScreenColumns, kit_.bottomRow);
  pc::crt::gotoXY(column, row);
}

}  // namespace lx::corvane
