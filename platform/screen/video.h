// The text-mode video adapter (VGA class): 80 columns by 25, 28, 43 or 50
// rows of character and attribute bytes in the machine's memory at B800h
// (colour) or B000h (mode 7), its fields in the BIOS data area, the video
// BIOS services (INT 10h) and the colour adapter's status port.
//
// The BIOS data area holds the mode, cursor positions and shape as a real
// BIOS keeps them, so a program that reads them there sees what it set.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/screen/video_bios.h"

namespace lx::pc {

// BIOS data area fields of the video BIOS beyond those in bios_data.h.
constexpr uint16_t kBdaPageSize = 0x004C;    // word: bytes of one display page
constexpr uint16_t kBdaPageOffset = 0x004E;  // word: start of the active page
constexpr uint16_t kBdaCharHeight = 0x0085;  // word: scan lines per character row

class Video final : public PortDevice, private MemoryWatch {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kBytesPerCell = 2;
  static constexpr int kDefaultRows = 25;
  static constexpr uint8_t kNormalAttribute = 0x07;

  struct Cell {
    uint8_t ch = ' ';
    uint8_t attribute = kNormalAttribute;
  };
  // 0-based.
  struct Position {
    int row = 0;
    int column = 0;
  };
  // Inclusive, 0-based.
  struct Rect {
    int top, left, bottom, right;
  };

  static bool validRows(int rows);

  Video(Machine& machine, int rows);
  ~Video() override;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  // Serves INT 10h and the status port; sets mode 3 with a cleared screen.
  void install();

  int rows() const { return rows_; }
  int columns() const { return kColumns; }
  uint8_t mode() const { return *bda(kBdaVideoMode); }
  // B000h in mode 7, else B800h.
  uint16_t segment() const {
    return mode() == video::kModeMonoText ? kMonoTextSegment : kColourTextSegment;
  }
  uint8_t activePage() const { return *bda(kBdaActivePage); }
  uint16_t pageOffset(uint8_t page) const {
    return static_cast<uint16_t>(std::min<int>(page, pageCount_ - 1) * pageSize_);
  }
  int pageCount() const;

  // Cells of the active page.
  Cell cell(int row, int column) const;
  void setCell(int row, int column, Cell cell);
  // setCell for each character in turn along the row from at, all in the
  // attribute: cells off the screen are left alone, and the run does not
  // go on to the next row.
  void writeRun(Position at, std::string_view chars, uint8_t attribute);
  // The active page's bytes, rows() * 160 of them.
  const uint8_t* pageBytes() const;
  size_t pageByteCount() const { return static_cast<size_t>(rows_) * kColumns * kBytesPerCell; }

  // The active page as a poll last saw it, for telling a waiting program
  // from a working one. keepPageSeen remembers the page as it is now;
  // pageChangedSinceSeen tells whether it differs now and remembers it
  // again; forgetPageSeen drops it. The copy is made only once something
  // may write the page: every writer but a pointer from the machine's
  // memory() reaches the page through this adapter or a poke, and after
  // such a pointer is handed out the page is copied at every look.
  void keepPageSeen();
  bool pageChangedSinceSeen();
  void forgetPageSeen() { seen_ = Seen::Nothing; }

  Position cursor() const { return cursor(activePage()); }
  Position cursor(uint8_t page) const {
    const uint8_t* word = bda(cursorOffset(page));
    return {word[1], word[0]};
  }
  void setCursor(Position position) { setCursor(position, activePage()); }
  void setCursor(Position position, uint8_t page) {
    uint8_t* word = bda(cursorOffset(page));
    word[0] = static_cast<uint8_t>(position.column);
    word[1] = static_cast<uint8_t>(position.row);
  }
  void setCursorShape(uint8_t startLine, uint8_t endLine);
  uint16_t cursorShape() const;  // start line high, end line low
  bool cursorHidden() const;

  // Moves the rectangle's rows up (or down) by lines, blanking the rows it
  // leaves with the attribute; lines 0 (or the rectangle's height or more)
  // blanks it all. The rectangle is clipped to the screen.
  void scrollUp(Rect rect, int lines, uint8_t attribute);
  void scrollDown(Rect rect, int lines, uint8_t attribute);

  // Mode 2, 3 or 7; others are ignored as a text-only adapter would.
  void setMode(uint8_t mode, bool clear = true);
  // The BIOS teletype: BEL, BS, CR and LF act, other bytes are written with
  // the attribute already there; the screen scrolls at the bottom.
  void teletype(uint8_t ch);

  bool blinkEnabled() const { return blink_; }
  void setBlinkEnabled(bool on) { blink_ = on; }
  uint8_t borderColour() const { return border_; }
  bool refreshEnabled() const { return refresh_; }

  // What a BEL sounds like (the terminal's bell, or nothing).
  void setBell(std::function<void()> bell) { bell_ = std::move(bell); }
  // Told of every bell as well, whoever sounds it (the sysop's consoles).
  void setBellListener(std::function<void()> listener) { bellListener_ = std::move(listener); }
  void bell();

  // INT 10h.
  void service(Regs& regs);

  uint8_t portRead(uint16_t offset) override;
  void portWrite(uint16_t offset, uint8_t value) override;

 private:
  static constexpr int kMaxPages = 8;
  // The machine's memory stays in place for the machine's life, so the
  // BIOS data and the cells, which every console call reaches, are
  // addressed here without a call.
  uint8_t* byteAt(uint16_t segment, uint16_t offset) const {
    return memory_ + linearAddress(segment, offset) % Machine::kMemorySize;
  }
  uint8_t* bda(uint16_t offset) const { return byteAt(kBiosDataSegment, offset); }
  static uint16_t cursorOffset(uint8_t page) {
    return static_cast<uint16_t>(kBdaCursorPos + 2 * (page % kMaxPages));
  }
  uint8_t* cellAddress(uint8_t page, int row, int column) const {
    return byteAt(segment(), static_cast<uint16_t>(pageOffset(page) +
                                                   (row * kColumns + column) * kBytesPerCell));
  }
  // What keepPageSeen holds: nothing, the page as it still is (no write
  // since), or a copy taken before a write.
  enum class Seen { Nothing, Unwritten, Copied };
  void beforePageWrite() {
    if (seen_ == Seen::Unwritten) copyPageSeen();
  }
  void copyPageSeen();
  void beforePoke() override { beforePageWrite(); }
  void pointerHandedOut() override;

  bool clip(Rect& rect) const;
  void scroll(Rect rect, int lines, uint8_t attribute, bool up);
  void writeCells(const Regs& regs, bool withAttribute);
  void serviceAttributes(Regs& regs);
  void serviceAlternate(Regs& regs);
  void serviceDisplayCombination(Regs& regs);
  uint16_t pageSize() const { return pageSize_; }
  uint8_t charHeight() const;

  Machine& machine_;
  uint8_t* memory_;
  int rows_;
  // Fixed by the row count; cells are addressed through them all the time.
  uint16_t pageSize_;
  int pageCount_;
  uint8_t border_ = 0;
  bool blink_ = true;
  bool refresh_ = true;
  uint8_t statusReads_ = 0;
  std::function<void()> bell_;
  std::function<void()> bellListener_;
  Seen seen_ = Seen::Nothing;
  std::vector<uint8_t> pageSeen_;
  bool pointerOut_ = false;
};

}  // namespace lx::pc
