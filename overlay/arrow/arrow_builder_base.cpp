/*
 * Holds the path, parameters and recorded mesh vertices of an arrow builder, and turns those
 * vertices into bound rectangles. Points arrive through beginPath and lineTo, and a derived
 * builder notes which vertices belong to which path point. getBoundRects then combines the head,
 * the body runs and the builder's extra part, and keeps the result until clearBuildState. The mesh
 * getters answer "nothing" until a derived class overrides them.
 */
#include "overlay/arrow/arrow_builder_base.h"

#include <math.h>

#include "map_base/mesh/color_argb.h"

namespace veld {

namespace {

constexpr float kBaseDegreesToRadians = 3.14159265358979f / 180.0f;

void Copy3(float out[3], const vitrel::Vector3f& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

}  // namespace

// Indices of the other list are shifted past the vertices already here: with 4 vertices present,
// its triangle 0, 1, 2 becomes 4, 5, 6. The sum is narrowed to 16 bits, so the joined list must
// stay within 65536 vertices.
void ArrowFineTriangleList::append(const ArrowFineTriangleList& other) {
  const size_t base = vertices.size();
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  indices.reserve(indices.size() + other.indices.size());
  for (uint16_t i : other.indices) indices.push_back(static_cast<uint16_t>(base + i));
}

ArrowFineVertex MakeFineVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& offset1,
                               const vitrel::Vector3f& offset2, const float color[4], float u, float v) {
  ArrowFineVertex out;
  Copy3(out.position, position);
  Copy3(out.offset1, offset1);
  Copy3(out.offset2, offset2);
  // A null colour gives 0 in all four channels.
  for (int i = 0; i < 4; ++i) out.color[i] = color != nullptr ? color[i] : 0.0f;
  out.u = u;
  out.v = v;
  return out;
}

CArrowBuilderBase::CArrowBuilderBase() = default;

CArrowBuilderBase::~CArrowBuilderBase() = default;

// Parameters survive a reset; the virtual call lets a derived builder drop its own buffers too.
void CArrowBuilderBase::reset() {
  m_path.clear();
  clearBuildState();
}

// A non-finite start leaves the path empty, and the next accepted lineTo then becomes the first
// point.
void CArrowBuilderBase::beginPath(float x, float y, float z) {
  m_path.clear();
  if (!isfinite(x) || !isfinite(y) || !isfinite(z)) return;
  m_path.push_back({x, y, z});
}

void CArrowBuilderBase::lineTo(float x, float y, float z) {
  if (!isfinite(x) || !isfinite(y) || !isfinite(z)) return;
  if (!m_path.empty()) {
    const vitrel::Vector3f d = vitrel::Vector3f{x, y, z} - m_path.back();
    // Compares squared lengths, which avoids a root. The distance runs from the last kept point,
    // so a series of tiny steps is still accepted once it adds up past the tolerance.
    if (vitrel::Vector3f::Dot(d, d) <= kArrowPathPointTolerance2) return;
  }
  m_path.push_back({x, y, z});
}

const void* CArrowBuilderBase::getMainVertices(int32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

const void* CArrowBuilderBase::getStripVertices(int32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

const uint16_t* CArrowBuilderBase::getMainIndexData(int32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

int32_t CArrowBuilderBase::getMainTriangleCount() const { return 0; }

const void* CArrowBuilderBase::getShadowVertices(int32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

const uint16_t* CArrowBuilderBase::getShadowIndexData(int32_t* size) const {
  if (size != nullptr) *size = 0;
  return nullptr;
}

int32_t CArrowBuilderBase::getShadowTriangleCount() const { return 0; }

float CArrowBuilderBase::getScale() const { return paramFloat(1); }

// With fewer than two points nothing is computed and the caller gets the cache as it stands.
void CArrowBuilderBase::getBoundRects(std::vector<ArrowBoundRect>* out, const float origin[2]) {
  if (pathCount() >= 2 && !m_boundsValid) {
    m_boundCache.clear();
    appendHeadBound(origin, &m_boundCache);
    appendRunBounds(origin, 0, pathCount() - 1, &m_boundCache);
    getBounds(origin, &m_boundCache);
    // An empty result is not marked valid, so the next call tries again.
    m_boundsValid = !m_boundCache.empty();
  }
  if (out != nullptr) *out = m_boundCache;
}

void CArrowBuilderBase::appendHeadBoundAt(const double origin[2], std::vector<ArrowBoundRect>* list) {
  const float o[2] = {static_cast<float>(origin[0]), static_cast<float>(origin[1])};
  appendHeadBound(o, list);
}

void CArrowBuilderBase::getBoundsAt(const double origin[2], std::vector<ArrowBoundRect>* list) {
  const float o[2] = {static_cast<float>(origin[0]), static_cast<float>(origin[1])};
  getBounds(o, list);
}

double CArrowBuilderBase::getOuterWidth() const { return 0.0; }

void CArrowBuilderBase::clearBuildState() {
  m_pointVertices.clear();
  m_headVertices.clear();
  m_tailVertices.clear();
  m_boundCache.clear();
  m_boundsValid = false;
}

void CArrowBuilderBase::appendHeadBound(const float origin[2], std::vector<ArrowBoundRect>* list) {
  // The rectangle starts inverted (minimum above maximum), so if getIndexBounds grows nothing it
  // fails isValid and is not added.
  ArrowBoundRect rect;
  getIndexBounds(m_headVertices, origin, &rect);
  if (rect.isValid() && list != nullptr) list->push_back(rect);
}

// Gathers the vertices of successive points and closes a rectangle at a turn or at the last point.
// On a straight path of points 0, 1, 2, step 1 only gathers and step 2 closes one rectangle over
// all three.
void CArrowBuilderBase::appendRunBounds(const float origin[2], int32_t first, int32_t last,
                                        std::vector<ArrowBoundRect>* list) {
  if (list == nullptr || first < 0 || last >= pathCount() || last <= first) return;
  // Unit directions are compared by dot product: below cos 5 degrees, about 0.996, means a sharper
  // turn.
  const float breakCos = cosf(static_cast<float>(kArrowRunBreakDegrees) * kBaseDegreesToRadians);
  auto recorded = [this](int32_t point, std::vector<int32_t>* into) {
    if (point >= 0 && static_cast<size_t>(point) < m_pointVertices.size()) {
      const std::vector<int32_t>& v = m_pointVertices[static_cast<size_t>(point)];
      into->insert(into->end(), v.begin(), v.end());
    }
  };
  m_runScratch.clear();
  recorded(first, &m_runScratch);
  vitrel::Vector3f previous{0, 0, 0};
  for (int32_t i = first + 1; i <= last; ++i) {
    recorded(i, &m_runScratch);
    vitrel::Vector3f d = m_path[static_cast<size_t>(i)] - m_path[static_cast<size_t>(i - 1)];
    // Height is dropped so that a slope alone does not count as a turn.
    d.z = 0.0f;
    vitrel::Vector3f::Normalize(d);
    const bool turned = i > first + 1 && vitrel::Vector3f::Dot(d, previous) < breakCos;
    previous = d;
    // The first step never closes a run: two points give no rectangle.
    if (i > first + 1 && (turned || i == last)) {
      ArrowBoundRect rect;
      getIndexBounds(m_runScratch, origin, &rect);
      if (rect.isValid()) list->push_back(rect);
      m_runScratch.clear();
    }
  }
}

void CArrowBuilderBase::getBounds(const float* /*origin*/, std::vector<ArrowBoundRect>* /*list*/) {}

// Leaves the rectangle untouched, so a builder that does not override this yields no head or run
// rectangles.
void CArrowBuilderBase::getIndexBounds(const std::vector<int32_t>& /*vertices*/, const float* /*origin*/,
                                       ArrowBoundRect* /*out*/) {}

void CArrowBuilderBase::setParam(int32_t key, float value) { storeFloat(key, value); }

void CArrowBuilderBase::setColorParam(int32_t key, uint32_t argb) {
  float rgba[4];
  ColorARGBToFloat4(argb, rgba);
  m_params[key].SetBytes(rgba, sizeof rgba, vitrel::kValueVec4f);
}

// An unset key reads as 0, so defaults must be stored beforehand.
float CArrowBuilderBase::paramFloat(int32_t key) const {
  auto it = m_params.find(key);
  return it == m_params.end() ? 0.0f : vitrel::Variants::GetFloatPayload(it->second);
}

const float* CArrowBuilderBase::paramColor(int32_t key) const {
  // Static, so a pointer obtained from it for an absent key would not refer to a dead local.
  static const vitrel::Value kNone;
  auto it = m_params.find(key);
  return vitrel::Variants::GetType22Payload(it == m_params.end() ? kNone : it->second);
}

void CArrowBuilderBase::storeFloat(int32_t key, float value) { m_params[key].SetFloat(value); }

void CArrowBuilderBase::recordPointVertex(int32_t point, int32_t vertex) {
  if (point < 0) return;
  // Grows on demand: recording point 4 first makes five lists, with 0 to 3 empty.
  if (m_pointVertices.size() <= static_cast<size_t>(point)) m_pointVertices.resize(static_cast<size_t>(point) + 1);
  m_pointVertices[static_cast<size_t>(point)].push_back(vertex);
}

}  // namespace veld
