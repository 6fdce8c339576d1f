/*
 * Turns a path into the triangle lists of a thick arrow: a top surface with borders, side walls
 * and a shadow. The build() method shapes the head at the last path point, walks the path once
 * from each end to fill the body and its outline, then lays border strips along the outlines; the
 * strips also give the walls and the shadow's edge. A vertex keeps its path position apart from
 * its offsets, which count in half widths, so 1 is the plain edge of the body. Both outlines run
 * with the outside on their left, and the strip code relies on it. The getters show the result of
 * the last build.
 */
#include "overlay/arrow/arrow_3d_builder.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "overlay/arrow/arrow_path.h"
#include "overlay/arrow/arrow_style_record.h"

namespace veld {

namespace {

// The values' first element and their size in bytes in *size (when asked);
// null for none.
template <typename T>
const T* SizedData(const std::vector<T>& values, int32_t* size) {
  // The size counts bytes, not elements; an empty vector gives size 0 together with the null
  // pointer.
  if (size != nullptr) *size = static_cast<int32_t>(values.size() * sizeof(T));
  return values.empty() ? nullptr : values.data();
}

constexpr float kFinePi = 3.14159265358979f;
constexpr float kFineDegreesToRadians = kFinePi / 180.0f;
// Used as it is for lengths and cosines, and squared where a squared distance is compared.
constexpr float kFineTiny = 1e-8f;
// Steps of the body's rounded corners and of the strips' fillets.
constexpr float kFineBodyCornerStep = kFinePi / 16.0f;
constexpr float kFineStripArcStep = kFinePi / 8.0f;
constexpr float kFineStepRounding = 0.9f;

// Turns d by 90 degrees counter-clockwise, (1, 0) to (0, 1). The result is as long as the 2D part
// of d.
vitrel::Vector3f FineLeftNormal(const vitrel::Vector3f& d) { return {-d.y, d.x, 0.0f}; }

// The unit 2D direction from a to b and the 2D length; a zero direction for
// coincident points.
vitrel::Vector3f FineDirection2D(const vitrel::Vector3f& a, const vitrel::Vector3f& b, float* length) {
  vitrel::Vector3f d{b.x - a.x, b.y - a.y, 0.0f};
  const float l = sqrtf(d.x * d.x + d.y * d.y);
  if (length != nullptr) *length = l;
  if (l > 0.0f) d *= 1.0f / l;
  return d;
}

// Positive when b points to the left of a, which is how the code below tells a left turn from a
// right one.
float FineCross2D(const vitrel::Vector3f& a, const vitrel::Vector3f& b) { return a.x * b.y - a.y * b.x; }

float FineDot2D(const vitrel::Vector3f& a, const vitrel::Vector3f& b) { return a.x * b.x + a.y * b.y; }

vitrel::Vector3f FineRotate2D(const vitrel::Vector3f& v, float angle) {
  const float c = cosf(angle);
  const float s = sinf(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, 0.0f};
}

// A vector no longer than kFineTiny comes back unscaled, so the sum of two opposite normals stays
// near zero instead of becoming infinite or NaN.
vitrel::Vector3f FineNormalised2D(vitrel::Vector3f v) {
  v.z = 0.0f;
  const float l = sqrtf(v.x * v.x + v.y * v.y);
  if (l > kFineTiny) v *= 1.0f / l;
  return v;
}

// A NaN fails both comparisons and comes back unchanged, which is why setParam replaces it before
// clamping.
float FineClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Compares coordinates by their bits, so only exactly equal positions match; there is no
// tolerance.
struct FinePositionKey {
  uint32_t x, y, z;
  bool operator==(const FinePositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct FinePositionKeyHash {
  size_t operator()(const FinePositionKey& k) const {
    return (static_cast<size_t>(k.x) * 73856093u) ^ (static_cast<size_t>(k.y) * 19349663u) ^
           (static_cast<size_t>(k.z) * 83492791u);
  }
};
FinePositionKey FineKeyOf(const float p[3]) {
  // +0.0 and -0.0 compare equal; give them one key.
  float q[3] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f};
  FinePositionKey k;
  memcpy(&k.x, &q[0], 4);
  memcpy(&k.y, &q[1], 4);
  memcpy(&k.z, &q[2], 4);
  return k;
}

}  // namespace

// The defaults go straight to storeFloat, past the scaling and clamping of setParam, so these
// constants are in the stored form and not in the form a caller would pass.
CArrow3DBuilder::CArrow3DBuilder() {
  storeFloat(k3DKeyScale, k3DDefaultScale);
  storeFloat(k3DKeyWidth, k3DDefaultWidth);
  storeFloat(k3DKeyHeadWidthRate, k3DDefaultHeadWidthRate);
  storeFloat(k3DKeyHeadAngle, k3DDefaultHeadAngle);
  storeFloat(k3DKeyHang, k3DDefaultHang);
  storeFloat(k3DKeyHeight, k3DDefaultHeight);
  storeFloat(k3DKeyBorderRatio1, k3DDefaultBorderRatio1);
  storeFloat(k3DKeyBorderRatio2, k3DDefaultBorderRatio2);
  storeFloat(k3DKeyShadowBorderRatio, k3DDefaultShadowBorderRatio);
  storeFloat(k3DKeyShadowOffsetRate, k3DDefaultShadowOffsetRate);
  storeFloat(k3DKeyShadowAngle, k3DDefaultShadowAngle);
  storeFloat(k3DKeyUnnamed, k3DDefaultUnnamed);
  storeFloat(k3DKeyHeadFillet, k3DDefaultHeadFillet);
  storeFloat(k3DKeyBodyInnerFillet, k3DDefaultBodyInnerFillet);
  storeFloat(k3DKeyBodyOuterFillet, k3DDefaultBodyOuterFillet);
}

CArrow3DBuilder::~CArrow3DBuilder() = default;

// Callers pass plain values; hang, height and the border ratios are stored multiplied by
// k3DSetterDoubling. A ratio of 1.7 is first clamped to 1 and a NaN becomes 0, so a stored ratio
// lies between 0 and k3DSetterDoubling. Reading a stored value and setting it again would scale it
// twice.
void CArrow3DBuilder::setParam(int32_t key, float value) {
  switch (key) {
    case k3DKeyHang:
    case k3DKeyHeight:
      value *= k3DSetterDoubling;
      break;
    case k3DKeyBorderRatio1:
    case k3DKeyBorderRatio2:
    case k3DKeyShadowBorderRatio:
      value = FineClamp(isnan(value) ? 0.0f : value, 0.0f, 1.0f) * k3DSetterDoubling;
      break;
    // A fillet never falls below k3DMinFillet; a NaN gets that minimum too.
    case k3DKeyHeadFillet:
    case k3DKeyBodyInnerFillet:
    case k3DKeyBodyOuterFillet:
      value = FineClamp(isnan(value) ? k3DMinFillet : value, k3DMinFillet, 1.0f);
      break;
    default:
      break;
  }
  storeFloat(key, value);
}

// Each value goes through setParam, so the entry holds unscaled numbers and applying it twice
// gives the same result as once. A null entry leaves the parameters as they were. The geometry
// already built does not change until the next build().
void CArrow3DBuilder::applyStyleEntry(const Arrow3DStyleEntry* entry, float scale) {
  if (entry == nullptr) return;
  setParam(k3DKeyScale, scale);
  setParam(k3DKeyWidth, entry->width);
  setParam(k3DKeyHeadWidthRate, entry->headWidthRate);
  setParam(k3DKeyHeadAngle, entry->headAngle);
  setParam(k3DKeyHang, entry->hang);
  setParam(k3DKeyHeight, entry->height);
  setParam(k3DKeyBorderRatio1, entry->purfleWidthRatio1);
  setParam(k3DKeyBorderRatio2, entry->purfleWidthRatio2);
  setParam(k3DKeyShadowBorderRatio, entry->shadowPurfleWidthRatio);
  setColorParam(k3DKeySurfaceColor, entry->surfaceColor);
  setColorParam(k3DKeyBorderColor1, entry->purfleColor1);
  setColorParam(k3DKeyBorderColor2, entry->purfleColor2);
  setColorParam(k3DKeyWallColor, entry->wallColor);
  setColorParam(k3DKeyShadowColor, entry->shadowColor);
  setParam(k3DKeyShadowAngle, entry->shadowAngle);
  setParam(k3DKeyShadowOffsetRate, entry->shadowOffsetRate);
  setParam(k3DKeyHeadFillet, entry->headFittleScale);
  setParam(k3DKeyBodyInnerFillet, entry->bodyInnerFittleScale);
  setParam(k3DKeyBodyOuterFillet, entry->bodyOuterFittleScale);
}

void CArrow3DBuilder::clearBuildState() {
  CArrowBuilderBase::clearBuildState();
  m_top.clear();
  m_walls.clear();
  m_shadow.clear();
  m_headBody.clear();
  m_borders.clear();
  m_cap.clear();
  m_wallIndices.clear();
  m_headOutline.clear();
  m_bodyOutline.clear();
  m_runs.clear();
  m_runPairs = 0;
  m_runStart = 0;
  // -1 means there is no earlier pair to join, so the next one starts a new strip.
  m_lastCentre = m_lastSide = -1;
}

// With fewer than two points it returns before clearing, so an earlier result stays; a failure
// further on leaves the builder empty. The order of the steps matters, since each one reads lists
// that the ones before it filled.
bool CArrow3DBuilder::build() {
  if (pathCount() < 2) return false;
  clearBuildState();
  if (!buildHead()) {
    clearBuildState();
    return false;
  }
  // Each pass covers the half of the body on its left. The backward one must come first: it opens
  // the run that the forward one continues, so the outline goes from the head back to the start,
  // across the start edge and up the other side.
  buildBodyPass(true);
  buildBodyPass(false);
  // Closes the run still open after both passes. A single pair spans no edge, so it is dropped.
  if (m_runPairs > 1) m_runs.push_back({m_runStart, m_runPairs});
  m_runPairs = 0;
  // Must run while m_top is still empty, because it copies m_top as the bare border strips. The
  // surface is appended only afterwards.
  buildBorders();
  m_top.append(m_headBody);
  reorderTop();
  // Comes after reorderTop, so the cap's triangles stay at the end of the index list.
  buildStartCap();
  m_top.append(m_cap);
  buildWallIndices();
  // Lays the surface flat at height 0 in the shadow colour, behind the shadow's border triangles
  // that buildBorders already added.
  AppendRecoloured(m_headBody, &m_shadow, paramColor(k3DKeyShadowColor), 0.0f, true, 0.0f, k3DSurfaceV);
  // Indices are 16 bits wide, so a list with too many vertices cannot be addressed. The check
  // comes after the build and discards the whole result.
  if (!withinLimits()) {
    clearBuildState();
    return false;
  }
  markBoundsStale();
  return true;
}

bool CArrow3DBuilder::withinLimits() const {
  return m_top.vertices.size() <= kArrowBuilderMaxVertices && m_walls.vertices.size() <= kArrowBuilderMaxVertices &&
         m_shadow.vertices.size() <= kArrowBuilderMaxVertices;
}

// Builds the head from the last segment's direction, with all its vertices at the last path point
// and its shape held in the offsets. It fails when the last two points coincide, as there is then
// no direction.
bool CArrow3DBuilder::buildHead() {
  const vitrel::Vector3f& t = m_path.back();
  const vitrel::Vector3f& q = m_path[m_path.size() - 2];
  vitrel::Vector3f full = t - q;
  if (vitrel::Vector3f::Dot(full, full) <= kFineTiny * kFineTiny) return false;
  vitrel::Vector3f::Normalize(full);
  // The vector was made unit length in 3D, so on a sloping last segment its flat part is shorter
  // than 1 and the head shrinks with it.
  const vitrel::Vector3f d{full.x, full.y, 0.0f};
  const vitrel::Vector3f n = FineLeftNormal(d);
  const float z0 = paramFloat(k3DKeyHang) + paramFloat(k3DKeyHeight);
  const float w = paramFloat(k3DKeyHeadWidthRate);
  // Half the tip angle is taken from 90 degrees to get the slope of the head's sides. A head angle
  // of 90 gives 45 degrees, so unless the clamp steps in, a head with w = 2 reaches 2 half widths
  // past the last point.
  const float tipAngle =
      FineClamp(90.0f - paramFloat(k3DKeyHeadAngle) * 0.5f, k3DHeadAngleMin, k3DHeadAngleMax) * kFineDegreesToRadians;
  const float reach = w * tanf(tipAngle);
  const int32_t last = pathCount() - 1;
  // From neck to wing, tip, other wing and neck, in an order that keeps the outside on the left.
  // The two neck points lie on the base line between the wings, so the surface triangle needs only
  // the middle three.
  const vitrel::Vector3f offsets[5] = {{n.x, n.y, z0},
                                       {n.x * w, n.y * w, z0},
                                       {d.x * reach, d.y * reach, z0},
                                       {-n.x * w, -n.y * w, z0},
                                       {-n.x, -n.y, z0}};
  for (const vitrel::Vector3f& o : offsets) m_headOutline.push_back({t, o, last});
  const float* color = paramColor(k3DKeySurfaceColor);
  const vitrel::Vector3f zero{0.0f, 0.0f, 0.0f};
  const int32_t a = m_headBody.add(MakeFineVertex(t, offsets[1], zero, color, 0.0f, k3DSurfaceV));
  const int32_t b = m_headBody.add(MakeFineVertex(t, offsets[2], zero, color, 0.0f, k3DSurfaceV));
  const int32_t c = m_headBody.add(MakeFineVertex(t, offsets[3], zero, color, 0.0f, k3DSurfaceV));
  m_headBody.triangle(a, b, c);
  return true;
}

// Adds a vertex on the path and one at its side, and with join set fills the quad back to the
// previous pair. The normal may be longer than 1, as at a mitred corner. The side vertex also goes
// into m_bodyOutline, so m_runPairs must grow with it.
void CArrow3DBuilder::addBodyPair(int32_t point, const vitrel::Vector3f& normal, bool join) {
  const float z0 = paramFloat(k3DKeyHang) + paramFloat(k3DKeyHeight);
  const float* color = paramColor(k3DKeySurfaceColor);
  const vitrel::Vector3f& p = m_path[static_cast<size_t>(point)];
  const vitrel::Vector3f zero{0.0f, 0.0f, 0.0f};
  const vitrel::Vector3f side{normal.x, normal.y, z0};
  const int32_t c = m_headBody.add(MakeFineVertex(p, {0.0f, 0.0f, z0}, zero, color, 0.0f, k3DSurfaceV));
  const int32_t s = m_headBody.add(MakeFineVertex(p, side, zero, color, 0.0f, k3DSurfaceV));
  if (join && m_lastCentre >= 0) {
    m_headBody.triangle(m_lastCentre, m_lastSide, c);
    m_headBody.triangle(c, m_lastSide, s);
  }
  m_lastCentre = c;
  m_lastSide = s;
  m_bodyOutline.push_back({p, side, point});
  ++m_runPairs;
}

// Rounds the outer side of a bend with a fan about the path vertex. The caller must just have
// added the pair for nIn, as the fan starts from m_lastCentre and m_lastSide; it ends on nOut,
// where the next quad continues.
void CArrow3DBuilder::addBodyCorner(int32_t point, const vitrel::Vector3f& nIn, const vitrel::Vector3f& nOut,
                                    float theta, bool /*clockwise*/) {
  const float z0 = paramFloat(k3DKeyHang) + paramFloat(k3DKeyHeight);
  const float* color = paramColor(k3DKeySurfaceColor);
  const vitrel::Vector3f& p = m_path[static_cast<size_t>(point)];
  const int32_t steps = std::max(1, static_cast<int32_t>(theta / kFineBodyCornerStep + kFineStepRounding));
  const float phi = theta / static_cast<float>(steps);
  const float sign = FineCross2D(nIn, nOut) >= 0.0f ? 1.0f : -1.0f;
  // Turns sharper than 90 degrees ignore the fillet and use a full circle about the path point.
  const float r = theta > kFinePi * 0.5f ? 1.0f : paramFloat(k3DKeyBodyOuterFillet);
  const float cosHalf = cosf(theta * 0.5f);
  // Places a circle of radius r so that it touches both offset edges. With normals (1, 0) and (0,
  // 1) and r = 0.5 the centre is (0.5, 0.5), and the arc runs from (1, 0.5) to (0.5, 1).
  const vitrel::Vector3f centre =
      FineNormalised2D(nIn + nOut) * ((1.0f - r) / (cosHalf > kFineTiny ? cosHalf : kFineTiny));
  auto fan = [&](const vitrel::Vector3f& o) {
    const vitrel::Vector3f side{o.x, o.y, z0};
    const int32_t s = m_headBody.add(MakeFineVertex(p, side, {0.0f, 0.0f, 0.0f}, color, 0.0f, k3DSurfaceV));
    m_headBody.triangle(m_lastCentre, m_lastSide, s);
    m_lastSide = s;
    m_bodyOutline.push_back({p, side, point});
    ++m_runPairs;
  };
  // Below full radius the arc starts and ends short of the normals, so both touching points are
  // added. At r = 1 they would only repeat nIn and nOut.
  if (r < 1.0f) fan(centre + nIn * r);
  for (int32_t j = 1; j < steps; ++j) fan(centre + FineRotate2D(nIn, sign * phi * static_cast<float>(j)) * r);
  if (r < 1.0f) fan(centre + nOut * r);
  fan(nOut);
}

// Walks the path from one end and builds the half of the body on its left, seen in the walking
// direction.
void CArrow3DBuilder::buildBodyPass(bool backward) {
  const int32_t n = pathCount();
  auto at = [&](int32_t i) { return backward ? n - 1 - i : i; };
  const vitrel::Vector3f& s = m_path[static_cast<size_t>(at(0))];
  const vitrel::Vector3f& next = m_path[static_cast<size_t>(at(1))];
  const vitrel::Vector3f gap = next - s;
  if (vitrel::Vector3f::Dot(gap, gap) <= kFineTiny * kFineTiny) return;
  // Half the width in path units, needed to compare a mitre, counted in half widths, with segment
  // lengths.
  const float h = paramFloat(k3DKeyScale) * paramFloat(k3DKeyWidth) * 0.5f;
  float lengthIn = 0.0f;
  vitrel::Vector3f dIn = FineDirection2D(s, next, &lengthIn);
  // Only the backward pass resets the run; the forward pass adds to it.
  if (backward) {
    m_runStart = m_bodyOutline.size();
    m_runPairs = 0;
  }
  m_lastCentre = m_lastSide = -1;
  addBodyPair(at(0), FineLeftNormal(dIn), false);
  for (int32_t i = 1; i < n; ++i) {
    const int32_t v = at(i);
    const vitrel::Vector3f nIn = FineLeftNormal(dIn);
    if (i == n - 1) {
      addBodyPair(v, nIn, true);
      break;
    }
    float lengthOut = 0.0f;
    const vitrel::Vector3f dOut =
        FineDirection2D(m_path[static_cast<size_t>(v)], m_path[static_cast<size_t>(at(i + 1))], &lengthOut);
    if (lengthOut <= 0.0f) continue;  // a repeated point: the incoming direction holds
    const vitrel::Vector3f nOut = FineLeftNormal(dOut);
    const float theta = ClampedArcCos(FineDot2D(dIn, dOut));
    // On a left turn the side being built lies inside the bend, so its edges cross and need a
    // mitre; otherwise it lies outside and leaves a gap to fill.
    if (FineCross2D(dIn, dOut) > 0.0f) {
      const float cosHalf = cosf(theta * 0.5f);
      const float sinHalf = sinf(theta * 0.5f);
      const float mitre = h / (cosHalf > kFineTiny ? cosHalf : kFineTiny);
      // The inner corner sits h * tan(theta / 2) back along both segments, and this asks whether
      // both are long enough. At 90 degrees with h = 4, each must be at least 4 long.
      const bool fits = sinHalf <= kFineTiny || (mitre <= lengthIn / sinHalf && mitre <= lengthOut / sinHalf);
      if (theta <= k3DMaxMitreRadians && fits) {
        addBodyPair(v, FineNormalised2D(nIn + nOut) * (1.0f / cosHalf), true);
      } else {
        // Without room for a mitre, both square ends are added at the same point. The surface
        // stays joined, but the outline run is cut between them so that no border crosses the
        // inside of the bend.
        addBodyPair(v, nIn, true);
        if (m_runPairs > 1) m_runs.push_back({m_runStart, m_runPairs});
        m_runStart = m_bodyOutline.size();
        m_runPairs = 0;
        addBodyPair(v, nOut, true);
      }
    } else {
      // The pair for nIn closes the incoming quad and gives addBodyCorner its starting vertices.
      // Bends up to k3DBodyCornerMinRadians get no fan.
      addBodyPair(v, nIn, true);
      if (theta > k3DBodyCornerMinRadians) addBodyCorner(v, nIn, nOut, theta, true);
    }
    dIn = dOut;
    lengthIn = lengthOut;
  }
}

// Adds one step of a border strip: an inner vertex on the outline and an outer one pushed out
// along outer, counted in border widths and turned into half widths by s.b. If the strip has
// walls, it also adds a bottom and a top wall vertex; their triangles come later from
// buildWallIndices.
void CArrow3DBuilder::stripPair(StripState& s, const OutlinePoint& p, const vitrel::Vector3f& outer,
                                bool overwriteWall) {
  const vitrel::Vector3f zero{0.0f, 0.0f, 0.0f};
  const vitrel::Vector3f out2{outer.x * s.b, outer.y * s.b, 0.0f};
  const int32_t inner = s.out->add(MakeFineVertex(p.position, p.offset, zero, s.color, 0.0f, k3DSurfaceV));
  const int32_t outerIndex = s.out->add(MakeFineVertex(p.position, p.offset, out2, s.color, 1.0f, k3DSurfaceV));
  if (s.lastInner >= 0) {
    s.out->triangle(s.lastInner, s.lastOuter, inner);
    s.out->triangle(inner, s.lastOuter, outerIndex);
  }
  s.lastInner = inner;
  s.lastOuter = outerIndex;
  // The recorded number is a position in s.out, so it outlives reorderTop, which moves indices and
  // leaves vertices in place.
  if (s.record == Record::kPoints) recordPointVertex(p.point, outerIndex);
  if (s.record == Record::kHead) recordHeadVertex(outerIndex);
  if (!s.wall) return;
  const float hang = paramFloat(k3DKeyHang);
  const float height = paramFloat(k3DKeyHeight);
  const float f = height / k3DBorderWidthDivisor * k3DWallFlare;
  const float* color = paramColor(k3DKeyWallColor);
  const vitrel::Vector3f wall2{out2.x * k3DWallOuterScale, out2.y * k3DWallOuterScale, 0.0f};
  const ArrowFineVertex bottom =
      MakeFineVertex(p.position, {p.offset.x, p.offset.y, hang - f * k3DWallFlareStep}, wall2, color, 0.0f, 0.0f);
  const ArrowFineVertex top = MakeFineVertex(p.position, {p.offset.x, p.offset.y, hang + height + f * k3DWallFlareStep},
                                             wall2, color, 1.0f, 0.0f);
  // The first point of some arcs replaces the corner pair added just before it, so the wall
  // follows the curve and not the sharp corner.
  if (overwriteWall) {
    if (m_walls.vertices.size() >= 2) {
      m_walls.vertices[m_walls.vertices.size() - 2] = bottom;
      m_walls.vertices.back() = top;
    }
    return;
  }
  m_walls.add(bottom);
  m_walls.add(top);
}

// Rounds the outer edge of a strip at a corner, with the radius counted in border widths. A 90
// degree turn takes 4 steps and so 5 pairs.
void CArrow3DBuilder::stripArc(StripState& s, const OutlinePoint& p, const vitrel::Vector3f& nIn,
                               const vitrel::Vector3f& nOut, float theta, float radius, bool inner) {
  const int32_t steps = std::max(1, static_cast<int32_t>(theta / kFineStripArcStep + kFineStepRounding));
  const float phi = theta / static_cast<float>(steps);
  const float sign = FineCross2D(nIn, nOut) >= 0.0f ? 1.0f : -1.0f;
  const float cosHalf = cosf(theta * 0.5f);
  const float scale = 1.0f / (cosHalf > kFineTiny ? cosHalf : kFineTiny);
  const vitrel::Vector3f bisector = FineNormalised2D(nIn + nOut);
  if (inner) {
    // At an inward corner the circle lies beyond the edges and curves the other way. With normals
    // (0, 1) and (-1, 0) and radius 1 the centre is (-2, 2), so the sharp corner (-1, 1) becomes
    // an arc from (-2, 1) to (-1, 2).
    const vitrel::Vector3f c = bisector * ((1.0f + radius) * scale);
    for (int32_t j = 0; j <= steps; ++j) {
      const vitrel::Vector3f n = FineRotate2D(nIn, sign * phi * static_cast<float>(j));
      stripPair(s, p, c - n * radius, j == 0);
    }
    return;
  }
  const vitrel::Vector3f c = bisector * ((1.0f - radius) * scale);
  for (int32_t j = 0; j <= steps; ++j) {
    const vitrel::Vector3f n = FineRotate2D(nIn, sign * phi * static_cast<float>(j));
    stripPair(s, p, c + n * radius, j == 0 && radius > 1.0f);
  }
  if (radius <= 1.0f) stripPair(s, p, nOut, false);
}

// Lays a border strip along a run of outline points. It first drops points that repeat the one
// before, since a zero-length step has no direction; fewer than two left give no strip.
void CArrow3DBuilder::stripRun(const OutlinePoint* points, size_t count, const float color[4], float b, bool head,
                               bool wall, Record record, ArrowFineTriangleList* out) {
  if (points == nullptr || count < 2) return;
  std::vector<const OutlinePoint*> kept;
  kept.reserve(count);
  // The offset is part of the comparison, so points sharing a path position, like the five of the
  // head, still count as different.
  auto outlineOf = [](const OutlinePoint& p) { return p.position + vitrel::Vector3f{p.offset.x, p.offset.y, 0.0f}; };
  for (size_t i = 0; i < count; ++i) {
    if (!kept.empty()) {
      const vitrel::Vector3f a = outlineOf(*kept.back());
      const vitrel::Vector3f c = outlineOf(points[i]);
      const float dx = c.x - a.x;
      const float dy = c.y - a.y;
      if (dx * dx + dy * dy <= kFineTiny * kFineTiny) continue;
    }
    kept.push_back(&points[i]);
  }
  const size_t n = kept.size();
  if (n < 2) return;
  StripState s;
  s.color = color;
  s.b = b;
  s.wall = wall;
  s.record = record;
  s.out = out;
  const float h = paramFloat(k3DKeyScale) * paramFloat(k3DKeyWidth) * 0.5f;
  std::vector<vitrel::Vector3f> dirs(n - 1);
  std::vector<float> lengths(n - 1);
  for (size_t i = 0; i + 1 < n; ++i)
    dirs[i] = FineDirection2D(outlineOf(*kept[i]), outlineOf(*kept[i + 1]), &lengths[i]);
  const vitrel::Vector3f closing = outlineOf(*kept[n - 1]) - outlineOf(*kept[0]);
  // When the run ends where it began, its last point becomes a corner between the last and first
  // segments instead of a square end.
  const bool closed = vitrel::Vector3f::Dot(closing, closing) <= kFineTiny;
  // Stands in for b where segment lengths are divided by it, so a border of no width does not
  // divide by zero.
  const float bSafe = b > kFineTiny ? b : kFineTiny;

  auto joint = [&](const OutlinePoint& v, const vitrel::Vector3f& dIn, const vitrel::Vector3f& dOut, float l1,
                   float l2) {
    const vitrel::Vector3f nIn = FineLeftNormal(dIn);
    const vitrel::Vector3f nOut = FineLeftNormal(dOut);
    const float dot = FineDot2D(dIn, dOut);
    const float theta = ClampedArcCos(dot);
    const float pIn[2] = {dIn.x, dIn.y};
    const float pOut[2] = {dOut.x, dOut.y};
    const float f = ArrowJoinFactor(pIn, pOut, k3DJoinFactorLimit, nullptr);
    const bool straight = dot > k3DStraightCosine;
    const bool reversal = dot < k3DReversalCosine;
    // When the line turns back on itself the two normals nearly cancel and give no usable
    // bisector, so both ends are left square without an arc.
    if (reversal) {
      stripPair(s, v, nIn, false);
      stripPair(s, v, nOut, false);
      return;
    }
    // With the outside on the left, a left turn is an inward corner: the border edges meet before
    // the outline point. The pull-back is limited to the length of the incoming segment.
    if (FineCross2D(dIn, dOut) > 0.0f) {
      stripPair(s, v, nIn - dIn * std::min(l1 / bSafe, f), false);
      const float sinHalf = sinf(theta * 0.5f);
      const float cosHalf = cosf(theta * 0.5f);
      if (!straight && sinHalf > kFineTiny && cosHalf > kFineTiny) {
        // The arc is added only if both segments are longer than the border's set-back, h * b *
        // tan(theta / 2). With h = 10, b = 0.2 and a right angle, that is 2 path units.
        const float need = h * b / cosHalf;
        if (need < l1 / sinHalf && need < l2 / sinHalf) {
          stripArc(s, v, nIn, nOut, theta, head ? k3DHeadInnerFillet : paramFloat(k3DKeyBodyInnerFillet), true);
        }
      }
      const float half1 = l1 * 0.5f / bSafe;
      const float half2 = l2 * 0.5f / bSafe;
      if (f > half1 || f > half2) stripPair(s, v, nOut + dOut * std::min(f, half2), false);
      return;
    }
    if (straight) {
      stripPair(s, v, nIn + dIn * f, false);
      return;
    }
    stripPair(s, v, nIn, false);
    stripArc(s, v, nIn, nOut, theta, head ? paramFloat(k3DKeyHeadFillet) : paramFloat(k3DKeyBodyOuterFillet), false);
  };

  stripPair(s, *kept[0], FineLeftNormal(dirs[0]), false);
  for (size_t i = 1; i + 1 < n; ++i) joint(*kept[i], dirs[i - 1], dirs[i], lengths[i - 1], lengths[i]);
  if (closed && n > 2) {
    joint(*kept[n - 1], dirs[n - 2], dirs[0], lengths[n - 2], lengths[0]);
  } else {
    stripPair(s, *kept[n - 1], FineLeftNormal(dirs[n - 2]), false);
  }
}

// Appends a copy of from and changes only the vertices just added. An offset2Scale of 0 folds a
// border back onto its outline.
void CArrow3DBuilder::AppendRecoloured(const ArrowFineTriangleList& from, ArrowFineTriangleList* to,
                                       const float color[4], float offsetZ, bool setZ, float offset2Scale, float v) {
  const size_t first = to->vertices.size();
  to->append(from);
  for (size_t i = first; i < to->vertices.size(); ++i) {
    ArrowFineVertex& x = to->vertices[i];
    for (int c = 0; c < 4; ++c) x.color[c] = color[c];
    if (setZ) x.offset1[2] = offsetZ;
    for (int c = 0; c < 3; ++c) x.offset2[c] *= offset2Scale;
    x.v = v;
  }
}

// Lays copies of the full-width strip over it, colour 1 first and the surface colour last, so that
// later triangles cover earlier ones. The factor cancels the strip's own c /
// k3DBorderWidthDivisor, which leaves offsets of twice the ring's width. With both ratios 0
// nothing is added, as the strip already has the surface colour.
void CArrow3DBuilder::appendInnerBorders(const ArrowFineTriangleList& from, ArrowFineTriangleList* to, float z0,
                                         const BorderRings& rings) {
  const float r1 = rings.r1;
  const float r2 = rings.r2;
  const float c = rings.width;
  if (r1 > 0.0f && r2 > 0.0f) {
    AppendRecoloured(from, to, paramColor(k3DKeyBorderColor1), z0, true,
                     (r1 + k3DSurfaceEdgeWidth) / c * k3DBorderWidthDivisor * 2.0f, k3DInnerBorderV);
  }
  if (r2 > 0.0f || r1 > 0.0f) {
    AppendRecoloured(from, to, paramColor(k3DKeySurfaceColor), z0, true,
                     k3DSurfaceEdgeWidth / c * k3DBorderWidthDivisor * 2.0f, k3DInnerBorderV);
  }
}

// Ring 2 lies outside ring 1, so the widest strip takes the colour of the outermost ring that has
// a width. With r1 = 0 and r2 = 0.4 that is colour 2, and the width is 0.4 plus the surface edge.
CArrow3DBuilder::BorderRings CArrow3DBuilder::borderRings() const {
  BorderRings rings;
  rings.r1 = paramFloat(k3DKeyBorderRatio1);
  rings.r2 = paramFloat(k3DKeyBorderRatio2);
  rings.outerColor = rings.r2 > 0.0f   ? paramColor(k3DKeyBorderColor2)
                     : rings.r1 > 0.0f ? paramColor(k3DKeyBorderColor1)
                                       : paramColor(k3DKeySurfaceColor);
  rings.width = rings.r1 + k3DSurfaceEdgeWidth + rings.r2;
  return rings;
}

void CArrow3DBuilder::buildBorders() {
  const BorderRings rings = borderRings();
  const float* color = rings.outerColor;
  const float c = rings.width;
  const float b = c / k3DBorderWidthDivisor;
  // Kept in m_borderFactor because buildStartCap and getOuterWidth use the same factor later.
  m_borderFactor = b;
  for (const Run& run : m_runs) {
    if (run.start + run.count > m_bodyOutline.size()) continue;
    stripRun(&m_bodyOutline[run.start], run.count, color, b, false, true, Record::kPoints, &m_top);
  }
  stripRun(m_headOutline.data(), m_headOutline.size(), color, b, true, true, Record::kHead, &m_top);
  // Copied before the inner rings go in, so the shadow and each ring are scaled from the plain
  // strips and not from one another.
  m_borders = m_top;
  const float z0 = paramFloat(k3DKeyHang) + paramFloat(k3DKeyHeight);
  const float shadowRatio = paramFloat(k3DKeyShadowBorderRatio);
  // Dividing by c removes the ring width from the strip, so the shadow's border depends only on
  // its own ratio.
  if (shadowRatio > 0.0f) {
    AppendRecoloured(m_borders, &m_shadow, paramColor(k3DKeyShadowColor), 0.0f, true, shadowRatio / c, k3DSurfaceV);
  }
  appendInnerBorders(m_borders, &m_top, z0, rings);
}

void CArrow3DBuilder::reorderTop() {
  // Each triangle goes with the first path point (in path order) one of its
  // vertices sits at; a stable sort keeps the build order within a point.
  std::unordered_map<FinePositionKey, int32_t, FinePositionKeyHash> firstIndex;
  firstIndex.reserve(m_path.size() * 2);
  for (size_t i = 0; i < m_path.size(); ++i) {
    const float p[3] = {m_path[i].x, m_path[i].y, m_path[i].z};
    // emplace keeps the entry already there, so a position the path visits twice counts as its
    // first visit.
    firstIndex.emplace(FineKeyOf(p), static_cast<int32_t>(i));
  }
  const size_t triangles = m_top.indices.size() / 3;
  m_reorderKeys.clear();
  m_reorderKeys.reserve(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    int32_t best = -1;
    for (size_t k = 0; k < 3; ++k) {
      const uint16_t index = m_top.indices[t * 3 + k];
      if (index >= m_top.vertices.size()) continue;
      auto it = firstIndex.find(FineKeyOf(m_top.vertices[index].position));
      if (it != firstIndex.end() && (best < 0 || it->second < best)) best = it->second;
    }
    // A triangle with no vertex at a path point gets no key and drops out of the list.
    if (best >= 0) m_reorderKeys.push_back({best, static_cast<int32_t>(t)});
  }
  std::stable_sort(
      m_reorderKeys.begin(), m_reorderKeys.end(),
      [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) { return a.first < b.first; });
  m_reorderScratch.clear();
  m_reorderScratch.reserve(m_reorderKeys.size() * 3);
  for (const auto& key : m_reorderKeys) {
    const size_t t = static_cast<size_t>(key.second);
    m_reorderScratch.insert(m_reorderScratch.end(), m_top.indices.begin() + static_cast<std::ptrdiff_t>(t * 3),
                            m_top.indices.begin() + static_cast<std::ptrdiff_t>(t * 3 + 3));
  }
  m_top.indices.swap(m_reorderScratch);
}

// Works at the last path point, since the outline starts there with the backward pass. It draws
// the head's border again, plus two short strips along the body's sides, over the reordered
// triangles where head and body meet. It adds no walls and records no vertices, as buildBorders
// has done both.
void CArrow3DBuilder::buildStartCap() {
  const BorderRings rings = borderRings();
  const float* color = rings.outerColor;
  const float b = m_borderFactor;
  stripRun(m_headOutline.data(), m_headOutline.size(), color, b, true, false, Record::kNone, &m_cap);
  if (m_bodyOutline.size() >= 2) {
    const vitrel::Vector3f a = m_bodyOutline[0].position;
    vitrel::Vector3f toward = m_bodyOutline[1].position - a;
    vitrel::Vector3f::Normalize(toward);
    const float l = rings.width * paramFloat(k3DKeyScale) * paramFloat(k3DKeyWidth) * 0.5f;
    const vitrel::Vector3f e = a + toward * (l * k3DCapExtension);
    const vitrel::Vector3f o = m_bodyOutline[0].offset;
    const vitrel::Vector3f minusO{-o.x, -o.y, o.z};
    const int32_t point = m_bodyOutline[0].point;
    // The second side runs from e back to a, so that its outside is on the left as well.
    const OutlinePoint cap[4] = {{a, o, point}, {e, o, point}, {e, minusO, point}, {a, minusO, point}};
    stripRun(&cap[0], 2, color, b, true, false, Record::kNone, &m_cap);
    stripRun(&cap[2], 2, color, b, true, false, Record::kNone, &m_cap);
  }
  const float z0 = paramFloat(k3DKeyHang) + paramFloat(k3DKeyHeight);
  // A copy is needed because the rings are appended to m_cap itself, and the second ring must not
  // include the first.
  const ArrowFineTriangleList base = m_cap;
  appendInnerBorders(base, &m_cap, z0, rings);
}

// Treats m_walls as one strip of bottom and top pairs, so the last pair of one run is also joined
// to the first of the next. Pairs 0 and 1 give the triangles 0, 1, 2 and 2, 1, 3.
void CArrow3DBuilder::buildWallIndices() {
  m_wallIndices.clear();
  const size_t pairs = m_walls.vertices.size() / 2;
  // Fewer than two pairs make no step (and no negative count).
  if (pairs < 2) return;
  m_wallIndices.reserve((pairs - 1) * 6);
  for (size_t k = 0; k + 1 < pairs; ++k) {
    // The cast can wrap for a very long wall, but build() then finds the vertex count over the
    // limit and discards the result.
    const uint16_t a = static_cast<uint16_t>(2 * k);
    m_wallIndices.insert(m_wallIndices.end(),
                         {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 2),
                          static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3)});
  }
}

