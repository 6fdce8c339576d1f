// The twisted-arrow builder: turns a path of 3D points and one twisted
// style entry into the meshes of a raised turn arrow. The arrow has a body
// along the path, a head at the last point, a notched tail at the first,
// border bands along its outline, side walls down to the hang height and a
// body that can turn about its own path axis from a start point onwards
// ("twist") and rise along its course ("lift").
//
// Vertices are skeleton vertices: a point of the centre line and an offset
// in half widths; the drawn position is point + offset x half width. The
// meshes are 16-bit indexed; a path whose meshes would pass 65,535
// vertices is refused (build answers false).
//
// Not thread-safe: the owning item builds and reads it on one thread.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "overlay/arrow/arrow_builder_base.h"
#include "overlay/arrow/twist_arrow_constants.h"

namespace veld {

struct TwistArrowStyleEntry;

// One skeleton vertex (36 bytes): centre-line point, offset in half
// widths, texture coordinates and the texture progress value.
struct TwistArrowVertex {
  float px = 0.0f, py = 0.0f, pz = 0.0f;
  float ox = 0.0f, oy = 0.0f, oz = 0.0f;
  float u = 0.0f, v = 0.0f;
  float value = 0.0f;
};
static_assert(sizeof(TwistArrowVertex) == 36, "twisted arrow vertices are nine floats");

// The texture-mapping table (kTwistTextureTableSize floats, owned by the
// item).
struct TextureMappingRange {
  float values[kTwistTextureTableSize] = {};
};

// The lift's parameters: the length the ramp is measured on and its angle.
struct TwistArrowLiftParams {
  float length = 0.0f;
  float reserved1 = 0.0f;
  float reserved2 = 0.0f;
  float angleDegrees = 0.0f;
};

// An indexed triangle mesh of skeleton vertices with 16-bit indexes. A
// vertex past kTwistMaxVertices is not added and marks the list overflowed.
class CTwistArrowTriangleList {
 public:
  void clear();
  void reserveVertices(int32_t count);
  void reserveIndices(int32_t count);
  // The new vertex's index; -1 once the list is full.
  int32_t addVertex(const TwistArrowVertex& vertex);
  void startPrimitive() { m_base = vertexCount(); }
  void pushRelative(int32_t index) { pushAbsolute(m_base + index); }
  void pushAbsolute(int32_t index);
  void addTriangle(int32_t a, int32_t b, int32_t c) {
    pushAbsolute(a);
    pushAbsolute(b);
    pushAbsolute(c);
  }
  // Appends the other list (its indexes moved past this list's vertices).
  void append(const CTwistArrowTriangleList& other);

  int32_t vertexCount() const { return static_cast<int32_t>(m_vertices.size()); }
  int32_t indexCount() const { return static_cast<int32_t>(m_indices.size()); }
  bool overflowed() const { return m_overflow; }
  TwistArrowVertex& vertex(int32_t index) { return m_vertices[static_cast<size_t>(index)]; }
  const TwistArrowVertex& vertex(int32_t index) const { return m_vertices[static_cast<size_t>(index)]; }
  const std::vector<TwistArrowVertex>& vertices() const { return m_vertices; }
  std::vector<TwistArrowVertex>& vertices() { return m_vertices; }
  const std::vector<uint16_t>& indices() const { return m_indices; }

 private:
  std::vector<TwistArrowVertex> m_vertices;
  std::vector<uint16_t> m_indices;
  int32_t m_base = 0;
  bool m_overflow = false;
};

// A run of bones: the first bone and the count.
struct TwistBoneRange {
  int32_t first = 0;
  int32_t count = 0;
};

class CTwistArrowBuilder : public CArrowBuilderBase {
 public:
  CTwistArrowBuilder();
  ~CTwistArrowBuilder() override = default;

  bool build() override;
  // Appended only after beginPath.
  void lineTo(float x, float y, float z) override;
  const void* getMainVertices(int32_t* size) const override;
  const void* getStripVertices(int32_t* size) const override;
  const uint16_t* getMainIndexData(int32_t* size) const override;
  int32_t getMainTriangleCount() const override;
  // Scale x width x (1 + border width).
  double getOuterWidth() const override;
  void clearBuildState() override;
  // The rectangle of the tail band's outer vertices, appended when valid.
  void getBounds(const float origin[2], std::vector<ArrowBoundRect>* list) override;
  // Grown by every listed segments-list vertex (at least 2, all in range).
  void getIndexBounds(const std::vector<int32_t>& vertices, const float origin[2], ArrowBoundRect* out) override;

  // Keys 1 to 8 and 10 to 16 from the entry (see the parameter keys);
  // nothing when the same entry comes again with the same scale.
  void applyStyleEntry(const TwistArrowStyleEntry* entry, float scale);
  void setValueA(float value) { m_valueA = value; }
  void setTwistAngle(float degrees) { m_twistAngle = degrees; }
  void setTwist(bool enabled, int32_t startPoint) {
    m_twistEnabled = enabled;
    m_twistStart = startPoint;
  }
  void setLift(bool enabled, int32_t startPoint, const TwistArrowLiftParams* params) {
    m_liftEnabled = enabled;
    m_liftStart = startPoint;
    m_liftParams = params;
  }
  void setTextureMappingRange(const TextureMappingRange* range) { m_textureRange = range; }

