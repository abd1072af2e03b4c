// The tag buffer against a plain model of it (a list that drops its first
// entry when a 51st arrives): the same entries in the same order at every
// count, across the point where it first fills, after many wraps and after
// a clear at any point of the ring.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/listing_state.h"

namespace lx {
namespace {

struct ModelEntry {
  std::string name;
  int16_t row;
  bool tagged;
};

class TagBufferModel {
 public:
  void add(const std::string& name, int16_t row) {
    if (entries.size() == TagBuffer::kCapacity) entries.pop_front();
    entries.push_back({name, row, false});
  }
  std::deque<ModelEntry> entries;
};

std::string nameOf(int i) {
  std::string name = "F" + std::to_string(i) + ".ZIP";
  return name + std::string(12 - name.size(), ' ');
}

void expectSame(const TagBuffer& buffer, const TagBufferModel& model, int step) {
  ASSERT_EQ(buffer.count(), model.entries.size()) << "after step " << step;
  ASSERT_EQ(buffer.empty(), model.entries.empty());
  for (uint16_t n = 1; n <= buffer.count(); ++n) {
    const ModelEntry& want = model.entries[n - 1];
    EXPECT_EQ(buffer.entry(n).name, ShortStr(want.name)) << "entry " << n << " step " << step;
    EXPECT_EQ(buffer.entry(n).row, want.row) << "entry " << n << " step " << step;
    EXPECT_EQ(buffer.entry(n).tagged, want.tagged) << "entry " << n << " step " << step;
  }
}

// Steps: 0..49 fill, 50 is the first drop, then two and a half wraps.
constexpr int kSteps = 3 * TagBuffer::kCapacity + TagBuffer::kCapacity / 2;

TEST(TagBufferTest, KeepsTheLastFiftyOldestFirstAtEveryCount) {
  TagBuffer buffer;
  TagBufferModel model;
  expectSame(buffer, model, 0);
  for (int i = 1; i <= kSteps; ++i) {
    buffer.add(nameOf(i), static_cast<int16_t>(i + 3));
    model.add(nameOf(i), static_cast<int16_t>(i + 3));
    expectSame(buffer, model, i);
  }
}

TEST(TagBufferTest, ATagStaysWithItsEntryWhileOlderOnesAreDropped) {
  TagBuffer buffer;
  TagBufferModel model;
  for (int i = 1; i <= kSteps; ++i) {
    buffer.add(nameOf(i), static_cast<int16_t>(i));
    model.add(nameOf(i), static_cast<int16_t>(i));
    // Tag the newest entry and, every seventh step, the oldest one.
    const uint16_t newest = buffer.count();
    buffer.entry(newest).tagged = true;
    model.entries[newest - 1].tagged = true;
    if (i % 7 == 0) {
      buffer.entry(1).tagged = !buffer.entry(1).tagged;
      model.entries[0].tagged = !model.entries[0].tagged;
    }
    expectSame(buffer, model, i);
  }
}

TEST(TagBufferTest, AClearAnywhereInTheRingStartsAgainWithABlankFirstEntry) {
  // Clears before the buffer fills, just as it fills, just after its first
  // drop and in the middle of a wrap.
  constexpr int kFull = TagBuffer::kCapacity;
  for (int clearAt : {1, kFull - 1, kFull, kFull + 1, 87}) {
    TagBuffer buffer;
    TagBufferModel model;
    for (int i = 1; i <= clearAt; ++i) {
      buffer.add(nameOf(i), static_cast<int16_t>(i));
      model.add(nameOf(i), static_cast<int16_t>(i));
    }
    buffer.clear();
    model.entries.clear();
    expectSame(buffer, model, clearAt);
    EXPECT_EQ(buffer.entry(1).name, ShortStr()) << "clear at " << clearAt;
    EXPECT_EQ(buffer.entry(1).row, 0);
    EXPECT_FALSE(buffer.entry(1).tagged);
    for (int i = 1; i <= TagBuffer::kCapacity + 3; ++i) {
      buffer.add(nameOf(1000 + i), static_cast<int16_t>(i));
      model.add(nameOf(1000 + i), static_cast<int16_t>(i));
      expectSame(buffer, model, clearAt + i);
    }
  }
}

}  // namespace
}  // namespace lx
