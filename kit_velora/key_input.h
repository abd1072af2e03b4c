// Key input from the caller's serial line and the sysop's keyboard at once,
// with the call supervised while it waits: the DoorIo reads (pollKey,
// readLine), the reads of the kit's own prompts and the chat's key reader.
// The caller's cursor sequences ESC "[" A/B/C/D come back as arrow keys;
// the sysop's function and Alt keys act on the call.
#pragma once
#include <cstdint>

#include "core/door_io.h"
#include "core/short_str.h"
#include "kit_velora/kit_services.h"
#include "kit_velora/kit_state.h"
#include "kit_velora/local_screen.h"
#include "kit_velora/online_supervision.h"
#include "kit_velora/output.h"
#include "kit_velora/serial/uart_driver.h"
#include "kit_velora/sysop_keys.h"
#include "platform/screen/key_read_watch.h"

namespace lx::velora {

namespace key_input {
// What pollKey returns for a key that carries no byte (a cursor key, or a
// key the kit used itself).
constexpr uint8_t kKitKey = 255;
// A wait without a key ends the call once the clock's minute has changed
// more often than this (after 4 to 6 minutes).
constexpr int kInactiveMinuteChanges = 5;
}  // namespace key_input

// Counts the changes of the clock's minute while no key comes; the first
// minute seen counts as a change unless it is 0.
class InactivityWatch {
 public:
  bool limitReached(uint8_t minute);

 private:
  uint8_t lastMinute_ = 0;
  int changes_ = 0;
};

// The kit's arrow flags: the cursor key the last key read was.
struct KitArrowFlags {
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;
  void clear() { *this = {}; }
  void set(ArrowKey arrow);
  ArrowKey key() const;
};

class KeyInput final : public PromptKeys {
 public:
  KeyInput(KitState& kit, Output& output, LocalScreen& local, KitServices& services)
      : kit_(kit),
        output_(output),
        supervision_(kit, output, services),
        sysopKeys_(kit, output, local, supervision_, services) {}

  // Returns at once: 0 when no key waits, else the key (255 for a key
  // without a byte) and the cursor direction it carried. A caller who has
  // left no key for the inactivity limit is let go here too.
  PolledKey pollKey();
  // Runs the checks; true when the caller or the sysop has a key waiting.
  bool keyWaiting();
  // The same at the clock second the caller read (read again when the
  // checks wrote to the caller).
  bool keyWaiting(pc::DosTime& now);
  // Waits for one key and acts on the sysop's keys; 0 for a key the
  // program that asked does not get.
  uint8_t getKeyHandled() override;
  // One byte from the caller or one key from the local keyboard, ending
  // the call when none comes for the inactivity limit (counted across
  // waits and empty polls alike, from the last key of either side).
  uint8_t waitRawKey();
  // A line typed with echo, ended by CR; readLine then ends the line.
  ShortStr readLine(uint8_t maxLength);
  ShortStr readChars(uint8_t maxLength) override;
  // One key for the line chat: caller bytes as they come, F1 as ESC, and
  // the sysop keys that make sense inside a chat.
  uint8_t chatKey();

  // The watch over a call whose output is held up by the line (the UART
  // driver's transmit waits): the time left, the carrier, the minute tick,
  // the inactivity limit and the sysop's function and Alt keys act as in a
  // key wait, so a caller who stops taking output cannot hold the node.
  void whileOutputWaits(TransmitWait pass);

  const KitArrowFlags& arrows() const { return arrows_; }
  OnlineSupervision& supervision() { return supervision_; }

 private:
  enum class KeySources : uint8_t { CallerAndLocal, CallerOnly };
  bool callerByteWaiting();
  uint8_t waitKey(KeySources sources);
  uint8_t callerSequence();
  ShortStr lineInput(uint8_t maxLength);
  // Ends the call once the inactivity limit is reached, counting the
  // changes of the clock's minute.
  void checkInactivity(uint8_t minute);
  // A key from either side starts the count again; so does a local key that
  // the lister core read itself.
  void keySeen() { inactivity_ = {}; }

  KitState& kit_;
  Output& output_;
  OnlineSupervision supervision_;
  SysopKeys sysopKeys_;
  KitArrowFlags arrows_;
  InactivityWatch outputWaitInactivity_;
  InactivityWatch inactivity_;
  pc::KeyReadWatch keyReads_;
};

}  // namespace lx::velora
