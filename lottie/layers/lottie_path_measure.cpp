/*
 * Measures paths by length in two ways and cuts a draw object's path to a stretch of its length.
 * PathMeasure turns a command buffer into line and cubic segments, and a lookup then picks the
 * segment that holds a distance and interpolates inside it. OutlineMeasure does this over the
 * points of an outline, which it refers to and does not copy, so the object has to stay alive
 * while it is in use. TrimRenderObj extracts its pieces through it first and only then resets the
 * path and writes them back as lines.
 */
#include "lottie/layers/lottie_path_measure.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "lottie/lottie_log.h"
#include "lottie/lottie_path_buffer.h"
#include "lottie/lottie_render_obj.h"

namespace orvo {
namespace lottie {

namespace {

constexpr float kMeasureEpsilon = 1e-8f;
// Compared with the distance of end - start from 1: a trim from 0 to 0.995 is off by 0.005 and
// leaves the path uncut, whatever the offset.
constexpr float kWholeTrim = 0.01f;

float Distance(const Vector2_f& a, const Vector2_f& b) { return hypotf(b.x - a.x, b.y - a.y); }

Vector2_f CubicAt(const Vector2_f* p, float t) {
  const float u = 1.0f - t;
  const float w0 = u * u * u, w1 = 3.0f * t * u * u, w2 = 3.0f * t * t * u, w3 = t * t * t;
  return Vector2_f{w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x,
                   w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y};
}

// Floor modulo of the values truncated to integers.
float FloorMod(float value, int32_t total) {
  // In doubles, exact for every float and int32 (a length times a huge
  // offset need not fit any integer type); no number gives 0.
  if (!isfinite(value) || total == 0) return 0.0f;
  double r = fmod(trunc(static_cast<double>(value)), static_cast<double>(total));
  // fmod keeps the sign of the dividend, so a negative remainder moves up by one total: -30.6 of
  // 100 truncates to -30 and gives 70.
  if (r != 0.0 && ((r < 0.0) != (total < 0))) r += total;
  return static_cast<float>(r);
}

// The path of a render object, filled by the shape data's walk.
class RenderObjPathSink : public PathSink {
 public:
  explicit RenderObjPathSink(RenderObj* obj) : obj_(obj) {}
  void resetPath() override { obj_->resetPath(); }
  void moveTo(float x, float y) override { obj_->moveTo(x, y); }
  void lineTo(float x, float y) override { obj_->lineTo(x, y); }
  void cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) override {
    obj_->cubicTo(x1, y1, x2, y2, x3, y3);
  }
  void closePath() override { obj_->closePath(); }

