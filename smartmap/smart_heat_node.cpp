/*
 * Draws collected heat in two stages per style: the points go into an offscreen target, then a
 * grid mesh is drawn with that target's texture and the style's gradient. Layout prepares
 * vertices, uniforms and the order of renderers; the target is made, pushed and popped later, when
 * the queued commands render. The styles share one target, so each style's grid is added right
 * after its own points and before the next style's clear. Render objects are reused in later
 * layouts once no queue holds them, and the collector is emptied by each layout.
 */
#include "smartmap/smart_heat_node.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_camera_angles.h"
#include "qtk/codec/data_block.h"
#include "render/base/class_registry.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/layout_pass.h"
#include "render/resources/index_buffer_resource.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "smartmap/smart_heat_techniques.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

constexpr uint32_t kVertexStage = 0;
constexpr uint32_t kPixelStage = 1;
constexpr uint32_t kTargetAttachments = 1;
// Linear filtering without mipmaps, clamped at the edges.
constexpr uint32_t kTargetSamplerPreset = 7;
// Corner codes of a point's two triangles.
constexpr float kPointCorners[kHeatPointVerticesPerPoint] = {0.0f, 1.0f, 2.0f, 2.0f, 1.0f, 3.0f};
// Depth compare "less or equal".
constexpr uint32_t kDepthLessEqual = 2;

vitrel::RenderSystem* RenderSystemOf(vitrel::RenderDrawParameter* parameter) {
  return parameter != nullptr ? parameter->render_system : nullptr;
}

// Null makes BindParameters of both renderers return false.
vitrel::TechniquePass* PassOf(vitrel::RenderDrawParameter* parameter) {
  if (parameter == nullptr || parameter->technique == nullptr) return nullptr;
  return parameter->technique->GetPass(0);
}

// Writes a vec4 (or an array of `count` vec4s, or a mat4) member by name; a
// member the stage lacks is left out.
void SetMember(vitrel::TechniquePass* pass, uint32_t stage, const char* name, const float* value, uint32_t vec4s) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(stage) : nullptr;
  if (table == nullptr) return;
  const int32_t index = table->FindMember(name);
  if (index < 0) return;
  const uint32_t member = static_cast<uint32_t>(index);
  if (vec4s == 1) {
    vitrel::SetPassVec4(pass, stage, member, value);
  } else {
    // The size is in bytes: 8 vec4s are 8 * 4 * 4 = 128.
    vitrel::SetPassArray(pass, stage, member, value, vec4s * 4 * static_cast<uint32_t>(sizeof(float)));
  }
}

void SetMatrix(vitrel::TechniquePass* pass, uint32_t stage, const char* name, const float* value) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(stage) : nullptr;
  if (table == nullptr) return;
  const int32_t index = table->FindMember(name);
  if (index >= 0) vitrel::SetPassMat4(pass, stage, static_cast<uint32_t>(index), value);
}

bool TakeCommand(vitrel::RenderSystem* rs, vitrel::RenderCommand** command) {
  if (rs == nullptr) return false;
  *command = rs->CreateRenderObject();
  return *command != nullptr;
}

// out = a * b for column-major matrices.
void Multiply(const float* a, const float* b, float* out) {
  // `out` is written while `a` and `b` are still being read, so it must be a separate array. Row r
  // of column c sits at c * 4 + r, which puts a translation at 12, 13 and 14.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  }
}

