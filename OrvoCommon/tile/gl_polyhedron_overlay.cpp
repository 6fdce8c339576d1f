/*
 * Draws polygon rings as extruded solids, with a triangulated roof at height z and walls down to
 * zero. Each Draw takes the rings through reduction, clipping and triangulation, marks the tile's
 * rectangle in the stencil buffer, then builds and draws float meshes relative to the map centre.
 * The order matters: BuildParts reads the integer zoom and tolerances set just before it, and
 * DrawMeshes reads the stencil square and the mesh lists. Reduced points are cached per ring and
 * integer zoom, while parts, triangles and meshes are rebuilt on each Draw.
 */
#include <math.h>

#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/tile/gl_tile_polygon_overlay.h"
#include "app/geo_conversions.h"

using orvo_common::ColorF;

namespace {

constexpr int32_t kSquareCorners = 4;
constexpr float kSquareColor[4] = {0.0f, 1.0f, 0.0f, 1.0f};
// Must agree with AppendVertex, which writes three position floats and then four colour floats,
// seven per vertex.
constexpr int32_t kVertexStride = kPolyhedronVertexFloats * static_cast<int32_t>(sizeof(float));
constexpr int32_t kColorOffsetFloats = 3;
// Wall vertices per ring point: two triangles per edge.
constexpr size_t kWallVerticesPerEdge = 6;

void AppendVertex(std::vector<float>* mesh, const float position[3], const ColorF& c) {
  mesh->insert(mesh->end(), position, position + 3);
  mesh->push_back(c.r);
  mesh->push_back(c.g);
  mesh->push_back(c.b);
  mesh->push_back(c.a);
}

// Scales the colour by the combined alpha: (1, 0.5, 0, 0.5) with alpha 0.5 gives a = 0.25 and
// (0.25, 0.125, 0, 0.25).
ColorF Premultiplied(const ColorF& c, float alpha) {
  const float a = c.a * alpha;
  return ColorF{c.r * a, c.g * a, c.b * a, a};
}

}  // namespace

GLPolyhedronOverlayOptions::GLPolyhedronOverlayOptions() : GLOverlayOptions(orvo_common::kTypePolyhedron) {}

void GLPolyhedronOverlayOptions::SetPolygons(std::vector<std::vector<double>> polygons) {
  polygons_.clear();
  polygons_.reserve(polygons.size());
  for (std::vector<double>& ring : polygons) {
    // Drops rings without a single x, y pair, so positions in polygons_ can differ from those in
    // the caller's list.
    if (ring.size() >= 2) polygons_.push_back(std::move(ring));
  }
  // Makes the next Draw recreate rings_. The reduced points are keyed by zoom alone and would
  // otherwise outlive the polygons they came from.
  polygonsChanged_ = true;
}

void GLPolyhedronOverlayOptions::SetTileRect(double x, double y, double width, double height) {
  tileRect_[0] = x;
  tileRect_[1] = y;
  tileRect_[2] = width;
  tileRect_[3] = height;
}

GLPolyhedronOverlay::GLPolyhedronOverlay() : squareIndexes_(std::make_shared<std::vector<uint16_t>>()) {}

GLPolyhedronOverlay::~GLPolyhedronOverlay() = default;

void GLPolyhedronOverlay::SetTopColor(float r, float g, float b, float a) {
  const ColorF c{r, g, b, a};
  if (c == topColor_) return;
  topColor_ = c;
  RequestRedraw();
}

void GLPolyhedronOverlay::SetSideColor(float r, float g, float b, float a) {
  const ColorF c{r, g, b, a};
  if (c == sideColor_) return;
  sideColor_ = c;
  RequestRedraw();
}

void GLPolyhedronOverlay::SetHeight(float metres) {
  if (metres == height_) return;
  height_ = metres;
  RequestRedraw();
}

void GLPolyhedronOverlay::SetAttachment(orvo_common::ImageRef image) {
  if (image == attachment_) return;
  attachment_ = std::move(image);
  RequestRedraw();
}

