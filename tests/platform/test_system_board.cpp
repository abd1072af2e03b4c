// The BIOS model byte and the INT 15h AH=C0h configuration table, as the
// two machine classes answer them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/serial/system_board.h"

namespace lx::pc {
namespace {

constexpr uint8_t kSubmodelNotPs2Bit = 0x80;
constexpr uint8_t kLastAtSubmodel = 3;
constexpr uint16_t kTableBytesAfterLength = 8;  // model, submodel, revision, 5 feature bytes
constexpr uint8_t kSystemWait = 0x86;

// The classification a serial driver makes of the machine from these two
// sources, written out here so that both classes are seen to come out right.
bool classifiesAsPs2(Machine& m) {
  if (m.peek8(kBiosRomSegment, kBiosModelByteOffset) > kModelAt) return false;
  Regs r;
  r.ax = kSystemGetConfiguration << 8;
  m.int86(kIntSystem, r);
  if (r.carry || (r.es == 0 && r.bx == 0)) return false;
  uint8_t model = m.peek8(r.es, static_cast<uint16_t>(r.bx + kConfigModel));
  uint8_t submodel = m.peek8(r.es, static_cast<uint16_t>(r.bx + kConfigSubmodel));
  if (submodel & kSubmodelNotPs2Bit) return false;
  return model < kModelAt || (model == kModelAt && submodel > kLastAtSubmodel);
}

struct BoardCase {
  bool ps2;
  uint8_t model;
  bool classifiedPs2;
};

class SystemBoardTest : public ::testing::TestWithParam<BoardCase> {
 protected:
  SystemBoardTest() : m(std::make_unique<ManualClock>(0)) { installSystemBoard(m, GetParam().ps2); }
  Machine m;
};

INSTANTIATE_TEST_SUITE_P(Classes, SystemBoardTest,
                         ::testing::Values(BoardCase{false, kModelAt, false},
                                           BoardCase{true, kModelPs2Model30, true}),
                         [](const auto& info) { return info.param.ps2 ? "Ps2" : "At"; });

TEST_P(SystemBoardTest, ModelByteAndConfigurationTableAgree) {
  EXPECT_EQ(m.peek8(kBiosRomSegment, kBiosModelByteOffset), GetParam().model);
  Regs r;
  r.ax = kSystemGetConfiguration << 8;
  r.carry = true;
  m.int86(kIntSystem, r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ah(), 0);
  ASSERT_EQ(r.es, kBiosRomSegment);
  ASSERT_EQ(r.bx, kBiosConfigTableOffset);
  EXPECT_EQ(m.peek16(r.es, static_cast<uint16_t>(r.bx + kConfigLength)), kTableBytesAfterLength);
  EXPECT_EQ(m.peek8(r.es, static_cast<uint16_t>(r.bx + kConfigModel)), GetParam().model);
  EXPECT_EQ(m.peek8(r.es, static_cast<uint16_t>(r.bx + kConfigSubmodel)) & kSubmodelNotPs2Bit, 0);
  EXPECT_EQ(m.peek8(r.es, static_cast<uint16_t>(r.bx + kConfigFeature1)), kFeature1SecondPic);
}

TEST_P(SystemBoardTest, ClassifiedAsItsClass) {
  EXPECT_EQ(classifiesAsPs2(m), GetParam().classifiedPs2);
}

TEST_P(SystemBoardTest, OtherFunctionsAreUnsupported) {
  Regs r;
  r.setAh(kSystemWait);
  m.int86(kIntSystem, r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ah(), kSystemUnsupported);
}

}  // namespace
}  // namespace lx::pc
