/*
 * Turns arc descriptions into vertex and index buffers, either as a filled slice about its centre
 * or as a band with an optional inner fan. Descriptions pass through addArc, which refuses those
 * that would need more vertices than 16-bit indexes can address; build then sizes the buffers for
 * the stored entries and fills them. The buffers are written by index, so the sizes computed in
 * build must match what the loops emit. For the band, two coordinate generators supply texture
 * coordinates and alpha for the outer and inner edges.
 */
#include "overlay/point/arc/map_arc_builder.h"

#include <math.h>

#include <algorithm>
#include <cstdlib>

#include "map_modules/base_api/animation/interpolator_factory.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

const float kNoCoord[2] = {0.0f, 0.0f};

}  // namespace

// Radius, angles and width are cut to whole numbers toward zero, so a radius of 10.9 becomes 10. A
// step of 0.5 becomes 0 and is then raised to 1, which keeps a zero step out of descriptions made
// here; a step of -1 passes through unchanged.
ArcDesc MakeArcDesc(double x, double y, double z, float radius, float startAngle, float sweepAngle, float stepAngle,
                    float width, uint8_t increasing, uint8_t fill) {
  ArcDesc d;
  d.x = static_cast<float>(x);
  d.y = static_cast<float>(y);
  d.z = static_cast<float>(z);
  d.radius = static_cast<int32_t>(radius);
  d.startAngle = static_cast<int32_t>(startAngle);
  d.sweepAngle = static_cast<int32_t>(sweepAngle);
  const int32_t step = static_cast<int32_t>(stepAngle);
  d.stepAngle = (step == 0 || step == 1) ? 1 : step;
  d.width = static_cast<int32_t>(width);
  d.increasing = increasing;
  d.fill = fill;
  return d;
}

// Integer division drops an incomplete last segment: a sweep of 90 with step 7 gives 12 segments
// covering 84 degrees. A zero step is handled apart because it would divide by zero.
int32_t ArcSegmentCount(const ArcDesc& desc) {
  if (desc.stepAngle == arc::kStepPerDegree) return std::abs(desc.sweepAngle);
  if (desc.stepAngle == 0) return std::abs(desc.sweepAngle);
  return std::abs(desc.sweepAngle / desc.stepAngle);
}

// ---------------------------------------------------------------------------

ArcTexCoordGen::ArcTexCoordGen() = default;

ArcTexCoordGen::~ArcTexCoordGen() { DestroyInterpolator(m_interpolator); }

// May be called again: the previous interpolator is destroyed first. Without a texture no
// interpolator is needed and the call succeeds; otherwise it fails when none can be created.
bool ArcTexCoordGen::init(int16_t width, int16_t height, float u0, float v0, float u1, float v1, float step,
                          int32_t kind) {
  m_width = width;
  m_height = height;
  m_u0 = u0;
  m_v0 = v0;
  m_u1 = u1;
  m_v1 = v1;
  m_step = step;
  m_kind = kind;
  DestroyInterpolator(m_interpolator);
  m_interpolator = nullptr;
  if (kind == arc::kTextureNone) return true;
  InterpolatorDesc desc;
  desc.type = arc::kFadeInterpolatorType;
  desc.factor = arc::kFadeInterpolatorFactor;
  desc.tension = arc::kFadeInterpolatorTension;
  m_interpolator = CreateInterpolator(desc);
  return m_interpolator != nullptr;
}

// Rises from 0 at either end of the sweep to 1 in its middle, then goes through the easing curve.
// For a sweep of 90, m = 9 gives 9 / 45 = 0.2 before easing, and so does m = 81. The negated test
// also catches a NaN sweep.
float ArcTexCoordGen::fade(float m, float sweep) const {
  if (!(sweep > 0.0f)) return 0.0f;
  float a = std::min(m, sweep - m) / (sweep * 0.5f);
  a = std::max(0.0f, std::min(1.0f, a));
  return m_interpolator ? m_interpolator->getInterpolation(a) : a;
}

