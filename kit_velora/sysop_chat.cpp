#include "kit_velora/sysop_chat.h"

#include <algorithm>
#include <string>

#include "core/node_activity.h"
#include "core/str_util.h"
#include "kit_velora/node_status.h"
#include "kit_velora/status_bar.h"
#include "kit_velora/sysop_keys.h"
#include "kit_velora/velora_log.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "records/string_record.h"

namespace lx::velora {

namespace {

// Text a side has typed is shown one character at a time, each with the
// side's colour: no display code can form across the characters, so a
// caller who types one (a clear screen, a hang-up) does not have it carried
// out. The press-a-key byte is not shown at all.
constexpr char kPressKeyByte = '\x01';
void showTyped(Output& out, const ShortStr& colour, const ShortStr& typed) {
  for (size_t i = 1; i <= typed.length(); ++i) {
    if (typed.at(i) != kPressKeyByte) out.writeText(colour + typed.at(i));
  }
}

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFirstPrintable = 32;
constexpr char kSpaceStandIn = '_';
constexpr char kReplacementFile[] = "WORDWRAP.CFG";

enum class Side : uint8_t { Sysop, Caller };

struct ChatLog {
  const char* started;
  const char* ended;
};
constexpr ChatLog kLineChatLog = {"Sysop started linechat.", "Sysop ended linechat."};
constexpr ChatLog kSplitChatLog = {"Sysop started splitchat.", "Sysop ended splitchat."};

// A key the chat takes: printable characters, CR and BS.
bool taken(uint8_t key) {
  return key >= kFirstPrintable || key == kReturn || key == kBackspace;
}

ShortStr withSpaces(const ShortStr& word) {
  ShortStr text = word;
  for (size_t i = 1; i <= text.length(); ++i) {
    if (text.at(i) == kSpaceStandIn) text.set(i, ' ');
  }
  return text;
}

bool endsWithAnyCase(const ShortStr& text, const ShortStr& tail) {
  return text.length() >= tail.length() &&
         upperCase(text.copy(text.length() - tail.length() + 1, tail.length())) == upperCase(tail);
}

// The characters after the line's last space; empty when it has none or
// ends with one.
ShortStr lastWord(const ShortStr& line) {
  size_t space = line.view().rfind(' ');
  if (space == std::string_view::npos) return {};
  return line.copy(space + 2, line.length() - space - 1);
}

void dropLast(ShortStr& line, size_t count) {
  line.setLength(line.length() - std::min(count, line.length()));
}

// The colour prefixes written before each side's text.
class SideColours {
 public:
  explicit SideColours(const KitState& kit)
      : sysop_(wordOf(kit.strings.stringAt(records::string_table::kChatStartText), 1)),
        caller_(wordOf(kit.strings.stringAt(records::string_table::kChatEndText), 1)) {}
  const ShortStr& of(Side side) const { return side == Side::Sysop ? sysop_ : caller_; }

 private:
  ShortStr sysop_;
  ShortStr caller_;
};

// What every chat does first and last: the log, the node list, the page
// pause and the chat statistics of the drop record.
class ChatSession {
 public:
  ChatSession(ChatContext& chat, const ChatLog& log) : chat_(chat), log_(log) {
    KitState& kit = chat_.kit;
    writeLog(kit, log_.started);
    startTime_ = timeHms();
    writeNodeStatus(kit, sysop_chat::kChatNodeStatus, ShortStr());
    kit.online().pauseOn = false;
    kit.drop.setUserWantsSysop(false);
    drawStatusBar(kit);
    // The chat display files exist for the first languages only.
    uint8_t language = kit.drop.languageNumber();
    if (language < sysop_chat::kFirstLanguage || language > sysop_chat::kLastChatLanguage) {
      kit.drop.setU8(records::drop_record::kLanguageNumber, sysop_chat::kFirstLanguage);
    }
  }

