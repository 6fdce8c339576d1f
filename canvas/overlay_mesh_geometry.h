// The flat meshes of overlay items and scene components: the mesh data that
// a geometry strategy fills (data chunks of vertex and index bytes, each pair
// described by a draw part), the routine that appends one chunk pair with its
// vertex format, and the geometry strategies of the mesh kinds: polygon
// fills tessellated through the vector path builder, the same with texture
// coordinates, a ribbon stitched between two edge lines, and the two forms of
// image rectangle.
//
// Every vertex block is limited to 65,535 vertices so that 16-bit indexes
// reach each of them; a block past the limit is dropped whole. Logic thread
// only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "canvas/vector_path_builder.h"
#include "render/base/ref_counted.h"

namespace canvas_2d {

// Vertex formats of AppendMeshChunk: positions; positions and texture
// coordinates; positions, a second attribute and texture coordinates.
inline constexpr uint32_t kMeshFormatPosition = 0x13;
inline constexpr uint32_t kMeshFormatPositionUv = 0x1013;
inline constexpr uint32_t kMeshFormatPositionExtraUv = 0x101013;
// Semantic keys and element formats of the attributes.
inline constexpr int32_t kMeshKeyPosition = 1;
inline constexpr int32_t kMeshKeyTexcoord = 256;
inline constexpr int32_t kMeshKeyExtra = 4096;
inline constexpr int32_t kMeshKeyIndex = 0x10000000;
inline constexpr int32_t kMeshElementFloat3 = 0x200203;
inline constexpr int32_t kMeshElementFloat2 = 0x300202;
inline constexpr int32_t kMeshElementIndex16 = 0x400601;
// Most vertices of one block (16-bit indexes 0..65,534).
inline constexpr uint32_t kMeshMaxVertices = 65535;
// Chunk kinds.
inline constexpr int32_t kMeshChunkVertices = 11;
inline constexpr int32_t kMeshChunkIndexes = 12;
inline constexpr int32_t kMeshChunkSecondStream = 17;
// Primitive codes of a draw part.
inline constexpr int32_t kMeshPrimitiveTriangles = 0;
inline constexpr int32_t kMeshPrimitiveStrip = 1;
// The version code with which the indexed image quad keeps its texture
// origin at its corner.
inline constexpr int32_t kImageQuadCornerVersion = 7;
// Mesh kinds (the registries map each to its strategies).
inline constexpr uint32_t kMeshKindFill = 3;
inline constexpr uint32_t kMeshKindTexturedFill = 4;
inline constexpr uint32_t kMeshKindRibbon = 5;
inline constexpr uint32_t kMeshKindHitArea = 6;
inline constexpr uint32_t kMeshKindImageQuad = 7;
inline constexpr uint32_t kMeshKindIndexedImageQuad = 8;

// One attribute of a draw part: the chunk it reads, where and how.
struct MeshAttribute {
  int32_t chunk = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  int32_t key = 0;
  int32_t format = 0;
  uint32_t stride = 0;
};

struct MeshDrawPart {
  std::vector<MeshAttribute> attributes;
  int32_t primitive = kMeshPrimitiveTriangles;
  int32_t primitiveCount = 0;
  int32_t keyMask = 0;
  int32_t finalValue = -1;

  // Adds the attribute and its key to the mask.
  void addAttribute(const MeshAttribute& attribute);
  // The first attribute with `key`, or null.
  const MeshAttribute* find(int32_t key) const;
};

struct MeshChunk {
  int32_t kind = 0;
  std::vector<uint8_t> bytes;
};

// The chunks and draw parts of one mesh. Every change gives it a new
// revision, unique in the process, so that what was uploaded from it can be
// kept until it changes.
class MeshData : public vitrel::RefCounted {
 public:
  void clear();
  void appendPart(MeshDrawPart part);
  void appendChunk(int32_t kind, const void* bytes, size_t size);

  const std::vector<MeshChunk>& chunks() const { return chunks_; }
  const std::vector<MeshDrawPart>& parts() const { return parts_; }
  uint64_t revision() const { return revision_; }
  // Total bytes of the chunks of `kind`.
  size_t bytesOf(int32_t kind) const;

