#include "particle/runtime/key_curve.h"

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/particle_runtime_constants.h"

namespace particle {

void KeyCurve::Init(float value) {
  startFrame = 0;
  length = 0;
  step = 0;
  before = 0;
  after = 0;
  offsetMin = 0.0f;
  offsetMax = 0.0f;
  defaultValue = value;
  keys.clear();
  keys.reserve(1);
}

bool KeyCurve::Read(bmd::ByteCursor& cursor) {
  if (!cursor.Has(kCurveRecordBytes)) {
    cursor.Fail();
    return false;
  }
  before = cursor.I32();
  after = cursor.I32();
  offsetMin = cursor.F32();
  offsetMax = cursor.F32();
  startFrame = cursor.I32();
  length = cursor.I32();
  step = cursor.I32();
  int32_t count = cursor.I32();
  if (count < 0) count = 0;
  // The keys must fit the bytes left; a length or step of 0 would divide by
  // zero when the curve is evaluated.
  if (count > kMaxCurveKeys || static_cast<size_t>(count) > cursor.left() / kCurveKeyBytes ||
      (count > 0 && (length <= 0 || step <= 0))) {
    cursor.Fail();
    keys.clear();
    return false;
  }
  keys.resize(static_cast<size_t>(count));
  for (float& k : keys) k = cursor.F32();
  return cursor.ok();
}

float KeyCurve::Evaluate(int32_t frame) const {
  if (keys.empty()) return defaultValue;
  const float first = keys.front();
  const float last = keys.back();
  // Curves come from Read, which refuses keys without a length and step; a
  // curve set up by hand without them holds its first key.
  if (length <= 0 || step <= 0) return first;
  int64_t a = static_cast<int64_t>(frame) - startFrame;
  if (a < 0) {
    switch (before) {
      case kCurveHold:
        return first;
      case kCurveRepeat:
        a = length + (a % length);
        break;
      case kCurvePingPong:
        a = -(a % length);
        break;
      default:
        break;
    }
  }
  if (a > length) {
    switch (after) {
      case kCurveHold:
        return last;
      case kCurveRepeat:
        a = (a - length) % length;
        break;
      case kCurvePingPong:
        a = length - ((a - length) % length);
        break;
      default:
        break;
    }
  }
  if (a >= length) return last;
  if (a < 0) return first;
  const size_t lastIndex = keys.size() - 1;
  const int64_t i = a / step;
  // From the last key on (and for files with fewer keys than length / step)
  // the value is the last key: no key past the list is read.
  if (static_cast<uint64_t>(i) >= lastIndex) return last;
  const float k0 = keys[static_cast<size_t>(i)];
  const float k1 = keys[static_cast<size_t>(i) + 1];
  const float t = static_cast<float>(a - i * step) / static_cast<float>(step);
  return k0 + (k1 - k0) * t;
}

void KeyCurve::Negate() {
  offsetMin = -offsetMin;
  offsetMax = -offsetMax;
  for (float& k : keys) k = -k;
}

void KeyCurve::Scale(float factor) {
  offsetMin *= factor;
  offsetMax *= factor;
  for (float& k : keys) k *= factor;
}

void KeyCurveVec2::Init() {
  x.Init(kCurveDefaultScalar);
  y.Init(kCurveDefaultScalar);
}

bool KeyCurveVec2::Read(bmd::ByteCursor& cursor) { return x.Read(cursor) && y.Read(cursor); }

void KeyCurveVec3::Init() {
  x.Init(kCurveDefaultScalar);
  y.Init(kCurveDefaultScalar);
  z.Init(kCurveDefaultScalar);
}

bool KeyCurveVec3::Read(bmd::ByteCursor& cursor) { return x.Read(cursor) && y.Read(cursor) && z.Read(cursor); }

void KeyCurveColour::Init() {
  r.Init(kCurveDefaultColour);
  g.Init(kCurveDefaultColour);
  b.Init(kCurveDefaultColour);
  a.Init(kCurveDefaultColour);
}

bool KeyCurveColour::Read(bmd::ByteCursor& cursor) {
  return r.Read(cursor) && g.Read(cursor) && b.Read(cursor) && a.Read(cursor);
}

}  // namespace particle
