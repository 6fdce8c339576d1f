/*
 * Keeps the path and parameters that arrow builders work from, and derives bound rectangles from
 * the vertices a build records. getBoundRects joins the head, the runs of the path and the
 * builder's own bounds, and caches them for one origin. The measuring is left to the virtual
 * getIndexBounds, so a builder must override it to get head and run rectangles from this code.
 */
#include "map_modules/business/overlay/arrow/arrow_builder_base.h"

#include <math.h>

namespace veld {

namespace {

constexpr double kRunDegreesToRadians = 0.017453292519943;

}  // namespace

void CArrowBuilderBase::reset() {
  m_path.clear();
  clearBuildState();
}

void CArrowBuilderBase::beginPath(float x, float y, float z) {
  // Just the path is replaced; the arrays of the last build stay until clearBuildState or reset.
  m_path.clear();
  m_path.push_back({x, y, z});
}

void CArrowBuilderBase::lineTo(float x, float y, float z) {
  if (m_path.empty()) return;
  const ArrowPathPoint& last = m_path.back();
  const float dx = x - last.x;
  const float dy = y - last.y;
  const float dz = z - last.z;
  // The limit is a squared distance: a step of 0.00005 gives 2.5e-9 and is dropped, one of 0.001
  // gives 1e-6 and is kept. The distance is taken from the last kept point, so tiny steps add up
  // until one counts.
  if (fabsf(dx * dx + dy * dy + dz * dz) <= kArrowPathRepeatEpsilon) return;
  m_path.push_back({x, y, z});
}

const void* CArrowBuilderBase::getMainVertices(uint32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

const void* CArrowBuilderBase::getStripVertices(uint32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

const void* CArrowBuilderBase::getMainIndexData(uint32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

float CArrowBuilderBase::getScale() const { return param(1); }

float CArrowBuilderBase::param(int32_t key) const {
  // Looks the key up with find, because operator[] would insert it and is not allowed in a const
  // method.
  auto it = m_params.find(key);
  return it != m_params.end() ? it->second : 0.0f;
}

void CArrowBuilderBase::clearBuildState() {
  m_runVertices.clear();
  m_headOuter.clear();
  m_tailOuter.clear();
  // The map keeps its keys and only the lists are emptied.
  for (auto& entry : m_sideOuter) entry.second.clear();
  m_boundsValid = false;
}

void CArrowBuilderBase::getBoundRects(ArrowBoundRectList* out, float originX, float originY) {
  // The rectangles include the origin, so a different origin makes the cache unusable.
  if (pathCount() >= 2 && (!m_boundsValid || originX != m_boundOrigin[0] || originY != m_boundOrigin[1])) {
    m_boundCache.clear();
    appendHeadBound(originX, originY, &m_boundCache);
    appendRunBounds(originX, originY, 0, pathCount() - 1, &m_boundCache);
    getBounds(originX, originY, &m_boundCache);
    // An empty result is not marked valid, so the next call tries again.
    m_boundsValid = !m_boundCache.empty();
    m_boundOrigin[0] = originX;
    m_boundOrigin[1] = originY;
  }
  if (out != nullptr) *out = m_boundCache;
}

void CArrowBuilderBase::appendHeadBoundAt(double originX, double originY, ArrowBoundRectList* out) const {
  // Goes through the virtual float version, so an override of that one serves both.
  appendHeadBound(static_cast<float>(originX), static_cast<float>(originY), out);
}

void CArrowBuilderBase::getBoundsAt(double originX, double originY, ArrowBoundRectList* out) const {
  getBounds(static_cast<float>(originX), static_cast<float>(originY), out);
}

void CArrowBuilderBase::appendHeadBound(float originX, float originY, ArrowBoundRectList* out) const {
  if (out == nullptr) return;
  ArrowBoundRect rect;
  getIndexBounds(m_headOuter, originX, originY, &rect);
  if (rect.isValid()) out->push_back(rect);
}

void CArrowBuilderBase::appendRunBounds(float originX, float originY, int32_t first, int32_t last,
                                        ArrowBoundRectList* out) const {
  // Both ends are inclusive and must lie on the path, with at least one step between them.
  if (out == nullptr || first < 0 || last >= pathCount() || last - first < 1) return;
  const double cosBreak = cos(kArrowRunBreakDegrees * kRunDegreesToRadians);
  std::vector<ArrowVertexRef> run;
  double prevX = 0.0, prevY = 0.0;
  for (int32_t i = first + 1; i <= last; ++i) {
    const ArrowPathPoint& a = m_path[static_cast<size_t>(i - 1)];
    const ArrowPathPoint& b = m_path[static_cast<size_t>(i)];
    double dx = static_cast<double>(b.x) - a.x;
    double dy = static_cast<double>(b.y) - a.y;
    const double len = sqrt(dx * dx + dy * dy);
    // lineTo keeps a step that changes z alone; its planar length is zero and dividing by it would
    // give NaN.
    if (len > 0.0) {
      dx /= len;
      dy /= len;
    }
    for (const ArrowVertexRef& ref : m_runVertices) {
      // Vertices of a point shared by two steps are listed twice within a run, which leaves its
      // extent the same.
      if (ref.point == i - 1 || ref.point == i) run.push_back(ref);
    }
    // The dot product of two unit directions is the cosine of the turn: 1 straight on, 0 at a
    // right angle. The turning step is already in the list, so it belongs to the run it closes.
    const bool turned = i > first + 1 && dx * prevX + dy * prevY < cosBreak;
    if (turned || i == last) {
      ArrowBoundRect rect;
      getIndexBounds(run, originX, originY, &rect);
      if (rect.isValid() && i > first + 1) out->push_back(rect);
      // The next step adds the vertices of point i again, so neighbouring runs share that point.
      run.clear();
    }
    prevX = dx;
    prevY = dy;
  }
}

}  // namespace veld
