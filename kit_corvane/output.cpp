#include "kit_corvane/output.h"

#include <algorithm>
#include <string_view>

#include "kit_corvane/coded_text.h"
#include "kit_corvane/colour_codes.h"
#include "kit_corvane/input.h"
#include "kit_corvane/serial/port_layer.h"
#include "kit_corvane/serial/serial_state.h"
#include "platform/screen/crt.h"

namespace lx::corvane {

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kClearSequence = "\x1b[2J";

// Where in a text the next byte lies that moves the cursor other than on
// (a line end or a backspace), so that the pieces read from it in order are
// each known to hold none with no search of their own: the text is searched
// again only once the pieces have passed the last such byte found.
class LineControls {
 public:
  explicit LineControls(std::string_view text) : text_(text) {}
  // Whether characters [from, to) of the text hold none.
  bool noneIn(size_t from, size_t to) {
    if (!searched_ || next_ < from) {
      next_ = text_.size();
      for (const uint8_t c : {kCarriageReturn, kLineFeed, kBackspace}) {
        next_ = std::min(next_, text_.find(static_cast<char>(c), from));
      }
      searched_ = true;
    }
    return next_ >= to;
  }

 private:
  std::string_view text_;
  bool searched_ = false;
  size_t next_ = 0;
};

// The attribute after a colour code's local change.
uint8_t attributeAfter(uint8_t attribute, const StretchStep& step) {
  if (step.background != StretchStep::kUnchanged) {
    attribute = withBackground(attribute, step.background);
  }
  if (step.foreground != StretchStep::kUnchanged) {
    attribute = withForeground(attribute, step.foreground);
  }
  return attribute;
}

}  // namespace

void Output::sendByte(uint8_t c) {
  if (comTxFree(kit_.port) == 0) comWaitDrained(kit_.port, kDrainWaitTicks);
  comDriver().comWrite(kit_.port, c);
}

void Output::sendChar(uint8_t c) {
  if (c == kBackspace) {
    // The caller's terminal only moves back; the space erases.
    sendByte(kBackspace);
    sendByte(kSpace);
    sendByte(kBackspace);
  } else {
    sendByte(c);
  }
}

void Output::sendRemote(const ShortStr& text) {
  sendRemoteBytes(text.view());
}

void Output::sendRemoteBytes(std::string_view text) {
  if (!kit_.localMode() && kit_.port) {
    std::string_view rest = text;
    while (!rest.empty()) {
      // A run the driver sends in one step goes as the bytes one by one
      // would; the byte after it takes the ordinary way.
      size_t sent =
          comWriteRun(kit_.port, rest.substr(0, rest.find(static_cast<char>(kBackspace))));
      if (sent == 0) {
        sendChar(static_cast<uint8_t>(rest.front()));
        sent = 1;
      }
      rest.remove_prefix(sent);
    }
  }
  if (kit_.captureOn()) kit_.capture.write(ShortStr(text));
}

void Output::showLocally(uint8_t c) {
  const uint8_t attribute = pc::crt::textAttr();
  if (c == kLineFeed) return;
  if (c == kCarriageReturn) {
    ++kit_.cursorRow;
    kit_.cursorCol = 1;
  } else if (c == kBackspace) {
    // In column 1 there is nothing to take back on this row.
    if (kit_.cursorCol > 1) {
      --kit_.cursorCol;
      screen_.fastWrite(kit_.cursorRow, kit_.cursorCol, " ", attribute);
    }
  } else {
    const char ch = static_cast<char>(c);
    screen_.fastWrite(kit_.cursorRow, kit_.cursorCol, std::string_view(&ch, 1), attribute);
    ++kit_.cursorCol;
  }
  if (kit_.cursorCol > kScreenColumns) {
    kit_.cursorCol = 1;
    ++kit_.cursorRow;
  }
  if (kit_.cursorRow > kit_.bottomRow) {
    biosScrollUp(kit_.windowTop(), 1, kit_.bottomRow, kScreenColumns, attribute);
    kit_.cursorRow = kit_.bottomRow;
    kit_.cursorCol = 1;
  }
}