 private:
  static uint64_t nextRevision();

  std::vector<MeshChunk> chunks_;
  std::vector<MeshDrawPart> parts_;
  uint64_t revision_ = nextRevision();
};

// One 3-D point of a builder, world units.
struct MeshPoint {
  double x = 0, y = 0, z = 0;
};

// What a builder hands its geometry strategy.
struct MeshBuildContext {
  uint32_t originX = 0, originY = 0;
  // x0, y0, x1, y1; all zero is no box.
  double textureBox[4] = {0, 0, 0, 0};
  // One count per contour, in order; may be null.
  const std::vector<int32_t>* counts = nullptr;
};

// Appends a draw part and its two chunks (vertex bytes, index bytes); see the
// format table in the source. Nothing for format 0, an unknown format, or a
// vertex block past its limit.
void AppendMeshChunk(uint32_t format, const void* vertices, size_t vertexBytes, const void* indexes, size_t indexBytes,
                     int32_t finalValue, MeshData* mesh);
// Appends the 12-byte positions of every vertex chunk and the 16-bit values of
// every index chunk; true when both outputs hold something afterwards.
bool ExtractMeshArrays(const MeshData& mesh, std::vector<float>* positions, std::vector<uint16_t>* indexes);
// The triangle list that zips rail A (the first a points) and rail B (the next
// b points) together by arc length. False for fewer than 3 points in all, or
// when a + b exceeds them.
bool StitchRails(const std::vector<MeshPoint>& points, int32_t a, int32_t b, std::vector<uint16_t>* out);

// The geometry strategy of a mesh kind.
class MeshGeometry : public vitrel::RefCounted {
 public:
  ~MeshGeometry() override = default;
  virtual void build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) = 0;
  virtual void reset() {}
  // Min x, min y, max x, max y of the last build's input.
  virtual const double* bounds() const;

 protected:
  void resetBounds();
  void growBounds(double x, double y);
  double bounds_[4] = {0, 0, 0, 0};
};

// Kinds 3 and 6: every contour filled on its own (a contour inside another
// is filled too), all merged into one chunk pair.
class PathFillGeometry : public MeshGeometry {
 public:
  PathFillGeometry();
  ~PathFillGeometry() override;
  void build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) override;
  void reset() override;

 protected:
  // Tessellates contour [s, e) relative to the origin into the scratch
  // arrays; false when it gives no triangles.
  bool tessellate(const MeshBuildContext& context, const std::vector<MeshPoint>& points, size_t s, size_t e,
                  const PathTextureBox& box, bool textured);

  std::unique_ptr<VectorPathBuilder> path_;
  std::vector<float> fill_vertices_;
  std::vector<int32_t> fill_indexes_;
  std::vector<float> vertices_;
  std::vector<uint16_t> indexes_;
  std::vector<float> merged_vertices_;
  std::vector<uint16_t> merged_indexes_;
};

// Kind 4: one chunk pair per contour with texture coordinates over the
// context's texture box (or the fill's extent without one).
class TexturedPathFillGeometry : public PathFillGeometry {
 public:
  void build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) override;
};

// Kind 5: the ribbon between the first two contours.
class RibbonGeometry : public MeshGeometry {
 public:
  void build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) override;

 private:
  std::vector<MeshPoint> relative_;
  std::vector<uint16_t> indexes_;
  std::vector<float> vertices_;
};

// The input record of the quad strategies: x, y, 0, width, height, 0, version
// code, 0, 0.
inline constexpr size_t kImageQuadRecordValues = 9;

// Kind 7: four corners as a strip, positions and texture coordinates in two
// chunks.
class ImageQuadGeometry : public MeshGeometry {
 public:
  void build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) override;
  const double* bounds() const override;
};

// Kind 8: two indexed triangles of five-float vertices.
class IndexedImageQuadGeometry : public MeshGeometry {
 public:
  void build(const MeshBuildContext* context, const std::vector<MeshPoint>& points, MeshData* mesh) override;
  const double* bounds() const override;
};

// The quad record of (x, y, w, h, version) as three points.
std::vector<MeshPoint> ImageQuadRecord(double x, double y, double w, double h, int32_t version);

}  // namespace canvas_2d
