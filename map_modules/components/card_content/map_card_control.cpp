/*
 * Places a card on screen and builds the matrices its nodes draw with. The per-frame update
 * projects world cards first, then adds the pixel offset, so the offset stays in screen pixels
 * whatever the camera does. The matrix helpers keep no state: one mirrors a node, one maps pixels
 * to clip space, and one carries a point through a matrix into viewport pixels.
 */
#include "map_modules/components/card_content/map_card_control.h"

#include <math.h>

#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "render/math/math.h"

namespace veld {

namespace {

constexpr double kControlRadiansPerDegree = 0.017453292519943;
constexpr float kControlFullTurn = 360.0f;

vitrel::Matrix4x4f Translate(float x, float y) { return vitrel::Matrix4x4f::Translation(x, y, 0.0); }

vitrel::Matrix4x4f Scale(float x, float y) {
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[0] = x;
  m.m[5] = y;
  return m;
}

// m = m followed by x (x applied after m).
void Then(vitrel::Matrix4x4f& m, const vitrel::Matrix4x4f& x) { vitrel::Matrix4x4f::Multiply(m, m, x); }

}  // namespace

float CardPerspectiveFactor(const vitrel::Vector3f& eyeOffset, const vitrel::Vector3d& eyeWorld,
                            const double worldPosition[3]) {
  const double dx = eyeWorld.x - worldPosition[0];
  const double dy = eyeWorld.y - worldPosition[1];
  const double dz = eyeWorld.z - worldPosition[2];
  const float d = static_cast<float>(sqrt(dx * dx + dy * dy + dz * dz));
  const float e = sqrtf(eyeOffset.x * eyeOffset.x + eyeOffset.y * eyeOffset.y + eyeOffset.z * eyeOffset.z);
  // The negated comparison catches a NaN distance as well as zero. Otherwise an eye offset of
  // length 10 and a card 20 away give 0.5.
  if (!(d > 0.0f) || !isfinite(e)) return 1.0f;
  return e / d;
}

void UpdateCardControl(MapCardControl& control, const MapMarkerRenderCtx* ctx, const vitrel::Vector3f& eyeOffset,
                       const vitrel::Vector3d& eyeWorld) {
  if (ctx != nullptr && ctx->project != nullptr &&
      (control.cardMode == kCardPlaceWorld || control.cardMode == kCardPlaceWorldSecond)) {
    // The projection writes into a copy, so the card keeps its last screen position when it fails.
    float out[3] = {control.screenPosition[0], control.screenPosition[1], control.screenPosition[2]};
    if (ctx->project(ctx->projectArg, control.worldPosition, ctx->perspective, control.cardMode == kCardPlaceWorld,
                     out)) {
      for (int i = 0; i < 3; ++i) control.screenPosition[i] = out[i];
    }
  }
  // The offset adds to whatever position is there, so a card not projected above moves again on
  // each call unless its position is set anew.
  control.screenPosition[0] += static_cast<float>(control.pixelOffset[0]);
  control.screenPosition[1] += static_cast<float>(control.pixelOffset[1]);
  if (control.perspectiveScaling) {
    control.perspectiveFactor = CardPerspectiveFactor(eyeOffset, eyeWorld, control.worldPosition);
  }
  control.rects.clear();
}

void CardFlipMatrix(int32_t mode, float a, float b, float c, float d, float e, vitrel::Matrix4x4f& out) {
  out = vitrel::Matrix4x4f::Identity();
  switch (mode) {
    case kCardFlipVertical:
      // Moving the axis to zero, negating and moving back turns y into 2a - y: with a = 50, y = 20
      // goes to -30, 30 and then 80.
      out = Translate(0.0f, -a);
      Then(out, Scale(1.0f, -1.0f));
      Then(out, Translate(0.0f, a));
      break;
    case kCardFlipHorizontal:
      out = Translate(-a, 0.0f);
      Then(out, Scale(-1.0f, 1.0f));
      Then(out, Translate(a, 0.0f));
      break;
    case kCardFlipHorizontalReferenced:
      // The referenced modes move the node to its mirrored place without reversing its content.
      // With a = 100, d = 120 and b = 30 the shift is -70, so 120 to 150 becomes 50 to 80.
      out = Translate(-2.0f * (d - a) - b, 0.0f);
      break;
    case kCardFlipVerticalReferenced:
      out = Translate(0.0f, -2.0f * (e - a) - c);
      break;
    default:
      break;
  }
}

void CardPixelToClip(float width, float height, vitrel::Matrix4x4f& out) {
  out = vitrel::Matrix4x4f::Identity();
  // An empty or NaN size leaves the identity in out and avoids the division. For width 200, x = 0
  // maps to -1 and x = 200 to 1.
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  out.m[0] = 2.0f / width;
  out.m[5] = 2.0f / height;
  out.m[10] = kCardPixelDepthScale;
  out.m[12] = -1.0f;
  out.m[13] = -1.0f;
  out.m[14] = kCardPixelDepthBias;
}

bool CardProjectToViewport(const int32_t viewport[4], const vitrel::Matrix4x4f& matrix, const float point[4],
                           float out[2]) {
  vitrel::Vector4f p{point[0], point[1], point[2], point[3]};
  vitrel::Vector4f r;
  vitrel::Matrix4x4f::MultiplyVector4f(r, matrix, p);
  // Checked before the division; out is left unwritten on failure.
  if (r.w == 0.0f || !isfinite(r.w)) return false;
  out[0] = ((r.x / r.w + 1.0f) * 0.5f) * static_cast<float>(viewport[2]) + static_cast<float>(viewport[0]);
  // Clip space has y up and the viewport y down, hence the 1 minus: y / w = 1 lands on the
  // viewport's top row.
  out[1] = (1.0f - (r.y / r.w + 1.0f) * 0.5f) * static_cast<float>(viewport[3]) + static_cast<float>(viewport[1]);
  return true;
}

// Zero degrees gives 2π here, the same direction as the 0 that MapCardRotateControl::setRotation
// stores for it.
float CardStoredRotation(float degrees) {
  return static_cast<float>((kControlFullTurn - degrees) * kControlRadiansPerDegree);
}

}  // namespace veld
