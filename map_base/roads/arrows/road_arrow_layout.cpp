/*
 * Draws the road arrows as one textured triangle batch that is rebuilt at each layout. The layer
 * owns the manager and shares it with its layout node. During culling the layer tells the parent
 * scene when visible tiles still lack arrows, and UpdateArrows feeds the manager the zoom, the
 * tile limit and the visible grids. The node's Layout then has the manager turn its rows into
 * quads, packs them into fresh buffers and adds a renderer with a sort key. Without a manager, or
 * while it has no rows, Layout adds nothing.
 */
#include "map_base/roads/arrows/road_arrow_layout.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/effect/map_core_images.h"
#include "map_base/core/effect/view_parameters.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/pipeline/render_targets.h"
#include "render/resources/texture_resource.h"
#include "render/scene/renderer.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace maco {

namespace {

constexpr uint8_t kArrowStreams = 3;
constexpr uint32_t kArrowVertexStage = 0;
constexpr int32_t kArrowBlendAlpha = 2;
constexpr uint8_t kArrowIndexBytes = 2;
// Sort key fields.
constexpr int64_t kArrowSortClearedBits = 0x7FF;
constexpr int32_t kArrowSortModeShift = 5;
constexpr int32_t kArrowSortModeMask = 0xF;
constexpr int64_t kArrowSortMark = 0x8;
constexpr int32_t kArrowSortStyleShift = 1;
constexpr int32_t kArrowSortStyleMask = 0x3;
// The quads are rebuilt every frame on the logic thread: their buffers are
// client memory holding a copy (no GL call here), uploaded when drawn.
constexpr uint32_t kArrowBufferUsage = vitrel::kBufferResidencyClientCopy | 1u;

// The stream count here has to agree with the three strides and offsets that
// BuildRoadArrowRenderer sets on the geometry.
vitrel::MaterialKind ArrowKind() {
  vitrel::MaterialKind kind = vitrel::StreamKind(kArrowStreams, &vitrel::renderer_tech::TECH_ROAD_ARROW);
  kind.lit = false;
  return kind;
}

// Gives -1 for a missing pass or parameter table, so callers test the sign before casting the
// index to unsigned, where -1 would become a huge index.
int32_t ArrowMember(vitrel::TechniquePass* pass, const char* name) {
  vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(kArrowVertexStage) : nullptr;
  return table != nullptr ? table->FindMember(name) : -1;
}

}  // namespace

// Packs two colours into one row, the first in the high byte and the second in the low byte of
// each channel. With first 0xFF102030 and second 0x80405060, red is 16 * 256 + 64 = 4160 and alpha
// is 255 * 256 + 128 = 65408. The largest value, 65535, is still exact in a float.
void PackArrowColors(uint32_t first, uint32_t second, float out[4]) {
  // ARGB words; the table's channels run r, g, b, a.
  static constexpr int kShift[4] = {16, 8, 0, 24};
  for (int c = 0; c < 4; ++c) {
    const uint32_t hi = (first >> kShift[c]) & 0xFFu;
    const uint32_t lo = (second >> kShift[c]) & 0xFFu;
    out[c] = static_cast<float>(hi * 256u + lo);
  }
}

RoadArrowMaterial::RoadArrowMaterial() { memset(colors, 0, sizeof colors); }

RoadArrowMaterial::~RoadArrowMaterial() = default;

RoadArrowRenderer::RoadArrowRenderer() : vitrel::MaterialRendererBase(ArrowKind(), nullptr) {}

RoadArrowRenderer::~RoadArrowRenderer() = default;

MaterialParam* RoadArrowRenderer::CreateRenderState() { return new RoadArrowMaterial(); }

// The static cast holds only as long as CreateRenderState makes a RoadArrowMaterial; change the
// two together.
RoadArrowMaterial* RoadArrowRenderer::GetArrowState() {
  return static_cast<RoadArrowMaterial*>(GetOrCreateRenderState());
}

// Writes the whole table each time, so no row keeps an old colour. A row missing from either list
// counts as 0 in that half, and entries past the 64th are ignored.
void RoadArrowRenderer::SetColors(const std::vector<uint32_t>& first, const std::vector<uint32_t>& second) {
  RoadArrowMaterial* state = GetArrowState();
  for (size_t i = 0; i < kArrowMaxColorRows; ++i) {
    const uint32_t a = i < first.size() ? first[i] : 0;
    const uint32_t b = i < second.size() ? second[i] : 0;
    PackArrowColors(a, b, state->colors[i]);
  }
}

