// What an overlay of the SDK overlay engine reads of its map and asks of
// it: the camera state its container copied from the container's owner,
// coordinate conversions, the render context, the pending task list of the
// render thread and redraw requests. Overlay kinds never talk to the engine
// or to Java directly; everything goes through the map context.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_engine_line_params.h"

class GLOverlay;
class GLOverlayOptions;
class GLOverlayVectorStyle;
class GLRenderContext;
namespace orvo_app {
class IResourceLoader;
}
namespace orvo_common {
class VectorLayerStyleStore;
}
class OverlayWorker;

// The engine-interface operations an overlay container calls on its owner
// (the per-map engine object, or the SDK map-engine wrapper for the
// dispatcher's container). World coordinates are level-20 units.
class OverlayContainerOwner {
 public:
  virtual ~OverlayContainerOwner() = default;
  // Whether the map was created with the worker flag (asked once).
  virtual bool WantsWorker() { return false; }
  // Drawable size in pixels.
  virtual void GetScreenSize(double* width, double* height) = 0;
  virtual void GetMapCenter(double* x, double* y) = 0;
  virtual float GetMapZoomer() = 0;
  virtual float GetCameraDegree() = 0;
  virtual float GetMapAngle() = 0;
  // 16 floats, column-major, kept by the owner; null without a map state.
  virtual const float* GetViewMatrix() = 0;
  virtual const float* GetProjectionMatrix() = 0;
  virtual const float* GetViewProjectionMatrix() = 0;
  // Vertical field of view in radians.
  virtual float GetFieldOfView() = 0;
  virtual void ScreenToWorld(float x, float y, double* worldX, double* worldY) = 0;
  virtual void WorldToScreen(double x, double y, double z, double* screenX, double* screenY) = 0;
  // World units per screen pixel; the owner may evaluate it at `zoom` when
  // that is positive.
  virtual float GetGLUnitWithWin(float pixels, float zoom) = 0;
  virtual bool GetTerrainAltitude(float* altitude, int32_t x, int32_t y, int32_t level) = 0;
  // The four screen corners (0, sky), (width, sky), (width, height),
  // (0, height) as world points: x0, y0, x1, y1, ...
  virtual void GetVisibleQuad(double quad[8]) = 0;
  // The zoom of the map's engine object, at which line widths in pixels
  // become world units: the SDK-embedded engine's own zoom, 0 for a bare
  // engine or no engine (the conversion then stays at the owner's zoom).
  virtual float GetEngineZoom() { return 0.0f; }
  // The camera of the frame the engine's map is drawn into when another
  // map (the SDK map-engine wrapper) draws it at its own camera: while one
  // is set, the camera queries above (screen size to visible quad, and the
  // engine zoom) answer from it, so the container's overlays stand where
  // that map's camera puts them. Null: the owner's own camera. An owner
  // that is not an engine object takes none. Not owned.
  virtual void SetFrameCamera(OverlayContainerOwner* /*camera*/) {}
  virtual OverlayContainerOwner* FrameCamera() const { return nullptr; }
  // The engine's id, under which its map view is found.
  virtual uint32_t GetEngineId() { return 0; }
  // Whether the engine has a map view that takes collision footprints; an
  // owner without one gets none.
  virtual bool HasMapViewFacet() { return false; }
  // A screen footprint the engine's own content keeps clear of, under `key`
  // in `group`: four corners as level-20 world points (x0, y0, ..., x3, y3);
  // the engine hands them on as longitude and latitude.
  virtual void AddCollisionFootprint(uint32_t /*engineId*/, int32_t /*group*/, const std::string& /*key*/,
                                     const double /*corners*/[8]) {}
  virtual void RemoveCollisionFootprint(uint32_t /*engineId*/, int32_t /*group*/, const std::string& /*key*/) {}
  // The engine's own polyline overlays, drawn in its passes: a new one's
  // unique name (empty when it makes none), its parameters (false when no
  // overlay has the name), and the removal of a named overlay (an unknown
  // or empty name changes nothing). An owner without an engine has none.
  virtual std::string CreatePolylineOverlay() { return {}; }
  virtual bool SetPolylineOverlayParams(const std::string& /*name*/, const EnginePolylineParams& /*params*/) {
    return false;
  }
  virtual void RemoveNamedOverlay(uint32_t /*engineId*/, const std::string& /*name*/) {}
  // The engine's arrow overlays (raised navigation arrows), named like its
  // polyline overlays: a new one's name (empty when it makes none) and its
  // parameters under a name.
  virtual std::string CreateArrowOverlay() { return {}; }
  virtual void UpdateArrowOverlay(uint32_t /*engineId*/, const std::string& /*name*/,
                                  const EngineArrowParams& /*params*/) {}
  // Hands the engine a texture it keeps under the record's id (the arrow
  // overlays' built-in images); the pixels are copied during the call.
  virtual void RegisterTexture(const EngineTextureRecord& /*record*/) {}
  // The engine's visible tile keys of `kind` (core/gl_tile_keys.h); false
  // when it has none to give.
  virtual bool GetVisibleTileKeys(std::vector<uint64_t>* /*keys*/, int32_t /*kind*/) { return false; }
  // The host's resource loading (files named inside overlay data); null
  // when the owner has none. Not owned.
  virtual orvo_app::IResourceLoader* GetResourceLoader() { return nullptr; }
  // The engine's vector tile layer styles; null when it keeps none. Not
  // owned.
  virtual orvo_common::VectorLayerStyleStore* GetVectorLayerStyles() { return nullptr; }
  // The engine's density scale (its second start-up value), which turns
  // style widths into pixels; 1 for an owner without an engine.
  virtual float GetScaleFactor() { return 1.0f; }
};

