// The body of the lane layout node (lane_layout_node.h): it reads the lane
// scene that holds it.
#include <string.h>

#include "map_base/common/common_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_lane/render/config/lane_render_tunables.h"
#include "map_lane/render/draw/lane_batch_renderer.h"
#include "map_lane/render/draw/lane_layout_node.h"
#include "map_lane/render/draw/lane_line_texture.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_batch_split.h"
#include "map_lane/render/lines/lane_line_element_builder.h"
#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/resource_state.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace lane {

namespace {

// Every byte is 0xFF, so the texel is opaque white in either byte order.
constexpr uint32_t kWhiteTexel = 0xFFFFFFFFu;
constexpr uint32_t kWhiteSide = 1;
constexpr uint32_t kMainKeyShift = 32;
// The main key's bits of a draw key (the second-pass mark sits above).
constexpr uint64_t kMainKeyMask = 0x3FFFFFFF;
// In a draw key the main key takes bits 32 to 61 and the sub key bits 8 to 15: 0x0000000500000300
// gives main key 5 and sub key 3.
constexpr uint64_t kSubKeyMask = 0xFF;
constexpr uint32_t kSubKeyShift = 8;
// The level slot's bits of a style texture's cache key.
constexpr uint32_t kStyleTextureSlotShift = 60;
// Command token base of lane draws: the layer in bits 24 and up, the
// group's place in the frame below.
constexpr uint64_t kLaneCommandTokenBase = 0x000F424700000000ULL;
constexpr uint32_t kLaneCommandLayerShift = 24;
constexpr uint64_t kLaneCommandOrderMask = 0xFFFFFF;
// Gives LayoutGrids something lasting to bind its reference to when the node has no scene.
const std::shared_ptr<LaneOverlayRegistry> kNoOverlays;

// Column-major a * b.
void Multiply(const float a[16], const float b[16], float out[16]) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  }
}

// The returned pointer carries no reference of its own, since the local one ends here;
// LayoutLaneGrids holds the grid while it uses the resource.
CZvLRBaseResource* DrawableResource(maco::GridBase* grid) {
  if (grid == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::GraphicsResource> held = grid->GetResource();
  auto* resource = dynamic_cast<CZvLRBaseResource*>(held.Get());
  if (resource == nullptr || resource->IsFailed() || resource->GetState() != vitrel::kTileComplete) return nullptr;
  return resource;
}

}  // namespace

CZvLaneLayoutNode::CZvLaneLayoutNode(vitrel::Framework* framework, CZvLaneRenderScene* scene, int32_t layerId)
    : m_framework(framework), m_scene(scene), m_layerId(layerId) {}

CZvLaneLayoutNode::~CZvLaneLayoutNode() = default;

bool CZvLaneLayoutNode::EnsureRenderers(vitrel::RenderSystem* renderSystem, CZvLRBaseResource* resource) {
  bool any = false;
  for (vitrel::SmartPtr<CZvLaneMeshBatch>& batch : resource->GetBatches()) {
    // A batch without its buffers is passed over with its list left empty, so a later frame tries
    // it again.
    if (!batch || batch->GetVertexBuffer() == nullptr || batch->GetIndexBuffer() == nullptr) continue;
    std::vector<vitrel::SmartPtr<vitrel::Renderer>>& items = batch->DrawItems(DrawsSecondPass());
    if (items.empty()) {
      for (const LaneDrawGroup& group : batch->groups) {
        if (group.secondPass != DrawsSecondPass()) continue;
        // This is only a starting texture, which LayoutLaneGrids replaces before each draw.
        // EnsureTextures must have run first, or both choices would be null.
        vitrel::Texture* texture =
            LaneDrawKeyElementType(group.key) == kLaneLineElementType ? m_lineTexture.Get() : m_white.Get();
        vitrel::SmartPtr<CZvLaneBatchRenderer> renderer =
            MakeLaneGroupRenderer(renderSystem, batch.Get(), group, texture);
        // A group that cannot be drawn keeps an empty slot, so that the
        // slots stay in group order and it is not tried every frame.
        items.emplace_back(renderer.Get());
      }
    }
    // Empty slots count too, so true means that the pass has groups here, not that each of them
    // can be drawn.
    any = any || !items.empty();
  }
  return any;
}

