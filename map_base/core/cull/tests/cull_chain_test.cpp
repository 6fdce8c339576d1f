// The culls of a base-map source chained as the built-in document chains
// them (longitude/latitude cull with the quad, preload and sort culls as
// child filters), over a loader whose tiles arrive a few frames after they
// are asked for: while the view pans, every tile that has not arrived is
// covered by a ready ancestor drawn at the same world copy.
#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/lonlat_cull_visitor.h"
#include "map_base/core/cull/preload_cull_visitor.h"
#include "map_base/core/cull/quad_cull_visitor.h"
#include "map_base/core/cull/sort_cull_visitor.h"
#include "map_base/core/cull/tests/tile_cull_test_support.h"
#include "map_base/core/grid/tile_loader.h"

namespace {

using maco::GridKey;
using tilecull::TileCullFrame;

constexpr uint32_t kStandard = maco::kMapDataStandard;
// Zoom 13.5 shows standard tiles of level 12 (ancestors at 10, 8, 6, 3).
constexpr float kZoom = 13.5f;
constexpr int32_t kLevel = 12;
// Frames from a tile's request to its arrival.
constexpr int kArrivalFrames = 3;

// Tiles arrive kArrivalFrames ticks after their request.
class SlowLoader : public maco::TileLoader {
 public:
  SlowLoader() : maco::TileLoader(static_cast<int32_t>(kStandard)) {}
  void RequestData(vitrel::GraphicsResource* resource) override {
    const int32_t state = resource->GetState();
    if (state != vitrel::kTileNeedsData && state != vitrel::kTileNeedsOnline) return;
    resource->SetState(vitrel::kTileQueuedLocal);
    waiting_.push_back(Waiting{vitrel::SmartPtr<vitrel::GraphicsResource>(resource), 0});
  }
  void Tick() {
    std::vector<Waiting> still;
    for (Waiting& w : waiting_) {
      if (++w.age >= kArrivalFrames) {
        w.resource->SetState(vitrel::kTileComplete);
      } else {
        still.push_back(w);
      }
    }
    waiting_.swap(still);
  }

 private:
  struct Waiting {
    vitrel::SmartPtr<vitrel::GraphicsResource> resource;
    int age;
  };
  std::vector<Waiting> waiting_;
};

class CullChainTest : public ::testing::Test {
 protected:
  CullChainTest() : frame_(kStandard), loader_(vitrel::MakeSmart<SlowLoader>()) {
    frame_.source.SetLoader(loader_.Get());
    lonlat_ = vitrel::MakeSmart<maco::LonlatCullVisitor>();
    lonlat_->AddChild(vitrel::MakeSmart<maco::QuadCullVisitor>().Get());
    lonlat_->AddChild(vitrel::MakeSmart<maco::PreloadCullVisitor>().Get());
    lonlat_->AddChild(vitrel::MakeSmart<maco::SortCullVisitor>().Get());
  }

  // One logic frame with the view at `x`; `moved` says whether the map
  // state changed.
  void Frame(double x, bool moved) {
    culltest::ViewPose pose;
    pose.targetX = x;
    pose.targetY = 1.0e8;
    pose.zoom = kZoom;
    pose.width = 2048;
    pose.height = 2048;
    frame_.world.Show(pose, kStandard);
    frame_.SetZoom(kZoom);
    const int32_t frames = moved ? 1 : ++still_frames_;
    if (moved) still_frames_ = 1;
    frame_.states()->SetInt(maco::kIntStateMapStateFrames, frames);
    frame_.world.NextFrame(frames);
    frame_.world.framework.GetFrameRecord().logic_begin_ms += 16;
    ASSERT_TRUE(lonlat_->Visit(&frame_.param()));
    loader_->Tick();
  }