  void end() {
    KitState& kit = chat_.kit;
    kit.online().pauseOn = true;
    int64_t length = secondsUntil(startTime_, timeHms());
    int64_t total = static_cast<int64_t>(kit.drop.chatSecondsTotal()) + length;
    kit.drop.setChatSecondsTotal(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    if (length > kit.drop.longestChatSeconds()) {
      kit.drop.setLongestChatSeconds(static_cast<int32_t>(length));
    }
    writeLog(kit, log_.ended);
    drawStatusBar(kit);
  }

  void showFile(const char* name) { chat_.services.showFile(languageFile(chat_.kit, name)); }

  // A local key waits (the call's supervision runs first).
  bool sysopKeyWaiting() { return chat_.input.supervision().supervisionCheck(); }
  bool callerByteWaiting() { return !chat_.kit.localMode() && chat_.kit.port.portCharReady(); }

  // One look at each side: sysopKey() when a local key waits (false ends
  // the chat), callerTyped(byte) for a byte from the caller that the chat
  // takes; an idle wait when neither side had anything. False when the
  // sysop ended the chat.
  template <class SysopKey, class CallerTyped>
  bool lookAtBothSides(SysopKey sysopKey, CallerTyped callerTyped) {
    bool active = false;
    if (sysopKeyWaiting()) {
      active = true;
      if (!sysopKey()) return false;
    }
    if (callerByteWaiting()) {
      active = true;
      uint8_t key = chat_.input.waitRawKey();
      if (taken(key)) callerTyped(key);
    }
    if (!active) pc::machine().idle();
    return true;
  }

  // The side whose colour is in use; a change of side switches it.
  const ShortStr& prefixFor(Side side) {
    side_ = side;
    return colours_.of(side_);
  }
  const ShortStr& prefix() const { return colours_.of(side_); }
  void startWith(Side side) { side_ = side; }

 private:
  ChatContext& chat_;
  const ChatLog& log_;
  ShortStr startTime_;
  SideColours colours_{chat_.kit};
  Side side_ = Side::Sysop;
};

class LineChat {
 public:
  LineChat(ChatContext& chat, uint8_t style) : chat_(chat), session_(chat, kLineChatLog) {
    chat_.kit.drop.setSysopHasChatted(true);
    replacements_ = readReplacements(chat_.kit);
    session_.showFile(style == sysop_chat::kStyleStart1 ? "CHATSTA1" : "CHATSTAR");
    session_.startWith(Side::Sysop);
  }

  void run() {
    while (pass()) {
    }
    session_.showFile("CHATEND");
    session_.end();
  }

 private:
  // One look at each side; false when the sysop ended the chat.
  bool pass() {
    return session_.lookAtBothSides(
        [this] {
          uint8_t key = chat_.input.chatKey();
          bool fromCaller = chat_.kit.online().lastKeySource == KeySource::Caller;
          if (!fromCaller && key == kEsc) return false;
          if (taken(key)) type(fromCaller ? Side::Caller : Side::Sysop, key);
          return true;
        },
        [this](uint8_t key) { type(Side::Caller, key); });
  }

  size_t nextPosition() const { return line_.length() + 1; }

  void type(Side side, uint8_t key) {
    const ShortStr& prefix = session_.prefixFor(side);
    char c = static_cast<char>(key);
    if (nextPosition() > sysop_chat::kLineChatLastColumn && key != kReturn && key != kBackspace &&
        c != ' ') {
      wrap();
    }
    Output& out = chat_.output;
    if (key == kBackspace) {
      if (!line_.empty()) {
        out.eraseLeft(1);
        dropLast(line_, 1);
      }
    } else if (key == kReturn) {
      out.writeLine(ShortStr());
      line_ = ShortStr();
    } else {
      showTyped(out, prefix, ShortStr::ofChar(c));
      line_ += c;
      replace(prefix);
    }
  }

  // The word being typed moves to the next line as a whole; a line with no
  // word to move simply goes on on the next one.
  void wrap() {
    Output& out = chat_.output;
    ShortStr word = lastWord(line_);
    if (word.empty()) {
      out.writeLine(ShortStr());
      line_ = ShortStr();
      return;
    }
    out.eraseLeft(static_cast<uint8_t>(word.length()));
    out.writeLine(ShortStr());
    showTyped(out, ShortStr(), word);
    line_ = word;
  }