void ArcTexCoordGen::edge(float m, double cosM, double sinM, float sweep, float uv[2], float* alpha) const {
  switch (m_kind) {
    case arc::kTextureRadial: {
      // Edge points lie on a circle about the texture's middle whose radius is the distance of u0
      // from 0.5. With u0 = 0, e is -0.5, so the arc starts at (0, 0.5) and reaches (0.5, 1) after
      // 90 degrees.
      const float e = m_u0 - 0.5f;
      if (m > 0.0f && m_step > 0.0f) {
        uv[0] = 0.5f + e * static_cast<float>(cosM);
        uv[1] = 0.5f - e * static_cast<float>(sinM);
      } else {
        uv[0] = m_u0;
        uv[1] = 0.5f;
      }
      *alpha = fade(m, sweep);
      return;
    }
    case arc::kTextureLinear:
      uv[0] = (m_u0 + m_u1) * 0.5f;
      uv[1] = m_v1;
      *alpha = 1.0f;
      return;
    default:
      uv[0] = 0.0f;
      uv[1] = 0.0f;
      *alpha = 1.0f;
      return;
  }
}

void ArcTexCoordGen::centre(float sweep, float uv[2], float* alpha) const {
  switch (m_kind) {
    case arc::kTextureRadial:
      uv[0] = 0.5f;
      uv[1] = 0.5f;
      *alpha = fade(0.0f, sweep);
      return;
    case arc::kTextureLinear:
      uv[0] = (m_u0 + m_u1) * 0.5f;
      uv[1] = m_v0;
      *alpha = 1.0f;
      return;
    default:
      uv[0] = 0.0f;
      uv[1] = 0.0f;
      *alpha = 1.0f;
      return;
  }
}

// ---------------------------------------------------------------------------

void ArcBuffers::reserve(uint32_t vertices, uint32_t indexCapacity) {
  // Resizes rather than reserves, because addVertex and addTriangle write by index and need the
  // elements to exist. If either capacity is too small, all four arrays are assigned anew at the
  // requested sizes.
  if (vertexCapacity() >= vertices && this->indexCapacity() >= indexCapacity) {
    std::fill(positions.begin(), positions.end(), 0.0f);
    std::fill(texCoords.begin(), texCoords.end(), 0.0f);
    std::fill(alphas.begin(), alphas.end(), 0.0f);
    std::fill(indexes.begin(), indexes.end(), 0);
  } else {
    positions.assign(static_cast<size_t>(vertices) * 3, 0.0f);
    texCoords.assign(static_cast<size_t>(vertices) * 2, 0.0f);
    alphas.assign(vertices, 0.0f);
    indexes.assign(indexCapacity, 0);
  }
  resetCounts();
}

// Does no bounds check; the caller makes sure there is room first.
void ArcBuffers::addVertex(float x, float y, float z, const float uv[2], float alpha) {
  const size_t v = vertexCount;
  positions[v * 3] = x;
  positions[v * 3 + 1] = y;
  positions[v * 3 + 2] = z;
  texCoords[v * 2] = uv[0];
  texCoords[v * 2 + 1] = uv[1];
  alphas[v] = alpha;
  ++vertexCount;
}

void ArcBuffers::addTriangle(uint32_t a, uint32_t b, uint32_t c) {
  indexes[indexCount++] = static_cast<uint16_t>(a);
  indexes[indexCount++] = static_cast<uint16_t>(b);
  indexes[indexCount++] = static_cast<uint16_t>(c);
}

// ---------------------------------------------------------------------------

void CArcBuilderBase::reset() {
  m_main.resetCounts();
  m_entries.clear();
}

bool CArcBuilderBase::addArc(const ArcDesc& desc) {
  // The new arc is not in the list yet, so neededVertices has to count it on top of the stored
  // entries. A refused arc leaves the entries and the centre as they were.
  const uint64_t needed = neededVertices(desc);
  if (needed > arc::kMaxVertices) {
    VELD_LOGE(arc::kLogTag, "[this=%p]arc refused: %llu vertices exceed %u", static_cast<void*>(this),
              static_cast<unsigned long long>(needed), arc::kMaxVertices);
    return false;
  }
  m_entries.push_back(desc);
  m_centre = ArcPoint{desc.x, desc.y, desc.z};
  return true;
}

void CArcBuilderBase::computePoint(const ArcPoint& centre, float radius, float angleDegrees) {
  m_point.x = centre.x + radius * static_cast<float>(cos(angleDegrees * arc::kDegToRad));
  m_point.y = centre.y + radius * static_cast<float>(sin(angleDegrees * arc::kDegToRad));
  m_point.z = centre.z;
}

const float* CArcBuilderBase::positions(uint32_t* bytes) const {
  // The byte count covers the vertices written, not the capacity, so the pointer can be non-null
  // while the count is 0. The other getters work the same way.
  if (bytes) *bytes = m_main.vertexCount * arc::kPositionStride;
  return m_main.positions.empty() ? nullptr : m_main.positions.data();
}

