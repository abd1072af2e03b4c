#include "kit_corvane/kit_close.h"

#include "kit_corvane/door_files.h"
#include "kit_corvane/serial_line.h"
#include "kit_corvane/time_account.h"
#include "platform/dos/dos.h"

namespace lx::corvane {

void closeKit(KitState& kit) {
  if (kit.closed) return;
  kit.closed = true;
  // The end is decided here: a SIGTERM from now on waits for the records
  // to be written and the line closed, then leaves the exit code alone.
  pc::dos::CloseUnderWay decided;
  if (kit.captureOn()) kit.capture.close();
  kit.drop.setSecondsLeft(secondsLeft(kit));
  writeDropRecord(kit);
  closeSerialLine(kit);
}

}  // namespace lx::corvane
