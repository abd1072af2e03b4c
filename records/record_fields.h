// The fields of the host records as tables: a name, an offset, a type. Tools
// that write or show records by field name (the fixture builder, its dump)
// read these, and a test checks that no two fields overlap.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/host_records.h"
#include "records/node_status_record.h"

namespace lx::records {

// Says how the bytes of a field are to be read. Char and U8 both take one byte but stay apart, so
// that a tool can tell a letter from a number.
enum class FieldType : uint8_t { U8, U16, I32, Real, Char, Str };

// One field, or a table of `count` like fields numbered from firstIndex:
// field i is at offset + stride * (i - firstIndex).
struct FieldInfo {
  std::string_view name;
  size_t offset;
  FieldType type;
  // Counts the text bytes without the length byte in front of them, as in string[30]. It stays 0
  // for numbers, whose width follows from the type alone.
  size_t capacity = 0;  // string fields only
  // These defaults describe a single field: one element with index 0, for which offsetOf(0) is
  // just offset.
  size_t count = 1;
  size_t firstIndex = 0;
  size_t stride = 0;

  // The index counts from firstIndex, not from 0. With firstIndex 1, index 1 gives offset itself
  // and index 3 gives offset + 2 * stride. Nothing is checked here: an index below firstIndex
  // wraps round in size_t, and one past the end gives an offset outside the table.
  constexpr size_t offsetOf(size_t index) const { return offset + stride * (index - firstIndex); }
  // The width of one element, even for a table; the elements of a table lie stride bytes apart,
  // which is a separate number.
  constexpr size_t width() const {
    switch (type) {
      case FieldType::U8:
      case FieldType::Char:
        return 1;
      case FieldType::U16:
        return 2;
      case FieldType::I32:
        return 4;
      case FieldType::Real:
        return 8;
      case FieldType::Str:
        return strBytes(capacity);
    }
    // Each enumerator returns in the switch above, so only a value outside the enum gets here.
    // Because the switch has no default, a compiler can warn when a new type is added without a
    // width.
    return 0;
  }
  // Follows count alone, so a table with a single element would be treated as a plain field
  // whatever its firstIndex is.
  constexpr bool indexed() const { return count > 1; }
};

namespace detail {
using T = FieldType;
namespace nc = node_config;
namespace dr = drop_record;
namespace ns = node_status;

// Fills FieldInfo by position, so the order of its members must stay name, offset, type, capacity.
// The members left out keep the defaults of a single field.
constexpr FieldInfo str(std::string_view name, size_t offset, size_t capacity) {
  return {name, offset, T::Str, capacity};
}
// Leaves capacity at 0, which is right for numbers and letters only. A string has to go through
// str() or be spelled out, as its width is worked out from the capacity.
constexpr FieldInfo num(std::string_view name, size_t offset, FieldType type) {
  return {name, offset, type};
}

// The array takes its length from the list, so a field is added by adding a line. The three tables
// in it (sysop_macro, protocol_name, language_directory) are spelled out as FieldInfo because they
// also need a count, a first index of 1 and a stride; the offset given for each is that of element
// 1.
inline constexpr std::array kNodeConfigFields = {
    str("board_name", nc::kBoardName, nc::kBoardNameCapacity),
    str("sysop_name", nc::kSysopName, nc::kSysopNameCapacity),
    str("board_location", nc::kBoardLocation, nc::kBoardLocationCapacity),
    str("system_directory", nc::kSystemDirectory, nc::kDirectoryCapacity),
    str("node_directory", nc::kNodeDirectory, nc::kDirectoryCapacity),
    str("private_list_directory", nc::kPrivateListDirectory, nc::kDirectoryCapacity),
    str("info_directory", nc::kInfoDirectory, nc::kDirectoryCapacity),
    str("capture_directory", nc::kCaptureDirectory, nc::kDirectoryCapacity),
    num("irq_override", nc::kIrqOverride, T::U8),
    str("interrupt_vector_override", nc::kInterruptVectorOverride,
        nc::kInterruptVectorOverrideCapacity),
    str("port_base_override", nc::kPortBaseOverride, nc::kPortBaseOverrideCapacity),
    num("port_driver", nc::kPortDriver, T::U8),
    num("port_number", nc::kPortNumber, T::U8),
    num("port_speed", nc::kPortSpeed, T::I32),
    num("parity", nc::kParity, T::Char),
    num("data_bits", nc::kDataBits, T::U8),
    num("stop_bits", nc::kStopBits, T::U8),
    str("modem_hang_up_text", nc::kModemHangUpText, nc::kModemTextCapacity),
    str("modem_off_hook_text", nc::kModemOffHookText, nc::kModemTextCapacity),
    str("system_password", nc::kSystemPassword, nc::kPasswordCapacity),
    str("second_system_password", nc::kSecondSystemPassword, nc::kPasswordCapacity),
    str("new_user_password", nc::kNewUserPassword, nc::kPasswordCapacity),
    str("vip_password", nc::kVipPassword, nc::kPasswordCapacity),
    num("call_alarm_flash", nc::kCallAlarmFlash, T::U8),
    num("call_alarm_sound", nc::kCallAlarmSound, T::U8),
    num("read_corvane_drop_file", nc::kReadCorvaneDropFile, T::U8),
    num("status_text_colour", nc::kStatusTextColour, T::U8),
    num("status_background_colour", nc::kStatusBackgroundColour, T::U8),
    num("status_alert_colour", nc::kStatusAlertColour, T::U8),
    num("monochrome_screen", nc::kMonochromeScreen, T::U8),
    num("number_conferences_by_position", nc::kNumberConferencesByPosition, T::U8),
    FieldInfo{"sysop_macro", nc::kSysopMacroFirst, T::Str, nc::kSysopMacroCapacity,
              nc::kSysopMacroCount, 1, nc::kSysopMacroStride},
    FieldInfo{"protocol_name", nc::protocolNameOffset(1), T::Str, nc::kProtocolNameCapacity,
              nc::kProtocolCount, 1, nc::kProtocolNameStride},
    FieldInfo{"language_directory", nc::languageDirectoryOffset(1), T::Str, nc::kDirectoryCapacity,
              nc::kLanguageCount, 1, nc::kLanguageDirectoryStride},
    num("screen_25_lines", nc::kScreen25Lines, T::U8),
    num("screen_30_lines", nc::kScreen30Lines, T::U8),
    num("screen_34_lines", nc::kScreen34Lines, T::U8),
    num("screen_43_lines", nc::kScreen43Lines, T::U8),
    num("screen_50_lines", nc::kScreen50Lines, T::U8),
    num("screen_60_lines", nc::kScreen60Lines, T::U8),
    num("watch_calls_in_local_mode", nc::kWatchCallsInLocalMode, T::U8),
    num("first_status_page", nc::kFirstStatusPage, T::U8),
};

// Names are unique within one table, not across them: user_name, seconds_left and status_copy_byte
// also stand in kNodeStatusFields, at offsets of that record. A lookup by name must therefore pick
// the record first. Types differ between fields that look alike: bytes_downloaded is an 8-byte
// real, bytes_downloaded_today a 4-byte integer.
inline constexpr std::array kDropRecordFields = {
    str("user_name", dr::kUserName, dr::kNameCapacity),
    str("user_location", dr::kUserLocation, dr::kNameCapacity),
    str("real_name", dr::kRealName, dr::kNameCapacity),
    str("net_name", dr::kNetName, dr::kNameCapacity),
    str("user_password", dr::kUserPassword, dr::kUserPasswordCapacity),
    str("phone_number", dr::kPhoneNumber, dr::kNameCapacity),
    str("computer_type", dr::kComputerType, dr::kNameCapacity),
    str("conference_access_group", dr::kConferenceAccessGroup, dr::kConferenceAccessGroupCapacity),
    num("current_conference", dr::kCurrentConference, T::I32),
    num("lines_per_page", dr::kLinesPerPage, T::U16),
    num("transfer_ratio", dr::kTransferRatio, T::U8),
    num("ratio_type", dr::kRatioType, T::U8),
    num("security_level", dr::kSecurityLevel, T::U8),
    num("call_count", dr::kCallCount, T::I32),
    num("files_uploaded", dr::kFilesUploaded, T::I32),
    num("files_downloaded", dr::kFilesDownloaded, T::I32),
    num("bytes_uploaded", dr::kBytesUploaded, T::Real),
    num("bytes_downloaded", dr::kBytesDownloaded, T::Real),
    num("bytes_downloaded_today", dr::kBytesDownloadedToday, T::I32),
    num("daily_download_limit", dr::kDailyDownloadLimit, T::I32),
    num("messages_left", dr::kMessagesLeft, T::I32),
    num("messages_read", dr::kMessagesRead, T::I32),
    num("upload_cps", dr::kUploadCps, T::I32),
    num("download_cps", dr::kDownloadCps, T::I32),
    str("last_call_date", dr::kLastCallDate, dr::kLastCallDateCapacity),
    num("seconds_left", dr::kSecondsLeft, T::I32),
    num("status_copy_long", dr::kStatusCopyLong, T::I32),
    num("chat_seconds_total", dr::kChatSecondsTotal, T::I32),
    num("longest_chat_seconds", dr::kLongestChatSeconds, T::I32),
    num("language_number", dr::kLanguageNumber, T::U8),
    num("default_protocol", dr::kDefaultProtocol, T::U8),
    num("user_hidden", dr::kUserHidden, T::U8),
    str("sender_name", dr::kSenderName, dr::kSenderNameCapacity),
    num("status_f_forced", dr::kStatusFForced, T::U8),
    num("listed_in_who_is_online", dr::kListedInWhoIsOnline, T::U8),
    str("seconds_left_since", dr::kSecondsLeftSince, dr::kSecondsLeftSinceCapacity),
    str("connect_speed_text", dr::kConnectSpeedText, dr::kConnectSpeedTextCapacity),
    str("connect_text", dr::kConnectText, dr::kConnectTextCapacity),
    num("sysop_has_chatted", dr::kSysopHasChatted, T::U8),
    num("carrier_lost", dr::kCarrierLost, T::U8),
    num("status_flag_s", dr::kStatusFlagS, T::U8),
    num("status_flag_c", dr::kStatusFlagC, T::U8),
    num("status_bar_shown", dr::kStatusBarShown, T::U8),
    num("capture_on", dr::kCaptureOn, T::U8),
    num("status_flag_f", dr::kStatusFlagF, T::U8),
    num("user_wants_sysop", dr::kUserWantsSysop, T::U8),
    str("terminal_mode", dr::kTerminalMode, dr::kTerminalModeCapacity),
    num("local_mode", dr::kLocalMode, T::U8),
    str("conference_directory", dr::kConferenceDirectory, dr::kConferenceDirectoryCapacity),
    str("command_words", dr::kCommandWords, dr::kCommandWordsCapacity),
    num("connect_speed", dr::kConnectSpeed, T::I32),
    num("bbs_node_number", dr::kBbsNodeNumber, T::U8),
    num("status_copy_byte", dr::kStatusCopyByte, T::U8),
};

// Here the fields fill the record without a gap, from the name at 0 to the one byte at 105, so a
// changed width or offset anywhere shifts into a neighbour or leaves a hole.
inline constexpr std::array kNodeStatusFields = {
    str("user_name", ns::kUserName, ns::kNameCapacity),
    str("user_location", ns::kUserLocation, ns::kNameCapacity),
    num("connect_speed", ns::kConnectSpeed, T::I32),
    num("port_speed", ns::kPortSpeed, T::I32),
    num("listed_in_who_is_online", ns::kListedInWhoIsOnline, T::U8),
    num("node_status", ns::kNodeStatus, T::U8),
    str("activity", ns::kActivity, ns::kActivityCapacity),
    num("seconds_left", ns::kSecondsLeft, T::I32),
    num("status_copy_long", ns::kStatusCopyLong, T::I32),
    num("current_conference", ns::kCurrentConference, T::I32),
    num("status_copy_byte", ns::kStatusCopyByte, T::U8),
};

// Every field, every index of a table, ends inside the record.
template <size_t N>
constexpr bool allInside(const std::array<FieldInfo, N>& fields, size_t recordSize) {
  // Looking at the last element of each field is enough, since the stride is unsigned and the
  // offsets of a table can't fall as the index rises.
  for (const FieldInfo& f : fields) {
    // For a single field the index is 0 + 1 - 1 = 0. For a table of 10 numbered from 1 it is 10,
    // the last one. A count of 0 would give an index below firstIndex, so count must be at least
    // 1. An end equal to recordSize is still inside: status_copy_byte ends at 105 + 1 = 106.
    if (f.offsetOf(f.firstIndex + f.count - 1) + f.width() > recordSize) return false;
  }
  return true;
}
// Evaluated while compiling, so a field that runs past its record stops the build. Two fields that
// overlap inside the record pass this check.
static_assert(allInside(kNodeConfigFields, nc::kSize));
static_assert(allInside(kDropRecordFields, dr::kSize));
static_assert(allInside(kNodeStatusFields, ns::kSize));
}  // namespace detail

// A span drops the array length from the type, so the same code can walk any of the three tables.
// It points at an array of static lifetime and stays valid for the whole run.
inline constexpr std::span<const FieldInfo> nodeConfigFields() {
  return detail::kNodeConfigFields;
}
inline constexpr std::span<const FieldInfo> dropRecordFields() {
  return detail::kDropRecordFields;
}
inline constexpr std::span<const FieldInfo> nodeStatusFields() {
  return detail::kNodeStatusFields;
}

}  // namespace lx::records
