#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <vector>

#include "core/fake_door_io.h"
#include "core/key_reader.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/screen/crt.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace lx {
namespace {

// Counts the machine's idle waits (only an idle wait asks for descriptors).
class IdleCounter : public pc::IdleSource {
 public:
  void addPollFds(std::vector<pollfd>&) override { ++idles; }
  void service() override {}
  int idles = 0;
};

class GetKeyTest : public ::testing::Test {
 protected:
  GetKeyTest() : machine_(std::make_unique<pc::ManualClock>(pc::localMs(2024, 5, 1, 12, 0, 0))) {
    pc::setCurrentMachine(&machine_);
    machine_.addComponent(std::make_unique<pc::Video>(machine_, pc::Video::kDefaultRows)).install();
    keyboard_ = &machine_.addComponent(std::make_unique<pc::Keyboard>(machine_));
    keyboard_->install();
    pc::crt::installCrt(machine_);
    machine_.addIdleSource(&counter_);
  }
  ~GetKeyTest() override {
    machine_.removeIdleSource(&counter_);
    pc::setCurrentMachine(nullptr);
  }

  // A key at the local keyboard: scan code and character.
  void localKey(uint8_t scan, uint8_t ch) {
    keyboard_->pushKey(static_cast<uint16_t>(scan << 8 | ch));
  }

  pc::Machine machine_;
  pc::Keyboard* keyboard_ = nullptr;
  IdleCounter counter_;
  test::FakeDoorIo io_;
  ArrowFlags arrows_;
};

bool noArrow(const ArrowFlags& a) {
  return !a.up && !a.down && !a.left && !a.right;
}

TEST_F(GetKeyTest, CallerKeyIsReturnedWithoutArrow) {
  io_.queueKeys("x");
  arrows_ = {true, true, true, true};  // left over from an earlier key
  EXPECT_EQ(getKey(io_, arrows_), 'x');
  EXPECT_TRUE(noArrow(arrows_));
}

TEST_F(GetKeyTest, CallerCursorSequenceSetsItsFlag) {
  struct Case {
    ArrowKey arrow;
    ArrowFlags flags;
  };
  const Case cases[] = {
      {ArrowKey::Up, {true, false, false, false}},
      {ArrowKey::Down, {false, true, false, false}},
      {ArrowKey::Left, {false, false, true, false}},
      {ArrowKey::Right, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    io_.queueArrow(c.arrow, 255);
    EXPECT_EQ(getKey(io_, arrows_), 255);
    EXPECT_EQ(arrows_.up, c.flags.up);
    EXPECT_EQ(arrows_.down, c.flags.down);
    EXPECT_EQ(arrows_.left, c.flags.left);
    EXPECT_EQ(arrows_.right, c.flags.right);
  }
}

TEST_F(GetKeyTest, ArrowWithoutKeyIsNoKey) {
  // A kit that used a key itself answers 0, whatever ArrowKey says.
  io_.queueKey(0, ArrowKey::Down);
  io_.queueKeys("n");
  EXPECT_EQ(getKey(io_, arrows_), 'n');
  EXPECT_TRUE(noArrow(arrows_));
}

TEST_F(GetKeyTest, WaitsIdlyUntilAKeyComes) {
  io_.queueNoKeys(5);
  io_.queueKeys("a");
  EXPECT_EQ(getKey(io_, arrows_), 'a');
  EXPECT_EQ(io_.pollCount(), 6u);
  EXPECT_GE(counter_.idles, 5);  // at least one idle wait per empty round
}

TEST_F(GetKeyTest, LocalKeysComeFirstAndExtendedOnesAsTheirScanCode) {
  struct Case {
    const char* name;
    uint8_t scan, ch;
    uint8_t key;
    ArrowFlags flags;
  };
  const Case cases[] = {
      {"plain key", 0x1E, 'a', 'a', {}},
      {"page down", 0x51, 0, 'Q', {}},
      {"cursor up", 0x48, 0, 'H', {true, false, false, false}},
      {"cursor down", 0x50, 0, 'P', {false, true, false, false}},
      {"cursor left", 0x4B, 0, 'K', {false, false, true, false}},
      {"cursor right", 0x4D, 0, 'M', {false, false, false, true}},
      {"F1 reaches the core as a plain key", 0x3B, 0, ';', {}},
      {"Alt-X", 0x2D, 0, '-', {}},
      {"Ctrl-F4 upper-cased", 0x61, 0, 'A', {}},
      {"Alt-F10 upper-cased", 0x71, 0, 'Q', {}},
  };
  for (const auto& c : cases) {
    io_.queueKeys("z");  // waiting too, but the local key is read first
    localKey(c.scan, c.ch);
    arrows_ = {true, true, true, true};
    EXPECT_EQ(getKey(io_, arrows_), c.key) << c.name;
    EXPECT_EQ(arrows_.up, c.flags.up) << c.name;
    EXPECT_EQ(arrows_.down, c.flags.down) << c.name;
    EXPECT_EQ(arrows_.left, c.flags.left) << c.name;
    EXPECT_EQ(arrows_.right, c.flags.right) << c.name;
    EXPECT_EQ(getKey(io_, arrows_), 'z') << c.name;
  }
}

// A kit that looks at the local keyboard inside pollKey, as both kits do
// for the sysop's keys: on the second poll the sysop "types" keys.
class KeyboardReadingKit : public test::FakeDoorIo {
 public:
  explicit KeyboardReadingKit(pc::Keyboard& keyboard) : keyboard_(keyboard) {}
  PolledKey pollKey() override {
    if (++polls == 2) {
      for (uint16_t key : typed) keyboard_.pushKey(key);
    }
    sawKey = sawKey || pc::crt::keyPressed();
    return {};
  }
  std::vector<uint16_t> typed;
  int polls = 0;
  bool sawKey = false;

 private:
  pc::Keyboard& keyboard_;
};

// Keys typed while getKey waits, even in the middle of the kit's own
// checks, reach getKey and never the kit.
TEST_F(GetKeyTest, KeysTypedDuringThePollReachGetKeyNotTheKit) {
  KeyboardReadingKit kit(*keyboard_);
  kit.typed = {0x4900, 0x2D00, 0x2E00};  // PgUp, Alt-X, Alt-C
  EXPECT_EQ(getKey(kit, arrows_), 'I');
  EXPECT_EQ(getKey(kit, arrows_), '-');
  EXPECT_EQ(getKey(kit, arrows_), '.');
  EXPECT_FALSE(kit.sawKey);
  EXPECT_EQ(kit.polls, 2);
}

}  // namespace
}  // namespace lx
