/*
 * Turns filled text batches into renderers ready to draw. A renderer passes through fixed steps:
 * Initialize gives it a command, its streams and its blend state, bindBatch copies a batch into
 * buffers and sets the draw, and BindParameters writes its shader constants when it is drawn.
 * bindBatch refuses a renderer without a command, so Initialize comes first. TextRendererBuilder
 * and AtlasTextRenderer run these steps in order and let go of a renderer whose step fails.
 * Renderers bound to one pool share its bound count, which bindPool raises and Release lowers.
 */
#include "glyph/render/text_renderers.h"

#include <string.h>

#include "glyph/resource/resource_log.h"
#include "render/scene/material_param.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/card_label_technique_library.h"

namespace zrc {

namespace {

constexpr char kTextLogTag[] = "text";
// Client-copy buffers: the batch is copied, uploaded when drawn.
constexpr uint32_t kTextBufferUsage = vitrel::kBufferResidencyClientCopy;
constexpr int32_t kTextBufferTraceId = 25;
// Must match the uint16_t indices of TextRenderBatch, whose indexBytes() counts two bytes each:
// one quad's six indices make 12 bytes.
constexpr uint8_t kIndexBytes = 2;
// Offsets past the last element of the widest glyph record are suspicious.
constexpr uint32_t kLargestExpectedOffset = 28;
// Renderer flag bits 0 and 3.
constexpr uint32_t kTextRendererFlags = 0x1u | 0x8u;
constexpr uint32_t kVertexStage = 0;
constexpr uint32_t kPixelStage = 1;
// Presets: premultiplied blending (one, one minus source alpha) for the
// distance-field outputs, source-alpha blending for colour glyphs, no depth
// test and no culling.
constexpr int32_t kPremultipliedBlendPreset = 4;
constexpr int32_t kStraightBlendPreset = 2;
constexpr int32_t kNoDepthPreset = 0;
constexpr int32_t kNoCullPreset = 0;
constexpr uint32_t kMaxAtlasTextures = 7;
// Glyph quads sample their pages linearly with clamped edges and without
// mipmaps, whatever sampler the technique's pass would give them: a page's
// neighbouring glyphs must not bleed in through a wrap. Atlas texts take it
// for each of their textures.
constexpr vitrel::SamplerDesc kGlyphQuadSampler = {11, 3, 3, 1, 1, 7, {0, 0, 0, 0}};
// The entries are written out one by one, so raising kMaxAtlasTextures needs more of them here;
// otherwise the added samplers would be all zero.
const vitrel::SamplerDesc kGlyphQuadSamplers[kMaxAtlasTextures] = {
    kGlyphQuadSampler, kGlyphQuadSampler, kGlyphQuadSampler, kGlyphQuadSampler,
    kGlyphQuadSampler, kGlyphQuadSampler, kGlyphQuadSampler};

// Stream counts follow the elements of the vertex kinds. Kind 2, for example, has position,
// colour, texture coordinate, border colour and distance-field parameters, which makes 5.
constexpr uint8_t kSdfStreams = 5;
constexpr uint8_t kLabelBatchStreams = 3;
constexpr uint8_t kIconStreams = 7;
constexpr uint8_t kColorStreams = 2;

// One creator for the whole process; while it is null, CreateColorGlyphRenderer makes a
// ColorGlyphRenderer.
ColorGlyphRendererCreator g_colorCreator = nullptr;

// A missing pass or stage table gives -1. Callers write a constant only for an index of 0 or more,
// so a negative result just skips it.
int32_t MemberOf(vitrel::TechniquePass* pass, uint32_t stage, const char* name) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(stage) : nullptr;
  return table != nullptr ? table->FindMember(name) : -1;
}

}  // namespace

vitrel::CommandToken MakeTextToken(const TextTokenWords& words) {
  vitrel::CommandToken token;
  // The high word is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
  // undefined. High 1 and low 5 give 4294967301; both token constants have a high word of 0, so
  // their key is simply 2000001.
  token.key = static_cast<int64_t>(static_cast<uint64_t>(words.keyHigh) << 32 | words.keyLow);
  token.order = words.order;
  token.flags = words.flags;
  return token;
}