const uint16_t* CArcBuilderBase::indexes(uint32_t* bytes) const {
  if (bytes) *bytes = m_main.indexCount * arc::kIndexStride;
  return m_main.indexes.empty() ? nullptr : m_main.indexes.data();
}

const float* CArcBuilderBase::texCoords(uint32_t* bytes) const {
  if (bytes) *bytes = m_main.vertexCount * arc::kTexCoordStride;
  return m_main.texCoords.empty() ? nullptr : m_main.texCoords.data();
}

const float* CArcBuilderBase::alphas(uint32_t* bytes) const {
  if (bytes) *bytes = m_main.vertexCount * arc::kAlphaStride;
  return m_main.alphas.empty() ? nullptr : m_main.alphas.data();
}

// ---------------------------------------------------------------------------

uint64_t CArcFanBuilder::neededVertices(const ArcDesc& desc) const {
  // Only the first entry is drawn: the centre, the arc points and the
  // centre's closing copy.
  const ArcDesc& first = m_entries.empty() ? desc : m_entries.front();
  // n segments have n + 1 arc points, and the two centre vertices make n + 3: a sweep of 90 with
  // step 10 needs 9 + 3 = 12.
  return static_cast<uint64_t>(ArcSegmentCount(first)) + 3;
}

bool CArcFanBuilder::build() {
  m_fullTurn = false;
  if (m_entries.empty()) return hasGeometry();
  const ArcDesc& d = m_entries.front();
  const uint32_t n = static_cast<uint32_t>(ArcSegmentCount(d));
  const uint32_t vertices = n + 3;
  const uint32_t indexCapacity = n * 3;
  m_main.reserve(vertices, indexCapacity);
  // The slice turns about its centre: with the triangles anchored on an arc
  // point instead, anything short of a full turn would fill only the
  // sliver between the chord and the arc.
  m_main.addVertex(d.x, d.y, d.z, kNoCoord, 1.0f);
  const double r = d.radius;
  for (uint32_t i = 0; i <= n; ++i) {
    // Keeps the last slot free for the closing centre vertex.
    if (m_main.vertexCount + 1 >= vertices) break;
    if (i >= 1 && m_main.indexCount + 3 > indexCapacity) break;
    double angle = static_cast<double>(d.startAngle) + static_cast<double>(i) * d.stepAngle;
    if (angle > 360.0) angle -= 360.0;
    m_main.addVertex(static_cast<float>(d.x + cos(angle * arc::kDegToRad) * r),
                     static_cast<float>(d.y + sin(angle * arc::kDegToRad) * r), d.z, kNoCoord, 1.0f);
    // Vertex 0 is the centre, so arc point i sits at vertex i + 1 and the triangle joins the
    // centre to points i - 1 and i.
    if (i >= 1) m_main.addTriangle(0, i, i + 1);
  }
  // The centre closes the outline of a slice.
  m_main.addVertex(d.x, d.y, d.z, kNoCoord, 1.0f);
  // Tests the degrees really covered, not the requested sweep. A sweep of 360 with step 10 covers
  // 36 * 10 = 360 and closes; with step 7 it covers only 51 * 7 = 357 and keeps the outline of a
  // slice.
  const int64_t turned = static_cast<int64_t>(n) * std::abs(d.stepAngle);
  m_fullTurn = turned >= arc::kFullTurnDegrees && m_main.vertexCount == vertices;
  return hasGeometry();
}

// For a full turn of 36 segments there are 39 vertices, and the range is 37 vertices from vertex
// 1. The last arc point falls on the first, which closes the circle without lines to the centre.
void CArcFanBuilder::outlineRange(uint32_t* first, uint32_t* count) const {
  const uint32_t v = m_main.vertexCount;
  if (v < 3) {
    *first = 0;
    *count = v;
    return;
  }
  if (m_fullTurn) {
    // The circle: the arc points, without the centre at either end.
    *first = 1;
    *count = v - 2;
    return;
  }
  *first = 0;
  *count = v;
}

// ---------------------------------------------------------------------------

CArcBuilder::CArcBuilder() = default;
CArcBuilder::~CArcBuilder() = default;

void CArcBuilder::reset() {
  CArcBuilderBase::reset();
  m_fan.resetCounts();
}

