// The shape and line elements of a card. A shape is a rounded rectangle
// (radii bottom-left, bottom-right, top-right, top-left, y up), filled or
// stroked, in one colour or a gradient; it may write (clip role 1) or
// erase (clip role 2) the card's clip mask in the stencil, and draws only
// inside the mask when it is clipped. A line is a stroked polyline. Both
// tessellate once per change and per frame only hand their placement and
// colours to the render thread through their parameter buffers.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "canvas/card_renderers.h"
#include "map_modules/components/card_content/map_card_param_buffers.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "render/system/render_states.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class VectorPath;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

struct MapMarkerRenderCtx;

// Clip roles of shapes.
inline constexpr uint8_t kCardClipNone = 0;
inline constexpr uint8_t kCardClipWrite = 1;
inline constexpr uint8_t kCardClipErase = 2;
// The stencil value of the clip mask and its read mask.
inline constexpr uint16_t kCardClipStencilRef = 0x20;
inline constexpr uint16_t kCardClipReadMask = 0xFF;
inline constexpr uint16_t kCardClipWriteMask = 0xFF;
// Gradient modes: 0 plain colour A, 1 to 4 from A to B.
inline constexpr uint32_t kCardGradientNone = 0;
// Element vertices: x, y, z and two edge attributes.
inline constexpr uint32_t kCardShapeVertexFloats = 5;
inline constexpr uint32_t kCardShapeVertexStride = kCardShapeVertexFloats * sizeof(float);
inline constexpr uint32_t kCardShapeEdgeOffset = 3 * sizeof(float);

// The stencil state of a shape by the rules of the clip mask: frame-buffer
// cards and unclipped shapes without a clip role use none; clipped shapes
// test against the mask; clip roles 1 and 2 write or erase it.
vitrel::DepthStencilDesc CardShapeStencil(bool fboMode, bool clipped, uint8_t clipRole);

// Queues what the card's vertex batch holds (when it holds anything), so
// that an element drawing through a renderer of its own stays in order
// with the batched elements before it.
void FlushCardBatch(vitrel::LayoutParameter* layout, const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx);

// The outline of a rectangle `w` × `h` at the origin (y down) with the
// corner radii bottom-left, bottom-right, top-right, top-left (already
// clamped); a radius up to the sharp-corner limit makes a sharp corner.
std::unique_ptr<vitrel::VectorPath> CardRoundedRectPath(float w, float h, const float radii[4], float density,
                                                        float strokeWidth);

// The shape renderer of card elements: takes its placement and colours
// from the render block of the element's parameter buffers when it is
// asked whether it is ready to draw.
class MapCardShapeRenderer : public canvas_2d::CardShapeRenderer {
 public:
  explicit MapCardShapeRenderer(MapCardParamBuffers* params);
  ~MapCardShapeRenderer() override;
  bool IsReady(vitrel::RenderDrawParameter* parameter) override;

 private:
  vitrel::SmartPtr<MapCardParamBuffers> m_params;
};

// The geometry both kinds share: tessellated vertices, GPU buffers and the
// renderer made over them.
struct CardShapeGeometry {
  std::vector<float> vertices;  // kCardShapeVertexFloats each
  std::vector<uint32_t> indexes;
  // The indexes of the geometry kept on the CPU for the card's vertex batch
  // (16-bit; its fringe fades through the records' colours).
  std::vector<uint16_t> batchIndexes;
  float sizeValues[2] = {1.0f, -1.0f};
  vitrel::SmartPtr<vitrel::VertexBuffer> vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> indexBuffer;
  vitrel::SmartPtr<MapCardShapeRenderer> renderer;
  void release();
};

class MapShapeMarker : public MapMarkerBase {
 public:
  MapShapeMarker();
  ~MapShapeMarker() override;

  void setRect(float x, float y, float width, float height);
  void setCornerRadii(float bottomLeft, float bottomRight, float topRight, float topLeft);
  void setColor(const float rgba[4]);
  void setGradient(const float rgbaA[4], const float rgbaB[4], uint32_t mode);
  void setFilled(bool filled);
  void setStrokeWidth(float width);
  void setWidthFactor(float factor);
  void setClipRole(uint8_t role) { m_clipRole = role; }
  uint8_t getClipRole() const { return m_clipRole; }

