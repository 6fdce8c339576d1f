/*
 * Merges a JSON text into an effect's configuration, and turns a configuration and an aspect ratio
 * (width over height) into a screen camera: view matrix, projection matrix and the axis-aligned
 * box around the visible volume. The camera step settles eye, target and view rectangle first,
 * then feeds the same values to the projection, the box and the view matrix, so that all three
 * describe one camera. Matrices are column-major, act on column vectors and look down the negative
 * z axis. Nothing is kept between calls except the configuration itself.
 */
#include "scene/particle/particle_config.h"

#include <math.h>
#include <string.h>

#include "qtk/dyobj.h"

namespace veld {

namespace {

using qtk::dyobj::Dyobj;
using qtk::dyobj::ReadMember;

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Exclusive bound: at 180 degrees the tangent of the half angle has no finite value, and both the
// projection and the box depend on it.
constexpr float kMaxFov = 180.0f;

bool IsObject(const Dyobj& value) { return value.Kind() == qtk::dyobj::kDyobjObject; }

// A missing key or a value that is not an object leaves `out` as it was, so earlier values survive
// a partial configuration.
void ReadVector(const Dyobj& root, const char* key, float out[3]) {
  if (!root.HasMember(key)) return;
  const Dyobj v = root.GetMember(key);
  if (!IsObject(v)) return;
  ReadMember(v, "x", &out[0]);
  ReadMember(v, "y", &out[1]);
  ReadMember(v, "z", &out[2]);
}

struct Vec3 {
  float x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Mul(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by its zero length.
Vec3 Normalized(const Vec3& a) {
  const float n = sqrtf(Dot(a, a));
  return n > 0.0f ? Mul(a, 1.0f / n) : a;
}
Vec3 FromArray(const float v[3]) { return {v[0], v[1], v[2]}; }

// Element (row, column) of a column-major matrix.
float& At(float m[16], int row, int column) { return m[column * 4 + row]; }

// `u` needs no normalizing because `s` and `f` are perpendicular unit vectors. With eye equal to
// target, or `up` parallel to the view direction, `s` becomes zero and the rotation part
// degenerates.
void LookAt(const Vec3& eye, const Vec3& target, const Vec3& up, float m[16]) {
  const Vec3 f = Normalized(Sub(target, eye));
  const Vec3 s = Normalized(Cross(f, up));
  const Vec3 u = Cross(s, f);
  memset(m, 0, 16 * sizeof(float));
  At(m, 0, 0) = s.x;
  At(m, 0, 1) = s.y;
  At(m, 0, 2) = s.z;
  At(m, 1, 0) = u.x;
  At(m, 1, 1) = u.y;
  At(m, 1, 2) = u.z;
  At(m, 2, 0) = -f.x;
  At(m, 2, 1) = -f.y;
  At(m, 2, 2) = -f.z;
  At(m, 0, 3) = -Dot(s, eye);
  At(m, 1, 3) = -Dot(u, eye);
  At(m, 2, 3) = Dot(f, eye);
  At(m, 3, 3) = 1.0f;
}

// Needs a nonzero aspect, a field of view between 0 and 180 degrees and n different from f. Depth
// runs from 0 at distance n to 1 at distance f.
void Perspective(float fovDegrees, float aspect, float n, float f, float m[16]) {
  const float g = 1.0f / tanf(fovDegrees * kDegreesToRadians * 0.5f);
  memset(m, 0, 16 * sizeof(float));
  At(m, 0, 0) = g / aspect;
  At(m, 1, 1) = g;
  At(m, 2, 2) = -f / (f - n);
  At(m, 3, 2) = -1.0f;
  At(m, 2, 3) = -n * f / (f - n);
}

void Ortho(float l, float r, float b, float t, float n, float f, float m[16]) {
  memset(m, 0, 16 * sizeof(float));
  // An empty extent counts as 1, so equal bounds in the configuration do not divide by zero.
  const float w = r - l != 0.0f ? r - l : 1.0f;
  const float h = t - b != 0.0f ? t - b : 1.0f;
  const float d = f - n != 0.0f ? f - n : 1.0f;
  At(m, 0, 0) = 2.0f / w;
  At(m, 1, 1) = 2.0f / h;
  At(m, 2, 2) = -2.0f / d;
  At(m, 0, 3) = -(r + l) / w;
  At(m, 1, 3) = -(t + b) / h;
  At(m, 2, 3) = -(f + n) / d;
  At(m, 3, 3) = 1.0f;
}

// The box around the frustum of a camera at `eye` looking at `target` with
// `up`: each plane is the rectangle (x0, x1, y0, y1) across the view axis
// at its distance.
void FrustumBox(const Vec3& eye, const Vec3& target, const Vec3& up, const float nearRect[4], float nearDistance,
                const float farRect[4], float farDistance, float boxMin[3], float boxMax[3]) {
  const Vec3 f = Normalized(Sub(target, eye));
  const Vec3 s = Normalized(Cross(f, up));
  const Vec3 u = Cross(s, f);
  // Starting from inverted infinities lets the first corner set both bounds.
  boxMin[0] = boxMin[1] = boxMin[2] = INFINITY;
  boxMax[0] = boxMax[1] = boxMax[2] = -INFINITY;
  for (int plane = 0; plane < 2; ++plane) {
    const float* rect = plane == 0 ? nearRect : farRect;
    const Vec3 centre = Add(eye, Mul(f, plane == 0 ? nearDistance : farDistance));
    for (int corner = 0; corner < 4; ++corner) {
      // Bit 0 of `corner` picks the x side and bit 1 the y side, so 0 to 3 visit the four corners;
      // corner 2 is (x0, y1).
      const float x = (corner & 1) ? rect[1] : rect[0];
      const float y = (corner & 2) ? rect[3] : rect[2];
      const Vec3 p = Add(centre, Add(Mul(s, x), Mul(u, y)));
      const float c[3] = {p.x, p.y, p.z};
      for (int i = 0; i < 3; ++i) {
        boxMin[i] = fminf(boxMin[i], c[i]);
        boxMax[i] = fmaxf(boxMax[i], c[i]);
      }
    }
  }
}

}  // namespace

bool ParticleConfig::parse(const std::string& json) {
  Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
  // Text that fails to parse returns before any field is written.
  if (!qtk::dyobj::ParseObject(json, &root)) return false;
  ReadMember(root, "version", &version);
  if (root.HasMember("perspectiveParam") && IsObject(root.GetMember("perspectiveParam"))) {
    const Dyobj p = root.GetMember("perspectiveParam");
    // The three values are read into copies and taken together or not at all: a "fov" of 200 also
    // discards the "zn" and "zf" beside it.
    float f = fov, n = perspectiveNear, z = perspectiveFar;
    ReadMember(p, "fov", &f);
    ReadMember(p, "zn", &n);
    ReadMember(p, "zf", &z);
    if (f > 0.0f && f < kMaxFov && n > 0.0f && n < z) {
      fov = f;
      perspectiveNear = n;
      perspectiveFar = z;
    }
  }
  if (root.HasMember("orthoParam") && IsObject(root.GetMember("orthoParam"))) {
    const Dyobj o = root.GetMember("orthoParam");
    ReadMember(o, "left", &left);
    ReadMember(o, "right", &right);
    ReadMember(o, "bottom", &bottom);
    ReadMember(o, "top", &top);
    ReadMember(o, "zn", &orthoNear);
    ReadMember(o, "zf", &orthoFar);
  }
  ReadVector(root, "cameraPosition", cameraPosition);
  ReadVector(root, "cameraTarget", cameraTarget);
  ReadVector(root, "cameraUp", cameraUp);
  ReadVector(root, "scale", scale);
  // A count outside the permitted range is ignored, not clamped; the previous one stays.
  int32_t count = maxParticleCount;
  ReadMember(root, "maxParticleCount", &count);
  if (count >= kParticleCountMin && count <= kParticleCountMax) maxParticleCount = count;
  ReadMember(root, "geoLocation", &geoLocation);
  ReadMember(root, "isPerspective", &isPerspective);
  ReadMember(root, "frameRate", &frameRate);
  ReadMember(root, "minPitchAngle", &minPitchAngle);
  ReadMember(root, "maxPitchAngle", &maxPitchAngle);
  ReadMember(root, "particleType", &particleType);
  ReadMember(root, "layoutMode", &layoutMode);
  ReadMember(root, "animateTime", &animateTime);
  ReadVector(root, "boxMin", boxMin);
  ReadVector(root, "boxMax", boxMax);
  return true;
}

void ComputeScreenCamera(const ParticleConfig& c, float a, float view[16], float projection[16], float boxMin[3],
                         float boxMax[3]) {
  const Vec3 p = FromArray(c.cameraPosition);
  const Vec3 t = FromArray(c.cameraTarget);
  const Vec3 up = FromArray(c.cameraUp);
  // At an aspect of exactly 1 the adjusted branches give the same camera as the plain ones, so the
  // view does not jump at the switch.
  const bool plain = a < 1.0f || !c.geoLocation;
  Vec3 eye = p;
  Vec3 target = t;
  if (c.isPerspective) {
    Perspective(c.fov, a, c.perspectiveNear, c.perspectiveFar, projection);
    const float tanHalf = tanf(c.fov * kDegreesToRadians * 0.5f);
    if (!plain) {
      // Wider than high: the eye comes nearer the target and both rise, so
      // that the effect keeps its size and place on the screen's height.
      const float d = sqrtf(Dot(Sub(p, t), Sub(p, t)));
      const Vec3 dir = d > 0.0f ? Mul(Sub(p, t), 1.0f / d) : Vec3{0.0f, 0.0f, 0.0f};
      // For a level camera the top edge of the view at the target stays put. With fov 90, d = 10
      // and a = 2, tanHalf is 1, k is 5 and the rise is 5: the view spans 0 to 10 above the old
      // target, where the unadjusted one spans -10 to 10.
      const float k = d / a;
      const Vec3 rise{0.0f, tanHalf * d - tanHalf * k, 0.0f};
      eye = Add(Add(t, Mul(dir, k)), rise);
      target = Add(t, rise);
    }
    const float nh = c.perspectiveNear * tanHalf;
    const float fh = c.perspectiveFar * tanHalf;
    const float nearRect[4] = {-nh * a, nh * a, -nh, nh};
    const float farRect[4] = {-fh * a, fh * a, -fh, fh};
    FrustumBox(eye, target, up, nearRect, c.perspectiveNear, farRect, c.perspectiveFar, boxMin, boxMax);
  } else {
    const float width = c.right - c.left;
    // Layout mode 1 scales left and right until width over height equals the aspect. Bounds of -1
    // to 1 both ways with a = 0.5 give b = 0.5, hence a width of 1 to a height of 2. Other modes
    // keep the configured width, which then stretches to the viewport.
    const float b = c.layoutMode == 1 && width != 0.0f ? (c.top - c.bottom) * a / width : 1.0f;
    float l = c.left * b, r = c.right * b, bo = c.bottom, to = c.top;
    if (!plain) {
      // The configured height becomes the width, and the height shrinks by the aspect; the
      // configured width only affects the centre. Bottom -2, top 2 and a = 2, centred on 0, give l
      // = -2, r = 2, bo = -1, to = 1 and a rise of 1, so a level camera's upper edge stays at 2.
      const float centre = (c.left * b + c.right * b) * 0.5f;
      const float e = (c.top - c.bottom) * 0.5f;
      const float m = (c.top + c.bottom) * 0.5f;
      l = centre - e;
      r = centre + e;
      bo = m - e / a;
      to = m + e / a;
      const Vec3 rise{0.0f, e - e / a, 0.0f};
      eye = Add(p, rise);
      target = Add(t, rise);
    }
    Ortho(l, r, bo, to, c.orthoNear, c.orthoFar, projection);
    const float rect[4] = {l, r, bo, to};
    FrustumBox(eye, target, up, rect, c.orthoNear, rect, c.orthoFar, boxMin, boxMax);
  }
  // Comes after the branches because they may have moved eye and target.
  LookAt(eye, target, up, view);
}

}  // namespace veld
