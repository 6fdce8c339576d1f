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

#include <atomic>
#include <memory>
#include <string>

#include "map_modules/framework/view/frame/map_view_fluency_tracking.h"
#include "map_modules/framework/view/frame/map_view_frame_buffers.h"
#include "map_modules/framework/view/frame/map_view_status.h"
#include "render/base/ref_counted.h"
#include "render/base/value.h"

namespace vitrel {
class RenderSystem;
class RenderTarget;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

class IMapViewOwner;
class FluencyStatistics;
class IRenderOperator;
class ViewGestureTracking;
class AnimationFluencyObserver;
class CMapSceneAnimationManager;
class MapViewCanvasPair;
class MapViewFPSController;

class MapViewFrameStep {
 public:
  explicit MapViewFrameStep(IMapViewOwner& view);
  ~MapViewFrameStep();
  MapViewFrameStep(const MapViewFrameStep&) = delete;
  MapViewFrameStep& operator=(const MapViewFrameStep&) = delete;

  // Construction of a view with a framework, at the view's points: the
  // canvases, the FPS controller (last).
  void createCanvases();
  void createFPSController(vitrel::RenderSystem* renderSystem, IRenderOperator* renderOperator);
  // Destruction, at the view's points: the FPS controller; the HUD target
  // and its quad; the canvases and the main target.
  void releaseFPSController();
  void releaseHudTargets();
  void releaseCanvases();
  void releaseMainTarget();

  MapViewFPSController* getFPSController() const { return m_fpsController.get(); }
  MapViewCanvasPair* getCanvases() const { return m_canvases.get(); }
  // The fluency statistics with the gesture tracking and the animation
  // observer that feed them (map_view_fluency_tracking.h).
  MapViewFluencyTracking& getFluency() { return m_fluency; }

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
  // Logic thread: the host's overlay commands, in arrival order. Every
  // logic step starts with them; a paused view's frames apply them too, so
  // that a host waiting for a query's answer does not wait for the resume.
  void applyHostCommands();

  // GL thread. CanRender: whether the view renders this frame (with the
  // frame-rate check, or the last result without it).
  bool CanRender(bool checkFrameRate);
  void beginRender(int32_t frameArg);
  bool Render(int32_t frameArg);
  void endOfFrame(int32_t frameArg);
  // The naked-eye drawing (outside naked-eye mode: one render of the view).
  void renderNakedEye(int32_t frameArg);
  // Copies or composites the view onto the device surface, once per render
  // frame of the view's framework: the device's frame loop and the base
  // view's finish step both ask for it, and a second call in the same frame
  // answers the first call's result without drawing again. Outside a frame
  // (before the first render frame began) every call draws.
  int32_t Blend();
  // Copies the main frame buffer 1:1 onto the view's rectangle of the
  // device surface; -1 when there is none or it is not valid.
  int32_t blitMainFrameBuffer();
  // Composites the HUD frame buffer through the framework's shape texture
  // onto the surface, for a frame the map rendered; -1 when nothing was
  // drawn.
  int32_t blendIrregularShape();

  // GL thread: the view's render targets (map_view_frame_buffers.h).
  // The HUD frame buffer of the framework's screen size, made on first use,
  // with power-of-two attachments (retried once without stencil).
  void CreateHUDFBO();
  // The main frame buffer of the viewport's size; clears the view's
  // render-target-outdated flag.
  void createMainFrameBuffer();
  // The target the view renders into, with a new reference: the HUD frame
  // buffer of an irregular-shape view; for the render-system kinds 7 and 8
  // a target without attachments (the surface's own); otherwise the main
  // frame buffer, remade when the viewport changed. Null without a render
  // system.
  vitrel::SmartPtr<vitrel::RenderTarget> getRenderTarget();
  // Bracket the view's render: the target is made the destination of
  // drawing (only a valid one; otherwise drawing goes to the surface), and
  // the same target is released again by the unbind.
  void bindRenderTarget();
  void unbindRenderTarget();
  // Whether a view without an irregular shape binds its main frame buffer
  // (on by default; off: it draws straight onto the surface).
  void setMainFrameBufferEnabled(bool on) { m_mainFrameBufferOn = on; }
  bool getMainFrameBufferEnabled() const { return m_mainFrameBufferOn; }
  // The last bind drew straight onto the surface in place of the buffer
  // (ViewDrawsStraightOntoSurface): the buffer is let go, Blend copies
  // nothing.
  bool getDrewStraightFlag() const { return m_drewStraight; }
  // The depth and stencil bits and samples of the device surface the view
  // is copied onto; the main frame buffer takes the same (remade when they
  // change), so that a frame drawn into it is the one drawn onto the
  // surface (a multisampled surface smooths edges the buffer would not).
  // `aloneOnSurface`: the view is the only thing drawn onto the surface this
  // frame (set by the device before each bind).
  void setSurfaceBuffers(int32_t depthBits, int32_t stencilBits, int32_t samples, bool aloneOnSurface);
  int32_t getSurfaceDepthBits() const { return m_surfaceDepthBits; }
  int32_t getSurfaceStencilBits() const { return m_surfaceStencilBits; }
  int32_t getSurfaceSamples() const { return m_surfaceSamples; }
  // GL thread: lets the main and HUD frame buffers go (remade on the next
  // getRenderTarget), with the HUD quad.
  void dropFrameBuffers();
  // The view's status record, published by the logic step and the render
  // (map_view_status.h); read on any thread.
  MapViewStatusBoard& getStatusBoard() { return m_statusBoard; }
  // The targets without a new reference, and the HUD texture scale.
  vitrel::RenderTarget* getMainFrameBuffer() const { return m_mainFrameBuffer.Get(); }
  vitrel::RenderTarget* getHudFrameBuffer() const { return m_hudFrameBuffer.Get(); }
  float getHudTextureScaleX() const { return m_hudTextureScale[0]; }
  float getHudTextureScaleY() const { return m_hudTextureScale[1]; }
  // Render thread, when the host asks for memory.
  void ReclaimMemory();