vitrel::SmartPtr<TextRendererPool> FindOrCreateTextRendererPool(vitrel::Framework* framework,
                                                                vitrel::ServiceKey<TextRendererPool> key) {
  // Only the key tells the text pool from the icon text pool; both are made here with the same
  // capacity.
  return vitrel::ServiceTable(framework).FindOrAdd(
      key, [] { return vitrel::MakeSmart<TextRendererPool>(kTextRendererPoolCapacity); });
}

// --- TextRendererBase ---------------------------------------------------------------

TextRendererBase::TextRendererBase(uint64_t techniqueId, uint8_t streamCount, uint8_t flag)
    : techniqueId_(techniqueId), streamCount_(streamCount), flag_(flag) {}

// Does not touch the pool's bound count: Release has lowered it and emptied pool_ before it
// deletes. A pooled renderer must therefore end through Release, not through a plain delete.
TextRendererBase::~TextRendererBase() = default;

void TextRendererBase::Release() {
  if (!DropReference()) return;
  if (pool_ != nullptr) {
    poolState_ = kPoolStateReleased;
    // The count is lowered while pool_ still holds its reference, because Reset may drop the last
    // one and destroy the pool.
    pool_->bound_.fetch_sub(1, std::memory_order_acq_rel);
    pool_.Reset();
  }
  delete this;
}

bool TextRendererBase::Initialize(vitrel::RenderSystem* renderSystem) {
  // techniqueChosen_ is set only at the end, so a call that failed can be repeated, while calls
  // after a success return true at once, even with a null render system.
  if (techniqueChosen_ != 0) return true;
  if (renderSystem == nullptr) return false;
  if (command_ == nullptr) {
    vitrel::RenderCommand* command = renderSystem->CreateRenderObject();
    if (command == nullptr) return false;
    SetRenderCommand(command);
  }
  command_->GetOrCreateRenderGeometry()->Streams().Resize(streamCount_);
  if (state_.GetTechniqueId() != techniqueId_) state_.SetTechniqueId(techniqueId_);
  // Flag 2 comes from ColorGlyphRenderer, whose texels are blended by their own alpha. Flags 0 and
  // 1 both take the premultiplied preset.
  state_.SetBlendPreset(flag_ == 2 ? kStraightBlendPreset : kPremultipliedBlendPreset);
  state_.SetDepthStencilPreset(kNoDepthPreset);
  state_.SetRasterizerPreset(kNoCullPreset);
  // The stream count doubles as the mark of an atlas text here: seven streams get seven samplers,
  // any other count gets one. A new renderer type with seven streams would get all seven too.
  state_.SetSamplers(kGlyphQuadSamplers, streamCount_ == kIconStreams ? kMaxAtlasTextures : 1);
  SetBlended(true);
  techniqueChosen_ = 1;
  SetInitialized(true);
  return true;
}

bool TextRendererBase::IsReady(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  vitrel::DynamicParam* dynamic = GetDynamicParam();
  // The dynamic matrix overwrites whatever setMatrix stored before. If it is null, setMatrix
  // ignores it and the earlier matrix stays.
  if (dynamic != nullptr) setMatrix(dynamic->GetMatrix());
  return true;
}

// setColorFactor and colorFactor cast the state record to ColorMaterialParam without a check, so
// an override must still return that type or one derived from it.
maco::MaterialParam* TextRendererBase::CreateRenderState() {
  auto* state = new maco::ColorMaterialParam();
  for (float& c : state->color) c = 1.0f;
  return state;
}

void TextRendererBase::setMatrix(const float* matrix) {
  // Copies 64 bytes, so the source must hold 16 floats and need not outlive the call.
  if (matrix != nullptr) memcpy(GetOrCreateRenderState()->mvp_matrix, matrix, 16 * sizeof(float));
}

const float* TextRendererBase::matrix() { return GetOrCreateRenderState()->mvp_matrix; }

void TextRendererBase::setColorFactor(float alpha) {
  auto* state = static_cast<maco::ColorMaterialParam*>(GetOrCreateRenderState());
  // Red, green and blue go back to 1 on each call, so only alpha can vary: 0.5 gives (1, 1, 1,
  // 0.5).
  state->color[0] = state->color[1] = state->color[2] = 1.0f;
  state->color[3] = alpha;
}

