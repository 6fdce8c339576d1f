// The line render objects that draw the distance ribbons of the line
// component: the distance two-pass kind (plain lines in distance mode,
// drawn up to the drawn fraction of their length), the textured two-pass
// kind (routes coloured per point), and the two road kinds (road-like and
// class-5 textured lines: the main line over a border from the second
// mesh list). Each pass with a texture goes through the distance-driven
// broad-line renderers; a pass whose texture is not loaded draws in its
// colour alone through the two-stream colour renderer. Logic thread only.
#pragma once

#include <stdint.h>

#include "scene/line_component/line_render_objects.h"

namespace veld {

inline constexpr int64_t kLineOrderDistanceTwoPass = 207032;
inline constexpr int64_t kLineOrderTexturedTwoPass = 207033;
inline constexpr int64_t kLineOrderRoad = 207038;
inline constexpr int64_t kLineOrderBorderDistance = 207037;
inline constexpr int64_t kLineOrderBorderPlain = 207035;
// The textured two-pass kind's values: the width term after the width
// factor, the along-line scale of its distances (the coloured ribbons keep
// them in thousandths), and its palette of six status colours (RGBA) that
// per-point values 0 to 5 choose.
inline constexpr float kLineTexturedWidthTerm = 0.5f;
inline constexpr float kLineTexturedDistanceScale = 1000.0f;
inline constexpr int32_t kLinePaletteColours = 6;
inline constexpr float kLinePalette[kLinePaletteColours][4] = {
    {0.40784314f, 0.5529412f, 1.0f, 1.0f},         {0.0f, 0.54509807f, 0.40784314f, 1.0f},
    {0.0f, 0.78431374f, 0.42352942f, 1.0f},        {0.972549f, 0.81960785f, 0.0f, 1.0f},
    {0.92156863f, 0.05490196f, 0.24313726f, 1.0f}, {0.65882355f, 0.03529412f, 0.043137256f, 1.0f},
};
// Texture repeat of the road kinds' borders per unit of width factor.
inline constexpr float kLineRoadTextureScale = 20.0f;
inline constexpr float kLineClass5TextureScale = 8.0f;

// What one queued pass needs beyond the render set: its width factor,
// colour, texture (null: colour alone), the texture parameters of the
// distance renderer, its order key, and whether the state modifiers apply.
struct LinePassDraw {
  float width = 0;
  maco::RgbaColor colour;
  vitrel::Texture* texture = nullptr;
  float textureMode = 0;
  float textureRepeat = 1.0f;
  int64_t order = 0;
  int32_t blend = kLinePassBlendAlpha;
  bool modifiers = false;
  bool secondList = false;
};

// Plain lines with a border in distance mode: both passes drawn up to the
// drawn fraction of the mesh's length.
class DistanceTwoPassLineRenderObject : public TwoPassLineRenderObject {
 public:
  DistanceTwoPassLineRenderObject() { order_key_ = kLineOrderDistanceTwoPass; }
  bool drawPass(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                const LineMeshDataCache& cache, const LineDrawFrame& frame,
                const std::shared_ptr<OverlayMeshData>& mesh, int32_t mode) override;

 protected:
  // Queues one renderer for `mesh`; false when nothing was queued.
  bool queue(vitrel::LayoutParameter* layout, const LineRenderSet& set, const LineMeshDataCache& cache,
             const OverlayMeshData& mesh, const LinePassDraw& draw);
  // Finishes a queued renderer: its blend, raster and stencil states, the
  // modifiers where the draw applies them, its token; then queues it.
  void finish(vitrel::LayoutParameter* layout, const LineRenderSet& set, vitrel::Renderer* renderer,
              const LinePassDraw& draw);
};

// Routes coloured per point through the grow-line renderer with its
// texture: with the per-point flag each point's value (0 to 5) picks its
// palette colour under the texture, without it the pass colour (and, in
// the main pass, the line's gradient) shows; the texture flows along the
// line by the flow's phase and x offset (phase 1 repeats it every
// |x offset| of distance, phase 2 shifts the ribbon's coordinate by the x
// offset); the border pass draws the texture white; drawn up to the drawn
// fraction of the mesh's length at the line's opacity. A pass whose
// texture is not loaded draws in its colour alone.
class TexturedTwoPassLineRenderObject : public DistanceTwoPassLineRenderObject {
 public:
  TexturedTwoPassLineRenderObject() { order_key_ = kLineOrderTexturedTwoPass; }
  ~TexturedTwoPassLineRenderObject() override;
  bool drawPass(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                const LineMeshDataCache& cache, const LineDrawFrame& frame,
                const std::shared_ptr<OverlayMeshData>& mesh, int32_t mode) override;
};

// Road-like lines: the main line from the first mesh list, the border from
// the second (its texture repeating along the line by the texture scale),
// or, for borders of second-pass class 2, a plain border.
class RoadTwoPassLineRenderObject : public DistanceTwoPassLineRenderObject {
 public:
  RoadTwoPassLineRenderObject() { order_key_ = kLineOrderRoad; }
  void drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                 const LineMeshDataCache& cache, const LineDrawFrame& frame,
                 const std::shared_ptr<OverlayMeshData>& mesh) override;
  void drawSecondList(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                      const LineMeshDataCache& cache, const LineDrawFrame& frame,
                      const std::shared_ptr<OverlayMeshData>& mesh) override;
  void drawSecondListClass2(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
                            const LineMeshDataCache& cache, const LineDrawFrame& frame,
                            const std::shared_ptr<OverlayMeshData>& mesh) override;
  float textureScale() const { return texture_scale_; }

 protected:
  // The main pass's width factor.
  virtual float mainWidth(const LineRenderSet& set, const LineDrawFrame& frame) const;
  float texture_scale_ = kLineRoadTextureScale;
};

// Class-5 textured lines: as the road kind, the main pass always at width
// factor 1 (their meshes are built at the drawn width).
class Class5TwoPassLineRenderObject : public RoadTwoPassLineRenderObject {
 public:
  Class5TwoPassLineRenderObject() { texture_scale_ = kLineClass5TextureScale; }

 protected:
  float mainWidth(const LineRenderSet& set, const LineDrawFrame& frame) const override;
};

}  // namespace veld
