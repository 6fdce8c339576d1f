// The map core's tiles of a view for the show-map statistics.
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/frame/show_map_statistics.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "qtk/grid_key.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace veld {

namespace {

// Links followed from a not-ready grid to the grids it was filled from
// (links cannot form cycles; the bound only caps the walk).
constexpr int32_t kShowMapMaxSubstituteLinks = 32;

// Returned by ViewShowMapTiles for a null view, so callers always get an object and
// ShowMapViewTiles starts with a view. It leaves tileCounted to the interface.
class ShowMapNoTiles : public IShowMapTiles {
 public:
  bool hasScene(int32_t) override { return false; }
  void tiles(int32_t, int32_t, std::vector<ShowMapTile>* out) override { out->clear(); }
};

// Scene, tile group and camera are looked up again on each call. Only m_times and m_resources
// carry over: `tiles` rebuilds both, so a tile's stateTimes pointer holds until the next `tiles`
// call or the end of this object.
class ShowMapViewTiles : public IShowMapTiles {
 public:
  explicit ShowMapViewTiles(IMapViewOwner* view) : m_view(view) {}

  bool hasScene(int32_t guid) override { return scene(guid) != nullptr; }

  void tiles(int32_t guid, int32_t sourceType, std::vector<ShowMapTile>* out) override {
    // Cleared ahead of the early return below, so a missing scene, group or camera gives an empty
    // list instead of the previous call's tiles.
    out->clear();
    m_times.clear();
    m_resources.clear();
    vitrel::SmartPtr<maco::MapCoreScene> mapScene = scene(guid);
    maco::TileSource* source = mapScene != nullptr ? mapScene->GetSource() : nullptr;
    maco::TileGroup* group = source != nullptr ? source->GetVisibleGrids() : nullptr;
    float zoom = 0.0f;
    if (group == nullptr || !cameraZoom(&zoom)) return;
    // The fraction is dropped, so a zoom of 16.7 asks for 16. Clamping comes first because
    // converting a negative float to an unsigned type is undefined; a NaN fails the comparison and
    // becomes 0 too.
    const int32_t dataLevel =
        maco::GetDataLevel(static_cast<uint32_t>(sourceType), static_cast<uint32_t>(zoom > 0.0f ? zoom : 0.0f));
    group->WithLock([&](maco::TileGroup::Grids& grids) {
      // An upper bound: grids of another class or level are skipped below.
      out->reserve(grids.size());
      m_times.reserve(grids.size());
      for (const auto& base : grids) {
        auto* grid = dynamic_cast<CZvCommonGrid*>(base.Get());
        if (grid == nullptr) continue;
        ShowMapTile tile;
        tile.gridKey = grid->GetGuid();
        qtk::DecodeGridKey(tile.gridKey, tile.level, tile.x, tile.y);
        // Keeps only the level that belongs to the camera's zoom; coarser and finer grids in the
        // group are not reported.
        if (tile.level != dataLevel) continue;
        CZvCommonGridResource* resource = grid->GetCurrentResource();
        tile.hasResource = resource != nullptr;
        // A tile without a resource is still listed, but adds no entry to m_times or m_resources.
        if (resource != nullptr) {
          tile.resourceState = resource->GetState();
          tile.ready = resource->IsReady();
          if (!tile.ready) tile.substituteReady = substituteReady(grid);
          std::map<int32_t, uint64_t> times;
          for (const auto& entry : resource->GetStateTimes()) {
            // A negative time is stored as 0; the cast alone would wrap it to a huge unsigned
            // number.
            times[entry.first] = static_cast<uint64_t>(entry.second > 0 ? entry.second : 0);
          }
          m_times.push_back(std::move(times));
          // Kept under the tile's key so that tileCounted can find the resource after this walk
          // has ended.
          m_resources.emplace_back(tile.gridKey, vitrel::SmartPtr<CZvCommonGridResource>(resource));
        }
        out->push_back(tile);
      }
    });
    // The tables are pointed at once the vector no longer grows.
    size_t next = 0;
    // Both vectors follow the walk's order, but m_times skips tiles without a resource. For tiles
    // with, without and with one, the first takes m_times[0] and the third m_times[1].
    for (ShowMapTile& tile : *out) {
      if (tile.hasResource) tile.stateTimes = &m_times[next++];
    }
  }

  // Clears the times in the resource, not the copy in m_times, so the tile's stateTimes stays
  // readable. A key that the last `tiles` call did not record changes nothing.
  void tileCounted(const ShowMapTile& tile) override {
    for (auto& entry : m_resources) {
      if (entry.first == tile.gridKey && entry.second != nullptr) {
        entry.second->ClearStateTimes();
        return;
      }
    }
  }

 private:
  // Null when the view, framework, scene manager or scene is absent, and also when the scene found
  // is not a MapCoreScene.
  vitrel::SmartPtr<maco::MapCoreScene> scene(int32_t guid) const {
    vitrel::Framework* framework = m_view != nullptr ? m_view->GetMapEnv() : nullptr;
    vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
    if (scenes == nullptr) return vitrel::SmartPtr<maco::MapCoreScene>();
    vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(guid);
    return vitrel::SmartPtr<maco::MapCoreScene>(dynamic_cast<maco::MapCoreScene*>(found.Get()));
  }

  // Reads m_view unchecked: `tiles` calls this only after finding a scene, which needs a view. On
  // false, `zoom` is left as it was.
  bool cameraZoom(float* zoom) const {
    IMapUserParameter* parameters = m_view->getUserParameter();
    CZvCameraControlSet* cameras = parameters != nullptr ? parameters->getCameraControlSet() : nullptr;
    CZvMapCameraControl* control = cameras != nullptr ? cameras->current() : nullptr;
    if (control == nullptr) return false;
    *zoom = control->param().zoomLevel;
    return true;
  }

  // A grid this one was filled from holds a ready resource.
  static bool substituteReady(CZvCommonGrid* grid) {
    // Starts at the first link, since the caller has already found the grid's own resource not
    // ready.
    CZvCommonGrid* link = grid->GetLinkedGrid();
    for (int32_t i = 0; link != nullptr && i < kShowMapMaxSubstituteLinks; ++i, link = link->GetLinkedGrid()) {
      CZvCommonGridResource* resource = link->GetCurrentResource();
      if (resource != nullptr && resource->IsReady()) return true;
    }
    return false;
  }

  // Not owned; the view has to outlive this object.
  IMapViewOwner* m_view;
  // The state times and resources of the last `tiles` call.
  std::vector<std::map<int32_t, uint64_t>> m_times;
  std::vector<std::pair<uint64_t, vitrel::SmartPtr<CZvCommonGridResource>>> m_resources;
};

}  // namespace

std::unique_ptr<IShowMapTiles> ViewShowMapTiles(IMapViewOwner* view) {
  if (view == nullptr) return std::make_unique<ShowMapNoTiles>();
  return std::make_unique<ShowMapViewTiles>(view);
}

}  // namespace veld