// The SDK map-engine wrapper's viewport values for the dispatcher's
// container.
class SdkViewportInterface {
 public:
  virtual ~SdkViewportInterface() = default;
  virtual void GetViewportOrigin(float* x, float* y, int32_t* mode) = 0;
  virtual void GetViewportSize(double* width, double* height) = 0;
  virtual float GetHorizonHeight() = 0;
};

// What the container asks of the overlay layer that feeds it. The defaults
// are the layer's answers where it has nothing to add.
class GLOverlayListener {
 public:
  virtual ~GLOverlayListener() = default;
  // An overlay for options added without one; the layer keeps ownership.
  // Null for null options or when it makes none.
  virtual GLOverlay* CreateOverlay(GLOverlayOptions* options) = 0;
  // True keeps the overlay out of this pass.
  virtual bool VetoDraw(GLOverlay* /*overlay*/) { return false; }
  virtual void RequestRedraw() {}
  virtual void RedrawInfoWindow() {}
  virtual int64_t Query() { return 0; }
  virtual void BeforePass(bool /*flag*/) {}
  virtual void AfterPass(bool /*flag*/) {}
};

// Work for the render thread, appended from any thread and run by the
// container after a pass, outside the list's lock.
class GLOverlayTaskList {
 public:
  using Task = std::function<void()>;
  void Append(Task task);
  // Takes the tasks out under the lock and runs them, in the order they
  // were added, after releasing it (a task may append again).
  void RunAll();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Task> tasks_;
  // Read without the lock to skip an empty list cheaply.
  std::atomic<size_t> count_{0};
};

// The camera state the container copies from its owner at every pass.
struct GLOverlayMapState {
  double visibleBounds[4] = {-1.0, -1.0, -1.0, -1.0};  // x, y, width, height
  double visibleQuad[8] = {};
  double mapCenter[2] = {};
  float zoom = 0.0f;
  float stableZoom = 0.0f;
  float mapAngle = 0.0f;
  float cameraDegree = 0.0f;
  double screenSize[2] = {};
  float viewMatrix[16] = {};
  float projectionMatrix[16] = {};
};

// The stable zoom for a new zoom, given the previous one: its integer part
// changes only once the zoom has moved 0.02 past an integer boundary.
float NextStableZoom(float zoom, float previousStableZoom);

// The map context of one container: owned by it, handed to every overlay
// it adds. Pointers it returns stay valid until the next UpdateMapState.
class GLOverlayMapContext {
 public:
  // `owner` and `viewport` may be null (tests, a container without map);
  // neither is owned. `style` is the container's style configuration.
  GLOverlayMapContext(OverlayContainerOwner* owner, SdkViewportInterface* viewport, GLOverlayVectorStyle* style);
  GLOverlayMapContext(const GLOverlayMapContext&) = delete;
  GLOverlayMapContext& operator=(const GLOverlayMapContext&) = delete;

