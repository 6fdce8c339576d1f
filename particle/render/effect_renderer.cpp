/*
 * Collects particle quads into batches of equal state and turns each batch into queued draws.
 * Between BeginBuild and EndBuild, Begin selects a state, Reserve hands out staging memory, and
 * Flush cuts the staged bytes into chunks that DrawBatchChunk uploads and draws. A change of
 * state, a full batch or the end of the build causes a flush. The draws share one vertex buffer
 * and two index buffers sized by SetMaxQuads. Matrices, background and render mode are read at
 * flush time, so they must be set before the flush that needs them.
 */
#include "particle/render/effect_renderer.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "particle/render/buffer_commands.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_techniques.h"
#include "particle/render/particle_texture.h"
#include "particle/runtime/effect.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace particle {

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// r = a x b for row-vector matrices stored row by row (translation in
// 12..14), which is b x a in column-vector terms.
void Multiply4(const float* a, const float* b, float* r) {
  // A local result lets r be the same array as a or b.
  float out[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                       a[i * 4 + 3] * b[3 * 4 + j];
    }
  }
  memcpy(r, out, sizeof out);
}

}  // namespace

// Strips are drawn without culling, and the distortion flag decides which image list textureIndex
// refers to. Without an effect, or with a negative index, the texture keeps its BatchState
// default.
BatchState StripBatchState(const NodeRenderParams& params) {
  BatchState state;
  state.depthTest = params.depthTest;
  state.depthWrite = params.depthWrite;
  state.distortion = params.distortion;
  state.distortionIntensity = params.distortionIntensity;
  state.alphaBlend = params.alphaBlend;
  state.cullType = kCullNone;
  state.textureFilter = params.filterMode;
  state.textureWrap = params.wrapMode;
  if (params.effect != nullptr && params.textureIndex >= 0) {
    state.texture = TextureOf(params.distortion != 0 ? params.effect->GetDistortionImage(params.textureIndex)
                                                     : params.effect->GetColourImage(params.textureIndex));
  }
  return state;
}

// Filter 0 is nearest, any other value linear with mipmaps. Mind the sense of the flag: true
// clamps s and t, false repeats them.
vitrel::SamplerDesc BatchSampler(int32_t filter, bool wrap) {
  vitrel::SamplerDesc d;
  d.filter = filter == 0 ? kSamplerNearest : kSamplerLinearMipmap;
  d.wrap_s = d.wrap_t = wrap ? kSamplerWrapClamp : kSamplerWrapRepeat;
  d.wrap_r = kSamplerWrapRepeat;
  d.max_anisotropy = 1;
  d.compare = kSamplerCompareAlways;
  return d;
}

// Decides whether new quads may join the staged ones, so a field that affects the draw has to be
// compared here, or quads would be drawn with another batch's state. Only the intensity gets a
// tolerance; the other fields must match exactly.
bool BatchState::SameAs(const BatchState& o) const {
  return depthTest == o.depthTest && depthWrite == o.depthWrite && distortion == o.distortion &&
         fabsf(distortionIntensity - o.distortionIntensity) <= kParticleEpsilon && alphaBlend == o.alphaBlend &&
         cullType == o.cullType && textureFilter == o.textureFilter && textureWrap == o.textureWrap &&
         texture == o.texture;
}

// --- batch ------------------------------------------------------------------------------------

ParticleBatch::ParticleBatch(EffectRenderer* renderer, int32_t capacity) : renderer_(renderer), capacity_(capacity) {
  staging_.resize(static_cast<size_t>(std::max(capacity, 0)));
}

void ParticleBatch::Begin(vitrel::LayoutParameter* context, const BatchState& state) {
  // The flush comes before state_ is replaced: the staged quads belong to the old state, and
  // DrawChunk reads state_.
  if (!state.SameAs(state_)) Flush(context);
  state_ = state;
}

