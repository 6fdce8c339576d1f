// Line render objects: what turns the meshes of a line component's mesh
// cache into renderers of the render engine, one fresh renderer per mesh
// and pass each frame. Every draw binds the mesh's GPU buffers and a
// texture, sets the render state (blend, then the stencil test of
// stencilled lines, then the state modifiers where the kind applies them),
// fills the renderer's uniform block, gives it its command token and
// queues it with the layout parameter, which hands it to the render
// thread. Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/system/texture.h"
#include "scene/line_component/line_mesh_data_cache.h"
#include "scene/line_component/line_rebuild_area.h"
#include "scene/line_component/line_render_description.h"
#include "scene/mesh/overlay_mesh_data.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Renderer;
class VertexLayout;
}  // namespace vitrel

namespace veld {

// Draw-order keys of the kinds' command tokens.
inline constexpr int64_t kLineOrderTwoPass = 207031;
inline constexpr int64_t kLineOrderTextured = 207029;
inline constexpr int64_t kLineOrderThin = 0;
// Blend preset of the line passes.
inline constexpr int32_t kLinePassBlendAlpha = 2;
// Pass 0 is the main line, pass 1 the second pass.
inline constexpr int32_t kLineWidthPassMain = 0;
inline constexpr int32_t kLineWidthPassSecond = 1;

// What one frame of the owning view gives every draw: the frame's
// model-view-projection (the mesh cache keeps it too), the camera's world
// units per pixel, the weight of the colour and width transitions and the
// engine's line width scale, and the line's texture (resolved by the owner).
struct LineDrawFrame {
  float cameraScale = 1.0f;
  float transitionWeight = 1.0f;
  float widthScale = 1.0f;
  vitrel::SmartPtr<vitrel::Texture> texture;
  // The flow of a flowing line (its phase and x offset); null without one.
  const LineFlowState* flow = nullptr;
};

// The width factor of a pass: the width between its previous and current
// value by the transition weight, over the width block's reference width,
// times the camera scale and the width scale; 0 for pass 1 without a second
// pass or a zero reference width. A pass whose factor is not above 0 is not
// drawn.
float LineWidthFactor(const LineRenderSet& set, const LineDrawFrame& frame, int32_t pass);
// The colour of a pass: its colour transition at the transition weight;
// zero for pass 1 without a second pass.
maco::RgbaColor LineColour(const LineRenderSet& set, const LineDrawFrame& frame, int32_t pass);
// The zoom the private cameras of the road kinds snap to: floor(z) + 0.5
// when the fraction is at most 0.5, else ceil(z).
float SnappedZoom(float zoom);

// The draw part every line renderer draws.
inline constexpr uint16_t kLineRendererDrawPart = 0;
// Binds `streams` vertex streams of `mesh` at the given byte offsets into
// its vertices, its index buffer and its triangle range; false without
// buffers or a render command.
bool BindLineMesh(vitrel::Renderer* renderer, const OverlayMeshData& mesh, const uint32_t* offsets, uint8_t streams);
// The stencil test of stencilled lines (nothing for the others).
void ApplyLineStencil(vitrel::Renderer* renderer, const LineRenderParams& params);
// The four colour floats of a line material (r, g, b, a).
void SetLineColour(float* colour, const maco::RgbaColor& c);
// Hands the renderer to the layout under `order`, with the object's draw
// key as the command's flags.
void AddLineRenderer(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer, int64_t order, int32_t drawKey);

// Changes a renderer's state after the kind's own.
class LineStateModifier {
 public:
  virtual ~LineStateModifier() = default;
  virtual void apply(vitrel::Renderer* renderer, const LineRenderSet& set, bool second_list) const = 0;
};

// Ends a renderer with the depth preset 7 (lines with a depth state).
class DepthModifier : public LineStateModifier {
 public:
  void apply(vitrel::Renderer* renderer, const LineRenderSet& set, bool second_list) const override;
};

// The base of every kind: draws nothing.
class LineRenderObject {
 public:
  virtual ~LineRenderObject() = default;
  virtual void drawFirst(vitrel::Framework*, vitrel::LayoutParameter*, const LineRenderSet&, const LineMeshDataCache&,
                         const LineDrawFrame&, const std::shared_ptr<OverlayMeshData>&) {}
  virtual void drawSecondList(vitrel::Framework*, vitrel::LayoutParameter*, const LineRenderSet&,
                              const LineMeshDataCache&, const LineDrawFrame&, const std::shared_ptr<OverlayMeshData>&) {
  }
  virtual void drawSecondListClass2(vitrel::Framework*, vitrel::LayoutParameter*, const LineRenderSet&,
                                    const LineMeshDataCache&, const LineDrawFrame&,
                                    const std::shared_ptr<OverlayMeshData>&) {}

  void addModifier(std::unique_ptr<LineStateModifier> modifier) { modifiers_.push_back(std::move(modifier)); }
  size_t modifierCount() const { return modifiers_.size(); }
  int32_t drawKey = 0;

 protected:
  std::vector<std::unique_ptr<LineStateModifier>> modifiers_;
};

// A plain line with a second pass drawn from the same ribbon meshes: the
// passes its first and second modes select, each with its own width factor
// and colour, through the three-stream broad-line renderer (the two-stream
// colour renderer when the owner gave no texture).
class TwoPassLineRenderObject : public LineRenderObject {
 public:
  void drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                 const LineMeshDataCache& cache, const LineDrawFrame& frame,
                 const std::shared_ptr<OverlayMeshData>& mesh) override;
  // One pass (mode 2: the second pass, else the main line); false when
  // nothing was queued.
  virtual bool drawPass(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                        const LineMeshDataCache& cache, const LineDrawFrame& frame,
                        const std::shared_ptr<OverlayMeshData>& mesh, int32_t mode);

 protected:
  // The order key of the kind's command tokens.
  int64_t order_key_ = kLineOrderTwoPass;
  // Whether the main pass takes the description's colour with its alpha
  // times the opacity instead of the colour transition.
  bool description_colour_ = false;
};

// A thin line: the line list of its mesh in its colour, one pixel wide,
// through the plain colour renderer with a layout of (x, y) positions made
// on the first draw.
class ThinLineRenderObject : public LineRenderObject {
 public:
  void drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                 const LineMeshDataCache& cache, const LineDrawFrame& frame,
                 const std::shared_ptr<OverlayMeshData>& mesh) override;

 private:
  vitrel::SmartPtr<vitrel::VertexLayout> vertex_layout_;
};

// A plain line without a second pass: its one main pass, in the
// description's colour faded by the line's opacity.
class TexturedLineRenderObject : public TwoPassLineRenderObject {
 public:
  TexturedLineRenderObject() {
    order_key_ = kLineOrderTextured;
    description_colour_ = true;
  }
  void drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                 const LineMeshDataCache& cache, const LineDrawFrame& frame,
                 const std::shared_ptr<OverlayMeshData>& mesh) override;
};

}  // namespace veld
