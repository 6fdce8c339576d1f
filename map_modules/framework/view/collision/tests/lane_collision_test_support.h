// A fake lane service, a lane proxy that names one item and keeps its
// diagnostic events, and lane icons for the lane collision proxy's tests.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "map_base/core/keys/frame_context.h"
#include "map_lane/service/lane_engine_service.h"
#include "map_modules/framework/view/collision/zv_lane_collision_proxy.h"

namespace veld {
namespace lanetest {

// Lane geometry as screen rectangles: the overlap of a box is its
// intersection with them.
class FakeLanes : public lane::ILaneEngineService {
 public:
  bool getLaneCoverage(const lane::LaneScreenRect* box, double* area) override {
    const lane::LaneScreenRect& r = *box;
    ++queries;
    double total = 0.0;
    for (const lane::LaneScreenRect& l : lanes) {
      const double w = std::min(r.right, l.right) - std::max(r.left, l.left);
      const double h = std::min(r.bottom, l.bottom) - std::max(r.top, l.top);
      if (w > 0.0 && h > 0.0) total += w * h;
    }
    *area = total;
    return total > 0.0;
  }
  // A vertical band [left, right) over the whole screen.
  void setBand(double left, double right) { lanes = {{left, right, 0.0, 2000.0}}; }

  std::vector<lane::LaneScreenRect> lanes;
  int queries = 0;
};

// Keeps the diagnostic events instead of posting them; unless told to keep
// the view's element list, names item 7 (and no other) itself.
class TestLaneProxy : public CZvLaneCollisionProxy {
 public:
  explicit TestLaneProxy(vitrel::Framework* framework, bool viewNames = false) : CZvLaneCollisionProxy(framework) {
    if (viewNames) return;
    setElementNameLookup([](uint64_t itemId, std::string* name) {
      if (itemId != 7) return false;
      *name = "Lane 7";
      return true;
    });
  }
  mutable std::vector<std::function<void()>> events;

 protected:
  bool postDiagnosticEvent(std::function<void()> event) const override {
    events.push_back(std::move(event));
    return true;
  }
};

// An icon whose box is 50 x 20 at (100, 100): 1 px of it on a band is 2 %.
inline collision::ICollisionItemPtr makeIcon(uint64_t id, uint32_t groupId = collision::kCollisionGlobalGroupId,
                                             float width = 50.0f) {
  collision::ICollisionItemPtr item =
      collision::ICollisionItemPtr::Adopt(new collision::MapCollisionItem(collision::kTemplatePoint, 0x1000));
  item->setIdentity(groupId, 0x1000, id, -1, 0);
  collision::CollisionShape* shape = item->getTemplateData()->activeShape;
  shape->screenX = 90.0f;
  shape->offsetX = 10.0f;
  shape->screenY = 100.0f;
  shape->width = width;
  shape->height = 20.0f;
  return item;
}

// The parameter of a pass posted in a frame of map state `mapState` (22
// and 24 are lane modes).
inline collision::MapCollisionParam passInState(int32_t mapState) {
  auto frame = std::make_shared<maco::FrameContext>();
  frame->mapState.mapState = mapState;
  collision::MapCollisionParam param;
  param.frame = std::move(frame);
  return param;
}

inline collision::CollisionShape* shapeOf(const collision::ICollisionItemPtr& item) {
  return item->getTemplateData()->activeShape;
}

}  // namespace lanetest
}  // namespace veld
