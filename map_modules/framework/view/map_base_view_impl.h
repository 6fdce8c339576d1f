// The base view of one map: the render engine's view object that contains
// the map view. It copies the view's identity and rectangle into the base
// view, forwards the base view's phase hooks to the map view while the map
// view is usable, offers the frame entry points of the device's tasks, and
// runs the map view's destruction.
//
// Lifetime: the base view is reference counted; the map view is a member and
// lives exactly as long as its container, so it holds no reference to it (a
// map view made on a base view it is not part of holds one). Others may hold
// counted references to the member map view only while the container lives
// (the render device drops its references when it removes the view, before
// the container goes).
#pragma once

#include <stdint.h>

#include "map_modules/framework/view/map_view.h"
#include "render/pipeline/base_view.h"

namespace veld {

class MapBaseViewImpl : public vitrel::BaseView, public IMapViewLogicStep {
 public:
  // Render argument of the render steps and of the render forward.
  static constexpr int32_t kMapRenderArg = 30;
  // Argument of the end-of-frame forward.
  static constexpr int32_t kEndOfFrameArg = 1000;
  // Budget of the reclaim forwards.
  static constexpr int32_t kReclaimBudgetMs = 30;

  // The base view's framework is started, then the map view is constructed
  // in place with this base view and the remaining arguments.
  MapBaseViewImpl(IRenderContext* renderContext, const DeviceAttr* deviceAttr, const MapViewInitParam* initParam,
                  MapViewResourceManager* resourceManager, IMapThreadMessageProxy* messageProxy,
                  IRenderOperator* renderOperator, vitrel::BaseControler* controler);
  // Destroys the map view, then the base view.
  ~MapBaseViewImpl() override;

  // The logical stage of the view's destruction (once, before the base view
  // is released): the map view learns that destruction begins and releases
  // its GPU side; the stage is traced in lifecycle slot 3. Run it on the
  // view's render thread (destroyResource needs the GL context).
  void Destroy();
  bool isDestroyed() const { return m_destroyed.load(std::memory_order_acquire); }

  // Live state: 0 while the view lives; non-zero once its destruction began
  // (every phase and frame entry point then does nothing).
  int32_t getLiveState() const { return IsStopped(); }
  void setLiveState(int32_t state) { SetStopped(state); }

  // The map view is valid (constructed, framework not destroyed) and
  // initialised.
  bool isUsable();

  // --- frame entry points of the device's tasks ------------------------------
  // Logic thread: false at once when the live state is non-zero; otherwise
  // the map view's CanRender(true) when usable (else false), with the logic
  // status busy meanwhile.
  bool logicStep() override;
  // GL thread: with the render status busy, when usable and both render flags
  // of the map view are set: begin render, Render(30), end of frame.
  void renderStep();
  // As renderStep, with the alternative render (the naked-eye drawing).
  void renderStepAlt();

  // --- base view hooks ---------------------------------------------------------
  void OnReclaimMemory() override;
  void OnTrimMemory() override;
  void OnCulling(int32_t argument) override;
  void OnLogic(int32_t argument) override;
  void OnPreRender(int32_t argument) override;
  void OnRender(int32_t argument) override;
  void OnPostRender(int32_t argument) override;
  void OnFinish() override;

  // The map view this base view hosts (lives as long as this object).
  CMapView& getMapView() { return m_mapView; }
  const CMapView& getMapView() const { return m_mapView; }

 private:
  static vitrel::BaseView* StartBaseView(MapBaseViewImpl* self);
  void renderStepWith(bool alternative);

  CMapView m_mapView;
  std::atomic<bool> m_destroyed{false};
};

}  // namespace veld