  void replace(const ShortStr& prefix) {
    Output& out = chat_.output;
    for (const ChatReplacement& entry : replacements_) {
      if (!endsWithAnyCase(line_, entry.trigger)) continue;
      out.eraseLeft(static_cast<uint8_t>(entry.trigger.length()));
      dropLast(line_, entry.trigger.length());
      if (entry.replacement.length() + nextPosition() <= sysop_chat::kLineChatLastColumn) {
        out.writeText(prefix + entry.replacement);
        line_ += entry.replacement;
      } else {
        out.writeLine(ShortStr());
        out.writeText(prefix + entry.replacement);
        line_ = entry.replacement;
      }
    }
  }

  ChatContext& chat_;
  ChatSession session_;
  std::vector<ChatReplacement> replacements_;
  ShortStr line_;
};

// One side's window of the split chat.
struct SplitWindow {
  SplitWindow(int first, int last) : firstRow(first), lastRow(last), row(first) {}
  int firstRow;
  int lastRow;
  int column = sysop_chat::kSplitFirstColumn;
  int row;
  ShortStr previous;
  ShortStr current;
};

class SplitChat {
 public:
  explicit SplitChat(ChatContext& chat) : chat_(chat), session_(chat, kSplitChatLog) {
    showFrame();
    writeName(sysop_.lastRow + 1, chat_.kit.nodeConfig.sysopName(), NameCodes::Expanded);
    // Callers choose their names: no code in one acts or colours.
    writeName(caller_.lastRow + 1, chat_.kit.drop.userName(), NameCodes::AsText);
    session_.startWith(Side::Caller);
  }

  void run() {
    while (pass()) {
    }
    chat_.output.writeLine("@CLS@");
    session_.end();
  }

 private:
  static constexpr int kSysopFirstRow = 2;
  static constexpr int kSysopLastRow = 10;
  static constexpr int kCallerFirstRow = 12;
  static constexpr int kCallerLastRow = 21;

  void showFrame() { session_.showFile("SPLIT"); }

  enum class NameCodes : uint8_t { Expanded, AsText };
  void writeName(int row, const ShortStr& name, NameCodes codes) {
    chat_.output.gotoXY(sysop_chat::kSplitNameColumn, static_cast<int16_t>(row));
    const ShortStr shown = padText(name, sysop_chat::kSplitNameWidth, Pad::Yes);
    if (codes == NameCodes::AsText) {
      showTyped(chat_.output, ShortStr(), shown);
    } else {
      chat_.output.writeText(shown);
    }
  }

  bool pass() {
    return session_.lookAtBothSides([this] { return sysopKey(); },
                                    [this](uint8_t key) { type(Side::Caller, key); });
  }

  // The sysop's key, straight from the keyboard: the usual sysop keys do
  // not act here. False when it ends the chat.
  bool sysopKey() {
    uint8_t key = pc::crt::readKey();
    if (key == kEsc) return false;
    if (key != pc::crt::kExtendedKeyLead) {
      if (taken(key)) type(Side::Sysop, key);
      return true;
    }
    switch (pc::crt::readKey()) {
      case keys::kScanF1:
        return false;
      case keys::kScanAltV:
        chat_.services.localFileView();
        showFrame();
        break;
      case keys::kScanAltR:
        showFrame();
        break;
      case keys::kScanAltQ:
        // The sysop key's own capture toggle, which also redraws the bar.
        SysopKeys(chat_.kit, chat_.output, chat_.local, chat_.input.supervision(), chat_.services)
            .act(keys::kScanAltQ, KeyReader::Normal);
        break;
      default:
        break;
    }
    return true;
  }

  SplitWindow& windowOf(Side side) { return side == Side::Sysop ? sysop_ : caller_; }
  SplitWindow& otherThan(Side side) { return side == Side::Sysop ? caller_ : sysop_; }

  void moveTo(int column, int row) {
    chat_.output.gotoXY(static_cast<int16_t>(column), static_cast<int16_t>(row));
  }

