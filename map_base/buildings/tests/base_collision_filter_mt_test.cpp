// The collision filter's tables change from any thread while the logic
// thread reads them: the readers get copies, so a reader never walks a
// table another thread is changing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_base/common/base_collision_filter.h"
#include "qtk/grid_key.h"

namespace {

class ReadingFilter : public maco::BaseCollisionFilter {
 public:
  ReadingFilter() : BaseCollisionFilter(nullptr) {}
  // Walks the tables as a collision pass does.
  bool DoCollision(vitrel::VisitorParameter*) override {
    auto entry = GetTileBuildingIds(kTile);
    if (entry.has_value()) {
      for (uint64_t id : entry->ids) walked += entry->HasMask(id, maco::kCollisionMaskHidden) ? 1 : 0;
    }
    auto shapes = GetTileCollisionShapes(kTile);
    if (shapes.has_value()) {
      bool hit = false;
      TestCollisionShapes(&hit, *shapes, vitrel::AABBox3d({0, 0, 0}, {1, 1, 1}), 100.0f);
    }
    return true;
  }

  static constexpr uint64_t kTile = qtk::MakeGridKey(15, 100, 200);
  long walked = 0;
};

TEST(BaseCollisionFilterMtTest, InterfaceChangesDuringCollisionPasses) {
  ReadingFilter filter;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (uint64_t i = 0; i < 2000; ++i) {
      filter.AddBuildingIdList(ReadingFilter::kTile, {i, i + 1}, maco::kCollisionMaskHidden);
      uint32_t id = 0;
      filter.AddCollisionBox(vitrel::AABBox3d({0, 0, 0}, {1, 1, 1}), nullptr, &id, 50.0f);
      if (i % 3 == 0) filter.RemoveBuildingId(ReadingFilter::kTile, maco::kCollisionMaskHidden);
      filter.RemoveCollisionBox(id);
    }
    stop = true;
  });
  int passes = 0;
  while (!stop.load() || passes == 0) {
    filter.DoCollision(nullptr);
    ++passes;
  }
  writer.join();
  EXPECT_GT(passes, 0);
}

}  // namespace