// Members are looked up by name, and one that the technique does not have is skipped rather than
// treated as an error.
void RoadArrowRenderer::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  auto* state = static_cast<RoadArrowMaterial*>(param);
  int32_t i = ArrowMember(pass, "g_mvpMatrix");
  if (i >= 0) vitrel::MaterialSetMatrix4(pass, kArrowVertexStage, static_cast<uint32_t>(i), state->mvp_matrix);
  i = ArrowMember(pass, "g_arrowColors");
  if (i >= 0) {
    vitrel::MaterialSetArray(pass, kArrowVertexStage, static_cast<uint32_t>(i), state->colors, sizeof state->colors);
  }
}

// Clears the low 11 bits of the order word and puts the style in bits 1 and 2, the mark in bit 3
// and the mode in bits 5 to 8. Order word 0x12345 with mode 3 and style 2 gives 0x12000 + 0x60 +
// 0x8 + 0x4 = 0x1206C. Larger values wrap within their field: style 4 sorts like style 0, mode 16
// like mode 0. The upper order bits outweigh all of these fields.
int64_t RoadArrowSortKey(int32_t order_word, int32_t road_mode, int32_t style_index) {
  int64_t key = static_cast<int64_t>(order_word) & ~kArrowSortClearedBits;
  key |= static_cast<int64_t>(road_mode & kArrowSortModeMask) << kArrowSortModeShift;
  key |= kArrowSortMark;
  key |= static_cast<int64_t>(style_index & kArrowSortStyleMask) << kArrowSortStyleShift;
  return key;
}

// Returns null when an input is missing, when no row yields a quad, or when the buffers or the
// renderer cannot be made; the caller then draws no arrows. The manager's quad arrays serve as
// working space and are overwritten by the next call.
vitrel::SmartPtr<RoadArrowRenderer> BuildRoadArrowRenderer(RoadArrowManager* manager,
                                                           vitrel::RenderSystem* render_system,
                                                           const float view_projection[16], vitrel::Texture* texture,
                                                           const double visible[4], const double reference[2],
                                                           float units_per_pixel) {
  if (manager == nullptr || render_system == nullptr || texture == nullptr || view_projection == nullptr) {
    return nullptr;
  }
  // The arrays must be emptied before the rows are added, or quads of the previous layout would be
  // counted and drawn again.
  manager->ClearQuads();
  for (size_t row = 0; row < manager->RowCount(); ++row)
    manager->BuildRowQuads(row, visible, reference, units_per_pixel);
  const auto count = static_cast<uint32_t>(manager->VertexCount());
  if (count == 0) return nullptr;

  // Positions, then texture coordinates, then colour indexes.
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * kArrowVertexBytes);
  memcpy(bytes.data(), manager->Positions().data(), static_cast<size_t>(count) * kArrowPositionBytes);
  memcpy(bytes.data() + static_cast<size_t>(count) * kArrowPositionBytes, manager->TexCoords().data(),
         static_cast<size_t>(count) * kArrowTexCoordBytes);
  memcpy(bytes.data() + static_cast<size_t>(count) * (kArrowPositionBytes + kArrowTexCoordBytes),
         manager->ColorIndexes().data(), static_cast<size_t>(count) * kArrowColorIndexBytes);
  // The byte vector ends with this function, so the buffer must be of a usage that keeps its own
  // copy.
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices =
      vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
          render_system, bytes.data(), static_cast<uint32_t>(bytes.size()), kArrowBufferUsage, kArrowTraceId));
  vitrel::SmartPtr<vitrel::IndexBuffer> indexes =
      vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
          render_system, manager->Indexes().data(), static_cast<uint32_t>(manager->IndexCount()) * kArrowIndexBytes,
          kArrowBufferUsage, kArrowIndexBytes, kArrowTraceId));
  if (!vertices || !indexes) return nullptr;

  auto renderer = vitrel::MakeSmart<RoadArrowRenderer>();
  if (!renderer->Initialize(render_system)) return nullptr;
  RoadArrowMaterial* state = renderer->GetArrowState();
  memcpy(state->mvp_matrix, view_projection, sizeof state->mvp_matrix);
  renderer->SetColors(manager->FirstColors(), manager->SecondColors());
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  if (command == nullptr) return nullptr;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  const uint32_t strides[kArrowStreams] = {kArrowPositionBytes, kArrowTexCoordBytes, kArrowColorIndexBytes};
  // These offsets repeat the block order of the copies above; a change to one needs the same
  // change to the other.
  const uint32_t offsets[kArrowStreams] = {0, count * kArrowPositionBytes,
                                           count * (kArrowPositionBytes + kArrowTexCoordBytes)};
  for (uint8_t s = 0; s < kArrowStreams && s < geometry->Streams().Count(); ++s) {
    geometry->Streams().SetStream(vertices.Get(), strides[s], offsets[s], s);
  }
  geometry->Indices().SetIndexBuffer(indexes.Get());
  // The range counts triangles, not indexes: 12 indexes make 4 triangles.
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(manager->IndexCount()) / 3, 0);
  vitrel::Texture* textures[1] = {texture};
  geometry->SetPartTextures(textures, 1, 0);
  renderer->GetStateDescr().SetBlendPreset(kArrowBlendAlpha);
  return renderer;
}

