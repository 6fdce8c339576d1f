/*
 * Fills one ring of world points as an indexed triangle mesh. setPoints rebuilds the mesh around
 * the first point and drops the GPU buffers; Layout uploads them again when needed and queues a
 * new renderer that shares them. hitTest works on the ring in double precision, not on the mesh.
 * Only the colour is atomic, so callers must keep setPoints from overlapping with Layout or
 * hitTest.
 */
#include "overlay/core/render/polygon_drawer.h"

#include <math.h>
#include <string.h>

#include "map_base/core/util/polygon_triangulation.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

namespace {

// The channels are reordered from ARGB to r, g, b, a: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void FillColorOf(uint32_t c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) * polygon::kChannelScale;
  out[1] = static_cast<float>((c >> 8) & 0xFF) * polygon::kChannelScale;
  out[2] = static_cast<float>(c & 0xFF) * polygon::kChannelScale;
  out[3] = static_cast<float>((c >> 24) & 0xFF) * polygon::kChannelScale;
}

// Blended over what is drawn, without depth test or depth writes.
void SetFillStates(vitrel::Renderer* renderer) {
  vitrel::SimpleBlendDesc blend;
  blend.enable = 1;
  blend.src = polygon::kBlendSrcAlpha;
  blend.dst = polygon::kBlendOneMinusSrcAlpha;
  renderer->GetStateDescr().SetBlendDesc(blend.ToBlendDesc());
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 0;
  depth.depth_write = 0;
  renderer->GetStateDescr().SetDepthStencilDesc(depth);
  renderer->SetBlended(true);
}

// out = m * translate(t), column-major.
void TranslatedMatrix(const float m[16], const double t[3], float out[16]) {
  memcpy(out, m, sizeof(float) * 16);
  // A translation on the right changes only the last column. The sums are formed in double and
  // narrowed once at the end: with m[0] = 2, m[12] = 1, the rest of the row 0 and t = (5, 0, 0),
  // out[12] is 11. `m` and `out` must not overlap.
  for (int row = 0; row < 4; ++row) {
    const double moved = static_cast<double>(m[row]) * t[0] + static_cast<double>(m[4 + row]) * t[1] +
                         static_cast<double>(m[8 + row]) * t[2] + static_cast<double>(m[12 + row]);
    out[12 + row] = static_cast<float>(moved);
  }
}

bool FinitePoint(const Coord3D<double>& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

}  // namespace

PolygonDrawer::PolygonDrawer() = default;
PolygonDrawer::~PolygonDrawer() = default;

void PolygonDrawer::setPoints(const std::vector<Coord3D<double>>& points) {
  m_points = points;
  triangulate();
}

void PolygonDrawer::triangulate() {
  // Everything derived from the old ring is dropped first, so each early return below leaves a
  // drawer with no fill, no hits and no stale buffers.
  m_usable = false;
  m_vertices.clear();
  m_indexes.clear();
  m_uploadedFor = nullptr;
  m_vertexBuffer = nullptr;
  m_indexBuffer = nullptr;
  const size_t n = m_points.size();
  if (n < static_cast<size_t>(polygon::kMinPoints) || n > static_cast<size_t>(polygon::kMaxPoints)) return;
  for (const Coord3D<double>& p : m_points) {
    if (!FinitePoint(p)) return;
  }
  // Subtracting the anchor in double before narrowing keeps detail that floats lose far from the
  // origin. With an anchor of 20000000, x = 20000001.5 is stored as 1.5, whereas a float that
  // large can hold only even whole numbers.
  m_anchor[0] = m_points[0].x;
  m_anchor[1] = m_points[0].y;
  m_anchor[2] = m_points[0].z;
  maco::TriangulatedPolygon polygon;
  for (const Coord3D<double>& p : m_points) {
    polygon.AppendPoint(static_cast<float>(p.x - m_anchor[0]), static_cast<float>(p.y - m_anchor[1]));
  }
  polygon.EndContour();
  if (!maco::TriangulatePolygon(&polygon)) return;
  const std::vector<float>& v = polygon.GetVertices();
  const std::vector<uint16_t>& idx = polygon.GetIndices();
  const size_t vertexCount = static_cast<size_t>(polygon.GetVertexCount());
  const size_t indexCount = static_cast<size_t>(polygon.GetIndexCount());
  // The counts are checked against the arrays before anything is copied, and an index count that
  // is not a multiple of 3 is refused because it would leave a partial triangle.
  if (v.size() < vertexCount * maco::TriangulatedPolygon::kFloatsPerVertex || idx.size() < indexCount ||
      indexCount % 3 != 0) {
    return;
  }
  // An index past the last vertex would make the draw read outside the vertex buffer, so one bad
  // index rejects the whole ring.
  for (size_t i = 0; i < indexCount; ++i) {
    if (idx[i] >= vertexCount) return;
  }
  // The ring's heights go to its own points; points the triangulation
  // added where edges cross take the anchor's.
  m_vertices.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(vertexCount * 3));
  // This relies on the triangulation keeping the ring's points first and in order. The bound on
  // vertexCount covers a result with fewer vertices than the ring has points.
  for (size_t i = 0; i < vertexCount && i < n; ++i) {
    m_vertices[i * 3 + 2] = static_cast<float>(m_points[i].z - m_anchor[2]);
  }
  m_indexes.assign(idx.begin(), idx.begin() + static_cast<std::ptrdiff_t>(indexCount));
  m_usable = true;
}

