// Numbers of the arc component and its builders, shared by the code and its
// tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace arc {

constexpr const char* kLogTag = "component.arc";
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Builder kinds chosen at construction.
constexpr int32_t kBuilderFan = 0;
constexpr int32_t kBuilderBand = 1;

// Texture kinds of the band.
constexpr int32_t kTextureNone = 0;
constexpr int32_t kTextureLinear = 1;
constexpr int32_t kTextureRadial = 2;

// Defaults.
constexpr int32_t kColorUnset = -1;
constexpr float kTiltUnset = -1.0f;
constexpr float kDefaultAlpha = 1.0f;
constexpr float kDefaultEdgeRatio = 0.1f;
// A step of -1 makes one segment per degree.
constexpr int32_t kStepPerDegree = -1;
// A fan whose segments turn this far closes on itself.
constexpr int64_t kFullTurnDegrees = 360;
// Colours of a fan drawn without a colour of its own.
constexpr uint32_t kFanDefaultFillColor = 0x1A4287FFu;
constexpr uint32_t kFanDefaultOutlineColor = 0x344287FFu;

// Strides of the builder buffers in bytes.
constexpr uint32_t kPositionStride = 12;
constexpr uint32_t kIndexStride = 2;
constexpr uint32_t kTexCoordStride = 8;
constexpr uint32_t kAlphaStride = 4;

// 16-bit indexes address at most this many vertices in one buffer.
constexpr uint32_t kMaxVertices = 65535;

// Primitives of ArcInput.
constexpr int32_t kPrimitiveTriangles = 4;
constexpr int32_t kPrimitiveLineStrip = 3;

// Render-order keys (a, b, c) of the two draws of each builder kind.
constexpr uint32_t kFanKeyA = 2000010;
constexpr uint32_t kFanKeyC0 = 213002;
constexpr uint32_t kFanKeyC1 = 213003;
constexpr uint32_t kBandKeyA = 2000015;
constexpr uint32_t kBandKeyC0 = 213004;
constexpr uint32_t kBandKeyC1 = 213005;

// The easing curve of the radial band's fading (the overlay easing type
// and its two parameters).
constexpr int32_t kFadeInterpolatorType = 1;
constexpr float kFadeInterpolatorFactor = 1.0f;
constexpr float kFadeInterpolatorTension = 2.0f;

// Equal texture ratios.
constexpr float kRatioEpsilon = 1e-8f;
// Degrees to radians for the gradient span, as the gradient shader takes it.
constexpr float kSpanPi = 3.1415925f;

// GPU upload of a draw: buffer usage (a client-side copy, as overlay items
// upload) and trace id.
constexpr uint32_t kUploadUsage = 0x800000;
constexpr int32_t kUploadTraceId = 22;
// The textured draw's second stream: u, v and alpha per vertex.
constexpr uint32_t kTexturedCoordStride = 12;
// Lifecycle trace slot of the draw record.
constexpr int32_t kDrawTraceSlot = 5;
constexpr size_t kDrawTraceBytes = 64;
// ARGB channels to [0, 1].
constexpr float kChannelScale = 1.0f / 255.0f;

constexpr uint64_t RenderKey(uint32_t a, uint32_t b, uint32_t c) {
  return (static_cast<uint64_t>(a) << 32) | (static_cast<uint64_t>(b) << 24) | c;
}

}  // namespace arc
}  // namespace veld
