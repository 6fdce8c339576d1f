// The base of the raised-arrow mesh builders (winged, 3D and twisted): the
// path points of one arrow in a build frame (floats, relative to a build
// origin near the camera), a keyed parameter table of tagged values, the
// vertex records that the bound operations read, and the cache of bound
// rectangles that every builder shares.
//
// Owners drive a builder the same way whatever its kind: parameters (or a
// style entry through the builder's wrapper), reset, beginPath and lineTo,
// build, then the buffers: the main surface (vertices, 16-bit indexes),
// the wall strip and, for the builders that make one, the shadow. The
// buffers stay valid until the next reset or build.
//
// One thread at a time (the logic thread of the owning item); no locks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "overlay/arrow/arrow_bound_rects.h"
#include "render/base/value.h"
#include "render/math/math.h"

namespace veld {

// A point closer than this (squared distance) to the last path point is
// not appended.
inline constexpr float kArrowPathPointTolerance2 = 1e-8f;
// The most vertices one buffer may hold: 16-bit indexes 0 to 65,534.
inline constexpr size_t kArrowBuilderMaxVertices = 65535;

// The vertex of the raised arrows (60 bytes): the painter draws it at
// position + (offset1 + offset2) x the half width it is given.
struct ArrowFineVertex {
  float position[3];
  float offset1[3];
  float offset2[3];
  float color[4];
  float u;
  float v;
};
static_assert(sizeof(ArrowFineVertex) == 60, "raised-arrow vertices are 15 floats");

// A list of 60-byte vertices with 16-bit triangle indexes.
struct ArrowFineTriangleList {
  std::vector<ArrowFineVertex> vertices;
  std::vector<uint16_t> indices;

  void clear() {
    vertices.clear();
    indices.clear();
  }
  // Appends a vertex and answers its index.
  int32_t add(const ArrowFineVertex& vertex) {
    vertices.push_back(vertex);
    return static_cast<int32_t>(vertices.size()) - 1;
  }
  void triangle(int32_t a, int32_t b, int32_t c) {
    indices.push_back(static_cast<uint16_t>(a));
    indices.push_back(static_cast<uint16_t>(b));
    indices.push_back(static_cast<uint16_t>(c));
  }
  // Appends `other`'s vertices and its indexes shifted past ours.
  void append(const ArrowFineTriangleList& other);
  int32_t triangleCount() const { return static_cast<int32_t>(indices.size() / 3); }
};

// One vertex from its parts (null parts are zero).
ArrowFineVertex MakeFineVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& offset1,
                               const vitrel::Vector3f& offset2, const float color[4], float u, float v);

class CArrowBuilderBase {
 public:
  CArrowBuilderBase();
  virtual ~CArrowBuilderBase();
  CArrowBuilderBase(const CArrowBuilderBase&) = delete;
  CArrowBuilderBase& operator=(const CArrowBuilderBase&) = delete;

  // Path count 0, then clearBuildState.
  virtual void reset();
  virtual bool build() = 0;
  // Path count 0, then the point appended.
  virtual void beginPath(float x, float y, float z);
  // Appended unless within kArrowPathPointTolerance2 (squared) of the last
  // point; non-finite coordinates are refused.
  virtual void lineTo(float x, float y, float z);

  // Buffers; the base has none (null and size 0). Sizes are in bytes.
  virtual const void* getMainVertices(int32_t* size) const;
  virtual const void* getStripVertices(int32_t* size) const;
  virtual const uint16_t* getMainIndexData(int32_t* size) const;
  virtual int32_t getMainTriangleCount() const;
  virtual const void* getShadowVertices(int32_t* size) const;
  virtual const uint16_t* getShadowIndexData(int32_t* size) const;
  virtual int32_t getShadowTriangleCount() const;
  // Key 1.
  virtual float getScale() const;

  // The cached rectangles of the last build (head, runs, extra bounds),
  // computed on the first request after a build with `origin` added back;
  // `out` is replaced by them.
  virtual void getBoundRects(std::vector<ArrowBoundRect>* out, const float origin[2]);
  void appendHeadBoundAt(const double origin[2], std::vector<ArrowBoundRect>* list);
  void getBoundsAt(const double origin[2], std::vector<ArrowBoundRect>* list);
  virtual double getOuterWidth() const;

