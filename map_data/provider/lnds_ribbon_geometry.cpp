/*
 * Pairs two border polylines into a centre line, and widens one line into two borders. The centre
 * line comes from walking both inputs in step by their share of arc length, on the coordinates as
 * given. The ribbon projects its points to Mercator metres, drops near repeats, offsets the rest
 * along miters and projects back. Neither function keeps state between calls.
 */
#include "map_data/provider/lnds_ribbon_geometry.h"

#include <math.h>

namespace veld {
namespace lnds {

namespace {

constexpr double kEarthRadius = 6378137.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxLatitudeRad = 1.4844222297453322;
constexpr double kSameParameter = 1e-12;
constexpr double kSamePoint = 0.0001;
constexpr float kMinMiterLength = 0.5f;

double distance(const LndsPoint3d& p, const LndsPoint3d& q) {
  const double dx = q.x - p.x;
  const double dy = q.y - p.y;
  const double dz = q.z - p.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}

LndsPoint3d lerp(const LndsPoint3d& p, const LndsPoint3d& q, double s) {
  return {p.x + s * (q.x - p.x), p.y + s * (q.y - p.y), p.z + s * (q.z - p.z)};
}

LndsPoint3d mid(const LndsPoint3d& p, const LndsPoint3d& q) { return lerp(p, q, 0.5); }

// Normalised arc length of every point; false for a line of no length.
bool parameters(const std::vector<LndsPoint3d>& line, std::vector<double>& t) {
  t.assign(line.size(), 0.0);
  for (size_t k = 1; k < line.size(); ++k) t[k] = t[k - 1] + distance(line[k - 1], line[k]);
  const double total = t.back();
  // Written as !(total > 0) so that a NaN length is refused too. The callers must pass a line with
  // points, since back() is read above.
  if (!(total > 0) || !isfinite(total)) return false;
  for (double& value : t) value /= total;
  return true;
}

LndsPoint3d toMercator(const LndsPoint3d& p) {
  double phi = p.y * kPi / 180.0;
  // The limit, about 85.05 degrees, keeps tan and log finite at the poles; a latitude beyond it
  // does not survive the round trip.
  if (phi > kMaxLatitudeRad) phi = kMaxLatitudeRad;
  if (phi < -kMaxLatitudeRad) phi = -kMaxLatitudeRad;
  return {p.x * kPi / 180.0 * kEarthRadius, log(tan((phi + kPi / 2) / 2)) * kEarthRadius, p.z};
}

LndsPoint3d fromMercator(double x, double y, double z) {
  return {x / kEarthRadius * 180.0 / kPi, (2 * atan(exp(y / kEarthRadius)) - kPi / 2) * 180.0 / kPi, z};
}

}  // namespace

bool LndsCentreLine(const std::vector<LndsPoint3d>& a, const std::vector<LndsPoint3d>& b,
                    std::vector<LndsPoint3d>& out) {
  out.clear();
  if (a.size() < 2 || b.size() < 2) return false;
  std::vector<double> ta;
  std::vector<double> tb;
  // A line of no length has no parameters: every comparison would be with
  // NaN and the walk would never end.
  if (!parameters(a, ta) || !parameters(b, tb)) return false;
  size_t i = 0;
  size_t j = 0;
  // The first pass pairs the two start points at parameter 0, so i - 1 and j - 1 exist from then
  // on. Parameters 0, 0.5, 1 against 0, 1 give three midpoints; the one at 0.5 uses a point
  // interpolated on the second line.
  while (i < a.size() || j < b.size()) {
    // One line may end first (its last parameter is 1 like the other's):
    // the rest of the other pairs with that last point.
    if (i >= a.size()) {
      out.push_back(mid(a.back(), b[j++]));
      continue;
    }
    if (j >= b.size()) {
      out.push_back(mid(a[i++], b.back()));
      continue;
    }
    if (fabs(tb[j] - ta[i]) <= kSameParameter) {
      out.push_back(mid(a[i], b[j]));
      ++i;
      ++j;
    } else if (ta[i] > tb[j]) {
      const double span = ta[i] - ta[i - 1];
      // A repeated point is passed over without output, which also avoids dividing by a span near
      // zero.
      if (fabs(span) <= kSameParameter) {
        ++i;
      } else {
        out.push_back(mid(lerp(a[i - 1], a[i], (tb[j] - ta[i - 1]) / span), b[j]));
        ++j;
      }
    } else {
      const double span = tb[j] - tb[j - 1];
      if (fabs(span) <= kSameParameter) {
        ++j;
      } else {
        out.push_back(mid(a[i], lerp(b[j - 1], b[j], (ta[i] - tb[j - 1]) / span)));
        ++i;
      }
    }
  }
  return true;
}

bool LndsRibbonEdges(const LndsPoint3d* line, int32_t count, float width, std::vector<LndsPoint3d>* left,
                     std::vector<LndsPoint3d>* right) {
  if (line == nullptr || count < 2 || left == nullptr || right == nullptr) return false;
  std::vector<LndsPoint3d> kept;
  kept.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const LndsPoint3d p = toMercator(line[k]);
    // The spacing is |dx| + |dy| to the last point kept. Dropping repeats keeps the segment
    // lengths divided by below above zero, and the borders can have fewer points than `count`.
    if (!kept.empty() && fabs(p.x - kept.back().x) + fabs(p.y - kept.back().y) <= kSamePoint) continue;
    kept.push_back(p);
  }
  if (kept.size() < 2) return false;
  const LndsPoint3d origin = kept.front();
  for (LndsPoint3d& p : kept) {
    p.x -= origin.x;
    p.y -= origin.y;
  }
  struct Dir {
    float x;
    float y;
  };
  std::vector<Dir> dirs(kept.size());
  for (size_t k = 0; k + 1 < kept.size(); ++k) {
    const float dx = static_cast<float>(kept[k + 1].x - kept[k].x);
    const float dy = static_cast<float>(kept[k + 1].y - kept[k].y);
    const float length = sqrtf(dx * dx + dy * dy);
    dirs[k] = {dx / length, dy / length};
  }
  // The last point has no segment after it and reuses the one before, which ends the ribbon
  // square.
  dirs.back() = dirs[dirs.size() - 2];
  left->resize(kept.size());
  right->resize(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    const Dir p = dirs[k == 0 ? 0 : k - 1];
    const Dir c = dirs[k];
    float nx = c.y + p.y;
    float ny = -(c.x + p.x);
    // For unit directions this is 1 + cos of the turn. With width 4, a straight run east gives (0,
    // -2) / 2 * 2 = (0, -2), to the right; a left turn from east to north gives (1, -1) / 1 * 2 =
    // (2, -2), the mitered corner.
    float l = fabsf(nx * c.y - ny * c.x);
    // Takes effect for turns sharper than 120 degrees and holds the offset to at most `width`,
    // where the miter would otherwise grow without bound.
    if (l < kMinMiterLength) l = kMinMiterLength;
    nx = nx / l * width / 2;
    ny = ny / l * width / 2;
    (*left)[k] = fromMercator(kept[k].x - nx + origin.x, kept[k].y - ny + origin.y, kept[k].z);
    (*right)[k] = fromMercator(kept[k].x + nx + origin.x, kept[k].y + ny + origin.y, kept[k].z);
  }
  return true;
}

}  // namespace lnds
}  // namespace veld