const float* TextRendererBase::colorFactor() {
  return static_cast<maco::ColorMaterialParam*>(GetOrCreateRenderState())->color;
}

void TextRendererBase::bindPool(TextRendererPool* pool) {
  // Binding the same pool again must not count the renderer twice. On a change, the old pool's
  // count falls before its reference is replaced; its used mark stays set.
  if (pool == pool_.Get()) return;
  if (pool_ != nullptr) pool_->bound_.fetch_sub(1, std::memory_order_acq_rel);
  pool_ = pool;
  if (pool != nullptr) {
    pool->used_.store(true, std::memory_order_release);
    pool->bound_.fetch_add(1, std::memory_order_acq_rel);
  }
}

// Checks come first and both buffers are made before the geometry is touched, so a false result
// leaves any earlier binding as it was.
bool TextRendererBase::bindBatch(vitrel::RenderSystem* renderSystem, const TextRenderBatch& batch) {
  if (command_ == nullptr || renderSystem == nullptr || batch.triangleCount() == 0) return false;
  auto vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(renderSystem, batch.vertexData(), static_cast<uint32_t>(batch.vertexBytes()),
                                         kTextBufferUsage, kTextBufferTraceId));
  auto indices = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
      vitrel::CreateIndexBufferResource(renderSystem, batch.indexData(), static_cast<uint32_t>(batch.indexBytes()),
                                        kTextBufferUsage, kIndexBytes, kTextBufferTraceId));
  if (vertices == nullptr || indices == nullptr) return false;
  vitrel::RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
  vitrel::Texture* texture = batch.getTexture();
  // A batch without a texture gives part 0 a count of 0; setTextures can fill it afterwards.
  geometry->SetPartTextures(&texture, texture != nullptr ? 1 : 0, 0);
  const size_t elements = batch.elementCount();
  // Streams are only added, never removed. A renderer made with 5 streams grows to 7 for a kind-4
  // batch, while a batch with fewer elements leaves the extra streams in place.
  if (geometry->Streams().Count() < elements) geometry->Streams().Resize(static_cast<uint8_t>(elements));
  for (size_t i = 0; i < elements; ++i) {
    const uint32_t offset = batch.elementOffsets()[i];
    // This check only logs; the stream is bound with the offset all the same.
    if (offset > kLargestExpectedOffset) {
      ZRC_RES_LOGI(kTextLogTag, "[this=%p]offsets[%d] %d", static_cast<void*>(this), static_cast<int>(i),
                   static_cast<int>(offset));
    }
    // All streams read the same buffer with the same stride and differ only in offset. The
    // element's place in the record is its stream number, so the technique's inputs must follow
    // that order. Kind 1 has stride 24 and offsets 0, 12 and 16.
    geometry->Streams().SetStream(vertices.Get(), batch.stride(), offset, static_cast<uint8_t>(i));
  }
  SetIndexBuffer(indices.Get());
  // The draw is counted in triangles, not indices: two quads have 12 indices and draw 4 triangles.
  SetDrawArrays(0, 0, static_cast<uint32_t>(batch.triangleCount()));
  flags_ |= kTextRendererFlags;
  return true;
}

void TextRendererBase::setTextures(vitrel::Texture* const* textures, uint32_t count) {
  if (command_ == nullptr) return;
  command_->GetOrCreateRenderGeometry()->SetPartTextures(textures, count, 0);
}

// False means there is no pass 0 to write to. A pass whose vertex stage lacks g_mvpMatrix still
// gives true, with nothing written.
bool TextRendererBase::bindMatrix(vitrel::RenderDrawParameter* parameter) {
  vitrel::TechniquePass* pass =
      parameter != nullptr && parameter->technique != nullptr ? parameter->technique->GetPass(0) : nullptr;
  if (pass == nullptr) return false;
  const int32_t member = MemberOf(pass, kVertexStage, "g_mvpMatrix");
  if (member >= 0) vitrel::SetPassMat4(pass, kVertexStage, static_cast<uint32_t>(member), matrix());
  return true;
}

// --- renderers ------------------------------------------------------------------------