vitrel::Texture* CZvLaneLayoutNode::GroupTexture(CZvLRResourcePainter* painter, uint32_t mainKey, uint32_t subKey,
                                                 vitrel::Texture* fallback) {
  if (painter == nullptr || m_framework == nullptr) return fallback;
  // A style rebuild may name other textures: look them up again.
  const LRStyleBlock* block = &painter->GetStyleBlock();
  if (block != m_styleTexturesOf) {
    m_styleTextures.clear();
    m_styleTexturesOf = block;
  }
  const CoreUserParameter* user = maco::GetCoreUserParameter(m_framework);
  const uint64_t slot = static_cast<uint64_t>(CZvLRResourceBasePainter::LevelSlot(user));
  // The level slot is part of the key because a style may name another texture at another level.
  // Slot 1, main key 2 and sub key 3 give 0x1000000200000003.
  const uint64_t key = (slot << kStyleTextureSlotShift) | (static_cast<uint64_t>(mainKey) << kMainKeyShift) | subKey;
  auto found = m_styleTextures.find(key);
  if (found == m_styleTextures.end()) {
    vitrel::SmartPtr<vitrel::TextureResource> style = painter->GetStyleTexture(mainKey, subKey, m_framework);
    // Keys without a style texture are remembered too (as null) once the
    // style has no texture key for them, so that they are not asked again;
    // a texture the view does not have yet is asked for again next frame.
    if (!style && painter->GetStyleTextureKey(mainKey, subKey, user) != nullptr) {
      return fallback;
    }
    found = m_styleTextures.emplace(key, style).first;
  }
  // The wrapper keeps the texture alive; the renderer's geometry takes its
  // own reference.
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::LoadedTexture(found->second);
  // The cached resource is asked for its texture on each call, so a group draws with the fallback
  // until the texture is loaded and then changes over without a new lookup.
  if (texture && texture->IsValid()) return texture.Get();
  return fallback;
}

bool CZvLaneLayoutNode::EnsureTextures(vitrel::RenderSystem* renderSystem) {
  if (!m_white) {
    vitrel::TextureDesc desc(kWhiteSide, kWhiteSide, vitrel::kFormatCodeRGBA8);
    // Adopt takes over the creation reference instead of adding one. If creation fails the member
    // stays null, and the next layout tries again.
    m_white = vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(renderSystem, &kWhiteTexel, desc));
  }
  if (!m_lineTexture) {
    LaneRenderTunables tunables;
    // The gap share is read only when the texture is made, so a later change of the tunable does
    // not alter a texture that exists. Without a scene the tunables' initial values apply.
    if (m_scene != nullptr) m_scene->CopyTunables(&tunables);
    const LaneLineTexels texels = LaneLinePatternTexels(tunables.value(kTunableDotLineSpaceRatio));
    vitrel::TextureDesc desc(kWhiteSide, kLaneLineTextureRows, vitrel::kFormatCodeRGBA8);
    desc.usage = vitrel::TextureDesc::kUsageMipmaps;
    m_lineTexture =
        vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(renderSystem, texels.data(), desc));
  }
  return m_white && m_lineTexture;
}

void CZvLaneLayoutNode::LayoutGrids(vitrel::LayoutParameter* lp) {
  // The counts are cleared before any early return, so a layout that draws nothing reports 0 and
  // not the previous frame's numbers.
  m_lastDrawCount = 0;
  m_lastOverlayCount = 0;
  if (lp == nullptr) return;
  LayoutLaneGrids(lp);
  // The view's lane overlays draw over the lane tiles of their layer.
  const std::shared_ptr<LaneOverlayRegistry>& overlays =
      m_scene != nullptr ? m_scene->GetLaneOverlayRegistry() : kNoOverlays;
  if (!overlays) return;
  // Reached even when the tile layout gave up early, so overlays still draw on a layer with no
  // grids.
  for (const int32_t code : kLaneOverlayCodes) {
    m_lastOverlayCount += static_cast<uint32_t>(overlays->DrawOverlays(lp, code, m_layerId));
  }
}