 private:
  // Borrowed and used without a test; BuildShapePath rejects null before it makes the sink.
  RenderObj* obj_;
};

}  // namespace

void PathMeasure::setPath(const PathBuffer& path) {
  m_segments.clear();
  m_total = 0.0f;
  Vector2_f current;
  const float* f = path.data();
  const size_t n = path.count();
  size_t i = 0;
  while (i < n) {
    const float code = f[i];
    // The bound on i keeps both coordinates inside the buffer. A move adds no segment, so the gap
    // between two subpaths has no length.
    if (code == kPathMoveTo && i + 2 < n) {
      current = Vector2_f{f[i + 1], f[i + 2]};
      i += 3;
    } else if (code == kPathLineTo && i + 2 < n) {
      Segment s;
      s.kind = kSegmentLine;
      s.points[0] = current;
      s.points[1] = Vector2_f{f[i + 1], f[i + 2]};
      s.length = Distance(s.points[0], s.points[1]);
      m_total += s.length;
      current = s.points[1];
      m_segments.push_back(s);
      i += 3;
    } else if (code == kPathCubicTo && i + 6 < n) {
      Segment s;
      s.kind = kSegmentCubic;
      s.points[0] = current;
      s.points[1] = Vector2_f{f[i + 1], f[i + 2]};
      s.points[2] = Vector2_f{f[i + 3], f[i + 4]};
      s.points[3] = Vector2_f{f[i + 5], f[i + 6]};
      Vector2_f prev = s.points[0];
      // The curve is summed as 499 chords; k = 499 gives t = 1, so the last chord ends on the end
      // point.
      for (int32_t k = 1; k < kCubicLengthSamples; ++k) {
        const Vector2_f p = CubicAt(s.points, static_cast<float>(k) / (kCubicLengthSamples - 1));
        s.length += Distance(prev, p);
        prev = p;
      }
      m_total += s.length;
      current = s.points[3];
      m_segments.push_back(s);
      i += 7;
    } else {
      ++i;  // an unknown code, or a command cut short
    }
  }
}

size_t PathMeasure::findSegIndex(float distance, float* start) const {
  float sum = 0.0f;
  for (size_t i = 0; i < m_segments.size(); ++i) {
    // A distance on a boundary belongs to the earlier segment: with lengths 10 and 20, distance 10
    // gives segment 0 and distance 15 gives segment 1 with start 10.
    if (sum + m_segments[i].length >= distance) {
      *start = sum;
      return i;
    }
    sum += m_segments[i].length;
  }
  LOTTIE_LOGI("segment not found\n");
  return 0;
}

bool PathMeasure::getPosTan(float distance, Vector2_f* pos, Vector2_f* tan) const {
  (void)tan;
  if (m_segments.empty()) {
    LOTTIE_LOGI("_pathSegments size = 0\n");
    return false;
  }
  float start = 0.0f;
  const Segment& s = m_segments[findSegIndex(distance, &start)];
  // A segment of no length would divide by zero, so its first point is used.
  const float t = s.length > 0.0f ? (distance - start) / s.length : 0.0f;
  if (s.kind == kSegmentLine) {
    *pos = Vector2_f{s.points[0].x + t * (s.points[1].x - s.points[0].x),
                     s.points[0].y + t * (s.points[1].y - s.points[0].y)};
  } else {
    *pos = CubicAt(s.points, t);
  }
  return true;
}

OutlineMeasure::OutlineMeasure(const RenderObj& obj) : m_points(obj.outline()) {
  if (m_points.size() < 2) return;
  m_lengths.reserve(m_points.size());
  // Entry i is the length up to point i: gaps of 3 and 4 give 0, 3, 7. With fewer than two points
  // the list stays empty, which the other methods test for.
  m_lengths.push_back(0.0f);
  for (size_t i = 1; i < m_points.size(); ++i) {
    m_total += Distance(m_points[i - 1], m_points[i]);
    m_lengths.push_back(m_total);
  }
}

bool OutlineMeasure::segmentOf(float value, size_t* index) const {
  if (m_lengths.size() < 2) return false;
  // The last k with lengths[k] <= value, then checked against lengths[k + 1].
  auto it = std::upper_bound(m_lengths.begin(), m_lengths.end(), value);
  if (it == m_lengths.begin()) return false;
  size_t k = static_cast<size_t>(it - m_lengths.begin()) - 1;
  // The full length finds the last point, which starts no segment, so it moves back by one: in 0,
  // 3, 7 the value 7 gives k = 2, then 1. The check below still refuses 8, and a NaN as well.
  if (k >= m_lengths.size() - 1) k = m_lengths.size() - 2;
  if (!(m_lengths[k] <= value && value <= m_lengths[k + 1])) return false;
  *index = k;
  return true;
}

Vector2_f OutlineMeasure::pointAt(size_t i, float value) const {
  if (fabsf(m_lengths[i] - value) <= kMeasureEpsilon) return m_points[i];
  const float span = m_lengths[i + 1] - m_lengths[i];
  // Two equal neighbouring points have a span of 0, and the first of them is taken. Index i + 1
  // exists because segmentOf stops one short of the last point.
  const float t = span > 0.0f ? (value - m_lengths[i]) / span : 0.0f;
  return Vector2_f{m_points[i].x + t * (m_points[i + 1].x - m_points[i].x),
                   m_points[i].y + t * (m_points[i + 1].y - m_points[i].y)};
}

void OutlineMeasure::extract(std::vector<Vector2_f>* out, float from, float to) const {
  if (m_lengths.size() < 2) return;
  to = std::min(std::max(to, 0.0f), m_total);
  // With from below to, i cannot exceed j. For lengths 0, 3, 7 a cut from 1 to 5 appends the point
  // at 1, the vertex at 3 and the point at 5.
  if (!(from < to)) return;
  size_t i = 0, j = 0;
  if (!segmentOf(from, &i) || !segmentOf(to, &j)) return;
  out->push_back(pointAt(i, from));
  for (size_t k = i + 1; k <= j; ++k) out->push_back(m_points[k]);
  out->push_back(pointAt(j, to));
}

void TrimRenderObj(RenderObj* obj, float start, float end, float offset) {
  if (obj == nullptr) return;
  const OutlineMeasure measure(*obj);
  const int32_t total = measure.getTotal();
  if (total < 1) return;
  if (fabsf(start - 1.0f) <= kMeasureEpsilon && fabsf(end) <= kMeasureEpsilon) return;
  if (fabsf(end - start - 1.0f) < kWholeTrim) return;
  const float t = static_cast<float>(total);
  const float a = t * start, b = t * end, o = t * offset;
  // Taking the smaller one first lets start and end come in either order.
  float u = o + std::min(a, b);
  float v = o + std::max(a, b);
  // Both ends wrap together: at total 100, 120 and 160 become 20 and 60. If only v is past the
  // end, it stays there for the split below.
  if (u >= t && v >= t) {
    u = FloorMod(u, total);
    v = FloorMod(v, total);
  }
  if (u < 0.0f) u = FloorMod(u, total);
  if (v < 0.0f) v = FloorMod(v, total);
  if (fabsf(v - u) <= kMeasureEpsilon) {
    obj->resetPath();
    return;
  }
  // A start at or after the end means the stretch crosses the seam. At total 100, start 0.2, end
  // 0.6 and offset -0.5 give u = -30, wrapped to 70, and v = 10; first becomes -30, and the pieces
  // are 70 to 100 and 0 to 10.
  const float first = u >= v ? u - t : u;
  std::vector<Vector2_f> piece1, piece2;
  if (v > t) {
    measure.extract(&piece1, first, v);
    measure.extract(&piece2, 0.0f, fmodf(v, t));
  } else if (first < 0.0f) {
    measure.extract(&piece1, first + t, t);
    measure.extract(&piece2, 0.0f, v);
  } else {
    measure.extract(&piece1, first, v);
  }
  obj->resetPath();
  if (piece1.size() >= 2) {
    obj->moveTo(piece1[0].x, piece1[0].y);
    for (size_t k = 1; k < piece1.size(); ++k) obj->lineTo(piece1[k].x, piece1[k].y);
  }
  // No moveTo here, so a stretch across the seam goes on as the same contour.
  for (const Vector2_f& p : piece2) obj->lineTo(p.x, p.y);
}

void BuildShapePath(const ShapeData& shape, RenderObj* obj) {
  if (obj == nullptr) return;
  RenderObjPathSink sink(obj);
  ShapeDataToPath(shape, &sink);
}

// Comes to 1 within float rounding: the hypotenuse of two sides of 1.4142135 is 2, and half of
// that is 1.
float StrokeScale() { return hypotf(1.4142135f, 1.4142135f) * 0.5f; }

}  // namespace lottie
}  // namespace orvo
