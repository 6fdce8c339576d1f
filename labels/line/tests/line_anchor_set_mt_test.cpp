// The anchor look-ups of a shared anchor set from the logic thread and the
// collision thread at once (a collision pass's copy of a label shares its
// anchor set, which is read only and takes no lock).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "labels/line/line_anchor_set.h"

namespace {

TEST(LineAnchorSetMtTest, ConcurrentLookUpsAgree) {
  auto set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
  constexpr int32_t kGroups = 8;
  constexpr int32_t kPerGroup = 16;
  for (int32_t g = 0; g < kGroups; ++g) {
    auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
    for (int32_t i = 0; i < kPerGroup; ++i) {
      veld::RoadLabelAnchor anchor;
      anchor.segment = g * kPerGroup + i;
      group->anchors.push_back(anchor);
    }
    ASSERT_TRUE(set->AddGroup(std::move(group), static_cast<uint64_t>(g)));
  }
  std::atomic<int32_t> wrong{0};
  auto reader = [&](int32_t start) {
    for (int32_t round = 0; round < 200; ++round) {
      for (int32_t k = 0; k < kGroups * kPerGroup; ++k) {
        const int32_t global = (k + start) % (kGroups * kPerGroup);
        const veld::RoadLabelAnchor* anchor = set->AnchorByGlobal(global, nullptr);
        if (anchor == nullptr || anchor->segment != global) wrong.fetch_add(1);
      }
    }
  };
  std::thread a(reader, 0);
  std::thread b(reader, 37);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
