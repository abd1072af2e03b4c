// The host's node configuration ("CONFIG." + node, 10000 bytes) and drop
// record (1453 bytes), as raw bytes with named accessors by offset.
// Offsets count from 0; a string field of capacity n is a length byte and n
// bytes; numbers are little-endian, "long" fields signed 32-bit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/raw_record.h"

namespace lx::records {

// A string field of capacity n takes n + 1 bytes.
constexpr size_t strBytes(size_t capacity) {
  // The extra byte is the length byte in front of the text. A string[30] at 0 takes 31 bytes,
  // 0..30, which is why the next field can start at 31.
  return capacity + 1;
}

namespace node_config {
// Size of the whole record, also the template argument of NodeConfig's base. The offsets below
// name just part of it, and bytes between named fields have no accessor here.
constexpr size_t kSize = 10000;

// The three texts at the front lie back to back: 0 + 31 = 31, 31 + 31 = 62, and 62 + 51 = 113,
// where the first directory begins. A changed capacity would no longer match the offset that
// follows it.
constexpr size_t kBoardName = 0;  // string[30]
constexpr size_t kBoardNameCapacity = 30;
constexpr size_t kSysopName = 31;  // string[30]
constexpr size_t kSysopNameCapacity = 30;
constexpr size_t kBoardLocation = 62;  // string[50]
constexpr size_t kBoardLocationCapacity = 50;
// The directories are all string[60].
constexpr size_t kDirectoryCapacity = 60;
// The five directory offsets lie on a grid of 61 bytes, 60 characters and the length byte, that
// starts here: 174 is 113 + 61, 418 is 113 + 5 * 61, 601 is 113 + 8 * 61 and 723 is 113 + 10 * 61.
constexpr size_t kSystemDirectory = 113;
constexpr size_t kNodeDirectory = 174;
constexpr size_t kPrivateListDirectory = 418;
constexpr size_t kInfoDirectory = 601;
constexpr size_t kCaptureDirectory = 723;  // capture files and the log

// Serial port settings.
constexpr size_t kIrqOverride = 845;              // byte, 0 keeps the port table's
// Three characters are enough for a byte value in either notation, such as "255" or "$FF". With
// the length byte the field fills 846..849, right up to the port base.
constexpr size_t kInterruptVectorOverride = 846;  // string[3], decimal or "$" hex
constexpr size_t kInterruptVectorOverrideCapacity = 3;
// Five characters hold a 16-bit port address in either notation: "65535" in decimal, "$4220" in
// hex. The field fills 850..855, and the driver byte follows at once.
constexpr size_t kPortBaseOverride = 850;  // string[5], decimal or "$" hex
constexpr size_t kPortBaseOverrideCapacity = 5;
// The two values below are the ones named here; portDriver() hands out the byte unchecked, so a
// caller has to decide what to do with any other number.
constexpr size_t kPortDriver = 856;  // byte
constexpr uint8_t kPortDriverFossil = 1;
constexpr uint8_t kPortDriverUart = 2;
constexpr size_t kPortNumber = 857;  // byte, COM1 = 1
// Four bytes, 858..861, directly before the parity character. The offset is not a multiple of
// four, so the value has to be reached by byte offset and not through a plain aligned struct
// member.
constexpr size_t kPortSpeed = 858;   // long, bits per second; 0: no serial line
constexpr size_t kParity = 862;      // char 'N', 'O' or 'E'
constexpr size_t kDataBits = 863;    // byte 5..8
constexpr size_t kStopBits = 864;    // byte 1 or 2

// Shared by the two modem texts, which do not adjoin: the first ends at 998 and the second starts
// at 1082.
constexpr size_t kModemTextCapacity = 60;
constexpr size_t kModemHangUpText = 938;    // string[60], sent before a hang-up
constexpr size_t kModemOffHookText = 1082;  // string[60]

// Each password field takes 16 bytes, so the four offsets step by 16 from 1458 and the last field
// ends at 1521.
constexpr size_t kPasswordCapacity = 15;  // all string[15]
constexpr size_t kSystemPassword = 1458;
constexpr size_t kSecondSystemPassword = 1474;
constexpr size_t kNewUserPassword = 1490;
constexpr size_t kVipPassword = 1506;

// Bytes used as switches (0 off, anything else on) or small numbers.
constexpr size_t kCallAlarmFlash = 1532;
constexpr size_t kCallAlarmSound = 1533;
constexpr size_t kReadCorvaneDropFile = 1538;
constexpr size_t kStatusTextColour = 1546;        // 0..15
constexpr size_t kStatusBackgroundColour = 1547;  // 0..7
constexpr size_t kStatusAlertColour = 1548;
constexpr size_t kMonochromeScreen = 1553;
constexpr size_t kNumberConferencesByPosition = 1556;

// Sysop macro k (1..20): string[65] at 2313 + 66 * (k - 1).
constexpr size_t kSysopMacroFirst = 2313;
constexpr size_t kSysopMacroCapacity = 65;
// Capacity plus the length byte, 65 + 1, as the macros are packed without gaps. Capacity and
// stride have to change together.
constexpr size_t kSysopMacroStride = 66;
constexpr size_t kSysopMacroCount = 20;
// Transfer protocol n (1..20): string[30] at 4028 + 31 * n. Protocol 20
// is the last that ends before the language directories.
constexpr size_t kProtocolNameBase = 4028;
constexpr size_t kProtocolNameCapacity = 30;
constexpr size_t kProtocolNameStride = 31;
// A 21st entry would start at 4679 and run to 4709, into the directory of language 1 at 4704.
constexpr size_t kProtocolCount = 20;
// Text directory of language n (1..10): string[60] at 4643 + 61 * n.
// Language 10 is the last that ends before the screen size switches.
constexpr size_t kLanguageDirectoryBase = 4643;
constexpr size_t kLanguageDirectoryStride = 61;
// An 11th entry would start at 5314 and cover the screen size switches from 5317 on.
constexpr size_t kLanguageCount = 10;

// Screen size switches, one byte each.
constexpr size_t kScreen25Lines = 5317;
constexpr size_t kScreen30Lines = 5318;
constexpr size_t kScreen34Lines = 5319;
constexpr size_t kScreen43Lines = 5320;
constexpr size_t kScreen50Lines = 5321;
constexpr size_t kScreen60Lines = 5322;
constexpr size_t kWatchCallsInLocalMode = 5330;
constexpr size_t kFirstStatusPage = 5338;

// Takes k from 1 and checks nothing. Macro 1 is at 2313 and macro 20 at 2313 + 66 * 19 = 3567;
// with k = 0 the unsigned subtraction wraps and the result is 2247, outside the table.
// NodeConfig::sysopMacro() checks the index first.
constexpr size_t sysopMacroOffset(size_t k) {
  return kSysopMacroFirst + kSysopMacroStride * (k - 1);
}
// Here n is multiplied as it is, because the base is already one stride low: protocol 20 is at
// 4028 + 620 = 4648. The range check is in protocolName().
constexpr size_t protocolNameOffset(size_t n) {
  return kProtocolNameBase + kProtocolNameStride * n;
}
// Counts like protocolNameOffset(): language 10 is at 4643 + 610 = 5253. The range check is in
// languageDirectory().
constexpr size_t languageDirectoryOffset(size_t n) {
  return kLanguageDirectoryBase + kLanguageDirectoryStride * n;
}

// Macro 20 ends before 3567 + 66 = 3633, and protocol 1 starts at 4059. The right side adds one
// stride because the base is not an entry.
static_assert(sysopMacroOffset(kSysopMacroCount) + strBytes(kSysopMacroCapacity) <=
              kProtocolNameBase + kProtocolNameStride);
// Protocol 20 ends before 4648 + 31 = 4679, below language 1 at 4704. Raising the count to 21
// stops the build here.
static_assert(protocolNameOffset(kProtocolCount) + strBytes(kProtocolNameCapacity) <=
              languageDirectoryOffset(1));
// Language 10 ends before 5253 + 61 = 5314, three bytes short of the first switch at 5317.
static_assert(languageDirectoryOffset(kLanguageCount) + strBytes(kDirectoryCapacity) <=
              kScreen25Lines);
// The highest offset named in this namespace, so the other single bytes lie within the record too.
static_assert(kFirstStatusPage < kSize);
}  // namespace node_config

namespace drop_record {
// A separate constant from node_config::kSize; the two namespaces reuse the name, so offsets and
// sizes have to be written with their namespace.
constexpr size_t kSize = 1453;

// Also the limit that name() applies. Fields with another capacity carry a constant of their own
// and must not be read through name().
constexpr size_t kNameCapacity = 30;  // the string[30] texts below
constexpr size_t kUserName = 0;
constexpr size_t kUserLocation = 31;
constexpr size_t kRealName = 62;
constexpr size_t kNetName = 93;
constexpr size_t kUserPassword = 124;  // string[15]
constexpr size_t kUserPasswordCapacity = 15;
constexpr size_t kPhoneNumber = 140;            // string[30]
constexpr size_t kComputerType = 171;           // string[30]
constexpr size_t kConferenceAccessGroup = 202;  // string[3]
constexpr size_t kConferenceAccessGroupCapacity = 3;
constexpr size_t kCurrentConference = 206;     // long
constexpr size_t kLinesPerPage = 210;          // word
constexpr size_t kTransferRatio = 212;         // byte
constexpr size_t kRatioType = 213;             // byte 0..4
constexpr size_t kSecurityLevel = 214;         // byte
// A long at an odd offset, right after three single bytes. An ordinary struct would pad here and
// shift the fields behind it, which is why this record is described by offsets.
constexpr size_t kCallCount = 215;             // long
constexpr size_t kFilesUploaded = 227;         // long
constexpr size_t kFilesDownloaded = 231;       // long
// Eight bytes each for the two totals: 235..242 and 243..250. The count for today that follows is
// a four-byte long.
constexpr size_t kBytesUploaded = 235;         // double
constexpr size_t kBytesDownloaded = 243;       // double
constexpr size_t kBytesDownloadedToday = 251;  // long
constexpr size_t kDailyDownloadLimit = 255;    // long, bytes
constexpr size_t kMessagesLeft = 259;          // long
constexpr size_t kMessagesRead = 263;          // long
constexpr size_t kUploadCps = 267;             // long, characters per second
constexpr size_t kDownloadCps = 271;           // long
constexpr size_t kLastCallDate = 323;          // string[44]
constexpr size_t kLastCallDateCapacity = 44;
constexpr size_t kSecondsLeft = 368;         // long
constexpr size_t kStatusCopyLong = 384;      // long, copied into the node status
constexpr size_t kChatSecondsTotal = 392;    // long
constexpr size_t kLongestChatSeconds = 396;  // long
constexpr size_t kLanguageNumber = 400;      // byte
constexpr size_t kDefaultProtocol = 401;     // byte, 0 none
constexpr size_t kUserHidden = 403;          // byte
// With its length byte the text fills 405..504, so a longer capacity would soon reach the flag at
// 506.
constexpr size_t kSenderName = 405;          // string[99]
constexpr size_t kSenderNameCapacity = 99;
constexpr size_t kStatusFForced = 506;        // byte
constexpr size_t kListedInWhoIsOnline = 525;  // byte
// Eight characters fit HH:MM:SS exactly. This field, the speed text at 684 and the connect text at
// 691 follow one another without a gap.
constexpr size_t kSecondsLeftSince = 675;     // string[8], HH:MM:SS
constexpr size_t kSecondsLeftSinceCapacity = 8;
constexpr size_t kConnectSpeedText = 684;  // string[6]
constexpr size_t kConnectSpeedTextCapacity = 6;
constexpr size_t kConnectText = 691;  // string[41]
constexpr size_t kConnectTextCapacity = 41;
constexpr size_t kSysopHasChatted = 737;  // byte
constexpr size_t kCarrierLost = 740;      // byte
constexpr size_t kStatusFlagS = 754;      // byte
constexpr size_t kStatusFlagC = 755;      // byte
constexpr size_t kStatusBarShown = 756;   // byte
constexpr size_t kCaptureOn = 757;        // byte
constexpr size_t kStatusFlagF = 758;      // byte
constexpr size_t kUserWantsSysop = 760;   // byte
constexpr size_t kTerminalMode = 761;     // string[3], "ANS" or "ASC"
constexpr size_t kTerminalModeCapacity = 3;
constexpr size_t kLocalMode = 765;            // byte
constexpr size_t kConferenceDirectory = 766;  // string[60]
constexpr size_t kConferenceDirectoryCapacity = 60;
// 255 is the most a length byte can express. The field takes 256 bytes, 858..1113, and the connect
// speed begins on the very next byte.
constexpr size_t kCommandWords = 858;  // string[255]
constexpr size_t kCommandWordsCapacity = 255;
constexpr size_t kConnectSpeed = 1114;    // long, bits per second
constexpr size_t kBbsNodeNumber = 1118;   // byte
constexpr size_t kStatusCopyByte = 1119;  // byte, copied into the node status

// 405 + 100 = 505, one byte below the flag.
static_assert(kSenderName + strBytes(kSenderNameCapacity) <= kStatusFForced);
// 691 + 42 = 733, four bytes below the flag at 737.
static_assert(kConnectText + strBytes(kConnectTextCapacity) <= kSysopHasChatted);
// 858 + 256 = 1114 meets the bound exactly, so there is no spare byte between the two fields.
static_assert(kCommandWords + strBytes(kCommandWordsCapacity) <= kConnectSpeed);
static_assert(kStatusCopyByte < kSize);
}  // namespace drop_record

// Adds no data to its base, just typed views of fixed offsets. Getters return values as stored,
// without range checks, except that switches become bool and the three indexed texts check their
// index.
class NodeConfig : public RawRecord<node_config::kSize> {
 public:
  ShortStr boardName() const {
    return str(node_config::kBoardName, node_config::kBoardNameCapacity);
  }
  ShortStr sysopName() const {
    return str(node_config::kSysopName, node_config::kSysopNameCapacity);
  }
  ShortStr boardLocation() const {
    return str(node_config::kBoardLocation, node_config::kBoardLocationCapacity);
  }
  ShortStr systemDirectory() const { return directory(node_config::kSystemDirectory); }
  ShortStr nodeDirectory() const { return directory(node_config::kNodeDirectory); }
  ShortStr privateListDirectory() const { return directory(node_config::kPrivateListDirectory); }
  ShortStr infoDirectory() const { return directory(node_config::kInfoDirectory); }
  ShortStr captureDirectory() const { return directory(node_config::kCaptureDirectory); }