RoadArrowLayoutNode::RoadArrowLayoutNode() = default;

RoadArrowLayoutNode::~RoadArrowLayoutNode() = default;

// Keeps the image once it has been found and asks again on each call until then. The texture is
// fetched from the image every time, so null can simply mean not yet available.
vitrel::Texture* RoadArrowLayoutNode::ArrowImage(vitrel::Framework* framework) {
  if (!image_) {
    vitrel::SmartPtr<MapCoreImageComponent> images = GetMapCoreImages(framework);
    if (images) images->Get(framework, kRoadArrowImageId, &image_);
  }
  return image_ ? image_->GetTexture() : nullptr;
}

// Only stores the values; the next Layout reads them for its sort key, so they have to be set
// before it runs.
void RoadArrowLayoutNode::SetFrameValues(int32_t order_word, int32_t road_mode, int32_t style_index) {
  order_word_ = order_word;
  road_mode_ = road_mode;
  style_index_ = style_index;
}

// Returns true only when a renderer was added. Camera and render system come from the parameter
// first and from the framework as a fallback.
bool RoadArrowLayoutNode::Layout(vitrel::LayoutParameter* parameter) {
  if (parameter == nullptr || !manager_ || manager_->RowCount() == 0) return false;
  vitrel::Framework* framework = parameter->GetFramework();
  vitrel::Camera* camera = parameter->GetCamera();
  if (camera == nullptr && framework != nullptr) camera = framework->GetCamera();
  auto* map_camera = dynamic_cast<MapCoreCamera*>(camera);
  if (map_camera == nullptr) return false;
  // Both zooms are cut to integers first: with arrows prepared at 17.6, a camera at 17.1 still
  // draws them and one at 16.9 does not.
  if (static_cast<int32_t>(map_camera->GetZoomLevel()) < static_cast<int32_t>(manager_->GetPreparedZoom())) {
    return false;
  }
  vitrel::Texture* texture = textures_ ? textures_() : ArrowImage(framework);
  vitrel::RenderSystem* render_system = parameter->GetRenderSystem() != nullptr
                                            ? parameter->GetRenderSystem()
                                            : (framework != nullptr ? framework->GetRenderSystem() : nullptr);
  if (texture == nullptr || render_system == nullptr) return false;

  // The view on the ground around the camera's origin: the four corners of
  // the viewport where they meet the ground; a corner above the horizon
  // leaves the view open on that side.
  const vitrel::Vector3d origin = map_camera->GetOrigin();
  const double reference[2] = {origin.x, origin.y};
  // The box starts inside out, so the first corner that meets the ground sets all four sides.
  double visible[4] = {1e300, 1e300, -1e300, -1e300};
  const vitrel::CameraViewport& viewport = map_camera->GetViewport();
  const float corners[4][2] = {{0.0f, 0.0f},
                               {static_cast<float>(viewport.width), 0.0f},
                               {0.0f, static_cast<float>(viewport.height)},
                               {static_cast<float>(viewport.width), static_cast<float>(viewport.height)}};
  for (const auto& corner : corners) {
    vitrel::Vector3d ground;
    if (!map_camera->ScreenToGround(corner[0], corner[1], 0.0, ground)) {
      // A single corner that misses the ground opens the box on all four sides, and the remaining
      // corners are not looked at.
      visible[0] = visible[1] = -1e300;
      visible[2] = visible[3] = 1e300;
      break;
    }
    // The box is kept relative to the camera's origin, which goes along as the reference: an
    // origin x of 1000 and a ground x of 1250 give 250.
    visible[0] = std::min(visible[0], ground.x - origin.x);
    visible[1] = std::min(visible[1], ground.y - origin.y);
    visible[2] = std::max(visible[2], ground.x - origin.x);
    visible[3] = std::max(visible[3], ground.y - origin.y);
  }
  // The matrices are brought up to date before the view projection is read below.
  map_camera->UpdateMatrices();
  const float units_per_pixel = map_camera->GetPixelUnit();
  vitrel::SmartPtr<RoadArrowRenderer> renderer = BuildRoadArrowRenderer(
      manager_.Get(), render_system, map_camera->GetViewProjMatrix().m, texture, visible, reference, units_per_pixel);
  if (!renderer) return false;
  vitrel::CommandToken token;
  token.order = RoadArrowSortKey(order_word_, road_mode_, style_index_);
  renderer->SetCommandToken(token);
  parameter->AddRenderer(renderer.Get());
  return true;
}

