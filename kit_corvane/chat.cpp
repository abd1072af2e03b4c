// The sysop's line chat (Input's chat loop) and its word wrap.
#include "core/node_activity.h"
#include "core/str_util.h"
#include "kit_corvane/input.h"
#include "kit_corvane/output.h"
#include "kit_corvane/status_line.h"
#include "platform/machine.h"

namespace lx::corvane {

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kCtrlX = 0x18;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kSpace = 0x20;
constexpr size_t kWrapLength = 80;  // a line of this many characters wraps
constexpr size_t kLastColumn = 79;  // the erase of a wrapped word stops here
constexpr size_t kTabStop = 8;
constexpr const char* kEraseOne = "\b \b";
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kSysopColour = "@X02";
constexpr const char* kCallerColour = "@X05";
constexpr const char* kChatStart = "\r\n\nThis is Sysop, How can I help you?\r\n";
constexpr const char* kChatEnd = "\r\n\nEnding Chat.\r\n";
constexpr const char* kChatEndTyped = "\r\n\n@X07Ending Chat.\r\n";
constexpr const char* kExitWord = "EXIT";

}  // namespace

// Decides where a line that has reached 80 characters breaks. The newest character is in the line
// but not yet on the screen: with 80 characters and the last space at 75, positions 75 to 79 are
// erased (5) and the 5 characters from 76 on open the next line.
ChatWrapPlan planChatWrap(const ShortStr& line) {
  if (line.length() < kWrapLength) return {false, 0, line};
  const size_t lastSpace = line.view().rfind(' ');
  // There is no word to move: the line starts afresh, and chatKey still echoes the character.
  if (line.last() == ' ' || lastSpace == std::string_view::npos) return {false, 0, ShortStr()};
  const size_t p = lastSpace + 1;  // 1-based
  // A tab can fill the line to 80, so that the next letter is the 81st and the last space is at
  // 80; nothing is erased then.
  const size_t erase = p <= kLastColumn ? kLastColumn - p + 1 : 0;
  return {true, erase, line.copy(p + 1, line.length() - p)};
}

bool Input::chatWrap(ShortStr& line) {
  const ChatWrapPlan plan = planChatWrap(line);
  for (size_t i = 0; i < plan.eraseCount; ++i) output_.writeRaw(kEraseOne);
  line = plan.line;
  return plan.wrapped;
}

void Input::changeSpeaker(KeySource& lastSpeaker) {
  if (kit_.keySource == lastSpeaker) return;
  lastSpeaker = kit_.keySource;
  if (kit_.ansiMode()) {
    output_.writeText(lastSpeaker == KeySource::LocalKeyboard ? kSysopColour : kCallerColour);
  }
}

// Key 0, which chatLoop takes as no key, matches no branch and changes nothing.
void Input::chatKey(ShortStr& line, uint8_t key) {
  if (key == kBackspace) {
    eraseChars(1);
    if (!line.empty()) line.setLength(line.length() - 1);
  } else if (key == kTab) {
    if (line.length() >= kLastColumn) return;
    // From length 10 this writes 6 blanks, up to 16.
    for (size_t n = kTabStop - line.length() % kTabStop; n > 0; --n) {
      output_.writeRaw(" ");
      line += ' ';
    }
  } else if (key == kCarriageReturn) {
    output_.writeRawLine(ShortStr());
    if (upperCase(line) == kExitWord) {
      kit_.chatActive = false;
      output_.writeText(kChatEndTyped);
    }
    line = ShortStr();
  } else if (key >= kSpace) {
    const char c = static_cast<char>(key);
    line += c;
    // The echo comes after chatWrap, as a wrapped line already ends with the new character.
    output_.writeRaw(chatWrap(line) ? kLineEnd + line : ShortStr::ofChar(c));
  } else if (key == kCtrlX) {
    eraseChars(line.length());
    line = ShortStr();
  }
}

void Input::chatLoop() {
  NodeActivity::Scope chatting(nodeActivity(), DoorActivity::Chat);
  // Matches the sysop colour sent below, so a first key from the local keyboard does not send it
  // again.
  KeySource lastSpeaker = KeySource::LocalKeyboard;
  if (kit_.ansiMode()) output_.writeText(kSysopColour);
  ShortStr line;
  while (kit_.chatActive) {
    // A chat never ends for inactivity.
    kit_.marks.lastKeyTicks = kit_.ticks.now();
    const PolledKey polled = pollKey();
    changeSpeaker(lastSpeaker);
    chatKey(line, polled.key);
    // Idles only when no key came, so that waiting keys are handled without a pause.
    if (polled.key == 0) pc::machine().idle();
  }
}

// Serves both ends of a chat: called with chatActive off it just announces the end, otherwise it
// blocks until chatLoop sees the flag cleared.
void Input::sysopChat() {
  if (!kit_.chatActive) {
    output_.writeText(kChatEnd);
    return;
  }
  output_.writeText(kChatStart);
  kit_.drop.setSysopHasChatted(true);
  kit_.drop.setUserWantsSysop(false);
  if (!kit_.drop.userName().empty() && kit_.statusShown()) status_.drawStatus(StatusPart::All);
  chatLoop();
}

}  // namespace lx::corvane