  void type(Side side, uint8_t key) {
    const ShortStr& prefix = session_.prefixFor(side);
    SplitWindow& w = windowOf(side);
    char c = static_cast<char>(key);
    Output& out = chat_.output;
    if (key == kBackspace) {
      if (w.column > sysop_chat::kSplitFirstColumn) {
        moveTo(w.column, w.row);
        out.eraseLeft(1);
        --w.column;
        dropLast(w.current, 1);
      }
      return;
    }
    if (key == kReturn) {
      nextRow(w);
      moveTo(w.column, w.row);
      w.previous = w.current;
      w.current = ShortStr();
      const SplitWindow& other = otherThan(side);
      moveTo(other.column, other.row);
      return;
    }
    if (w.column > sysop_chat::kSplitLastColumn && c != ' ') wrap(w, prefix);
    moveTo(w.column, w.row);
    ++w.column;
    if (w.current.length() < sysop_chat::kSplitLineCapacity) w.current += c;
    showTyped(out, prefix, ShortStr::ofChar(c));
  }

  // The word being typed moves to the window's next row as a whole.
  void wrap(SplitWindow& w, const ShortStr& prefix) {
    Output& out = chat_.output;
    ShortStr word;
    if (!wordOf(w.current, 2).empty() && w.current.last() != ' ') {
      word = lastWord(w.current);
      moveTo(w.column, w.row);
      out.eraseLeft(static_cast<uint8_t>(word.length()));
      dropLast(w.current, word.length());
    }
    nextRow(w);
    w.previous = w.current;
    w.current = word;
    if (!word.empty()) {
      moveTo(w.column, w.row);
      showTyped(out, prefix, word);
      w.column += static_cast<int>(word.length());
    }
  }

  // Column 2 of the next row; past the window's last row the window is
  // blanked and starts again with its last two lines at the top.
  void nextRow(SplitWindow& w) {
    w.column = sysop_chat::kSplitFirstColumn;
    if (++w.row <= w.lastRow) return;
    Output& out = chat_.output;
    const ShortStr blank = ShortStr::repeated(' ', sysop_chat::kSplitBlankWidth);
    for (int row = w.firstRow; row <= w.lastRow; ++row) {
      moveTo(sysop_chat::kSplitFirstColumn, row);
      out.writeText(blank);
    }
    moveTo(sysop_chat::kSplitFirstColumn, w.firstRow);
    showTyped(out, session_.prefix(), w.previous);
    moveTo(sysop_chat::kSplitFirstColumn, w.firstRow + 1);
    showTyped(out, session_.prefix(), w.current);
    w.row = w.firstRow + 2;
  }

  ChatContext& chat_;
  ChatSession session_;
  SplitWindow sysop_{kSysopFirstRow, kSysopLastRow};
  SplitWindow caller_{kCallerFirstRow, kCallerLastRow};
};

}  // namespace

ChatReplacement replacementOf(const ShortStr& line) {
  ShortStr entry = padText(line, sysop_chat::kReplacementWidth, Pad::Yes);
  return {withSpaces(wordOf(entry, 1)), withSpaces(wordOf(entry, 2))};
}

std::vector<ChatReplacement> readReplacements(const KitState& kit) {
  std::vector<ChatReplacement> table;
  pc::dos::TextFile file;
  if (file.openRead(hostPath(kit.nodeConfig.systemDirectory(), kReplacementFile)) != pc::dos::kOk) {
    return table;
  }
  std::string line;
  for (size_t n = 0; n < sysop_chat::kMaxReplacements &&
                     file.readLine(line, ShortStr::kMaxLength) == pc::dos::kOk;
       ++n) {
    ShortStr counted = padText(ShortStr(line), sysop_chat::kReplacementWidth, Pad::No);
    if (counted.view().find_first_not_of(' ') == std::string_view::npos) continue;
    table.push_back(replacementOf(ShortStr(line)));
  }
  file.close();
  return table;
}

void lineChat(ChatContext& chat, uint8_t style) {
  NodeActivity::Scope chatting(nodeActivity(), DoorActivity::Chat);
  LineChat(chat, style).run();
}

void splitChat(ChatContext& chat) {
  NodeActivity::Scope chatting(nodeActivity(), DoorActivity::Chat);
  SplitChat(chat).run();
}

}  // namespace lx::velora
