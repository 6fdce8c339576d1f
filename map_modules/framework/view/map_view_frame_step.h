// The frame step of a map view: the logic step Culling (logic thread) with
// its inner stages, and the render side (GL thread): CanRender, begin
// render, Render, end of frame, Blend, plus the frame commit, ReclaimMemory
// and the frame flags. It owns what the frames use and measure: the FPS
// controller the view's render requests go through, the fluency
// statistics, the two 2D canvases, the view's own render targets and the
// logic result kept across frames. The posture step the logic step runs is
// the postures' (map_view_postures.h).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "render/base/ref_counted.h"
#include "render/base/value.h"

namespace vitrel {
class RenderSystem;
class RenderTarget;
class VertexBufferResource;
}  // namespace vitrel

namespace veld {

class CMapView;
class FluencyStatistics;
class IRenderOperator;
class MapViewCanvasPair;
class MapViewFPSController;

class MapViewFrameStep {
 public:
  explicit MapViewFrameStep(CMapView& view);
  ~MapViewFrameStep();
  MapViewFrameStep(const MapViewFrameStep&) = delete;
  MapViewFrameStep& operator=(const MapViewFrameStep&) = delete;

  // Construction of a view with a framework, at the view's points: the
  // fluency statistics, the canvases, the FPS controller (last).
  void createFluencyStatistics();
  void createCanvases();
  void createFPSController(vitrel::RenderSystem* renderSystem, IRenderOperator* renderOperator);
  // Destruction, at the view's points: the FPS controller; the HUD target
  // and its quad; the canvases and the main target; the fluency statistics
  // (their gesture, animation and navigation statistics switched off
  // first).
  void releaseFPSController();
  void releaseHudTargets();
  void releaseCanvases();
  void releaseMainTarget();
  void releaseFluencyStatistics();

  MapViewFPSController* getFPSController() const { return m_fpsController.get(); }
  FluencyStatistics* getFluencyStatistics() const { return m_fluencyStatistics.Get(); }
  MapViewCanvasPair* getCanvases() const { return m_canvases.get(); }

  // A render request of `reason` through the FPS controller.
  void RequireMapRender(int32_t reason);
  // The host's refresh: the background colours are re-read on the logic
  // thread, then a render of `useFlag`.
  void refresh(int32_t needFrames, int32_t adviseFPS, bool needResetFBO, int32_t useFlag);
  // A navigation event for the fluency statistics (when they count
  // navigation).
  void onNaviEvent(bool event);

  // The view transition (base view registry object 5): started in
  // `direction` from `value` over `durationMs`; finished (or absent), and
  // its value (1.0 when absent).
  void startTransition(int32_t direction, float value, int32_t durationMs);
  bool isTransitionFinished();
  float getTransitionValue();

  // Logic thread: the logic step of one frame; the framework update runs
  // with `frameArg` when the step produced a frame. The frame commit.
  void Culling(int32_t frameArg);
  void commitFrame(int32_t frameArg);

  // GL thread. CanRender: whether the view renders this frame (with the
  // frame-rate check, or the last result without it).
  bool CanRender(bool checkFrameRate);
  void beginRender(int32_t frameArg);
  bool Render(int32_t frameArg);
  void endOfFrame(int32_t frameArg);
  // The naked-eye drawing (outside naked-eye mode: one render of the view).
  void renderNakedEye(int32_t frameArg);
  int32_t Blend();
  // Copies the main or HUD frame buffer onto the device surface; -1 when the
  // view has none.
  int32_t blitMainFrameBuffer();
  int32_t blendIrregularShape();
  // Render thread, when the host asks for memory.
  void ReclaimMemory();

  // Frame flags.
  void setFPSControl(bool on) { m_fpsControl = on; }
  void setFPSFixed(bool on) { m_fpsFixed = on; }
  bool getFPSControl() const { return m_fpsControl; }
  bool getCanRenderFlag() const { return m_canRender; }
  bool getRenderEnabledFlag() const { return m_renderEnabled; }
  bool getRenderedOnceFlag() const { return m_renderedOnce; }
  bool getFrameRenderedFlag() const { return m_frameRendered; }

 private:
  void logicInnerStep(vitrel::Variants* result);
  void periodicScreenCapture();
  std::string frameDebugText(bool showEarth) const;

  CMapView& m_view;
  std::unique_ptr<MapViewFPSController> m_fpsController;
  vitrel::SmartPtr<FluencyStatistics> m_fluencyStatistics;
  std::unique_ptr<MapViewCanvasPair> m_canvases;
  // The view's own render targets: the main frame buffer when it does not
  // draw to the device surface directly, and the HUD frame buffer of a view
  // with an irregular shape with its composite cache.
  vitrel::SmartPtr<vitrel::RenderTarget> m_mainFrameBuffer;
  vitrel::SmartPtr<vitrel::RenderTarget> m_hudFrameBuffer;
  float m_hudTextureScale[2] = {1.0f, 1.0f};
  int32_t m_hudRect[4] = {0, 0, 0, 0};
  int16_t m_hudQuadSize[2] = {0, 0};
  vitrel::SmartPtr<vitrel::VertexBufferResource> m_hudQuadBuffer;
  // Frame flags.
  bool m_fpsControl = false;
  bool m_fpsFixed = false;
  bool m_renderTargetOutdated = false;
  bool m_canRender = true;
  bool m_renderEnabled = true;
  bool m_themeRecordPending = true;
  bool m_renderedOnce = true;
  bool m_frameRendered = false;
  // The logic result list, kept across frames (its first value is rewritten
  // each frame).
  vitrel::Variants m_logicResult;
  int64_t m_lastCaptureMicros = 0;
};

}  // namespace veld