vitrel::StateMachine* StatesOf(vitrel::LayoutParameter* lp) {
  vitrel::Framework* framework = lp != nullptr ? lp->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool BoolState(vitrel::StateMachine* states, int32_t id) {
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

// The fallback stands in both for a missing state machine and for an id its float table does not
// know.
float FloatState(vitrel::StateMachine* states, int32_t id, float fallback) {
  if (states == nullptr || !states->IsValidId(vitrel::kStateTableFloat, id)) return fallback;
  return states->GetFloat(id);
}

// The block is given the address of the caller's bytes, so callers pass storage that outlives the
// call: a draw's `uploaded` or the node's grid vectors, not a local.
vitrel::DataBlock Borrowed(const void* bytes, uint32_t size) {
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.Attach(const_cast<void*>(bytes), size);
  return block;
}

}  // namespace

// --- target -------------------------------------------------------------------------------

HeatTarget::~HeatTarget() {}

// Runs at render time, so the target is made on its first use. `m_pushed` is cleared first: after
// a failure pushed() stays false, and then the clear, the point draw and End() all do nothing.
bool HeatTarget::Begin(vitrel::RenderSystem* rs) {
  m_pushed = false;
  if (rs == nullptr || m_width <= 0 || m_height <= 0) return false;
  if (!m_target) m_target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
  if (!m_target) return false;
  // Attachment and sampler are set up once and kept while the target stays valid; a target that is
  // no longer valid is created again here.
  if (!m_target->IsValid()) {
    vitrel::RenderTargetAttach color;
    color.index = vitrel::kAttachColor0;
    color.width = static_cast<uint16_t>(m_width);
    color.height = static_cast<uint16_t>(m_height);
    color.format = vitrel::kFormatCodeRGBA8;
    if (m_target->Create(&color, kTargetAttachments, kHeatTraceId) != 0 || !m_target->IsValid()) {
      SMART_LOGE("[this=%p]heat target not made", static_cast<void*>(this));
      return false;
    }
    vitrel::Texture* attached = m_target->GetAttachmentTexture(vitrel::kAttachColor0);
    vitrel::RenderManager* manager = rs->GetRenderManager();
    vitrel::SamplerState* sampler =
        manager != nullptr ? manager->GetSamplerStateByIndex(kTargetSamplerPreset) : nullptr;
    if (attached != nullptr && sampler != nullptr) attached->SetSamplerState(sampler);
  }
  m_pushed = rs->PushRenderTarget(m_target.Get());
  return m_pushed;
}

void HeatTarget::End(vitrel::RenderSystem* rs) {
  // Pops only what Begin() pushed, so a failed Begin() cannot take another target off the stack.
  if (rs == nullptr || !m_pushed) return;
  rs->PopRenderTarget(m_target.Get());
  m_pushed = false;
}

// Null until a Begin() has created the target, so it has to be asked at render time and not during
// layout.
vitrel::Texture* HeatTarget::texture() const {
  if (!m_target || !m_target->IsValid()) return nullptr;
  return m_target->GetAttachmentTexture(vitrel::kAttachColor0);
}

// One object carries out one step, and the order in which the node adds the five objects makes the
// sequence. The viewport push and pop do not depend on whether the target was pushed, so they stay
// balanced when Begin() fails.
void HeatTargetCommand::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderSystem* rs = RenderSystemOf(parameter);
  if (rs == nullptr || !m_target) return;
  switch (m_step) {
    case kBegin:
      m_target->Begin(rs);
      break;
    case kViewportBegin: {
      rs->PushState(vitrel::kPushViewport);
      vitrel::Viewport viewport;
      viewport.x = 0;
      viewport.y = 0;
      // The viewport takes signed 16-bit sizes, so a target side must not exceed 32767.
      viewport.width = static_cast<int16_t>(m_target->width());
      viewport.height = static_cast<int16_t>(m_target->height());
      viewport.min_depth = 0.0f;
      viewport.max_depth = 1.0f;
      rs->SetViewport(viewport);
      break;
    }
    case kClear:
      // A target that could not be made leaves the frame as it is.
      if (m_target->pushed()) rs->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f);
      break;
    case kEnd:
      m_target->End(rs);
      break;
    case kViewportEnd:
      rs->PopState();
      break;
  }
}

// --- renderers ------------------------------------------------------------------------------

bool HeatAccumulateRenderer::Initialize(vitrel::RenderSystem* rs) {
  // May be called again: once it has succeeded it returns at once, and after a failure the
  // renderer is still not initialized, so a later call tries anew.
  if (IsInitialized()) return true;
  vitrel::RenderCommand* command = nullptr;
  if (!TakeCommand(rs, &command)) return false;
  SetRenderCommand(command);
  // One stream: position, corner code and weight are interleaved in a single buffer.
  command_->GetOrCreateRenderGeometry()->Streams().Resize(1);
  state_.SetTechniqueId(kHeatAccumulateTechnique);
  SetInitialized(true);
  return true;
}