  // As 0 means no override, IRQ 0 itself cannot be chosen through this field.
  uint8_t irqOverride() const { return u8(node_config::kIrqOverride); }
  // Returned as text; telling decimal from "$" hex and converting it is left to the caller, as
  // with portBaseOverride().
  ShortStr interruptVectorOverride() const {
    return str(node_config::kInterruptVectorOverride,
               node_config::kInterruptVectorOverrideCapacity);
  }
  ShortStr portBaseOverride() const {
    return str(node_config::kPortBaseOverride, node_config::kPortBaseOverrideCapacity);
  }
  uint8_t portDriver() const { return u8(node_config::kPortDriver); }
  uint8_t portNumber() const { return u8(node_config::kPortNumber); }
  // Signed, so a stored value with the top bit set comes out negative; a test for "no serial line"
  // has to compare with 0.
  int32_t portSpeed() const { return i32(node_config::kPortSpeed); }
  char parity() const { return static_cast<char>(u8(node_config::kParity)); }
  uint8_t dataBits() const { return u8(node_config::kDataBits); }
  uint8_t stopBits() const { return u8(node_config::kStopBits); }

  ShortStr modemHangUpText() const {
    return str(node_config::kModemHangUpText, node_config::kModemTextCapacity);
  }
  ShortStr modemOffHookText() const {
    return str(node_config::kModemOffHookText, node_config::kModemTextCapacity);
  }
  ShortStr systemPassword() const { return password(node_config::kSystemPassword); }
  ShortStr secondSystemPassword() const { return password(node_config::kSecondSystemPassword); }
  ShortStr newUserPassword() const { return password(node_config::kNewUserPassword); }
  ShortStr vipPassword() const { return password(node_config::kVipPassword); }