// Frees only the cached reduced points; the next Draw fills them again from the options.
void GLPolyhedronOverlay::Release() {
  for (Ring& ring : rings_) ring.reduced.clear();
}

// Keeps one tolerance per polygon in the same order, because BuildParts looks them up by ring
// index. The pixel tolerance is converted to map units at the current zoom.
void GLPolyhedronOverlay::ComputeTolerances(const GLPolyhedronOverlayOptions& options) {
  tolerances_.clear();
  GLOverlayMapContext* context = GetMapContext();
  for (const std::vector<double>& polygon : options.Polygons()) {
    const double pixels = RingReductionPixels(static_cast<int32_t>(polygon.size() / 2), context->GetZoom(), GetWidth());
    tolerances_.push_back(context->GetGLUnitWithWin(static_cast<float>(pixels), 0.0f));
  }
}

void GLPolyhedronOverlay::BuildParts(const GLPolyhedronOverlayOptions& options, size_t index) {
  Ring& ring = rings_[index];
  ring.parts.clear();
  ring.triangles.clear();
  const std::vector<double>& polygon = options.Polygons()[index];
  // The first Draw at an integer zoom fixes the reduction for that level: after a Draw at zoom
  // 15.2, one at 15.8 finds the same entry under 15, and the newer tolerance goes unused.
  auto found = ring.reduced.find(integerZoom_);
  if (found == ring.reduced.end()) {
    auto reduced = std::make_shared<std::vector<double>>();
    if (IsReducePoints()) {
      ReduceRingPoints(polygon.data(), static_cast<int32_t>(polygon.size() / 2), tolerances_[index], reduced.get());
    } else {
      ReduceRingPoints(polygon.data(), static_cast<int32_t>(polygon.size() / 2), 0.0, reduced.get());
    }
    found = ring.reduced.emplace(integerZoom_, std::move(reduced)).first;
  }
  const std::vector<double>& points = *found->second;
  const size_t count = points.size() / 2;
  // Fewer than three points enclose no area. Parts and triangles are already cleared, so the ring
  // ends up with empty meshes that DrawMeshes skips.
  if (count < 3) return;
  PolygonClipper::Ring whole(count);
  for (size_t i = 0; i < count; ++i) whole[i] = {points[2 * i], points[2 * i + 1]};
  if (count < kClipRingPoints) {
    ring.parts.push_back(std::move(whole));
  } else {
    // The bounds are x, y, width and height. They move with the map, so the clipped parts are not
    // cached with the reduced points. One ring may come back as several parts.
    const double* v = GetMapContext()->GetVisibleBounds();
    const PolygonClipper::Point window[4] = {
        {v[0], v[1]}, {v[0] + v[2], v[1]}, {v[0] + v[2], v[1] + v[3]}, {v[0], v[1] + v[3]}};
    ring.clipper->SetWindow(window);
    ring.clipper->Clip(whole, &ring.parts, 0.0);
  }
  // Keeps triangles parallel to parts, since BuildMeshes reads both with the same index.
  for (const PolygonClipper::Ring& part : ring.parts)
    ring.triangles.push_back(ring.triangulator->Triangulate(part.data(), part.size()));
}