bool HeatAccumulateRenderer::IsReady(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  // The points belong in the offscreen target alone. If it was not pushed they would land in
  // whatever target is current, so the draw is skipped.
  return m_target && m_target->pushed();
}

// The uniforms are read from the renderer's fields when it renders, not when layout sets them.
// This is why a draw may not be refilled while a queue still holds it.
bool HeatAccumulateRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  vitrel::TechniquePass* pass = PassOf(parameter);
  if (pass == nullptr) return false;
  SetMember(pass, kVertexStage, kHeatUniformBounds, bounds, 1);
  SetMember(pass, kVertexStage, kHeatUniformSplat, splat, 1);
  return true;
}

bool CZvSmartHeatRenderer::Initialize(vitrel::RenderSystem* rs) {
  if (IsInitialized()) return true;
  vitrel::RenderCommand* command = nullptr;
  if (!TakeCommand(rs, &command)) return false;
  SetRenderCommand(command);
  command_->GetOrCreateRenderGeometry()->Streams().Resize(1);
  state_.SetTechniqueId(kHeatGridTechnique);
  // Both faces: the grid's winding turns with the camera.
  vitrel::RasterizerDesc rasterizer;
  rasterizer.cull_mode = vitrel::kCullModeNone;
  state_.SetRasterizerDesc(rasterizer);
  SetInitialized(true);
  return true;
}

// A flat grid neither tests nor writes depth, so it covers what was drawn before it. A raised grid
// does both, so its own slopes can hide one another.
void CZvSmartHeatRenderer::SetRaised(bool raised) {
  vitrel::DepthStencilDesc depth;
  depth.depth_test = raised ? 1 : 0;
  depth.depth_write = raised ? 1 : 0;
  depth.depth_compare = kDepthLessEqual;
  state_.SetDepthStencilDesc(depth);
}

bool CZvSmartHeatRenderer::IsReady(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  vitrel::Texture* texture = m_source ? m_source->texture() : nullptr;
  if (texture == nullptr || command_ == nullptr) return false;
  // The texture is attached here because the target may not exist yet during layout; it is created
  // when the begin command renders. Without a texture the grid is not drawn.
  command_->GetOrCreateRenderGeometry()->SetPartTextures(&texture, 1, 0);
  return true;
}

bool CZvSmartHeatRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  vitrel::TechniquePass* pass = PassOf(parameter);
  if (pass == nullptr) return false;
  SetMatrix(pass, kVertexStage, kHeatUniformViewProj, viewProj);
  SetMember(pass, kVertexStage, kHeatUniformBounds, bounds, 1);
  SetMember(pass, kVertexStage, kHeatUniformShape, shape, 1);
  SetMember(pass, kPixelStage, kHeatUniformStyle, style, 1);
  SetMember(pass, kPixelStage, kHeatUniformParams, params, 1);
  SetMember(pass, kPixelStage, kHeatUniformStops, stops, kHeatShaderStops);
  return true;
}

// --- node -------------------------------------------------------------------------------------

CZvSmartHeatLayoutNode::CZvSmartHeatLayoutNode() : m_collector(std::make_unique<CZvSmartHeatCollector>()) {}

// The draws go before the shared grid buffers and the target they were built with.
CZvSmartHeatLayoutNode::~CZvSmartHeatLayoutNode() {
  m_collector.reset();
  m_draws.clear();
  m_gridVertexBuffer.Reset();
  m_gridIndexBuffer.Reset();
  m_target.Reset();
}