void CZvLaneLayoutNode::LayoutLaneGrids(vitrel::LayoutParameter* lp) {
  maco::TileGroup* group = GetLayerInput().group.Get();
  if (group == nullptr || group->Count() == 0) return;
  vitrel::RenderSystem* renderSystem = lp->GetRenderSystem();
  vitrel::Camera* camera = lp->GetCamera();
  if (renderSystem == nullptr || camera == nullptr) return;
  if (!EnsureTextures(renderSystem)) {
    LANE_RENDER_LOG(kLaneSceneTag, "lane layout %d: no texture", m_layerId);
    return;
  }
  // Must come before the origin and the view projection are read, so that both belong to the same
  // camera state.
  camera->UpdateMatrices();
  const vitrel::Vector3d eye = camera->GetOrigin();
  const float* viewProjection = camera->GetViewProjMatrix().m;
  CZvLRResourcePainter* painter = m_scene != nullptr ? m_scene->GetPainter() : nullptr;
  const CoreUserParameter* user = maco::GetCoreUserParameter(m_framework != nullptr ? m_framework : lp->GetFramework());
  uint32_t order = 0;
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<maco::GridBase> grid = group->GetAt(i);
    CZvLRBaseResource* resource = DrawableResource(grid.Get());
    if (resource == nullptr || !EnsureRenderers(renderSystem, resource)) continue;
    const LaneResourceTables& tables = resource->GetTables();
    float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Subtracts in double and narrows only the small difference. With an origin of 220000005 and
    // an eye at 220000000 this keeps 5; as floats, which are 16 apart at that size, both would
    // round to the same value and give 0.
    model[12] = static_cast<float>(static_cast<double>(tables.originWorld[0]) - eye.x);
    model[13] = static_cast<float>(static_cast<double>(tables.originWorld[1]) - eye.y);
    // Tile origins have no height of their own, so the tile is only lowered by the eye's height.
    model[14] = static_cast<float>(-eye.z);
    float mvp[16];
    Multiply(viewProjection, model, mvp);
    for (vitrel::SmartPtr<CZvLaneMeshBatch>& batch : resource->GetBatches()) {
      if (!batch) continue;
      std::vector<vitrel::SmartPtr<vitrel::Renderer>>& items = batch->DrawItems(DrawsSecondPass());
      // Slots count only the groups of this pass, in the order EnsureRenderers filled them. With
      // groups first, second, first, the first pass uses slot 0 for group 0 and slot 1 for group
      // 2.
      size_t slot = 0;
      for (const LaneDrawGroup& drawGroup : batch->groups) {
        if (drawGroup.secondPass != DrawsSecondPass()) continue;
        // The cast relies on EnsureRenderers storing CZvLaneBatchRenderer objects in this list.
        // The size check covers batches it passed over, whose list is empty.
        auto* renderer = slot < items.size() ? static_cast<CZvLaneBatchRenderer*>(items[slot].Get()) : nullptr;
        // Advances before the null test, because a group that cannot be drawn still holds a slot;
        // skipping it would pair later groups with the wrong renderers.
        ++slot;
        if (renderer == nullptr) continue;
        CZvLaneBatchParam* param = renderer->GetBatchParam();
        memcpy(param->mvp_matrix, mvp, sizeof mvp);
        const uint32_t mainKey = static_cast<uint32_t>((drawGroup.key >> kMainKeyShift) & kMainKeyMask);
        const uint32_t subKey = static_cast<uint32_t>((drawGroup.key >> kSubKeyShift) & kSubKeyMask);
        const LRColor4 colour = painter != nullptr ? painter->GetStyleColor(mainKey, subKey, user) : kLaneWhite;
        vitrel::Texture* fallback =
            LaneDrawKeyElementType(drawGroup.key) == kLaneLineElementType ? m_lineTexture.Get() : m_white.Get();
        // Set anew each frame, since the camera's level, a style rebuild or a finished load can
        // change the texture while the renderer stays the same.
        renderer->SetSampledTexture(GroupTexture(painter, mainKey, subKey, fallback));
        // Only red, green and blue come from the style; alpha is fixed at 1.
        const float rgba[4] = {colour.r, colour.g, colour.b, 1.0f};
        param->SetSolidColour(rgba);
        // For layer 55 the first token is 0x000F424737000000 and the next ends in 1. The order
        // runs on across batches and grids, so tokens rise in the order the groups are visited,
        // and layer 56 starts above them at 0x000F424738000000.
        vitrel::CommandToken token;
        token.key =
            static_cast<int64_t>(kLaneCommandTokenBase | (static_cast<uint64_t>(m_layerId) << kLaneCommandLayerShift) |
                                 (order & kLaneCommandOrderMask));
        ++order;
        renderer->SetCommandToken(token);
        lp->AddRenderer(renderer);
        ++m_lastDrawCount;
      }
    }
  }
}

}  // namespace lane
