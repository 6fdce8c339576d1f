// What the engine object's SDK overlay container reads of its engine: the
// container-owner operations answered from the engine's own interface, with
// the copies of the matrices the container is handed pointers to; the
// camera queries from the frame camera while one is set.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "engine/orvo_engine_interfaces.h"

class OrvoEngineOverlays;

class OrvoEngineContainerOwner : public OverlayContainerOwner {
 public:
  // `engine` outlives this object and is not owned.
  explicit OrvoEngineContainerOwner(IOrvoEngine* engine) : engine_(engine) {}

  IOrvoEngine* engine() const { return engine_; }
  // Where the engine's own polylines are made (the engine's overlay part,
  // which owns this object); none until set.
  void setNamedOverlays(OrvoEngineOverlays* overlays) { overlays_ = overlays; }

  bool WantsWorker() override { return false; }
  // Set by the SDK map-engine wrapper that draws this engine's map at its
  // own camera; cleared while the engine's map is drawn at its own camera
  // (the terrain's map textures). Read on any thread that asks the camera.
  void SetFrameCamera(OverlayContainerOwner* camera) override { frameCamera_.store(camera, std::memory_order_release); }
  OverlayContainerOwner* FrameCamera() const override { return frameCamera_.load(std::memory_order_acquire); }
  void GetScreenSize(double* width, double* height) override;
  void GetMapCenter(double* x, double* y) override;
  float GetMapZoomer() override;
  float GetCameraDegree() override;
  float GetMapAngle() override;
  const float* GetViewMatrix() override;
  const float* GetProjectionMatrix() override;
  const float* GetViewProjectionMatrix() override;
  float GetFieldOfView() override;
  void ScreenToWorld(float x, float y, double* worldX, double* worldY) override;
  void WorldToScreen(double x, double y, double z, double* screenX, double* screenY) override;
  float GetGLUnitWithWin(float pixels, float zoom) override;
  bool GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level) override;
  void GetVisibleQuad(double quad[8]) override;
  float GetEngineZoom() override;
  void RegisterTexture(const EngineTextureRecord& record) override;
  uint32_t GetEngineId() override;
  // The engine's map view takes footprints while the engine is valid.
  bool HasMapViewFacet() override;
  // Sent as the view's POI filters (business data 11 and 12), the corners
  // as longitude and latitude.
  void AddCollisionFootprint(uint32_t engineId, int32_t group, const std::string& key,
                             const double corners[8]) override;
  void RemoveCollisionFootprint(uint32_t engineId, int32_t group, const std::string& key) override;
  // Raised navigation arrows become the engine's named arrow overlays; an
  // engine without a view makes none (an empty name).
  std::string CreateArrowOverlay() override;
  void RemoveNamedOverlay(uint32_t engineId, const std::string& name) override;
  void UpdateArrowOverlay(uint32_t engineId, const std::string& name, const EngineArrowParams& params) override;
  // The SDK overlay engine's lines drawn by the engine as named polylines.
  std::string CreatePolylineOverlay() override;
  bool SetPolylineOverlayParams(const std::string& name, const EnginePolylineParams& params) override;
  // The engine's current tile keys (its getCurTileIds).
  bool GetVisibleTileKeys(std::vector<uint64_t>* keys, int32_t kind) override;
  // The engine application's resource handler (null before its hub is up).
  orvo_app::IResourceLoader* GetResourceLoader() override;
  // The engine's vector tile layer styles and its density scale.
  orvo_common::VectorLayerStyleStore* GetVectorLayerStyles() override { return engine_->getCustomLayerStyleHolder(); }
  float GetScaleFactor() override { return engine_->getDeviceFloat(); }

 private:
  // A copy of `matrix` kept until the next call; null when it is not valid.
  static const float* Keep(const OrvoMatrix4& matrix, OrvoMatrix4* kept);

  IOrvoEngine* const engine_;
  OrvoEngineOverlays* overlays_ = nullptr;
  std::atomic<OverlayContainerOwner*> frameCamera_{nullptr};
  OrvoMatrix4 view_;
  OrvoMatrix4 projection_;
  OrvoMatrix4 viewProjection_;
};
