/*
 * Turns a word code into the text shown for it. codeValue picks the source: a host record field,
 * the clock, or a look-up in the conference files. Integer values go through number, while the
 * byte totals go through realToText. Nothing here changes the kit, and a code without a value here
 * gives an empty text.
 */
#include "kit_velora/code_values.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/str_util.h"
#include "kit_velora/conference_codes.h"

namespace lx::velora {

namespace {

// Also the last index of kRatioTypeNames, so the two must change together.
constexpr uint8_t kRatioDisabled = 4;
constexpr int32_t kLongMax = std::numeric_limits<int32_t>::max();
constexpr const char* kRatioTypeNames[] = {"NONE", "FILES&BYTES", "FILES", "BYTES", "DISABLED"};

// Values outside 32 bits are held at the nearest limit instead of wrapping: 3000000000 shows as
// 2147483647.
ShortStr number(int64_t value) {
  value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), kLongMax);
  return longToText(static_cast<int32_t>(value), 0);
}

// Types above 4 have no name and give an empty text, which also keeps the index inside the table.
ShortStr ratioTypeName(uint8_t type) {
  return type <= kRatioDisabled ? ShortStr(kRatioTypeNames[type]) : ShortStr();
}

ShortStr protocolName(const KitState& kit) {
  uint8_t n = kit.drop.defaultProtocol();
  return n == 0 ? ShortStr("None") : kit.nodeConfig.protocolName(n);
}

// Shows the conference's own number or, when the node is set to number by position, its place in
// the access group's .NFO file. A conference missing from that file shows as -1.
ShortStr conferenceNumber(const KitState& kit) {
  int32_t conference = kit.drop.currentConference();
  if (!kit.nodeConfig.numberConferencesByPosition()) return number(conference);
  std::string accessFile =
      hostPath(kit.nodeConfig.infoDirectory(), kit.drop.conferenceAccessGroup() + ".NFO");
  return number(conferencePosition(accessFile, conference));
}

// The node is the file's extension: node 3 reads CONFCFG.3.
std::string conferenceFile(const KitState& kit, const ShortStr& node) {
  return hostPath(kit.nodeConfig.systemDirectory(), "CONFCFG." + node);
}

}  // namespace

ShortStr bytesAvailable(const records::DropRecord& drop) {
  if (drop.ratioType() == kRatioDisabled) {
    // Widened to 64 bits before subtracting, so the difference cannot wrap. It goes below zero
    // once today's downloads pass the limit.
    return number(int64_t{drop.dailyDownloadLimit()} - drop.bytesDownloadedToday());
  }
  // Ratio 3 with 1000 bytes uploaded and 500 downloaded earns 2500. A daily limit of 2000 cuts
  // that to 2000; with 4000 downloaded the result is -1000 and shows as 0. Today's downloads play
  // no part in this branch.
  double x = drop.transferRatio() * drop.bytesUploaded() - drop.bytesDownloaded();
  if (x > drop.dailyDownloadLimit()) return number(drop.dailyDownloadLimit());
  if (x <= 0) return "0";
  if (x >= kLongMax) return number(kLongMax);
  return realToText(x, 0);
}

ShortStr codeValue(const KitState& kit, WordCode code) {
  const records::DropRecord& d = kit.drop;
  const records::NodeConfig& nc = kit.nodeConfig;
  switch (code) {
    case WordCode::BaudStr:
      return d.connectText();
    case WordCode::BoardName:
      return nc.boardName();
    case WordCode::BytesAvail:
      return bytesAvailable(d);
    case WordCode::Calls:
      return number(d.callCount());
    case WordCode::Computer:
      return d.computerType();
    case WordCode::ConfNum:
      return conferenceNumber(kit);
    case WordCode::ConfName:
      return conferenceName(conferenceFile(kit, intToText(d.bbsNodeNumber(), 0)),
                            d.currentConference());
    case WordCode::CpsDown:
      return number(d.downloadCps());
    case WordCode::CpsUp:
      return number(d.uploadCps());
    case WordCode::RealName:
      return d.realName();
    case WordCode::Location:
      return d.userLocation();
    case WordCode::Phone:
      return d.phoneNumber();
    case WordCode::Who1:
      // The blank after NO makes both answers three characters wide.
      return d.listedInWhoIsOnline() ? "YES" : "NO ";
    case WordCode::LastDir:
      return number(
          lastFileArea(conferenceFile(kit, kit.nodeText()), d.currentConference(), kit.nodeText()));
    case WordCode::Sysop:
      return nc.sysopName();
    case WordCode::Located:
      return nc.boardLocation();
    case WordCode::UserName:
    case WordCode::Name:
      return d.userName();
    case WordCode::SentBy:
      return d.senderName();
    case WordCode::OnlineBaud:
      return d.connectSpeedText();
    case WordCode::Node:
      return number(d.bbsNodeNumber());
    case WordCode::NetName:
      return d.netName();
    case WordCode::TimeLeft:
      // Whole minutes, the rest dropped: 119 seconds show as 1.
      return number(d.secondsLeft() / 60);
    case WordCode::Time:
      return timeHms();
    case WordCode::Date:
      return dateMdy();
    case WordCode::Protocol:
      return protocolName(kit);
    case WordCode::DlBytes:
      return realToText(d.bytesDownloaded(), 0);
    case WordCode::UpBytes:
      return realToText(d.bytesUploaded(), 0);
    case WordCode::RatioType:
      return ratioTypeName(d.ratioType());
    case WordCode::Ratio:
      // Any type above 3 reads as disabled here, including those ratioTypeName has no name for.
      return d.ratioType() > 3 ? ShortStr("DISABLED") : number(d.transferRatio());
    case WordCode::MsgLeft:
      return number(d.messagesLeft());
    case WordCode::MsgRead:
      return number(d.messagesRead());
    case WordCode::LastDateOn:
      return d.lastCallDate();
    case WordCode::Security:
      return number(d.securityLevel());
    case WordCode::DlFiles:
      return number(d.filesDownloaded());
    case WordCode::UpFiles:
      return number(d.filesUploaded());
    default:
      // The remaining codes are the expander's own (fixed texts and effects).
      return {};
  }
}

}  // namespace lx::velora
