/*
 * Checks that the fixed-size host records keep each value at the byte where their field tables and
 * the host's layout place it. The table-driven tests look a field up by name, store a value at the
 * table's offset with a raw setter, and read it back through the named getter, so a getter and a
 * table entry that disagree fail. Other tests go the opposite way, calling named setters and then
 * reading raw offsets written as literals. The tests share no state: each builds its own records,
 * and many expectations count on a new record being zero-filled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/host_records.h"
#include "records/node_status_record.h"
#include "records/record_fields.h"
#include "records/string_record.h"

namespace lx::records {
namespace {

// The result refers into the table itself, so the table must outlive it. The search is linear and
// the first entry with the name wins.
const FieldInfo& fieldNamed(std::span<const FieldInfo> fields, std::string_view name) {
  auto it = std::find_if(fields.begin(), fields.end(),
                         [&](const FieldInfo& f) { return f.name == name; });
  // A misspelt name in a case list ends up here. Throwing fails the test with the name in the
  // message, where dereferencing the end iterator would be undefined.
  if (it == fields.end()) throw std::runtime_error("no field " + std::string(name));
  return *it;
}

// A text that fills a field of the given capacity, different per field.
std::string fillText(size_t capacity, char first) {
  std::string s;
  // The remainder is taken before the addition, so the text repeats every 26 characters: 60
  // characters from 'A' are A to Z twice and then A to H. From a later start it runs on past 'Z'
  // into other ASCII characters, at most up to 's'.
  for (size_t i = 0; i < capacity; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

// Ties a field's name in the table to the getter that should read it. The member pointer lets one
// helper drive getters of any record class.
template <class Record>
struct StrCase {
  std::string_view field;
  ShortStr (Record::*get)() const;
};

// Each text fills its field completely, so a getter that assumes a smaller capacity returns a cut
// text and fails. The fatal assertion on the type returns from this helper only: the remaining
// cases are skipped, but the calling test goes on.
template <class Record>
void checkStringFields(std::span<const FieldInfo> table,
                       std::initializer_list<StrCase<Record>> cases) {
  char first = 'A';
  for (const auto& c : cases) {
    const FieldInfo& f = fieldNamed(table, c.field);
    ASSERT_EQ(f.type, FieldType::Str) << c.field;
    // A new record for each case keeps text left by an earlier field from satisfying a getter that
    // reads the wrong offset.
    Record r;
    std::string text = fillText(f.capacity, first);
    // Moves the starting letter on for the next field and wraps after 'Z'. The sixteen cases of a
    // call here start with 'A' to 'P'.
    first = first == 'Z' ? 'A' : static_cast<char>(first + 1);
    r.setStr(f.offset, f.capacity, text);
    // The parentheses around the member access are required, because a call binds more tightly
    // than the .* operator.
    EXPECT_EQ(((r).*(c.get))().str(), text) << c.field;
    // A broken length byte reads as the capacity, never past the field.
    r.bytes()[f.offset] = static_cast<uint8_t>(std::min<size_t>(f.capacity + 1, 255));
    // A capacity of 255 is left out because a length byte cannot hold a larger number, so no
    // broken length exists for it.
    if (f.capacity < 255) {
      // Marks the first byte after the text. With capacity 60 the length byte now says 61 and the
      // mark lies 61 bytes after it; a getter that trusted the length, or assumed a larger
      // capacity, would return the '#' as well.
      r.bytes()[f.offset + 1 + f.capacity] = '#';
      EXPECT_EQ(((r).*(c.get))().str(), text) << c.field;
    }
  }
}

// Value has to be exactly the getter's return type, since member function pointers do not convert
// between return types. That is why the tests below make one call for each type.
template <class Record, class Value>
struct NumCase {
  std::string_view field;
  Value (Record::*get)() const;
  Value value;
};

// The table's type, not Value, decides how many bytes are stored, so a getter returning bool or
// char is still tested against the field's declared storage. Give cases nonzero values: in a
// zero-filled record, a zero or false would pass even when the getter reads the wrong place.
template <class Record, class Value>
void checkNumberFields(std::span<const FieldInfo> table,
                       std::initializer_list<NumCase<Record, Value>> cases) {
  for (const auto& c : cases) {
    const FieldInfo& f = fieldNamed(table, c.field);
    Record r;
    switch (f.type) {
      case FieldType::U8:
      // Both types take one byte: the parity case stores 'E' as 69, and a bool case stores true as
      // 1.
      case FieldType::Char:
        r.setU8(f.offset, static_cast<uint8_t>(c.value));
        break;
      case FieldType::U16:
        r.setU16(f.offset, static_cast<uint16_t>(c.value));
        break;
      case FieldType::I32:
        r.setI32(f.offset, static_cast<int32_t>(c.value));
        break;
      case FieldType::Real:
        r.setReal(f.offset, static_cast<double>(c.value));
        break;
      case FieldType::Str:
        // FAIL also returns from the helper, so control does not reach the comparison and later
        // cases in the list are not run.
        FAIL() << c.field << " is a string";
    }
    EXPECT_EQ(((r).*(c.get))(), c.value) << c.field;
  }
}

TEST(NodeConfig, StringFieldsReadWhereTheTableSays) {
  // The record type is spelled out because it cannot be deduced from nested braces.
  checkStringFields<NodeConfig>(
      nodeConfigFields(), {{"board_name", &NodeConfig::boardName},
                           {"sysop_name", &NodeConfig::sysopName},
                           {"board_location", &NodeConfig::boardLocation},
                           {"system_directory", &NodeConfig::systemDirectory},
                           {"node_directory", &NodeConfig::nodeDirectory},
                           {"private_list_directory", &NodeConfig::privateListDirectory},
                           {"info_directory", &NodeConfig::infoDirectory},
                           {"capture_directory", &NodeConfig::captureDirectory},
                           {"interrupt_vector_override", &NodeConfig::interruptVectorOverride},
                           {"port_base_override", &NodeConfig::portBaseOverride},
                           {"modem_hang_up_text", &NodeConfig::modemHangUpText},
                           {"modem_off_hook_text", &NodeConfig::modemOffHookText},
                           {"system_password", &NodeConfig::systemPassword},
                           {"second_system_password", &NodeConfig::secondSystemPassword},
                           {"new_user_password", &NodeConfig::newUserPassword},
                           {"vip_password", &NodeConfig::vipPassword}});
}

TEST(NodeConfig, NumberFieldsReadWhereTheTableSays) {
  checkNumberFields<NodeConfig, uint8_t>(
      nodeConfigFields(), {{"irq_override", &NodeConfig::irqOverride, 5},
                           {"port_driver", &NodeConfig::portDriver, node_config::kPortDriverUart},
                           {"port_number", &NodeConfig::portNumber, 2},
                           {"data_bits", &NodeConfig::dataBits, 7},
                           {"stop_bits", &NodeConfig::stopBits, 2},
                           {"status_text_colour", &NodeConfig::statusTextColour, 14},
                           {"status_background_colour", &NodeConfig::statusBackgroundColour, 1},
                           {"status_alert_colour", &NodeConfig::statusAlertColour, 12},
                           {"first_status_page", &NodeConfig::firstStatusPage, 9}});
  // 115200 does not fit in 16 bits; a getter reading only the low half would give 49664.
  checkNumberFields<NodeConfig, int32_t>(nodeConfigFields(),
                                         {{"port_speed", &NodeConfig::portSpeed, 115200}});
  checkNumberFields<NodeConfig, char>(nodeConfigFields(), {{"parity", &NodeConfig::parity, 'E'}});
  // Each switch is set alone in its own record, so a getter that reads a neighbouring switch sees
  // false and fails.
  checkNumberFields<NodeConfig, bool>(
      nodeConfigFields(),
      {{"call_alarm_flash", &NodeConfig::callAlarmFlash, true},
       {"call_alarm_sound", &NodeConfig::callAlarmSound, true},
       {"read_corvane_drop_file", &NodeConfig::readCorvaneDropFile, true},
       {"monochrome_screen", &NodeConfig::monochromeScreen, true},
       {"number_conferences_by_position", &NodeConfig::numberConferencesByPosition, true},
       {"screen_25_lines", &NodeConfig::screen25Lines, true},
       {"screen_30_lines", &NodeConfig::screen30Lines, true},
       {"screen_34_lines", &NodeConfig::screen34Lines, true},
       {"screen_43_lines", &NodeConfig::screen43Lines, true},
       {"screen_50_lines", &NodeConfig::screen50Lines, true},
       {"screen_60_lines", &NodeConfig::screen60Lines, true},
       {"watch_calls_in_local_mode", &NodeConfig::watchCallsInLocalMode, true}});
}

TEST(NodeConfig, IndexedTextsAndTheirBounds) {
  NodeConfig c;
  // Entries are one length byte plus the capacity apart, here 66 for 65 characters. Macro n starts
  // at 2313 + 66 * (n - 1), which puts macro 20 at 3567.
  c.setStr(2313, 65, "macro one");
  c.setStr(2313 + 66 * 19, 65, "macro twenty");
  // For protocols and languages the literal base is where a number 0 would be, one entry before
  // the first. Protocol 1 is therefore at 4059 and language 1 at 4704.
  c.setStr(4028 + 31 * 1, 30, "Zmodem");
  c.setStr(4028 + 31 * 20, 30, "last protocol");
  c.setStr(4643 + 61 * 1, 60, "C:\\TEXT\\ENGLISH");
  c.setStr(4643 + 61 * 10, 60, "C:\\TEXT\\TENTH");
  EXPECT_EQ(c.sysopMacro(1), "macro one");
  EXPECT_EQ(c.sysopMacro(20), "macro twenty");
  EXPECT_EQ(c.protocolName(1), "Zmodem");
  EXPECT_EQ(c.protocolName(20), "last protocol");
  EXPECT_EQ(c.languageDirectory(1), "C:\\TEXT\\ENGLISH");
  EXPECT_EQ(c.languageDirectory(10), "C:\\TEXT\\TENTH");
  // Numbers out of the tables (a drop record's protocol or language byte
  // can hold anything) read as empty rather than another field.
  for (size_t n : {0, 21, 255}) {
    EXPECT_EQ(c.sysopMacro(n), "") << n;
    EXPECT_EQ(c.protocolName(n), "") << n;
  }
  // Languages end at 10, hence the separate list. Without a bounds check, number 0 would be read
  // at 4643, which lies within the entry of protocol 19 (4617 to 4647).
  for (size_t n : {0, 11, 255}) EXPECT_EQ(c.languageDirectory(n), "") << n;
}

TEST(NodeConfig, ScreenSizeSwitchesCanBeChangedInMemory) {
  NodeConfig c;
  c.setScreen50Lines(true);
  c.setScreen25Lines(true);
  // Clearing a switch that was set before makes the zero expected below the work of the setter; on
  // an untouched record it would prove nothing.
  c.setScreen50Lines(false);
  EXPECT_EQ(c.u8(5317), 1);
  EXPECT_EQ(c.u8(5321), 0);
}

TEST(DropRecord, StringFieldsReadWhereTheTableSays) {
  // The same filler goes into fields such as last_call_date and terminal_mode, so these getters
  // must hand back the stored text without parsing or validating it.
  checkStringFields<DropRecord>(dropRecordFields(),
                                {{"user_name", &DropRecord::userName},
                                 {"user_location", &DropRecord::userLocation},
                                 {"real_name", &DropRecord::realName},
                                 {"net_name", &DropRecord::netName},
                                 {"user_password", &DropRecord::userPassword},
                                 {"phone_number", &DropRecord::phoneNumber},
                                 {"computer_type", &DropRecord::computerType},
                                 {"conference_access_group", &DropRecord::conferenceAccessGroup},
                                 {"last_call_date", &DropRecord::lastCallDate},
                                 {"sender_name", &DropRecord::senderName},
                                 {"seconds_left_since", &DropRecord::secondsLeftSince},
                                 {"connect_speed_text", &DropRecord::connectSpeedText},
                                 {"connect_text", &DropRecord::connectText},
                                 {"terminal_mode", &DropRecord::terminalMode},
                                 {"conference_directory", &DropRecord::conferenceDirectory},
                                 {"command_words", &DropRecord::commandWords}});
}

TEST(DropRecord, NumberFieldsReadWhereTheTableSays) {
  // 70000 would come back as 4464 if only 16 bits were read, and -5 shows that the sign survives.
  checkNumberFields<DropRecord, int32_t>(
      dropRecordFields(), {{"current_conference", &DropRecord::currentConference, 70000},
                           {"call_count", &DropRecord::callCount, 1234},
                           {"files_uploaded", &DropRecord::filesUploaded, 11},
                           {"files_downloaded", &DropRecord::filesDownloaded, 22},
                           {"bytes_downloaded_today", &DropRecord::bytesDownloadedToday, 33},
                           {"daily_download_limit", &DropRecord::dailyDownloadLimit, 44},
                           {"messages_left", &DropRecord::messagesLeft, 55},
                           {"messages_read", &DropRecord::messagesRead, 66},
                           {"upload_cps", &DropRecord::uploadCps, 1650},
                           {"download_cps", &DropRecord::downloadCps, 1700},
                           {"seconds_left", &DropRecord::secondsLeft, -5},
                           {"status_copy_long", &DropRecord::statusCopyLong, 77},
                           {"chat_seconds_total", &DropRecord::chatSecondsTotal, 88},
                           {"longest_chat_seconds", &DropRecord::longestChatSeconds, 99},
                           {"connect_speed", &DropRecord::connectSpeed, 38400}});
  // The two bytes differ, so a swapped read would give 0x3412.
  checkNumberFields<DropRecord, uint16_t>(dropRecordFields(),
                                          {{"lines_per_page", &DropRecord::linesPerPage, 0x1234}});
  // The byte of listed_in_who_is_online has two getters: the raw number is checked here and the
  // bool view of the same table entry in the last call of this test.
  checkNumberFields<DropRecord, uint8_t>(
      dropRecordFields(), {{"transfer_ratio", &DropRecord::transferRatio, 3},
                           {"ratio_type", &DropRecord::ratioType, 4},
                           {"security_level", &DropRecord::securityLevel, 110},
                           {"language_number", &DropRecord::languageNumber, 2},
                           {"default_protocol", &DropRecord::defaultProtocol, 6},
                           {"listed_in_who_is_online", &DropRecord::listedInWhoIsOnlineByte, 1},
                           {"bbs_node_number", &DropRecord::bbsNodeNumber, 7},
                           {"status_copy_byte", &DropRecord::statusCopyByte, 200}});
  // The comparison is exact, so the stored format has to hold these values without rounding.
  // 123456789 is odd and needs 27 significant bits, more than a 32-bit float keeps.
  checkNumberFields<DropRecord, double>(
      dropRecordFields(), {{"bytes_uploaded", &DropRecord::bytesUploaded, 1.5e9},
                           {"bytes_downloaded", &DropRecord::bytesDownloaded, 123456789.0}});
  checkNumberFields<DropRecord, bool>(
      dropRecordFields(), {{"user_hidden", &DropRecord::userHidden, true},
                           {"status_f_forced", &DropRecord::statusFForced, true},
                           {"listed_in_who_is_online", &DropRecord::listedInWhoIsOnline, true},
                           {"sysop_has_chatted", &DropRecord::sysopHasChatted, true},
                           {"carrier_lost", &DropRecord::carrierLost, true},
                           {"status_flag_s", &DropRecord::statusFlagS, true},
                           {"status_flag_c", &DropRecord::statusFlagC, true},
                           {"status_bar_shown", &DropRecord::statusBarShown, true},
                           {"capture_on", &DropRecord::captureOn, true},
                           {"status_flag_f", &DropRecord::statusFlagF, true},
                           {"user_wants_sysop", &DropRecord::userWantsSysop, true},
                           {"local_mode", &DropRecord::localMode, true}});
}

TEST(DropRecord, WritesAreSeenAtOnceAndCutToTheField) {
  DropRecord d;
  d.setCurrentConference(-2);
  EXPECT_EQ(d.i32(206), -2);
  std::string longDir(80, 'D');
  d.setConferenceDirectory(longDir);
  // The length byte is at 766 and the 60 characters fill 767 to 826, which makes 827 the first
  // byte that must stay untouched.
  EXPECT_EQ(d.u8(766), 60);
  EXPECT_EQ(d.conferenceDirectory().str(), std::string(60, 'D'));
  EXPECT_EQ(d.u8(766 + 61), 0);  // nothing written past the field
  d.setSecondsLeft(1200);
  EXPECT_EQ(d.i32(368), 1200);
  d.setCarrierLost(true);
  d.setSysopHasChatted(true);
  d.setUserWantsSysop(false);
  // These follow the order of the setter calls, not of the offsets. True has to be stored as
  // exactly 1, not just as some nonzero byte.
  EXPECT_EQ(d.u8(740), 1);
  EXPECT_EQ(d.u8(737), 1);
  EXPECT_EQ(d.u8(760), 0);
}

TEST(DropRecord, LittleEndianLayoutOfNumbers) {
  DropRecord d;
  // The four bytes land as 04 03 02 01 at 206 to 209. The 16-bit number starts right behind them,
  // so the checks at 209 and 210 also show that neither write spills into the other.
  d.setI32(206, 0x01020304);
  d.setU16(210, 0x0506);
  EXPECT_EQ(d.bytes()[206], 0x04);
  EXPECT_EQ(d.bytes()[209], 0x01);
  EXPECT_EQ(d.bytes()[210], 0x06);
  EXPECT_EQ(d.linesPerPage(), 0x0506);
}

// A half-open byte range: end is one past the last byte, so two fields that touch have equal end
// and begin.
struct Span {
  size_t begin, end;
  std::string name;
};

std::vector<Span> spansOf(std::span<const FieldInfo> fields) {
  std::vector<Span> spans;
  for (const FieldInfo& f : fields) {
    for (size_t i = 0; i < f.count; ++i) {
      // offsetOf takes the field's own numbering, which starts at firstIndex. With firstIndex 1
      // and count 3 it is asked for 1, 2 and 3, while the names in the messages end in .0, .1 and
      // .2.
      size_t at = f.offsetOf(f.firstIndex + i);
      spans.push_back({at, at + f.width(), std::string(f.name) + "." + std::to_string(i)});
    }
  }
  // The overlap test compares neighbours only and depends on this order.
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin; });
  return spans;
}

TEST(RecordFields, NoTwoFieldsOverlap) {
  for (auto table : {nodeConfigFields(), dropRecordFields(), nodeStatusFields()}) {
    auto spans = spansOf(table);
    for (size_t i = 1; i < spans.size(); ++i) {
      // Checking neighbours is enough: if a range reaches into any later one, it also reaches into
      // the next, which begins no later. Gaps between fields are allowed, and the record's total
      // size is not checked here.
      EXPECT_LE(spans[i - 1].end, spans[i].begin) << spans[i - 1].name << " / " << spans[i].name;
    }
  }
}

// The records are used as raw byte images, so padding, a virtual function or an additional data
// member would shift or lengthen what is exchanged with the host.
TEST(RecordSizes, AsTheHostWritesThem) {
  EXPECT_EQ(sizeof(NodeConfig), 10000u);
  EXPECT_EQ(sizeof(DropRecord), 1453u);
  EXPECT_EQ(sizeof(NodeStatusRecord), 106u);
  EXPECT_EQ(sizeof(StringRecord), 256u);
}

TEST(NodeStatusRecord, FieldsAndActivityFilling) {
  NodeStatusRecord n;
  n.setUserName("SYSOP");
  n.setUserLocation("Here");
  n.setConnectSpeed(28800);
  n.setPortSpeed(38400);
  n.setListedInWhoIsOnline(1);
  n.setNodeStatus(node_status::kStatusInChat);
  n.setSecondsLeft(600);
  n.setStatusCopyLong(9);
  n.setCurrentConference(3);
  n.setStatusCopyByte(4);
  n.setActivity("Lister");
  // The activity is padded with spaces to its full width: 6 letters and 14 spaces, with a length
  // byte of 20 even for a short text.
  EXPECT_EQ(n.activity().str(), "Lister              ");
  EXPECT_EQ(n.u8(72), 20);
  // Done before the remaining fields are checked, so that a spill would show. The activity
  // occupies 72 to 92, and the seconds left begin directly after it at 93.
  n.setActivity("An activity far longer than twenty");
  EXPECT_EQ(n.activity().str(), "An activity far long");
  EXPECT_EQ(n.userName(), "SYSOP");
  EXPECT_EQ(n.userLocation(), "Here");
  EXPECT_EQ(n.i32(62), 28800);
  EXPECT_EQ(n.i32(66), 38400);
  EXPECT_EQ(n.u8(70), 1);
  EXPECT_EQ(n.u8(71), 17);
  EXPECT_EQ(n.i32(93), 600);
  EXPECT_EQ(n.i32(97), 9);
  EXPECT_EQ(n.i32(101), 3);
  EXPECT_EQ(n.u8(105), 4);
}

TEST(StringRecord, TextTakesTheWholeRecord) {
  StringRecord r;
  // 255 is the most a one-byte length can express, and with that byte it fills the 256-byte record
  // exactly.
  std::string full(255, 'w');
  r.setText(full);
  EXPECT_EQ(r.u8(0), 255);
  EXPECT_EQ(r.text().str(), full);
  // A shorter text over a full one shows that the length is lowered too; otherwise the old 'w'
  // characters would follow the new text.
  r.setText("Press a key");
  EXPECT_EQ(r.text(), "Press a key");
}

}  // namespace
}  // namespace lx::records