void GLPolyhedronOverlay::DrawTileSquare(const GLPolyhedronOverlayOptions& options, float z) {
  GLOverlayMapContext* context = GetMapContext();
  GLRenderDevice* device = context->GetRenderContext()->GetRenderDevice();
  const double* centre = context->GetMapCenter();
  const double* r = options.TileRect();
  squareVertices_.clear();
  const double corners[kSquareCorners][2] = {
      {r[0], r[1]}, {r[0] + r[2], r[1]}, {r[0] + r[2], r[1] + r[3]}, {r[0], r[1] + r[3]}};
  for (const auto& corner : corners) {
    // Subtracts in double before narrowing. Near 200,000,000 neighbouring floats lie 16 apart, so
    // converting first would lose small offsets.
    squareVertices_.push_back(static_cast<float>(corner[0] - centre[0]));
    squareVertices_.push_back(static_cast<float>(corner[1] - centre[1]));
    squareVertices_.push_back(z);
  }
  *squareIndexes_ = {0, 1, 2, 2, 3, 0};
  squareReady_ = true;

  GLClearRecord clear;
  // Stencil values left by earlier drawing could otherwise pass the roofs' equality test.
  clear.clearStencil = true;
  clear.stencil = 0;
  clear.stencilMask = 0xff;
  device->Clear(clear);
  squareCommand_ = GLDrawCommand();
  squareCommand_.primitive = kGLPrimitiveTriangles;
  squareCommand_.programName = gl_program_name::kPolygon;
  squareCommand_.vertexCount = kSquareCorners;
  squareCommand_.indexKind = kGLIndex16;
  squareCommand_.indices16 = squareIndexes_;
  // Taken only after all corners are pushed, as growing the vector could invalidate the pointer.
  squareCommand_.SetAttribute("aVertex", squareVertices_.data(), 3 * static_cast<int32_t>(sizeof(float)));
  squareCommand_.SetVec4("aColor", kSquareColor[0], kSquareColor[1], kSquareColor[2], kSquareColor[3]);
  squareCommand_.SetMat4("aViewMatrix", context->GetViewMatrix());
  squareCommand_.SetMat4("aProjMartix", context->GetProjectionMatrix());
  // Replaces the stencil value wherever the square is drawn. The square lies at roof height, so in
  // a tilted view it lines up with the roofs it limits.
  squareCommand_.SetStencil(true, kGLStencilAlways, kPolyhedronTileStencil, 0xff, kGLStencilOpReplace, false);
  device->draw(squareCommand_);
}

void GLPolyhedronOverlay::BuildMeshes(const Ring& ring, float z) {
  const double* centre = GetMapContext()->GetMapCenter();
  const ColorF top = Premultiplied(topColor_, GetAlpha());
  const ColorF side = Premultiplied(sideColor_, GetAlpha());
  size_t points = 0;
  size_t indexes = 0;
  for (size_t p = 0; p < ring.parts.size(); ++p) {
    points += ring.parts[p].size();
    indexes += ring.triangles[p].size();
  }
  std::vector<float> roof;
  std::vector<float> walls;
  roof.reserve(kPolyhedronVertexFloats * indexes);
  // A closed ring has as many edges as points. A four-point part with six triangle indexes yields
  // 6 roof vertices and 24 wall vertices.
  walls.reserve(kPolyhedronVertexFloats * kWallVerticesPerEdge * points);
  for (size_t p = 0; p < ring.parts.size(); ++p) {
    const PolygonClipper::Ring& part = ring.parts[p];
    const size_t n = part.size();
    auto position = [&](size_t i, float height, float out[3]) {
      out[0] = static_cast<float>(part[i].x - centre[0]);
      out[1] = static_cast<float>(part[i].y - centre[1]);
      out[2] = height;
    };
    float v[3];
    for (uint32_t t : ring.triangles[p]) {
      // An index past the end of the part would make position read outside it.
      if (t >= n) continue;
      position(t, z, v);
      AppendVertex(&roof, v, top);
    }
    for (size_t i = 0; i < n; ++i) {
      // The last point joins back to the first: with n = 4, i = 3 gives next = 0, which closes the
      // wall.
      const size_t next = i + 1 < n ? i + 1 : 0;
      // (top i, top next, bottom next) and (bottom next, bottom i, top i).
      const std::pair<size_t, float> corners[kWallVerticesPerEdge] = {{i, z},       {next, z}, {next, 0.0f},
                                                                      {next, 0.0f}, {i, 0.0f}, {i, z}};
      for (const auto& corner : corners) {
        position(corner.first, corner.second, v);
        AppendVertex(&walls, v, side);
      }
    }
  }
  roofMeshes_.push_back(std::move(roof));
  wallMeshes_.push_back(std::move(walls));
}

