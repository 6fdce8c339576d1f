// The canvas view: a 2D drawing surface of a given size with its settings
// and its drawing context (context 0, made on first use). Each frame the
// commands the context recorded go to the render thread in one render
// object (an image goes once, when it is created), and are replayed there into
// the view's drawing state machine and renderer (paths with joins and caps,
// antialiased fills, strokes, clips and images) in canvas pixels (origin
// top left, y down) over the viewport.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_context.h"
#include "canvas/canvas_context_inner.h"
#include "canvas/canvas_page.h"
#include "canvas/canvas_quad_renderer.h"
#include "canvas/device/canvas_device.h"
#include "canvas/device/canvas_framework.h"
#include "render/base/ref_counted.h"
#include "render/scene/renderer.h"
#include "render/system/render_states.h"

namespace vitrel {
class Framework;
class RenderObjectCommiter;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace canvas_2d {

inline constexpr float kCanvasUnitLow = 0.01f;
inline constexpr float kCanvasUnitHigh = 0.99f;
// Rounded corners are laid as horizontal strips (filled) or short segments
// (stroked): at most this many per corner.
inline constexpr int32_t kCanvasMaxCornerSteps = 16;
// Saved states kept at most; deeper saves are counted, not kept.
inline constexpr size_t kCanvasMaxStateDepth = 64;
// Sampler preset of canvas textures: linear, clamped, no mipmaps.
inline constexpr int32_t kCanvasSamplerPlain = 7;
inline constexpr int32_t kCanvasTextureTraceId = 23;

class CanvasView {
 public:
  CanvasView(int32_t engineId, int32_t size, std::string name);
  virtual ~CanvasView();
  CanvasView(const CanvasView&) = delete;
  CanvasView& operator=(const CanvasView&) = delete;

  // Render thread: makes the render side for `rs` (the canvas techniques,
  // the drawing state machine) and marks the view initialised; a second
  // call does nothing and answers true. Without a render system the view is
  // marked initialised and frames make the render side with the render
  // system that draws them. False (not initialised) when the render side
  // cannot be made.
  bool Init(vitrel::RenderSystem* rs);
  // Render thread: deletes the glyph and image textures, the offscreen
  // target and the drawing state machine; frames still on their way are
  // then not drawn. Nothing when not initialised.
  void Uninit();
  bool isInitialised() const { return m_initialised; }
  // The font loader text is measured and drawn with (not owned: it must
  // outlive the view or be replaced by null first).
  void SetGlyphSource(glyph::FontLoader* source) { m_framework.Device()->SetGlyphSource(source); }
  // Whether frames start cleared, and through the render pass's clear
  // (any thread).
  void SetClearBeforeDraw(bool enable, bool throughRenderPass) {
    m_framework.SetClearBeforeDraw(enable, throughRenderPass);
  }

  // Width and height below 2 become 1.
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  const CanvasViewport& getViewport() const { return m_viewport; }
  // The bound object; none is allowed.
  void setBoundObject(void* object) { m_boundObject = object; }
  void* getBoundObject() const { return m_boundObject; }
  // The offscreen ratio of the device: values below 0.01 are stored as 0
  // (the canvas draws straight into the framebuffer), above 0.99 as 1 (any
  // thread).
  void setUnitValue(float value);
  float getUnitValue() const { return m_unitValue.load(std::memory_order_relaxed); }
  void setSwitches(bool first, bool second);
  bool getFirstSwitch() const { return m_firstSwitch; }
  bool getSecondSwitch() const { return m_secondSwitch; }
  void SetClearContentType(bool color, bool depth, bool stencil);
  bool clearsColor() const { return m_clearColor; }
  bool clearsDepth() const { return m_clearDepth; }
  bool clearsStencil() const { return m_clearStencil; }
  // Index 0 makes the context on first use; other indexes answer null.
  virtual ICanvasContext* getContext(int32_t index);
  // Whether callers also draw into the device's 2D context directly (not
  // only through getContext's context): a frame is then sent whenever the
  // device recorded anything since the last one (read-back requests among
  // it), not only when the recorded calls draw.
  void setDrawnDirectly(bool direct) { m_drawnDirectly = direct; }
  bool isDrawnDirectly() const { return m_drawnDirectly; }
  // Takes the frame the context recorded since the last call (kept as
  // lastFrame) and commits one render object that replays it on the render
  // thread. True when it was committed; false for an empty frame, without a
  // context, or without a committer, framework or render system to draw
  // with.
  virtual bool DrawFrame(vitrel::RenderObjectCommiter* commiter);
  const std::vector<CanvasCall>& lastFrame() const { return m_lastFrame; }
  int32_t getFrameCount() const { return m_frames; }
  // Renderers committed by the last DrawFrame.
  int32_t getLastRendererCount() const { return m_lastRenderers; }
  // Frame renderers kept for reuse.
  size_t getPooledRendererCount() const { return m_framework.PooledRendererCount(); }
  // The device of the view (its recording context, page pool and render side).
  CanvasDevice* getDevice() const { return m_framework.Device(); }
  Canvas2dFramework& getFramework() { return m_framework; }

  // Device pixels per canvas unit and the caller's own scale: drawing
  // coordinates are multiplied by both, the viewport by the density (values
  // below 0.001 are ignored; any thread).
  void setDensity(float density) {
    m_framework.SetDensity(density);
    m_framework.Device()->SetDensity(density);
  }
  void setUserScale(float scale) { m_framework.Device()->SetUserScale(scale); }
  // The scale value of the device that hosts the view (any thread).
  void setScale(float scale) { m_scale.store(scale, std::memory_order_relaxed); }
  float getScale() const { return m_scale.load(std::memory_order_relaxed); }

  int32_t getEngineId() const { return m_engineId; }
  int32_t getSize() const { return m_size; }
  const std::string& getName() const { return m_name; }

 private:
  bool m_initialised = false;
  int32_t m_engineId;
  int32_t m_size;
  std::string m_name;
  CanvasViewport m_viewport;
  void* m_boundObject = nullptr;
  std::atomic<float> m_unitValue{0.0f};
  bool m_firstSwitch = false;
  bool m_secondSwitch = false;
  bool m_clearColor = true;
  bool m_clearDepth = true;
  bool m_clearStencil = true;
  bool m_drawnDirectly = false;
  std::unique_ptr<RecordingCanvasContext> m_context;
  std::vector<CanvasCall> m_lastFrame;
  int32_t m_frames = 0;
  int32_t m_lastRenderers = 0;
  std::atomic<float> m_scale{1.0f};

  // Whether the frame just taken is sent: it draws something and the
  // committer has a render system to draw with.
  bool SendsFrame(vitrel::RenderObjectCommiter* commiter, const CanvasFrame& frame) const;

  Canvas2dFramework m_framework;
};

}  // namespace canvas_2d