void CArcBuilder::setTexture(int32_t kind, const void* texture, int16_t width, int16_t height, float edgeRatio) {
  // An unchanged texture keeps the coordinate generators. Any change drops them, and the next
  // build makes new ones from the new values.
  if (kind == m_textureKind && texture == m_texture && fabsf(edgeRatio - m_edgeRatio) <= arc::kRatioEpsilon &&
      width == m_textureWidth && height == m_textureHeight) {
    return;
  }
  m_textureKind = kind;
  m_texture = texture;
  m_textureWidth = width;
  m_textureHeight = height;
  m_edgeRatio = edgeRatio;
  m_inner.reset();
  m_outer.reset();
}

bool CArcBuilder::addArc(const ArcDesc& desc) {
  if (!CArcBuilderBase::addArc(desc)) return false;
  // Set only after the base has accepted the arc. The flag belongs to the builder, not the entry,
  // so one filled arc gives every drawn entry an inner fan.
  if (desc.fill) m_fill = true;
  return true;
}

uint64_t CArcBuilder::neededVertices(const ArcDesc& desc) const {
  // The band and its inner fan live in buffers of their own; the band is
  // the larger of the two.
  uint64_t total = 0;
  // An entry emits at most 2 * (n + 1) vertices, two per position, and 2 more are allowed as
  // margin; 90 segments count as 184. The sum is 64-bit so that it cannot wrap before the limit
  // test.
  for (const ArcDesc& e : m_entries) total += 2ull * ArcSegmentCount(e) + 4;
  return total + 2ull * ArcSegmentCount(desc) + 4;
}

// Sizes the buffers for all entries together before any is emitted, since buildArcInner only
// appends. An entry with zero sweep is counted but draws nothing.
bool CArcBuilder::build() {
  uint32_t vertices = 0;
  uint32_t indexCapacity = 0;
  uint32_t fanVertices = 0;
  uint32_t fanIndexes = 0;
  for (const ArcDesc& e : m_entries) {
    const uint32_t n = static_cast<uint32_t>(ArcSegmentCount(e));
    vertices += 2 * n + 4;
    indexCapacity += 6 * (n + 1);
    fanVertices += n + 3;
    fanIndexes += 3 * n + 3;
  }
  m_main.reserve(vertices, indexCapacity);
  if (m_fill) {
    m_fan.reserve(fanVertices, fanIndexes);
  } else {
    m_fan.resetCounts();
  }
  for (const ArcDesc& e : m_entries) {
    if (e.sweepAngle != 0) buildArcInner(e);
  }
  return hasGeometry();
}