// Counts the edges crossed by a ray running from the point towards larger x; an odd count means
// inside. For the square from (0, 0) to (4, 4) and the point (1, 2), only the edge at x = 4 is
// crossed, so the answer is true. The drawing kind plays no part.
bool PolygonDrawer::hitTest(double x, double y) const {
  if (!m_usable || !isfinite(x) || !isfinite(y)) return false;
  bool inside = false;
  const size_t n = m_points.size();
  // Starting j at the last point brings in the closing edge; m_usable ensures at least three
  // points, so n - 1 cannot wrap.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Coord3D<double>& a = m_points[i];
    const Coord3D<double>& b = m_points[j];
    // An endpoint exactly at y counts as not above, so a corner shared by two edges is not counted
    // twice when the ring passes through it. Horizontal edges fail the test too, which keeps the
    // divisor below from being zero.
    if ((a.y > y) != (b.y > y)) {
      const double cross = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x < cross) inside = !inside;
    }
  }
  return inside;
}

bool PolygonDrawer::upload(vitrel::RenderSystem* rs) {
  if (m_uploadedFor == rs && m_vertexBuffer && m_indexBuffer) return true;
  m_uploadedFor = nullptr;
  m_vertexBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
      rs, m_vertices.data(), static_cast<uint32_t>(m_vertices.size() * sizeof(float)), polygon::kUploadUsage,
      polygon::kUploadTraceId));
  m_indexBuffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
      rs, m_indexes.data(), static_cast<uint32_t>(m_indexes.size() * polygon::kIndexStride), polygon::kUploadUsage,
      polygon::kIndexStride, polygon::kUploadTraceId));
  // Either both buffers are kept or neither is, so a failed upload is tried again at the next
  // Layout.
  if (!m_vertexBuffer || !m_vertexBuffer->IsValid() || !m_indexBuffer || !m_indexBuffer->IsValid()) {
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
    return false;
  }
  m_uploadedFor = rs;
  return true;
}

bool PolygonDrawer::Layout(vitrel::LayoutParameter* layout, const PolygonCamera& camera) {
  // These checks come before the upload, so a drawer that would draw nothing makes no GPU buffers.
  if (!camera.valid || m_kind != polygon::kDrawKindFill || !hasFill() || layout == nullptr) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr || !upload(rs)) return false;
  auto renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
  maco::ColorMaterialParam* param = renderer->GetColorParam();
  // The render command is asked for only after Initialize, which creates it.
  if (param == nullptr || !renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return false;
  FillColorOf(m_color.load(), param->color);
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (geometry == nullptr || geometry->PartCount() == 0) return false;
  geometry->Streams().Resize(1);
  geometry->Streams().SetStream(m_vertexBuffer.Get(), polygon::kPositionStride, 0, 0);
  geometry->Indices().SetIndexBuffer(m_indexBuffer.Get());
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, triangleCount(), 0);
  // Vertices are relative to the anchor; the camera's matrix to its origin.
  const double shift[3] = {m_anchor[0] - camera.origin[0], m_anchor[1] - camera.origin[1],
                           m_anchor[2] - camera.origin[2]};
  // The shift carries anchor-relative vertices into the camera's frame: with the anchor at 1000
  // and the origin at 990, a vertex at 3 is drawn at 13. The mesh therefore stays valid when the
  // camera moves.
  TranslatedMatrix(camera.viewProjection, shift, param->mvp_matrix);
  memcpy(param->world_matrix, param->mvp_matrix, sizeof(float) * 16);
  SetFillStates(renderer.Get());
  vitrel::CommandToken token;
  token.key = static_cast<int64_t>(polygon::kRenderKey);
  token.order = 0;
  token.flags = 0;
  renderer->SetCommandToken(token);
  // Queuing comes last, so the failure returns above leave the layout without a half-built
  // renderer.
  layout->AddRenderer(renderer.Get());
  return true;
}

}  // namespace veld
