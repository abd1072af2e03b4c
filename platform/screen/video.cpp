/*
 * Answers a program's INT 10h calls and status port reads by working on character and attribute
 * bytes, and on BIOS data area fields, right in the machine's memory. service() picks the work by
 * AH and uses the same methods that other code calls directly, so both act on one state: mode,
 * active page and cursors are read back from the BIOS data area at each use, not cached. Row
 * count, page size and page count are fixed at construction. Code here that writes cells calls
 * beforePageWrite first, since pageChangedSinceSeen depends on a copy taken before the first
 * change.
 */
#include "platform/screen/video.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/bios_data.h"
#include "platform/screen/video_bios.h"

namespace lx::pc {

namespace {

// AH=10h AL=02h: the palette table at ES:DX.
constexpr uint16_t kPaletteTableBorder = 16;  // the border byte after 16 palette registers

// AH=11h AL=30h: font information.
constexpr uint8_t kFontInfo = 0x30;

// AH=12h: the VGA controls and the EGA information answer.
constexpr uint8_t kAltFirstVga = 0x30;  // 30h..36h: VGA controls, answered AL=12h
constexpr uint8_t kAltLastVga = 0x36;
constexpr uint8_t kEgaMemory256k = 0x03;
constexpr uint8_t kEgaSwitchesColour = 0x09;
constexpr uint8_t kEgaSwitchesMono = 0x0B;

// AH=1Ah, AH=1Ch.
constexpr uint8_t kDccGet = 0x00;
constexpr uint8_t kDccVgaColour = 0x08;
constexpr uint8_t kDccVgaMono = 0x07;
constexpr uint16_t kStateBufferBlocks = 0x0D;  // 64-byte blocks for all states

// Mode 83h is therefore mode 3 with the text memory left as it was.
constexpr uint8_t kNoClearBit = 0x80;  // AL bit 7 of set mode
constexpr uint8_t kModeMask = 0x7F;
constexpr uint8_t kBorderMask = 0x0F;

constexpr uint16_t kCrtcColour = 0x3D4;
constexpr uint16_t kCrtcMono = 0x3B4;
constexpr uint8_t kColourShapeStart = 6, kColourShapeEnd = 7;
constexpr uint8_t kMonoShapeStart = 11, kMonoShapeEnd = 12;

// The row counts a VGA shows in 80-column text, and the font each takes.
struct RowsFont {
  int rows;
  uint8_t charHeight;
};
// validRows and charHeight both search this table, and its first entry is the fallback height. 25
// rows of 16 lines and 50 rows of 8 both make 400 scan lines.
constexpr RowsFont kRowsFonts[] = {{25, 16}, {28, 14}, {43, 8}, {50, 8}};

// Shared out among the display pages, so a larger page means fewer of them.
constexpr uint16_t kRegenBytes = 0x8000;  // 32K of text memory
constexpr uint16_t kPageAlign = 0x1000;

// Status port: bit 0 display enable off (horizontal retrace), bit 3 vertical retrace.
constexpr uint8_t kStatusHorizontal = 0x01;
constexpr uint8_t kStatusVertical = 0x08;
// Bits of the read count that give the two retrace phases.
constexpr uint8_t kHorizontalPhase = 0x01;
constexpr uint8_t kVerticalPhase = 0x02;

constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

}  // namespace

bool Video::validRows(int rows) {
  return std::any_of(std::begin(kRowsFonts), std::end(kRowsFonts),
                     [rows](const RowsFont& f) { return f.rows == rows; });
}

namespace {

// Rounds the page up to a multiple of 1000h bytes: 25 rows take 4000 bytes and get 4096, 50 rows
// take 8000 and get 8192. With 32K of text memory that gives 8 pages and 4 pages.
uint16_t pageSizeFor(int rows) {
  int bytes = rows * Video::kColumns * Video::kBytesPerCell;
  return static_cast<uint16_t>((bytes + kPageAlign - 1) / kPageAlign * kPageAlign);
}

}  // namespace

// The memory pointer is fetched before the watch is set, so this adapter's own pointer does not
// count as one handed out, which would force a page copy at every look. pageCount_ is computed
// from pageSize_ and relies on the members being declared in that order.
Video::Video(Machine& machine, int rows)
    : machine_(machine),
      memory_(machine.memory(0, 0)),
      rows_(rows),
      pageSize_(pageSizeFor(rows)),
      pageCount_(std::min(kMaxPages, kRegenBytes / pageSize_)) {
  machine_.setMemoryWatch(this);
}

// The watch, the port and the service all refer back to this object, so each is withdrawn before
// it goes.
Video::~Video() {
  machine_.setMemoryWatch(nullptr);
  machine_.detachPorts(this);
  machine_.setService(kIntVideo, {});
}

void Video::install() {
  machine_.attachPorts(kCgaStatusPort, 1, this);
  machine_.setService(kIntVideo, [this](Regs& regs) { service(regs); });
  setMode(video::kModeColourText);
}

int Video::pageCount() const {
  return pageCount_;
}

uint8_t Video::charHeight() const {
  for (const RowsFont& f : kRowsFonts) {
    if (f.rows == rows_) return f.charHeight;
  }
  return kRowsFonts[0].charHeight;
}

// Has no range check, unlike setCell: the caller passes a row and column that are on the screen.
Video::Cell Video::cell(int row, int column) const {
  const uint8_t* p = cellAddress(activePage(), row, column);
  return {p[0], p[1]};
}
void Video::setCell(int row, int column, Cell cell) {
  if (row < 0 || row >= rows_ || column < 0 || column >= kColumns) return;
  beforePageWrite();
  uint8_t* p = cellAddress(activePage(), row, column);
  p[0] = cell.ch;
  p[1] = cell.attribute;
}
void Video::writeRun(Position at, std::string_view chars, uint8_t attribute) {
  if (at.row < 0 || at.row >= rows_) return;
  // Characters left of the screen's edge are skipped, those past it dropped.
  size_t skip = at.column < 0 ? std::min(chars.size(), static_cast<size_t>(-at.column)) : 0;
  int first = at.column + static_cast<int>(skip);
  if (first >= kColumns) return;
  size_t count = std::min(chars.size() - skip, static_cast<size_t>(kColumns - first));
  beforePageWrite();
  uint8_t* p = cellAddress(activePage(), at.row, first);
  for (size_t i = 0; i < count; ++i, p += kBytesPerCell) {
    p[0] = static_cast<uint8_t>(chars[skip + i]);
    p[1] = attribute;
  }
}
const uint8_t* Video::pageBytes() const {
  return cellAddress(activePage(), 0, 0);
}

// Must run while the page still holds the remembered contents, that is, before the write that is
// about to happen.
void Video::copyPageSeen() {
  const uint8_t* page = pageBytes();
  pageSeen_.assign(page, page + pageByteCount());
  seen_ = Seen::Copied;
}

// A holder of a raw pointer writes without notice, so once one is out the copy is made at once.
// Otherwise the page is just marked, and beforePageWrite copies it when the first write comes.
void Video::keepPageSeen() {
  if (pointerOut_) {
    copyPageSeen();
  } else {
    seen_ = Seen::Unwritten;
  }
}

// With no write since the last look the answer is no, without comparing. After a write the bytes
// decide, so a program that puts back what was there counts as unchanged. With nothing remembered
// the answer is yes, and the page is remembered from then on.
bool Video::pageChangedSinceSeen() {
  if (seen_ == Seen::Unwritten) return false;
  const bool same = seen_ == Seen::Copied && pageSeen_.size() == pageByteCount() &&
                    std::memcmp(pageSeen_.data(), pageBytes(), pageByteCount()) == 0;
  // The copy is the page as it is now either way; it is only made again
  // when it is not.
  if (!same) {
    keepPageSeen();
  } else if (!pointerOut_) {
    // The page equals the copy again, so the next copy can wait for the next write.
    seen_ = Seen::Unwritten;
  }
  return !same;
}

// Any remembered page is copied now, before the pointer's holder can change it. The flag is never
// cleared, because nothing tells when the holder is done with the pointer.
void Video::pointerHandedOut() {
  beforePageWrite();
  pointerOut_ = true;
}

void Video::setCursorShape(uint8_t startLine, uint8_t endLine) {
  machine_.poke16(kBiosDataSegment, kBdaCursorShape,
                  static_cast<uint16_t>((startLine << 8) | endLine));
}
uint16_t Video::cursorShape() const {
  return machine_.peek16(kBiosDataSegment, kBdaCursorShape);
}
bool Video::cursorHidden() const {
  return ((cursorShape() >> 8) & video::kCursorHiddenBit) != 0;
}

// Returns false when nothing of the rectangle is on the screen, for example with left at 80. INT
// 10h callers can pass up to 255 in each field, and a bottom of 255 becomes the last row.
bool Video::clip(Rect& rect) const {
  rect.top = std::max(rect.top, 0);
  rect.left = std::max(rect.left, 0);
  rect.bottom = std::min(rect.bottom, rows_ - 1);
  rect.right = std::min(rect.right, kColumns - 1);
  return rect.top <= rect.bottom && rect.left <= rect.right;
}

void Video::scroll(Rect rect, int lines, uint8_t attribute, bool up) {
  if (!clip(rect)) return;
  beforePageWrite();
  int height = rect.bottom - rect.top + 1;
  // Nothing is kept in this case, so the copy loop does not run and the blanking covers the whole
  // rectangle.
  if (lines <= 0 || lines > height) lines = height;
  const int kept = height - lines;
  constexpr size_t kRowBytes = static_cast<size_t>(kColumns) * kBytesPerCell;
  const size_t width = static_cast<size_t>(rect.right - rect.left + 1) * kBytesPerCell;
  // The rectangle's rows, from its top: kRowBytes apart in the page.
  uint8_t* first = cellAddress(activePage(), rect.top, rect.left);
  auto row = [first](int i) { return first + static_cast<size_t>(i) * kRowBytes; };
  // Scrolling 25 rows up by 1 keeps 24: row 1 goes to row 0 and so on, and row 24 is blanked.
  // Scrolling down copies row 23 to row 24 first and blanks row 0.
  const int keptFrom = up ? lines : 0;
  const int keptTo = up ? 0 : lines;
  // Row by row, each from a row not yet overwritten: a source and its
  // destination are different rows. Whole rows are copies of a fixed size,
  // done in place, which is quicker than one overlapping move of them all.
  auto moveKept = [&](auto copyRow) {
    for (int i = 0; i < kept; ++i) {
      int at = up ? i : kept - 1 - i;  // moving down, the bottom row goes first
      copyRow(row(keptTo + at), row(keptFrom + at));
    }
  };
  if (width == kRowBytes) {
    moveKept([](uint8_t* to, const uint8_t* from) { std::memcpy(to, from, kRowBytes); });
  } else {
    moveKept([width](uint8_t* to, const uint8_t* from) { std::memcpy(to, from, width); });
  }
  const int blankFrom = up ? kept : 0;
  for (int i = blankFrom; i < blankFrom + lines; ++i) {
    uint8_t* p = row(i);
    for (size_t b = 0; b < width; b += kBytesPerCell) {
      p[b] = ' ';
      p[b + 1] = attribute;
    }
  }
}

void Video::scrollUp(Rect rect, int lines, uint8_t attribute) {
  scroll(rect, lines, attribute, true);
}
void Video::scrollDown(Rect rect, int lines, uint8_t attribute) {
  scroll(rect, lines, attribute, false);
}

// An unsupported mode returns before anything is changed. The mode is stored early because
// segment(), used for the clearing below, reads it back to choose between B800h and B000h.
void Video::setMode(uint8_t requested, bool clear) {
  uint8_t newMode = requested & kModeMask;
  if (newMode != video::kModeColourText && newMode != video::kModeGreyText &&
      newMode != video::kModeMonoText)
    return;
  bool mono = newMode == video::kModeMonoText;
  machine_.poke8(kBiosDataSegment, kBdaVideoMode, newMode);
  machine_.poke16(kBiosDataSegment, kBdaVideoColumns, kColumns);
  machine_.poke16(kBiosDataSegment, kBdaPageSize, pageSize());
  machine_.poke16(kBiosDataSegment, kBdaPageOffset, 0);
  machine_.poke8(kBiosDataSegment, kBdaActivePage, 0);
  // Homes all eight cursor slots, even when the row count leaves only four pages.
  for (int page = 0; page < kMaxPages; ++page) setCursor({}, static_cast<uint8_t>(page));
  machine_.poke16(kBiosDataSegment, kBdaCrtcPort, mono ? kCrtcMono : kCrtcColour);
  // This field holds the last row's number, 24 for 25 rows, not the count.
  machine_.poke8(kBiosDataSegment, kBdaVideoRows, static_cast<uint8_t>(rows_ - 1));
  machine_.poke16(kBiosDataSegment, kBdaCharHeight, charHeight());
  if (mono) {
    setCursorShape(kMonoShapeStart, kMonoShapeEnd);
  } else {
    setCursorShape(kColourShapeStart, kColourShapeEnd);
  }
  blink_ = true;
  if (clear && !(requested & kNoClearBit)) {
    beforePageWrite();
    // Clears the whole 32K, so the pages not on display are blanked too.
    uint8_t* p = byteAt(segment(), 0);
    for (size_t i = 0; i < kRegenBytes; i += kBytesPerCell) {
      p[i] = ' ';
      p[i + 1] = kNormalAttribute;
    }
  }
}

// Works on the active page's cursor, which is read once and stored back at the end; BEL returns
// early and leaves it alone. Backspace stops at column 0 and erases nothing.
void Video::teletype(uint8_t ch) {
  Position at = cursor();
  switch (ch) {
    case kBel:
      bell();
      return;
    case kBackspace:
      if (at.column > 0) --at.column;
      break;
    case kCarriageReturn:
      at.column = 0;
      break;
    case kLineFeed:
      ++at.row;
      break;
    default:
      beforePageWrite();
      cellAddress(activePage(), at.row, at.column)[0] = ch;
      if (++at.column == kColumns) {
        at.column = 0;
        ++at.row;
      }
      break;
  }
  // Reached by a line feed on the bottom row or by a wrap past its last column. The attribute is
  // read before the scroll, which blanks that row.
  if (at.row >= rows_) {
    // The new line takes the attribute of the cell the cursor was on.
    uint8_t attribute = cell(rows_ - 1, std::min(at.column, kColumns - 1)).attribute;
    scrollUp({0, 0, rows_ - 1, kColumns - 1}, 1, attribute);
    at.row = rows_ - 1;
  }
  setCursor(at);
}

void Video::bell() {
  if (bell_) bell_();
  if (bellListener_) bellListener_();
}

// Leaves the cursor where it is. With 25 rows and the cursor at row 24, column 70, the first cell
// is 1990, so a CX of 100 is cut to 2000 - 1990 = 10 cells. A cursor beyond the page gives a
// negative count, and nothing is written.
void Video::writeCells(const Regs& regs, bool withAttribute) {
  uint8_t page = regs.bh();
  Position at = cursor(page);
  // The cells follow each other in memory, across rows, up to the page's end.
  int first = at.row * kColumns + at.column;
  int count = std::min<int>(regs.cx, rows_ * kColumns - first);
  beforePageWrite();
  uint8_t* p = cellAddress(page, at.row, at.column);
  for (int i = 0; i < count; ++i, p += kBytesPerCell) {
    p[0] = regs.al();
    if (withAttribute) p[1] = regs.bl();
  }
}

void Video::serviceAttributes(Regs& regs) {
  switch (regs.al()) {
    case video::kAttrSetBorder:
      border_ = regs.bh();
      break;
    case video::kAttrSetAll:
      // The cast keeps the offset within the segment: a table at FFF8h has its border byte at
      // 0008h.
      border_ = machine_.peek8(regs.es, static_cast<uint16_t>(regs.dx + kPaletteTableBorder));
      break;
    case video::kAttrBlink:
      blink_ = regs.bl() != 0;
      break;
    case video::kAttrGetBorder:
      regs.setBh(border_);
      break;
    default:
      break;  // palette registers: the renderer keeps the standard colours
  }
}

void Video::serviceAlternate(Regs& regs) {
  uint8_t which = regs.bl();
  if (which == video::kAltEgaInfo) {
    bool mono = mode() == video::kModeMonoText;
    regs.setBh(mono ? video::kEgaMono : video::kEgaColour);
    regs.setBl(kEgaMemory256k);
    regs.setCh(0);
    regs.setCl(mono ? kEgaSwitchesMono : kEgaSwitchesColour);
    return;
  }
  if (which >= kAltFirstVga && which <= kAltLastVga) {
    // Only remembered here; refreshEnabled() passes it on to whoever draws.
    if (which == video::kAltRefresh) refresh_ = regs.al() == video::kRefreshOn;
    regs.setAl(video::kAltSupported);
  }
}

// AL is tested before the answer overwrites it. Other subfunctions get the same AL and change
// nothing else.
void Video::serviceDisplayCombination(Regs& regs) {
  if (regs.al() == kDccGet) {
    regs.setBl(mode() == video::kModeMonoText ? kDccVgaMono : kDccVgaColour);
    regs.setBh(0);
  }
  regs.setAl(video::kDccSupported);
}

// Results go back in regs; a function or subfunction not handled leaves the registers as they
// came.
void Video::service(Regs& regs) {
  switch (regs.ah()) {
    case video::kSetMode:
      setMode(regs.al());
      break;
    case video::kCursorShape:
      setCursorShape(regs.ch(), regs.cl());
      break;
    case video::kSetCursor:
      setCursor({regs.dh(), regs.dl()}, regs.bh());
      break;
    case video::kGetCursor: {
      Position at = cursor(regs.bh());
      regs.setDh(static_cast<uint8_t>(at.row));
      regs.setDl(static_cast<uint8_t>(at.column));
      regs.cx = cursorShape();
      break;
    }
    case video::kSelectPage:
      if (regs.al() < pageCount()) {
        // Cell addresses follow this field. The poke goes through beforePoke, so a remembered page
        // is copied while the field still names the old page, and the switch then shows up as a
        // change if the two pages differ.
        machine_.poke8(kBiosDataSegment, kBdaActivePage, regs.al());
        machine_.poke16(kBiosDataSegment, kBdaPageOffset, pageOffset(regs.al()));
      }
      break;
    case video::kScrollUp:
    case video::kScrollDown:
      scroll({regs.ch(), regs.cl(), regs.dh(), regs.dl()}, regs.al(), regs.bh(),
             regs.ah() == video::kScrollUp);
      break;
    case video::kReadCell: {
      Position at = cursor(regs.bh());
      const uint8_t* p = cellAddress(regs.bh(), at.row, at.column);
      // Attribute in AH, character in AL: a normal 'A' reads as 0741h.
      regs.ax = static_cast<uint16_t>((p[1] << 8) | p[0]);
      break;
    }
    case video::kWriteCell:
    case video::kWriteChar:
      writeCells(regs, regs.ah() == video::kWriteCell);
      break;
    case video::kBorder:
      // Other BH values select a palette, which is not kept.
      if (regs.bh() == 0) border_ = regs.bl() & kBorderMask;
      break;
    case video::kTeletype:
      teletype(regs.al());
      break;
    case video::kGetMode:
      regs.setAl(mode());
      regs.setAh(kColumns);
      regs.setBh(activePage());
      break;
    case video::kAttributes:
      serviceAttributes(regs);
      break;
    case video::kFont:
      if (regs.al() == kFontInfo) {
        regs.cx = charHeight();
        regs.setDl(static_cast<uint8_t>(rows_ - 1));
      }
      break;
    case video::kAlternate:
      serviceAlternate(regs);
      break;
    case video::kDisplayCombination:
      serviceDisplayCombination(regs);
      break;
    case video::kStateBuffer:
      if (regs.al() == video::kStateGetSize) {
        regs.setAl(video::kStateSupported);
        // 13 blocks of 64 bytes, 832 bytes in all.
        regs.bx = kStateBufferBlocks;
      }
      break;
    default:
      break;
  }
}

// Successive reads from the start give 01h, 08h, 09h and 00h, then repeat, so both bits rise and
// fall within four reads. The counter's wrap from 255 to 0 keeps the cycle, as 256 is a multiple
// of 4.
uint8_t Video::portRead(uint16_t) {
  // The beam is simulated by the reads themselves: each read moves it on,
  // so every wait for a retrace edge ends within a few reads.
  ++statusReads_;
  uint8_t value = 0;
  if (statusReads_ & kHorizontalPhase) value |= kStatusHorizontal;
  if (statusReads_ & kVerticalPhase) value |= kStatusVertical;
  return value;
}

// The status port has nothing to set, so writes to it are dropped.
void Video::portWrite(uint16_t, uint8_t) {}

}  // namespace lx::pc
