/*
 * Packs a fade into the sub-centimetre digits of a height and unpacks it again, and holds the
 * small geometric helpers used beside that coding. SplitHeight and JoinHeight are the two
 * directions of the coding, and InterpolateEncoded runs through both so that height and fade are
 * blended apart. The edge fade functions skip the height and read the digits through
 * FadeFromDigits. The rest covers value splitting, planes, matrix inversion and profile lookup. No
 * function keeps state, so calls may come in any order.
 */
#include "map_lane/render/lane_tool_values.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <limits>

namespace lane {
namespace LaneTool {

namespace {

constexpr double kCenti = 100.0;
constexpr double kToCenti = 0.01;
constexpr double kHalf = 0.5;
constexpr double kDigitRound = 0.005;
constexpr int64_t kDigitPairs = 100;
// In centimetres. It must stay below 0.1: a coded height reaches 0.9 above its centimetre at full
// fade, and a larger guard would push it into the next one.
constexpr double kHeightRound = 0.05;
constexpr double kCeilingTrunc = 0.9;
constexpr int kMatrixSide = 4;

double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

}  // namespace

uint32_t FoldMainKey(uint32_t mainkey) {
  if (mainkey == kLaneMainKeyBaseAlias) return kLaneMainKeyBase;
  if (mainkey == kLaneMainKeyEdgeAlias) return kLaneMainKeyEdge;
  return mainkey;
}

bool IsRailType(uint32_t elementType) { return elementType == kLaneElementRailA || elementType == kLaneElementRailB; }

// Heights below zero are first lifted by a whole number, so that truncation goes down as it does
// above zero. For z = -2.345, a is 3 and b is 65.5, which gives height 0.65 - 3 = -2.35 and fade
// 0.5; JoinHeight turns these back into -2.345.
LaneSplitHeight SplitHeight(double z) {
  const double a = z < 0 ? trunc(1.0 - z) : 0.0;
  const float b = static_cast<float>((a + z) * kCenti);
  // The coding adds 0.1 to 0.9 centimetres above the height, so the height
  // is the centimetre below (with a guard against float error), never the
  // nearest one: rounding to nearest would lift every height whose fade is
  // 0.5 or more by a centimetre.
  const double height = trunc(b + kHeightRound) * kToCenti - a;
  // The small addend rounds b to its nearest hundredth. For z = 12.345, b is 1234.5, the digits
  // are 50 and the fade is (50 - 10) * 0.0125 = 0.5. A plain height with digits 00 comes out
  // negative here and is clamped to fade 0.
  const int64_t digits = static_cast<int64_t>(trunc((b + kDigitRound) * kCenti)) % kDigitPairs;
  const double fade = clamp01(static_cast<double>(digits - kLaneFadeDigitBase) * kLaneFadeDigitScale);
  return {height, static_cast<float>(fade)};
}

// The clamp keeps the added part between 0.001 and 0.009, so a fade outside 0 to 1 cannot change
// the centimetre that SplitHeight reads back.
double JoinHeight(double height, double fade) { return height + clamp01(fade) * kLaneFadeSpan + kLaneFadeMark; }

// Blending the coded z directly would turn part of a height step into fade. Between 1.001 and
// 1.011, both of fade 0, t = 0.3 would give 1.004, which reads as fade 0.375; splitting first
// gives height 1.00, fade 0 and z = 1.001. t is not clamped, so values outside 0 to 1 extrapolate
// x, y and height, while JoinHeight limits the fade.
veld::lnds::LaneVec3d InterpolateEncoded(const veld::lnds::LaneVec3d* points, size_t count, size_t i, double t) {
  if (points == nullptr || count == 0) return {};
  // An index past the end falls back to the last point, which is then returned with its coded z
  // unchanged and t ignored.
  if (i >= count) i = count - 1;
  if (i + 1 >= count) return points[i];
  const veld::lnds::LaneVec3d& p = points[i];
  const veld::lnds::LaneVec3d& q = points[i + 1];
  const LaneSplitHeight hp = SplitHeight(p.z);
  const LaneSplitHeight hq = SplitHeight(q.z);
  const double height = trunc((hp.height + (hq.height - hp.height) * t) * kCenti + kHalf) * kToCenti;
  const double fade = hp.fade + (hq.fade - hp.fade) * t;
  return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, JoinHeight(height, fade)};
}

// floor keeps the fraction in 0 to 1 for negative z too, so -2.345 and 12.345 both give 0.5. hi
// must differ from lo, since their difference is the divisor.
float FadeFromDigits(double z, double lo, double hi, double cap) {
  const double scaled = z * kCenti;
  const double d = scaled - floor(scaled);
  const float f = static_cast<float>((d - lo) / (hi - lo));
  return static_cast<float>(std::min(cap, std::max(0.0, static_cast<double>(f))));
}

// The dim flag raises the lower end: f = 0 gives about 0.2 instead of 0, while f = 1 stays 1.
float EdgeFade(bool dim, double z) {
  const float f = FadeFromDigits(z, kLaneFadeLow, kLaneFadeHigh, 1.0);
  return dim ? static_cast<float>(1.0 + (1.0 - f) * kLaneEdgeFadeDim) : f;
}

float EdgeFadeTimes4(double z) { return 4.0f * FadeFromDigits(z, kLaneFadeLow, kLaneFadeHigh, 1.0); }

// Gives the same result as CentiValue with factor 2. For h = 250, g is 2.5 and k is 2, so the
// result is 0.045.
double DecodeHeight(double h) {
  const double g = h * kToCenti;
  const double n = trunc(g);
  const double k = trunc(n + kCeilingTrunc);
  return (g + k) * kToCenti;
}

double RoundHeight(double h) { return trunc(h * kCenti + kHeightRound) * kToCenti; }

// Both bounds are exclusive, so lists holding just 0 and 1 report false, as does a null list.
bool HasPartialFade(const float* values, size_t count) {
  for (size_t i = 0; values != nullptr && i < count; ++i) {
    if (values[i] > kLanePartialFadeLow && values[i] < kLanePartialFadeHigh) return true;
  }
  return false;
}

bool HasFadeCode(const uint8_t* bytes, size_t count) {
  return bytes != nullptr && std::find(bytes, bytes + count, kLaneFadeCodeByte) != bytes + count;
}

// The step argument counts steps per unit, while the returned step is the length of one. For value
// 1.1 and step 4 the length is 0.25, the count 4 and the remainder 0.1. Truncation gives a
// negative value a count and remainder that are negative or zero.
LaneStepSplit SplitByStep(double value, double step) {
  const double s = fabs(step) <= kLaneStepEpsilon ? 1.0 : 1.0 / step;
  const double q = value / s;
  const double n = trunc(q);
  return {static_cast<float>((q - n) * s), s, static_cast<int64_t>(n)};
}

// Scales the whole part of a by factor and leaves its fraction alone. For value 250 and factor 10,
// a is 2.5 and j is 18, so the result is 20.5 * 0.01 = 0.205.
double CentiValue(double value, double factor) {
  const double a = value * kToCenti;
  const double i = trunc(a);
  const double j = trunc(i * (factor - 1.0) + kCeilingTrunc);
  return (a + j) * kToCenti;
}

void SwapXY(float* points, size_t size, size_t n) {
  if (points == nullptr || n > size) return;
  for (size_t i = 0; i < n; ++i) std::swap(points[3 * i], points[3 * i + 1]);
}

LanePlane PlaneFromPoints(const veld::lnds::LaneVec3d& p0, const veld::lnds::LaneVec3d& p1,
                          const veld::lnds::LaneVec3d& p2) {
  const double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
  const double vx = p2.x - p0.x, vy = p2.y - p0.y, vz = p2.z - p0.z;
  // Cross product of the two edges from p0, so points running counter-clockwise seen from above
  // get a normal with positive c. Swapping p1 and p2 flips the plane.
  double a = uy * vz - uz * vy;
  double b = uz * vx - ux * vz;
  double c = ux * vy - uy * vx;
  const double squared = a * a + b * b + c * c;
  if (squared > kLaneNormalizeEpsilon) {
    const double length = sqrt(squared);
    a /= length, b /= length, c /= length;
  }
  // d has to be computed after the normalisation, so that it matches the final normal and p0
  // satisfies the plane equation even when the points are nearly collinear.
  return {a, b, c, -(a * p0.x + b * p0.y + c * p0.z)};
}

// The cofactors go to a local array first, so out may be the same array as m. Row-major and
// column-major matrices both work, as long as input and output are read the same way.
bool InvertMatrix4d(double out[16], const double m[16]) {
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The limit is absolute and therefore depends on scale: a matrix that scales three axes by 0.001
  // has determinant 1e-9 and is refused.
  if (fabs(det) <= kLaneDeterminantEpsilon) return false;
  for (int i = 0; i < kMatrixSide * kMatrixSide; ++i) out[i] = inv[i] / det;
  return true;
}

veld::lnds::LaneVec3d BoxHalfExtents(const LaneBox3d& box) {
  return {(box.max.x - box.min.x) * kHalf, (box.max.y - box.min.y) * kHalf, (box.max.z - box.min.z) * kHalf};
}

// Works in plan and ignores z. For a line from (0, 0) to (10, 0) with values 0 and 1, the point
// (4, 3) has t = 0.4 and squared distance 9, and gets 0.4.
void ProfileValuesAt(size_t count, const LaneFloat3* points, const std::vector<LaneFloat3>& line,
                     const std::vector<float>& values, float* out) {
  if (points == nullptr || out == nullptr || line.size() < 2 || values.size() != line.size()) return;
  for (size_t v = 0; v < count; ++v) {
    double best = std::numeric_limits<double>::max();
    float value = 0.0f;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const double dx = static_cast<double>(line[i + 1].x) - line[i].x;
      const double dy = static_cast<double>(line[i + 1].y) - line[i].y;
      const double length2 = dx * dx + dy * dy;
      // Repeated line points form a segment without plan length, which would divide by zero below.
      if (length2 <= 0.0) continue;
      const double t = ((points[v].x - line[i].x) * dx + (points[v].y - line[i].y) * dy) / length2;
      // Points beyond the line's ends, or in the wedge outside a bend, can fail this test for
      // every segment and then keep the value 0.
      if (t < 0.0 || t > 1.0) continue;
      const double px = line[i].x + t * dx - points[v].x;
      const double py = line[i].y + t * dy - points[v].y;
      const double distance = px * px + py * py;
      // Squared distances are enough for comparing. On a tie the earlier segment wins.
      if (distance < best) {
        best = distance;
        value = static_cast<float>(values[i] + t * (static_cast<double>(values[i + 1]) - values[i]));
      }
    }
    out[v] = value;
  }
}

float ProfileValueAt(const LaneFloat3& point, const std::vector<LaneFloat3>& line, const std::vector<float>& values) {
  // ProfileValuesAt writes nothing for an unusable line, so this start value is what the caller
  // then receives.
  float value = 0.0f;
  ProfileValuesAt(1, &point, line, values, &value);
  return value;
}

}  // namespace LaneTool
}  // namespace lane