// This pointer and those of the getters below lead into the builder's own vectors, so they hold
// only until the next build or clear.
const uint16_t* CArrow3DBuilder::wallIndexList(int32_t* size) const { return SizedData(m_wallIndices, size); }

const void* CArrow3DBuilder::getMainVertices(int32_t* size) const { return SizedData(m_top.vertices, size); }

const void* CArrow3DBuilder::getStripVertices(int32_t* size) const { return SizedData(m_walls.vertices, size); }

const uint16_t* CArrow3DBuilder::getMainIndexData(int32_t* size) const { return SizedData(m_top.indices, size); }

int32_t CArrow3DBuilder::getMainTriangleCount() const { return m_top.triangleCount(); }

const void* CArrow3DBuilder::getShadowVertices(int32_t* size) const { return SizedData(m_shadow.vertices, size); }

const uint16_t* CArrow3DBuilder::getShadowIndexData(int32_t* size) const { return SizedData(m_shadow.indices, size); }

int32_t CArrow3DBuilder::getShadowTriangleCount() const { return m_shadow.triangleCount(); }

// The border adds m_borderFactor half widths on each side: a width of 10 at scale 1 with a factor
// of 0.2 gives 12.
double CArrow3DBuilder::getOuterWidth() const {
  return (1.0 + m_borderFactor) * paramFloat(k3DKeyScale) * paramFloat(k3DKeyWidth);
}