  // Whether the grid table holds a ready ancestor of `key`.
  bool HasReadyAncestor(GridKey key) {
    for (GridKey up = maco::GetParentDataKey(key); up != maco::kNoGridKey; up = maco::GetParentDataKey(up)) {
      vitrel::SmartPtr<vitrel::ResourceNode> node = frame_.table().Find(up);
      if (node && !maco::IsGridMissing(static_cast<maco::GridBase*>(node.Get()))) return true;
    }
    return false;
  }

  // Every grid of the data level whose tile is missing, and which has a
  // ready ancestor at all, has one in the group drawn at its world copy.
  // Returns the number of such grids.
  int CheckHolesCovered() {
    int missing = 0;
    maco::TileGroup::Grids grids;
    frame_.group->WithLock([&grids](maco::TileGroup::Grids& g) { grids = g; });
    for (const auto& child : grids) {
      const GridKey key = child->GetGuid();
      if (maco::GridKeyLevel(key) != kLevel || !maco::IsGridMissing(child.Get()) || !HasReadyAncestor(key)) {
        continue;
      }
      ++missing;
      CZvCommonGrid* drawn_for = maco::AsCommonGrid(child.Get());
      const int32_t display_x = maco::GridKeyRawX(drawn_for->DisplayKeys().Keys().front());
      saw_west_copy_ = saw_west_copy_ || display_x < 0;
      bool covered = false;
      for (const auto& g : grids) {
        const GridKey a = g->GetGuid();
        const int32_t up = kLevel - maco::GridKeyLevel(a);
        if (up <= 0 || maco::IsGridMissing(g.Get())) continue;
        const bool under =
            (maco::WrapGridKeyX(key) >> up) == maco::GridKeyRawX(a) && (maco::GridKeyY(key) >> up) == maco::GridKeyY(a);
        if (!under) continue;
        CZvCommonGrid* ancestor = maco::AsCommonGrid(g.Get());
        const int32_t column = maco::FloorShiftColumn(display_x, up);
        for (uint64_t d : ancestor->DisplayKeys().Keys()) covered = covered || maco::GridKeyRawX(d) == column;
      }
      EXPECT_TRUE(covered) << "hole at " << maco::GridKeyRawX(key) << "-" << maco::GridKeyY(key);
    }
    return missing;
  }

  size_t CountAtLevel(int32_t level) const {
    size_t n = 0;
    for (uint64_t key : frame_.GroupKeys()) n += maco::GridKeyLevel(key) == level ? 1 : 0;
    return n;
  }

  TileCullFrame frame_;
  vitrel::SmartPtr<SlowLoader> loader_;
  vitrel::SmartPtr<maco::LonlatCullVisitor> lonlat_;
  int32_t still_frames_ = 1;
  bool saw_west_copy_ = false;
};

TEST_F(CullChainTest, TheQuadCullFillsHolesWhileTheViewPans) {
  // The view settles across the antimeridian, so that the ancestors of
  // both sides load, then pans into the west copy of the world.
  const double start = 5.0e4;
  Frame(start, true);
  for (int i = 0; i < 2 * kArrivalFrames + 2; ++i) Frame(start, false);
  EXPECT_EQ(0, CheckHolesCovered());

  int holes = 0;
  for (int i = 1; i <= 30; ++i) {
    Frame(start - 25000.0 * i, true);
    holes += CheckHolesCovered();
  }
  EXPECT_GT(holes, 0) << "the pan never outran the loader";
  EXPECT_TRUE(saw_west_copy_);
  EXPECT_GT(CountAtLevel(8) + CountAtLevel(3), 0u);

  // The view rests: every tile arrives, then the ancestors leave one per
  // frame until only the view's own tiles remain.
  size_t previous = frame_.group->Count();
  for (int i = 0; i < 4 * kArrivalFrames + 10; ++i) {
    Frame(start - 25000.0 * 30, false);
    CheckHolesCovered();
    EXPECT_LE(frame_.group->Count(), previous);
    EXPECT_GE(frame_.group->Count() + 1, previous);
    previous = frame_.group->Count();
  }
  EXPECT_EQ(frame_.group->Count(), CountAtLevel(kLevel));
}

}  // namespace