// Hands out room for vertexCount vertices behind what is already staged. With `written` the caller
// gets a counter that holds an offset into the whole staging area, starting at the region's
// offset, and must advance it while writing, because only bytes below it are drawn. Without
// `written` the full region counts as filled. The returned pointer holds until the next Reserve,
// which may resize the storage.
bool ParticleBatch::Reserve(vitrel::LayoutParameter* context, int32_t vertexCount, int32_t* offset, uint8_t** pointer,
                            int32_t** written) {
  if (vertexCount < 0) return false;
  const int64_t stride = state_.distortion != 0 ? kDistortionVertexBytes : kSpriteVertexBytes;
  // Bytes reserved before but never written are not drawn: the new region
  // follows what was written.
  if (tracked_) staged_ = written_;
  const int64_t bytes = stride * vertexCount;
  // When the region does not fit, the staged quads are drawn first and staging restarts at 0. A
  // region larger than the whole capacity is still accepted: the staging area grows, and Flush
  // later splits it.
  if (capacity_ < staged_ + bytes) Flush(context);
  // Computed again because Flush sets staged_ to 0.
  const int64_t end = staged_ + bytes;
  if (end > INT32_MAX) return false;
  if (static_cast<size_t>(end) > staging_.size()) staging_.resize(static_cast<size_t>(end));
  if (offset != nullptr) *offset = staged_;
  if (pointer != nullptr) *pointer = staging_.data() + staged_;
  staged_ = static_cast<int32_t>(end);
  tracked_ = written != nullptr;
  if (tracked_) {
    written_ = *offset;
    *written = &written_;
  }
  return true;
}

// Draws what was staged and empties the batch. For a tracked region the end is the caller's
// counter, capped at the reserved end so that a counter run too far adds no bytes.
void ParticleBatch::Flush(vitrel::LayoutParameter* context, const float* camera) {
  const int32_t total = tracked_ ? std::min(written_, staged_) : staged_;
  const int32_t quad = state_.distortion != 0 ? kDistortionQuadBytes : kQuadBytes;
  // Rounded down to whole quads so that no quad is split between two draws. With a capacity of
  // 1000 and quads of 96 bytes the limit is 960, and 2016 bytes go out as 960, 960 and 96. A
  // capacity below one quad gives 0, and the bytes are dropped undrawn.
  const int32_t chunkLimit = capacity_ / quad * quad;
  for (int32_t done = 0; total > 0 && done < total && chunkLimit > 0;) {
    const int32_t length = std::min(total - done, chunkLimit);
    DrawChunk(context, staging_.data() + done, length, camera);
    done += length;
  }
  written_ = 0;
  staged_ = 0;
  tracked_ = false;
}

void ParticleBatch::DrawChunk(vitrel::LayoutParameter* context, const uint8_t* bytes, int32_t length,
                              const float* camera) {
  renderer_->DrawBatchChunk(context, state_, bytes, length, camera);
}

// --- renderer ---------------------------------------------------------------------------------

EffectRenderer::EffectRenderer(int32_t maxQuads, vitrel::Framework* framework, vitrel::LayoutParameter* context)
    : framework_(framework), renderSystem_(framework != nullptr ? framework->GetRenderSystem() : nullptr) {
  memcpy(projection_, kIdentity, sizeof projection_);
  memcpy(camera_, kIdentity, sizeof camera_);
  memcpy(cameraProjection_, kIdentity, sizeof cameraProjection_);
  // Position and front of the identity camera.
  SetCameraMatrix(kIdentity);
  if (renderSystem_ != nullptr) {
    renderSystem_->SetGraphTraceInfo(kParticleTraceId, kParticleTraceName);
    if (vitrel::RenderManager* rm = renderSystem_->GetRenderManager()) {
      auto library = vitrel::MakeSmart<ParticleTechniqueLibrary>();
      rm->AddTechniqueLibrary(library.Get());
    }
  }
  // batch_ is still null here, so SetMaxQuads makes no batch and the next line creates the first
  // one. Without a render system vertexBuffer_ stays null, the capacity is 0 and a flush discards
  // its quads.
  SetMaxQuads(context, maxQuads);
  batch_ = std::make_unique<ParticleBatch>(this, vertexBuffer_ != nullptr ? vertexBuffer_->GetCapacity() : 0);
}

EffectRenderer::~EffectRenderer() = default;