void Output::emitText(const ShortStr& text) {
  sendRemote(text);
  showText(text.view());
}

void Output::showText(std::string_view text) {
  for (size_t i = 0; i < text.size();) i += showRunLocally(text.substr(i));
}

// Plain characters up to the end of the cursor's row go in one write, as
// showLocally would put them one by one; anything else goes through it.
size_t Output::showRunLocally(std::string_view text) {
  auto plain = [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b != kLineFeed && b != kCarriageReturn && b != kBackspace;
  };
  const auto room = static_cast<size_t>(std::max(kScreenColumns - kit_.cursorCol, 0));
  size_t run = 0;
  while (run < text.size() && run < room && plain(text[run])) ++run;
  if (run < 2 || kit_.cursorRow > kit_.bottomRow) {
    showLocally(static_cast<uint8_t>(text[0]));
    return 1;
  }
  // The run stops short of the row's last column, so no wrap or scroll falls inside it.
  screen_.fastWrite(kit_.cursorRow, kit_.cursorCol, text.substr(0, run), pc::crt::textAttr());
  kit_.cursorCol += static_cast<int>(run);
  return run;
}

void Output::addColourCode(OutputStretch& stretch, char background, char foreground) {
  if (stretch.empty()) stretch.restart(kit_.currentBg, kit_.cursorCol);
  const ColourChange& change = colourCodes_.translate(background, foreground, stretch.currentBg());
  if (!stretch.hasRoom(change.remote.size())) writeStretch(stretch);
  stretch.addColour(change);
}

// A text with a backspace goes on its own: the caller gets each backspace
// the ordinary way, as three bytes. A text that may wrap, scroll or wait for
// the retrace ends its stretch, since what it does locally may reach a port
// or a service point, and the caller's bytes after it must not go before.
// `plain`: the text holds no line end and no backspace.
void Output::addCodedText(OutputStretch& stretch, std::string_view text, bool plain) {
  if (!plain && text.find(static_cast<char>(kBackspace)) != std::string_view::npos) {
    writeStretch(stretch);
    kit_.visibleCount += text.size();
    emitText(ShortStr(text));
    return;
  }
  if (stretch.empty()) stretch.restart(kit_.currentBg, kit_.cursorCol);
  if (!stretch.hasRoom(text.size())) writeStretch(stretch);
  const bool inRow = plain && staysInRow(stretch, text);
  stretch.addText(text, inRow);
  if (!inRow) writeStretch(stretch);
}

// Whether a plain text, shown after the stretch, stays on the cursor's row
// in one pass that touches nothing but video memory.
bool Output::staysInRow(const OutputStretch& stretch, std::string_view text) const {
  return !screen_.cgaSnow() && kit_.cursorRow <= kit_.bottomRow &&
         stretch.column() + static_cast<int>(text.size()) <= kScreenColumns;
}

// The stretch's bytes go to the driver as one run when nothing asks for them
// piece by piece (a capture file takes each piece's copy as it is sent). The
// run goes as the pieces' runs one after the other would, and what the
// pieces do locally before the last touches neither a port nor a service
// point, so it may follow the run. Where the run stops, the rest of the
// pieces go as before: the bytes the ordinary way, each piece's local part
// after its bytes.
void Output::writeStretch(OutputStretch& stretch) {
  if (stretch.empty()) return;
  const std::string_view bytes = stretch.bytes();
  const bool oneRun = !kit_.localMode() && kit_.port && !kit_.captureOn();
  const size_t inRun = oneRun ? comWriteRun(kit_.port, bytes) : 0;
  // Only the stretch's colour codes change the attribute until its end.
  uint8_t attribute = pc::crt::textAttr();
  for (const StretchStep& step : stretch.steps()) {
    const size_t from = std::max<size_t>(step.begin, inRun);
    if (from < step.end) sendRemoteBytes(bytes.substr(from, step.end - from));
    const std::string_view text = stretch.bytesOf(step);
    if (step.kind == StretchStep::Kind::Colour) {
      attribute = attributeAfter(attribute, step);
      pc::crt::setTextAttr(attribute);
      kit_.currentBg = step.currentBg;
      continue;
    }
    kit_.visibleCount += text.size();
    if (step.inRow) {
      screen_.fastWrite(kit_.cursorRow, kit_.cursorCol, text, attribute);
      kit_.cursorCol += static_cast<int>(text.size());
    } else {
      showText(text);
    }
  }
  stretch.restart(kit_.currentBg, kit_.cursorCol);
}