  // Frame flags.
  void setFPSControl(bool on) { m_fpsControl = on; }
  void setFPSFixed(bool on) { m_fpsFixed = on; }
  bool getFPSControl() const { return m_fpsControl; }
  bool getCanRenderFlag() const { return m_canRender.load(std::memory_order_acquire); }
  bool getRenderEnabledFlag() const { return m_renderEnabled; }
  bool getRenderedOnceFlag() const { return m_renderedOnce; }
  bool getFrameRenderedFlag() const { return m_frameRendered; }

 private:
  void logicInnerStep(vitrel::Variants* result);
  void periodicScreenCapture();
  // The frame's debug line (camera, viewport, zoom) into `text` (`size`
  // bytes, cut to fit), formatted in place: it is written in every frame
  // while the view logs.
  void frameDebugText(bool showEarth, char* text, size_t size) const;
  vitrel::RenderSystem* renderSystem() const;
  // The zero position offsets the copy techniques read (made once).
  vitrel::VertexBuffer* quadOffsets(vitrel::RenderSystem* renderSystem);

  IMapViewOwner& m_view;
  std::unique_ptr<MapViewFPSController> m_fpsController;
  MapViewFluencyTracking m_fluency;
  std::unique_ptr<MapViewCanvasPair> m_canvases;
  // The view's own render targets: the main frame buffer when it does not
  // draw to the device surface directly, and the HUD frame buffer of a view
  // with an irregular shape with its composite cache.
  vitrel::SmartPtr<vitrel::RenderTarget> m_mainFrameBuffer;
  vitrel::SmartPtr<vitrel::RenderTarget> m_hudFrameBuffer;
  float m_hudTextureScale[2] = {1.0f, 1.0f};
  int32_t m_hudRect[4] = {0, 0, 0, 0};
  int16_t m_hudQuadSize[2] = {0, 0};
  vitrel::SmartPtr<vitrel::VertexBuffer> m_hudQuadBuffer;
  // The target bound for the render under way (released by the unbind).
  vitrel::SmartPtr<vitrel::RenderTarget> m_boundTarget;
  // The full-target quad of the main buffer's copy and its zero offsets.
  vitrel::SmartPtr<vitrel::VertexBuffer> m_copyQuadBuffer;
  vitrel::SmartPtr<vitrel::VertexBuffer> m_quadOffsetBuffer;
  bool m_mainFrameBufferOn = true;
  // The last bind made the view's own target the destination of drawing.
  bool m_drewIntoTarget = false;
  bool m_aloneOnSurface = false;
  bool m_drewStraight = false;
  MapViewStatusBoard m_statusBoard;
  int32_t m_surfaceDepthBits = kSurfaceDefaultDepthBits;
  int32_t m_surfaceStencilBits = kSurfaceDefaultStencilBits;
  int32_t m_surfaceSamples = 0;
  // Set when the surface's bits changed: the main frame buffer is remade.
  bool m_surfaceBitsChanged = false;
  // Frame flags.
  bool m_fpsControl = false;
  bool m_fpsFixed = false;
  // Decided by the logic half each frame, read by the render half at its
  // begin-render step.
  std::atomic<bool> m_canRender{true};
  bool m_renderEnabled = true;
  bool m_renderedOnce = true;
  bool m_frameRendered = false;
  // The logic result list, kept across frames (its first value is rewritten
  // each frame).
  vitrel::Variants m_logicResult;
  int64_t m_lastCaptureMicros = 0;
  // The render frame of the last Blend and its result.
  int64_t m_blendedFrame = 0;
  int32_t m_blendedResult = -1;
};

}  // namespace veld
