// The heat layout node ("layout_3dheat", child 381 of node 60 in the map
// configuration's layout tree): every frame, while heat drawing is on, it
// draws each heat style its collector holds in two passes, then empties
// the collector. The accumulation pass splats the style's points into a
// 256 x 256 offscreen intensity target; the grid pass draws a regular grid
// over the style's bounds, coloured from that target and raised into 3D
// when the camera is tilted more than the flat limit (float engine
// parameter 66) and the style has a height.
//
// Threads: the layout pass of the view's logic frame builds and queues the
// renderers; the target and the GPU buffers are made on the render thread
// (the target by its begin command, the buffers by the resource queue).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/load/expansion_constants.h"
#include "render/framework/layout/layout_node.h"
#include "render/scene/renderer.h"
#include "smartmap/smart_heat_layer.h"

namespace vitrel {
class Framework;
class IndexBuffer;
class RenderSystem;
class RenderTarget;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace smartmap {

// The node's class name in the layout tree.
inline constexpr char kHeatLayoutNodeType[] = "layout_3dheat";
// Draw-order keys of the node's commands and draws.
inline constexpr int64_t kHeatTargetBeginKey = 208005;
inline constexpr int64_t kHeatTargetEndKey = 208006;
inline constexpr int64_t kHeatTargetClearKey = 208007;
inline constexpr int64_t kHeatAccumulateKey = 208008;
inline constexpr int64_t kHeatGridKey = 208009;
inline constexpr int64_t kHeatViewportBeginKey = 129006;
inline constexpr int64_t kHeatViewportEndKey = 129007;
// Float engine parameters: the elevation (degrees) up to which the grid is
// flat, and the share of the camera's distance a raised grid may reach.
inline constexpr int32_t kFloatStateHeatFlatElevation = 66;
inline constexpr int32_t kFloatStateHeatHeightShare = 67;
// World units per metre: radius and height of a heat style are metres.
inline constexpr float kHeatWorldScale = static_cast<float>(maco::kWorldUnitsPerMetre);
// A height within this of 0 draws flat.
inline constexpr float kHeatFlatEpsilon = 1e-8f;
// Trace id of the node's GPU resources.
inline constexpr int32_t kHeatTraceId = 2381;

// The offscreen intensity target, shared by the node and the commands and
// renderers that use it. Made on the render thread on first use and kept.
class HeatTarget : public vitrel::RefCounted {
 public:
  HeatTarget(int32_t width, int32_t height) : m_width(width), m_height(height) {}
  ~HeatTarget() override;

  // Render thread: makes the target when it is missing or lost, then
  // pushes it. False (nothing pushed) when it cannot be made.
  bool Begin(vitrel::RenderSystem* rs);
  void End(vitrel::RenderSystem* rs);
  // The colour attachment, null until the target was made.
  vitrel::Texture* texture() const;
  // Between a successful Begin and End (render thread): what the pass
  // clears and draws goes into the target, never into the frame.
  bool pushed() const { return m_pushed; }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }

 private:
  int32_t m_width;
  int32_t m_height;
  vitrel::SmartPtr<vitrel::RenderTarget> m_target;
  bool m_pushed = false;
};

// One command of the accumulation pass around the draw.
class HeatTargetCommand : public vitrel::Renderer {
 public:
  enum Step { kBegin, kViewportBegin, kClear, kEnd, kViewportEnd };
  HeatTargetCommand(HeatTarget* target, Step step) : m_target(target), m_step(step) {}
  void Render(vitrel::RenderDrawParameter* parameter) override;

 private:
  vitrel::SmartPtr<HeatTarget> m_target;
  Step m_step;
};

// The accumulation draw of one style's points; it draws only into the
// pushed target.
class HeatAccumulateRenderer : public vitrel::Renderer {
 public:
  explicit HeatAccumulateRenderer(HeatTarget* target) : m_target(target) {}
  bool Initialize(vitrel::RenderSystem* rs) override;
  bool IsReady(vitrel::RenderDrawParameter* parameter) override;
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;

  float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Radius (world units), weight scale.
  float splat[4] = {0.0f, 0.0f, 0.0f, 0.0f};

 private:
  vitrel::SmartPtr<HeatTarget> m_target;
};

// The grid draw of one style: binds the intensity target before drawing.
class CZvSmartHeatRenderer : public vitrel::Renderer {
 public:
  explicit CZvSmartHeatRenderer(HeatTarget* source) : m_source(source) {}
  bool Initialize(vitrel::RenderSystem* rs) override;
  bool IsReady(vitrel::RenderDrawParameter* parameter) override;
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
  // 3D drawing tests and writes depth.
  void SetRaised(bool raised);

