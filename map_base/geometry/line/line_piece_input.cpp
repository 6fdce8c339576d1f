/*
 * Feeds line meshes with points that may be cut into pieces or placed on the globe. Begin records
 * the raw start of a run and returns its converted form; Pieces then cuts the way from that raw
 * point to a new one, converting each cut through Stored. Cutting happens in raw coordinates
 * before conversion, so pieces on the globe follow the curved surface instead of one straight
 * chord. The caller runs Pieces before Commit, because Commit overwrites the start point Pieces
 * measures from.
 */
#include "map_base/geometry/line/line_piece_input.h"

#include <math.h>

#include "qtk/geo_converter.h"
#include "render/base/log.h"

namespace maco {

using vitrel::Vector3d;
using vitrel::Vector3f;

namespace {
constexpr char kLinePieceLogTag[] = "maps";
constexpr double kChannelMax = 255.0;
constexpr int32_t kChannelShifts[4] = {24, 16, 8, 0};
}  // namespace

Vector3f LineGlobePoint(double x, double y, double z) {
  double lon = 0;
  double lat = 0;
  veld::PixelToLonLat(kLineWorldLevel, x, y, lon, lat);
  double gx = 0;
  double gy = 0;
  double gz = 0;
  veld::LonLatToSphere(lon, lat, z, veld::kEarthRadius, gx, gy, gz);
  return Vector3f(static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(gz));
}

// Coincident neighbours make l1 or l2 zero, and the division then yields a non-finite result
// instead of a cosine, so callers must test it before comparing.
float LineGlobeTurnCosine(const Vector3f& before, const Vector3f& last, const Vector3f& next) {
  Vector3d up = Vector3d::FromFloat(last);
  Vector3d d1 = Vector3d::FromFloat(last) - Vector3d::FromFloat(before);
  Vector3d d2 = Vector3d::FromFloat(next) - Vector3d::FromFloat(last);
  const double lu = sqrt(Vector3d::Dot(up, up));
  const double l1 = sqrt(Vector3d::Dot(d1, d1));
  const double l2 = sqrt(Vector3d::Dot(d2, d2));
  up = up * (1.0 / lu);
  d1 = d1 * (1.0 / l1);
  d2 = d2 * (1.0 / l2);
  const Vector3d n1 = Vector3d::Cross(up, d1);
  const Vector3d n2 = Vector3d::Cross(up, d2);
  return static_cast<float>(Vector3d::Dot(n1, n2));
}

uint32_t LineLerpColor(uint32_t last, uint32_t next, double t) {
  uint32_t out = 0;
  for (int32_t shift : kChannelShifts) {
    const double a = static_cast<double>((last >> shift) & 0xFFu);
    const double b = static_cast<double>((next >> shift) & 0xFFu);
    double c = a * (1.0 - t) + b * t;
    // Clamping matters when t leaves 0 to 1: an overshoot past 255 would spill into the
    // neighbouring channel once shifted. Within range, 0 and 255 at t 0.5 give 127.5, stored as
    // 127.
    c = c < 0.0 ? 0.0 : (c > kChannelMax ? kChannelMax : c);
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

Vector3f LinePieceInput::Stored(double x, double y, double z) const {
  if (!Globe()) return Vector3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  return LineGlobePoint(origin_x + x, origin_y + y, altitude_on ? z + altitude : z);
}

bool LinePieceInput::Begin(float x, float y, float z, Vector3f& stored) {
  // A refused mode returns before last_raw_ or stored is touched.
  if (coord_mode != kLineCoordPlane && coord_mode != kLineCoordGlobe) {
    // Said, not silent: a line of such a mode draws nothing.
    VITREL_LOGW(kLinePieceLogTag, "line run refused: coordinate mode %d is neither plane nor globe", coord_mode);
    return false;
  }
  last_raw_ = Vector3f(x, y, z);
  stored = Stored(x, y, z);
  return true;
}

// Compares raw x and y only, so a point that differs just in z counts as a duplicate.
bool LinePieceInput::IsDuplicate(float x, float y, float tolerance) const {
  return fabsf(x - last_raw_.x) <= tolerance && fabsf(y - last_raw_.y) <= tolerance;
}

void LinePieceInput::Pieces(float x, float y, float z, std::vector<Vector3f>& points,
                            std::vector<double>& params) const {
  points.clear();
  params.clear();
  const double fx = last_raw_.x;
  const double fy = last_raw_.y;
  const double fz = last_raw_.z;
  const double dx = static_cast<double>(x) - fx;
  const double dy = static_cast<double>(y) - fy;
  const double dz = static_cast<double>(z) - fz;
  int32_t pieces = 1;
  if (Subdivides()) {
    const double length = sqrt(dx * dx + dy * dy + dz * dz);
    if (length > max_piece_length) {
      const double n = floor(length / max_piece_length);
      // The limit is tested as a double, before the cast, so a huge quotient cannot overflow
      // int32_t. Length 25 with maximum 10 gives n 2 and three pieces; an exact multiple such as
      // 20 also gives three.
      pieces = n + 1.0 >= static_cast<double>(kLineMaxPieces) ? kLineMaxPieces : static_cast<int32_t>(n) + 1;
    }
  }
  // Starts at 1 because the segment's start was already appended by the previous step.
  for (int32_t k = 1; k <= pieces; ++k) {
    const double t = k == pieces ? 1.0 : static_cast<double>(k) / pieces;
    params.push_back(t);
    if (k == pieces) {
      // Uses the input itself, not fx + dx * t, so no rounding creeps into the segment's end.
      points.push_back(Stored(x, y, z));
    } else {
      points.push_back(Stored(fx + dx * t, fy + dy * t, fz + dz * t));
    }
  }
}

}  // namespace maco
