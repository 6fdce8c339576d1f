// The device's side of a map view as a part the view owns: the flags, the
// stages and the render hooks its render device drives (MapViewDeviceSide),
// carried out on the view's frame step, resources and device hooks. The
// device reaches it through the view (CMapView::deviceSide()). A test view
// that wants hooks of its own derives from this part and installs it on its
// view at construction.
//
// Threads: as MapViewDeviceSide (logic stages on the device's logic thread,
// render stages and hooks on its GL thread).
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/framework/view/map_view_device_side.h"

namespace vitrel {
class BaseView;
}  // namespace vitrel

namespace veld {

class IMapViewOwner;

// Boolean engine state 333: rendering came back after a pause (read by the
// next logic frame).
inline constexpr int32_t kViewBoolStateRenderResumed = 333;
// Render request reason of a resume.
inline constexpr int32_t kViewRenderReasonResume = 37;

class MapViewDeviceStages : public MapViewDeviceSide {
 public:
  // `baseView`: the base view `view` works in (null for a bare view).
  MapViewDeviceStages(IMapViewOwner& view, vitrel::BaseView* baseView);
  ~MapViewDeviceStages() override;

  // A view inside a base view runs the base view's frame step; a bare view
  // renders every frame.
  bool CanRender() override;
  bool isReadyToDraw() override;
  // The view's render brackets: its render target is bound before Render
  // and released after it (map_view_frame_buffers.h).
  void setSurfaceBuffers(int32_t depthBits, int32_t stencilBits, int32_t samples, bool aloneOnSurface) override;
  void bindRenderTarget() override;
  void unbindRenderTarget() override;
  bool Render(int32_t frameArg) override;
  int32_t Blend() override;
  // Device messages, the context scale, pause and resume and the first
  // frame are the device hooks' (map_view_device_hooks.h).
  bool onDeviceMessage(const std::shared_ptr<MapViewMessage>& message) override;
  void changeContextScale(float scale) override;
  // The device pauses (false) or resumes (true) rendering: a change is
  // logged with the device's pause record; while paused the view renders
  // nothing, and a resume sets state 333 and asks for a frame.
  void setRenderResumeFlg(bool flag, const RenderPauseDebugInfo& info) override;
  // The device's pause (38) and resume (37), applied on the logic thread.
  void onMessage(int32_t type, int32_t engineId, int32_t value) override;
  bool getFirstFrameFlag() override;
  // A paused frame applies the host's overlay commands (MapViewFrameStep::
  // applyHostCommands), nothing else.
  void onPausedFrame(int32_t arg) override;

  // The view's teardown stops reaching the base view; the counted
  // reference goes with this part, after everything the view tore down.
  using MapViewDeviceSide::detachBaseView;

 protected:
  IMapViewOwner& view() const { return m_view; }

 private:
  IMapViewOwner& m_view;
};

}  // namespace veld