void GLPolyhedronOverlay::DrawMeshes() {
  GLOverlayMapContext* context = GetMapContext();
  GLRenderDevice* device = context->GetRenderContext()->GetRenderDevice();
  command_ = GLDrawCommand();
  command_.primitive = kGLPrimitiveTriangles;
  command_.indexKind = kGLIndexNone;
  command_.depthTest = true;
  command_.depthWrite = true;
  // Outside the colour pass only depth is written. The colour pass accepts equal depth, so
  // surfaces whose depth was already laid down still pass.
  command_.colorWrite = colorPass_;
  command_.depthFunction = colorPass_ ? kGLDepthLessEqual : kGLDepthLess;
  // Culling makes winding significant: the corner order in BuildMeshes and the direction of the
  // ring decide which walls are kept.
  command_.cullFace = true;
  command_.cullBack = 1;
  command_.programName = gl_program_name::kPolyhedron;
  command_.SetMat4("aViewMatrix", context->GetViewMatrix());
  command_.SetMat4("aProjMartix", context->GetProjectionMatrix());
  auto drawMesh = [&](const std::vector<float>& mesh) {
    command_.vertexCount = static_cast<int32_t>(mesh.size() / kPolyhedronVertexFloats);
    // The command is reused for each mesh, so the pointers into the previous one are dropped
    // first.
    command_.attributes.clear();
    command_.SetAttribute("aVertex", mesh.data(), kVertexStride);
    command_.SetAttribute("aColor", mesh.data() + kColorOffsetFloats, kVertexStride);
    device->draw(command_);
  };
  for (const std::vector<float>& roof : roofMeshes_) {
    if (roof.empty()) continue;
    // Roofs only where the tile square left its stencil value.
    command_.SetStencil(squareReady_, kGLStencilEqual, kPolyhedronTileStencil, 0xff, kGLStencilOpKeep, true);
    drawMesh(roof);
  }
  for (const std::vector<float>& walls : wallMeshes_) {
    if (walls.empty()) continue;
    // The command still carries the stencil test from the roofs; walls are drawn without it and
    // are not limited to the tile square.
    command_.stencilTest = false;
    drawMesh(walls);
  }
}

void GLPolyhedronOverlay::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  auto* options = dynamic_cast<GLPolyhedronOverlayOptions*>(GetOptions());
  // Written as a negated comparison so that a NaN alpha also returns here.
  if (IsHidden() || !(GetAlpha() > 0.0f) || context == nullptr || context->GetRenderContext() == nullptr ||
      context->GetRenderContext()->GetRenderDevice() == nullptr || options == nullptr || options->Polygons().empty()) {
    return;
  }
  integerZoom_ = static_cast<int32_t>(floorf(context->GetZoom()));
  GLShaderManager* shaders = context->GetRenderContext()->GetShaderManager();
  shaders->GetProgram(gl_program_name::kPolyhedron);
  shaders->GetProgram(gl_program_name::kPolygon);
  if (options->PolygonsChanged() || rings_.size() != options->Polygons().size()) {
    rings_.clear();
    rings_.resize(options->Polygons().size());
    for (Ring& ring : rings_) {
      ring.clipper = std::make_unique<PolygonClipper>();
      ring.triangulator = std::make_unique<PolygonTriangulator>();
    }
    options->ClearPolygonsChanged();
  }
  ComputeTolerances(*options);
  for (size_t i = 0; i < rings_.size(); ++i) BuildParts(*options, i);
  // The scale is taken at a constant 0.0, so equal heights give equal z wherever the tile lies.
  const float z = static_cast<float>(orvo_app::P20PerMetre(0.0) * static_cast<double>(height_));
  DrawTileSquare(*options, z);
  // BuildMeshes appends, so meshes from the previous Draw must go first.
  roofMeshes_.clear();
  wallMeshes_.clear();
  for (const Ring& ring : rings_) BuildMeshes(ring, z);
  DrawMeshes();
}
