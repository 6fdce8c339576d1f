/*
 * Turns a polyline and three texture rectangles into wall and top meshes by driving a single arrow
 * mesh builder that the object owns. Reset clears the builder and sets its shape, SetTextureRects
 * sets the texture mapping, Begin and Add feed the points, Build tessellates, and ReadMesh then
 * copies one part out. Because Reset clears the builder, it comes before the points of a new line.
 * The methods tolerate a missing builder: they do nothing or return false.
 */
#include "overlay/navi/vector_cross_route_mesh.h"

#include <string.h>

#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/arrow_mesh_parts.h"

namespace veld {
namespace {

ArrowTextureRect MappingOf(const CrossRouteTextureRect& r) {
  ArrowTextureRect out;
  out.left_u = r.x0;
  out.top_v = r.y0;
  out.right_u = r.x1;
  out.bottom_v = r.y1;
  out.repeat_length = r.repeatLength;
  return out;
}

// A float of vertex `i` of an attribute block of `length` bytes, or false
// when the block is shorter.
bool ReadFloats(const uint8_t* block, int32_t length, int32_t stride, int32_t i, int32_t count, float* out) {
  // Offsets are computed in 64 bits so that a large stride times a large index cannot wrap and
  // slip past the length test. For example, 3 floats at stride 24 and vertex 2 start at byte 48
  // and need a block of at least 60 bytes.
  const int64_t at = static_cast<int64_t>(stride) * i;
  const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(float));
  if (block == nullptr || at < 0 || at + bytes > length) return false;
  memcpy(out, block + at, static_cast<size_t>(bytes));
  return true;
}

}  // namespace

CVectorCrossRouteMesh::CVectorCrossRouteMesh() : builder_(IArrow3DMeshBuilder::create()) {}

// Defined here because the header only forward-declares the builder, and deleting it needs the
// full type.
CVectorCrossRouteMesh::~CVectorCrossRouteMesh() { IArrow3DMeshBuilder::destroy(builder_); }

void CVectorCrossRouteMesh::Reset(const CrossRouteMeshParams& params) {
  if (!builder_) return;
  builder_->reset();
  Arrow3DMeshParams p;
  p.line_width = params.halfWidth * 2.0f;
  p.height = static_cast<float>(params.height * params.unitsPerPixel);
  p.head_angle = params.headAngle;
  p.head_rounding = params.headRounding;
  p.edge_offset = params.unitsPerPixel;
  p.bottom_edges_on = params.flags[0] != 0;
  p.corner_features_on = params.flags[1] != 0;
  p.top_edges_on = params.flags[2] != 0;
  p.progress_on = params.flags[3] != 0;
  builder_->setArrowParams(p);
  builder_->setLineMode(0);
}

void CVectorCrossRouteMesh::SetTextureRects(const CrossRouteTextureRect& body, const CrossRouteTextureRect& tail,
                                            const CrossRouteTextureRect& head) {
  if (!builder_) return;
  builder_->setTextureMappingB(MappingOf(body));
  builder_->setCapRectB(tail.x0, tail.y0, tail.x1, tail.y1);
  builder_->setHeadRectB(head.x0, head.y0, head.x1, head.y1);
}

void CVectorCrossRouteMesh::Begin(double x, double y, double z) {
  if (builder_) builder_->beginLine(false, x, y, z);
}

void CVectorCrossRouteMesh::Add(double x, double y, double z) {
  if (builder_) builder_->addPoint(x, y, z);
}

bool CVectorCrossRouteMesh::Build() { return builder_ && builder_->build(); }

bool CVectorCrossRouteMesh::ReadMesh(int32_t mesh, CrossRouteMesh* out) const {
  if (out == nullptr) return false;
  *out = CrossRouteMesh();
  // Part 0 stands for an unknown mesh number and is refused below, after the output has already
  // been emptied.
  const int32_t part = mesh == kCrossRouteMeshWalls ? kArrowPartWalls : mesh == kCrossRouteMeshTop ? kArrowPartTop : 0;
  if (!builder_ || part == 0) return false;
  const int32_t count = builder_->partVertexCount(part);
  const int32_t stride = builder_->partVertexStride(part);
  // The indexes are read as 16-bit values further down, so a part with another index size is
  // refused rather than misread.
  if (count <= 0 || stride <= 0 || builder_->partIndexSize(part) != kArrowIndexBytes) return false;
  int32_t centreBytes = 0, extrusionBytes = 0, uvBytes = 0, indexBytes = 0;
  const uint8_t* centres = builder_->getPartAttribute(part, kArrowAttributeCentre, &centreBytes);
  const uint8_t* extrusions = builder_->getPartAttribute(part, kArrowAttributeExtrusion, &extrusionBytes);
  const uint8_t* uvs =
      part == kArrowPartTop ? builder_->getPartAttribute(part, kArrowAttributeTexCoord, &uvBytes) : nullptr;
  const uint16_t* indexes = builder_->getPartIndexes(part, &indexBytes);
  const int32_t indexCount = indexBytes / kArrowIndexBytes;
  // The byte length and the builder's own index count must agree before the pointer is used as an
  // array of that many indexes.
  if (indexes == nullptr || indexCount <= 0 || indexCount != builder_->partIndexCount(part)) return false;
  out->positions.resize(static_cast<size_t>(count));
  // The uvs stay empty for the walls, and also for a top without texture coordinates, so a caller
  // checks their size before using them.
  if (uvs != nullptr) out->uvs.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    float c[3], e[3];
    if (!ReadFloats(centres, centreBytes, stride, i, 3, c) ||
        !ReadFloats(extrusions, extrusionBytes, stride, i, 3, e)) {
      *out = CrossRouteMesh();
      return false;
    }
    out->positions[static_cast<size_t>(i)] = vitrel::Vector3f(c[0] + e[0], c[1] + e[1], c[2] + e[2]);
    if (uvs != nullptr) {
      float uv[2];
      if (!ReadFloats(uvs, uvBytes, stride, i, 2, uv)) {
        *out = CrossRouteMesh();
        return false;
      }
      out->uvs[static_cast<size_t>(i)] = vitrel::Vector2f{uv[0], uv[1]};
    }
  }
  out->indexes.assign(indexes, indexes + indexCount);
  // An index must name one of the copied vertices; with 8 vertices, 7 passes and 8 fails. As with
  // a short attribute block, the output is emptied so that the caller never sees half a mesh.
  for (uint16_t index : out->indexes) {
    if (index >= count) {
      *out = CrossRouteMesh();
      return false;
    }
  }
  return true;
}

CrossRouteMeshFactory VectorCrossRouteMeshFactory() {
  return [] { return std::unique_ptr<CrossRouteMeshGenerator>(std::make_unique<CVectorCrossRouteMesh>()); };
}

}  // namespace veld