// Replaces the vertex buffer and both index buffers to suit the new quad count. Commands still
// queued for the old buffers keep them alive through their own references.
void EffectRenderer::SetMaxQuads(vitrel::LayoutParameter* context, int32_t count) {
  if (renderSystem_ == nullptr) return;
  triangleIndexes_.Reset();
  lineIndexes_.Reset();
  // Zero and negative counts become 1. The indices are 16 bits wide and reach 65535, which is
  // vertex 4 * 16383 + 3, so kMaxQuadsLimit must not exceed 16384.
  maxQuads_ = std::min(std::max(count, 1), kMaxQuadsLimit);
  vertexBuffer_.reset();
  vertexBuffer_ = CreateDynamicVertexBuffer(renderSystem_, context, maxQuads_ * kQuadBytes, 1);
  if (vertexBuffer_ == nullptr) return;
  triangleIndexes_ = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(renderSystem_->CreateIndexBuffer());
  if (triangleIndexes_ == nullptr) return;
  vitrel::IndexBufferDesc desc;
  desc.size = static_cast<uint32_t>(maxQuads_ * kTriangleIndexBytesPerQuad);
  desc.usage = kParticleBufferUsage;
  desc.index_size = 2;
  desc.trace_id = kParticleTraceId;
  QueueCommand(context, vitrel::MakeSmart<IndexBufferCreateCommand>(triangleIndexes_.Get(), desc).Get(),
               kOrderTriangleIndexCreate);
  lineIndexes_ = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(renderSystem_->CreateIndexBuffer());
  if (lineIndexes_ == nullptr) return;
  // The description can be reused with a new size because the first command holds its own copy.
  desc.size = static_cast<uint32_t>(maxQuads_ * kLineIndexBytesPerQuad);
  QueueCommand(context, vitrel::MakeSmart<IndexBufferCreateCommand>(lineIndexes_.Get(), desc).Get(),
               kOrderLineIndexCreate);
  FillIndexBuffers(context);
  // A batch derives its chunk limit from the capacity it was made with, so a resized vertex buffer
  // needs a new batch.
  if (batch_ != nullptr) batch_ = std::make_unique<ParticleBatch>(this, vertexBuffer_->GetCapacity());
}

void EffectRenderer::FillIndexBuffers(vitrel::LayoutParameter* context) {
  if (triangleIndexes_ == nullptr || lineIndexes_ == nullptr) return;
  std::vector<uint16_t> triangles(static_cast<size_t>(maxQuads_) * 6);
  std::vector<uint16_t> lines(static_cast<size_t>(maxQuads_) * 8);
  for (int32_t i = 0; i < maxQuads_; ++i) {
    const uint16_t b = static_cast<uint16_t>(4 * i);
    const uint16_t t[6] = {
        static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 1), b, static_cast<uint16_t>(b + 3), b,
        static_cast<uint16_t>(b + 2)};
    const uint16_t l[8] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3),
                           b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3)};
    memcpy(&triangles[static_cast<size_t>(i) * 6], t, sizeof t);
    memcpy(&lines[static_cast<size_t>(i) * 8], l, sizeof l);
  }
  // The upload commands copy the vectors, which are gone once this function returns.
  QueueCommand(context,
               vitrel::MakeSmart<IndexBufferUploadCommand>(triangleIndexes_.Get(), triangles.data(),
                                                           static_cast<uint32_t>(triangles.size() * 2), 0u)
                   .Get(),
               kOrderTriangleIndexUpload);
  QueueCommand(context,
               vitrel::MakeSmart<IndexBufferUploadCommand>(lineIndexes_.Get(), lines.data(),
                                                           static_cast<uint32_t>(lines.size() * 2), 0u)
                   .Get(),
               kOrderLineIndexUpload);
}

// The combined matrix is computed here, so a camera or projection set later does not reach it
// until the next BeginBuild. Batch draws use the two separate matrices as they are at flush time.
void EffectRenderer::BeginBuild(vitrel::LayoutParameter* context) {
  Multiply4(camera_, projection_, cameraProjection_);
  batch_->Flush(context);
  batch_->ClearTexture();
}

void EffectRenderer::EndBuild(vitrel::LayoutParameter* context) {
  // Draws the last batch, which no further Begin would push out in this build.
  batch_->Flush(context);
  batch_->ClearTexture();
}

void EffectRenderer::SetLightColor(const uint8_t rgba[4]) { memcpy(lightColor_, rgba, 4); }

void EffectRenderer::SetLightAmbientColor(const uint8_t rgba[4]) { memcpy(ambientColor_, rgba, 4); }

void EffectRenderer::SetProjectionMatrix(const float m[16]) { memcpy(projection_, m, sizeof projection_); }

// Expects a rotation without scale and the translation in 12..14. front_ is the third column. The
// position is the translation negated and turned back by the transposed rotation, which equals the
// inverse only without scale: with no rotation and translation (0, 0, -10) the camera sits at (0,
// 0, 10).
void EffectRenderer::SetCameraMatrix(const float m[16]) {
  memcpy(camera_, m, sizeof camera_);
  front_ = Vector3{m[2], m[6], m[10]};
  float p[3];
  for (int i = 0; i < 3; ++i) p[i] = -(m[12] * m[4 * i] + m[13] * m[4 * i + 1] + m[14] * m[4 * i + 2]);
  position_ = Vector3{p[0], p[1], p[2]};
}

