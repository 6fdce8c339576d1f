// The runtime state of a map view: the view framework's host of the map
// core's state controller. It hands the controller the view's state tables,
// its map camera, its feature profiles and the configuration tables of the
// runtime state, and runs the controller once per logic frame.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/core/state/state_controler.h"
#include "map_modules/framework/view_framework/zv_runtime_pipeline.h"

class CZvDitherTextures;
class CZvMapUserParameter;
class CZvControlerRegistry;

namespace vitrel {
class Framework;
}

class CZvRuntimeState : public maco::StateControlerHost {
 public:
  // The controller registers its observers on the framework's state tables
  // at once; the objects must outlive this one.
  CZvRuntimeState(vitrel::Framework* framework, CZvMapUserParameter* userParam, CZvControlerRegistry* controlers,
                  int32_t engineId);
  // Removes the controller's observers.
  ~CZvRuntimeState() override;
  CZvRuntimeState(const CZvRuntimeState&) = delete;
  CZvRuntimeState& operator=(const CZvRuntimeState&) = delete;

  // One frame of the runtime state: first the tables the cloud
  // configuration feeds (again after each apply), then the controller.
  void Update();

  // --- maco::StateControlerHost ---
  vitrel::StateMachine* GetStates() override;
  maco::RuntimeStateTables& GetTables() override { return m_tables; }
  // The far-fade records are the user parameters' region-fade records.
  maco::FarFadeInfo* GetFarFadeInfo(int32_t contentType) override;
  const maco::FarFadeInfo* FindFarFadeInfo(int32_t contentType) const override;
  void ClearFarFadeInfos() override;
  // The adapter over the view's main pipeline; null while the render view
  // has none.
  maco::RuntimePipeline* GetPipeline() override;
  int32_t GetEngineId() const override { return m_engineId; }
  bool GetCamera(maco::RuntimeCamera* out) const override;
  // The context the view's user parameters keep of the frame.
  const maco::FrameContext& GetFrameContext() const override;
  bool ScreenToGround(float x, float y, double out[3]) const override;
  // The light camera of the main pipeline's casting sun as its cascaded
  // shadow stage last placed it; false while the sun casts no shadow (the
  // unified building state is then skipped).
  bool GetShadowLight(maco::ShadowLightData* out) const override;
  uint64_t GetFrameClock() const override;
  // The render level word of the view's context: 2 on an OpenGL ES 2.0
  // context (screen-space and post stages stay off, effects draw unlit or
  // with fake lights), 3 on ES 3.x and while there is no render system yet.
  // Set at the start of each frame from the render system's version; a
  // change is logged once.
  uint32_t GetRenderLevel() const override { return m_renderLevel; }
  void NotifyChange(int32_t target, int32_t code, int32_t value) override;
  void RequestRedraw(int32_t frames) override;
  void SwitchRenderEffect(bool on, float zoom) override;
  // This view has no scenic-map or car-park objects of its own: the scenic
  // map counts as ready and a car-park end has nothing to tell.
  bool IsScenicMapReady() const override { return true; }
  void ResetCarPark() override {}
  // Whether the view's map state is one of the navigation states.
  bool IsNaviState() const override;
  const maco::FeatureContainerMap* GetFeatureProfiles() const override;
  // The view's dithering noise textures (zv_dither_textures.h).
  int32_t RequestDitherTexture(int32_t id, vitrel::RefCounted** texture) override;

  maco::StateControler* GetControler() { return m_controler.get(); }
  // The host settings' theme revision the building style was copied at.
  uint32_t* GetBuildingStyleRevision() { return &m_buildingStyleRevision; }

 private:
  static constexpr uint32_t kFullRenderLevel = 3;
  static constexpr uint32_t kEs2RenderLevel = 2;

  void UpdateCloudTables();
  void UpdateRenderLevel();

  vitrel::Framework* m_framework;      // not owned
  CZvMapUserParameter* m_userParam;    // not owned
  CZvControlerRegistry* m_controlers;  // not owned
  int32_t m_engineId;
  maco::RuntimeStateTables m_tables;
  uint32_t m_cloudRevision = 0;  // of the user parameters' cloud records
  uint32_t m_buildingStyleRevision = 0;
  uint32_t m_renderLevel = kFullRenderLevel;
  CZvRuntimePipeline m_pipeline;
  std::unique_ptr<CZvDitherTextures> m_dither;
  std::unique_ptr<maco::StateControler> m_controler;
};