  float viewProj[16] = {};
  // Bounds relative to the camera's origin.
  float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Target width and height, radius and height (world units).
  float shape[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float style[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Lowest intensity drawn, opacity, number of stops.
  float params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float stops[4 * 8] = {};

 private:
  vitrel::SmartPtr<HeatTarget> m_source;
};

// What the last layout drew (the node keeps it for its owner's checks).
struct HeatFrameSummary {
  int32_t stylesDrawn = 0;
  int32_t pointsDrawn = 0;
  bool lastFlat = true;
  int32_t lastStops = 0;
  // Style draws (each: its commands, renderers and point buffer) made for
  // this frame, and point uploads it committed: a view whose heat does not
  // change makes and uploads nothing once its draws exist.
  int32_t drawsMade = 0;
  int32_t pointUploads = 0;
};

class CZvSmartHeatLayoutNode : public vitrel::LayoutNode {
 public:
  CZvSmartHeatLayoutNode();
  ~CZvSmartHeatLayoutNode() override;

  // Heat drawing (while boolean engine parameter 78 is on), then the
  // children; the collector is emptied either way.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  CZvSmartHeatCollector* collector() { return m_collector.get(); }
  // Style draws the node keeps for reuse.
  size_t drawCount() const { return m_draws.size(); }
  // Style draws made and point uploads over every layout so far.
  int64_t drawsMadeTotal() const { return m_drawsMadeTotal; }
  int64_t pointUploadsTotal() const { return m_pointUploadsTotal; }
  // The collector looks its styles up in the map style of `framework`'s
  // view (made once; a source set on the collector later replaces it).
  void useMapStyles(vitrel::Framework* framework);
  const HeatFrameSummary& lastFrame() const { return m_summary; }

 private:
  // What one style draws in a frame, kept and reused: the render thread
  // may still hold the objects of an earlier frame, so a draw is taken
  // again only once no render queue holds any of its objects.
  struct StyleDraw {
    int64_t styleKey = 0;
    int64_t frame = -1;
    vitrel::RenderSystem* system = nullptr;
    vitrel::SmartPtr<HeatTargetCommand> steps[5];
    vitrel::SmartPtr<HeatAccumulateRenderer> accumulate;
    vitrel::SmartPtr<CZvSmartHeatRenderer> grid;
    vitrel::SmartPtr<vitrel::VertexBuffer> points;
    // The vertices last uploaded into `points`.
    std::vector<float> uploaded;
    uint32_t streamBytes = 0;
    bool gridStreams = false;
    bool idle() const;
  };
  // A draw for the style this frame: an idle one of the same style first
  // (its points may need no upload), then any idle one, else a new one;
  // null when a new one cannot be made.
  StyleDraw* takeDraw(vitrel::RenderSystem* rs, int64_t key);
  bool accumulate(vitrel::LayoutParameter* lp, StyleDraw& draw, int64_t key, const HeatParameter& param);
  void drawGrid(vitrel::LayoutParameter* lp, StyleDraw& draw, const HeatParameter& param);
  bool ensureGridMesh(vitrel::Framework* framework);

  std::unique_ptr<CZvSmartHeatCollector> m_collector;
  std::unique_ptr<CZvSmartHeatMapStyles> m_mapStyles;
  int32_t m_targetWidth = kHeatTargetSide;
  int32_t m_targetHeight = kHeatTargetSide;
  int32_t m_gridStep = 1;
  vitrel::SmartPtr<HeatTarget> m_target;
  // The point vertices of the style being drawn (storage kept).
  std::vector<float> m_pointVertices;
  std::vector<std::unique_ptr<StyleDraw>> m_draws;
  // Counts the node's layouts (the frame stamp of its draws).
  int64_t m_layouts = 0;
  int64_t m_drawsMadeTotal = 0;
  int64_t m_pointUploadsTotal = 0;
  std::vector<float> m_gridVertices;
  std::vector<uint16_t> m_gridIndices;
  vitrel::SmartPtr<vitrel::VertexBuffer> m_gridVertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> m_gridIndexBuffer;
  // The render system the techniques were installed for.
  vitrel::RenderSystem* m_techniqueSystem = nullptr;
  HeatFrameSummary m_summary;
};

// Registers the node's class under "layout_3dheat" (once; a name
// registered before keeps its class).
void RegisterHeatLayoutNode();

}  // namespace smartmap
