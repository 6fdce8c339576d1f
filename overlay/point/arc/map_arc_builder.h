// The arc builders: the fan builder makes a filled circular shape with an
// outline from the first arc description; the band builder makes a ring band
// per description, with per-vertex fading and texture coordinates, and an
// optional filled inner fan. Both keep their buffers between builds and
// grow them only when a build needs more.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/point/arc/arc_constants.h"

namespace Animation {
class Interpolator;
}

namespace veld {

// One arc: centre relative to the view centre (level-20 pixels), angles in
// whole degrees.
struct ArcDesc {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  int32_t radius = 0;
  int32_t startAngle = 0;
  int32_t sweepAngle = 0;
  int32_t stepAngle = 1;
  int32_t width = 0;
  uint8_t increasing = 0;
  uint8_t fill = 0;
};

// The stored form of a caller's arc: the floats are truncated to whole
// numbers and a step of 0 or 1 becomes 1 (a negative step is kept).
ArcDesc MakeArcDesc(double x, double y, double z, float radius, float startAngle, float sweepAngle, float stepAngle,
                    float width, uint8_t increasing, uint8_t fill);

// Segments of an entry: |sweep| for a step of -1, else |sweep / step|.
int32_t ArcSegmentCount(const ArcDesc& desc);

struct ArcPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Texture coordinates and fading of the band's vertices.
class ArcTexCoordGen {
 public:
  ArcTexCoordGen();
  ~ArcTexCoordGen();
  ArcTexCoordGen(const ArcTexCoordGen&) = delete;
  ArcTexCoordGen& operator=(const ArcTexCoordGen&) = delete;

  // False when the easing curve of a texture kind cannot be made.
  bool init(int16_t width, int16_t height, float u0, float v0, float u1, float v1, float step, int32_t kind);
  // An edge vertex at position `m` degrees of a sweep of `sweep` degrees;
  // the caller passes cos and sin of `m`.
  void edge(float m, double cosM, double sinM, float sweep, float uv[2], float* alpha) const;
  // The fan's centre vertex.
  void centre(float sweep, float uv[2], float* alpha) const;

 private:
  float fade(float m, float sweep) const;

  int16_t m_width = 0;
  int16_t m_height = 0;
  float m_u0 = 0.0f;
  float m_v0 = 0.0f;
  float m_u1 = 0.0f;
  float m_v1 = 0.0f;
  float m_step = 0.0f;
  int32_t m_kind = arc::kTextureNone;
  ::Animation::Interpolator* m_interpolator = nullptr;  // owned, through DestroyInterpolator
};

// One set of mesh buffers: positions (3 floats), coordinates (2 floats),
// alphas (1 float) per vertex, 16-bit indexes.
struct ArcBuffers {
  std::vector<float> positions;
  std::vector<float> texCoords;
  std::vector<float> alphas;
  std::vector<uint16_t> indexes;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;

  // Clears (zero-fills) buffers large enough, else replaces them with ones
  // of exactly the needed size.
  void reserve(uint32_t vertices, uint32_t indexCapacity);
  uint32_t vertexCapacity() const { return static_cast<uint32_t>(alphas.size()); }
  uint32_t indexCapacity() const { return static_cast<uint32_t>(indexes.size()); }
  void resetCounts() {
    vertexCount = 0;
    indexCount = 0;
  }
  void addVertex(float x, float y, float z, const float uv[2], float alpha);
  void addTriangle(uint32_t a, uint32_t b, uint32_t c);
};

class CArcBuilderBase {
 public:
  CArcBuilderBase() = default;
  virtual ~CArcBuilderBase() = default;
  CArcBuilderBase(const CArcBuilderBase&) = delete;
  CArcBuilderBase& operator=(const CArcBuilderBase&) = delete;

