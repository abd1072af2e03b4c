/*
 * Follows a key from terminal bytes to the program's INT 16h call. Byte sequences go into a
 * `KeyDecoder` with the time of each byte, and come out as 16-bit keys with the scan code in the
 * high byte and the character in the low one. The keyboard tests push such keys into a `Keyboard`
 * and read them back through the interrupt, so the buffer, the queue behind it and the holds are
 * seen as a program sees them. The descriptor tests join both halves through a pipe. Only time can
 * tell a lone ESC from the start of a sequence, so decoder tests finish with `expire`.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/coarse_clock.h"
#include "platform/machine.h"
#include "platform/screen/fd_keys.h"
#include "platform/screen/key_decoder.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/pc_keys.h"

namespace lx::pc {
namespace {

// Feeds the bytes all at one moment and ends any pending ESC, as a quiet
// line afterwards would.
std::vector<uint16_t> decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<uint16_t> keys;
  // Every byte carries time 0, so no quiet time can pass inside a sequence and split it.
  for (unsigned char c : bytes) decoder.feed(c, 0, keys);
  decoder.expire(KeyDecoder::kEscapeTimeoutMs, keys);
  return keys;
}

struct KeyCase {
  std::string bytes;
  uint16_t key;
};

// Each result is compared with a list of exactly one key, so a sequence that gives an extra key
// fails just as one that gives none.
void expectDecodes(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    std::string shown;
    for (unsigned char ch : c.bytes) shown += ch == 0x1B ? std::string("ESC") : std::string(1, ch);
    EXPECT_EQ(decode(c.bytes), std::vector<uint16_t>{c.key}) << shown;
  }
}

// A `std::string` rather than a literal, so that `+` with a character or another literal joins
// text instead of moving a pointer.
const std::string kEsc = "\x1b";

// xterm's sequences for F1..F10 without and with a modifier parameter m.
std::string functionSequence(int n, int m) {
  // F5 to F10, found at `n - 5`; the numbers skip 16, so they cannot be computed from n. Valid n
  // runs from 1 to 10, as the tables end there.
  static const char* const kTilde[] = {"15", "17", "18", "19", "20", "21"};
  static const char kSs3[] = {'P', 'Q', 'R', 'S'};
  // F2 alone is ESC O Q, and with modifier 5 it is ESC [1;5Q. From F5 on the key is a number
  // instead: F6 with modifier 3 is ESC [17;3~.
  if (n <= 4)
    return m == 1 ? kEsc + "O" + kSs3[n - 1] : kEsc + "[1;" + std::to_string(m) + kSs3[n - 1];
  std::string number = kTilde[n - 5];
  return m == 1 ? kEsc + "[" + number + "~" : kEsc + "[" + number + ";" + std::to_string(m) + "~";
}

TEST(KeyDecoder, FunctionKeysWithEveryModifier) {
  struct Set {
    int xtermModifier;
    uint8_t firstScan;
  };
  // No modifier, Shift, Ctrl and Alt. Each has a run of ten consecutive scan codes, so Ctrl-F3 is
  // 0x5E + 3 - 1 = 0x60, giving the key 0x6000.
  const Set sets[] = {{1, 0x3B}, {2, 0x54}, {5, 0x5E}, {3, 0x68}};
  std::vector<KeyCase> cases;
  for (const Set& set : sets) {
    for (int n = 1; n <= 10; ++n) {
      cases.push_back({functionSequence(n, set.xtermModifier),
                       static_cast<uint16_t>((set.firstScan + n - 1) << 8)});
    }
  }
  // F11 and F12 lie outside those runs and have codes of their own, so they are listed one by one.
  cases.push_back({kEsc + "[23~", 0x8500});
  cases.push_back({kEsc + "[24~", 0x8600});
  cases.push_back({kEsc + "[24;5~", 0x8A00});
  cases.push_back({kEsc + "[11~", 0x3B00});  // older xterms' F1
  expectDecodes(cases);
}

TEST(KeyDecoder, AltLettersGiveTheirScanCodes) {
  const char* letters = "abcdefghijklmnopqrstuvwxyz";
  // In step with `letters`. Scan codes follow the rows of the keyboard and not the alphabet (a, s,
  // d are 1Eh, 1Fh, 20h), which is why a table is needed.
  const uint8_t scans[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  std::vector<KeyCase> cases;
  for (int i = 0; i < 26; ++i) {
    cases.push_back({kEsc + letters[i], static_cast<uint16_t>(scans[i] << 8)});
    // Alt-Shift-O is ESC O, the start of a sequence; it is Alt-O when nothing follows.
    cases.push_back(
        {kEsc + static_cast<char>(letters[i] - 'a' + 'A'), static_cast<uint16_t>(scans[i] << 8)});
  }
  expectDecodes(cases);
}

TEST(KeyDecoder, AltDigitsAreSeventyEightToEightyOne) {
  std::vector<KeyCase> cases;
  for (int d = 1; d <= 9; ++d) {
    // 1 gives 0x78 and 9 gives 0x80. The 0 key sits after the 9, so its code is 0x81 and it cannot
    // join the loop.
    cases.push_back({kEsc + static_cast<char>('0' + d), static_cast<uint16_t>((0x77 + d) << 8)});
  }
  cases.push_back({kEsc + "0", 0x8100});
  cases.push_back({kEsc + "-", 0x8200});
  cases.push_back({kEsc + "=", 0x8300});
  expectDecodes(cases);
}

// Terminals send cursor keys as ESC [ or ESC O depending on their mode, and both must give the
// same key. Modifier 5 is Ctrl and 3 is Alt, each with its own code; Shift, 2, gives the plain
// key. ESC [Z is Shift-Tab: the scan code of Tab with no character.
TEST(KeyDecoder, CursorAndEditingKeys) {
  expectDecodes({
      {kEsc + "[A", 0x4800},    {kEsc + "[B", 0x5000},    {kEsc + "[C", 0x4D00},
      {kEsc + "[D", 0x4B00},    {kEsc + "OA", 0x4800},    {kEsc + "OB", 0x5000},
      {kEsc + "OC", 0x4D00},    {kEsc + "OD", 0x4B00},    {kEsc + "[5~", 0x4900},
      {kEsc + "[6~", 0x5100},   {kEsc + "[H", 0x4700},    {kEsc + "[F", 0x4F00},
      {kEsc + "OH", 0x4700},    {kEsc + "OF", 0x4F00},    {kEsc + "[1~", 0x4700},
      {kEsc + "[4~", 0x4F00},   {kEsc + "[2~", 0x5200},   {kEsc + "[3~", 0x5300},
      {kEsc + "[1;5A", 0x8D00}, {kEsc + "[1;5B", 0x9100}, {kEsc + "[1;5D", 0x7300},
      {kEsc + "[1;5C", 0x7400}, {kEsc + "[1;5H", 0x7700}, {kEsc + "[1;5F", 0x7500},
      {kEsc + "[5;5~", 0x8400}, {kEsc + "[6;5~", 0x7600}, {kEsc + "[1;3A", 0x9800},
      {kEsc + "[1;2A", 0x4800}, {kEsc + "[Z", 0x0F00},
  });
}

// The scan code names the key and the low byte the character, so "1" and "!" share 02h, and Ctrl-A
// is the A key's 1Eh with character 01h. Characters that arrive as UTF-8 have a scan code of zero.
TEST(KeyDecoder, PlainBytes) {
  expectDecodes({
      {"\r", 0x1C0D},
      {"\n", 0x1C0D},
      {"\x7f", 0x0E08},
      {"\b", 0x0E08},
      {"\t", 0x0F09},
      {"a", 0x1E61},
      {"A", 0x1E41},
      {"1", 0x0231},
      {"!", 0x0221},
      {" ", 0x3920},
      {"\x01", 0x1E01},
      {"\x1a", 0x2C1A},
      {"\xc3\xa9", 0x0082},      // é as UTF-8 is CP437 82h
      {"\xe2\x96\x91", 0x00B0},  // ░
      {kEsc + "\r", 0x1C00},     // Alt-Enter
  });
}

TEST(KeyDecoder, LoneEscapeWaitsForTheQuietTime) {
  KeyDecoder decoder;
  std::vector<uint16_t> keys;
  decoder.feed(0x1B, 1000, keys);
  // One millisecond short of the limit the ESC is still pending; at exactly the limit, below, it
  // becomes a key.
  decoder.expire(1000 + KeyDecoder::kEscapeTimeoutMs - 1, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.expire(1000 + KeyDecoder::kEscapeTimeoutMs, keys);
  EXPECT_EQ(keys, std::vector<uint16_t>{keys::kKeyEsc});
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, TimeBetweenBytesDecides) {
  struct Timed {
    std::vector<std::pair<uint8_t, int64_t>> bytes;
    std::vector<uint16_t> keys;
  };
  // These times hold only while `kEscapeTimeoutMs` is above 70 and no more than 150: a gap of 70
  // must keep a sequence together and one of 150 must end it.
  const Timed cases[] = {
      // A key after the quiet time is a key of its own, not Alt.
      {{{0x1B, 0}, {'a', 150}}, {0x011B, 0x1E61}},
      // Quiet is counted from the last byte: a slow sequence still decodes.
      {{{0x1B, 0}, {'[', 70}, {'A', 140}}, {0x4800}},
      {{{0x1B, 0}, {0x1B, 10}, {'[', 20}, {'A', 30}}, {0x011B, 0x4800}},
      // ESC [ alone is Alt-[; a sequence cut short is dropped.
      {{{0x1B, 0}, {'[', 1}}, {0x1A00}},
      {{{0x1B, 0}, {'[', 1}, {'1', 2}, {'x', 300}}, {0x2D78}},
  };
  for (const Timed& c : cases) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    // No `expire` runs between the bytes, so `feed` itself has to notice the gap and settle what
    // was pending before it takes the new byte.
    for (auto [byte, at] : c.bytes) decoder.feed(byte, at, keys);
    decoder.expire(1000, keys);
    EXPECT_EQ(keys, c.keys);
  }
}

// A bad sequence must vanish whole, without its digits leaking out as typed keys. The byte that
// breaks one off is not part of it: the Enter after "[12;" and the "a" after a lone lead byte
// still count.
TEST(KeyDecoder, UnknownAndBrokenSequencesLeaveNoKey) {
  EXPECT_TRUE(decode(kEsc + "[99~").empty());
  EXPECT_TRUE(decode(kEsc + "[" + std::string(100, '1') + "~").empty());
  EXPECT_EQ(decode(kEsc + "[12;" + "\r"), std::vector<uint16_t>{0x1C0D});
  EXPECT_TRUE(decode("\xa9").empty());  // a stray continuation
  // The literal is in two pieces because a hex escape takes in every hex digit after it, and "a"
  // is one.
  EXPECT_EQ(decode("\xc3"
                   "a"),
            std::vector<uint16_t>{0x1E61});     // a broken character
  EXPECT_TRUE(decode("\xe2\x98\x83").empty());  // no CP437 glyph
}

TEST(PcKeys, FunctionKeyModifierPrecedence) {
  keys::Modifiers all{true, true, true};
  EXPECT_EQ(keys::functionKey(1, all), 0x6800);                   // Alt wins
  // F10 in the Ctrl run is 0x5E + 9 = 0x67, although Shift is down as well.
  EXPECT_EQ(keys::functionKey(10, {true, false, true}), 0x6700);  // then Ctrl
  EXPECT_EQ(keys::functionKey(12, {true, false, false}), 0x8800);
  // Numbers outside 1 to 12 give 0, which is no key.
  EXPECT_EQ(keys::functionKey(0, {}), 0);
  EXPECT_EQ(keys::functionKey(13, {}), 0);
}

// A keyboard installed on INT 16h of its own machine. `machine_` is declared first because
// `keyboard_` is built on it and must be destroyed before it.
class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() : machine_(std::make_unique<ManualClock>(0)), keyboard_(machine_) {
    keyboard_.install();
  }
  // `ax` holds the function in AH, so 0x0100 is function 01h; `cx` matters only to function 05h,
  // which stores the key it finds there. The zero flag comes back in `zero`.
  Regs call(uint16_t ax, uint16_t cx = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    machine_.int86(kIntKeyboard, r);
    return r;
  }
  Machine machine_;
  Keyboard keyboard_;
};

TEST_F(KeyboardTest, KeysBeyondTheBufferWaitAndNoneIsLost) {
  for (uint16_t i = 0; i < 40; ++i) keyboard_.pushKey(static_cast<uint16_t>(0x1E00 + 'a' + i));
  EXPECT_EQ(keyboard_.buffered(), Keyboard::kBufferKeys);
  EXPECT_EQ(keyboard_.queued(), 40u - Keyboard::kBufferKeys);
  // All forty come back in order, so keys from the queue must move into the buffer as reads make
  // room; otherwise the reads would run dry after `kBufferKeys`.
  for (uint16_t i = 0; i < 40; ++i) {
    EXPECT_EQ(call(0x0000).ax, 0x1E00 + 'a' + i);
  }
  EXPECT_EQ(keyboard_.buffered(), 0);
  EXPECT_TRUE(call(0x0100).zero);
}

// Holds are counted: two calls of `hold` need two of `release` before the waiting keys may enter
// the buffer.
TEST_F(KeyboardTest, HeldKeysWaitOutsideTheBufferAndEnterInOrder) {
  keyboard_.pushKey(0x1E61);
  keyboard_.hold();
  keyboard_.hold();
  keyboard_.pushKey(0x3062);
  keyboard_.pushKey(0x2E63);
  EXPECT_EQ(keyboard_.buffered(), 1);  // what came before the hold stays
  EXPECT_EQ(call(0x0000).ax, 0x1E61);
  EXPECT_TRUE(call(0x0100).zero);
  keyboard_.release();
  EXPECT_TRUE(call(0x0100).zero);  // one hold is left
  keyboard_.release();
  EXPECT_EQ(call(0x0000).ax, 0x3062);
  EXPECT_EQ(call(0x0000).ax, 0x2E63);
}

TEST_F(KeyboardTest, WaitingForAKeyLiftsTheHoldsForTheWait) {
  keyboard_.hold();
  keyboard_.pushKey(0x1E61);
  // The key is held outside the buffer and nobody else will release it, so a read that respected
  // the hold would wait without end.
  EXPECT_EQ(call(0x0000).ax, 0x1E61);  // read, not waited on for ever
  keyboard_.pushKey(0x3062);
  EXPECT_TRUE(call(0x0100).zero);  // held again after the wait
  // `lift` takes off the holds and returns how many there were; the one counted here is the hold
  // the read put back after its wait.
  EXPECT_EQ(keyboard_.lift(), 1);
  EXPECT_EQ(call(0x0000).ax, 0x3062);
}

TEST_F(KeyboardTest, BufferLivesInTheBiosDataArea) {
  keyboard_.pushKey(0x3B00);
  uint16_t head = machine_.peek16(kBiosDataSegment, kBdaKeyBufferHead);
  uint16_t tail = machine_.peek16(kBiosDataSegment, kBdaKeyBufferTail);
  EXPECT_EQ(head, kBdaKeyBufferStart);
  // A key takes two bytes, so one push moves the tail by 2 while the head stays until something
  // reads.
  EXPECT_EQ(tail, kBdaKeyBufferStart + 2);
  // Head and tail are offsets within the BIOS data segment, so the head can be used directly as
  // the address of the next key.
  EXPECT_EQ(machine_.peek16(kBiosDataSegment, head), 0x3B00);
}

TEST_F(KeyboardTest, PeekLeavesTheKeyAndSetsZeroWhenEmpty) {
  EXPECT_TRUE(call(0x0100).zero);
  keyboard_.pushKey(0x4800);
  Regs r = call(0x0100);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x4800);
  EXPECT_EQ(call(0x1100).ax, 0x4800);
  EXPECT_EQ(call(0x1000).ax, 0x4800);
  EXPECT_TRUE(call(0x1100).zero);
}

// Function 11h shows F11 and leaves it, but 01h cannot report such a key and removes it to reach
// F1. A peek by the older function can therefore change the buffer.
TEST_F(KeyboardTest, StandardFunctionsSkipEnhancedOnlyKeys) {
  keyboard_.pushKey(0x8500);  // F11
  keyboard_.pushKey(0x3B00);  // F1
  EXPECT_EQ(call(0x1100).ax, 0x8500);
  EXPECT_EQ(call(0x0100).ax, 0x3B00);  // F11 went, as the BIOS drops it
  EXPECT_EQ(call(0x0000).ax, 0x3B00);
}

TEST_F(KeyboardTest, ShiftFlagsAndStore) {
  machine_.poke8(kBiosDataSegment, kBdaKeyboardFlags, kKbFlagNumLock | kKbFlagCapsLock);
  EXPECT_EQ(call(0x0200).al(), kKbFlagNumLock | kKbFlagCapsLock);
  EXPECT_EQ(call(0x0500, 0x1C0D).al(), 0);
  EXPECT_EQ(call(0x0000).ax, 0x1C0D);
  // The read above emptied the buffer, so exactly `kBufferKeys` stores fill it. One more is
  // refused with AL = 1, whereas `pushKey` would have queued the key.
  for (int i = 0; i < Keyboard::kBufferKeys; ++i) call(0x0500, 0x3920);
  EXPECT_EQ(call(0x0500, 0x3920).al(), 1);  // full
}

// Pushes a key on its n-th service, as a terminal would while the program waits.
class LateKey final : public IdleSource {
 public:
  LateKey(Keyboard& k, int after) : keyboard_(k), after_(after) {}
  void addPollFds(std::vector<pollfd>&) override {}
  void service() override {
    // Compares for equality, so the key is pushed once however many services follow.
    if (++services_ == after_) keyboard_.pushKey(0x011B);
  }
  int services_ = 0;

 private:
  Keyboard& keyboard_;
  int after_;
};

TEST_F(KeyboardTest, ReadWaitsThroughTheIdleWait) {
  LateKey late(keyboard_, 5);
  machine_.addIdleSource(&late);
  EXPECT_EQ(call(0x0000).ax, 0x011B);
  EXPECT_GE(late.services_, 5);
  machine_.removeIdleSource(&late);
}

TEST_F(KeyboardTest, DescriptorKeysAreDecodedUntilTheSenderGoes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdKeySource source(fds[0], keyboard_);
  std::string bytes =
      "\x1b[1;3P"
      "x\r";
  ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The source is not registered with the machine, so its bytes are read only by this direct call;
  // one service takes all three keys.
  source.service();
  EXPECT_EQ(call(0x0000).ax, 0x6800);
  EXPECT_EQ(call(0x0000).ax, 0x2D78);
  EXPECT_EQ(call(0x0000).ax, 0x1C0D);
  std::vector<pollfd> polled;
  source.addPollFds(polled);
  EXPECT_EQ(polled.size(), 1u);
  ::close(fds[1]);
  // With the writing end closed, the read meets the end of the input and the source closes itself.
  // It must then offer nothing to poll, because a pipe whose writer is gone reports ready at once
  // and the idle wait would no longer sleep.
  source.service();
  EXPECT_FALSE(source.open());
  polled.clear();
  source.addPollFds(polled);
  EXPECT_TRUE(polled.empty());
  ::close(fds[0]);
}

// A busy program's service points ask the descriptor once per read
// interval; after an idle wait's poll, at once.
TEST_F(KeyboardTest, DescriptorIsAskedOncePerIntervalOrAfterAWait) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdKeySource source(fds[0], keyboard_);
  EXPECT_TRUE(source.serviceDue(coarseNowNs()));
  // The service reads the clock somewhere between `before` and `after`, so its next due time lies
  // between those two plus the interval. Testing just short of the earlier bound and at the later
  // one holds however long the call took.
  const int64_t before = coarseNowNs();
  source.service();
  const int64_t after = coarseNowNs();
  EXPECT_FALSE(source.serviceDue(before));
  EXPECT_FALSE(source.serviceDue(before + FdKeySource::kReadIntervalNs - 1));
  EXPECT_TRUE(source.serviceDue(after + FdKeySource::kReadIntervalNs));
  std::vector<pollfd> polled;
  source.addPollFds(polled);
  // Being polled makes the source due again even at `before`, a moment at which it was refused
  // above.
  EXPECT_TRUE(source.serviceDue(before));
  ::close(fds[1]);
  ::close(fds[0]);
}

}  // namespace
}  // namespace lx::pc