  bool callAlarmFlash() const { return u8(node_config::kCallAlarmFlash) != 0; }
  bool callAlarmSound() const { return u8(node_config::kCallAlarmSound) != 0; }
  bool readCorvaneDropFile() const { return u8(node_config::kReadCorvaneDropFile) != 0; }
  uint8_t statusTextColour() const { return u8(node_config::kStatusTextColour); }
  uint8_t statusBackgroundColour() const { return u8(node_config::kStatusBackgroundColour); }
  uint8_t statusAlertColour() const { return u8(node_config::kStatusAlertColour); }
  bool monochromeScreen() const { return u8(node_config::kMonochromeScreen) != 0; }
  bool numberConferencesByPosition() const {
    return u8(node_config::kNumberConferencesByPosition) != 0;
  }

  // Indexed texts; an index outside the table reads as empty, so a number
  // taken from a host record never reads another field or past the record.
  ShortStr sysopMacro(size_t k) const {
    // Zero has to be refused before the offset is computed, since k - 1 would wrap. A negative
    // number converted to size_t becomes huge and fails the upper bound.
    if (k < 1 || k > node_config::kSysopMacroCount) return {};
    return str(node_config::sysopMacroOffset(k), node_config::kSysopMacroCapacity);
  }
  ShortStr protocolName(size_t n) const {
    // Index 0 would otherwise read the bytes at 4028, and 21 would run into the first language
    // directory.
    if (n < 1 || n > node_config::kProtocolCount) return {};
    return str(node_config::protocolNameOffset(n), node_config::kProtocolNameCapacity);
  }
  ShortStr languageDirectory(size_t n) const {
    // Index 0 would otherwise read from 4643, in the middle of a protocol name, and 11 would take
    // in the screen switches.
    if (n < 1 || n > node_config::kLanguageCount) return {};
    return directory(node_config::languageDirectoryOffset(n));
  }

