// The render controller of a per-view framework.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/indoor/indoor_collision_service.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {
class BuildingCollisionInterfaceImp;
}  // namespace maco

// Placeholder: keeps the mask switch and counts its frame steps; controls no
// rendering yet. It is the indoor scenes' building collision service
// (zv_render_controler_indoor.cpp).
class CZvRenderControler : public maco::IndoorCollisionService {
 public:
  CZvRenderControler();
  ~CZvRenderControler() override;
  CZvRenderControler(const CZvRenderControler&) = delete;
  CZvRenderControler& operator=(const CZvRenderControler&) = delete;

  // Shows or hides the mask layer.
  void SetShowMask(bool show) { m_showMask = show; }
  bool IsShowMask() const { return m_showMask; }
  // Frame steps around the map's update, culling and render (counted).
  void PreUpdate() { ++m_preUpdates; }
  void PreCulling() {
    ++m_preCullings;
    UpdateSceneState();
  }
  void PostRenderMap() {
    ++m_postRenderMaps;
    PostRenderIndoor();
  }
  int32_t getPreUpdateCount() const { return m_preUpdates; }
  int32_t getPreCullingCount() const { return m_preCullings; }
  int32_t getPostRenderMapCount() const { return m_postRenderMaps; }

  // The view's framework, whose component table holds the building
  // plugin's collision interface (not owned; null: no service).
  void SetFramework(vitrel::Framework* framework) { m_framework = framework; }
  // The building collision service: Prepare finds the building scene's
  // collision interface for the pass (none while no building scene is
  // there); the additions and removals go to it under the mask, and do
  // nothing without it. The building filter counts uses per tile and id,
  // so it needs no tag.
  void Prepare() override;
  void AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) override;
  void RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t tag) override;
  bool HasBuildingCollision() const { return m_buildingCollision.Get() != nullptr; }

  // The indoor scenes' frame steps (zv_render_controler_indoor.cpp). Before
  // culling, every frame: the show state (operation 1) to the car-park
  // scene (boolean parameter 183, the car park open state) and to the
  // detailed indoor scene (boolean parameter 17, the indoor switch).
  void UpdateSceneState();
  // After a rendered frame: the change flag (operation 25) false, once to
  // each indoor scene as soon as it exists.
  void PostRenderIndoor();
  // The engine id of the view's log lines.
  void SetEngineId(int32_t engineId) { m_engineId = engineId; }

 private:
  bool m_showMask = false;
  int32_t m_preUpdates = 0;
  int32_t m_preCullings = 0;
  int32_t m_postRenderMaps = 0;
  vitrel::Framework* m_framework = nullptr;
  vitrel::SmartPtr<maco::BuildingCollisionInterfaceImp> m_buildingCollision;
  int32_t m_engineId = 0;
  // The change flag went to the car-park and the detailed indoor scene.
  bool m_parkingFlagSent = false;
  bool m_indoorFlagSent = false;
  // The car park open state last logged (-1 none yet).
  int32_t m_parkingOpenLogged = -1;
};
