/*
 * Computes arrow quads and orientation signs from plain arguments, and keeps one process-wide
 * callback record behind a mutex. Setting and reading the slot copy the whole record under that
 * lock, so a reader gets one complete record; neither calls its manager.
 */
#include "map_base/core/camera/geometry_routines.h"

#include <math.h>
#include <string.h>

#include <mutex>

namespace maco {

namespace {

// A local static is built on first use, so the slot also works during the initialisation of other
// globals.
std::mutex& GlobalCallbackLock() {
  static std::mutex lock;
  return lock;
}

GlobalCallbackRecord& GlobalCallbackStorage() {
  static GlobalCallbackRecord record;
  return record;
}

// Lowest bit of the adjustment word: the member is virtual.
constexpr uint64_t kBoundCallbackVirtualBit = 1;

}  // namespace

void BuildDirectionQuad(const vitrel::Vector3f& reference, const vitrel::Vector3f& point,
                        vitrel::Vector3f outPositions[kDirectionQuadVertices],
                        vitrel::Vector2f outTexCoords[kDirectionQuadVertices], float width, float length) {
  vitrel::Vector3f u = point - reference;
  // Two equal points leave u at zero: a quad of zero size.
  vitrel::Vector3f::Normalize(u);
  const float half = width / 2.0f;
  // Half the width, turned a quarter from u. With u = (1, 0), width 2 and length 4, s is (0, -1)
  // and f is (2, 0), so vertex 0 lies at (-2, -1) from the point.
  const float sx = half * u.y;
  const float sy = half * -u.x;
  const float fx = length * u.x / 2.0f;
  const float fy = length * u.y / 2.0f;
  const float z = point.z;
  outPositions[0] = vitrel::Vector3f(point.x + sx - fx, point.y + sy - fy, z);
  outPositions[1] = vitrel::Vector3f(point.x - sx - fx, point.y - sy - fy, z);
  outPositions[2] = vitrel::Vector3f(point.x + sx + fx, point.y + sy + fy, z);
  outPositions[3] = outPositions[2];
  outPositions[4] = outPositions[1];
  outPositions[5] = vitrel::Vector3f(point.x - sx + fx, point.y - sy + fy, z);
  static const vitrel::Vector2f kTexCoords[kDirectionQuadVertices] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
  for (int32_t i = 0; i < kDirectionQuadVertices; ++i) outTexCoords[i] = kTexCoords[i];
}

bool IsCounterClockwise(const vitrel::Vector2f& a, const vitrel::Vector2f& b) {
  // Products of two floats fit a double exactly, so only the final sum rounds and parallel vectors
  // give exactly 0, hence false.
  const double cross =
      fma(static_cast<double>(a.x), static_cast<double>(b.y), -(static_cast<double>(a.y) * static_cast<double>(b.x)));
  return cross > 0.0;
}

bool CrossIsPositive(double a, double b, double c, double d) { return fma(a, d, -(b * c)) > 0.0; }

void* MoveBytes(void* dst, const void* src, size_t n) {
  if (dst == nullptr || src == nullptr || n == 0) return nullptr;
  memmove(dst, src, n);
  return dst;
}

void DefaultGlobalCallbackManager(GlobalCallbackRecord* record) { (void)record; }

void SetGlobalCallbackSlot(const GlobalCallbackRecord& record) {
  std::lock_guard<std::mutex> guard(GlobalCallbackLock());
  GlobalCallbackStorage() = record;
}

GlobalCallbackRecord GetGlobalCallbackSlot() {
  std::lock_guard<std::mutex> guard(GlobalCallbackLock());
  return GlobalCallbackStorage();
}

bool BoundCallback::IsSet(const BoundCallback& callback) {
  // A virtual member at table offset 0 has a zero pointer word; the bit tells it from a null
  // member.
  const bool names_member = callback.pointer != 0 || (callback.adjustment & kBoundCallbackVirtualBit) != 0;
  return names_member && callback.target != nullptr;
}

}  // namespace maco