// The collector is emptied on each path, with heat switched off or without a parameter too, so
// points never carry over into the next layout. That can happen before rendering because
// accumulate() has copied the points into the draw by then.
void CZvSmartHeatLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  m_summary = HeatFrameSummary();
  // Serves as the frame number that takeDraw() compares, so it must advance before the first draw
  // is taken.
  ++m_layouts;
  if (lp != nullptr && BoolState(StatesOf(lp), kBoolStateHeatLayer)) {
    for (const auto& style : m_collector->points()) {
      auto found = m_collector->parameters().find(style.first);
      // Written as a negated comparison so that a NaN radius is skipped as well as zero and
      // negative ones.
      if (found == m_collector->parameters().end() || !(found->second.m_fRadius > 0.0f)) continue;
      StyleDraw* draw = takeDraw(lp->GetRenderSystem(), style.first);
      // The grid follows only if points were queued; otherwise it would show what another style
      // left in the shared target.
      if (draw != nullptr && accumulate(lp, *draw, style.first, found->second)) drawGrid(lp, *draw, found->second);
    }
  }
  m_collector->clear();
  vitrel::LayoutNode::DoLayout(lp);
}

// A queued object still needs its uniforms and buffers, so a draw may be refilled only when this
// holds.
bool CZvSmartHeatLayoutNode::StyleDraw::idle() const {
  // The node's reference is the only one left: no queue holds the object.
  for (const auto& step : steps) {
    if (step && step->GetRefCount() != vitrel::kRefCountBias) return false;
  }
  if (accumulate && accumulate->GetRefCount() != vitrel::kRefCountBias) return false;
  return !grid || grid->GetRefCount() == vitrel::kRefCountBias;
}

// Prefers an idle draw that last served the same key, because its buffer may already hold the same
// points, and otherwise takes the first idle one. With idle draws for keys A and B, a request for
// B passes over A's and returns B's. A new draw is made when none is free, so the list grows to
// the largest number in use at once.
CZvSmartHeatLayoutNode::StyleDraw* CZvSmartHeatLayoutNode::takeDraw(vitrel::RenderSystem* rs, int64_t key) {
  if (rs == nullptr) return nullptr;
  if (!m_target) m_target = vitrel::MakeSmart<HeatTarget>(m_targetWidth, m_targetHeight);
  StyleDraw* spare = nullptr;
  for (const auto& draw : m_draws) {
    // The frame test is needed besides idle(): a draw taken earlier in this layout may not have
    // been queued yet, or its accumulate() may have failed, and it would still look free.
    if (draw->frame == m_layouts || draw->system != rs || !draw->idle()) continue;
    if (draw->styleKey == key) {
      spare = draw.get();
      break;
    }
    if (spare == nullptr) spare = draw.get();
  }
  if (spare == nullptr) {
    auto made = std::make_unique<StyleDraw>();
    made->system = rs;
    static constexpr HeatTargetCommand::Step kSteps[5] = {HeatTargetCommand::kBegin, HeatTargetCommand::kViewportBegin,
                                                          HeatTargetCommand::kClear, HeatTargetCommand::kEnd,
                                                          HeatTargetCommand::kViewportEnd};
    // Runs parallel to `kSteps`, index by index. accumulate() adds indices 0 to 2 before the
    // points and 3 and 4 after them, so a change of order here must be made there too.
    static constexpr int64_t kKeys[5] = {kHeatTargetBeginKey, kHeatViewportBeginKey, kHeatTargetClearKey,
                                         kHeatTargetEndKey, kHeatViewportEndKey};
    for (size_t i = 0; i < 5; ++i) {
      made->steps[i] = vitrel::MakeSmart<HeatTargetCommand>(m_target.Get(), kSteps[i]);
      made->steps[i]->SetCommandToken(vitrel::CommandToken(kKeys[i]));
    }
    made->accumulate = vitrel::MakeSmart<HeatAccumulateRenderer>(m_target.Get());
    made->grid = vitrel::MakeSmart<CZvSmartHeatRenderer>(m_target.Get());
    made->points = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(rs->CreateVertexBuffer());
    // The draw joins the list only when it is complete; on failure it is destroyed here and the
    // style is skipped for this layout.
    if (!made->points || !made->accumulate->Initialize(rs) || !made->grid->Initialize(rs)) return nullptr;
    made->accumulate->SetCommandToken(vitrel::CommandToken(kHeatAccumulateKey));
    made->grid->SetCommandToken(vitrel::CommandToken(kHeatGridKey));
    m_draws.push_back(std::move(made));
    spare = m_draws.back().get();
    ++m_summary.drawsMade;
    ++m_drawsMadeTotal;
  }
  spare->frame = m_layouts;
  return spare;
}

