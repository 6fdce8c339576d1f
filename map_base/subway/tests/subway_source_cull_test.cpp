// The subway source's culling: run over a view through the source's own
// Update with the indexed longitude/latitude cull the map configuration
// gives it, the source's tile group receives the subway grids of the view.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/index_lonlat_cull_visitor.h"
#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_scene.h"
#include "map_base/subway/subway_source.h"

namespace {

constexpr uint32_t kCullSubwayType = static_cast<uint32_t>(maco::kSubwayDataType);
constexpr double kCullSubwayTargetX = 2.2e8;
constexpr double kCullSubwayTargetY = 1.0e8;

class SubwaySourceCullTest : public ::testing::Test {
 protected:
  SubwaySourceCullTest() {
    scene_ = vitrel::MakeSmart<maco::SubwayScene>();
    scene_->Initialize(&world_.framework);
    source_ = vitrel::MakeSmart<maco::SubwaySource>();
    scene_->SetSource(source_.Get());
    EXPECT_TRUE(source_->Initialize(scene_.Get()));
    filter_ = vitrel::MakeSmart<maco::IndexLonlatCullVisitor>();
    source_->SetFilter(filter_.Get());
    // A started view whose map changed this frame.
    world_.states()->SetBool(maco::kBoolStateViewStarted, true);
    world_.states()->SetBool(maco::kBoolStateQuadTreeLoad, true);
    world_.states()->SetInt(maco::kIntStateMapStateFrames, 1);
  }

  // Keys of the source's tile group; every grid a subway grid.
  std::vector<uint64_t> GroupKeys() {
    std::vector<uint64_t> keys;
    source_->GetVisibleGrids()->WithLock([&keys](maco::TileGroup::Grids& grids) {
      for (const auto& grid : grids) {
        EXPECT_NE(nullptr, dynamic_cast<maco::SubwayGrid*>(grid.Get()));
        keys.push_back(grid->GetGuid());
      }
    });
    return keys;
  }

  culltest::CullWorld world_;
  vitrel::SmartPtr<maco::SubwayScene> scene_;
  vitrel::SmartPtr<maco::SubwaySource> source_;
  vitrel::SmartPtr<maco::IndexLonlatCullVisitor> filter_;
};

TEST_F(SubwaySourceCullTest, UpdateCullsTheSubwayGridsOfTheViewAtTheDataLevel) {
  struct Case {
    double zoom;
    double pitch;
    double heading;
  };
  const Case cases[] = {{14.0, 0.0, 0.0}, {15.5, 40.0, 30.0}, {12.0, 20.0, 200.0}};
  for (const Case& c : cases) {
    culltest::ViewPose pose;
    pose.targetX = kCullSubwayTargetX;
    pose.targetY = kCullSubwayTargetY;
    pose.zoom = c.zoom;
    pose.pitchDeg = c.pitch;
    pose.headingDeg = c.heading;
    world_.Show(pose, kCullSubwayType);
    world_.NextFrame(1);
    source_->GetVisibleGrids()->Clear();
    ASSERT_TRUE(source_->Update(world_.param.get())) << c.zoom;

    const int32_t level = maco::GetDataLevel(kCullSubwayType, static_cast<uint32_t>(c.zoom));
    ASSERT_NE(maco::kNoDataLevel, level);
    const std::vector<uint64_t> keys = GroupKeys();
    ASSERT_FALSE(keys.empty()) << "zoom " << c.zoom;
    EXPECT_EQ(keys.size(), std::set<uint64_t>(keys.begin(), keys.end()).size());
    for (uint64_t key : keys) {
      EXPECT_EQ(kCullSubwayType, maco::GridKeyDataType(key)) << std::hex << key;
      EXPECT_EQ(level, maco::GridKeyLevel(key)) << std::hex << key;
      EXPECT_EQ(level, maco::GridKeyStyleLevel(key)) << std::hex << key;
    }
    // The view's target lies in one of the (longitude/latitude) tiles.
    bool target_covered = false;
    for (uint64_t key : keys) {
      maco::GridRect rect{};
      if (!maco::GetGridKeyBounds(rect, key, true)) continue;
      target_covered = target_covered || (rect.left <= kCullSubwayTargetX && kCullSubwayTargetX < rect.right &&
                                          rect.top <= kCullSubwayTargetY && kCullSubwayTargetY < rect.bottom);
    }
    EXPECT_TRUE(target_covered) << "zoom " << c.zoom;
    // The key group keeps the grids it made.
    EXPECT_GE(source_->GetKeyGroup()->Count(), keys.size());
  }
}

}  // namespace
