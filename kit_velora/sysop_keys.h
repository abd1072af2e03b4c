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
#include "platform/screen/scan_codes.h"

namespace lx::velora {

namespace keys = pc::keys;

namespace sysop_keys {
constexpr int32_t kTimeStepSeconds = 300;
// Shift-F1..F10 then Ctrl-F1..F10: the twenty macros.
constexpr uint8_t kFirstMacro = keys::kScanShiftF1;
constexpr uint8_t kLastMacro = keys::kScanCtrlF10;
// Alt-I shows pages 17.. for this many presses, then page 1.
constexpr uint8_t kStatusCycleLength = 6;
constexpr uint8_t kFirstCyclePage = 17;
constexpr uint8_t kFirstStatusPage = 1;
constexpr uint8_t kAltPageOffset = keys::kScanAlt1 - kFirstStatusPage;  // Alt-1 is page 1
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