  // Empties the vertex records and marks the bounds stale; builders empty
  // their buffers too.
  virtual void clearBuildState();
  // The rectangle of the head vertex list, when valid.
  virtual void appendHeadBound(const float origin[2], std::vector<ArrowBoundRect>* list);
  // The rectangles of the straight runs between path points first and last.
  virtual void appendRunBounds(const float origin[2], int32_t first, int32_t last, std::vector<ArrowBoundRect>* list);
  // A builder's extra bounds; none in the base.
  virtual void getBounds(const float origin[2], std::vector<ArrowBoundRect>* list);
  // The rectangle of a list of main vertices; the base leaves it empty.
  virtual void getIndexBounds(const std::vector<int32_t>& vertices, const float origin[2], ArrowBoundRect* out);
  // The last step of every build: the next getBoundRects recomputes.
  void markBoundsStale() { m_boundsValid = false; }

  // Parameters: floats (kind 9) and colours (kind 22, four floats). The
  // setter applies the builder's rule for the key (doubling, clamping)
  // before storing; a missing or mistyped float reads 0, a missing colour
  // four zeros.
  virtual void setParam(int32_t key, float value);
  void setColorParam(int32_t key, uint32_t argb);
  float paramFloat(int32_t key) const;
  const float* paramColor(int32_t key) const;

  int32_t pathCount() const { return static_cast<int32_t>(m_path.size()); }
  const std::vector<vitrel::Vector3f>& path() const { return m_path; }
  // Point `index` (0 to pathCount() - 1) of the path.
  const vitrel::Vector3f& pathPoint(int32_t index) const { return m_path[static_cast<size_t>(index)]; }

  // The vertices the bounds of the last build are taken from: those of the
  // head outline and those of the tail band (for builders that record one).
  const std::vector<int32_t>& headVertices() const { return m_headVertices; }
  const std::vector<int32_t>& tailVertices() const { return m_tailVertices; }

 protected:
  // Stores without the setter's rules (constructor defaults).
  void storeFloat(int32_t key, float value);
  // Records a main vertex against path point `point` / the head list.
  void recordPointVertex(int32_t point, int32_t vertex);
  void recordHeadVertex(int32_t vertex) { m_headVertices.push_back(vertex); }
  void recordTailVertex(int32_t vertex) { m_tailVertices.push_back(vertex); }

  std::vector<vitrel::Vector3f> m_path;
  std::map<int32_t, vitrel::Value> m_params;
  std::vector<std::vector<int32_t>> m_pointVertices;
  std::vector<int32_t> m_headVertices;
  std::vector<int32_t> m_tailVertices;

 private:
  std::vector<ArrowBoundRect> m_boundCache;
  bool m_boundsValid = false;
  std::vector<int32_t> m_runScratch;
};

// An arrow item's handle on its builder of `Builder`: owns it and forwards
// the path and the built lists every kind has; each kind's handle adds its
// own operations.
template <class Builder>
class ArrowBuilderWrapOf {
 public:
  virtual ~ArrowBuilderWrapOf() = default;
  ArrowBuilderWrapOf(const ArrowBuilderWrapOf&) = delete;
  ArrowBuilderWrapOf& operator=(const ArrowBuilderWrapOf&) = delete;

  void reset() { m_builder->reset(); }
  bool build() { return m_builder->build(); }
  void beginPath(float x, float y, float z) { m_builder->beginPath(x, y, z); }
  void lineTo(float x, float y, float z) { m_builder->lineTo(x, y, z); }
  const void* getMainVertices(int32_t* size) const { return m_builder->getMainVertices(size); }
  const void* getStripVertices(int32_t* size) const { return m_builder->getStripVertices(size); }
  const uint16_t* getMainIndexData(int32_t* size) const { return m_builder->getMainIndexData(size); }
  int32_t getMainTriangleCount() const { return m_builder->getMainTriangleCount(); }
  float getScale() const { return m_builder->getScale(); }
  void getBoundRects(std::vector<ArrowBoundRect>* out, const float origin[2]) { m_builder->getBoundRects(out, origin); }
  double getOuterWidth() const { return m_builder->getOuterWidth(); }

 protected:
  explicit ArrowBuilderWrapOf(std::unique_ptr<Builder> builder) : m_builder(std::move(builder)) {}

  std::unique_ptr<Builder> m_builder;
};

}  // namespace veld
