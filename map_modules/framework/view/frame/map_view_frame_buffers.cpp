// The arithmetic of the map view's own render targets: the HUD target's
// size, the main target's attachments, whether the view draws straight onto
// its surface, and the composite's matrices and quad. The frame step's
// source makes, binds and composites the targets with them.
#include "map_modules/framework/view/frame/map_view_frame_buffers.h"

#include <stdint.h>
#include <string.h>

#include "render/system/render_target.h"

namespace veld {

namespace {

// Doubles from 1 until the result is no smaller than `extent`: 1080 gives 2048, 2048 stays 2048,
// and 0 gives 1. The caller has to bound `extent` first, because above 2^31 the shift would run
// out of bits before the loop could end.
uint32_t PowerOfTwoAtLeast(uint32_t extent) {
  uint32_t p = 1;
  while (p < extent) p <<= 1;
  return p;
}

}  // namespace

void ViewQuadIdentityMatrix(float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

HudTargetSize HudTargetSizeOf(int32_t width, int32_t height) {
  HudTargetSize size;
  // The upper limit protects the narrowing below as well as the loop: 32768 is the largest power
  // of two a uint16_t holds, while a side of 32769 would round up to 65536 and be stored as 0. The
  // refused size keeps `valid` false.
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kHudTargetMaxExtent ||
      static_cast<uint32_t>(height) > kHudTargetMaxExtent) {
    return size;
  }
  const uint32_t w = PowerOfTwoAtLeast(static_cast<uint32_t>(width));
  const uint32_t h = PowerOfTwoAtLeast(static_cast<uint32_t>(height));
  size.valid = true;
  size.width = static_cast<uint16_t>(w);
  size.height = static_cast<uint16_t>(h);
  // A 1080 x 2400 screen gets a 2048 x 4096 target, so the scales are about 0.527 and 0.586. The
  // composite needs them to sample just the drawn part of the texture.
  size.scaleX = static_cast<float>(width) / static_cast<float>(w);
  size.scaleY = static_cast<float>(height) / static_cast<float>(h);
  return size;
}

bool ViewDrawsStraightOntoSurface(const StraightDrawInputs& in) {
  return in.aloneOnSurface && in.wholeSurface && !in.irregularShape && in.samples <= 1 && !in.frameRateGated;
}

uint32_t MainTargetAttachments(int32_t width, int32_t height, int32_t depthBits, int32_t stencilBits, int32_t samples,
                               vitrel::RenderTargetAttach* out) {
  if (out == nullptr || width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX) return 0;
  uint32_t count = 0;
  const bool multisample = samples > 1;
  // Clamped before the narrowing, since 256 samples cast to eight bits would become 0.
  const uint8_t sampleCount = static_cast<uint8_t>(samples > kMainTargetMaxSamples ? kMainTargetMaxSamples : samples);
  const auto add = [&](uint32_t point, uint32_t format, uint32_t flags) {
    // Entries are packed in the order they are added, so a surface with stencil but no depth has
    // its stencil in out[1] and the count is 2.
    vitrel::RenderTargetAttach& attachment = out[count++];
    attachment = vitrel::RenderTargetAttach();
    attachment.index = point;
    attachment.width = static_cast<uint16_t>(width);
    attachment.height = static_cast<uint16_t>(height);
    attachment.format = format;
    attachment.flags = flags | (multisample ? vitrel::kAttachMultisample : 0u);
    attachment.samples = multisample ? sampleCount : 0;
  };
  add(vitrel::kAttachColor0, kViewTargetColorFormat, 0);
  // Only the colour is copied onto the surface: a multisampled buffer keeps
  // its depth and stencil in the multisample storage alone.
  const uint32_t depthStencilFlags = multisample ? vitrel::kAttachMultisampleOnly : 0u;
  if (depthBits > 0) {
    // 16 bits or fewer take the 16-bit format, 17 to 24 the 24-bit one, and 32 the last one.
    const uint32_t format = depthBits <= kMainTargetDepth16Bits   ? kMainTargetDepth16Format
                            : depthBits <= kMainTargetDepth24Bits ? kMainTargetDepth24Format
                                                                  : kMainTargetDepthFormat;
    add(vitrel::kAttachDepth, format, vitrel::kAttachTexture | depthStencilFlags);
  }
  if (stencilBits > 0) add(vitrel::kAttachStencil, kViewTargetStencilFormat, depthStencilFlags);
  return count;
}

void HudCompositeProjection(int32_t width, int32_t height, float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  // With a width of 1080, x = 0 maps to -1 and x = 1080 to 2 - 1 = 1. The offsets sit in elements
  // 12 to 14 because the matrix is column-major.
  out[0] = width != 0 ? 2.0f / static_cast<float>(width) : 0.0f;
  out[5] = height != 0 ? 2.0f / static_cast<float>(height) : 0.0f;
  out[10] = -0.5f;
  out[12] = -1.0f;
  out[13] = -1.0f;
  out[14] = 0.5f;
  out[15] = 1.0f;
}

void HudSurfaceKindTransform(int32_t viewportHeight, float out[16]) {
  ViewQuadIdentityMatrix(out);
  out[5] = viewportHeight != 0 ? 2.0f / static_cast<float>(viewportHeight) : 1.0f;
}

void HudQuadVertices(int32_t width, int32_t height, float out[kHudQuadVertexCount * kHudQuadFloatsPerVertex]) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // The order lower-left, lower-right, upper-left, upper-right makes the strip's two triangles
  // cover the rectangle.
  const float vertices[kHudQuadVertexCount * kHudQuadFloatsPerVertex] = {
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  //
      w,    0.0f, 0.0f, 1.0f, 0.0f,  //
      0.0f, h,    0.0f, 0.0f, 1.0f,  //
      w,    h,    0.0f, 1.0f, 1.0f,
  };
  memcpy(out, vertices, sizeof(vertices));
}

}  // namespace veld
