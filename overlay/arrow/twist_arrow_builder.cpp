/*
 * Turns a path of points into the meshes of a flat arrow: a filled body with head and tail notch,
 * a border band around it, and walls below the border. A vertex holds its path point and an offset
 * in units of half the body width, so a position is the point plus the offset times m_h. build()
 * copies the path, raises its end if a lift is set, lays the head and then one body half per
 * walking direction, and records runs of outline bones in m_ranges. buildSegments() turns those
 * runs into bands and wall pairs, and buildEdgeStrip() joins the pairs into triangles. The steps
 * share the scratch lists m_inner, m_outer and m_outerWallPair, which are emptied after each body
 * half and each segment type, so the order of calls matters. Texture lengths are measured before
 * an edge is twisted.
 */
#include "overlay/arrow/twist_arrow_builder.h"

#include <math.h>

#include <algorithm>

#include "overlay/arrow/arrow_style_record.h"
#include "overlay/core/overlay_numeric.h"
#include "render/base/log.h"

namespace veld {

namespace {

// A NaN fails both comparisons and comes back unchanged, which is why applyStyleEntry filters its
// values for finiteness before clamping them.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Unit planar direction of (dx, dy); zero for a zero vector.
void Unit2(float dx, float dy, float* ux, float* uy) {
  const float len = sqrtf(dx * dx + dy * dy);
  if (len > 0.0f) {
    *ux = dx / len;
    *uy = dy / len;
  } else {
    *ux = 0.0f;
    *uy = 0.0f;
  }
}

// Counterclockwise for a positive angle with y up: (1, 0) turned by a quarter turn gives (0, 1).
// The inputs are taken by value, so the outputs may overwrite the caller's own x and y.
void Rotate2(float x, float y, double angle, float* ox, float* oy) {
  const double c = cos(angle);
  const double s = sin(angle);
  *ox = static_cast<float>(x * c - y * s);
  *oy = static_cast<float>(x * s + y * c);
}

float Dist3(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

// A rotation quaternion (w, x, y, z) of `angle` radians about the unit
// axis; a zero axis puts sin(angle / 2) in all three vector parts.
void AxisAngle(const float axis[3], double angle, float q[4]) {
  const float s = static_cast<float>(sin(angle * 0.5));
  q[0] = static_cast<float>(cos(angle * 0.5));
  const bool zero = axis[0] == 0.0f && axis[1] == 0.0f && axis[2] == 0.0f;
  q[1] = zero ? s : axis[0] * s;
  q[2] = zero ? s : axis[1] * s;
  q[3] = zero ? s : axis[2] * s;
  // A unit axis gives a squared length of about 1 and the division changes little. It matters for
  // the zero axis: at 90 degrees the four parts are each 0.7071, the squared length is 2, and
  // scaling gives (0.5, 0.5, 0.5, 0.5), a valid rotation rather than one that also stretches.
  const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (len2 > kTwistQuaternionEpsilon) {
    const float inv = 1.0f / sqrtf(len2);
    for (int i = 0; i < 4; ++i) q[i] *= inv;
  }
}

// v + 2w (q x v) + 2 q x (q x v).
void RotateByQuat(const float q[4], float v[3]) {
  // The quaternion must have unit length, otherwise the result is scaled as well as turned. Both
  // cross products are finished before v is written, so the vector can be rotated in place.
  const float qx = q[1], qy = q[2], qz = q[3], w = q[0];
  const float cx = qy * v[2] - qz * v[1];
  const float cy = qz * v[0] - qx * v[2];
  const float cz = qx * v[1] - qy * v[0];
  const float ccx = qy * cz - qz * cy;
  const float ccy = qz * cx - qx * cz;
  const float ccz = qx * cy - qy * cx;
  v[0] += 2.0f * w * cx + 2.0f * ccx;
  v[1] += 2.0f * w * cy + 2.0f * ccy;
  v[2] += 2.0f * w * cz + 2.0f * ccz;
}

// A zero vector stays zero instead of being divided by zero; AxisAngle then meets it as its zero
// axis case.
void Normalize3(float v[3]) {
  const float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Number of arc steps for a join. Callers divide by the result, so it is at least 1, also for a
// zero, negative or NaN angle; the negated comparison is what catches the NaN.
int32_t JoinSteps(double angle, double step) {
  if (!(angle > 0.0) || !isfinite(angle)) return 1;
  const int32_t k = static_cast<int32_t>(angle / step + kTwistJoinStepRounding);
  return k < 1 ? 1 : k;
}

}  // namespace

// ---------------------------------------------------------------------------
// Triangle list

void CTwistArrowTriangleList::clear() {
  // The overflow mark goes too, so a build that was refused for its size does not make the next
  // one fail.
  m_vertices.clear();
  m_indices.clear();
  m_base = 0;
  m_overflow = false;
}

// `count` is the number of vertices still to come, on top of those present, unlike reserveIndices,
// where it is a total. The reservation stops one past the index limit, because a longer list is
// refused anyway.
void CTwistArrowTriangleList::reserveVertices(int32_t count) {
  if (count <= 0) return;
  const size_t want = m_vertices.size() + static_cast<size_t>(std::max(kTwistMinVertexGrowth, count));
  if (want > m_vertices.capacity()) m_vertices.reserve(std::min<size_t>(want, kTwistMaxVertices + 1));
}

void CTwistArrowTriangleList::reserveIndices(int32_t count) {
  if (count > 0 && static_cast<size_t>(count) > m_indices.capacity()) m_indices.reserve(static_cast<size_t>(count));
}

// Returns the index of the new vertex. The mark is set when the list already holds
// kTwistMaxVertices, so a mesh of exactly that size still passes.
int32_t CTwistArrowTriangleList::addVertex(const TwistArrowVertex& vertex) {
  // Past the 16-bit range the list still grows (so every index a build
  // holds stays valid) but is marked overflowed; the build is refused.
  if (m_vertices.size() >= static_cast<size_t>(kTwistMaxVertices)) m_overflow = true;
  m_vertices.push_back(vertex);
  return static_cast<int32_t>(m_vertices.size()) - 1;
}

// An index that does not fit is dropped rather than wrapped round to a wrong vertex. The triangle
// list is then incomplete, so a list marked as overflowed must not be drawn.
void CTwistArrowTriangleList::pushAbsolute(int32_t index) {
  if (index < 0 || index >= kTwistMaxVertices) {
    m_overflow = true;
    return;
  }
  m_indices.push_back(static_cast<uint16_t>(index));
}

// The offset is taken before any vertex is added, because the indices of `other` count from its
// own first vertex: with 10 vertices here, its index 3 becomes 13. `other` must be a different
// list, since this one grows while `other` is being walked.
void CTwistArrowTriangleList::append(const CTwistArrowTriangleList& other) {
  const int32_t offset = vertexCount();
  for (const TwistArrowVertex& v : other.m_vertices) addVertex(v);
  for (uint16_t index : other.m_indices) pushAbsolute(offset + index);
  m_overflow = m_overflow || other.m_overflow;
}

// ---------------------------------------------------------------------------
// Builder: table, accessors, bounds

CTwistArrowBuilder::CTwistArrowBuilder() {
  // Seeds the parameter table, so that a build has a value for these keys before any style entry
  // is applied.
  storeFloat(kTwistKeyScale, kTwistDefaultScale);
  storeFloat(kTwistKeyWidth, kTwistDefaultWidth);
  storeFloat(kTwistKeyHeadWidthRate, kTwistDefaultHeadWidthRate);
  storeFloat(kTwistKeyHeadAngle, kTwistDefaultHeadAngle);
  storeFloat(kTwistKeyHang, kTwistDefaultHang);
  storeFloat(kTwistKeyHeight, kTwistDefaultHeight);
  storeFloat(kTwistKeyPurfleWidth, kTwistDefaultPurfleWidth);
  storeFloat(kTwistKeyTailLength, kTwistDefaultTailLength);
  storeFloat(kTwistKeyUnstyled, kTwistDefaultUnstyled);
  storeFloat(kTwistKeyHeadFittle, kTwistDefaultHeadFittle);
  storeFloat(kTwistKeyBodyInnerFittle, kTwistDefaultBodyInnerFittle);
  storeFloat(kTwistKeyBodyOuterFittle, kTwistDefaultBodyOuterFittle);
  storeFloat(kTwistKeyRotateStep, kTwistDefaultRotateStep);
  storeFloat(kTwistKeyGradientStart, kTwistDefaultGradientStart);
  storeFloat(kTwistKeyGradientEnd, kTwistDefaultGradientEnd);
  storeFloat(kTwistKeyTailFittle, kTwistDefaultTailFittle);
}

// Copies one style entry into the parameter table. The repeat test goes by the entry's address and
// the scale, so an entry whose contents were edited in place is not read again under the same
// scale.
void CTwistArrowBuilder::applyStyleEntry(const TwistArrowStyleEntry* entry, float scale) {
  if (entry == nullptr) return;
  if (entry == m_lastEntry && fabsf(m_lastScale - scale) <= kTwistScaleEpsilon) return;
  m_lastEntry = entry;
  m_lastScale = scale;
  // Style values come from outside: one that is not a finite number (or
  // overflows when doubled) is stored as 0.
  auto finite = [](float v) { return isfinite(v) ? v : 0.0f; };
  // Offsets are counted in half body widths, while these style ratios refer to the full width,
  // hence the doubling. With width 10 and scale 1, a head width rate of 1 is stored as 2, and two
  // half widths of 5 put each wing tip 10 units from the centre line.
  auto doubled = [&](float v) { return finite(finite(v) * kTwistStyleDoubling); };
  auto fittle = [&](float v) { return Clamp(finite(v), kTwistFittleMin, kTwistFittleMax); };
  setParam(kTwistKeyScale, finite(scale));
  setParam(kTwistKeyWidth, finite(entry->width));
  setParam(kTwistKeyHeadWidthRate, doubled(entry->headWidthRate));
  setParam(kTwistKeyHeadAngle, finite(entry->headAngle));
  setParam(kTwistKeyHang, doubled(entry->hang));
  setParam(kTwistKeyHeight, doubled(entry->height));
  setParam(kTwistKeyPurfleWidth,
           Clamp(finite(entry->purfleWidthRatio), kTwistPurfleMin, kTwistPurfleMax) * kTwistStyleDoubling);
  setParam(kTwistKeyTailLength, doubled(entry->tailArrowLengthRatio));
  setParam(kTwistKeyHeadFittle, fittle(entry->headFittleScale));
  setParam(kTwistKeyBodyInnerFittle, fittle(entry->bodyInnerFittleScale));
  setParam(kTwistKeyBodyOuterFittle, fittle(entry->bodyOuterFittleScale));
  setParam(kTwistKeyRotateStep, finite(entry->rotateStepRatio));
  setParam(kTwistKeyGradientStart, fittle(entry->gradientStartRatioBeforeAnchorPoint));
  setParam(kTwistKeyGradientEnd, fittle(entry->gradientEndRatioAfterAnchorPoint));
  setParam(kTwistKeyTailFittle, fittle(entry->tailFittleScale));
}

// A line needs a start, so a point that arrives before the path has one is ignored instead of
// becoming the first point.
void CTwistArrowBuilder::lineTo(float x, float y, float z) {
  if (pathCount() == 0) return;
  CArrowBuilderBase::lineTo(x, y, z);
}

// The size is in bytes, not vertices. The pointer leads into m_body and holds until the next build
// changes that list.
const void* CTwistArrowBuilder::getMainVertices(int32_t* size) const {
  if (size != nullptr) *size = static_cast<int32_t>(m_body.vertexCount() * sizeof(TwistArrowVertex));
  return m_body.vertices().data();
}

const void* CTwistArrowBuilder::getStripVertices(int32_t* size) const {
  if (size != nullptr) *size = static_cast<int32_t>(m_edgeStrip.vertexCount() * sizeof(TwistArrowVertex));
  return m_edgeStrip.vertices().data();
}

// The size is in bytes here too: 6 indices of 16 bits give 12.
const uint16_t* CTwistArrowBuilder::getMainIndexData(int32_t* size) const {
  if (size != nullptr) *size = static_cast<int32_t>(m_body.indexCount() * sizeof(uint16_t));
  return m_body.indices().data();
}

int32_t CTwistArrowBuilder::getMainTriangleCount() const { return m_body.indexCount() / 3; }

double CTwistArrowBuilder::getOuterWidth() const {
  return static_cast<double>(paramFloat(kTwistKeyScale)) * paramFloat(kTwistKeyWidth) *
         (1.0 + paramFloat(kTwistKeyPurfleWidth));
}

// Empties what the last build left. The scratch lists are cleared as well, because a build that
// fails halfway returns without emptying them.
void CTwistArrowBuilder::clearBuildState() {
  CArrowBuilderBase::clearBuildState();
  m_segments.clear();
  m_body.clear();
  m_edgeLine.clear();
  m_edgeStrip.clear();
  m_ranges.clear();
  m_overrides.clear();
  m_wallTextureStart = 0;
  m_bones.clear();
  m_inner.clear();
  m_outer.clear();
  m_outerWallPair.clear();
  m_edgePairs.clear();
  m_work.clear();
  m_liftOn = false;
  // -1 stands for a cut not found; buildSegments then passes no corners and the head walls stay
  // untextured.
  for (int32_t& c : m_headTipCut) c = -1;
  // The texture table is copied, so the steps of a build read one fixed set of numbers from m_tex.
  // Without a range the table is all zeros and the meshes are still built.
  if (m_textureRange != nullptr) {
    std::copy(m_textureRange->values, m_textureRange->values + kTwistTextureTableSize, m_tex);
  } else {
    std::fill(m_tex, m_tex + kTwistTextureTableSize, 0.0f);
  }
}

// Adds at most one rectangle, built from the outer edge of the tail band. The list is appended to,
// not cleared.
void CTwistArrowBuilder::getBounds(const float origin[2], std::vector<ArrowBoundRect>* list) {
  if (list == nullptr) return;
  ArrowBoundRect rect;
  getIndexBounds(m_tailVertices, origin, &rect);
  if (rect.isValid()) list->push_back(rect);
}

// Rectangle around the given segment vertices, shifted by `origin`. The half width is read from
// the table and not from m_h, so a scale or width set after the build is reflected.
void CTwistArrowBuilder::getIndexBounds(const std::vector<int32_t>& vertices, const float origin[2],
                                        ArrowBoundRect* out) {
  if (out == nullptr) return;
  *out = ArrowBoundRect();
  if (vertices.size() < 2) return;
  const float h = paramFloat(kTwistKeyScale) * paramFloat(kTwistKeyWidth) * 0.5f;
  // All indices are checked before the rectangle grows, so a single bad one gives an empty
  // rectangle and not a partial one.
  for (int32_t vertex : vertices) {
    if (vertex < 0 || vertex >= m_segments.vertexCount()) return;
  }
  for (int32_t vertex : vertices) {
    const TwistArrowVertex& v = m_segments.vertex(vertex);
    out->grow(v.px + v.ox * h + origin[0], v.py + v.oy * h + origin[1]);
  }
}

// Turns a stored vertex into its position: with m_h 5, a point at x 100 and an offset of -1 give
// 95. Lengths along an edge have to be measured on these positions, because several vertices may
// share one path point.
CTwistArrowBuilder::Vec3 CTwistArrowBuilder::expanded(const TwistArrowVertex& v) const {
  return {v.px + v.ox * m_h, v.py + v.oy * m_h, v.pz + v.oz * m_h};
}

// ---------------------------------------------------------------------------
// Build pipeline

bool CTwistArrowBuilder::build() {
  // A path too short returns before the clearing, so the previous meshes stay in place. Later
  // failures leave lists that are partly filled, and the caller has to go by the return value.
  const int32_t n = pathCount();
  if (n < 2) return false;
  clearBuildState();
  // Each point gives at least four body vertices; a path beyond the 16-bit
  // index range is refused before any work.
  if (static_cast<int64_t>(n) * 4 > kTwistMaxVertices) {
    VITREL_LOGW(kTwistArrowLogTag, "[this=%p]twist arrow refused: %d points pass the vertex limit",
                static_cast<void*>(this), n);
    return false;
  }
  // Elevation of the top surface in half widths. The walls reach from here down to the hang value,
  // so their height is the height parameter.
  m_e = paramFloat(kTwistKeyHang) + paramFloat(kTwistKeyHeight);
  m_h = paramFloat(kTwistKeyScale) * paramFloat(kTwistKeyWidth) * 0.5f;
  m_w = paramFloat(kTwistKeyPurfleWidth);
  // The lift ramp changes z, so the build works on a copy and m_path keeps the heights it was
  // given; building twice does not raise the end twice.
  m_work.assign(m_path.begin(), m_path.end());
  reserveLists();
  // The head, the bones and the vertices copy z from m_work, so the ramp has to be in place before
  // any of them is made.
  applyLiftRamp();
  // The head goes first for two reasons: it sets m_tipAxis, about which offsets at the last point
  // are twisted, and it fills the front of m_body, where twistWalls looks up the head's vertices
  // by fixed index.
  if (!buildHead()) return false;
  // The half walked from the last point has to come before the other. It opens the tail range that
  // the second half extends, and the second half fails if that range is missing.
  if (!buildBodyBonesHalfSide(-1)) {
    VITREL_LOGW(kTwistArrowLogTag, "[this=%p]build body bones failed.  isLeft: 1, points:%d", static_cast<void*>(this),
                n);
    return false;
  }
  if (!buildBodyBonesHalfSide(1)) {
    VITREL_LOGW(kTwistArrowLogTag, "[this=%p]build body bones failed.  isLeft: 0, points:%d", static_cast<void*>(this),
                n);
    return false;
  }
  buildSegments();
  buildEdgeStrip();
  // Tested at the end because the lists go on accepting vertices past the limit and only mark
  // themselves.
  if (m_body.overflowed() || m_segments.overflowed() || m_edgeLine.overflowed() || m_edgeStrip.overflowed()) {
    VITREL_LOGW(kTwistArrowLogTag, "[this=%p]twist arrow refused: its meshes pass %d vertices",
                static_cast<void*>(this), kTwistMaxVertices);
    return false;
  }
  markBoundsStale();
  return true;
}

// Sets memory aside from a per-point estimate, capped at the vertex limit. It affects allocation
// only; the lists can still outgrow it.
void CTwistArrowBuilder::reserveLists() {
  const int32_t count = std::min(pathCount() * kTwistReservePerPoint, kTwistMaxVertices);
  for (CTwistArrowTriangleList* list : {&m_segments, &m_body, &m_edgeLine, &m_edgeStrip}) {
    list->reserveVertices(count);
    // A strip of count vertices has count - 2 triangles with 3 indices each: 8 vertices need 18.
    list->reserveIndices(3 * count - 6);
  }
  m_bones.reserve(static_cast<size_t>(count));
  m_inner.reserve(static_cast<size_t>(count));
  m_outer.reserve(static_cast<size_t>(count));
  m_edgePairs.reserve(static_cast<size_t>(count));
  m_outerWallPair.reserve(static_cast<size_t>(count));
}

// Raises the path in equal steps from point m_liftStart to the last one. The start must be above
// 0, so at least one point keeps its height. m_liftOn records the decision for buildHead and
// buildSegments, which tilt the head to match.
void CTwistArrowBuilder::applyLiftRamp() {
  const int32_t n = static_cast<int32_t>(m_work.size());
  const int32_t s = m_liftStart;
  m_liftOn = m_liftEnabled && n >= 2 && m_liftParams != nullptr && s > 0 && s < n;
  if (!m_liftOn) return;
  // The opposite side of a right triangle: a ramp length of 10 at 45 degrees rises by 10, then
  // multiplied by the scale.
  const float h = static_cast<float>(m_liftParams->length * tan(m_liftParams->angleDegrees * kTwistDegreesToRadians)) *
                  paramFloat(kTwistKeyScale);
  for (int32_t i = s; i < n; ++i) {
    // The first lifted point already gets a share and the last gets the full rise: with 5 points
    // and start 2, the points 2, 3 and 4 gain 1/3, 2/3 and 3/3 of h.
    m_work[static_cast<size_t>(i)].z += h * static_cast<float>(i - s + 1) / static_cast<float>(n - s);
  }
}

// ---------------------------------------------------------------------------
// Twist

void CTwistArrowBuilder::twistOffset(int32_t point, float f, float* o) const {
  // Turns the offset o of a path point about the path direction by the share f of the full twist
  // angle. Points before m_twistStart keep their offset.
  if (!m_twistEnabled || point < m_twistStart) return;
  const int32_t n = static_cast<int32_t>(m_work.size());
  if (n < 2 || point < 0 || point >= n) return;
  // The rotation centre lies at the height of the top surface, so m_e is taken off first and put
  // back at the end. A centre vertex with offset (0, 0, m_e) becomes zero here and does not move.
  float v[3] = {o[0], o[1], o[2] - m_e};
  const float vlen = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  auto seg = [&](int32_t a, int32_t b, float out[3]) {
    out[0] = m_work[static_cast<size_t>(b)].x - m_work[static_cast<size_t>(a)].x;
    out[1] = m_work[static_cast<size_t>(b)].y - m_work[static_cast<size_t>(a)].y;
    out[2] = m_work[static_cast<size_t>(b)].z - m_work[static_cast<size_t>(a)].z;
  };
  // Perpendicular to a segment, relative to the lengths (the offsets are
  // computed in float).
  auto perpendicular = [&](const float s[3]) {
    const float slen = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    const float dot = v[0] * s[0] + v[1] * s[1] + v[2] * s[2];
    return fabsf(dot) <= kTwistPerpendicularTolerance * vlen * slen;
  };
  float axis[3] = {0.0f, 0.0f, 0.0f};
  // The axis depends on where the point lies: the first segment at the start, the head's axis at
  // the end, and in between the segment to which the offset is perpendicular.
  if (point == 0) {
    seg(0, 1, axis);
  } else if (point < n - 1) {
    float next[3], prev[3];
    seg(point, point + 1, next);
    seg(point - 1, point, prev);
    // On the path (0,0), (10,0), (10,10), an offset (0, 1) at the middle point is square to the
    // previous segment and turns about that one. A miter offset (-1, 1) is square to neither, so
    // the line from the previous to the next point is used, to which it is perpendicular.
    if (perpendicular(next)) {
      std::copy(next, next + 3, axis);
    } else if (perpendicular(prev)) {
      std::copy(prev, prev + 3, axis);
    } else {
      seg(point - 1, point + 1, axis);
    }
  } else {
    std::copy(m_tipAxis, m_tipAxis + 3, axis);
  }
  // The differences of points have the length of the segment, and AxisAngle needs a unit axis.
  Normalize3(axis);
  float q[4];
  AxisAngle(axis, m_twistAngle * f * kTwistDegreesToRadians, q);
  RotateByQuat(q, v);
  o[0] = v[0];
  o[1] = v[1];
  o[2] = v[2] + m_e;
}

// Spreads the twist along an edge by travelled length, so that long segments take a larger share
// than short ones. `fromLast` tells which end the references start from; `reversed` makes the
// share fall along the list instead of rise.
void CTwistArrowBuilder::twistAlongEdge(CTwistArrowTriangleList& list, const std::vector<ArrowVertexRef>& refs,
                                        bool fromLast, bool reversed) {
  if (!m_twistEnabled || refs.empty()) return;
  // A step is counted by the point it leads to. With start 2, walking up from 0 to 4, the step
  // into 2 lies before the twisted part and only those into 3 and 4 count; walking down from 4,
  // the steps into 3 and 2 count.
  auto qualifies = [&](int32_t point) { return fromLast ? point >= m_twistStart : point > m_twistStart; };
  m_scratch.assign(refs.size(), 0.0f);
  float total = 0.0f;
  // Lengths are measured in a pass of their own and kept in m_scratch, because the second pass
  // changes the offsets and would distort distances still to be taken.
  for (size_t k = 1; k < refs.size(); ++k) {
    const Vec3 a = expanded(list.vertex(refs[k - 1].vertex));
    const Vec3 b = expanded(list.vertex(refs[k].vertex));
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    m_scratch[k] = Dist3(pa, pb);
    if (qualifies(refs[k].point)) total += m_scratch[k];
  }
  float run = 0.0f;
  for (size_t k = 0; k < refs.size(); ++k) {
    if (k > 0 && qualifies(refs[k].point)) run += m_scratch[k];
    float f = fabsf(total) > kTwistZeroLength ? Clamp01(run / total) : 0.0f;
    // The list starts at the arrow's end, where the twist is complete: after 10 of 40 units the
    // share is 0.25, which becomes 0.75.
    if (reversed) f = 1.0f - f;
    TwistArrowVertex& v = list.vertex(refs[k].vertex);
    float o[3] = {v.ox, v.oy, v.oz};
    twistOffset(refs[k].point, f, o);
    v.ox = o[0];
    v.oy = o[1];
    v.oz = o[2];
  }
}

// ---------------------------------------------------------------------------
// Head

bool CTwistArrowBuilder::buildHead() {
  // Lays the head as seven vertices that share the last path point and differ in offset: body
  // edge, border edge and wing tip on the left, the tip, then the same three mirrored. It fails
  // when the last two points coincide, since the head then has no direction.
  const int32_t n = static_cast<int32_t>(m_work.size());
  if (n < 2) return false;
  const vitrel::Vector3f& a = m_work[static_cast<size_t>(n - 2)];
  const vitrel::Vector3f& b = m_work[static_cast<size_t>(n - 1)];
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const float len = sqrtf(dx * dx + dy * dy + dz * dz);
  if (len <= kTwistZeroLength) return false;
  const float ux = dx / len, uy = dy / len;
  const float sx = -uy, sy = ux;
  const float W = paramFloat(kTwistKeyHeadWidthRate);
  const float P = 1.0f + paramFloat(kTwistKeyPurfleWidth);
  // Half the head angle is taken from a right angle to give the angle at the wing. With a head
  // angle of 90 and a half head width W of 2, that is 45 degrees and the tip lies 2 half widths
  // ahead, unless the limits step in.
  const float tipDeg = Clamp(kTwistRightAngleDegrees - paramFloat(kTwistKeyHeadAngle) * 0.5f, kTwistHeadTipMinDegrees,
                             kTwistHeadTipMaxDegrees);
  const float T = W * static_cast<float>(tan(tipDeg * kTwistDegreesToRadians));
  const float* R = m_tex;
  const float c = (R[0] + R[2]) * 0.5f;
  // A zero head width leaves the border's texture span at the centre.
  const float k = fabsf(W) > kTwistZeroLength ? P * (R[2] - R[0]) * 0.5f / W : 0.0f;
  const float off[kTwistHeadVertexCount][2] = {{sx, sy},         {sx * P, sy * P},   {sx * W, sy * W},
                                               {ux * T, uy * T}, {-sx * W, -sy * W}, {-sx * P, -sy * P},
                                               {-sx, -sy}};
  const float us[kTwistHeadVertexCount] = {R[6], c + k, R[2], c, R[0], c - k, R[4]};
  // The table counts v from the opposite side, hence the 1 minus here and in the other texture
  // steps.
  const float vs[kTwistHeadVertexCount] = {1 - R[5], 1 - R[5], 1 - R[3], 1 - R[1], 1 - R[3], 1 - R[5], 1 - R[5]};
  m_tipAxis[0] = ux * T;
  m_tipAxis[1] = uy * T;
  m_tipAxis[2] = 0.0f;
  // With no tip length the axis would be zero, and AxisAngle would treat it as a diagonal axis;
  // the plain direction takes its place.
  if (T == 0.0f) {
    m_tipAxis[0] = ux;
    m_tipAxis[1] = uy;
  }
  m_body.startPrimitive();
  const int32_t first = m_body.vertexCount();
  for (int32_t i = 0; i < kTwistHeadVertexCount; ++i) {
    TwistArrowVertex v{b.x, b.y, b.z, off[i][0], off[i][1], m_e, us[i], vs[i], 1.0f};
    m_body.addVertex(v);
    // The bones keep the offsets as they are before twist and lift. The head outline is built and
    // textured from these flat copies and is turned afterwards in buildSegments.
    Bone& bone = m_headBones[i];
    bone.p[0] = b.x;
    bone.p[1] = b.y;
    bone.p[2] = b.z;
    bone.o[0] = off[i][0];
    bone.o[1] = off[i][1];
    bone.o[2] = m_e;
    bone.point = n - 1;
  }
  // Five triangles that share vertex 3, the tip, and cover the head from the left wing to the
  // right. The numbers are positions in `off`.
  static constexpr int32_t kFan[] = {2, 3, 1, 1, 3, 0, 0, 3, 6, 6, 3, 5, 5, 3, 4};
  for (int32_t index : kFan) m_body.pushRelative(index);
  float liftQ[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  if (m_liftOn) {
    const float axis[3] = {sx, sy, 0.0f};
    // The tilt is about the sideways axis of the head. It is kept in m_liftQuat so that
    // buildSegments can apply the identical rotation to the head's border and walls; with another
    // one they would part from the head.
    AxisAngle(axis, -(m_liftParams->angleDegrees - kTwistLiftHeadOffsetDegrees) * kTwistDegreesToRadians, liftQ);
  }
  std::copy(liftQ, liftQ + 4, m_liftQuat);
  for (int32_t i = 0; i < kTwistHeadVertexCount; ++i) {
    TwistArrowVertex& v = m_body.vertex(first + i);
    float o[3] = {v.ox, v.oy, v.oz};
    // Twist first, tilt second: rotations do not commute, and buildSegments uses the same order
    // for the border. The share is 1 because the twist is complete at the last point.
    twistOffset(n - 1, 1.0f, o);
    if (m_liftOn) RotateByQuat(m_liftQuat, o);
    v.ox = o[0];
    v.oy = o[1];
    v.oz = o[2];
  }
  return true;
}

// ---------------------------------------------------------------------------
// Body

void CTwistArrowBuilder::roundJoin(int32_t point, const float q[3], float n1x, float n1y, float n2x, float n2y,
                                   int32_t centre, int32_t* prevSide) {
  // Fills the outer side of a bend with a fan around `centre`, from the normal n1 to the normal
  // n2. Rounding can push the product of two unit vectors slightly beyond 1, where acos gives NaN,
  // so it is clamped.
  const float dot = Clamp(n1x * n2x + n1y * n2y, -1.0f, 1.0f);
  const double phi = acos(dot);
  const int32_t M = isfinite(phi) ? static_cast<int32_t>(phi / kTwistBodyJoinStep + kTwistJoinStepRounding) : 0;
  // Keeps the division by the count defined for tiny bends; the loop below still runs up to M, so
  // such a bend gets no vertices in between.
  const int32_t count = M < 1 ? 1 : M;
  const double step = phi / count;
  // 1 rounds about the path point with the full half width. A smaller value gives a tighter arc,
  // but not for bends over a right angle.
  const float kk = phi > kTwistHalfPi ? 1.0f : paramFloat(kTwistKeyBodyOuterFittle);
  float cx = 0.0f, cy = 0.0f;
  if (kk < 1.0f) {
    Unit2(n1x + n2x, n1y + n2y, &cx, &cy);
    // Moves the arc's centre out along the bisector so that both ends touch the offset edges. With
    // kk 0.5 and normals (0, 1) and (1, 0) the centre is (0.5, 0.5), and the arc runs from (0.5,
    // 1) to (1, 0.5), one half width out at both ends.
    const float scale = (1.0f - kk) / static_cast<float>(cos(phi * 0.5));
    cx *= scale;
    cy *= scale;
  }
  const double sign = (n1x * n2y - n1y * n2x) >= 0.0f ? 1.0 : -1.0;
  // Each call keeps four things in step: the vertex, its bone for the border, its entry in m_outer
  // for texture and twist, and the triangle to the previous side vertex.
  auto add = [&](float ox, float oy) {
    const int32_t index = m_body.addVertex({q[0], q[1], q[2], ox, oy, m_e, 0.0f, 0.0f, 0.0f});
    m_bones.push_back({{q[0], q[1], q[2]}, {ox, oy, m_e}, point});
    m_outer.push_back({index, point});
    m_body.addTriangle(centre, *prevSide, index);
    *prevSide = index;
  };
  if (kk < 1.0f) add(n1x * kk + cx, n1y * kk + cy);
  for (int32_t j = 1; j < M; ++j) {
    float rx, ry;
    Rotate2(n1x * kk, n1y * kk, sign * step * j, &rx, &ry);
    add(rx + cx, ry + cy);
  }
  if (kk < 1.0f) add(n2x * kk + cx, n2y * kk + cy);
  // Ends exactly on the next normal, so the next segment's quad starts square to its own
  // direction.
  add(n2x, n2y);
}

// Builds the body half that lies to the left of the walking direction. Step 1 walks from the first
// point to the last and step -1 back again, so the two calls cover both sides with the same code.
// Besides the triangles it leaves the bones of the outline and their ranges.
bool CTwistArrowBuilder::buildBodyBonesHalfSide(int32_t step) {
  const int32_t n = static_cast<int32_t>(m_work.size());
  const int32_t isLeft = step < 0 ? 1 : 0;
  if (n < 2) {
    VITREL_LOGW(kTwistArrowLogTag, "[this=%p]build body bones failed.  isLeft: %d, points:%d", static_cast<void*>(this),
                isLeft, n);
    return false;
  }
  const int32_t a = step < 0 ? n - 1 : 0;
  auto pt = [&](int32_t i) -> const vitrel::Vector3f& { return m_work[static_cast<size_t>(i)]; };
  const float fdx = pt(a + step).x - pt(a).x, fdy = pt(a + step).y - pt(a).y;
  const float m = sqrtf(fdx * fdx + fdy * fdy);
  // The first normal is divided by this length, so a start on two coinciding points, as seen from
  // above, is refused.
  if (fabsf(m) <= kTwistBodyZeroLength) {
    VITREL_LOGW(kTwistArrowLogTag, "[this=%p]build body bones failed, zero length point found.  isLeft: %d",
                static_cast<void*>(this), isLeft);
    return false;
  }
  const float n0x = -fdy / m, n0y = fdx / m;

  // The tail notch: a tip behind the first point and a corner each side.
  const float t = paramFloat(kTwistKeyTailLength);
  const double alpha = atan(t);
  float vx, vy;
  Unit2(pt(0).x - pt(1).x, pt(0).y - pt(1).y, &vx, &vy);
  const float tipX = vx * kTwistTailTipRatio * t, tipY = vy * kTwistTailTipRatio * t;
  // The side normal at the tail: on the half walked from the first point
  // its own first normal; on the other the normal of its last segment.
  const float tnx = step > 0 ? n0x : -vy, tny = step > 0 ? n0y : vx;
  const double sinA = sin(alpha);
  // Equals the square root of 1 + t * t; a zero t would divide zero by zero and takes 1. For an
  // arrow heading along +x with t 1, the normal (0, 1) turned by 45 degrees and scaled by 1.414 is
  // (-1, 1): one half width back and still on the body's edge, before the tip's shift is added.
  const float cornerScale = fabs(sinA) > kTwistZeroLength ? static_cast<float>(t / sinA) : 1.0f;
  float jx, jy;
  Rotate2(tnx, tny, step > 0 ? alpha : -alpha, &jx, &jy);
  jx = (jx + tipX) * cornerScale;
  jy = (jy + tipY) * cornerScale;

  int32_t rangeType = step < 0 ? kTwistSegmentSideFromLast : kTwistSegmentSideFromFirst;
  TwistBoneRange range;
  auto closeRange = [&](bool always) {
    if (always || range.count > 1) m_ranges[rangeType].push_back(range);
  };
  auto addPair = [&](const vitrel::Vector3f& p, int32_t point, float ox, float oy, int32_t* centre, int32_t* side) {
    *centre = m_body.addVertex({p.x, p.y, p.z, 0.0f, 0.0f, m_e, 0.0f, 0.0f, 0.0f});
    *side = m_body.addVertex({p.x, p.y, p.z, ox, oy, m_e, 0.0f, 0.0f, 0.0f});
    // The path point's centre and side vertices go to separate lists because bodyTexture gives the
    // two edges different texture columns.
    m_inner.push_back({*centre, point});
    m_outer.push_back({*side, point});
  };
  auto addBone = [&](const vitrel::Vector3f& p, float ox, float oy, int32_t point) {
    m_bones.push_back({{p.x, p.y, p.z}, {ox, oy, m_e}, point});
  };

  const vitrel::Vector3f& pa = pt(a);
  int32_t tailTip = -1, tailCorner = -1;
  if (step > 0) {
    tailTip = m_body.addVertex({pa.x, pa.y, pa.z, tipX, tipY, m_e, 0.0f, 0.0f, 0.0f});
    tailCorner = m_body.addVertex({pa.x, pa.y, pa.z, jx, jy, m_e, 0.0f, 0.0f, 0.0f});
    m_inner.push_back({tailTip, 0});
    m_outer.push_back({tailCorner, 0});
    auto tail = m_ranges.find(kTwistSegmentTail);
    // The tail range was opened at the end of the other half, and its bones are the last ones in
    // m_bones.
    if (tail == m_ranges.end() || tail->second.empty() || tail->second.back().count <= 0) return false;
    addBone(pa, jx, jy, 0);
    addBone(pa, n0x, n0y, 0);
    // The two bones just added follow directly on the three from the other half, so raising the
    // count suffices. The range then reads side, corner, tip, corner, side and runs round the
    // whole notch.
    tail->second.back().count += 2;
  }
  int32_t prevCentre, prevSide;
  addPair(pa, a, n0x, n0y, &prevCentre, &prevSide);
  if (step < 0) {
    range.first = static_cast<int32_t>(m_bones.size());
    range.count = 1;
    addBone(pa, n0x, n0y, a);
  } else {
    m_body.addTriangle(tailTip, tailCorner, prevCentre);
    m_body.addTriangle(prevCentre, tailCorner, prevSide);
    // Shares the tail range's last bone.
    range.first = static_cast<int32_t>(m_bones.size()) - 1;
    range.count = 1;
  }

  const int32_t end = step < 0 ? 0 : n - 1;
  for (int32_t i = a; i != end; i += step) {
    const vitrel::Vector3f& c = pt(i);
    const vitrel::Vector3f& q = pt(i + step);
    float d1x, d1y;
    Unit2(q.x - c.x, q.y - c.y, &d1x, &d1y);
    const float n1x = -d1y, n1y = d1x;
    int32_t centre, side;
    auto quad = [&]() {
      m_body.addTriangle(prevCentre, prevSide, centre);
      m_body.addTriangle(centre, prevSide, side);
    };
    // The last segment has no following one and so needs no join. The half walked backwards ends
    // at the tail and closes its notch here; the other half ends under the head.
    if (i + step == end) {
      addBone(q, n1x, n1y, i + step);
      ++range.count;
      addPair(q, i + step, n1x, n1y, &centre, &side);
      quad();
      if (step < 0) {
        const int32_t corner = m_body.addVertex({q.x, q.y, q.z, jx, jy, m_e, 0.0f, 0.0f, 0.0f});
        const int32_t tip = m_body.addVertex({q.x, q.y, q.z, tipX, tipY, m_e, 0.0f, 0.0f, 0.0f});
        m_outer.push_back({corner, 0});
        m_inner.push_back({tip, 0});
        m_body.addTriangle(side, corner, centre);
        m_body.addTriangle(centre, corner, tip);
        closeRange(false);
        TwistBoneRange tail;
        // The tail starts with the side's last bone, so the two borders meet at one position. The
        // index must be taken before the two tail bones are added.
        tail.first = static_cast<int32_t>(m_bones.size()) - 1;
        tail.count = 3;
        addBone(q, jx, jy, 0);
        addBone(q, tipX, tipY, 0);
        m_ranges[kTwistSegmentTail].push_back(tail);
      } else {
        closeRange(false);
      }
      break;
    }
    const vitrel::Vector3f& r = pt(i + 2 * step);
    float d2x, d2y;
    Unit2(r.x - q.x, r.y - q.y, &d2x, &d2y);
    const float n2x = -d2y, n2y = d2x;
    const float dot = d1x * d2x + d1y * d2y;
    // The limits are answered without acos, which has no result for values that rounding carried
    // past 1 or -1.
    const double theta = dot <= -1.0f ? kTwistPi : (dot >= 1.0f ? 0.0 : acos(dot));
    const float cross = d1x * d2y - d1y * d2x;
    // A positive cross product means the path bends towards the half being built, so its side
    // edges would overlap; otherwise they spread and leave a gap to fill.
    if (cross > 0.0f) {
      const double halfCos = cos(theta * 0.5);
      const double halfSin = sin(theta * 0.5);
      const double lenNext = sqrt((r.x - q.x) * (r.x - q.x) + (r.y - q.y) * (r.y - q.y));
      const double lenPrev = sqrt((q.x - c.x) * (q.x - c.x) + (q.y - c.y) * (q.y - c.y));
      const double miter = m_h / halfCos;
      // The miter corner sits m_h * tan(theta / 2) back along both segments, and neither may be
      // shorter than that. With m_h 5 and a right angle this is 5: a next segment of 4 gives 7.07
      // > 4 / 0.7071 = 5.66, so the corner is cut.
      const bool cut = theta > kTwistBodyCutAngle || miter > lenNext / halfSin || miter > lenPrev / halfSin;
      if (cut) {
        addBone(q, n1x, n1y, i + step);
        ++range.count;
        addPair(q, i + step, n1x, n1y, &centre, &side);
        quad();
        // At a cut the sides of the two segments are not joined. The border range ends on the old
        // normal and a new one begins on the next, while the body goes on from the shared centre
        // vertex.
        closeRange(true);
        range.first = static_cast<int32_t>(m_bones.size());
        range.count = 1;
        addBone(q, n2x, n2y, i + step);
        const int32_t side2 = m_body.addVertex({q.x, q.y, q.z, n2x, n2y, m_e, 0.0f, 0.0f, 0.0f});
        m_outer.push_back({side2, i + step});
        prevCentre = centre;
        prevSide = side2;
      } else {
        float mx, my;
        Unit2(n1x + n2x, n1y + n2y, &mx, &my);
        // Dividing by the half cosine keeps the side one half width from both segments; at a right
        // angle the offset is 1.414 long.
        mx = static_cast<float>(mx / halfCos);
        my = static_cast<float>(my / halfCos);
        addBone(q, mx, my, i + step);
        ++range.count;
        addPair(q, i + step, mx, my, &centre, &side);
        quad();
        prevCentre = centre;
        prevSide = side;
      }
    } else {
      addBone(q, n1x, n1y, i + step);
      ++range.count;
      addPair(q, i + step, n1x, n1y, &centre, &side);
      quad();
      prevCentre = centre;
      prevSide = side;
      // For a smaller bend the side vertex on the old normal also serves the next quad, and the
      // slight slant is accepted.
      if (theta > kTwistRoundJoinMinAngle) {
        const size_t before = m_bones.size();
        const float qp[3] = {q.x, q.y, q.z};
        roundJoin(i + step, qp, n1x, n1y, n2x, n2y, centre, &prevSide);
        // The number of bones a round join adds depends on the angle and the fillet, so it is read
        // from the growth of the list.
        range.count += static_cast<int32_t>(m_bones.size() - before);
      }
    }
  }
  // Texture shares come from the lengths of the untwisted edge, so this runs before the twist. The
  // centre references are not twisted, as they have no sideways offset to turn.
  bodyTexture(step < 0);
  twistAlongEdge(m_body, m_outer, step < 0, step < 0);
  m_inner.clear();
  m_outer.clear();
  return true;
}

// Sets texture coordinates and the run value for one body half from the lengths along its side and
// centre edges.
void CTwistArrowBuilder::bodyTexture(bool firstHalf) {
  const float* R = m_tex;
  auto walk = [&](const std::vector<ArrowVertexRef>& refs, bool isSide) {
    const size_t count = refs.size();
    if (count == 0) return;
    // The two halves list their vertices in opposite directions. Reading the second one backwards
    // makes both run from head to tail.
    auto at = [&](size_t k) -> TwistArrowVertex& { return m_body.vertex(refs[firstHalf ? k : count - 1 - k].vertex); };
    float total = 0.0f;
    for (size_t k = 1; k < count; ++k) {
      const Vec3 a = expanded(at(k - 1)), b = expanded(at(k));
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      total += Dist3(pa, pb);
    }
    const float u = isSide ? (firstHalf ? R[14] : R[12]) : (R[12] + R[14]) * 0.5f;
    float run = 0.0f;
    for (size_t k = 0; k < count; ++k) {
      if (k > 0) {
        const Vec3 a = expanded(at(k - 1)), b = expanded(at(k));
        const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        run += Dist3(pa, pb);
      }
      // 1 at the head and 0 at the end of the tail. With table values 0.8 and 0.2 and half the
      // length walked, v is 1 - (0.6 * 0.5 + 0.2) = 0.5.
      const float E = fabsf(total) > kTwistZeroLength ? 1.0f - run / total : 1.0f;
      TwistArrowVertex& v = at(k);
      v.u = u;
      v.v = 1.0f - ((R[13] - R[15]) * E + R[15]);
      v.value = E;
    }
    // In both halves the last two entries are the first path point and the notch vertex behind it.
    // They get fixed table values in place of the proportional ones, while their run value stays.
    if (count >= 2) {
      at(count - 2).v = 1.0f - R[15];
      at(count - 1).v = 1.0f - (isSide ? R[kTwistTexBodyTailSide] : R[kTwistTexBodyTailCentre]);
    }
  };
  walk(m_outer, true);
  walk(m_inner, false);
}

// ---------------------------------------------------------------------------
// Border bands, tail, walls

void CTwistArrowBuilder::addWallPair(const float p[3], float ox, float oy, int32_t point) {
  // Adds a top and a bottom vertex, so pair p owns the edge line's vertices 2p and 2p + 1, on
  // which the other wall code relies. One entry in m_outerWallPair per outer band vertex keeps
  // that list parallel to m_outer.
  const int32_t top = m_edgeLine.addVertex({p[0], p[1], p[2], ox, oy, m_e, 0.0f, 0.0f, 0.0f});
  m_edgeLine.addVertex({p[0], p[1], p[2], ox, oy, paramFloat(kTwistKeyHang), 0.0f, 0.0f, 0.0f});
  m_edgePairs.push_back({top, point});
  m_outerWallPair.push_back(static_cast<int32_t>(m_edgePairs.size()) - 1);
}

// Lays a strip along a run of bones: the inner edge on the bones, the outer edge w further out to
// the left of the direction of travel. New vertices are appended to m_inner and m_outer, so
// several runs of one type add up there.
void CTwistArrowBuilder::buildBand(const Bone* bones, int32_t count, int32_t type, bool head) {
  const float w = m_w;
  const float filletIn =
      head ? kTwistHeadBandFillet
           : (type == kTwistSegmentTail ? paramFloat(kTwistKeyTailFittle) : paramFloat(kTwistKeyBodyInnerFittle));
  const float filletOut =
      head ? paramFloat(kTwistKeyHeadFittle)
           : (type == kTwistSegmentTail ? paramFloat(kTwistKeyTailFittle) : paramFloat(kTwistKeyBodyOuterFittle));
  // The bones kept (repeats of the previous position dropped).
  m_kept.clear();
  // A repeated position would give a step without direction and so a broken normal. m_kept holds
  // original bone numbers, so the head can still find a given bone after others were dropped.
  for (int32_t b = 0; b < count; ++b) {
    const Bone& bone = bones[b];
    if (!m_kept.empty()) {
      const Bone& last = bones[m_kept.back()];
      const float dx = bone.p[0] + bone.o[0] - last.p[0] - last.o[0];
      const float dy = bone.p[1] + bone.o[1] - last.p[1] - last.o[1];
      const float dz = bone.p[2] + bone.o[2] - last.p[2] - last.o[2];
      if (dx * dx + dy * dy + dz * dz <= kTwistZeroLength) continue;
    }
    m_kept.push_back(b);
  }
  const size_t kept = m_kept.size();
  if (kept < 2) return;
  if (head) m_headBandInner.assign(static_cast<size_t>(count), -1);
  // Unit planar direction and length of each step between kept bones.
  m_dirs.resize(kept);
  // The last entry of m_dirs is left unset, as nothing follows the last bone; the loop below
  // leaves before reading it.
  for (size_t j = 0; j + 1 < kept; ++j) {
    const Bone& a = bones[m_kept[j]];
    const Bone& b = bones[m_kept[j + 1]];
    const float dx = b.p[0] + b.o[0] - a.p[0] - a.o[0];
    const float dy = b.p[1] + b.o[1] - a.p[1] - a.o[1];
    const float len = sqrtf(dx * dx + dy * dy);
    Unit2(dx, dy, &m_dirs[j].x, &m_dirs[j].y);
    m_dirs[j].z = len;
  }
  auto addInner = [&](size_t j) {
    const Bone& bone = bones[m_kept[j]];
    const int32_t index =
        m_segments.addVertex({bone.p[0], bone.p[1], bone.p[2], bone.o[0], bone.o[1], bone.o[2], 0.0f, 0.0f, 0.0f});
    m_inner.push_back({index, bone.point});
    // Notes where in m_inner each head bone ended up, -1 for a dropped one; textureHeadOutline
    // uses this to find the wing tips and the tip.
    if (head) m_headBandInner[static_cast<size_t>(m_kept[j])] = static_cast<int32_t>(m_inner.size()) - 1;
    return index;
  };
  auto addOuter = [&](size_t j, float ox, float oy) {
    const Bone& bone = bones[m_kept[j]];
    const int32_t index = m_segments.addVertex({bone.p[0], bone.p[1], bone.p[2], ox, oy, bone.o[2], 0.0f, 0.0f, 0.0f});
    m_outer.push_back({index, bone.point});
    addWallPair(bone.p, ox, oy, bone.point);
    return index;
  };
  const Bone& b0 = bones[m_kept[0]];
  int32_t prevInner = addInner(0);
  int32_t prevOuter = addOuter(0, b0.o[0] - m_dirs[0].y * w, b0.o[1] + m_dirs[0].x * w);
  for (size_t j = 1; j < kept; ++j) {
    const Bone& bone = bones[m_kept[j]];
    const float tpx = m_dirs[j - 1].x, tpy = m_dirs[j - 1].y, lenPrev = m_dirs[j - 1].z;
    const float npx = -tpy, npy = tpx;
    const int32_t inner = addInner(j);
    // A quad advances along the strip with a new inner and outer vertex; a fan triangle moves the
    // outer vertex alone around the current inner one. Both hand their outer vertex on, so the
    // order of calls in a corner is the order along the edge.
    auto quadTo = [&](int32_t outer) {
      m_segments.addTriangle(prevInner, prevOuter, inner);
      m_segments.addTriangle(inner, prevOuter, outer);
      prevOuter = outer;
    };
    auto fanTo = [&](int32_t outer) {
      m_segments.addTriangle(inner, prevOuter, outer);
      prevOuter = outer;
    };
    if (j + 1 == kept) {
      quadTo(addOuter(j, bone.o[0] + npx * w, bone.o[1] + npy * w));
      prevInner = inner;
      break;
    }
    const float tnx = m_dirs[j].x, tny = m_dirs[j].y, lenNext = m_dirs[j].z;
    const float nnx = -tny, nny = tnx;
    const float c = tpx * tnx + tpy * tny;
    const float cross = tpx * tny - tpy * tnx;
    // Nearly straight on, the previous normal is good enough and no corner is built.
    if (c > kTwistBandStraightCos) {
      quadTo(addOuter(j, bone.o[0] + npx * w, bone.o[1] + npy * w));
    } else if (c < kTwistBandReversalCos) {
      // On a near reversal the two normals almost cancel and the bisector has no reliable
      // direction, so the corner is closed with the two normals and one triangle.
      quadTo(addOuter(j, bone.o[0] + npx * w, bone.o[1] + npy * w));
      fanTo(addOuter(j, bone.o[0] + nnx * w, bone.o[1] + nny * w));
    } else {
      const double theta = acos(Clamp(c, -1.0f, 1.0f));
      // Half-angle formulas: at a right angle c is 0 and both come to 0.7071.
      const double halfCos = sqrt((1.0 + c) * 0.5);
      const double halfSin = sqrt((1.0 - c) * 0.5);
      const int32_t steps = JoinSteps(theta, kTwistBandJoinStep);
      float bx, by;
      Unit2(npx + nnx, npy + nny, &bx, &by);
      if (cross > 0.0f) {
        // Inside of the turn: the border's outer edge meets at the miter,
        // or at a fillet where both steps are long enough.
        const double bend = m_h * w / halfCos;
        const bool fillet = w > 0.0f && halfSin > 0.0 && bend < lenPrev / halfSin && bend < lenNext / halfSin;
        if (fillet) {
          // The arc's centre lies beyond the corner, and its points are taken back towards the
          // bone. With w 0.2, fillet 0.5 and normals (0, 1) and (-1, 0) the centre is (-0.3, 0.3)
          // from the bone, and the first point (-0.3, 0.2) lies exactly on the previous outer
          // line.
          const double reach = (1.0 + filletIn) * w / halfCos;
          const float cx = bone.o[0] + static_cast<float>(bx * reach);
          const float cy = bone.o[1] + static_cast<float>(by * reach);
          for (int32_t s = 0; s <= steps; ++s) {
            float nx, ny;
            Rotate2(npx, npy, theta * s / steps, &nx, &ny);
            const int32_t outer = addOuter(j, cx - nx * filletIn * w, cy - ny * filletIn * w);
            if (s == 0) {
              quadTo(outer);
            } else {
              fanTo(outer);
            }
          }
        } else {
          // The plain miter lies w * tan(theta / 2) back along the previous step: at a right angle
          // with w 0.2 that is 0.2 out and 0.2 back. The shift is capped, and also held to the
          // length of the previous step, so that the corner does not fall behind the previous
          // bone.
          const double shift =
              halfCos < kTwistBandMiterMinCos ? kTwistBandMiterMax : std::min(halfSin / halfCos, kTwistBandMiterMax);
          const double l = w > 0.0f ? std::min(shift, static_cast<double>(lenPrev) / w) : shift;
          quadTo(addOuter(j, bone.o[0] + static_cast<float>((npx - tpx * l) * w),
                          bone.o[1] + static_cast<float>((npy - tpy * l) * w)));
        }
      } else {
        // Outside of the turn: a round join from the previous normal to
        // the next.
        quadTo(addOuter(j, bone.o[0] + npx * w, bone.o[1] + npy * w));
        const double reach = (1.0 - filletOut) * w / halfCos;
        const float cx = bone.o[0] + static_cast<float>(bx * reach);
        const float cy = bone.o[1] + static_cast<float>(by * reach);
        // With a fillet of 1 the arc starts on the vertex just placed and ends on the next normal,
        // so step 0 and the closing vertex would be duplicates. A smaller arc starts and ends
        // short of them and needs both.
        const bool rounded = filletOut < 1.0f;
        for (int32_t s = rounded ? 0 : 1; s <= steps; ++s) {
          float nx, ny;
          Rotate2(npx, npy, -theta * s / steps, &nx, &ny);
          fanTo(addOuter(j, cx + nx * filletOut * w, cy + ny * filletOut * w));
        }
        if (rounded) fanTo(addOuter(j, bone.o[0] + nnx * w, bone.o[1] + nny * w));
      }
    }
    prevInner = inner;
  }
}

// Textures both edges of a side band by travelled length, over all the runs gathered for the type.
void CTwistArrowBuilder::textureSides(int32_t type) {
  const float* R = m_tex;
  auto edge = [&](const std::vector<ArrowVertexRef>& refs, int32_t sub) {
    const float ua = R[sub], va = R[sub + 1], ub = R[sub + 2], vb = R[sub + 3];
    const float limit = R[kTwistTexBandLimit];
    float total = 0.0f;
    m_scratch.assign(refs.size(), 0.0f);
    for (size_t k = 1; k < refs.size(); ++k) {
      const Vec3 a = expanded(m_segments.vertex(refs[k - 1].vertex));
      const Vec3 b = expanded(m_segments.vertex(refs[k].vertex));
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      m_scratch[k] = Dist3(pa, pb);
      total += m_scratch[k];
    }
    float run = 0.0f;
    for (size_t k = 0; k < refs.size(); ++k) {
      run += m_scratch[k];
      float F = fabsf(total) > kTwistZeroLength ? run / total : 0.0f;
      // The edge walked from the last point is turned round, so on both sides the share is 1 at
      // the head and 0 at the tail.
      if (type == kTwistSegmentSideFromLast) F = 1.0f - F;
      TwistArrowVertex& v = m_segments.vertex(refs[k].vertex);
      v.u = type == kTwistSegmentSideFromLast ? ua : ub;
      v.v = 1.0f - ((va - limit) * F + limit);
      // Position of the vertex between the table's two v values: with va 0.9, vb 0.1 and a table v
      // of 0.5 it is 0.5. Equal values would divide by zero and give 0.
      v.value = va != vb ? Clamp01(1.0f - (va - (1.0f - v.v)) / (va - vb)) : 0.0f;
    }
  };
  edge(m_outer, kTwistTexBandOuter);
  edge(m_inner, kTwistTexBandInner);
}

// Splits one edge of the tail band at its two corners and the notch tip and textures the four
// pieces. It returns false when the three are not found; `corners` may then be partly filled and
// must not be used.
bool CTwistArrowBuilder::calcTailVertexUV(bool isOuter, int32_t corners[3]) {
  const std::vector<ArrowVertexRef>& refs = isOuter ? m_outer : m_inner;
  const float* R = m_tex;
  const int32_t sub = isOuter ? kTwistTexBandOuter : kTwistTexBandInner;
  const float ua = R[sub], ub = R[sub + 2], vb = R[sub + 3];
  const float t = paramFloat(kTwistKeyTailLength);
  const float purfle = paramFloat(kTwistKeyPurfleWidth);
  const double alpha = atan(t);
  const vitrel::Vector3f& p0 = m_work[0];
  const vitrel::Vector3f& p1 = m_work[1];
  float dx, dy;
  Unit2(p0.x - p1.x, p0.y - p1.y, &dx, &dy);
  const double turn = kTwistHalfPi - alpha;
  float rpx, rpy, rmx, rmy;
  Rotate2(dx, dy, turn, &rpx, &rpy);
  Rotate2(dx, dy, -turn, &rmx, &rmy);
  const float H = m_h;
  const float z = p0.z + m_e * H;
  float ref[3][3];
  // Computes where the corners are expected. For the inner edge with t 1 they lie one half width
  // back and one to either side of the first point; the outer edge has the same shape, pushed out
  // by the border width.
  if (!isOuter) {
    const double sinA = sin(alpha);
    const float reach = static_cast<float>(fabs(sinA) > kTwistZeroLength ? t / sinA : 1.0) * H;
    const float rp[3] = {p0.x + rpx * reach, p0.y + rpy * reach, z};
    const float tip[3] = {p0.x, p0.y, z};
    const float rm[3] = {p0.x + rmx * reach, p0.y + rmy * reach, z};
    std::copy(rp, rp + 3, ref[0]);
    std::copy(tip, tip + 3, ref[1]);
    std::copy(rm, rm + 3, ref[2]);
  } else {
    const double cosA = cos(alpha);
    const float s = static_cast<float>(purfle / cosA) * H;
    const float reach = static_cast<float>((purfle + 1.0) / cosA) * H;
    const float bx = p0.x + dx * s, by = p0.y + dy * s;
    const float rp[3] = {bx + rpx * reach, by + rpy * reach, z};
    const float tip[3] = {bx, by, z};
    const float rm[3] = {bx + rmx * reach, by + rmy * reach, z};
    std::copy(rp, rp + 3, ref[0]);
    std::copy(tip, tip + 3, ref[1]);
    std::copy(rm, rm + 3, ref[2]);
  }
  size_t start = 0;
  int32_t found = 0;
  // Walks the edge while it comes closer to the expected place and stops at the first vertex that
  // does not. Each search begins after the previous hit, so the corners are in rising order.
  // Running off the end does not count as a hit.
  for (int32_t r = 0; r < 3; ++r) {
    float best = kTwistSearchStart;
    int32_t candidate = -1;
    bool stopped = false;
    for (size_t k = start; k < refs.size(); ++k) {
      const Vec3 e = expanded(m_segments.vertex(refs[k].vertex));
      const float pe[3] = {e.x, e.y, e.z};
      const float d = Dist3(pe, ref[r]);
      if (d < best) {
        best = d;
        candidate = static_cast<int32_t>(k);
      } else {
        stopped = true;
        break;
      }
    }
    if (!stopped || candidate < 0) break;
    corners[r] = candidate;
    start = static_cast<size_t>(candidate) + 1;
    ++found;
  }
  if (found != 3) {
    VITREL_LOGW(kTwistArrowLogTag, "[this=%p]calc flow light arrow tail corener point failed. si:%u",
                static_cast<void*>(this), static_cast<unsigned>(found));
    return false;
  }
  const float d = (ub - ua) * 0.5f;
  // Neighbouring pieces share their corner vertex, and the later piece writes it last.
  const size_t bounds[5] = {0, static_cast<size_t>(corners[0]), static_cast<size_t>(corners[1]),
                            static_cast<size_t>(corners[2]), refs.size() - 1};
  for (int32_t piece = 0; piece < 4; ++piece) {
    const size_t from = bounds[piece], to = bounds[piece + 1];
    float length = 0.0f;
    for (size_t k = from + 1; k <= to; ++k) {
      const Vec3 a = expanded(m_segments.vertex(refs[k - 1].vertex));
      const Vec3 b = expanded(m_segments.vertex(refs[k].vertex));
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      length += Dist3(pa, pb);
    }
    // Along the notch u runs from ua at the first corner over the middle at the tip to ub at the
    // second: with 0.2 and 0.6 the tip gets 0.4.
    const float base = piece < 2 ? ua : (ua + ub) * 0.5f;
    float run = 0.0f;
    for (size_t k = from; k <= to; ++k) {
      if (k > from) {
        const Vec3 a = expanded(m_segments.vertex(refs[k - 1].vertex));
        const Vec3 b = expanded(m_segments.vertex(refs[k].vertex));
        const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        run += Dist3(pa, pb);
      }
      const float f = length > kTwistZeroLength ? Clamp01(run / length) : 0.0f;
      TwistArrowVertex& v = m_segments.vertex(refs[k].vertex);
      if (piece == 1 || piece == 2) {
        v.u = base + d * f;
        v.v = 1.0f - ((R[kTwistTexTailMid] - vb) * (piece == 1 ? f : 1.0f - f) + vb);
      } else if (piece == 0) {
        v.u = ua;
        v.v = 1.0f - ((R[kTwistTexBandLimit] - vb) * (1.0f - f) + vb);
      } else {
        v.u = ub;
        v.v = 1.0f - ((R[kTwistTexBandLimit] - vb) * f + vb);
      }
      const float span = R[kTwistTexFlowTop] - R[kTwistTexFlowBottom];
      v.value = span != 0.0f ? Clamp01(1.0f - (R[kTwistTexFlowTop] - (1.0f - v.v)) / span) : 0.0f;
    }
  }
  return true;
}

// Textures the head's border. It measures against the flat head, so it must run before
// buildSegments twists and tilts the outline.
void CTwistArrowBuilder::textureHeadOutline() {
  const float* R = m_tex;
  const int32_t n = static_cast<int32_t>(m_work.size());
  const vitrel::Vector3f& last = m_work[static_cast<size_t>(n - 1)];
  const vitrel::Vector3f& prev = m_work[static_cast<size_t>(n - 2)];
  float ux, uy;
  Unit2(last.x - prev.x, last.y - prev.y, &ux, &uy);
  const float H = m_h;
  const float purfle = paramFloat(kTwistKeyPurfleWidth);
  const float z = last.z + m_e * H;
  const float reference[3] = {last.x - ux * purfle * H, last.y - uy * purfle * H, z};
  const Bone& tipBone = m_headBones[kTwistHeadTipVertex];
  const float tipLen = sqrtf(tipBone.o[0] * tipBone.o[0] + tipBone.o[1] * tipBone.o[1]);
  const float tipOuter[3] = {last.x + ux * (tipLen + purfle) * H, last.y + uy * (tipLen + purfle) * H, z};
  const float P = 1.0f + purfle;

  auto dist = [&](const std::vector<ArrowVertexRef>& refs, size_t k, const float to[3]) {
    const Vec3 e = expanded(m_segments.vertex(refs[k].vertex));
    const float pe[3] = {e.x, e.y, e.z};
    return Dist3(pe, to);
  };
  auto mapEdge = [&](const std::vector<ArrowVertexRef>& refs, const size_t cuts[3], int32_t sub) {
    if (refs.size() < 2) return;
    const float ua = R[sub], va = R[sub + 1], ub = R[sub + 2], vb = R[sub + 3];
    const float Q = (ub - ua) * 0.5f, c = (ua + ub) * 0.5f;
    const size_t bounds[5] = {0, cuts[0], cuts[1], cuts[2], refs.size() - 1};
    // The outline ends at the body's sides and not at the centre, so u begins that much off the
    // middle. With Q 0.5, a border half width H * P of 6 and a distance of 12, the start is 0.25
    // from the centre.
    auto endCorrection = [&](size_t endVertex) {
      const float D = dist(refs, endVertex, reference);
      return fabsf(D) > kTwistZeroLength ? Q * Clamp01(H * P / D) : 0.0f;
    };
    const float r0 = endCorrection(0);
    const float r3 = -endCorrection(refs.size() - 1);
    for (int32_t piece = 0; piece < 4; ++piece) {
      const size_t from = bounds[piece], to = std::max(bounds[piece], bounds[piece + 1]);
      float length = 0.0f;
      for (size_t k = from + 1; k <= to; ++k) {
        const Vec3 b = expanded(m_segments.vertex(refs[k].vertex));
        const float pb[3] = {b.x, b.y, b.z};
        length += dist(refs, k - 1, pb);
      }
      float run = 0.0f;
      for (size_t k = from; k <= to; ++k) {
        if (k > from) {
          const Vec3 b = expanded(m_segments.vertex(refs[k].vertex));
          const float pb[3] = {b.x, b.y, b.z};
          run += dist(refs, k - 1, pb);
        }
        const float X = length > kTwistZeroLength ? Clamp01(run / length) : 0.0f;
        TwistArrowVertex& v = m_segments.vertex(refs[k].vertex);
        // The four pieces join up: u goes from near the centre out to ub at one wing tip, back to
        // the centre at the tip, on to ua at the other wing and in again. v is vb along the base
        // and reaches va at the tip.
        switch (piece) {
          case 0:
            v.u = c + r0 + (Q - fabsf(r0)) * X;
            v.v = 1.0f - vb;
            break;
          case 1:
            v.u = c + Q * (1.0f - X);
            v.v = 1.0f - ((va - vb) * X + vb);
            break;
          case 2:
            v.u = c - Q * X;
            v.v = 1.0f - ((va - vb) * (1.0f - X) + vb);
            break;
          default:
            v.u = c + r3 - (Q - fabsf(r3)) * (1.0f - X);
            v.v = 1.0f - vb;
            break;
        }
        v.value = 1.0f;
      }
    }
  };

  // Inner edge: cut at the band vertices of the wing tips and the tip.
  size_t innerCuts[3] = {0, 0, 0};
  // Entries 1 to 3 are the wing tip, the tip and the other wing tip, as the band starts at head
  // bone 1. If one was dropped, the inner edge is left without texture.
  bool innerOk = m_headBandInner.size() >= 4;
  for (int32_t i = 0; innerOk && i < 3; ++i) {
    const int32_t index = m_headBandInner[static_cast<size_t>(i + 1)];
    if (index < 0) innerOk = false;
    else innerCuts[i] = static_cast<size_t>(index);
  }
  if (innerOk) mapEdge(m_inner, innerCuts, kTwistTexHeadInner);

  // Outer edge: from each end while the distance to the reference grows,
  // and between them the vertex nearest to the tip's outer point.
  const size_t count = m_outer.size();
  // Too few vertices for three cuts; m_headTipCut keeps its -1 and the walls are skipped as well.
  if (count < 4) return;
  size_t first = 0;
  while (first + 1 < count && dist(m_outer, first + 1, reference) > dist(m_outer, first, reference)) ++first;
  size_t lastCut = count - 1;
  while (lastCut > 0 && dist(m_outer, lastCut - 1, reference) > dist(m_outer, lastCut, reference)) --lastCut;
  if (lastCut < first) lastCut = first;
  size_t tip = first;
  float best = kTwistSearchStart;
  for (size_t k = first; k <= lastCut; ++k) {
    const float d = dist(m_outer, k, tipOuter);
    if (d < best) {
      best = d;
      tip = k;
    }
  }
  const size_t outerCuts[3] = {first, tip, lastCut};
  mapEdge(m_outer, outerCuts, kTwistTexHeadOuter);
  // Kept as positions in m_outer, which textureWalls translates into wall pairs while the list is
  // still filled.
  for (int32_t i = 0; i < 3; ++i) m_headTipCut[i] = static_cast<int32_t>(outerCuts[i]);
}

// Textures the wall pairs added since the previous type, starting from that type's last pair,
// which both share.
void CTwistArrowBuilder::textureWalls(int32_t type, const int32_t* outerCorners) {
  const float* R = m_tex;
  const int32_t pairs = static_cast<int32_t>(m_edgePairs.size());
  const int32_t startPair = m_wallTextureStart / 2;
  if (pairs - startPair < 1) return;
  enum Mode { kStart, kEnd, kMiddle, kHead };
  auto topOf = [&](int32_t pair) -> const TwistArrowVertex& { return m_edgeLine.vertex(2 * pair); };
  auto mapPiece = [&](int32_t from, int32_t to, int32_t sub, Mode mode, bool writeFirst, bool reversed) {
    if (to < from) return;
    const float ua = R[sub], va = R[sub + 1], ub = R[sub + 2], vb = R[sub + 3];
    float length = 0.0f;
    for (int32_t k = from + 1; k <= to; ++k) {
      const Vec3 a = expanded(topOf(k - 1)), b = expanded(topOf(k));
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      length += Dist3(pa, pb);
    }
    float run = 0.0f;
    for (int32_t k = from; k <= to; ++k) {
      if (k > from) {
        const Vec3 a = expanded(topOf(k - 1)), b = expanded(topOf(k));
        const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        run += Dist3(pa, pb);
      }
      const float L = length > kTwistZeroLength ? Clamp01(run / length) : 0.0f;
      float uTop, vTop, uBottom, vBottom, value;
      switch (mode) {
        case kStart: {
          uTop = ub;
          uBottom = ua;
          vTop = vBottom = 1.0f - (va - (va - R[kTwistTexBandLimit]) * L);
          const float span = R[sub + 1] - R[sub + 3];
          value = span != 0.0f ? Clamp01(1.0f - (R[sub + 1] - (1.0f - vTop)) / span) : 0.0f;
          break;
        }
        case kEnd: {
          uTop = ub;
          uBottom = ua;
          vTop = vBottom = 1.0f - (va - (va - R[kTwistTexBandLimit]) * (1.0f - L));
          const float span = R[sub + 1] - R[sub + 3];
          value = span != 0.0f ? Clamp01(1.0f - (R[sub + 1] - (1.0f - vTop)) / span) : 0.0f;
          break;
        }
        case kMiddle:
          uTop = ub;
          uBottom = ua;
          vTop = vBottom = 1.0f - (vb + (va - vb) * (1.0f - L));
          value = 0.0f;
          break;
        default:
          uTop = uBottom = ua + (ub - ua) * (reversed ? 1.0f - L : L);
          vTop = 1.0f - va;
          vBottom = 1.0f - vb;
          value = 1.0f;
          break;
      }
      // At a seam the pair already carries the coordinates of the piece before. The ones this
      // piece needs are put aside under the index of the top vertex, and buildEdgeStrip duplicates
      // the pair with them.
      if (k == from && !writeFirst) {
        m_overrides[2 * k] = {uTop, vTop, uBottom, vBottom};
        continue;
      }
      TwistArrowVertex& top = m_edgeLine.vertex(2 * k);
      TwistArrowVertex& bottom = m_edgeLine.vertex(2 * k + 1);
      top.u = uTop;
      top.v = vTop;
      top.value = value;
      bottom.u = uBottom;
      bottom.v = vBottom;
      bottom.value = value;
    }
  };
  const int32_t last = pairs - 1;
  // Translates a position in m_outer into a pair number. A missing entry gives -1, which is below
  // startPair, so the caller stops before texturing with a wrong cut.
  auto pairOfOuter = [&](int32_t outer) {
    return outer >= 0 && static_cast<size_t>(outer) < m_outerWallPair.size()
               ? m_outerWallPair[static_cast<size_t>(outer)]
               : -1;
  };
  switch (type) {
    case kTwistSegmentSideFromLast:
      mapPiece(startPair, last, kTwistTexSideWallStart, kStart, true, false);
      break;
    case kTwistSegmentSideFromFirst:
      mapPiece(startPair, last, kTwistTexSideWallEnd, kEnd, false, false);
      break;
    case kTwistSegmentTail:
    case kTwistSegmentHead: {
      if (outerCorners == nullptr) return;
      int32_t cut[3];
      for (int32_t i = 0; i < 3; ++i) {
        cut[i] = pairOfOuter(outerCorners[i]);
        if (cut[i] < startPair) return;
      }
      if (type == kTwistSegmentTail) {
        mapPiece(startPair, cut[0], kTwistTexSideWallStart, kStart, true, false);
        mapPiece(cut[0], cut[1], kTwistTexTailWallMid1, kMiddle, false, false);
        mapPiece(cut[1], cut[2], kTwistTexTailWallMid2, kMiddle, false, false);
        mapPiece(cut[2], last, kTwistTexSideWallEnd, kEnd, false, false);
      } else {
        mapPiece(startPair, cut[0], kTwistTexHeadWall0, kHead, false, false);
        mapPiece(cut[0], cut[1], kTwistTexHeadWall1, kHead, false, false);
        mapPiece(cut[1], cut[2], kTwistTexHeadWall2, kHead, false, true);
        mapPiece(cut[2], last, kTwistTexHeadWall3, kHead, false, false);
      }
      break;
    }
    default:
      break;
  }
}

// Makes the walls follow the twisted border: the top takes the offset of the band's outer vertex,
// the bottom lies one wall height away along the surface normal. The band must have been twisted
// before.
void CTwistArrowBuilder::twistWalls(int32_t type) {
  if (!m_twistEnabled || m_edgeLine.vertexCount() == 0 || m_outer.size() < 2) return;
  float headNormal[3] = {0.0f, 0.0f, -1.0f};
  if (type == kTwistSegmentHead && m_body.vertexCount() >= kTwistHeadVertexCount) {
    const Vec3 a = expanded(m_body.vertex(0));
    const Vec3 b = expanded(m_body.vertex(kTwistHeadTipVertex));
    const Vec3 c = expanded(m_body.vertex(kTwistHeadVertexCount - 1));
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    // With vertices 0, 3 and 6 in this order the product points down for a flat head, like the
    // default normal.
    headNormal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    headNormal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    headNormal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    Normalize3(headNormal);
  }
  const float height = paramFloat(kTwistKeyHeight);
  for (size_t k = 0; k < m_outer.size(); ++k) {
    const int32_t i = m_outer[k].point;
    // References walked from the last point have falling point numbers, so none after this one can
    // reach the twisted part. In the other types a later one still may.
    if (i < m_twistStart) {
      if (type == kTwistSegmentSideFromLast) break;
      continue;
    }
    if (i == 0 || k >= m_outerWallPair.size()) continue;
    const TwistArrowVertex& band = m_segments.vertex(m_outer[k].vertex);
    const float o[3] = {band.ox, band.oy, band.oz};
    float n[3];
    if (type == kTwistSegmentHead) {
      std::copy(headNormal, headNormal + 3, n);
    } else {
      const vitrel::Vector3f& p = m_work[static_cast<size_t>(i)];
      const vitrel::Vector3f& q = m_work[static_cast<size_t>(i - 1)];
      const float a[3] = {o[0], o[1], o[2] - m_e};
      const float b[3] = {a[0] + p.x - q.x, a[1] + p.y - q.y, a[2] + p.z - q.z};
      // The normal is square to both the border offset and the segment. An offset (0, 1, 0) and a
      // segment (10, 0, 0) give (0, 0, -10), so the bottom lies straight below the top, as in an
      // untwisted wall; the sign test below turns an upward normal down.
      n[0] = a[1] * b[2] - a[2] * b[1];
      n[1] = a[2] * b[0] - a[0] * b[2];
      n[2] = a[0] * b[1] - a[1] * b[0];
      Normalize3(n);
      if (a[0] * b[1] - a[1] * b[0] > 0.0f) {
        n[0] = -n[0];
        n[1] = -n[1];
        n[2] = -n[2];
      }
    }
    const int32_t pair = m_outerWallPair[k];
    TwistArrowVertex& top = m_edgeLine.vertex(2 * pair);
    TwistArrowVertex& bottom = m_edgeLine.vertex(2 * pair + 1);
    top.ox = o[0];
    top.oy = o[1];
    top.oz = o[2];
    bottom.ox = o[0] + height * n[0];
    bottom.oy = o[1] + height * n[1];
    bottom.oz = o[2] + height * n[2];
  }
}

// Shortens a side wall at its head end by the width of the border. If the whole run is shorter
// than that, nothing is changed.
void CTwistArrowBuilder::trimWalls(int32_t type) {
  if (m_outerWallPair.empty()) return;
  const int32_t first = m_outerWallPair.front();
  const int32_t last = static_cast<int32_t>(m_edgePairs.size()) - 1;
  if (last - first < 1) return;
  const float cut = paramFloat(kTwistKeyPurfleWidth) * m_h;
  if (!(cut > 0.0f)) return;
  std::vector<TwistArrowVertex>& verts = m_edgeLine.vertices();
  auto topDist = [&](int32_t a, int32_t b) {
    const Vec3 pa = expanded(verts[static_cast<size_t>(2 * a)]);
    const Vec3 pb = expanded(verts[static_cast<size_t>(2 * b)]);
    const float fa[3] = {pa.x, pa.y, pa.z}, fb[3] = {pb.x, pb.y, pb.z};
    return Dist3(fa, fb);
  };
  // Texture coordinates are left alone; only the path point and the offset move.
  auto lerp = [](TwistArrowVertex& v, const TwistArrowVertex& to, float f) {
    v.px += (to.px - v.px) * f;
    v.py += (to.py - v.py) * f;
    v.pz += (to.pz - v.pz) * f;
    v.ox += (to.ox - v.ox) * f;
    v.oy += (to.oy - v.oy) * f;
    v.oz += (to.oz - v.oz) * f;
  };
  float walked = 0.0f;
  if (type == kTwistSegmentSideFromFirst) {
    for (int32_t k = last; k > first; --k) {
      const float seg = topDist(k, k - 1);
      if (walked + seg >= cut) {
        // With a cut of 2 and steps of 1.5 and 4, the second step is entered with 0.5 left, so the
        // pair moves 0.125 of the way to its neighbour and the pairs beyond it are dropped.
        const float f = seg > 0.0f ? (cut - walked) / seg : 0.0f;
        const TwistArrowVertex top = verts[static_cast<size_t>(2 * (k - 1))];
        const TwistArrowVertex bottom = verts[static_cast<size_t>(2 * (k - 1) + 1)];
        lerp(verts[static_cast<size_t>(2 * k)], top, f);
        lerp(verts[static_cast<size_t>(2 * k + 1)], bottom, f);
        verts.resize(static_cast<size_t>(2 * (k + 1)));
        m_edgePairs.resize(static_cast<size_t>(k + 1));
        return;
      }
      walked += seg;
    }
  } else {
    for (int32_t k = first; k < last; ++k) {
      const float seg = topDist(k, k + 1);
      if (walked + seg >= cut) {
        const float f = seg > 0.0f ? (cut - walked) / seg : 0.0f;
        const TwistArrowVertex top = verts[static_cast<size_t>(2 * (k + 1))];
        const TwistArrowVertex bottom = verts[static_cast<size_t>(2 * (k + 1) + 1)];
        lerp(verts[static_cast<size_t>(2 * k)], top, f);
        lerp(verts[static_cast<size_t>(2 * k + 1)], bottom, f);
        verts.erase(verts.begin() + 2 * first, verts.begin() + 2 * k);
        m_edgePairs.erase(m_edgePairs.begin() + first, m_edgePairs.begin() + k);
        // Removing pairs at the front shifts those behind, so their vertex indices are renewed.
        // m_outerWallPair still has the old numbers and has to be cleared, as finishType does
        // next.
        for (int32_t p = first; p < static_cast<int32_t>(m_edgePairs.size()); ++p)
          m_edgePairs[static_cast<size_t>(p)].vertex = 2 * p;
        return;
      }
      walked += seg;
    }
  }
}

// Prepares for the next type. Texturing resumes at the last pair so far: with 10 wall vertices the
// start is 8, which is pair 4.
void CTwistArrowBuilder::finishType() {
  m_inner.clear();
  m_outer.clear();
  m_outerWallPair.clear();
  const int32_t count = m_edgeLine.vertexCount();
  m_wallTextureStart = count < 3 ? 0 : count - 2;
}

// Builds border and walls type by type, with the head last. Within a type the order is fixed:
// band, texture, twist, then the walls, which copy the twisted band.
void CTwistArrowBuilder::buildSegments() {
  for (const auto& entry : m_ranges) {
    const int32_t type = entry.first;
    if (type == kTwistSegmentHead) continue;
    // The ranges of a type are laid first and textured together, so a side cut at a sharp bend
    // still has one continuous run of texture.
    for (const TwistBoneRange& range : entry.second) {
      if (range.first < 0 || range.count < 0 || static_cast<size_t>(range.first) + range.count > m_bones.size())
        continue;
      buildBand(m_bones.data() + range.first, range.count, type, false);
    }
    int32_t corners[3] = {-1, -1, -1};
    if (type == kTwistSegmentTail) {
      int32_t innerCorners[3] = {-1, -1, -1};
      calcTailVertexUV(false, innerCorners);
      // Only the corners of the outer edge matter for the walls, since wall pairs hang on outer
      // vertices. A failed search clears the first entry, and textureWalls gets no corners.
      if (!calcTailVertexUV(true, corners)) corners[0] = -1;
    } else {
      textureSides(type);
      twistAlongEdge(m_segments, m_outer, type == kTwistSegmentSideFromLast, type == kTwistSegmentSideFromLast);
      twistAlongEdge(m_segments, m_inner, type == kTwistSegmentSideFromLast, type == kTwistSegmentSideFromLast);
    }
    textureWalls(type, corners[0] >= 0 ? corners : nullptr);
    twistWalls(type);
    // Trimming comes after texture and twist, as it shifts finished pairs. The tail is left whole.
    if (type != kTwistSegmentTail) trimWalls(type);
    // The tail band's outer edge bounds the tail; the body sides record no
    // per-point vertices, so the body gives no run rectangles.
    if (type == kTwistSegmentTail) {
      for (const ArrowVertexRef& ref : m_outer) recordTailVertex(ref.vertex);
    }
    finishType();
  }

  // The head outline over head bones 1 to 5.
  buildBand(m_headBones + kTwistHeadBandFirst, kTwistHeadBandLast - kTwistHeadBandFirst + 1, kTwistSegmentHead, true);
  textureHeadOutline();
  const int32_t last = static_cast<int32_t>(m_work.size()) - 1;
  for (const std::vector<ArrowVertexRef>* refs : {&m_inner, &m_outer}) {
    for (const ArrowVertexRef& ref : *refs) {
      TwistArrowVertex& v = m_segments.vertex(ref.vertex);
      float o[3] = {v.ox, v.oy, v.oz};
      // The same full share as for the head itself, so that the border stays on its edge.
      twistOffset(last, 1.0f, o);
      v.ox = o[0];
      v.oy = o[1];
      v.oz = o[2];
    }
  }
  textureWalls(kTwistSegmentHead, m_headTipCut[0] >= 0 ? m_headTipCut : nullptr);
  twistWalls(kTwistSegmentHead);
  if (m_liftOn) {
    auto lift = [&](TwistArrowVertex& v) {
      float o[3] = {v.ox, v.oy, v.oz};
      RotateByQuat(m_liftQuat, o);
      v.ox = o[0];
      v.oy = o[1];
      v.oz = o[2];
    };
    for (const std::vector<ArrowVertexRef>* refs : {&m_inner, &m_outer}) {
      for (const ArrowVertexRef& ref : *refs) lift(m_segments.vertex(ref.vertex));
    }
    // The walls are tilted here because twistWalls places them before the lift. The loop needs
    // m_outerWallPair, so it has to run before finishType.
    for (int32_t pair : m_outerWallPair) {
      lift(m_edgeLine.vertex(2 * pair));
      lift(m_edgeLine.vertex(2 * pair + 1));
    }
  }
  // Has to read m_outer before finishType empties it.
  for (const ArrowVertexRef& ref : m_outer) recordHeadVertex(ref.vertex);
  finishType();
}

// Joins neighbouring wall pairs into two triangles each. With fewer than two pairs, or an
// incomplete one, the strip stays empty.
void CTwistArrowBuilder::buildEdgeStrip() {
  const int32_t count = m_edgeLine.vertexCount();
  if (count < 4 || count % 2 != 0) return;
  const int32_t pairs = count / 2;
  int32_t prevTop = m_edgeStrip.addVertex(m_edgeLine.vertex(0));
  int32_t prevBottom = m_edgeStrip.addVertex(m_edgeLine.vertex(1));
  for (int32_t k = 1; k < pairs; ++k) {
    const int32_t top = m_edgeStrip.addVertex(m_edgeLine.vertex(2 * k));
    const int32_t bottom = m_edgeStrip.addVertex(m_edgeLine.vertex(2 * k + 1));
    m_edgeStrip.addTriangle(prevTop, prevBottom, top);
    m_edgeStrip.addTriangle(top, prevBottom, bottom);
    prevTop = top;
    prevBottom = bottom;
    auto seam = m_overrides.find(2 * k);
    // A seam repeats the pair at the same place with the coordinates put aside, so the texture
    // jumps without a gap. Three pairs with a seam at the middle one give 8 vertices and 4
    // triangles. The last pair needs no copy, as nothing follows it.
    if (seam != m_overrides.end() && k + 1 < pairs) {
      TwistArrowVertex t = m_edgeLine.vertex(2 * k);
      TwistArrowVertex b = m_edgeLine.vertex(2 * k + 1);
      t.u = seam->second[0];
      t.v = seam->second[1];
      b.u = seam->second[2];
      b.v = seam->second[3];
      prevTop = m_edgeStrip.addVertex(t);
      prevBottom = m_edgeStrip.addVertex(b);
    }
  }
}

// ---------------------------------------------------------------------------
// Wrapper

const void* TwistArrowBuilderWrap::getSegmentVertices(int32_t* size) const {
  // The data stays in the builder's list, so the pointer must not be used after the next build;
  // the size is in bytes.
  const CTwistArrowTriangleList& list = m_builder->segmentsList();
  if (size != nullptr) *size = static_cast<int32_t>(list.vertexCount() * sizeof(TwistArrowVertex));
  return list.vertices().data();
}

const uint16_t* TwistArrowBuilderWrap::getSegmentIndexData(int32_t* size) const {
  const CTwistArrowTriangleList& list = m_builder->segmentsList();
  if (size != nullptr) *size = static_cast<int32_t>(list.indexCount() * sizeof(uint16_t));
  return list.indices().data();
}

const uint16_t* TwistArrowBuilderWrap::getStripIndexData(int32_t* size) const {
  const CTwistArrowTriangleList& list = m_builder->edgeStripList();
  if (size != nullptr) *size = static_cast<int32_t>(list.indexCount() * sizeof(uint16_t));
  return list.indices().data();
}

std::unique_ptr<TwistArrowBuilderWrap> CreateTwistArrowBuilderWrap() {
  return std::make_unique<TwistArrowBuilderWrap>();
}

}  // namespace veld