  bool screen25Lines() const { return u8(node_config::kScreen25Lines) != 0; }
  // The bool converts to 1 or 0, so setting a switch that held another nonzero value turns it into
  // 1. Each size has its own byte: turning one on does not turn the others off.
  void setScreen25Lines(bool on) { setU8(node_config::kScreen25Lines, on); }
  bool screen30Lines() const { return u8(node_config::kScreen30Lines) != 0; }
  bool screen34Lines() const { return u8(node_config::kScreen34Lines) != 0; }
  bool screen43Lines() const { return u8(node_config::kScreen43Lines) != 0; }
  bool screen50Lines() const { return u8(node_config::kScreen50Lines) != 0; }
  void setScreen50Lines(bool on) { setU8(node_config::kScreen50Lines, on); }
  bool screen60Lines() const { return u8(node_config::kScreen60Lines) != 0; }
  bool watchCallsInLocalMode() const { return u8(node_config::kWatchCallsInLocalMode) != 0; }
  uint8_t firstStatusPage() const { return u8(node_config::kFirstStatusPage); }

 private:
  // Serves the fixed directories and the language table, which share the capacity of 60.
  ShortStr directory(size_t offset) const { return str(offset, node_config::kDirectoryCapacity); }
  ShortStr password(size_t offset) const { return str(offset, node_config::kPasswordCapacity); }
};

// Built like NodeConfig, but with setters for the fields that change during a session. A setter
// writes its own field and leaves related ones to the caller.
class DropRecord : public RawRecord<drop_record::kSize> {
 public:
  ShortStr userName() const { return name(drop_record::kUserName); }
  ShortStr userLocation() const { return name(drop_record::kUserLocation); }
  ShortStr realName() const { return name(drop_record::kRealName); }
  ShortStr netName() const { return name(drop_record::kNetName); }
  ShortStr userPassword() const {
    // name() would not do here: with a capacity of 30 the field would seem to reach 154, well into
    // the phone number at 140.
    return str(drop_record::kUserPassword, drop_record::kUserPasswordCapacity);
  }
  ShortStr phoneNumber() const { return name(drop_record::kPhoneNumber); }
  ShortStr computerType() const { return name(drop_record::kComputerType); }
  ShortStr conferenceAccessGroup() const {
    return str(drop_record::kConferenceAccessGroup, drop_record::kConferenceAccessGroupCapacity);
  }
  int32_t currentConference() const { return i32(drop_record::kCurrentConference); }
  void setCurrentConference(int32_t v) { setI32(drop_record::kCurrentConference, v); }
  uint16_t linesPerPage() const { return u16(drop_record::kLinesPerPage); }
  uint8_t transferRatio() const { return u8(drop_record::kTransferRatio); }
  uint8_t ratioType() const { return u8(drop_record::kRatioType); }
  uint8_t securityLevel() const { return u8(drop_record::kSecurityLevel); }
  int32_t callCount() const { return i32(drop_record::kCallCount); }
  int32_t filesUploaded() const { return i32(drop_record::kFilesUploaded); }
  int32_t filesDownloaded() const { return i32(drop_record::kFilesDownloaded); }
  double bytesUploaded() const { return real(drop_record::kBytesUploaded); }
  double bytesDownloaded() const { return real(drop_record::kBytesDownloaded); }
  // A signed 32-bit count, so it ends at 2147483647 bytes, whereas the totals above are doubles
  // and go far beyond that.
  int32_t bytesDownloadedToday() const { return i32(drop_record::kBytesDownloadedToday); }
  int32_t dailyDownloadLimit() const { return i32(drop_record::kDailyDownloadLimit); }
  int32_t messagesLeft() const { return i32(drop_record::kMessagesLeft); }
  int32_t messagesRead() const { return i32(drop_record::kMessagesRead); }
  int32_t uploadCps() const { return i32(drop_record::kUploadCps); }
  int32_t downloadCps() const { return i32(drop_record::kDownloadCps); }
  ShortStr lastCallDate() const {
    return str(drop_record::kLastCallDate, drop_record::kLastCallDateCapacity);
  }
  int32_t secondsLeft() const { return i32(drop_record::kSecondsLeft); }
  // Does not touch the time text that secondsLeftSince() reads, so the pair can differ after this
  // call.
  void setSecondsLeft(int32_t v) { setI32(drop_record::kSecondsLeft, v); }
  int32_t statusCopyLong() const { return i32(drop_record::kStatusCopyLong); }
  int32_t chatSecondsTotal() const { return i32(drop_record::kChatSecondsTotal); }
  void setChatSecondsTotal(int32_t v) { setI32(drop_record::kChatSecondsTotal, v); }
  int32_t longestChatSeconds() const { return i32(drop_record::kLongestChatSeconds); }
  // Stores v as given. Whether it exceeds the present value is for the caller to compare, and the
  // total is a separate field.
  void setLongestChatSeconds(int32_t v) { setI32(drop_record::kLongestChatSeconds, v); }
  uint8_t languageNumber() const { return u8(drop_record::kLanguageNumber); }
  uint8_t defaultProtocol() const { return u8(drop_record::kDefaultProtocol); }
  bool userHidden() const { return flag(drop_record::kUserHidden); }
  ShortStr senderName() const {
    return str(drop_record::kSenderName, drop_record::kSenderNameCapacity);
  }
  bool statusFForced() const { return flag(drop_record::kStatusFForced); }
  bool listedInWhoIsOnline() const { return flag(drop_record::kListedInWhoIsOnline); }
  // The byte itself, as the node status record copies it.
  uint8_t listedInWhoIsOnlineByte() const { return u8(drop_record::kListedInWhoIsOnline); }
  ShortStr secondsLeftSince() const {
    return str(drop_record::kSecondsLeftSince, drop_record::kSecondsLeftSinceCapacity);
  }
  // Six characters are room for a speed such as "115200". The numeric speed is a separate field,
  // read by connectSpeed(), and neither is derived from the other here.
  ShortStr connectSpeedText() const {
    return str(drop_record::kConnectSpeedText, drop_record::kConnectSpeedTextCapacity);
  }
  ShortStr connectText() const {
    return str(drop_record::kConnectText, drop_record::kConnectTextCapacity);
  }

