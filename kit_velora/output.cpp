/*
 * Sends text to the local screen, the capture file and, unless the call is local, the caller's
 * port. Coded text is expanded first with the class itself as code host, so a code can call back
 * into cursor moves, delays or prompts before any of its own text is shown. Counted lines share a
 * line count in the online state, which decides when the more prompt stops the page. Raw writes
 * skip the expansion and never prompt.
 */
#include "kit_velora/output.h"

#include "core/node_activity.h"
#include "core/str_util.h"
#include "kit_velora/code_values.h"
#include "platform/screen/crt.h"
#include "records/string_record.h"

namespace lx::velora {

namespace {
constexpr char kEsc = '\x1B';
}  // namespace

void Output::writeText(const ShortStr& text) {
  writeExpanded(text, LineEnd::No, Expansion::Live);
}

void Output::writeLine(const ShortStr& text) {
  writeCountedLine(text, Expansion::Live);
}

void Output::writeListText(const ShortStr& text) {
  writeExpanded(text, LineEnd::No, Expansion::ListText);
}

void Output::writeListLine(const ShortStr& text) {
  writeCountedLine(text, Expansion::ListText);
}

void Output::writeCountedLine(const ShortStr& text, Expansion expansion) {
  writeExpanded(text, LineEnd::Yes, expansion);
  OnlineState& online = kit_.online();
  // A key the lister read at its prompt from the local keyboard answered
  // the page as much as one the kit read: the count starts again.
  if (keyReads_.keyReadSince()) online.lineCount = 1;
  if (online.lineCount < UINT8_MAX) ++online.lineCount;
  // With 24 caller lines, a count starting at 1 reaches 24 after 23 lines, which leaves a row for
  // the prompt. The prompt itself goes through writeText and is not counted.
  if (online.lineCount >= kit_.callerLines() && online.pauseOn) {
    online.lineCount = 1;
    morePrompt();
  }
}

void Output::writeExpanded(const ShortStr& text, LineEnd end, Expansion expansion) {
  OutputBlocks live = expandCodes(text, expansion, *this);
  for (const ShortStr& block : live.block) {
    local_.ansiLocalPutChars(block.view());
  }
  if (end == LineEnd::Yes) {
    local_.ansiLocalLineEnd();
  }
  // The capture gets its own expansion of the text; a second Live pass would let the codes act
  // twice.
  writeCapture(text, end, expansion == Expansion::Live ? Expansion::Capture : expansion);
  if (kit_.localMode()) return;
  // The line end goes with the last block that holds text, so that a line
  // can go out as one run; the bytes and their order are those of the
  // blocks and then the line end.
  size_t last = 0;
  // With text in blocks 0 and 1, block 0 goes out alone and block 1 carries the line end. If all
  // are empty, last stays 0 and a bare line end is still sent.
  for (size_t b = 1; b < OutputBlocks::kCount; ++b) {
    if (!live.block[b].empty()) last = b;
  }
  for (size_t b = 0; b < last; ++b) {
    if (!live.block[b].empty()) kit_.port.portSend(live.block[b]);
  }
  if (end == LineEnd::Yes) {
    kit_.port.portSendLine(live.block[last]);
  } else {
    kit_.port.portSend(live.block[last]);
  }
}

void Output::writeCapture(const ShortStr& text, LineEnd end, Expansion expansion) {
  if (!kit_.drop.captureOn() || !kit_.capture.isOpen()) return;
  OutputBlocks copy = expandCodes(stripColourCodes(text), expansion, *this);
  if (end == LineEnd::No) {
    for (const ShortStr& block : copy.block) kit_.capture.write(block);
    return;
  }
  kit_.capture.writeLine(copy.block[0]);
  for (size_t b = 1; b < OutputBlocks::kCount; ++b) {
    if (!copy.block[b].empty()) kit_.capture.writeLine(copy.block[b]);
  }
}

void Output::writeRaw(const ShortStr& text) {
  if (kit_.drop.captureOn()) kit_.capture.write(text);
  local_.writeDirect(text);
  if (!kit_.localMode()) kit_.port.portSend(text);
}

void Output::writeRawLine(const ShortStr& text) {
  if (kit_.drop.captureOn()) kit_.capture.writeLine(text);
  local_.writeDirect(text);
  local_.newLine();
  if (!kit_.localMode()) kit_.port.portSendLine(text);
  OnlineState& online = kit_.online();
  if (online.lineCount < UINT8_MAX) ++online.lineCount;
}

// ESC "[" n and the letter, through the expanding path as the host sends it.
void Output::sendMove(int16_t n, char letter) {
  ShortStr seq = ShortStr::ofChar(kEsc) + "[" + intToText(n, 0) + letter;
  writeText(seq);
}

void Output::cursorUp(int16_t n) {
  if (n <= 0) return;
  if (n < kLongestMove) {
    sendMove(n, 'A');
    OnlineState& online = kit_.online();
    if (online.lineCount > 0) --online.lineCount;
    return;
  }
  // A move of 30 goes out as 25 and then 5.
  sendMove(kLongestMove, 'A');
  cursorUp(static_cast<int16_t>(n - kLongestMove));
}

void Output::cursorDown(int16_t n) {
  if (n <= 0) return;
  if (n >= kLongestMove) {
    sendMove(kLongestMove, 'B');
    n = static_cast<int16_t>(n - kLongestMove);
  }
  // A move of exactly 25 leaves 0 here, which must not be sent.
  if (n != 0) sendMove(n, 'B');
}

// A count of 0 would move a terminal by one; it sends nothing instead.
void Output::cursorRight(int16_t n) {
  if (n > 0) sendMove(n, 'C');
}
void Output::cursorLeft(int16_t n) {
  if (n > 0) sendMove(n, 'D');
}

void Output::gotoXY(int16_t column, int16_t row) {
  ShortStr seq =
      ShortStr::ofChar(kEsc) + "[" + intToText(row, 0) + ";" + intToText(column, 0) + "H";
  writeText(seq);
}

// Works without knowing the prompt's real length: from column 30 with n at 78, the first move
// stops at the left margin, the blanks run up to column 79 and the second move returns to column
// 1.
void Output::eraseLeft(uint8_t n) {
  cursorLeft(n);
  writeRaw(ShortStr::repeated(' ', n));
  cursorLeft(n);
}

void Output::pressKeyPrompt() {
  NodeActivity::Scope waiting(nodeActivity(), DoorActivity::KitPrompt);
  writeText(kit_.strings.stringAt(records::string_table::kPressAKeyText) + " ");
  keys_.getKeyHandled();
  eraseLeft(kPromptWidth);
}

void Output::morePrompt() {
  NodeActivity::Scope waiting(nodeActivity(), DoorActivity::KitPrompt);
  writeText(kit_.strings.stringAt(records::string_table::kMorePromptText) + " ");
  ShortStr answer = upperCase(keys_.readChars(2));
  eraseLeft(kPromptWidth);
  // "NS" turns the page pause off and lets the listing run on. "N" only raises a flag that the
  // code producing the list has to test; other answers just continue.
  if (answer == "NS") {
    kit_.online().pauseOn = false;
  } else if (answer == "N") {
    kit_.online().listingAborted = true;
  }
}

ShortStr Output::wordValue(WordCode code) {
  return codeValue(kit_, code);
}

// Texts are numbered from 1; 0 or a number past the end gives an empty text.
ShortStr Output::mciText(uint8_t n) {
  return n >= 1 && n <= kit_.mciTexts.size() ? kit_.mciTexts[n - 1] : ShortStr();
}

void Output::hangUp() {
  kit_.port.portHangUp();
}

void Output::delayMs(uint32_t ms) {
  pc::crt::delay(ms);
}

// Starting from 0 rather than 1, the next page holds one line more than a page after the more
// prompt.
void Output::setPause(bool on) {
  kit_.online().pauseOn = on;
  kit_.online().lineCount = 0;
}

void Output::setLineCount(uint8_t count) {
  kit_.online().lineCount = count;
}

}  // namespace lx::velora