  const double* GetVisibleBounds() const { return state_.visibleBounds; }
  const double* GetMapCenter() const { return state_.mapCenter; }
  float GetZoom() const { return state_.zoom; }
  float GetStableZoom() const { return state_.stableZoom; }
  float GetCameraDegree() const { return state_.cameraDegree; }
  float GetMapAngle() const { return state_.mapAngle; }
  const double* GetScreenSize() const { return state_.screenSize; }
  const float* GetViewMatrix() const { return state_.viewMatrix; }
  const float* GetProjectionMatrix() const { return state_.projectionMatrix; }
  // The owner's projection x view (owner's storage); null without owner.
  const float* GetViewProjectionMatrix() const;
  // Radians; the owner's answer, 0 without owner.
  float GetFieldOfView() const;
  // Whether the wrapper's viewport values are there (the engine object's
  // container has none: its camera sample and viewport size stay 0).
  bool HasViewport() const { return viewport_ != nullptr; }
  void GetViewportOrigin(float* x, float* y, int32_t* mode) const;
  void GetViewportSize(double* width, double* height) const;
  float GetHorizonHeight() const;
  float GetGLUnitWithWin(float pixels, float zoom) const;
  void ScreenToWorld(float x, float y, double* worldX, double* worldY) const;
  void WorldToScreen(float x, float y, double* screenX, double* screenY) const;
  void WorldToScreen(double x, double y, double z, double* screenX, double* screenY) const;
  // x and y are truncated to integers for the owner.
  bool GetTerrainAltitude(float* altitude, float x, float y, int32_t level) const;
  GLOverlayVectorStyle* GetStyleConfig() const { return style_; }
  GLRenderContext* GetRenderContext() const { return renderContext_; }
  void RequestRedraw() const;
  void RedrawInfoWindow() const;
  int64_t QueryListener() const;
  void BeforePass(bool flag) const;
  void AfterPass(bool flag) const;
  OverlayContainerOwner* GetOwnerEngine() const { return owner_; }
  // The owner's resource loader; null without owner or loader.
  orvo_app::IResourceLoader* GetResourceLoader() const {
    return owner_ != nullptr ? owner_->GetResourceLoader() : nullptr;
  }
  const std::shared_ptr<GLOverlayTaskList>& GetPendingTasks() const { return pendingTasks_; }
  // The container's one-thread worker; null when its owner wants none.
  const std::shared_ptr<OverlayWorker>& GetWorker() const { return worker_; }
  // The four quad points (x0, y0, ..., x3, y3), by value.
  std::vector<double> GetVisibleQuad() const;

  // Container side.
  void SetListener(GLOverlayListener* listener) { listener_.store(listener, std::memory_order_release); }
  GLOverlayListener* GetListener() const { return listener_.load(std::memory_order_acquire); }
  void SetRenderContext(GLRenderContext* context) { renderContext_ = context; }
  void SetWorker(std::shared_ptr<OverlayWorker> worker) { worker_ = std::move(worker); }
  // True for the first caller only: the engine's arrow textures are handed
  // over once per container.
  bool TakeArrowTextureRegistration() { return !arrowTexturesRegistered_.exchange(true); }
  // Copies the owner's camera state (nothing changes without an owner).
  void UpdateMapState();
  const GLOverlayMapState& State() const { return state_; }

 private:
  OverlayContainerOwner* const owner_;
  SdkViewportInterface* const viewport_;
  GLOverlayVectorStyle* const style_;
  GLRenderContext* renderContext_ = nullptr;
  // Set by the layer's thread, read by redraw requests from any thread.
  std::atomic<GLOverlayListener*> listener_{nullptr};
  const std::shared_ptr<GLOverlayTaskList> pendingTasks_;
  GLOverlayMapState state_;
  std::shared_ptr<OverlayWorker> worker_;
  std::atomic<bool> arrowTexturesRegistered_{false};
};
