// The sysop's function and Alt keys at the local keyboard: they act on the
// call (chat, hang-up, exit, time, capture, status bar, macros) and never
// reach the program that asked for a key.
#pragma once
#include <cstdint>

#include "core/door_io.h"
#include "kit_velora/kit_services.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "kit_velora/online_supervision.h"
#include "kit_velora/output.h"

namespace lx::velora {

// Scan codes of the keys the kit acts on.
namespace scan {
constexpr uint8_t kAltQ = 16;
constexpr uint8_t kAltI = 23;
constexpr uint8_t kAltA = 30;
constexpr uint8_t kAltS = 31;
constexpr uint8_t kAltF = 33;
constexpr uint8_t kAltG = 34;
constexpr uint8_t kAltH = 35;
constexpr uint8_t kAltX = 45;
constexpr uint8_t kAltC = 46;
constexpr uint8_t kAltV = 47;
constexpr uint8_t kAltM = 50;
constexpr uint8_t kF1 = 59;
constexpr uint8_t kF2 = 60;
constexpr uint8_t kF3 = 61;
constexpr uint8_t kF7 = 65;
constexpr uint8_t kF10 = 68;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
// Shift-F1..F10 then Ctrl-F1..F10: the twenty macros.
constexpr uint8_t kFirstMacro = 84;
constexpr uint8_t kLastMacro = 103;
// Alt-1..Alt-9, Alt-0: status pages 1..10.
constexpr uint8_t kAlt1 = 120;
constexpr uint8_t kAlt0 = 129;
}  // namespace scan

namespace sysop_keys {
constexpr int32_t kTimeStepSeconds = 300;
constexpr uint8_t kReturnKey = 0x0D;
constexpr uint8_t kEscKey = 0x1B;
// Alt-I shows pages 17.. for this many presses, then page 1.
constexpr uint8_t kStatusCycleLength = 6;
constexpr uint8_t kFirstCyclePage = 17;
constexpr uint8_t kFirstStatusPage = 1;
constexpr uint8_t kAltPageOffset = 119;  // Alt-1's scan code minus its page
}  // namespace sysop_keys

// Normal: the key reads of prompts and the core. Chat: the reader inside a
// line chat, where F1 ends the chat and no key waits on.
enum class KeyReader : uint8_t { Normal, Chat };

struct SysopKeyResult {
  enum class Then : uint8_t { Return, WaitOn };
  Then then = Then::Return;
  uint8_t key = 0;
  ArrowKey arrow = ArrowKey::None;
};

class SysopKeys {
 public:
  SysopKeys(KitState& kit, Output& output, LocalScreen& local, OnlineSupervision& supervision,
            KitServices& services)
      : kit_(kit), output_(output), local_(local), supervision_(supervision), services_(services) {}

  // Acts on one extended key and redraws the status bar.
  SysopKeyResult act(uint8_t scanCode, KeyReader reader);

 private:
  SysopKeyResult actNormal(uint8_t scanCode);
  SysopKeyResult actInChat(uint8_t scanCode);
  void toggleStatusBar();
  void toggleTerminalMode();
  void cycleStatusPages();
  void switchScreenHeight();
  void moveTime(int32_t seconds);
  void toggleCapture();

  KitState& kit_;
  Output& output_;
  LocalScreen& local_;
  OnlineSupervision& supervision_;
  KitServices& services_;
};

}  // namespace lx::velora