TextRasterRenderer::TextRasterRenderer(uint8_t flag)
    : TextRendererBase(flag != 0 ? vitrel::card_label_tech::TECH_SDF_CHAR : vitrel::card_label_tech::TECH_NEWLABELBATCH,
                       flag != 0 ? kSdfStreams : kLabelBatchStreams, flag != 0 ? 1 : 0) {}

bool TextRasterRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) { return bindMatrix(parameter); }

IconTextRenderer::IconTextRenderer()
    : TextRendererBase(vitrel::card_label_tech::TECH_SDF_CHAR_WITH_ICON, kIconStreams, 1) {}

// The glyph types of an atlas text are placed by the matrix, so it is bound
// here as for every other text renderer.
bool IconTextRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  // The result is not passed on, so an atlas text reports true even when no pass was found.
  bindMatrix(parameter);
  return true;
}

ColorGlyphRenderer::ColorGlyphRenderer()
    : TextRendererBase(vitrel::card_label_tech::TECH_CARD_IMAGE, kColorStreams, 2) {}

bool ColorGlyphRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  if (!bindMatrix(parameter)) return false;
  // Needs no null checks: bindMatrix returned true, so the parameter, its technique and pass 0 all
  // exist.
  vitrel::TechniquePass* pass = parameter->technique->GetPass(0);
  const float zero = 0.0f;
  const float one = 1.0f;
  const int32_t noDiscard = 0;
  int32_t member = MemberOf(pass, kPixelStage, "u_color");
  if (member >= 0) vitrel::SetPassVec4(pass, kPixelStage, static_cast<uint32_t>(member), colorFactor());
  member = MemberOf(pass, kPixelStage, "g_blendMode");
  if (member >= 0) vitrel::SetPassFloat(pass, kPixelStage, static_cast<uint32_t>(member), &zero);
  member = MemberOf(pass, kPixelStage, "g_blendAlpha");
  if (member >= 0) vitrel::SetPassFloat(pass, kPixelStage, static_cast<uint32_t>(member), &one);
  member = MemberOf(pass, kPixelStage, "u_isDiscard");
  if (member >= 0) vitrel::SetPassInt(pass, kPixelStage, static_cast<uint32_t>(member), &noDiscard);
  return true;
}

void SetColorGlyphRendererCreator(ColorGlyphRendererCreator creator) { g_colorCreator = creator; }

TextRendererBase* CreateColorGlyphRenderer(vitrel::RenderSystem* renderSystem) {
  TextRendererBase* renderer = g_colorCreator != nullptr ? g_colorCreator(renderSystem) : new ColorGlyphRenderer();
  // The result of Initialize is not returned, so a caller that must know whether the step
  // succeeded has to ask techniqueChosen(). A null from an installed creator reaches the caller as
  // null.
  if (renderer != nullptr) renderer->Initialize(renderSystem);
  return renderer;
}

void AddRendererAtDepth(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer, float depth) {
  if (layout == nullptr || renderer == nullptr) return;
  // The depth base is static state shared by all layouts. Without the restore, renderers added
  // later would take this renderer's depth.
  const float saved = vitrel::LayoutParameter::GetFrameDepthBase();
  vitrel::LayoutParameter::SetFrameDepthBase(layout->GetFramework(), depth);
  layout->AddRenderer(renderer);
  vitrel::LayoutParameter::SetFrameDepthBase(layout->GetFramework(), saved);
}

// --- TextRendererBuilder --------------------------------------------------------------

TextRendererBuilder::TextRendererBuilder()
    : queue_(vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>()),
      colorQueue_(vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>()) {}

TextRendererBuilder::~TextRendererBuilder() {
  // Queued renderers hold their own references to the pool, so dropping the builder's first does
  // not take it from under them.
  pool_.Reset();
  queue_->Clear();
  colorQueue_->Clear();
}

vitrel::RenderSystem* TextRendererBuilder::PrepareRaster(vitrel::LayoutParameter* layout) {
  vitrel::RenderSystem* renderSystem = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (renderSystem == nullptr) return nullptr;
  // The pool comes from the framework of the first usable layout and is kept for later calls. If
  // none could be had, the next call tries again.
  if (pool_ == nullptr) pool_ = FindOrCreateTextRendererPool(layout->GetFramework(), kTextRendererPoolService);
  return renderSystem;
}

