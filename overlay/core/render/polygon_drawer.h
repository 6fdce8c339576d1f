// The polygon drawer of overlay items: one ring of world points filled in
// one colour. The ring is triangulated with the odd winding rule, so a ring
// that runs round a hole and back (a keyhole: outer ring, a zero-width
// bridge, the inner ring the other way round) leaves the hole empty; the
// hit test uses the same even-odd rule on the ring itself.
//
// Placeholder: the least drawer. It fills the ring unlit in its colour
// through the plain colour technique (drawing kind 3 only; other kinds draw
// nothing) and answers the even-odd hit test; it has no outline, no
// texture and no depth.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "overlay/core/map_overlay_types.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class IndexBuffer;
class LayoutParameter;
class RenderSystem;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

namespace polygon {
// The drawing kind of a filled ring, the one kind the drawer draws.
inline constexpr int32_t kDrawKindFill = 3;
// Fewest ring points that enclose anything.
inline constexpr int32_t kMinPoints = 3;
// Most ring points a polygon takes (what 16-bit indexes address).
inline constexpr int32_t kMaxPoints = 65536;
// Fill colour of a new drawer (ARGB, opaque black).
inline constexpr uint32_t kDefaultFillColor = 0xFF000000u;
// Bytes of one vertex (x, y, z floats) and of one index.
inline constexpr uint32_t kPositionStride = 12;
inline constexpr uint32_t kIndexStride = 2;
// Draw-order key of polygon fills.
inline constexpr uint64_t kRenderKey = 0x1E848100035000ull;
// Usage and trace id of the GPU buffers.
inline constexpr uint32_t kUploadUsage = 0x800000;
inline constexpr int32_t kUploadTraceId = 22;
// Blend factors of the render engine (source alpha, one minus it).
inline constexpr uint32_t kBlendSrcAlpha = 4;
inline constexpr uint32_t kBlendOneMinusSrcAlpha = 5;
// Scale of an 8-bit colour channel to 0..1.
inline constexpr float kChannelScale = 1.0f / 255.0f;
}  // namespace polygon

// The camera of one layout: the view-projection matrix (column-major) maps
// positions taken relative to `origin` (world units).
struct PolygonCamera {
  bool valid = false;
  float viewProjection[16] = {};
  double origin[3] = {0.0, 0.0, 0.0};
};

class PolygonDrawer {
 public:
  PolygonDrawer();
  ~PolygonDrawer();
  PolygonDrawer(const PolygonDrawer&) = delete;
  PolygonDrawer& operator=(const PolygonDrawer&) = delete;

  void setDrawingKind(int32_t kind) { m_kind = kind; }
  int32_t getDrawingKind() const { return m_kind; }

  // The ring in world units. Fewer than kMinPoints or more than kMaxPoints
  // points, or a coordinate that is not finite, leave a polygon that draws
  // nothing and is never hit (the points are still kept); so does a ring
  // the triangulation refuses.
  void setPoints(const std::vector<Coord3D<double>>& points);
  const std::vector<Coord3D<double>>& getPoints() const { return m_points; }
  // Whether the ring has triangles to draw.
  bool hasFill() const { return !m_indexes.empty(); }
  uint32_t triangleCount() const { return static_cast<uint32_t>(m_indexes.size() / 3); }

  // The colour is read without the item's lock, so it is kept atomic.
  void setFillColor(uint32_t argb) { m_color.store(argb); }
  uint32_t getFillColor() const { return m_color.load(); }

  // Queues the fill into `layout`; false when nothing was queued (no
  // camera, no render system, nothing to fill, another drawing kind, an
  // upload that failed).
  bool Layout(vitrel::LayoutParameter* layout, const PolygonCamera& camera);

  // Whether the world point lies inside the ring by the even-odd rule.
  bool hitTest(double x, double y) const;

 private:
  void triangulate();
  bool upload(vitrel::RenderSystem* rs);

  int32_t m_kind = 0;
  std::atomic<uint32_t> m_color{polygon::kDefaultFillColor};
  std::vector<Coord3D<double>> m_points;
  bool m_usable = false;
  // Vertices relative to the anchor (the first point), three floats each.
  double m_anchor[3] = {0.0, 0.0, 0.0};
  std::vector<float> m_vertices;
  std::vector<uint16_t> m_indexes;
  // The GPU copies of the vertices and indexes, made for one render system
  // and dropped when the ring changes.
  vitrel::RenderSystem* m_uploadedFor = nullptr;
  vitrel::SmartPtr<vitrel::VertexBuffer> m_vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> m_indexBuffer;
};

}  // namespace veld
