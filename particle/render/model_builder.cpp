/*
 * Turns the instances of a model node into one indexed draw each. BeginBuild empties the
 * per-instance lists and flushes the shared batch, BuildInstance appends one entry to each list,
 * and EndBuild settles the technique, textures and common parameters once before it queues a draw
 * per instance. The calls must come in that order, as the lists are the only link between them.
 * The model's GPU buffers are made on first use by queued commands and then kept with the model's
 * frames.
 */
#include "particle/render/model_builder.h"

#include <math.h>
#include <string.h>

#include "particle/render/buffer_commands.h"
#include "particle/render/draw_renderers.h"
#include "particle/render/effect_renderer.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_techniques.h"
#include "particle/render/particle_texture.h"
#include "particle/render/particle_vectors.h"
#include "particle/render/sprite_builder.h"
#include "particle/runtime/effect.h"
#include "particle/runtime/particle_model.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"

namespace particle {

namespace {

// Vertex streams of a model draw: each the frame's vertex buffer, the
// technique's layout placing the attributes.
constexpr uint8_t kModelStreams = 6;
// Model indexes are 32-bit. The same constant describes the index buffer at creation and sizes it
// in each draw, so the two must change together.
constexpr uint32_t kModelIndexBytes = 4;

// Rows 0 to 2 are the model's axes and row 3 is the translation, so the fourth column is 0, 0, 0,
// 1.
void SetRow(ModelRenderer::Matrix& m, int r, const Vector3& v) {
  m[static_cast<size_t>(r * 4 + 0)] = v.x;
  m[static_cast<size_t>(r * 4 + 1)] = v.y;
  m[static_cast<size_t>(r * 4 + 2)] = v.z;
  m[static_cast<size_t>(r * 4 + 3)] = r == 3 ? 1.0f : 0.0f;
}

ModelRenderer::Matrix FromAffine(const Affine43& a) {
  ModelRenderer::Matrix m{};
  for (int r = 0; r < 4; ++r) SetRow(m, r, Row3(a, r));
  return m;
}

// Drops the fourth column. Nothing is lost for the matrices built here, because every step that
// makes or scales them leaves it at 0, 0, 0, 1.
Affine43 ToAffine(const ModelRenderer::Matrix& m) {
  Affine43 a;
  for (int r = 0; r < 4; ++r) {
    SetRow3(
        a, r,
        Vector3{m[static_cast<size_t>(r * 4)], m[static_cast<size_t>(r * 4 + 1)], m[static_cast<size_t>(r * 4 + 2)]});
  }
  return a;
}

void ScaleRow(ModelRenderer::Matrix& m, int r, float k) {
  for (int c = 0; c < 3; ++c) m[static_cast<size_t>(r * 4 + c)] *= k;
}

void ToUnit(const uint8_t* rgba, float* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(rgba[i]) / 255.0f;
}

}  // namespace

// Distortion overrules lighting, and a normal texture counts only when lit: lit with a normal but
// no colour texture gives MODEL_TECH_LN, the same unlit gives MODEL_TECH.
uint64_t ModelTechniqueFor(bool distortion, bool lit, bool colourTexture, bool normalTexture) {
  if (distortion) return colourTexture ? MODEL_TECH_DIST_T : MODEL_TECH_DIST;
  if (lit && normalTexture) return colourTexture ? MODEL_TECH_LTN : MODEL_TECH_LN;
  if (lit) return colourTexture ? MODEL_TECH_LT : MODEL_TECH_L;
  return colourTexture ? MODEL_TECH_T : MODEL_TECH;
}

void UploadModelFrames(MeshParticleModel* model, EffectRenderer* renderer, vitrel::LayoutParameter* context) {
  vitrel::RenderSystem* rs = renderer != nullptr ? renderer->GetRenderSystem() : nullptr;
  if (model == nullptr || rs == nullptr) return;
  for (int32_t i = 0; i < model->GetFrameCount(); ++i) {
    ModelGpuFrame& gpu = model->GetGpuFrame(i);
    const MeshParticleModel::Frame& frame = model->GetFrame(i);
    // A set vertex buffer marks a frame as uploaded, so calling this for each build queues the
    // work once. Frames without vertices or faces stay without buffers, and EndBuild passes over
    // instances that show them.
    if (gpu.vertexBuffer != nullptr || frame.vertices.empty() || frame.faces.empty()) continue;
    const uint32_t vertexBytes = static_cast<uint32_t>(frame.vertices.size() * kModelFileVertexBytes);
    const uint32_t indexBytes = static_cast<uint32_t>(frame.faces.size() * kModelFaceBytes);
    auto vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(rs->CreateVertexBuffer());
    auto indexes = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(rs->CreateIndexBuffer());
    // Nothing has been stored or queued for this frame yet, so a later call tries it again.
    if (vertices == nullptr || indexes == nullptr) return;
    vitrel::VertexBufferDesc vd;
    vd.size = vertexBytes;
    vd.usage = kModelBufferUsage;
    vd.trace_id = kParticleTraceId;
    QueueCommand(context, vitrel::MakeSmart<VertexBufferCreateCommand>(vertices.Get(), vd).Get(),
                 kOrderModelVertexCreate);
    QueueCommand(
        context,
        vitrel::MakeSmart<VertexBufferUploadCommand>(vertices.Get(), frame.vertices.data(), vertexBytes, 0u).Get(),
        kOrderModelVertexUpload);
    vitrel::IndexBufferDesc id;
    id.size = indexBytes;
    id.usage = kModelBufferUsage;
    id.index_size = kModelIndexBytes;
    id.trace_id = kParticleTraceId;
    QueueCommand(context, vitrel::MakeSmart<IndexBufferCreateCommand>(indexes.Get(), id).Get(), kOrderModelIndexCreate);
    QueueCommand(context,
                 vitrel::MakeSmart<IndexBufferUploadCommand>(indexes.Get(), frame.faces.data(), indexBytes, 0u).Get(),
                 kOrderModelIndexUpload);
    // Stored only after all four commands are queued, since the vertex buffer is the mark tested
    // above.
    gpu.vertexBuffer = vertices;
    gpu.indexBuffer = indexes;
  }
}

ModelRenderer::ModelRenderer(EffectRenderer* renderer) : renderer_(renderer) {}

ModelRenderer::~ModelRenderer() = default;

void ModelRenderer::BeginBuild(void* drawContext, const ModelNodeParams& params, int32_t count, void* userData) {
  (void)params;
  (void)userData;
  matrices_.clear();
  uvs_.clear();
  colours_.clear();
  times_.clear();
  // A negative count cast to size_t would ask reserve for a huge size and throw.
  if (count > 0) {
    matrices_.reserve(static_cast<size_t>(count));
    uvs_.reserve(static_cast<size_t>(count));
    colours_.reserve(static_cast<size_t>(count));
    times_.reserve(static_cast<size_t>(count));
  }
  ParticleBatch& batch = renderer_->GetBatch();
  // Vertices staged by earlier nodes are drawn now, so they keep their place ahead of the models,
  // which do not go through the batch.
  batch.Flush(static_cast<vitrel::LayoutParameter*>(drawContext));
  batch.ClearTexture();
}

void ModelRenderer::BuildInstance(const ModelNodeParams& params, const ModelInstanceParams& instance, void* userData) {
  (void)userData;
  // The identity stays for a billboard type that neither branch below handles.
  Matrix w{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int32_t type = params.billboard;
  if (type == kBillboardFixed) {
    w = FromAffine(instance.world);
  } else if (type == kBillboardFacing || type == kBillboardYAxisFixed || type == kBillboardRotated) {
    Vector3 s;
    Affine43 r;
    Vector3 t;
    // The billboard axes are built from the rotation alone, so scale and translation are split off
    // here and put back row by row. The x axis goes in negated, which flips the handedness: a
    // scale of (2, 3, 4) gives the rows -2x, 3y and 4z.
    Decompose(instance.world, s, r, t);
    Vector3 x;
    Vector3 y;
    Vector3 z;
    BillboardAxes(type, renderer_->GetViewDirection(), Vector3{0.0f, 1.0f, 0.0f}, r, &x, &y, &z);
    SetRow(w, 0, Scale3(x, -s.x));
    SetRow(w, 1, Scale3(y, s.y));
    SetRow(w, 2, Scale3(z, s.z));
    SetRow(w, 3, t);
  }
  const float m = params.magnification;
  // Scales the three axis rows but not the translation, so the model grows about its own origin
  // and stays where it is placed. At magnification 2 an axis row of length 1.5 becomes 3.
  if (fabsf(1.0f - m) > kParticleEpsilon) {
    for (int row = 0; row < 3; ++row) ScaleRow(w, row, m);
  }
  // Negating row 2 mirrors the model along its own z axis, not the world's.
  if (params.rightHanded == 0) ScaleRow(w, 2, -1.0f);
  // The four lists grow together; EndBuild reads them by one shared index.
  matrices_.push_back(w);
  uvs_.push_back(instance.uv);
  colours_.push_back(instance.colour);
  times_.push_back(instance.time);
}

void ModelRenderer::EndBuild(void* drawContext, const ModelNodeParams& params, void* userData) {
  (void)userData;
  auto* context = static_cast<vitrel::LayoutParameter*>(drawContext);
  vitrel::RenderSystem* rs = renderer_->GetRenderSystem();
  if (matrices_.empty() || params.modelIndex < 0 || params.effect == nullptr || rs == nullptr || !wideIndexes_) {
    return;
  }
  if (params.modelIndex >= params.effect->GetModelCount()) return;
  ParticleModel* base = params.effect->GetModel(params.modelIndex);
  MeshParticleModel* model = base != nullptr ? base->AsMesh() : nullptr;
  if (model == nullptr || model->GetFrameCount() <= 0) return;
  // Must precede the draw loop, which takes its buffers from the GPU frames filled here.
  UploadModelFrames(model, renderer_, context);

  const Effect* e = params.effect;
  const bool distortion = params.distortion != 0;
  const bool lit = params.lighting != 0 && !distortion;
  vitrel::Texture* textures[2] = {nullptr, nullptr};
  vitrel::SamplerDesc samplers[2];
  uint32_t textureCount = 0;
  uint64_t technique = 0;
  // Textures go in the order of the technique's samplers.
  if (distortion) {
    if (renderer_->GetBackground() == nullptr) return;
    vitrel::Texture* d = params.textureIndex >= 0 ? TextureOf(e->GetDistortionImage(params.textureIndex)) : nullptr;
    // The technique follows the texture index, not whether a texture was found. The slot is
    // therefore filled even with a null texture; leaving it out would move the background into the
    // distortion texture's place.
    technique = ModelTechniqueFor(true, false, params.textureIndex >= 0, false);
    if (params.textureIndex >= 0) {
      samplers[textureCount] = BatchSampler(params.filterMode, params.wrapMode != 0);
      textures[textureCount++] = d;
    }
    // The background is clamped, so a shifted lookup past its border takes the edge and not the
    // opposite side.
    samplers[textureCount] = BatchSampler(0, true);
    textures[textureCount++] = renderer_->GetBackground();
  } else {
    const bool colour = params.textureIndex >= 0;
    const bool normal = lit && params.normalTextureIndex >= 0;
    technique = ModelTechniqueFor(false, lit, colour, normal);
    if (colour) {
      samplers[textureCount] = BatchSampler(params.filterMode, params.wrapMode != 0);
      textures[textureCount++] = TextureOf(e->GetColourImage(params.textureIndex));
    }
    if (normal) {
      samplers[textureCount] = BatchSampler(params.filterMode, params.wrapMode != 0);
      textures[textureCount++] = TextureOf(e->GetNormalImage(params.normalTextureIndex));
    }
  }

  // Used only for depth, culling and blending. Textures and samplers are set on each draw
  // directly, so those fields keep their defaults.
  BatchState state;
  state.depthTest = params.depthTest;
  state.depthWrite = params.depthWrite;
  state.alphaBlend = params.alphaBlend;
  state.cullType = params.culling;

  ModelDrawParameters base_parameters;
  // An offset and a factor for V: style 1 maps 0.25 to 1 - 0.25 = 0.75, other styles leave it at 0
  // + 0.25.
  base_parameters.uvInversion[0] = renderer_->GetTextureUvStyle() == 1 ? 1.0f : 0.0f;
  base_parameters.uvInversion[1] = renderer_->GetTextureUvStyle() == 1 ? -1.0f : 1.0f;
  if (lit) {
    base_parameters.lit = true;
    // The direction is kept as the caller set it, of any length; the default (1, 1, 1) becomes
    // about 0.577 on each axis.
    const Vector3 l = KeepNormalize(renderer_->GetLightDirection());
    base_parameters.lightDirection[0] = l.x;
    base_parameters.lightDirection[1] = l.y;
    base_parameters.lightDirection[2] = l.z;
    ToUnit(renderer_->GetLightColor(), base_parameters.lightColor);
    ToUnit(renderer_->GetLightAmbientColor(), base_parameters.lightAmbient);
  }
  if (distortion) {
    base_parameters.distortion = true;
    base_parameters.distortionScale[0] = params.distortionIntensity;
    base_parameters.backgroundUvInversion[0] = renderer_->GetBackgroundUvStyle() == 1 ? 1.0f : 0.0f;
    base_parameters.backgroundUvInversion[1] = renderer_->GetBackgroundUvStyle() == 1 ? -1.0f : 1.0f;
  }
  // This is camera x projection, not the projection alone, because the model matrix only carries
  // vertices into the world.
  memcpy(base_parameters.projectionMatrix, renderer_->GetCameraProjectionMatrix(),
         sizeof base_parameters.projectionMatrix);

  for (size_t i = 0; i < matrices_.size(); ++i) {
    // Instances may be at different times of the animation, so the buffers are chosen per
    // instance. One whose frame has no buffers is skipped and the rest are still drawn.
    const int32_t frame = model->WrapFrame(times_[i]);
    const ModelGpuFrame& gpu = model->GetGpuFrame(frame);
    if (gpu.vertexBuffer == nullptr || gpu.indexBuffer == nullptr) continue;
    // Each instance needs its own draw renderer: it is queued and runs later, so a reused one
    // would hold the last instance's matrix and colour.
    vitrel::SmartPtr<ParticleDrawRenderer> draw = CreateDrawRenderer(technique);
    if (draw == nullptr) return;
    draw->ResolveTechnique(rs);
    renderer_->ApplyRenderState(draw.Get(), state);
    if (textureCount > 0) {
      draw->GetStateDescr().SetSamplers(samplers, textureCount);
      draw->SetTextures(textures, textureCount);
    }
    vitrel::VertexBuffer* buffers[kModelStreams];
    uint32_t sizes[kModelStreams];
    uint32_t strides[kModelStreams];
    for (uint8_t k = 0; k < kModelStreams; ++k) {
      buffers[k] = gpu.vertexBuffer.Get();
      sizes[k] = static_cast<uint32_t>(gpu.vertexCount) * static_cast<uint32_t>(kModelFileVertexBytes);
      strides[k] = static_cast<uint32_t>(kModelFileVertexBytes);
    }
    draw->SetVertexStreams(buffers, sizes, strides, nullptr, kModelStreams);
    draw->GetRenderCommand()->GetOrCreateRenderGeometry()->Indices().SetSizedIndexBuffer(
        gpu.indexBuffer.Get(), static_cast<uint32_t>(gpu.indexCount) * kModelIndexBytes,
        static_cast<uint8_t>(kModelIndexBytes));

    ModelDrawParameters p = base_parameters;
    // The depth offset moves a copy of the placement, after billboard, magnification and mirroring
    // are in it; the stored matrix stays unchanged.
    Affine43 placed = ToAffine(matrices_[i]);
    ApplyDepthOffsetFixed(params.depthOffset, placed, renderer_->GetCameraPosition(),
                          params.depthOffsetScaledByCamera != 0, params.depthOffsetScaledByParticle != 0);
    const Matrix w = FromAffine(placed);
    memcpy(p.modelMatrix, w.data(), sizeof p.modelMatrix);
    p.uvOffset[0] = uvs_[i].x;
    p.uvOffset[1] = uvs_[i].y;
    p.uvOffset[2] = uvs_[i].width;
    p.uvOffset[3] = uvs_[i].height;
    uint8_t rgba[4];
    memcpy(rgba, &colours_[i], sizeof rgba);
    ToUnit(rgba, p.modelColor);

    vitrel::RenderGeometry* geometry = draw->GetRenderCommand()->GetOrCreateRenderGeometry();
    // The range counts triangles, while the index buffer above is sized in bytes: 36 indexes are
    // 12 triangles and 144 bytes.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(gpu.indexCount / 3), 0);
    draw->SetDrawParameters(p);
    renderer_->CountDraw(gpu.vertexCount);
    QueueCommand(context, draw.Get(), kOrderModelDraw);
    // Set only once a draw is queued, so a build that draws nothing leaves the earlier values.
    lastTechnique_ = technique;
    lastFrame_ = frame;
  }
}

}  // namespace particle
