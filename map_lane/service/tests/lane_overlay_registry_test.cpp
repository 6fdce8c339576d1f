/*
 * Checks how the overlay registry finds, draws and removes overlays by code. Overlays that share a
 * journal write down their name and layer when drawn, so the journal shows both which ones were
 * drawn and in what order. A derived registry counts how often the target is prepared.
 */
#include "map_lane/service/lane_overlay_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lane {
namespace {

// An overlay that notes its draws into the shared journal.
class JournalOverlay : public ILaneOverlay {
 public:
  JournalOverlay(int32_t code, int32_t name, std::vector<std::pair<int32_t, int32_t>>* journal)
      : m_code(code), m_name(name), m_journal(journal) {}
  int32_t laneOverlayCode() const override { return m_code; }
  // Returns the address of its own member, which is mutable because this method is const; the draw
  // then checks that the same pointer comes back.
  const void* laneRenderParameter(int32_t layerId) const override {
    m_layer = layerId;
    return &m_layer;
  }
  void drawLaneOverlay(void* target, const void* parameter) override {
    EXPECT_EQ(parameter, &m_layer);
    EXPECT_NE(target, nullptr);
    m_journal->emplace_back(m_name, m_layer);
  }

 private:
  int32_t m_code;
  int32_t m_name;
  mutable int32_t m_layer = 0;
  std::vector<std::pair<int32_t, int32_t>>* m_journal;
};

class PreparingRegistry : public LaneOverlayRegistry {
 public:
  int32_t prepared = 0;

 protected:
  void PrepareTarget(void*) override { ++prepared; }
};

TEST(LaneOverlayRegistryTest, OverlaysOfOneCodeAreFoundLastAndDrawnInOrder) {
  std::vector<std::pair<int32_t, int32_t>> journal;
  PreparingRegistry registry;
  auto first = std::make_shared<JournalOverlay>(kLanePathBusOverlayCode, 1, &journal);
  auto other = std::make_shared<JournalOverlay>(20210407, 2, &journal);
  auto second = std::make_shared<JournalOverlay>(kLanePathBusOverlayCode, 3, &journal);
  registry.AddOverlay(first);
  registry.AddOverlay(other);
  registry.AddOverlay(second);
  registry.AddOverlay(nullptr);
  EXPECT_EQ(registry.Size(), 3u);
  // Two overlays share this code, and the one added last is found.
  EXPECT_EQ(registry.FindOverlay(kLanePathBusOverlayCode), second);
  EXPECT_EQ(registry.FindOverlay(20210407), other);
  EXPECT_EQ(registry.FindOverlay(20251222), nullptr);

  int target = 0;
  EXPECT_EQ(registry.DrawOverlays(&target, kLanePathBusOverlayCode, 56), 2u);
  EXPECT_EQ(registry.prepared, 1);
  ASSERT_EQ(journal.size(), 2u);
  // The overlay named 2 has another code and is skipped, leaving 1 and then 3, both with layer 56.
  EXPECT_EQ(journal[0], std::make_pair(1, 56));
  EXPECT_EQ(journal[1], std::make_pair(3, 56));
  // A code nobody has still prepares the target and draws nothing.
  EXPECT_EQ(registry.DrawOverlays(&target, 20251201, 56), 0u);
  EXPECT_EQ(registry.prepared, 2);

  EXPECT_TRUE(registry.RemoveOverlay(second.get()));
  // The local shared pointer keeps the overlay alive, so its address is still valid for this
  // second removal, which finds nothing.
  EXPECT_FALSE(registry.RemoveOverlay(second.get()));
  EXPECT_EQ(registry.FindOverlay(kLanePathBusOverlayCode), first);
}

}  // namespace
}  // namespace lane