  float getWidth() const override { return m_rect[2]; }
  float getHeight() const override { return m_rect[3]; }
  float getX() const override { return m_rect[0]; }
  float getY() const override { return m_rect[1]; }
  float getFlippedX() const override;
  float getFlippedY() const override;
  bool getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const override;
  bool isInvisible(const MapMarkerDrawState& state) const override;
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) override;

  // The radii as drawn for a width `w` and height `h`: clamped to 0 and to
  // half of each side (order as set).
  void clampedRadii(float w, float h, float out[4]) const;
  const CardShapeGeometry& geometry() const { return m_geometry; }
  const float* colorA() const { return m_colorA; }
  const float* colorB() const { return m_colorB; }
  // Bottom-left, bottom-right, top-right, top-left as set.
  const float* cornerRadii() const { return m_radii; }
  bool isFilled() const { return m_filled; }
  float strokeWidth() const { return m_strokeWidth; }
  uint32_t gradientMode() const { return m_gradientMode; }
  float widthFactor() const { return m_widthFactor; }

 protected:
  // Builds the geometry when a buffer is missing; false when nothing could
  // be built (too small, NaN, no render system).
  bool buildGeometry(vitrel::RenderSystem* rs, float density);

 private:
  // The plain geometry for the card's vertex batch; false when the shape
  // has none (too small, NaN, more vertices than a batch segment holds).
  bool buildBatchGeometry(float density);
  // Writes this frame's records into the context's vertex batch (or keeps
  // last frame's when nothing they are made from changed); false when the
  // batch refused them.
  bool writeBatch(const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx);

  // What the batch records are made from besides the batch geometry (a
  // rebuilt geometry takes a new key).
  struct BatchInputs {
    float model[16];
    float alpha;
    float rect[4];
    float widthFactor;
    float colorA[4];
    float colorB[4];
    uint32_t gradientMode;
  };
  void queue(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx);

  float m_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_radii[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool m_filled = true;
  float m_strokeWidth = 0.0f;
  float m_colorA[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float m_colorB[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t m_gradientMode = kCardGradientNone;
  float m_widthFactor = 1.0f;
  uint8_t m_clipRole = kCardClipNone;
  CardShapeGeometry m_geometry;
  vitrel::SmartPtr<MapCardParamBuffers> m_params;
  CardRecordStamp<BatchInputs> m_batchStamp;
};

class MapLineMarker : public MapMarkerBase {
 public:
  using Point = std::pair<int32_t, int32_t>;

  MapLineMarker();
  ~MapLineMarker() override;

  void setPoints(const std::vector<Point>& points);
  void setOrigin(const double origin[3]);
  void setStartPoint(bool on, const int32_t point[2]);
  void setColor(const float rgba[4]);
  void setGradient(const float rgbaA[4], const float rgbaB[4], uint32_t mode);
  void setLineWidth(float width);

  bool isInvisible(const MapMarkerDrawState& state) const override;
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) override;
  const std::vector<Point>& points() const { return m_points; }
  float lineWidth() const { return m_lineWidth; }
  // The colour (a gradient's start) and a gradient's end, RGBA 0..1.
  const float* colorA() const { return m_colorA; }
  const float* colorB() const { return m_colorB; }
  uint32_t gradientMode() const { return m_gradientMode; }
  // x, y, width, height of the built geometry.
  const float* bounds() const { return m_bounds; }
  const CardShapeGeometry& geometry() const { return m_geometry; }

 private:
  bool buildGeometry(vitrel::RenderSystem* rs, const MapMarkerDrawState& state, float density);

  std::vector<Point> m_points;
  bool m_hasStart = false;
  int32_t m_start[2] = {0, 0};
  double m_origin[3] = {0.0, 0.0, 0.0};
  float m_lineWidth = 0.0f;
  float m_colorA[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float m_colorB[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t m_gradientMode = kCardGradientNone;
  float m_bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  CardShapeGeometry m_geometry;
  vitrel::SmartPtr<MapCardParamBuffers> m_params;
};

}  // namespace veld
