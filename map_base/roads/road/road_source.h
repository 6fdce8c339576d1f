// The tile source of the road scene. It culls the road keys (data type 2,
// or 40 in the spr mode) and keeps their grids in its main key group, keeps
// the traffic grids (data type 5) in a second key group, follows the data
// versions the data service reports, and makes the road grids, parsers,
// load tasks and expansion tasks of its data types.
//
// The road scene tells the source its state each frame (SetSprMode,
// SetTrafficOn). Threads: the view's logic thread; only the source
// attributes' version map is locked.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/roads/road/road_visibility.h"
#include "render/base/ref_counted.h"

namespace zrc {
class AsyncTask;
}

namespace maco {

class LoadTaskChannel;

class RoadSource : public TileSource, public RoadClassMask {
 public:
  // Data type word 2; the road class mask empty.
  RoadSource();
  ~RoadSource() override;

  // Stores the scene, makes the main and the traffic key group and starts
  // the data service's requests of the data types 2, 5 and 40. True.
  bool Initialize(vitrel::Scene* scene) override;
  // Data versions of the types 2, 40 and 5, the zoom of the parameter's
  // visible area and the frame clock to the load tasks' channel, then the
  // culling of the keys of the current mode; the capacity estimate when the
  // engine asks for it.
  bool Update(vitrel::VisitorParameter* param) override;
  // The request time-outs, then the trim of both key groups. True.
  bool OnFrame(vitrel::VisitorParameter* param) override;
  // Makers of the grids and parsers of traffic tiles (data type 5), which
  // the traffic library installs (process-wide, before views are made).
  struct TrafficMakers {
    std::function<vitrel::SmartPtr<GridBase>(RoadSource*)> grid;
    std::function<vitrel::SmartPtr<vitrel::Parser>()> parser;
  };
  static void SetTrafficMakers(TrafficMakers makers);

  // 2 or 40: a road grid. 5: the installed traffic grid (none without
  // one). Others: none.
  vitrel::SmartPtr<GridBase> CreateGrid(uint32_t data_type) override;
  // 2 or 40: the road tile parser the parser factory makes; 5: the
  // installed traffic tile parser; none otherwise.
  vitrel::SmartPtr<vitrel::Parser> CreateParser(uint32_t data_type) override;
  // A road tile load task for data type 40 in the spr mode, else 2, with
  // the geometry type of the scene's traffic state.
  zrc::AsyncTask* CreateLoadTask(uint32_t data_type) override;
  // The expansion task of `data_type` (a TileExpandTask): category 4, task
  // type 4, priority 8 in the spr mode, else 4. The caller receives the
  // creation reference.
  zrc::AsyncTask* CreateExpandTask(uint32_t data_type) override;
  // The main key group for 2 and 40, the traffic key group for every other
  // type.
  GridTable* GetGridTable(uint32_t data_type) override;
  GridTable* GetKeyGroup(int32_t data_type) { return GetGridTable(static_cast<uint32_t>(data_type)); }
  GridTable* GetTrafficKeyGroup() const { return traffic_group_.get(); }
  // What the source's load tasks share with it (never null).
  LoadTaskChannel* GetTaskChannel() const { return channel_.Get(); }

  // The queries of the road render layer over the current tile group:
  // the keys of the grids whose resource is expanded or later (state 7, 8
  // or 9) and carries 3D roads (appended to `keys`);
  void Get3DRoadGridKeys(std::vector<uint64_t>* keys) const;
  // and whether 2D road data covers the view at `zoom`: counting the grids
  // with such a resource that holds data, lies on the road data level of
  // the zoom and carries no 3D roads, 2 when all grids count, 1 when some
  // do, 0 when none (or there are no grids).
  int32_t CheckViewport2DExist(float zoom) const;

  // Road classes the layers draw (bit n, n modulo 32).
  void SetRoadClass(uint32_t road_class);
  bool HasRoadClass(uint32_t road_class) const override;
  uint32_t GetRoadClassMask() const { return road_classes_.load(std::memory_order_acquire); }

  // The road scene's state.
  void SetSprMode(bool spr) { spr_ = spr; }
  bool IsSprMode() const { return spr_; }
  void SetTrafficOn(bool on) { traffic_on_ = on; }
  bool IsTrafficOn() const { return traffic_on_; }

  // The geometry type a load task copies: 2 without traffic, else 42 with
  // boolean engine state 31 and 10 without.
  int8_t GeometryType() const;
  // The data type the culling and the load tasks use: 40 in the spr mode,
  // else 2.
  int32_t CurrentDataType() const;

 protected:
  // The data type to cull (CurrentDataType) and the cull settings: tiles
  // smaller on screen than engine float 74 times the viewport's shorter side
  // (in pixels) are left out.
  void SetFilterInputs(vitrel::VisitorParameter* param) override;

 private:
  // Raises the stored version of `data_type` (traffic: engine state 52)
  // when its data cache reported a new batch version.
  void UpdateDataVersion(int32_t data_type);
  // Applies what the load tasks posted back: engine states 52 and 210.
  void ApplyTaskFeedback();

  std::unique_ptr<GridTable> traffic_group_;
  vitrel::SmartPtr<LoadTaskChannel> channel_;
  // Set by the layers on the logic thread, read by the parser on workers.
  std::atomic<uint32_t> road_classes_{0};
  bool spr_ = false;
  bool traffic_on_ = false;
  // The settings the filter reads during one Update.
  CullSettings cull_settings_;
};

}  // namespace maco