// Overrides the values derived from the matrix and leaves camera_ alone. It has to follow
// SetCameraMatrix, which overwrites both.
void EffectRenderer::SetCameraParameter(const Vector3& front, const Vector3& position) {
  front_ = front;
  position_ = position;
}

void EffectRenderer::SetBackground(vitrel::Texture* texture) { background_ = texture; }

void EffectRenderer::ApplyRenderState(ParticleDrawRenderer* renderer, const BatchState& state) const {
  vitrel::RenderStateDescr& d = renderer->GetStateDescr();
  vitrel::DepthStencilDesc depth;
  depth.depth_test = state.depthTest != 0 ? 1 : 0;
  // Depth writes depend on the test: depthWrite is ignored when depthTest is 0.
  depth.depth_write = state.depthTest != 0 && state.depthWrite != 0 ? 1 : 0;
  d.SetDepthStencilDesc(depth);
  vitrel::RasterizerDesc raster;
  raster.cull_mode = state.cullType == kCullFront  ? vitrel::kCullModeFront
                     : state.cullType == kCullBack ? vitrel::kCullModeBack
                                                   : vitrel::kCullModeNone;
  d.SetRasterizerDesc(raster);
  vitrel::BlendDesc blend;  // all channels written; ONE / ZERO, ADD
  // The blend mode counts only in filled drawing; wireframe leaves blending off. For source 0.8
  // with alpha 0.5 over a target of 1.0, blend gives 0.4 + 0.5 = 0.9, add 1.4 before clamping,
  // subtract 1.0 - 0.4 = 0.6 and multiply 1.0 * 0.8 = 0.8. The range test needs the add and
  // subtract constants to lie between the two it names.
  if (renderMode_ == kRenderModeFilled && state.alphaBlend >= kAlphaBlend && state.alphaBlend <= kAlphaMultiply) {
    blend.enable = 1;
    blend.color_op = state.alphaBlend == kAlphaSubtract ? kBlendOpReverseSubtract : kBlendOpAdd;
    blend.color_src = state.alphaBlend == kAlphaMultiply ? kBlendZero : kBlendSrcAlpha;
    blend.color_dst = state.alphaBlend == kAlphaBlend      ? kBlendInvSrcAlpha
                      : state.alphaBlend == kAlphaMultiply ? kBlendSrcColor
                                                           : kBlendOne;
    blend.alpha_op = kBlendOpAdd;
    // Subtract and multiply compute 0 * source + 1 * target, so the target's alpha stays as it
    // was.
    blend.alpha_src = state.alphaBlend == kAlphaBlend || state.alphaBlend == kAlphaAdd ? kBlendOne : kBlendZero;
    blend.alpha_dst = kBlendOne;
  } else if (renderMode_ == kRenderModeFilled && state.alphaBlend != kAlphaOpaque) {
    // A mode outside the range keeps the ONE / ZERO factors, so the source still replaces the
    // target.
    blend.enable = 1;
  }
  d.SetBlendDesc(blend);
}