void TextRendererBuilder::AddRaster(vitrel::RenderSystem* renderSystem, const TextRenderBatch* batch, bool stateFlag,
                                    vitrel::DynamicParam* dynamicParam, vitrel::RefQueue<vitrel::Renderer>& queue) {
  if (batch == nullptr || batch->triangleCount() == 0) return;
  // Flag 1 selects the distance-field technique, so the batches given to the builder should be of
  // kind 2.
  auto renderer = vitrel::SmartPtr<TextRasterRenderer>::Adopt(new TextRasterRenderer(1));
  renderer->bindPool(pool_.Get());
  // On an early return the local pointer releases the renderer, which also takes it out of the
  // pool's bound count. Only a fully bound renderer reaches the queue.
  if (!renderer->Initialize(renderSystem)) return;
  if (dynamicParam != nullptr) renderer->SetDynamicParam(dynamicParam);
  if (!renderer->bindBatch(renderSystem, *batch)) return;
  renderer->setRenderStateWord(stateFlag ? kTextRenderStateWord : 0);
  queue.Push(renderer.Get());
}

void TextRendererBuilder::BuildRasterRenderer(vitrel::LayoutParameter* layout,
                                              const std::unordered_map<uint32_t, TextRenderBatch*>& batches,
                                              bool stateFlag, vitrel::DynamicParam* dynamicParam,
                                              vitrel::RefQueue<vitrel::Renderer>& queue) {
  vitrel::RenderSystem* renderSystem = PrepareRaster(layout);
  if (renderSystem == nullptr) return;
  // The order of an unordered_map is unspecified, so nothing may rely on the order in which the
  // batches are queued. Null and empty batches are skipped in AddRaster.
  for (const auto& entry : batches) AddRaster(renderSystem, entry.second, stateFlag, dynamicParam, queue);
}

void TextRendererBuilder::BuildRasterRenderer(
    vitrel::LayoutParameter* layout, const std::unordered_map<uint64_t, vitrel::SmartPtr<TextRenderBatch>>& batches,
    bool stateFlag, vitrel::DynamicParam* dynamicParam, vitrel::RefQueue<vitrel::Renderer>& queue) {
  vitrel::RenderSystem* renderSystem = PrepareRaster(layout);
  if (renderSystem == nullptr) return;
  for (const auto& entry : batches) AddRaster(renderSystem, entry.second.Get(), stateFlag, dynamicParam, queue);
}

// --- AtlasTextRenderer ----------------------------------------------------------------

AtlasTextRenderer::~AtlasTextRenderer() = default;

bool AtlasTextRenderer::build(vitrel::LayoutParameter* layout, const vitrel::Matrix4x4f& matrix,
                              const TextRenderBatch& batch, vitrel::Texture* const* textures, uint32_t count,
                              bool stateFlag, float depth) {
  vitrel::RenderSystem* renderSystem = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (renderSystem == nullptr || batch.triangleCount() == 0 || textures == nullptr || count == 0) return false;
  // Textures past the seventh are ignored: a count of 9 becomes 7, the number of samplers set up
  // for an atlas text.
  if (count > kMaxAtlasTextures) count = kMaxAtlasTextures;
  auto renderer = vitrel::SmartPtr<IconTextRenderer>::Adopt(new IconTextRenderer());
  // A renderer goes either into the queue or into the pool, never both; with a queue set, no pool
  // is looked up.
  if (queue_ == nullptr) {
    if (pool_ == nullptr) pool_ = FindOrCreateTextRendererPool(layout->GetFramework(), kIconTextRendererPoolService);
    renderer->bindPool(pool_.Get());
  }
  if (!renderer->Initialize(renderSystem)) return false;
  renderer->setMatrix(matrix.m);
  if (!renderer->bindBatch(renderSystem, batch)) return false;
  if (queue_ != nullptr) queue_->Push(renderer.Get());
  // Has to follow bindBatch, which puts the batch's own texture on part 0 and would replace this
  // list.
  renderer->setTextures(textures, count);
  renderer->setRenderStateWord(stateFlag ? kTextRenderStateWord : 0);
  renderer->SetCommandToken(vitrel::CommandToken(kAtlasTextDrawOrder));
  AddRendererAtDepth(layout, renderer.Get(), depth);
  return true;
}

}  // namespace zrc