// Grows a rectangle around the given vertices of m_top. The result is reset first, so it stays
// empty for fewer than three numbers or for a list as long as the vertex list itself.
void CArrow3DBuilder::getIndexBounds(const std::vector<int32_t>& vertices, const float origin[2], ArrowBoundRect* out) {
  if (out == nullptr) return;
  *out = ArrowBoundRect();
  if (vertices.size() < 3 || vertices.size() >= m_top.vertices.size()) return;
  const float s = paramFloat(k3DKeyScale) * paramFloat(k3DKeyWidth) * 0.5f;
  for (int32_t index : vertices) {
    // Numbers outside the vertex list are skipped, and the others still count.
    if (index < 0 || static_cast<size_t>(index) >= m_top.vertices.size()) continue;
    const ArrowFineVertex& v = m_top.vertices[static_cast<size_t>(index)];
    // Offsets become path units through the half width: position 100 with offsets 1 and 0.2 and s
    // = 5 gives 106, plus the origin.
    out->grow(v.position[0] + (v.offset1[0] + v.offset2[0]) * s + origin[0],
              v.position[1] + (v.offset1[1] + v.offset2[1]) * s + origin[1]);
  }
}

Arrow3DBuilderWrap::Arrow3DBuilderWrap() : ArrowBuilderWrapOf(std::make_unique<CArrow3DBuilder>()) {}

Arrow3DBuilderWrap::~Arrow3DBuilderWrap() = default;

}  // namespace veld