  virtual bool hasInnerFan() const = 0;
  virtual void reset();
  bool hasGeometry() const { return !m_main.positions.empty() && m_main.vertexCount != 0; }
  // Band only: a changed kind, texture or ratio drops the coordinate
  // generators.
  virtual void setTexture(int32_t kind, const void* texture, int16_t width, int16_t height, float edgeRatio) {
    (void)kind;
    (void)texture;
    (void)width;
    (void)height;
    (void)edgeRatio;
  }
  virtual bool build() = 0;
  // False (and logged) when the entry would take the builder beyond the
  // vertices that 16-bit indexes can address.
  virtual bool addArc(const ArcDesc& desc);
  void computePoint(const ArcPoint& centre, float radius, float angleDegrees);

  const ArcBuffers& buffers() const { return m_main; }
  const float* positions(uint32_t* bytes) const;
  const uint16_t* indexes(uint32_t* bytes) const;
  const float* texCoords(uint32_t* bytes) const;
  const float* alphas(uint32_t* bytes) const;
  uint32_t vertexCount() const { return m_main.vertexCount; }
  uint32_t indexCount() const { return m_main.indexCount; }
  const ArcPoint& keptPoint() const { return m_point; }
  const ArcPoint& centre() const { return m_centre; }
  // The inner fan (empty for the fan builder).
  virtual const ArcBuffers* innerFan() const { return nullptr; }
  // The vertices of the outline line strip: first vertex and count (every
  // vertex but the last here; the fan builder's own otherwise).
  virtual void outlineRange(uint32_t* first, uint32_t* count) const {
    *first = 0;
    *count = m_main.vertexCount > 0 ? m_main.vertexCount - 1 : 0;
  }
  size_t entryCount() const { return m_entries.size(); }

 protected:
  // Vertices the entries need once built, with `desc` added.
  virtual uint64_t neededVertices(const ArcDesc& desc) const = 0;

  std::vector<ArcDesc> m_entries;
  ArcBuffers m_main;
  ArcPoint m_centre;
  ArcPoint m_point;
};

// The fan builder fills a pie slice: vertex 0 is the centre, vertices 1 to
// n + 1 the arc points, triangle (0, i, i + 1) for each segment, and the
// centre once more behind the last arc point. The outline of a full turn
// is its circle (the arc points); a slice short of one is outlined closed,
// from the centre along the arc and back.
class CArcFanBuilder : public CArcBuilderBase {
 public:
  bool hasInnerFan() const override { return false; }
  bool build() override;
  void outlineRange(uint32_t* first, uint32_t* count) const override;

 protected:
  uint64_t neededVertices(const ArcDesc& desc) const override;

 private:
  bool m_fullTurn = false;
};

class CArcBuilder : public CArcBuilderBase {
 public:
  CArcBuilder();
  ~CArcBuilder() override;
  bool hasInnerFan() const override { return true; }
  void reset() override;
  void setTexture(int32_t kind, const void* texture, int16_t width, int16_t height, float edgeRatio) override;
  bool build() override;
  bool addArc(const ArcDesc& desc) override;
  const ArcBuffers* innerFan() const override { return &m_fan; }
  bool fillState() const { return m_fill; }
  bool hasTexCoordGens() const { return m_inner != nullptr && m_outer != nullptr; }

 protected:
  uint64_t neededVertices(const ArcDesc& desc) const override;

 private:
  void buildArcInner(const ArcDesc& desc);

  ArcBuffers m_fan;
  bool m_fill = false;
  int32_t m_textureKind = arc::kTextureNone;
  const void* m_texture = nullptr;  // borrowed, compared only
  int16_t m_textureWidth = 0;
  int16_t m_textureHeight = 0;
  float m_edgeRatio = arc::kDefaultEdgeRatio;
  std::unique_ptr<ArcTexCoordGen> m_inner;
  std::unique_ptr<ArcTexCoordGen> m_outer;
};

// The builder of `kind` (fan or band); null for any other kind.
std::unique_ptr<CArcBuilderBase> CreateArcBuilder(int32_t kind);

}  // namespace veld