void CArcBuilder::buildArcInner(const ArcDesc& d) {
  if (m_main.positions.empty() || m_main.indexes.empty()) {
    VELD_LOGE(arc::kLogTag, "[this=%p]build arc fialed. pVertex:%p pIndex:%p", static_cast<void*>(this),
              static_cast<const void*>(m_main.positions.data()), static_cast<const void*>(m_main.indexes.data()));
    return;
  }
  const float step = static_cast<float>(std::abs(d.stepAngle));
  // The generators are shared by all entries and made by the first one that needs them. Its step
  // serves the later ones too, which works because edge only tests whether the step is positive.
  // They are built in locals so that a failed init leaves the members empty and a later call tries
  // again.
  if (!m_inner || !m_outer) {
    auto inner = std::make_unique<ArcTexCoordGen>();
    auto outer = std::make_unique<ArcTexCoordGen>();
    const float r = m_edgeRatio;
    // The inner edge uses the texture rectangle inset by the edge ratio: 0.1 gives 0.1 to 0.9,
    // against 0 to 1 for the outer edge.
    if (!inner->init(m_textureWidth, m_textureHeight, r, r, 1.0f - r, 1.0f - r, step, m_textureKind) ||
        !outer->init(m_textureWidth, m_textureHeight, 0.0f, 0.0f, 1.0f, 1.0f, step, m_textureKind)) {
      VELD_LOGE(arc::kLogTag, "[this=%p]init texture builder failed.", static_cast<void*>(this));
      return;
    }
    m_inner = std::move(inner);
    m_outer = std::move(outer);
  }
  const float sweep = static_cast<float>(d.sweepAngle);
  // The direction comes from the increasing flag alone; the loop over positions below needs a
  // positive sweep to advance.
  const double dir = d.increasing ? 1.0 : -1.0;
  const double radius = d.radius;
  const double width = d.width;
  // Each position writes its outer vertex first and its inner one second, so this entry's inner
  // vertices start one past the current count and follow at every second index.
  const uint32_t firstInner = m_main.vertexCount + 1;

  // The radius vector turns by one step at a time; the angle of position
  // M is start + dir * M, from cos and sin of the start and of M.
  const double startRad = d.startAngle * arc::kDegToRad;
  const double cosS = cos(startRad);
  const double sinS = sin(startRad);
  const double cosStep = cos(step * arc::kDegToRad);
  const double sinStep = sin(step * arc::kDegToRad);
  double cosM = 1.0;
  double sinM = 0.0;

  // Applies the angle sum formulas to get the unit vector at start + dir * M. With start 90, dir
  // -1 and M 30, ux is sin 30 = 0.5 and uy is cos 30 = 0.866, which is the direction of 60
  // degrees.
  auto emit = [&](float m) {
    const double ux = cosS * cosM - dir * sinS * sinM;
    const double uy = sinS * cosM + dir * cosS * sinM;
    float uv[2];
    float alpha = 1.0f;
    m_outer->edge(m, cosM, sinM, sweep, uv, &alpha);
    m_main.addVertex(static_cast<float>(d.x + ux * radius), static_cast<float>(d.y + uy * radius), d.z, uv, alpha);
    m_inner->edge(m, cosM, sinM, sweep, uv, &alpha);
    m_main.addVertex(static_cast<float>(d.x + ux * (radius - width)), static_cast<float>(d.y + uy * (radius - width)),
                     d.z, uv, alpha);
  };

  if (m_main.vertexCount + 2 > m_main.vertexCapacity()) return;
  emit(0.0f);
  const uint32_t startOuter = m_main.vertexCount - 2;
  m_point = ArcPoint{m_main.positions[startOuter * 3], m_main.positions[startOuter * 3 + 1],
                     m_main.positions[startOuter * 3 + 2]};
  if (step > 0.0f) {
    // Only whole steps are drawn: a sweep of 95 with step 10 ends at 90.
    for (float m = step; m <= sweep; m += step) {
      if (m_main.vertexCount + 2 > m_main.vertexCapacity() || m_main.indexCount + 6 > m_main.indexCapacity()) break;
      // The new cosine waits in c because the sine update still needs the old one. Turning by a
      // fixed step this way saves calling cos and sin for each position.
      const double c = cosM * cosStep - sinM * sinStep;
      sinM = sinM * cosStep + cosM * sinStep;
      cosM = c;
      emit(m);
      const uint32_t k = m_main.vertexCount;
      // k - 4 and k - 3 are the previous outer and inner vertices, k - 2 and k - 1 the new ones.
      // For k = 4 the triangles are 0, 1, 2 and 1, 2, 3; they wind opposite ways, so back-face
      // culling would drop one of each pair.
      m_main.addTriangle(k - 4, k - 3, k - 2);
      m_main.addTriangle(k - 3, k - 2, k - 1);
    }
  }
  const uint32_t lastInner = m_main.vertexCount - 1;

  if (!m_fill || m_fan.positions.empty() || m_fan.indexes.empty()) return;
  if (m_fan.vertexCount + 1 > m_fan.vertexCapacity()) return;
  // Each entry's fan turns about its own centre vertex.
  const uint32_t base = m_fan.vertexCount;
  float uv[2];
  float alpha = 1.0f;
  m_inner->centre(sweep, uv, &alpha);
  m_fan.addVertex(d.x, d.y, d.z, uv, alpha);
  // Copies the band's inner vertices with their coordinates and alpha, so the fan meets the band
  // without a seam.
  for (uint32_t v = firstInner; v <= lastInner; v += 2) {
    if (m_fan.vertexCount + 1 > m_fan.vertexCapacity()) break;
    const float* p = &m_main.positions[static_cast<size_t>(v) * 3];
    m_fan.addVertex(p[0], p[1], p[2], &m_main.texCoords[static_cast<size_t>(v) * 2], m_main.alphas[v]);
    // Counts this entry's fan vertices, centre included; a triangle needs three. At m = 3 it is
    // base, base + 2, base + 1, and at m = 4 base, base + 3, base + 2.
    const uint32_t m = m_fan.vertexCount - base;
    if (m >= 3) {
      if (m_fan.indexCount + 3 > m_fan.indexCapacity()) break;
      m_fan.addTriangle(base, base + m - 1, base + m - 2);
    }
  }
}

// An unknown kind gives null, so the caller checks the result.
std::unique_ptr<CArcBuilderBase> CreateArcBuilder(int32_t kind) {
  switch (kind) {
    case arc::kBuilderFan:
      return std::make_unique<CArcFanBuilder>();
    case arc::kBuilderBand:
      return std::make_unique<CArcBuilder>();
    default:
      return nullptr;
  }
}

}  // namespace veld