// Copies one chunk into the vertex buffer, queues its upload, then fills and queues a draw for it.
// `length` must be whole quads and no more than the buffer's capacity, which the chunk limit in
// Flush provides. A `camera` that is not null replaces the renderer's own matrix for this draw.
void EffectRenderer::DrawBatchChunk(vitrel::LayoutParameter* context, const BatchState& state, const uint8_t* bytes,
                                    int32_t length, const float* camera) {
  if (vertexBuffer_ == nullptr || length <= 0) return;
  const bool distortion = state.distortion != 0;
  int32_t vertexOffset = 0;
  void* target = nullptr;
  if (distortion) {
    // Shown only over a background picture.
    if (background_ == nullptr) return;
    target = vertexBuffer_->LockAll();
  } else if (!vertexBuffer_->Allocate(length, &vertexOffset, &target)) {
    return;
  }
  if (target == nullptr) return;
  memcpy(target, bytes, static_cast<size_t>(length));
  vertexBuffer_->Unlock(context);
  if (renderSystem_ == nullptr) return;

  const bool textured = state.texture != nullptr && renderMode_ == kRenderModeFilled;
  // The formula expects the table in the order textured, untextured, textured distortion,
  // untextured distortion: distortion with a texture gives 1 + 2 - 1 = 2. Wireframe takes the
  // untextured entry even when a texture is set.
  const uint64_t technique = BatchTechniqueIds()[1 + 2 * (distortion ? 1 : 0) - (textured ? 1 : 0)];
  current_ = CreateDrawRenderer(technique);
  if (current_ == nullptr) return;
  current_->ResolveTechnique(renderSystem_);
  ApplyRenderState(current_.Get(), state);

  vitrel::Texture* textures[2] = {nullptr, nullptr};
  vitrel::SamplerDesc samplers[2];
  uint32_t textureCount = 0;
  if (state.texture != nullptr) {
    samplers[textureCount] = BatchSampler(state.textureFilter, state.textureWrap != 0);
    textures[textureCount++] = state.texture;
  }
  if (distortion) {
    // The background is sampled nearest and clamped. It takes slot 1 behind the particle texture,
    // or slot 0 when there is none.
    samplers[textureCount] = BatchSampler(0, true);
    textures[textureCount++] = background_.Get();
  }
  if (textureCount > 0) {
    current_->GetStateDescr().SetSamplers(samplers, textureCount);
    current_->SetTextures(textures, textureCount);
  }

  SpriteDrawParameters parameters;
  memcpy(parameters.cameraMatrix, camera != nullptr ? camera : camera_, sizeof camera_);
  memcpy(parameters.projectionMatrix, projection_, sizeof projection_);
  if (state.texture != nullptr) {
    parameters.textured = true;
    // Style 1 flips V: 0.25 becomes 1 - 0.25 = 0.75. Any other style gives 0 + 1 * V and leaves it
    // unchanged.
    parameters.uvInversion[0] = textureUvStyle_ == 1 ? 1.0f : 0.0f;
    parameters.uvInversion[1] = textureUvStyle_ == 1 ? -1.0f : 1.0f;
  }
  if (distortion) {
    parameters.distortion = true;
    parameters.distortionScale[0] = state.distortionIntensity;
    parameters.backgroundUvInversion[0] = backgroundUvStyle_ == 1 ? 1.0f : 0.0f;
    parameters.backgroundUvInversion[1] = backgroundUvStyle_ == 1 ? -1.0f : 1.0f;
  }

  const uint32_t stride = distortion ? kDistortionVertexBytes : kSpriteVertexBytes;
  const uint8_t streamCount = distortion ? 5 : 3;
  vitrel::VertexBuffer* buffers[5];
  uint32_t sizes[5];
  uint32_t strides[5];
  // The streams all read the same buffer with the whole vertex as their stride, so buffer, size
  // and stride repeat.
  for (uint8_t i = 0; i < streamCount; ++i) {
    buffers[i] = vertexBuffer_->GetVertexBuffer();
    sizes[i] = vertexBuffer_->GetVertexBufferSize();
    strides[i] = stride;
  }
  current_->SetVertexStreams(buffers, sizes, strides, nullptr, streamCount);
  const uint32_t quads = static_cast<uint32_t>(length) / (distortion ? kDistortionQuadBytes : kQuadBytes);
  const uint32_t firstVertex = distortion ? 0u : static_cast<uint32_t>(vertexOffset) / kSpriteVertexBytes;
  ++drawCalls_;
  drawVertices_ += static_cast<int32_t>(4 * quads);
  vitrel::RenderGeometry* geometry = current_->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (renderMode_ == kRenderModeFilled) {
    geometry->Indices().SetSizedIndexBuffer(triangleIndexes_.Get(),
                                            static_cast<uint32_t>(maxQuads_ * kTriangleIndexBytesPerQuad), 2);
    // The start is in indices, six per quad, while the count is in triangles: 3 quads give 6
    // triangles, which read 18 indices.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, firstVertex / 4 * 6, 2 * quads, 0);
  } else if (renderMode_ == kRenderModeWireframe) {
    geometry->Indices().SetSizedIndexBuffer(lineIndexes_.Get(),
                                            static_cast<uint32_t>(maxQuads_ * kLineIndexBytesPerQuad), 2);
    // Eight indices and four lines per quad, so 3 quads give 12 lines.
    geometry->SetIndexRange(vitrel::kPrimitiveLines, 0, firstVertex / 4 * 8, 4 * quads, 0);
  } else {
    current_.Reset();
    return;
  }
  // Copied into the renderer, since `parameters` ends with this call and the draw runs later.
  current_->SetDrawParameters(parameters);
  QueueCommand(context, current_.Get(), kOrderBatchDraw);
  current_.Reset();
}

// A framework without a render system still yields a renderer; it takes calls but draws nothing.
EffectRendererRef CreateEffectRenderer(int32_t maxQuads, vitrel::Framework* framework,
                                       vitrel::LayoutParameter* context) {
  if (framework == nullptr) return nullptr;
  return vitrel::MakeSmart<EffectRenderer>(maxQuads, framework, context);
}

}  // namespace particle