void Output::clearLocalWindow() {
  pc::crt::clrScr();
  kit_.cursorCol = 1;
  kit_.cursorRow = kit_.windowTop();
}

void Output::clearScreen() {
  clearLocalWindow();
  sendRemote(kClearSequence);
}

void Output::writeText(const ShortStr& text) {
  writeCoded(text, CodeSet::All);
}

void Output::writeListText(const ShortStr& text) {
  writeCoded(text, CodeSet::ColoursOnly);
}

void Output::writeListLine(const ShortStr& text) {
  writeCoded(text + kLineEnd, CodeSet::ColoursOnly);
}

void Output::writeCoded(const ShortStr& text, CodeSet codes) {
  biosHideCursor();
  kit_.visibleCount = 0;
  // The pieces are read as they are carried out, from a copy: what they
  // do (a pause prompt) cannot change the text still to come.
  const ShortStr coded = text;
  CodedPieces pieces(coded, codes);
  LineControls controls(coded.view());
  OutputStretch stretch;
  size_t pieceStart = 0;
  for (CodedPiece piece; pieces.next(piece); pieceStart = pieces.consumed()) {
    switch (piece.kind) {
      case CodedPiece::Kind::Colour:
        if (kit_.ansiMode()) addColourCode(stretch, piece.background, piece.foreground);
        break;
      case CodedPiece::Kind::ClearScreen:
        writeStretch(stretch);
        clearScreen();
        break;
      case CodedPiece::Kind::Pause:
        writeStretch(stretch);
        biosNormalCursor();
        input_.pausePrompt();
        biosHideCursor();
        break;
      case CodedPiece::Kind::Text:
        addCodedText(stretch, piece.text.view(), controls.noneIn(pieceStart, pieces.consumed()));
        break;
    }
  }
  writeStretch(stretch);
  biosSetCursor(kit_.cursorRow, kit_.cursorCol);
  biosNormalCursor();
}

void Output::writeLine(const ShortStr& text) {
  writeText(text + kLineEnd);
}

void Output::takeConsoleCursor() {
  kit_.cursorCol = pc::crt::whereX();
  kit_.cursorRow = pc::crt::whereY() + kit_.windowTop() - 1;
}

void Output::writeRaw(const ShortStr& text) {
  sendRemote(text);
  for (char c : text.view()) ansiLocalPut(static_cast<uint8_t>(c));
  takeConsoleCursor();
}

void Output::writeRawLine(const ShortStr& text) {
  writeRaw(text + kLineEnd);
}

void Output::ansiLocalPut(uint8_t c) {
  ansi_.put(c, console_);
}

void Output::ConsoleTarget::put(uint8_t c) {
  const char ch = static_cast<char>(c);
  pc::crt::write(std::string_view(&ch, 1));
}

void Output::ConsoleTarget::clearToEndOfLine() {
  pc::crt::clrEol();
}

int Output::ConsoleTarget::column() {
  return pc::crt::whereX();
}

int Output::ConsoleTarget::row() {
  return pc::crt::whereY();
}

void Output::ConsoleTarget::moveTo(int column, int row) {
  pc::crt::gotoXY(column, row);
}

int Output::ConsoleTarget::windowRows() {
  return pc::crt::windowBottom() - pc::crt::windowTop() + 1;
}

uint8_t Output::ConsoleTarget::attribute() {
  return pc::crt::textAttr();
}

void Output::ConsoleTarget::setAttribute(uint8_t attribute) {
  pc::crt::setTextAttr(attribute);
}

bool Output::ConsoleTarget::monochrome() {
  return output_.kit_.nodeConfig.monochromeScreen();
}

}  // namespace lx::corvane
