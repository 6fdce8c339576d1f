/*
 * Judges how sharply a polyline bends by adding up turn angles over a sliding stretch of path. A
 * vertex's turn comes from the directions of its two neighbouring segments, folded into 0 to pi.
 * CheckSmoothness and ScoreWalk both add the newest vertex, subtract those the window has left
 * behind, and fail once the sum exceeds the limit. The first measures distances as it goes, while
 * the scores need path lengths from the caller. ComputeTurnAngles must have filled the turns for
 * the same polyline before ScoreAnchorSmoothnessWithTurns reads them.
 */
#include "labels/geometry/label_helper.h"

#include <math.h>
#include <stddef.h>

#include <algorithm>

#include "glyph/label_base/label_log.h"

namespace veld {

namespace {

// The constants of the turn angle, as the angle rule states them.
constexpr double kTwoPi = 6.2831853071796;
constexpr double kThreePi = 9.4247779607694;
constexpr float kTwoPiFloat = 6.2831855f;
constexpr double kPi = 3.1415926535898;
constexpr float kPercent = 100.0f;

// With stride 2 there is no third float: index 2 would be the next point's x, or past the end of
// the array.
float Distance3(const float* a, const float* b, int32_t stride) {
  const float dx = b[0] - a[0];
  const float dy = b[1] - a[1];
  const float dz = stride > 2 ? b[2] - a[2] : 0.0f;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

// Adding three pi keeps the fmod argument positive, and taking pi off again centres the result on
// zero, so the wrap at 2 pi does not matter. In degrees, 350 and 10 give 340 + 540 = 880, then 160
// after the modulo, then -20, so a turn of 20.
float TurnOf(double a1, double a2) {
  const float diff = static_cast<float>(a1 - a2);
  return static_cast<float>(fabs(fmod(static_cast<double>(diff) + kThreePi, static_cast<double>(kTwoPiFloat)) - kPi));
}

// The score walk shared by both anchor scores; `turnAt(i)` gives the turn
// at vertex i.
template <typename TurnAt>
bool ScoreWalk(const float* points, int32_t stride, int32_t count, int32_t segment, const vitrel::Vector3f& anchorPoint,
               float labelLength, const float* cumulative, float windowSize, float maxTurn, uint8_t* score,
               TurnAt turnAt) {
  if (score != nullptr) *score = 0;
  if (points == nullptr || cumulative == nullptr || (stride != 2 && stride != 3) || count < 2) return false;
  if (segment < 0 || segment >= count - 1 || !(maxTurn > 0.0f)) return false;
  const float half = labelLength / 2.0f;
  const float* start = points + static_cast<ptrdiff_t>(segment) * stride;
  const float anchor[3] = {anchorPoint.x, anchorPoint.y, anchorPoint.z};
  // The straight distance equals path length only if the anchor lies on this segment.
  const float anchorPos = cumulative[segment] + Distance3(start, anchor, stride);
  // Backwards until half the label lies behind the anchor.
  float behind = anchorPos - cumulative[segment];
  int32_t idx = segment;
  // With path lengths 0, 10, 20, 30, 40, an anchor at 25 on segment 2 and a label of 20, behind
  // grows from 5 to 15 and idx ends at 1. The label starts on segment 1, so vertex 2 is the first
  // one under it. Reaching point 0 too early means the line is too short.
  while (behind < half) {
    if (idx == 0) return false;
    behind += cumulative[idx] - cumulative[idx - 1];
    --idx;
  }
  int32_t first = idx + 1;
  if (first >= count) return false;
  // Forwards from the window's first vertex to half the label ahead.
  float sum = 0.0f;
  int32_t oldest = first;
  int32_t v = first;
  // The length test runs before the end test, so a label may end on the last segment, and turnAt
  // is asked only for interior vertices.
  for (; cumulative[v] - anchorPos < half; ++v) {
    if (v >= count - 1) return false;
    const float pos = cumulative[v] - anchorPos;
    sum += turnAt(v);
    while (oldest < v && windowSize < pos - (cumulative[oldest] - anchorPos)) {
      sum -= turnAt(oldest);
      ++oldest;
    }
    if (sum > maxTurn) return false;
  }
  // The division relies on maxTurn being positive, as checked at entry. A remaining sum of a
  // quarter of maxTurn scores 75.
  const float ratio = std::min(std::max(1.0f - sum / maxTurn, 0.0f), 1.0f);
  if (score != nullptr) *score = static_cast<uint8_t>(ratio * kPercent);
  return true;
}

}  // namespace

double LabelHelper::DirectionAngle(float fromX, float fromY, float toX, float toY) {
  double a = atan2(static_cast<double>(toY - fromY), static_cast<double>(toX - fromX));
  if (a < 0.0) a += kTwoPi;
  return a;
}

float LabelHelper::TurnAngleAt(const float* points, int32_t stride, int32_t count, int32_t i) {
  if (points == nullptr || i <= 0 || i >= count - 1) return 0.0f;
  const float* prev = points + static_cast<ptrdiff_t>(i - 1) * stride;
  const float* cur = points + static_cast<ptrdiff_t>(i) * stride;
  const float* next = points + static_cast<ptrdiff_t>(i + 1) * stride;
  // Both directions point backwards along the line, which leaves their difference the same as for
  // forward ones.
  return TurnOf(DirectionAngle(cur[0], cur[1], prev[0], prev[1]), DirectionAngle(next[0], next[1], cur[0], cur[1]));
}

bool LabelHelper::ComputeTurnAngles(const float* points, int32_t stride, int32_t count, float* turns) {
  if (points == nullptr || turns == nullptr || count < 3 || (stride != 2 && stride != 3)) return false;
  turns[0] = 0.0f;
  turns[count - 1] = 0.0f;
  for (int32_t i = 1; i < count - 1; ++i) turns[i] = TurnAngleAt(points, stride, count, i);
  return true;
}

bool LabelHelper::CheckSmoothness(const vitrel::Vector3f* points, const int32_t& count, float windowSize,
                                  float maxTurn) {
  if (points == nullptr || count <= 0) return false;
  if (count < 3) return true;
  // Reading the points as one float array requires Vector3f to be exactly three consecutive
  // floats.
  const float* raw = &points[0].x;
  constexpr int32_t kStride = 3;
  // The window holds the vertices oldest..i; their distances are walked
  // again as the oldest leaves, so nothing is stored.
  float travelled = 0.0f;
  float oldestDistance = 0.0f;
  int32_t oldest = 1;
  float sum = 0.0f;
  for (int32_t i = 1; i <= count - 2; ++i) {
    travelled += Distance3(raw + (i - 1) * kStride, raw + i * kStride, kStride);
    if (i == 1) oldestDistance = travelled;
    sum += TurnAngleAt(raw, kStride, count, i);
    while (windowSize < travelled - oldestDistance) {
      if (oldest == i) {
        // Only a negative window would drop the newest vertex; it stays.
        veld::LabelLog(veld::kLabelLogInfo, veld::kLabelLogTagLabel, __func__, __LINE__,
                       "idxs:%d/%d distance:%f windowSize:%f", i, count - 1, static_cast<double>(travelled),
                       static_cast<double>(windowSize));
        break;
      }
      sum -= TurnAngleAt(raw, kStride, count, oldest);
      ++oldest;
      // This repeats the additions that built travelled, in the same order, so the two are equal
      // when oldest reaches i.
      oldestDistance += Distance3(raw + (oldest - 1) * kStride, raw + oldest * kStride, kStride);
    }
    if (sum > maxTurn) return false;
  }
  return true;
}

bool LabelHelper::ScoreAnchorSmoothness(const float* points, int32_t stride, int32_t count, int32_t segment,
                                        const vitrel::Vector3f& anchorPoint, float labelLength, const float* cumulative,
                                        float windowSize, float maxTurn, uint8_t* score) {
  return ScoreWalk(points, stride, count, segment, anchorPoint, labelLength, cumulative, windowSize, maxTurn, score,
                   [&](int32_t i) { return TurnAngleAt(points, stride, count, i); });
}

bool LabelHelper::ScoreAnchorSmoothnessWithTurns(const float* points, int32_t stride, int32_t count, int32_t segment,
                                                 const vitrel::Vector3f& anchorPoint, float labelLength,
                                                 const float* cumulative, const float* turns, float windowSize,
                                                 float maxTurn, uint8_t* score) {
  if (turns == nullptr) {
    if (score != nullptr) *score = 0;
    return false;
  }
  return ScoreWalk(points, stride, count, segment, anchorPoint, labelLength, cumulative, windowSize, maxTurn, score,
                   [&](int32_t i) { return turns[i]; });
}

}  // namespace veld