  const CTwistArrowTriangleList& segmentsList() const { return m_segments; }
  const CTwistArrowTriangleList& bodyList() const { return m_body; }
  const CTwistArrowTriangleList& edgeLineList() const { return m_edgeLine; }
  const CTwistArrowTriangleList& edgeStripList() const { return m_edgeStrip; }
  const std::map<int32_t, std::vector<TwistBoneRange>>& segmentRanges() const { return m_ranges; }
  // Whether the last build lifted the path.
  bool liftApplied() const { return m_liftOn; }

 private:
  struct Bone {
    float p[3];
    float o[3];
    int32_t point;
  };
  struct Vec3 {
    float x, y, z;
  };

  void reserveLists();
  void applyLiftRamp();
  bool buildHead();
  bool buildBodyBonesHalfSide(int32_t step);
  void roundJoin(int32_t point, const float q[3], float n1x, float n1y, float n2x, float n2y, int32_t centre,
                 int32_t* prevSide);
  void bodyTexture(bool firstHalf);
  void buildSegments();
  void buildBand(const Bone* bones, int32_t count, int32_t type, bool head);
  void addWallPair(const float p[3], float ox, float oy, int32_t point);
  void textureSides(int32_t type);
  void textureHeadOutline();
  bool calcTailVertexUV(bool isOuter, int32_t corners[3]);
  void textureWalls(int32_t type, const int32_t* outerCorners);
  void twistWalls(int32_t type);
  void trimWalls(int32_t type);
  void buildEdgeStrip();
  void finishType();

  // Twist of the offset of a vertex at path point `point` with fraction f.
  void twistOffset(int32_t point, float f, float* o) const;
  void twistAlongEdge(CTwistArrowTriangleList& list, const std::vector<ArrowVertexRef>& refs, bool fromLast,
                      bool reversed);
  Vec3 expanded(const TwistArrowVertex& v) const;

  CTwistArrowTriangleList m_segments;
  CTwistArrowTriangleList m_body;
  CTwistArrowTriangleList m_edgeLine;
  CTwistArrowTriangleList m_edgeStrip;

  float m_valueA = 0.0f;
  float m_twistAngle = 0.0f;
  int32_t m_twistStart = 0;
  int32_t m_liftStart = 0;
  bool m_liftEnabled = false;
  bool m_twistEnabled = false;
  bool m_liftOn = false;
  const TextureMappingRange* m_textureRange = nullptr;
  const TwistArrowLiftParams* m_liftParams = nullptr;

  std::map<int32_t, std::vector<TwistBoneRange>> m_ranges;
  // Texture seams of the wall strip: top vertex number -> (u, v) of the
  // top and of the bottom vertex.
  std::unordered_map<int32_t, std::array<float, 4>> m_overrides;
  int32_t m_wallTextureStart = 0;

  const TwistArrowStyleEntry* m_lastEntry = nullptr;
  float m_lastScale = 0.0f;
  float m_liftQuat[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z

  // Working state of one build: the path with the lift applied, bones,
  // pair lists and scratch arrays.
  std::vector<vitrel::Vector3f> m_work;
  std::vector<Bone> m_bones;
  Bone m_headBones[kTwistHeadVertexCount] = {};
  std::vector<ArrowVertexRef> m_inner;
  std::vector<ArrowVertexRef> m_outer;
  std::vector<int32_t> m_outerWallPair;  // wall pair of each outer vertex
  std::vector<ArrowVertexRef> m_edgePairs;
  int32_t m_headTipCut[3] = {-1, -1, -1};
  std::vector<int32_t> m_headBandInner;
  std::vector<int32_t> m_kept;
  std::vector<Vec3> m_dirs;
  std::vector<float> m_scratch;
  // The twist axis at the last point (towards the head's tip).
  float m_tipAxis[3] = {1.0f, 0.0f, 0.0f};
  // Cached parameters of the build.
  float m_e = 0.0f;
  float m_h = 0.0f;
  float m_w = 0.0f;
  float m_tex[kTwistTextureTableSize] = {};
};

// The twisted item's handle on its builder: forwards the builder's
// operations and adds the settings.
class TwistArrowBuilderWrap : public ArrowBuilderWrapOf<CTwistArrowBuilder> {
 public:
  TwistArrowBuilderWrap() : ArrowBuilderWrapOf(std::make_unique<CTwistArrowBuilder>()) {}

  void applyStyleEntry(const TwistArrowStyleEntry* entry, float scale) { m_builder->applyStyleEntry(entry, scale); }
  void setValueA(float value) { m_builder->setValueA(value); }
  void setTwistAngle(float degrees) { m_builder->setTwistAngle(degrees); }
  void setTwist(bool enabled, int32_t startPoint) { m_builder->setTwist(enabled, startPoint); }
  void setLift(bool enabled, int32_t startPoint, const TwistArrowLiftParams* params) {
    m_builder->setLift(enabled, startPoint, params);
  }
  void setTextureMappingRange(const TextureMappingRange* range) { m_builder->setTextureMappingRange(range); }
  void markBoundsStale() { m_builder->markBoundsStale(); }

  // The segments list (borders and tail) and the edge strip's indexes.
  const void* getSegmentVertices(int32_t* size) const;
  const uint16_t* getSegmentIndexData(int32_t* size) const;
  const uint16_t* getStripIndexData(int32_t* size) const;

  CTwistArrowBuilder* builder() const { return m_builder.get(); }
};

std::unique_ptr<TwistArrowBuilderWrap> CreateTwistArrowBuilderWrap();

}  // namespace veld