  // Flags the kits write while they run.
  bool sysopHasChatted() const { return flag(drop_record::kSysopHasChatted); }
  void setSysopHasChatted(bool on) { setFlag(drop_record::kSysopHasChatted, on); }
  bool carrierLost() const { return flag(drop_record::kCarrierLost); }
  void setCarrierLost(bool on) { setFlag(drop_record::kCarrierLost, on); }
  bool statusFlagS() const { return flag(drop_record::kStatusFlagS); }
  void setStatusFlagS(bool on) { setFlag(drop_record::kStatusFlagS, on); }
  bool statusFlagC() const { return flag(drop_record::kStatusFlagC); }
  void setStatusFlagC(bool on) { setFlag(drop_record::kStatusFlagC, on); }
  bool statusBarShown() const { return flag(drop_record::kStatusBarShown); }
  void setStatusBarShown(bool on) { setFlag(drop_record::kStatusBarShown, on); }
  bool captureOn() const { return flag(drop_record::kCaptureOn); }
  void setCaptureOn(bool on) { setFlag(drop_record::kCaptureOn, on); }
  bool statusFlagF() const { return flag(drop_record::kStatusFlagF); }
  void setStatusFlagF(bool on) { setFlag(drop_record::kStatusFlagF, on); }
  bool userWantsSysop() const { return flag(drop_record::kUserWantsSysop); }
  void setUserWantsSysop(bool on) { setFlag(drop_record::kUserWantsSysop, on); }

