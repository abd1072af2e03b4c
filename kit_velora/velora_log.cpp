/*
 * Stamps a text with the time of day and appends it to the node's log, opening and closing the
 * file for each entry.
 */
#include "kit_velora/velora_log.h"

#include "core/str_util.h"
#include "platform/dos/dos.h"

namespace lx::velora {

ShortStr logLine(const ShortStr& text) {
  return timeHms() + "  " + text;
}

void writeLog(const KitState& kit, const ShortStr& text) {
  if (kit.localMode()) return;
  // The number comes from the drop record, not from the command line.
  ShortStr name = "LOG" + intToText(kit.drop.bbsNodeNumber(), 0) + ".TXT";
  std::string path = hostPath(kit.nodeConfig.captureDirectory(), name);
  pc::dos::TextFile log;
  int opened = pc::dos::fileExists(path) ? log.openAppend(path) : log.create(path);
  if (opened != pc::dos::kOk) return;
  log.writeLine(logLine(text).str());
  log.close();
}

}  // namespace lx::velora