// Queues the style's points of all levels as one draw into the target. False means that nothing
// was queued, so the caller must not draw the grid.
bool CZvSmartHeatLayoutNode::accumulate(vitrel::LayoutParameter* lp, StyleDraw& draw, int64_t key,
                                        const HeatParameter& param) {
  vitrel::Framework* framework = lp != nullptr ? lp->GetFramework() : nullptr;
  vitrel::RenderSystem* rs = lp != nullptr ? lp->GetRenderSystem() : nullptr;
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  const size_t count = m_collector->pointCount(key);
  if (rs == nullptr || queue == nullptr || count == 0) return false;
  // Six vertices of 16 bytes per point in one 16-bit-free array draw.
  if (count > UINT32_MAX / (kHeatPointVerticesPerPoint * kHeatPointVertexBytes)) return false;
  // The techniques are registered once per render system. Without a render manager the system is
  // not remembered, so the next call tries again.
  if (m_techniqueSystem != rs && rs->GetRenderManager() != nullptr) {
    rs->GetRenderManager()->AddTechniqueLibrary(vitrel::MakeSmart<HeatTechniqueLibrary>().Get());
    m_techniqueSystem = rs;
  }

  m_pointVertices.clear();
  m_pointVertices.reserve(count * kHeatPointVerticesPerPoint * 4);
  for (const auto& level : m_collector->points().at(key)) {
    for (const HeatPoint& point : level.second) {
      float weight = 0.0f;
      memcpy(&weight, &point.weightBits, sizeof weight);
      // The six vertices repeat position and weight and differ in the corner code: a point at (10,
      // 20) with weight 0.5 gives 10, 20, 0, 0.5, then 10, 20, 1, 0.5 and so on, 24 floats in all.
      for (float corner : kPointCorners) {
        m_pointVertices.push_back(point.x);
        m_pointVertices.push_back(point.y);
        m_pointVertices.push_back(corner);
        m_pointVertices.push_back(weight);
      }
    }
  }
  const uint32_t bytes = static_cast<uint32_t>(m_pointVertices.size() * sizeof(float));
  // Points that did not change since this draw uploaded them stay in its
  // buffer.
  if (draw.uploaded != m_pointVertices) {
    // The upload reads from the draw's own copy, because `m_pointVertices` is refilled for the
    // next style in the same layout.
    draw.uploaded.assign(m_pointVertices.begin(), m_pointVertices.end());
    vitrel::SmartPtr<vitrel::VertexBufferResource> upload = vitrel::MakeSmart<vitrel::VertexBufferResource>();
    upload->SetTraceId(kHeatTraceId);
    upload->SetData(draw.points.Get(), Borrowed(draw.uploaded.data(), bytes),
                    static_cast<int32_t>(vitrel::kBufferUsageGpuStatic), kHeatTraceId);
    queue->Commit(upload.Get(), true);
    ++m_summary.pointUploads;
    ++m_pointUploadsTotal;
  }

  HeatAccumulateRenderer* renderer = draw.accumulate.Get();
  // The vertex buffer object stays the same for the draw's life, so the stream is bound again only
  // when its size changes, as from 3 points (288 bytes) to 4 (384).
  if (draw.streamBytes != bytes) {
    vitrel::VertexBuffer* buffers[1] = {draw.points.Get()};
    const uint32_t sizes[1] = {bytes};
    const uint32_t strides[1] = {kHeatPointVertexBytes};
    renderer->GetRenderCommand()->GetOrCreateRenderGeometry()->SetSizedVertexStreams(buffers, sizes, strides, nullptr,
                                                                                     1);
    draw.streamBytes = bytes;
  }
  // The count is in triangles, two per point.
  renderer->SetDrawArrays(0, 0, static_cast<uint32_t>(2 * count));
  // These bounds are absolute world coordinates, like the points in the buffer; drawGrid() passes
  // the same bounds relative to the camera.
  renderer->bounds[0] = static_cast<float>(param.m_dMinX);
  renderer->bounds[1] = static_cast<float>(param.m_dMinY);
  renderer->bounds[2] = static_cast<float>(param.m_dMaxX);
  renderer->bounds[3] = static_cast<float>(param.m_dMaxY);
  renderer->splat[0] = param.m_fRadius * kHeatWorldScale;
  renderer->splat[1] = param.m_styleA[0];

  // The order matters: push the target, set the viewport, clear, draw the points, pop the target,
  // restore the viewport. Without the clear, the heat of the style drawn before would remain in
  // the shared target.
  lp->AddRenderer(draw.steps[0].Get());
  lp->AddRenderer(draw.steps[1].Get());
  lp->AddRenderer(draw.steps[2].Get());
  lp->AddRenderer(renderer);
  lp->AddRenderer(draw.steps[3].Get());
  lp->AddRenderer(draw.steps[4].Get());
  // Set after the points are in place, so the key names the style whose points the buffer holds,
  // which is what takeDraw() looks for.
  draw.styleKey = key;
  m_summary.pointsDrawn += static_cast<int32_t>(count);
  return true;
}

