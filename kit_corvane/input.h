// Host kit B's input and supervision: pollKey with the caller's cursor
// sequences and the sysop's keys, the checks that end the visit (carrier,
// time, inactivity), the two-minute warning, line input, the pause prompt
// and the sysop chat. Every wait is a loop around pollKey, so a caller
// waiting anywhere is supervised the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/door_io.h"
#include "core/short_str.h"
#include "kit_corvane/kit_state.h"
#include "platform/screen/key_read_watch.h"

namespace lx::corvane {

class Output;
class StatusLine;

class Input {
 public:
  static constexpr int32_t kInactivitySeconds = 300;
  static constexpr int32_t kWarningSeconds = 120;
  // How long pollKey waits for each of the two bytes after a caller's ESC
  // (half a second): a terminal sends a cursor sequence at once, and a lone
  // ESC must not stop the door.
  static constexpr int32_t kEscapeWaitTicks = 9;
  static constexpr int16_t kSysopTimeStepSeconds = 300;

  Input(KitState& kit, Output& output, StatusLine& status)
      : kit_(kit), output_(output), status_(status) {}

  PolledKey pollKey();
  ShortStr readLine(uint8_t maxLength);
  // One key applied to a line being typed, echoed on both screens.
  void editLineKey(ShortStr& line, uint8_t key, uint8_t maxLength);
  // Removes n characters before the cursor on both screens.
  void eraseChars(size_t n);
  void pausePrompt();
  // Runs the chat when chatActive is set, else announces its end.
  void sysopChat();
  void addSeconds(int16_t n);

 private:
  [[noreturn]] void endVisit();
  void checkCarrier();
  void checkTimeUsedUp();
  uint8_t callerKey(ArrowKey& arrow);
  std::optional<uint8_t> awaitCallerByte();
  uint8_t localKey(ArrowKey& arrow);
  void sysopKey(uint8_t scan, ArrowKey& arrow);
  void sendMacro(size_t number);
  void toggleFlag(size_t offset);
  void toggleOutputMode();
  void toggleCapture();
  void toggleStatusLine();
  void redrawFlags();
  void supervise();

  // Everything the visit's checks look at: the tick count and the marks it
  // is measured from. Checks that find it as the last ones left it would
  // find what they found, and do nothing.
  struct Supervised {
    int64_t ticks = kNotSupervised;
    int32_t secondsLeftInRecord = 0;
    VisitMarks marks;
    bool operator==(const Supervised&) const = default;
  };
  static constexpr int64_t kNotSupervised = -1;  // no tick count is negative
  Supervised supervisedAt(int64_t ticks) const;

  void chatLoop();
  void changeSpeaker(KeySource& lastSpeaker);
  void chatKey(ShortStr& line, uint8_t key);
  bool chatWrap(ShortStr& line);

  KitState& kit_;
  Output& output_;
  StatusLine& status_;
  // Keys the lister core reads from the local keyboard itself never come
  // through pollKey; they count as the sysop's activity all the same.
  pc::KeyReadWatch keyReads_;
  Supervised supervised_;
};

// What the chat's word wrap does with a line that just got a character.
struct ChatWrapPlan {
  bool wrapped = false;   // the caller writes CR LF and the new line
  size_t eraseCount = 0;  // characters to erase first (the partial word and its space)
  ShortStr line;          // the line afterwards
};
ChatWrapPlan planChatWrap(const ShortStr& line);

}  // namespace lx::corvane