  ShortStr terminalMode() const {
    return str(drop_record::kTerminalMode, drop_record::kTerminalModeCapacity);
  }
  bool localMode() const { return flag(drop_record::kLocalMode); }
  void setLocalMode(bool on) { setFlag(drop_record::kLocalMode, on); }
  ShortStr conferenceDirectory() const {
    return str(drop_record::kConferenceDirectory, drop_record::kConferenceDirectoryCapacity);
  }
  void setConferenceDirectory(const ShortStr& s) {
    // The capacity goes along with the text because setStr() gets just an offset and cannot tell
    // how long the field is.
    setStr(drop_record::kConferenceDirectory, drop_record::kConferenceDirectoryCapacity, s);
  }
  ShortStr commandWords() const {
    return str(drop_record::kCommandWords, drop_record::kCommandWordsCapacity);
  }
  int32_t connectSpeed() const { return i32(drop_record::kConnectSpeed); }
  uint8_t bbsNodeNumber() const { return u8(drop_record::kBbsNodeNumber); }
  uint8_t statusCopyByte() const { return u8(drop_record::kStatusCopyByte); }

 private:
  ShortStr name(size_t offset) const { return str(offset, drop_record::kNameCapacity); }
  // Any nonzero byte counts as on, so a flag written as a character, even '0' (30h), reads as
  // true.
  bool flag(size_t offset) const { return u8(offset) != 0; }
  // Writes exactly 1 or 0. Reading a flag and storing it back can therefore change the byte, for
  // example from 5 to 1, though not its meaning to flag().
  void setFlag(size_t offset, bool on) { setU8(offset, on ? 1 : 0); }
};

// Holds the classes to the plain byte image: a data member or a virtual method added to either one
// would make the object larger than its record and stop the build.
static_assert(sizeof(NodeConfig) == node_config::kSize);
static_assert(sizeof(DropRecord) == drop_record::kSize);

}  // namespace lx::records
