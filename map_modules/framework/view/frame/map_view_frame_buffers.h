// The render targets a map view draws into when it does not draw straight
// onto its device's surface: the main frame buffer (sized to the viewport,
// copied 1:1 onto the surface in Blend) and the HUD frame buffer of a view
// with an irregular shape (power-of-two attachments, composited through the
// framework's shape texture). The formats, sizes and the composite's
// arithmetic, shared by the frame step and its tests.
#pragma once

#include <stdint.h>

#include "qtk/codec/pixel_format.h"

namespace vitrel {
struct RenderTargetAttach;
}

namespace veld {

// Attachment formats: colour RGBA8; the HUD's depth is 16-bit, the main
// buffer's that of the device surface (16, 24 or 32-bit float); both have
// an 8-bit stencil.
inline constexpr uint32_t kViewTargetColorFormat = vitrel::kFormatCodeRGBA8;
inline constexpr uint32_t kHudTargetDepthFormat = 0xA00813;
inline constexpr uint32_t kMainTargetDepth16Format = 0xA00813;
inline constexpr uint32_t kMainTargetDepth24Format = 0xA00814;
inline constexpr uint32_t kMainTargetDepthFormat = 0xA00815;
inline constexpr uint32_t kViewTargetStencilFormat = 0xA00818;
// Depth and stencil bits of a device's window surface (the device's EGL
// configuration asks for these), assumed until the device reports its own.
inline constexpr int32_t kSurfaceDefaultDepthBits = 24;
inline constexpr int32_t kSurfaceDefaultStencilBits = 8;
// Depth bits up to which a 16-bit and a 24-bit depth attachment match the
// surface; deeper surfaces get 32-bit float depth.
inline constexpr int32_t kMainTargetDepth16Bits = 16;
inline constexpr int32_t kMainTargetDepth24Bits = 24;
// The most samples the main frame buffer asks for (an 8-bit count).
inline constexpr int32_t kMainTargetMaxSamples = 255;
// Trace id and name the view's targets are accounted under (an id of their
// own: the map core's parts hold 13 and up), and the id of a target set up
// without attachments (the surface's own target).
inline constexpr int32_t kViewTargetTraceId = 12;
inline constexpr char kViewTargetTraceName[] = "mapview";
inline constexpr int32_t kSurfaceTargetTraceId = 2147483647;
// Render-system kinds whose views draw into the surface's own target.
inline constexpr int32_t kRenderKindSurfaceTargetA = 7;
inline constexpr int32_t kRenderKindSurfaceTargetB = 8;
// Sampler preset of the main buffer's colour texture: nearest filtering
// without mipmaps, clamped to the edges, so that the 1:1 copy reproduces
// every pixel.
inline constexpr uint32_t kMainTargetSamplerPreset = 5;
// Blend preset of the main buffer's copy: none (the copy replaces what the
// surface holds in the view's rectangle).
inline constexpr uint32_t kMainTargetCopyBlendPreset = 0;
// The largest HUD attachment side (16-bit sizes).
inline constexpr uint32_t kHudTargetMaxExtent = 32768;
// The HUD quad: 4 vertices of position (x, y, z) and texture (u, v).
inline constexpr uint32_t kHudQuadVertexCount = 4;
inline constexpr uint32_t kHudQuadFloatsPerVertex = 5;
inline constexpr uint32_t kHudQuadStride = kHudQuadFloatsPerVertex * sizeof(float);
inline constexpr uint32_t kHudQuadBytes = kHudQuadVertexCount * kHudQuadStride;
inline constexpr uint32_t kHudQuadTexcoordOffset = 3 * sizeof(float);
inline constexpr uint32_t kHudQuadUsage = 0x800000;

// The main frame buffer's attachments for a `width` x `height` viewport on a
// surface of `depthBits` depth, `stencilBits` stencil and `samples` samples
// (above 1: multisampled, the colour resolved into the copied texture when
// the render ends, depth and stencil kept in the multisample storage alone;
// at most kMainTargetMaxSamples): colour always;
// depth and stencil only where the surface has them, the depth of the same
// precision (a frame drawn into the buffer then tests depth exactly as one
// drawn onto the surface: a surface without depth tests none). The depth
// is asked for as a texture so that its precision is the one named (a
// depth renderbuffer of its own would be 16-bit). Fills `out` (room for 3)
// and returns the count; 0 for a side of 0 or above 65535.
uint32_t MainTargetAttachments(int32_t width, int32_t height, int32_t depthBits, int32_t stencilBits, int32_t samples,
                               vitrel::RenderTargetAttach* out);

// Whether a view draws straight onto its device's surface instead of into
// its main frame buffer. The buffer's copy is then a plain 1:1 copy of the
// frame, so the buffer only costs memory, where: the view is the only thing
// drawn onto the surface (no other view and no canvas view is drawn around
// the copy), it covers the whole surface, it has no irregular shape (that
// composites through the HUD buffer), no multisampling was asked (the
// buffer would smooth edges the surface does not), and it renders every
// frame the device presents (no frame-rate gate: a gated frame re-shows the
// last copy).
struct StraightDrawInputs {
  bool aloneOnSurface = false;
  bool wholeSurface = false;
  bool irregularShape = false;
  int32_t samples = 0;
  bool frameRateGated = false;
};
bool ViewDrawsStraightOntoSurface(const StraightDrawInputs& in);

// The HUD attachments of a `width` x `height` screen: each side the smallest
// power of two not below it, and the used part of the texture (side over
// power of two). `valid` is false for a side of 0 or one above
// kHudTargetMaxExtent.
struct HudTargetSize {
  bool valid = false;
  uint16_t width = 0;
  uint16_t height = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};
HudTargetSize HudTargetSizeOf(int32_t width, int32_t height);

// Column-major orthographic projection mapping the pixels of a `width` x
// `height` rectangle (origin lower-left) to clip space: x and y scaled by
// 2 / side and offset by -1, depth scaled by -0.5 and offset by 0.5. Zero
// sides give a zero scale.
void HudCompositeProjection(int32_t width, int32_t height, float out[16]);

// The column-major 4x4 identity: the matrix of a quad drawn untransformed.
void ViewQuadIdentityMatrix(float out[16]);

// The fixed transform of the render-system kinds 7 and 8: identity rows with
// the vertical scale 2 / `viewportHeight` (1 for a height of 0).
void HudSurfaceKindTransform(int32_t viewportHeight, float out[16]);

// The 4 vertices (triangle strip) spanning (0, 0) to (width, height) with
// texture coordinates (0, 0) to (1, 1).
void HudQuadVertices(int32_t width, int32_t height, float out[kHudQuadVertexCount * kHudQuadFloatsPerVertex]);

}  // namespace veld
