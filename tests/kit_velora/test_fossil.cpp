// The FOSSIL interface: the line setting byte, the register use of each
// call, the missing-driver report and the hang-up sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_fixture.h"
#include "kit_velora/serial/fossil.h"
#include "platform/bios_data.h"

namespace lx::velora {
namespace {

using testing::KitMachine;

// One row of the table: a line setting and the byte it must encode to. The digit groups in the
// expected codes are, from the top, three bits of speed, two of parity, one for the stop bits and
// two for the data bits, so 2400 7E1 is 101, 11, 0, 10.
struct LineCodeCase {
  int32_t speed;
  uint8_t dataBits;
  char parity;
  uint8_t stopBits;
  uint8_t code;
};

class FossilLineCode : public ::testing::TestWithParam<LineCodeCase> {};

TEST_P(FossilLineCode, Encoding) {
  const LineCodeCase& c = GetParam();
  EXPECT_EQ(fossilLineCode(c.speed, c.dataBits, c.parity, c.stopBits), c.code)
      << c.speed << " " << int(c.dataBits) << c.parity << int(c.stopBits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FossilLineCode,
    ::testing::Values(
        LineCodeCase{150, 8, 'N', 1, 0b001'00'0'11}, LineCodeCase{300, 8, 'N', 1, 0b010'00'0'11},
        LineCodeCase{600, 8, 'N', 1, 0b011'00'0'11}, LineCodeCase{1200, 8, 'N', 1, 0b100'00'0'11},
        LineCodeCase{2400, 8, 'N', 1, 0b101'00'0'11}, LineCodeCase{4800, 8, 'N', 1, 0b110'00'0'11},
        LineCodeCase{9600, 8, 'N', 1, 0b111'00'0'11},
        // Faster speeds, and any other, are code 000.
        LineCodeCase{19200, 8, 'N', 1, 0b000'00'0'11},
        LineCodeCase{38400, 8, 'N', 1, 0b000'00'0'11}, LineCodeCase{2000, 8, 'N', 1, 0b000'00'0'11},
        // Only the low 16 bits of the speed count: 65536 + 2400.
        LineCodeCase{67936, 8, 'N', 1, 0b101'00'0'11}, LineCodeCase{2400, 7, 'E', 1, 0b101'11'0'10},
        LineCodeCase{2400, 7, 'e', 1, 0b101'11'0'10}, LineCodeCase{2400, 8, 'O', 2, 0b101'01'1'11},
        LineCodeCase{2400, 8, 'o', 1, 0b101'01'0'11}, LineCodeCase{2400, 8, 'n', 1, 0b101'00'0'11},
        LineCodeCase{2400, 5, 'N', 1, 0b101'00'0'00},
        LineCodeCase{2400, 6, 'N', 2, 0b101'00'1'01}));

// An INT 14h driver that logs each call as "AH:AL:DX" and answers from
// settable values.
class FakeFossil {
 public:
  // The handler keeps a pointer to this object, so the fake must stay in place for as long as the
  // machine may still raise the serial interrupt.
  explicit FakeFossil(pc::Machine& m) {
    m.setService(pc::kIntSerial, [this](pc::Regs& r) { call(r); });
  }
  std::vector<std::string> calls;
  std::string sent;
  // What AX holds after the initialise call. A value other than the signature, such as the 0 used
  // below, stands for a machine without a driver.
  uint16_t initAnswer = fossil::kSignature;
  bool carrier = true;
  bool dropCarrierOnHangUp = true;

 private:
  void call(pc::Regs& r) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "%02X:%02X:%d", r.ah(), r.al(), r.dx);
    calls.push_back(entry);
    switch (r.ah()) {
      case fossil::kTransmit:
        sent += static_cast<char>(r.al());
        // The text piles up over the calls, so the carrier falls only when the last byte of the
        // whole command arrives; the "+++" alone leaves it up.
        if (dropCarrierOnHangUp && sent.size() >= 4 && sent.ends_with("ATH0\r\n")) carrier = false;
        break;
      case fossil::kStatus:
        // The answer replaces all of AX, so the carrier bit is the only status bit a caller can
        // find set.
        r.ax = carrier ? fossil::kModemDcd : 0;
        break;
      case fossil::kInitialise:
        r.ax = initAnswer;
        break;
      default:
        break;
    }
  }
};

TEST(Fossil, CallsCarryTheFunctionTheArgumentAndThePort) {
  KitMachine kit;
  FakeFossil driver(kit.machine());
  Fossil fossil(2);  // COM2 is FOSSIL port 1
  fossil.fossilCheck();
  fossil.fossilSetLine(9600, 8, 'N', 1);
  // A speed of 0 must raise no interrupt, which is why the expected list holds a single "00:"
  // entry.
  fossil.fossilSetLine(0, 8, 'N', 1);  // no serial line: nothing
  fossil.fossilSetDtr(true);
  fossil.sendChar('Z');
  fossil.send("ab");  // a call per byte
  fossil.flushOutput();
  // The order counts as well as the contents. E3 is 111'00'0'11, the code of 9600 8N1, and 5A, 61
  // and 62 are the letters sent; the last field is DX, the port counted from 0.
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"04:00:1", "00:E3:1", "06:01:1", "01:5A:1",
                                                    "01:61:1", "01:62:1", "08:00:1"}));
}

TEST(Fossil, MissingDriverIsReportedOnTheLocalScreen) {
  KitMachine kit;
  FakeFossil driver(kit.machine());
  driver.initAnswer = 0;
  Fossil fossil(1);
  // Ending the program is an exception here, so a normal return from the check is itself the
  // failure.
  try {
    fossil.fossilCheck();
    FAIL() << "the program went on";
  } catch (const pc::dos::ProgramEnded& end) {
    EXPECT_EQ(end.exitCode, 1);
  }
  std::string rule(76, '\xC4');
  EXPECT_EQ(kit.screenText(4),
            "Velora BBS Version 1.0|" + rule +
                "|\xFE BBS closed with errors.|\xFE Fossil driver is not loaded.");
}

TEST(Fossil, HangUpDropsDtrThenTriesTheModemWhileTheCarrierStays) {
  KitMachine kit;
  FakeFossil driver(kit.machine());
  Fossil fossil(1);
  int64_t before = kit.clock().nowMs();
  EXPECT_TRUE(fossil.fossilHangUp());
  EXPECT_EQ(driver.sent, "+++ATH0\r\n");
  EXPECT_EQ(driver.calls.front(), "06:00:0");
  EXPECT_EQ(driver.calls[1], "06:01:0");
  // The waits run on the kit's clock, and the sum must match to the millisecond: 6600 in all for a
  // hang-up that works at the first try.
  EXPECT_EQ(kit.clock().nowMs() - before, 600 + 3000 + 3000);
}

TEST(Fossil, HangUpGivesUpAfterThreeTries) {
  KitMachine kit;
  FakeFossil driver(kit.machine());
  driver.dropCarrierOnHangUp = false;
  Fossil fossil(1);
  EXPECT_FALSE(fossil.fossilHangUp());
  // The carrier never falls, so three whole commands follow one another, and the false result
  // tells that the line is still up.
  EXPECT_EQ(driver.sent, "+++ATH0\r\n+++ATH0\r\n+++ATH0\r\n");
}

TEST(Fossil, HangUpWithoutCarrierOnlyTogglesDtr) {
  KitMachine kit;
  FakeFossil driver(kit.machine());
  driver.carrier = false;
  Fossil fossil(1);
  EXPECT_TRUE(fossil.fossilHangUp());
  // With the carrier already gone, success is reported and no modem command goes out.
  EXPECT_TRUE(driver.sent.empty());
}

}  // namespace
}  // namespace lx::velora