// Built on first use and shared by the draws of all styles. Later calls return at once, so the
// mesh keeps the target size and step it was built with.
bool CZvSmartHeatLayoutNode::ensureGridMesh(vitrel::Framework* framework) {
  if (m_gridVertexBuffer && m_gridIndexBuffer) return true;
  vitrel::RenderSystem* rs = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  if (rs == nullptr || queue == nullptr || m_gridStep <= 0) return false;
  // Whole steps only: a side of 256 with a step of 4 gives 64 columns, and a remainder would be
  // dropped.
  const int32_t columns = m_targetWidth / m_gridStep;
  const int32_t rows = m_targetHeight / m_gridStep;
  // 16-bit indices reach 65536 vertices.
  if (columns < 2 || rows < 2 || static_cast<int64_t>(columns) * rows > 65536) return false;
  m_gridVertices.clear();
  m_gridVertices.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      // A vertex is a single number, the index of its pixel in the target counted row by row. With
      // width 256 and step 4, r = 1 and c = 2 give 4 * (256 + 2) = 1032, which is row 4, column 8.
      m_gridVertices.push_back(static_cast<float>(m_gridStep * (m_targetWidth * r + c)));
    }
  }
  m_gridIndices.clear();
  m_gridIndices.reserve(static_cast<size_t>(rows - 1) * static_cast<size_t>(columns - 1) * 6);
  for (int32_t r = 1; r < rows; ++r) {
    for (int32_t c = 0; c < columns - 1; ++c) {
      // `a` is the cell's corner in the previous row and `b` the one in this row. With 64 columns
      // the first cell has a = 0 and b = 64 and yields the triangles 1, 0, 64 and 1, 64, 65.
      const int32_t a = (r - 1) * columns + c;
      const int32_t b = r * columns + c;
      for (int32_t value : {a + 1, a, b, a + 1, b, b + 1}) m_gridIndices.push_back(static_cast<uint16_t>(value));
    }
  }
  m_gridVertexBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(rs->CreateVertexBuffer());
  m_gridIndexBuffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(rs->CreateIndexBuffer());
  // Both buffers or neither, so the next call starts over instead of finding half a mesh.
  if (!m_gridVertexBuffer || !m_gridIndexBuffer) {
    m_gridVertexBuffer.Reset();
    m_gridIndexBuffer.Reset();
    return false;
  }
  vitrel::SmartPtr<vitrel::VertexBufferResource> vertices = vitrel::MakeSmart<vitrel::VertexBufferResource>();
  vertices->SetTraceId(kHeatTraceId);
  // The vectors are members and stay filled: the upload is given their address, and drawGrid()
  // takes the stream and index sizes from them.
  vertices->SetData(m_gridVertexBuffer.Get(),
                    Borrowed(m_gridVertices.data(), static_cast<uint32_t>(m_gridVertices.size() * sizeof(float))),
                    static_cast<int32_t>(vitrel::kBufferUsageGpuStatic), kHeatTraceId);
  queue->Commit(vertices.Get(), true);
  vitrel::SmartPtr<vitrel::IndexBufferResource> indices = vitrel::MakeSmart<vitrel::IndexBufferResource>();
  indices->SetTraceId(kHeatTraceId);
  indices->SetData(m_gridIndexBuffer.Get(),
                   Borrowed(m_gridIndices.data(), static_cast<uint32_t>(m_gridIndices.size() * sizeof(uint16_t))),
                   vitrel::kBufferUsageGpuStatic, static_cast<int32_t>(sizeof(uint16_t)), kHeatTraceId);
  queue->Commit(indices.Get(), true);
  return true;
}

