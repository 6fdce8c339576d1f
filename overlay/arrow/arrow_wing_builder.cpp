/*
 * Turns the last segment of the path into the triangles and wall strip of a winged arrow head,
 * with its size, angles and colours read from keyed parameters. A build runs in a fixed order: the
 * head first, because it leaves the tip and the outline that the walls are then raised from. Two
 * sets of buffers come out of it, the built ones and the drawn copies. Opacity is always worked
 * out from the built set and written to the drawn one, so applying it repeatedly never compounds.
 * Style entries change parameters alone; the mesh follows at the next build.
 */
#include "overlay/arrow/arrow_wing_builder.h"

#include <math.h>

#include "overlay/arrow/arrow_style_record.h"

namespace veld {

namespace {

constexpr float kWingDegreesToRadians = 3.14159265358979f / 180.0f;

// (x, y) rotated by `angle` radians counter-clockwise.
vitrel::Vector3f WingRotate2D(const vitrel::Vector3f& d, float angle) {
  const float c = cosf(angle);
  const float s = sinf(angle);
  return {d.x * c - d.y * s, d.x * s + d.y * c, 0.0f};
}

}  // namespace

CWingArrowBuilder::CWingArrowBuilder() {
  // The defaults go in through storeFloat and so skip the doubling in setParam: the default notch
  // of 1.0 equals a headWidthRate of 0.5 given through the setter.
  storeFloat(kWingKeyScale, kWingDefaultScale);
  storeFloat(kWingKeyWidth, kWingDefaultWidth);
  storeFloat(kWingKeyNotch, kWingDefaultNotch);
  storeFloat(kWingKeyHeadAngle, kWingDefaultHeadAngle);
  storeFloat(kWingKeyHang, kWingDefaultHang);
  storeFloat(kWingKeyHeight, kWingDefaultHeight);
}

CWingArrowBuilder::~CWingArrowBuilder() = default;

void CWingArrowBuilder::setParam(int32_t key, float value) {
  // A headWidthRate of 0.75 is stored as 1.5, so code that reads these three keys back must not
  // double them again.
  if (key == kWingKeyNotch || key == kWingKeyHang || key == kWingKeyHeight) value *= kWingSetterDoubling;
  storeFloat(key, value);
}

void CWingArrowBuilder::clearBuildState() {
  CArrowBuilderBase::clearBuildState();
  m_surface.clear();
  m_walls.clear();
  m_drawnSurface.clear();
  m_drawnWalls.clear();
  m_outline.clear();
}

bool CWingArrowBuilder::build() {
  // This check comes before the clearing, so a refused build leaves the previous mesh in place. It
  // also guarantees the two points that buildHead reads without checking.
  if (pathCount() < 2) return false;
  clearBuildState();
  buildHead();
  buildWalls();
  // The copies start at full built alpha, so an item opacity has to be applied again after every
  // build.
  m_drawnSurface = m_surface;
  m_drawnWalls = m_walls;
  markBoundsStale();
  return true;
}

void CWingArrowBuilder::buildHead() {
  const vitrel::Vector3f& tip = m_path.back();
  const vitrel::Vector3f& before = m_path[m_path.size() - 2];
  vitrel::Vector3f d = before - tip;
  // Comparing squared lengths avoids a root and keeps Normalize away from a zero vector. Returning
  // here leaves the outline empty, which in turn gives no walls.
  if (vitrel::Vector3f::Dot(d, d) <= kWingSegmentTolerance * kWingSegmentTolerance) return;
  vitrel::Vector3f::Normalize(d);
  m_tip = tip;
  const float g = paramFloat(kWingKeyHang) + paramFloat(kWingKeyHeight);
  const float alpha = paramFloat(kWingKeyHeadAngle) * 0.5f * kWingDegreesToRadians;
  const float sinAlpha = sinf(alpha);
  // A head angle of 0 (or 360) has no wings; the ratio would divide by 0.
  if (fabsf(sinAlpha) <= 1e-6f) return;
  const float k = paramFloat(kWingKeyNotch);
  const float* color = paramColor(kWingKeySurfaceColor);
  const vitrel::Vector3f axis{d.x, d.y, 0.0f};

  auto wing = [&](float angle) {
    // The axis has lost its z, so on a sloping segment it is shorter than 1 and the rotated vector
    // must be normalised before it is stretched.
    vitrel::Vector3f w = WingRotate2D(axis, angle);
    vitrel::Vector3f::Normalize(w);
    // A length of 1 / sin(alpha) puts the wing end one unit from the axis whatever the angle. For
    // a head angle of 60, alpha is 30 degrees, the length is 2 and the end lies 1.732 behind the
    // tip.
    w *= 1.0f / sinAlpha;
    w.z = g;
    return w;
  };
  const vitrel::Vector3f top{0.0f, 0.0f, g};
  const vitrel::Vector3f w1 = wing(alpha);
  const vitrel::Vector3f w2 = wing(-alpha);
  const vitrel::Vector3f notch{axis.x * k, axis.y * k, g};
  const vitrel::Vector3f x1{notch.x + w1.x, notch.y + w1.y, g};
  const vitrel::Vector3f x2{notch.x + w2.x, notch.y + w2.y, g};
  const vitrel::Vector3f zero{0.0f, 0.0f, 0.0f};
  auto vertex = [&](const vitrel::Vector3f& offset) {
    return m_surface.add(MakeFineVertex(tip, offset, zero, color, 0.0f, kWingSurfaceV));
  };
  // Left wing: tip, W1, notch, X1.
  const int32_t t0 = vertex(top);
  const int32_t a1 = vertex(w1);
  const int32_t v1 = vertex(notch);
  const int32_t c1 = vertex(x1);
  // Both triangles of a wing have an area proportional to the notch distance, so a notch of 0
  // collapses the wings to lines.
  m_surface.triangle(t0, a1, v1);
  m_surface.triangle(v1, a1, c1);
  // Right wing: notch, X2, tip, W2 (mirrored, same winding seen from above).
  const int32_t v2 = vertex(notch);
  const int32_t c2 = vertex(x2);
  const int32_t t2 = vertex(top);
  const int32_t a2 = vertex(w2);
  m_surface.triangle(t2, v2, a2);
  m_surface.triangle(v2, c2, a2);

  // The walk goes round the head and repeats the tip at the end, so that the wall strip closes.
  m_outline = {top, w1, x1, notch, x2, w2, top};
}

void CWingArrowBuilder::buildWalls() {
  const float hang = paramFloat(kWingKeyHang);
  const float height = paramFloat(kWingKeyHeight);
  const float* color = paramColor(kWingKeyWallColor);
  const vitrel::Vector3f zero{0.0f, 0.0f, 0.0f};
  // Bottom and top alternate as a triangle strip needs: seven outline points give 14 vertices and
  // 12 triangles.
  for (const vitrel::Vector3f& o : m_outline) {
    m_walls.add(MakeFineVertex(m_tip, {o.x, o.y, hang}, zero, color, kWingWallBottomU, 0.0f));
    m_walls.add(MakeFineVertex(m_tip, {o.x, o.y, hang + height}, zero, color, kWingWallTopU, 0.0f));
  }
}

const void* CWingArrowBuilder::getMainVertices(int32_t* size) const {
  if (size != nullptr) *size = static_cast<int32_t>(m_drawnSurface.vertices.size() * sizeof(ArrowFineVertex));
  return m_drawnSurface.vertices.empty() ? nullptr : m_drawnSurface.vertices.data();
}

const void* CWingArrowBuilder::getStripVertices(int32_t* size) const {
  if (size != nullptr) *size = static_cast<int32_t>(m_drawnWalls.vertices.size() * sizeof(ArrowFineVertex));
  return m_drawnWalls.vertices.empty() ? nullptr : m_drawnWalls.vertices.data();
}

const uint16_t* CWingArrowBuilder::getMainIndexData(int32_t* size) const {
  // The indexes come from the built list because applyAlpha touches vertices alone; they fit the
  // drawn vertices, which keep the same order.
  if (size != nullptr) *size = static_cast<int32_t>(m_surface.indices.size() * sizeof(uint16_t));
  return m_surface.indices.empty() ? nullptr : m_surface.indices.data();
}

int32_t CWingArrowBuilder::getMainTriangleCount() const { return m_surface.triangleCount(); }

void CWingArrowBuilder::applyStyleEntry(const WingArrowStyleEntry* entry, float scale) {
  if (entry == nullptr) return;
  // Entries are compared by address, so values edited inside the same entry are not picked up
  // until forgetStyleEntry is called or the scale changes.
  if (entry == m_lastEntry && fabsf(scale - m_lastScale) <= 1e-8f) return;
  m_lastEntry = entry;
  m_lastScale = scale;
  setParam(kWingKeyScale, scale);
  setParam(kWingKeyWidth, entry->width);
  setParam(kWingKeyNotch, entry->headWidthRate);
  setParam(kWingKeyHeadAngle, entry->headAngle);
  setParam(kWingKeyHang, entry->hang);
  setParam(kWingKeyHeight, entry->height);
  setColorParam(kWingKeySurfaceColor, entry->surfaceColor);
  setColorParam(kWingKeyWallColor, entry->wallColor);
}

void CWingArrowBuilder::applyAlpha(float opacity) {
  auto apply = [opacity](const ArrowFineTriangleList& built, ArrowFineTriangleList* drawn) {
    // The whole vertices are copied when the counts differ; otherwise rewriting alpha is enough,
    // since build has already copied the rest.
    if (drawn->vertices.size() != built.vertices.size()) drawn->vertices = built.vertices;
    for (size_t i = 0; i < built.vertices.size(); ++i) {
      drawn->vertices[i].color[3] = built.vertices[i].color[3] * opacity;
    }
  };
  apply(m_surface, &m_drawnSurface);
  apply(m_walls, &m_drawnWalls);
}

WingArrowBuilderWrap::WingArrowBuilderWrap() : ArrowBuilderWrapOf(std::make_unique<CWingArrowBuilder>()) {}

WingArrowBuilderWrap::~WingArrowBuilderWrap() = default;

}  // namespace veld
