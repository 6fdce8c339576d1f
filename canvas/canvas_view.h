// The canvas view: a 2D drawing surface of a given size with its settings
// and its drawing context (context 0, made on first use). Each frame the
// commands the context recorded become quads: images, filled rectangles
// and rounded rectangles, and strokes of lines and rectangle outlines,
// clipped by the scissor of the current clip, committed as render objects
// in canvas pixels (origin top left, y down) over the viewport.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_context.h"
#include "canvas/canvas_quad_renderer.h"
#include "render/base/ref_counted.h"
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
inline constexpr int32_t kCanvasMinViewportSide = 2;
// Renderers the view keeps for reuse across frames.
inline constexpr size_t kCanvasRendererPoolCapacity = 64;
// Rounded corners are laid as horizontal strips (filled) or short segments
// (stroked): at most this many per corner.
inline constexpr int32_t kCanvasMaxCornerSteps = 16;
// Saved states kept at most; deeper saves are counted, not kept.
inline constexpr size_t kCanvasMaxStateDepth = 64;
// Sampler preset of canvas textures: linear, clamped, no mipmaps.
inline constexpr int32_t kCanvasSamplerPlain = 7;
inline constexpr int32_t kCanvasTextureTraceId = 23;

struct CanvasViewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 1;
  int32_t height = 1;
};

class CanvasView {
 public:
  CanvasView(int32_t engineId, int32_t size, std::string name);
  virtual ~CanvasView();
  CanvasView(const CanvasView&) = delete;
  CanvasView& operator=(const CanvasView&) = delete;

  // Width and height below 2 become 1.
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  const CanvasViewport& getViewport() const { return m_viewport; }
  // The bound object; none is allowed.
  void setBoundObject(void* object) { m_boundObject = object; }
  void* getBoundObject() const { return m_boundObject; }
  // Values below 0.01 are stored as 0, above 0.99 as 1.
  void setUnitValue(float value);
  float getUnitValue() const { return m_unitValue; }
  void setSwitches(bool first, bool second);
  bool getFirstSwitch() const { return m_firstSwitch; }
  bool getSecondSwitch() const { return m_secondSwitch; }
  void SetClearContentType(bool color, bool depth, bool stencil);
  bool clearsColor() const { return m_clearColor; }
  bool clearsDepth() const { return m_clearDepth; }
  bool clearsStencil() const { return m_clearStencil; }
  // Index 0 makes the context on first use; other indexes answer null.
  virtual ICanvasContext* getContext(int32_t index);
  // Takes the frame the context recorded since the last call (kept as
  // lastFrame), turns it into quads and commits their renderers through
  // `commiter`; images are handed to the framework's resource queue the
  // first time they are drawn. True when at least one renderer was
  // committed; false for an empty frame, without a context, or without a
  // committer, framework or render system to draw with.
  virtual bool DrawFrame(vitrel::RenderObjectCommiter* commiter);
  const std::vector<CanvasCall>& lastFrame() const { return m_lastFrame; }
  int32_t getFrameCount() const { return m_frames; }
  // Renderers committed by the last DrawFrame.
  int32_t getLastRendererCount() const { return m_lastRenderers; }

  // The scale value of the device that hosts the view.
  void setScale(float scale) { m_scale = scale; }
  float getScale() const { return m_scale; }

  int32_t getEngineId() const { return m_engineId; }
  int32_t getSize() const { return m_size; }
  const std::string& getName() const { return m_name; }

 private:
  int32_t m_engineId;
  int32_t m_size;
  std::string m_name;
  CanvasViewport m_viewport;
  void* m_boundObject = nullptr;
  float m_unitValue = 0.0f;
  bool m_firstSwitch = false;
  bool m_secondSwitch = false;
  bool m_clearColor = true;
  bool m_clearDepth = true;
  bool m_clearStencil = true;
  std::unique_ptr<RecordingCanvasContext> m_context;
  std::vector<CanvasCall> m_lastFrame;
  int32_t m_frames = 0;
  int32_t m_lastRenderers = 0;
  float m_scale = 1.0f;

  // Drawing the frame.
  struct DrawState {
    float alpha = 1.0f;
    float fill[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float stroke[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float lineWidth = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
    bool clipped = false;
    float clip[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x0, y0, x1, y1
  };
  struct PathRect {
    float x, y, w, h, r;
  };
  struct PathPoint {
    float x, y;
    bool start;
  };
  struct Batch {
    vitrel::Texture* texture;
    float color[4];
    bool premultiplied;
    bool scissored;
    vitrel::ScissorRect scissor;
    uint32_t firstQuad;
    uint32_t quads;
  };

  void drawCommands(vitrel::Framework* framework, vitrel::RenderSystem* rs);
  void fillPath(const DrawState& state);
  void strokePath(const DrawState& state);
  void strokeSegment(const DrawState& state, float x0, float y0, float x1, float y1, float extend);
  void drawImage(const DrawState& state, const CanvasCall& command, vitrel::Framework* framework,
                 vitrel::RenderSystem* rs);
  // A quad with corners tl, tr, bl, br (x, y each) and texture coordinates.
  void addQuad(const DrawState& state, vitrel::Texture* texture, const float color[4], bool premultiplied,
               const float corners[8], const float uv[4]);
  void addRect(const DrawState& state, vitrel::Texture* texture, const float color[4], float x0, float y0, float x1,
               float y1);
  bool uploadImage(vitrel::Framework* framework, vitrel::RenderSystem* rs, CanvasImage& image);
  vitrel::Texture* whiteTexture(vitrel::Framework* framework, vitrel::RenderSystem* rs);
  bool scissorOf(const DrawState& state, vitrel::ScissorRect& out) const;

  CanvasQuadPool m_pool{kCanvasRendererPoolCapacity};
  vitrel::SmartPtr<vitrel::Texture> m_white;
  vitrel::RenderSystem* m_whiteSystem = nullptr;
  // Kept between frames so that steady frames allocate nothing.
  std::vector<DrawState> m_states;
  std::vector<PathRect> m_rects;
  std::vector<PathPoint> m_points;
  std::vector<float> m_vertices;
  std::vector<Batch> m_batches;
  size_t m_droppedSaves = 0;
};

}  // namespace canvas_2d