// Any early return leaves the style without a grid, though its points have already been queued.
void CZvSmartHeatLayoutNode::drawGrid(vitrel::LayoutParameter* lp, StyleDraw& draw, const HeatParameter& param) {
  vitrel::Framework* framework = lp->GetFramework();
  vitrel::Camera* camera = lp->GetCamera();
  vitrel::RenderSystem* rs = lp->GetRenderSystem();
  if (camera == nullptr || rs == nullptr || !ensureGridMesh(framework)) return;
  vitrel::StateMachine* states = StatesOf(lp);
  auto* mapCamera = dynamic_cast<maco::MapCoreCamera*>(camera);
  // Without a map camera the tilt is unknown: flat.
  const float elevation = mapCamera != nullptr ? maco::CameraElevationDegrees(*mapCamera) : 0.0f;
  // An elevation at or below the threshold counts as flat. With no state value the threshold is 90
  // degrees, so every elevation up to 90 is drawn flat whatever the style's height.
  const bool flat = elevation <= FloatState(states, kFloatStateHeatFlatElevation, 90.0f) ||
                    fabsf(param.m_fHeight) <= kHeatFlatEpsilon;

  CZvSmartHeatRenderer* renderer = draw.grid.Get();
  renderer->SetRaised(!flat);
  // Brings the matrices up to date before the origin and the view-projection matrix are read, so
  // that both describe the same camera position.
  camera->UpdateMatrices();
  const vitrel::Vector3d origin = camera->GetOrigin();
  // The grid lies on the ground (height 0) in camera-local coordinates.
  float ground[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Element 14 is the z translation: ground height 0 lies at -origin.z in camera-local
  // coordinates.
  ground[14] = static_cast<float>(-origin.z);
  Multiply(camera->GetViewProjMatrix().m, ground, renderer->viewProj);
  float height = 0.0f;
  if (!flat) {
    height = param.m_fHeight * kHeatWorldScale;
    const float distance = mapCamera != nullptr ? mapCamera->GetCameraDistance() : 0.0f;
    // The height is capped at a share of the camera's distance: with a share of 0.5 and a distance
    // of 1000, a height of 800 becomes 500.
    const float limit = FloatState(states, kFloatStateHeatHeightShare, 1.0f) * distance;
    if (height > limit) height = limit;
  }
  // The subtraction is done in double and only the small difference is cast. As a float, 100000001
  // would round to 100000000, while its distance of 1 from an origin at 100000000 survives.
  renderer->bounds[0] = static_cast<float>(param.m_dMinX - origin.x);
  renderer->bounds[1] = static_cast<float>(param.m_dMinY - origin.y);
  renderer->bounds[2] = static_cast<float>(param.m_dMaxX - origin.x);
  renderer->bounds[3] = static_cast<float>(param.m_dMaxY - origin.y);
  renderer->shape[0] = static_cast<float>(m_targetWidth);
  renderer->shape[1] = static_cast<float>(m_targetHeight);
  renderer->shape[2] = param.m_fRadius * kHeatWorldScale;
  renderer->shape[3] = height;
  memcpy(renderer->style, param.m_styleB, sizeof renderer->style);
  // Stops beyond the shader's array are dropped. With fewer, the remaining entries keep what this
  // reused renderer held before, and the count in params[2] tells how many are current.
  const size_t stops = std::min(param.m_vecStops.size(), static_cast<size_t>(kHeatShaderStops));
  for (size_t i = 0; i < stops; ++i) {
    const HeatStop& stop = param.m_vecStops[i];
    float* out = renderer->stops + 4 * i;
    out[0] = stop.red;
    out[1] = stop.green;
    out[2] = stop.blue;
    out[3] = stop.position;
  }
  renderer->params[0] = param.m_styleA[1];
  renderer->params[1] = param.m_styleA[2];
  renderer->params[2] = static_cast<float>(stops);

  // The grid mesh is made once; each draw binds it once.
  if (!draw.gridStreams) {
    vitrel::VertexBuffer* buffers[1] = {m_gridVertexBuffer.Get()};
    const uint32_t sizes[1] = {static_cast<uint32_t>(m_gridVertices.size() * sizeof(float))};
    const uint32_t strides[1] = {kHeatGridVertexBytes};
    vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
    geometry->SetSizedVertexStreams(buffers, sizes, strides, nullptr, 1);
    geometry->Indices().SetSizedIndexBuffer(m_gridIndexBuffer.Get(),
                                            static_cast<uint32_t>(m_gridIndices.size() * sizeof(uint16_t)),
                                            static_cast<uint8_t>(sizeof(uint16_t)));
    // Counted in triangles, three indices each: 64 by 64 vertices make 63 * 63 * 2 = 7938.
    renderer->SetDrawArrays(0, 0, static_cast<uint32_t>(m_gridIndices.size() / 3));
    draw.gridStreams = true;
  }
  lp->AddRenderer(renderer);
  ++m_summary.stylesDrawn;
  m_summary.lastFlat = flat;
  m_summary.lastStops = static_cast<int32_t>(stops);
}

// The first framework given is kept; later calls change nothing. The collector receives a plain
// pointer, and the node owns both the styles and the collector.
void CZvSmartHeatLayoutNode::useMapStyles(vitrel::Framework* framework) {
  if (!m_mapStyles) {
    m_mapStyles = std::make_unique<CZvSmartHeatMapStyles>(framework);
    m_collector->setStyles(m_mapStyles.get());
  }
}

// --- controller -------------------------------------------------------------------------------

void CZvSmartHeatRenderController::init(vitrel::Framework* framework) {
  m_framework = framework;
  vitrel::LayoutTree* tree = framework != nullptr ? framework->GetLayoutTree() : nullptr;
  vitrel::SmartPtr<vitrel::LayoutNode> found = tree != nullptr ? tree->FindNode(kHeatLayoutNodeId) : nullptr;
  vitrel::SceneNode* parent = found ? found->GetParent() : nullptr;
  auto* node = dynamic_cast<CZvSmartHeatLayoutNode*>(found.Get());
  // The node must have the right type and also hang below the expected parent; a node with the
  // same id elsewhere in the tree is refused.
  if (node == nullptr || parent == nullptr || parent->GetId() != kHeatLayoutParentId) {
    SMART_LOGI("[this=%p]no heat node", static_cast<void*>(this));
    return;
  }
  node->useMapStyles(framework);
  // The node owns the collector, so it must stay alive while this controller collects.
  m_collector = node->collector();
}

void CZvSmartHeatRenderController::collectHeat(const std::vector<HeatGridView>& grids) {
  if (m_framework == nullptr || m_collector == nullptr) return;
  auto* camera = dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera());
  if (camera == nullptr) return;
  vitrel::StateMachine* states = m_framework->GetStateMachine();
  SmartHeatView view;
  view.camera = camera;
  view.zoom = camera->GetZoomLevel();
  view.scale = FloatState(states, vitrel::kFloatStateViewDpi, 1.0f);
  // A zoom of 16.7 files the points under level 16, while the view keeps 16.7 for the visibility
  // test.
  collectHeat(static_cast<int32_t>(view.zoom), BoolState(states, kBoolStateHeatLayer), grids, view);
}

namespace {

// Detach() gives the reference to the caller; otherwise the temporary pointer would release the
// new node on return.
vitrel::RefCounted* NewHeatLayoutNode() { return vitrel::MakeSmart<CZvSmartHeatLayoutNode>().Detach(); }

}  // namespace

void RegisterHeatLayoutNode() {
  static std::once_flag once;
  // Repeated calls, from several threads too, register the creator once.
  std::call_once(
      once, [] { vitrel::ClassRegistry::Get()->RegisterLayoutNodeCreator(kHeatLayoutNodeType, &NewHeatLayoutNode); });
}

}  // namespace smartmap