RoadArrowLayer::RoadArrowLayer(vitrel::Framework* framework)
    : MapCoreLayer(framework), manager_(vitrel::MakeSmart<RoadArrowManager>(framework)) {}

RoadArrowLayer::~RoadArrowLayer() = default;

// Layer and node work on the same manager from here on: the layer fills it and the node draws from
// it. A layout node of another type is left alone, and configuring still succeeds.
bool RoadArrowLayer::OnConfigured(MapCoreScene* scene) {
  (void)scene;
  if (auto* node = dynamic_cast<RoadArrowLayoutNode*>(GetLayoutNode())) {
    node->SetManager(manager_.Get());
    node->SetTraceId(kArrowTraceId);
  }
  return true;
}

// Low device mode rules arrows out whatever the engine state says; without a user parameter the
// state alone decides.
bool RoadArrowLayer::ArrowsAllowed() const {
  vitrel::Framework* framework = GetFramework();
  auto* user = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework));
  if (user != nullptr && user->IsLowDeviceMode()) return false;
  return FrameworkBoolState(framework, kBoolStateArrowsAllowed);
}

bool RoadArrowLayer::ArrowsEnabled() const {
  // The qualified call uses the scene node's own answer and bypasses overrides in derived classes.
  return vitrel::SceneNode::IsEnabled() && FrameworkBoolState(GetFramework(), kBoolStateArrowLayer) && ArrowsAllowed();
}

// The base cull runs even when arrows are off. The scene is notified only while tiles are pending,
// so the notices end once the manager has dealt with the visible ones.
void RoadArrowLayer::Cull(vitrel::VisitorParameter* param) {
  MapCoreLayer::Cull(param);
  if (!ArrowsEnabled() || !ArrowsPending()) return;
  if (auto* scene = dynamic_cast<vitrel::Scene*>(GetParent())) scene->UpdateState(kRoadOpArrowsDirty, nullptr);
}

bool RoadArrowLayer::ArrowsPending() const {
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return false;
  const float zoom = states->GetFloat(kFloatStateArrowZoom);
  // Written as a negated comparison so that a NaN zoom also counts as too low; 16.99 fails and
  // 17.0 passes.
  if (!(zoom >= static_cast<float>(kArrowMinZoom))) return false;
  return manager_->HasPendingTiles(VisibleGridsOf(GetSource()), static_cast<int32_t>(zoom));
}

void RoadArrowLayer::ResetArrows() { manager_->Reset(); }

// Passes the allowed flag to the manager instead of returning early, so the manager also hears
// when arrows are switched off.
void RoadArrowLayer::UpdateArrows() {
  vitrel::Framework* framework = GetFramework();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return;
  // The limit of processed tiles: the fifth 32-bit word of value 23; a view
  // without that record has no limit (a limit of 0 would reset every frame).
  uint32_t limit = UINT32_MAX;
  const vitrel::Value& limits = states->GetValue(kValueStateArrowLimits);
  // Reading the fifth word needs a record of at least 20 bytes; a shorter one leaves the limit at
  // its maximum. The copy makes no demand on the record's alignment.
  if (limits.GetSize() >= (kArrowTileLimitWord + 1) * sizeof(uint32_t) && limits.Data() != nullptr) {
    memcpy(&limit, static_cast<const uint8_t*>(limits.Data()) + kArrowTileLimitWord * sizeof(uint32_t), sizeof limit);
  }
  auto* camera = dynamic_cast<MapCoreCamera*>(framework->GetCamera());
  // Without a map camera the manager is still updated, with 0 units per pixel.
  const float units_per_pixel = camera != nullptr ? camera->GetPixelUnit() : 0.0f;
  const size_t arrows =
      manager_->Update(ArrowsAllowed(), states->GetFloat(kFloatStateArrowZoom), states->GetBool(kBoolStateArrowReset),
                       limit, VisibleGridsOf(GetSource()), units_per_pixel);
  // Frames are requested only when the update reports arrows, so an update without any does not
  // keep the view rendering.
  if (arrows > 0) {
    if (auto* user = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework))) user->RequireRenderFrames(0);
  }
}

}  // namespace maco
