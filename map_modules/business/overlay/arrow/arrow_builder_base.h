// The base of the arrow mesh builders (twisted, winged, 3D): the path of 3D
// points, the parameter table the style entries fill, the working arrays a
// build fills, and the bound rectangles of the built mesh with their cache.
#pragma once

#include <stdint.h>

#include <map>
#include <unordered_map>
#include <vector>

#include "map_modules/business/overlay/arrow/arrow_bound_rects.h"

namespace veld {

struct ArrowPathPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Two consecutive path points closer than this (squared) are one point.
inline constexpr float kArrowPathRepeatEpsilon = 1e-8f;

class CArrowBuilderBase {
 public:
  CArrowBuilderBase() = default;
  virtual ~CArrowBuilderBase() = default;
  CArrowBuilderBase(const CArrowBuilderBase&) = delete;
  CArrowBuilderBase& operator=(const CArrowBuilderBase&) = delete;

  // Empties the path and the build state.
  virtual void reset();
  virtual bool build() { return false; }
  // Starts a new path at the point.
  virtual void beginPath(float x, float y, float z);
  // Appends a point; nothing before beginPath or for a repeat of the last
  // point.
  virtual void lineTo(float x, float y, float z);
  // The drawn meshes (null and 0 when the builder has none); sizes in bytes.
  virtual const void* getMainVertices(uint32_t* size) const;
  virtual const void* getStripVertices(uint32_t* size) const;
  virtual const void* getMainIndexData(uint32_t* size) const;
  virtual uint32_t getMainTriangleCount() const { return 0; }
  // Parameter 1.
  virtual float getScale() const;
  virtual double getOuterWidth() const { return 0.0; }
  // Rewinds the working arrays (the path stays).
  virtual void clearBuildState();

  // The cached bound rectangles for `origin`, recomputed after a build:
  // the head, the runs of the path and the builder's own bounds. Copied
  // into `out` (replacing its content).
  void getBoundRects(ArrowBoundRectList* out, float originX, float originY);
  void appendHeadBoundAt(double originX, double originY, ArrowBoundRectList* out) const;
  void getBoundsAt(double originX, double originY, ArrowBoundRectList* out) const;
  // The rectangle of the head's outer vertices, appended when valid.
  virtual void appendHeadBound(float originX, float originY, ArrowBoundRectList* out) const;
  // The rectangles of the runs between points first and last: a run ends
  // where the path turns by more than kArrowRunBreakDegrees and at the last
  // point. The first step never ends a run, so two points give none.
  virtual void appendRunBounds(float originX, float originY, int32_t first, int32_t last,
                               ArrowBoundRectList* out) const;
  // The builder's own extra bounds (none here).
  virtual void getBounds(float /*originX*/, float /*originY*/, ArrowBoundRectList* /*out*/) const {}
  // The rectangle of the listed vertices (left empty here).
  virtual void getIndexBounds(const std::vector<ArrowVertexRef>& /*vertices*/, float /*originX*/, float /*originY*/,
                              ArrowBoundRect* /*out*/) const {}
  // The last step of every build: the cache is recomputed on next use.
  void markBoundsStale() { m_boundsValid = false; }

  // --- parameter table: a key never set reads as 0
  float param(int32_t key) const;
  void setParam(int32_t key, float value) { m_params[key] = value; }

  // The outer vertices of the head outline and of the tail band of the
  // last build.
  const std::vector<ArrowVertexRef>& headOuterVertices() const { return m_headOuter; }
  const std::vector<ArrowVertexRef>& tailOuterVertices() const { return m_tailOuter; }

  int32_t pathCount() const { return static_cast<int32_t>(m_path.size()); }
  const ArrowPathPoint& pathPoint(int32_t index) const { return m_path[static_cast<size_t>(index)]; }

 protected:
  std::vector<ArrowPathPoint> m_path;
  std::map<int32_t, float> m_params;
  // Vertices a builder records per path point for the run bounds.
  std::vector<ArrowVertexRef> m_runVertices;
  // Outer vertices of the head outline and of the tail band, and of the
  // body sides by path point.
  std::vector<ArrowVertexRef> m_headOuter;
  std::vector<ArrowVertexRef> m_tailOuter;
  std::unordered_map<int32_t, std::vector<ArrowVertexRef>> m_sideOuter;

 private:
  ArrowBoundRectList m_boundCache;
  bool m_boundsValid = false;
  float m_boundOrigin[2] = {0.0f, 0.0f};
};

}  // namespace veld
