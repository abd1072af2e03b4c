/*
 * Takes a snapshot of the caller's session from the kit state, adds the status and activity passed
 * in, and writes it as the single record of this node's file in the node directory.
 */
#include "kit_velora/node_status.h"

#include "platform/dos/dos.h"

namespace lx::velora {

records::NodeStatusRecord makeNodeStatus(const KitState& kit, uint8_t status,
                                         const ShortStr& activity) {
  records::NodeStatusRecord record;
  record.setUserName(kit.drop.userName());
  record.setUserLocation(kit.drop.userLocation());
  record.setConnectSpeed(kit.drop.connectSpeed());
  record.setPortSpeed(kit.nodeConfig.portSpeed());
  record.setListedInWhoIsOnline(kit.drop.listedInWhoIsOnlineByte());
  record.setNodeStatus(status);
  record.setActivity(activity);
  // Copied as stored, not worked out from the clock here: OnlineSupervision::timeCheck refreshes
  // this value, so the record is as current as the last store.
  record.setSecondsLeft(kit.drop.secondsLeft());
  record.setStatusCopyLong(kit.drop.statusCopyLong());
  record.setCurrentConference(kit.drop.currentConference());
  record.setStatusCopyByte(kit.drop.statusCopyByte());
  return record;
}

void writeNodeStatus(const KitState& kit, uint8_t status, const ShortStr& activity) {
  records::NodeStatusRecord record = makeNodeStatus(kit, status, activity);
  pc::dos::RecordFile file(records::node_status::kSize);
  if (file.create(hostPath(kit.nodeConfig.nodeDirectory(), "NODE." + kit.nodeText())) !=
      pc::dos::kOk) {
    return;
  }
  file.write(record.bytes());
  file.close();
}

}  // namespace lx::velora
