// Numbers of the particle drawing side: draw-order keys of the queued GPU
// work, trace ids, buffer usage and sizes, and the render-state codes of
// the batch.
#pragma once

#include <stdint.h>

namespace particle {

// Draw-order keys of the command tokens.
inline constexpr int64_t kOrderModelVertexCreate = 402030;
inline constexpr int64_t kOrderModelVertexUpload = 402031;
inline constexpr int64_t kOrderModelIndexCreate = 402032;
inline constexpr int64_t kOrderModelIndexUpload = 402033;
inline constexpr int64_t kOrderTriangleIndexUpload = 403005;
inline constexpr int64_t kOrderLineIndexUpload = 403006;
inline constexpr int64_t kOrderTriangleIndexCreate = 403007;
inline constexpr int64_t kOrderLineIndexCreate = 403008;
inline constexpr int64_t kOrderBatchDraw = 403009;
// Model draws keep their place among the batch draws.
inline constexpr int64_t kOrderModelDraw = kOrderBatchDraw;
inline constexpr int64_t kOrderDynamicVertexCreate = 404009;
inline constexpr int64_t kOrderDynamicVertexUpload = 0x60000 + 10794;
inline constexpr int64_t kOrderDepthClear = 405032;

// GPU memory trace id and name of every particle resource.
inline constexpr uint16_t kParticleTraceId = 30;
inline constexpr char kParticleTraceName[] = "particle";
// Buffers are GPU buffer objects.
inline constexpr uint32_t kParticleBufferUsage = 0x200000;
// Usage of the static model buffers.
inline constexpr uint32_t kModelBufferUsage = 0x200001;

// Bytes of one quad: four 24-byte vertices, or four 48-byte distortion ones.
inline constexpr int32_t kQuadBytes = 96;
inline constexpr int32_t kDistortionQuadBytes = 192;
// Index bytes per quad: two triangles, or four lines, of 16-bit indexes.
inline constexpr int32_t kTriangleIndexBytesPerQuad = 12;
inline constexpr int32_t kLineIndexBytesPerQuad = 16;
// 16-bit indexes reach vertex 65,535: at most 16,384 quads of 4 vertices.
inline constexpr int32_t kMaxQuadsLimit = 16384;

// Render modes of the back end.
inline constexpr int32_t kRenderModeFilled = 0;
inline constexpr int32_t kRenderModeWireframe = 1;

// Alpha blend modes of node records.
inline constexpr int32_t kAlphaOpaque = 0;
inline constexpr int32_t kAlphaBlend = 1;
inline constexpr int32_t kAlphaAdd = 2;
inline constexpr int32_t kAlphaSubtract = 3;
inline constexpr int32_t kAlphaMultiply = 4;

// Cull types of a batch: 0 front, 1 back, anything else none (the
// particle geometry kinds pass 2).
inline constexpr int32_t kCullFront = 0;
inline constexpr int32_t kCullBack = 1;
inline constexpr int32_t kCullNone = 2;

// Engine blend codes.
inline constexpr uint32_t kBlendZero = 0;
inline constexpr uint32_t kBlendOne = 1;
inline constexpr uint32_t kBlendSrcColor = 2;
inline constexpr uint32_t kBlendSrcAlpha = 4;
inline constexpr uint32_t kBlendInvSrcAlpha = 5;
inline constexpr uint32_t kBlendOpAdd = 0;
inline constexpr uint32_t kBlendOpReverseSubtract = 2;

// Sampler filters and wraps of batch textures.
inline constexpr uint32_t kSamplerNearest = 8;
inline constexpr uint32_t kSamplerLinearMipmap = 7;
inline constexpr uint32_t kSamplerWrapRepeat = 1;
inline constexpr uint32_t kSamplerWrapClamp = 3;
inline constexpr uint32_t kSamplerCompareAlways = 7;

// Depth comparison "less or equal".
inline constexpr uint32_t kDepthLessEqual = 2;

// Two floats closer than this are equal.
inline constexpr float kParticleEpsilon = 1e-8f;

}  // namespace particle
