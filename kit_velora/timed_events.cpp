/*
 * Picks the next timed event from the node's events file, keeps it in the online state and carries
 * it out. readEvents feeds the lines to an EventLineChooser, which holds on to the one due
 * soonest, and applyEventLine turns that line into a time, a kind byte and a parameter. The kind
 * byte packs the kind number with bits for the modem hook and for whom the event is; runEvent and
 * eventDescription both unpack it. runEvent stores the event's time in eventDoneTime, and the next
 * readEvents passes that minute over.
 */
#include "kit_velora/timed_events.h"

#include <array>
#include <string>
#include <string_view>

#include "core/str_util.h"
#include "kit_velora/online_supervision.h"
#include "platform/dos/dos.h"
#include "platform/screen/crt.h"

namespace lx::velora {

namespace {

using namespace event_kind;

constexpr char kCommentLead = ';';
constexpr size_t kTimeLength = 5;  // HH:MM
// The events file gives minutes; an event is due until its minute's end.
constexpr char kMinuteEnd[] = ":59";
// Word 1 is the time, so keywords start at word 2. The parameter is read from word 3, which puts a
// kind keyword that takes one directly after the time.
constexpr uint8_t kFirstKeyword = 2;
constexpr uint8_t kParameterWord = 3;

// What a kind keyword does to the working "for" bits.
enum class ForBits : uint8_t { Keep, No, Yes };

struct KindKeyword {
  std::string_view word;
  ForBits forBits;
  uint8_t kind;
  bool takesParameter;
};

// Words are compared whole, so "RUN" does not match "RUNDOOR" and the order of the entries does
// not matter.
constexpr std::array<KindKeyword, 8> kKindKeywords = {{
    {"RESET", ForBits::No, kBbsReset, false},
    {"LOGOFF", ForBits::Yes, kForcedLogoff, false},
    {"RUNDOOR", ForBits::Yes, kOnlineDoor, true},
    {"RUN", ForBits::No, kOfflineDoor, true},
    {"TYPE", ForBits::Yes, kType, true},
    {"CDPLAY", ForBits::Keep, kCdPlay, true},
    {"CDSTOP", ForBits::Keep, kCdStop, false},
    {"BEEP", ForBits::Keep, kBeep, true},
}};

constexpr char kOffHookWord[] = "OFFHOOK";
constexpr char kOnHookWord[] = "ONHOOK";

// Looked up by kind number, so the table's order must follow the numbers in event_kind.
struct KindText {
  const char* text;
  bool withParameter;
};
// Kinds 10..15 have no text.
constexpr std::array<KindText, 10> kKindTexts = {{
    {" No Event ", false},
    {" BBS Reset ", false},
    {" Exit BBS ", false},
    {" Online Door ", true},
    {" Cd Start Track:", true},
    {" Cd Stop", false},
    {" Type ", true},
    {" Offline Door ", true},
    {" Beep ", true},
    {" Forced Logoff ", false},
}};

// The kind bits runEvent tests, as the kinds combine them.
constexpr uint8_t kLogoffBits = 0x09;     // bits 0 and 3: forced logoff
constexpr uint8_t kBeepBit = 0x08;        // bit 3 alone: beep
constexpr uint8_t kTypeBits = 0x06;       // bits 1 and 2: the "TYPE" kind
constexpr uint8_t kKeepBorderBit = 0x04;  // kinds 4..7 leave the border red

// True only when all the given bits are set: kind 8 has the beep bit but fails the logoff test,
// which needs bit 0 as well.
bool hasBits(uint8_t kind, uint8_t bits) {
  return (kind & bits) == bits;
}

bool isComment(const ShortStr& line) {
  return line.at(1) == kCommentLead;
}

uint8_t withForBits(uint8_t forBits, ForBits change) {
  switch (change) {
    case ForBits::No:
      return kForNo;
    case ForBits::Yes:
      return kForYes;
    case ForBits::Keep:
      break;
  }
  return forBits;
}

// The pause comes before each tone, which keeps repeated beeps apart. A count of zero or less
// makes no sound.
void beep(int16_t times) {
  for (int16_t i = 0; i < times; ++i) {
    pc::crt::delay(timed_events::kBeepGapMs);
    pc::crt::sound(timed_events::kBeepHz);
    pc::crt::delay(timed_events::kBeepMs);
    pc::crt::noSound();
  }
}

void actOnKind(KitState& kit, KitServices& services, const EventSlot& event) {
  uint8_t kind = event.kind;
  // Tested before the beep because kind 9 contains the beep bit too; the other way round a forced
  // logoff would only beep.
  if (hasBits(kind, kLogoffBits)) {
    kit.online().eventForcesLogoff = true;
  } else if (hasBits(kind, kBeepBit)) {
    // The parameter is the number of beeps.
    beep(toInt(event.parameter));
  } else if (hasBits(kind, kTypeBits) && hasBits(kind, kForYes) && !hasBits(kind, kForNo)) {
    // Kind 7, the offline door, has both "TYPE" bits as well. Its keyword sets No where "TYPE"
    // sets Yes, so the two For tests keep a door's parameter from being shown as a file.
    services.showFile(languageFile(kit, event.parameter));
  } else if (!hasBits(kind, kKeepBorderBit)) {
    setBorderColour(supervision::kBorderOff);
  }
}

// Each line of the file to the chooser, cut as it is kept.
void considerLines(const std::string& path, EventLineChooser& chooser) {
  pc::dos::TextFile file;
  if (file.openRead(path) != pc::dos::kOk) return;
  std::string line;
  // A failed read ends the loop just as the end of the file does, and the lines considered so far
  // still count.
  while (!file.eof() && file.readLine(line, ShortStr::kMaxLength) == pc::dos::kOk) {
    chooser.consider(ShortStr(line));
  }
  file.close();
}

}  // namespace

EventSlot nextEventOf(const OnlineState& online) {
  return {online.eventTime, online.eventKind, online.eventParameter};
}

void setNextEvent(OnlineState& online, const EventSlot& slot) {
  online.eventTime = slot.time;
  online.eventKind = slot.kind;
  online.eventParameter = slot.parameter;
}

EventLineChooser::EventLineChooser(const ShortStr& now, const ShortStr& lastRunTime)
    : now_(now), thisMinute_(now.copy(1, kTimeLength)), lastRunTime_(lastRunTime) {}

void EventLineChooser::consider(const ShortStr& line) {
  if (isComment(line)) return;
  ShortStr time = wordOf(line, 1);
  ShortStr minute = time.copy(1, kTimeLength);
  // Skips the event already run and anything in the current minute. At 14:30:20 a 14:30 line is
  // passed over, while 14:31 is measured to 14:31:59, 99 seconds away.
  if (minute == lastRunTime_ || minute == thisMinute_) return;
  int32_t t = secondsUntil(now_, time + kMinuteEnd);
  // The first usable line is taken whatever its distance. After that an equal distance also wins,
  // so of two lines for the same minute the later one is kept.
  if (!chosen_ || t <= soonest_) {
    chosen_ = line;
    soonest_ = t;
  }
}

std::optional<ShortStr> chooseEventLine(const std::vector<ShortStr>& lines, const ShortStr& now,
                                        const ShortStr& lastRunTime) {
  EventLineChooser chooser(now, lastRunTime);
  for (const ShortStr& line : lines) chooser.consider(line);
  return chooser.chosen();
}

void applyEventLine(EventSlot& slot, const ShortStr& line) {
  const ShortStr time = wordOf(line, 1).copy(1, kTimeLength);
  uint8_t forBits = 0;
  // The counter is wider than the word number it is cast to; a uint8_t would wrap after 255 and
  // never end the loop by itself.
  for (unsigned n = kFirstKeyword; n <= UINT8_MAX; ++n) {
    ShortStr word = upperCase(wordOf(line, static_cast<uint8_t>(n)));
    if (word.empty()) break;
    // Set only once a second word is found, so a line with nothing but a time leaves the slot as
    // it was.
    slot.time = time;
    if (word == kOffHookWord) {
      slot.kind |= kOffHook;
      continue;
    }
    if (word == kOnHookWord) {
      slot.kind |= kOnHook;
      continue;
    }
    for (const KindKeyword& keyword : kKindKeywords) {
      if (word.view() != keyword.word) continue;
      forBits = withForBits(forBits, keyword.forBits);
      // This replaces the whole kind byte, while the hook words only add their bit to it. "RESET
      // OFFHOOK" therefore ends with both the reset kind and the off-hook bit.
      slot.kind = static_cast<uint8_t>(forBits + keyword.kind);
      // Read again from the line because word was put in upper case for matching; the parameter
      // keeps its own case.
      if (keyword.takesParameter) slot.parameter = wordOf(line, kParameterWord);
    }
  }
}

void readEvents(KitState& kit) {
  ShortStr name = "EVENTS." + intToText(kit.drop.bbsNodeNumber(), 0);
  std::string path = hostPath(kit.nodeConfig.nodeDirectory(), name);
  if (!pc::dos::fileExists(path)) return;
  OnlineState& online = kit.online();
  EventLineChooser chooser(timeHms(), online.eventDoneTime);
  considerLines(path, chooser);
  const std::optional<ShortStr>& line = chooser.chosen();
  if (!line) return;
  // The slot starts from the event now held, so whatever the line does not set carries over. With
  // no file or no usable line, the held event stays untouched.
  EventSlot slot = nextEventOf(online);
  applyEventLine(slot, *line);
  setNextEvent(online, slot);
}

void runEvent(KitState& kit, KitServices& services) {
  setBorderColour(timed_events::kBorderFlash);
  setBorderColour(timed_events::kBorderRed);
  OnlineState& online = kit.online();
  EventSlot event = nextEventOf(online);
  // Noted before the event acts; the chooser compares this HH:MM with each line's minute.
  online.eventDoneTime = event.time;
  if (hasBits(event.kind, kOffHook)) kit.port.portSend(kit.nodeConfig.modemOffHookText() + "\r");
  if (hasBits(event.kind, kOnHook)) kit.port.portHangUp();
  actOnKind(kit, services, event);
}

ShortStr eventDescription(const OnlineState& online) {
  uint8_t kind = online.eventKind;
  ShortStr text = online.eventTime;
  size_t k = kind & kKindMask;
  // Kinds without an entry show only their time, and the check keeps the index inside the table.
  if (k < kKindTexts.size()) {
    text += kKindTexts[k].text;
    if (kKindTexts[k].withParameter) text += online.eventParameter + " ";
  }
  text = padText(text, timed_events::kDescriptionWidth, Pad::Yes);
  // The hook texts are all seven characters and the For texts six, so the columns stay aligned
  // from one event to the next.
  text += hasBits(kind, kOffHook) ? "Offhook" : hasBits(kind, kOnHook) ? "Onhook " : "  -    ";
  text += " ";
  text += hasBits(kind, kForYes) ? " Yes  " : hasBits(kind, kForNo) ? " No   " : " Both ";
  return text;
}

}  // namespace lx::velora
