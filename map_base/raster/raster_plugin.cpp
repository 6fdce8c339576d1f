/*
 * Draws raster tiles as textured quads, from registration to renderer. RegisterRasterPlugin puts
 * the plugin in the registry, and the plugin makes the scene, source, loader, layer and layout
 * node on request. The source's Update runs the culling, its load tasks bring in the tiles, and
 * LayoutGrids turns the visible group into quads, asking ChooseRasterTexture which texture a tile
 * shows. Scene operations and the ancestor lookup work on the same grid table of the source, so
 * clearing or shrinking it also takes away ancestors that a tile could borrow from.
 */
#include "map_base/raster/raster_plugin.h"

#include <string.h>

#include <memory>
#include <mutex>
#include <utility>

#include "map_base/core/config/map_config_text.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_interface.h"
#include "map_base/raster/raster_renderer.h"
#include "map_base/raster/raster_resource.h"
#include "map_base/raster/raster_tasks.h"
#include "render/base/class_registry.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/resource_state.h"
#include "render/math/camera.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace maco {

namespace {

vitrel::StateMachine* RasterStates(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool IsReady(const CZvTextureResource* resource) {
  return resource != nullptr && resource->GetState() == vitrel::kTileComplete;
}

// The resource of a grid of the source's table.
CZvTextureResource* FindInSource(void* context, uint64_t key) {
  // The context must be the TileSource that LayoutGrids passes; the cast cannot check it. A
  // missing table, grid or resource, or one of another type, ends as null.
  auto* source = static_cast<TileSource*>(context);
  GridTable* table = source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kRasterTileDataType)) : nullptr;
  vitrel::SmartPtr<vitrel::ResourceNode> node = table != nullptr ? table->Find(key) : nullptr;
  auto* grid = dynamic_cast<GridBase*>(node.Get());
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid != nullptr ? grid->GetResource() : nullptr;
  // The grid table holds the grid, and the grid its resource, for the
  // frame's layout.
  return dynamic_cast<CZvTextureResource*>(resource.Get());
}

}  // namespace

// --- RasterScene ---

RasterScene::RasterScene() : state_(vitrel::MakeSmart<RasterSceneState>()) {}

RasterScene::~RasterScene() = default;

bool RasterScene::Initialize(vitrel::Framework* framework) {
  if (IsInitialized()) return true;
  MapCoreScene::Initialize(framework);
  // RasterComponentHost::AttachScene compares this id, so the scene has to be initialized before a
  // host is attached to it.
  SetId(kRasterSceneTypeCode);
  SetInitialized(true);
  return true;
}

// The real type behind the argument depends on op: one byte for show, an int32_t for the two drop
// operations and the key limit. These do nothing when the argument is null, and the table
// operations do nothing without a grid table.
void RasterScene::UpdateState(int32_t op, void* argument) {
  TileSource* source = GetSource();
  GridTable* table = source != nullptr ? source->GetGridTable(static_cast<uint32_t>(kRasterTileDataType)) : nullptr;
  switch (op) {
    case kRasterOpShow:
      if (argument != nullptr) state_->enabled = *static_cast<const uint8_t*>(argument);
      return;
    case kRasterOpRefresh:
      if (table != nullptr) table->Clear();
      return;
    case kRasterOpDropByState:
    case kRasterOpDropByStateAlt: {
      if (argument == nullptr || table == nullptr) return;
      const int32_t above = *static_cast<const int32_t*>(argument);
      // The comparison is strict: with an argument of 9, a resource in state 10 is dropped and one
      // in state 9 stays. Grids without a resource stay as well.
      table->RemoveIf([above](vitrel::ResourceNode* node) {
        auto* grid = dynamic_cast<GridBase*>(node);
        vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid != nullptr ? grid->GetResource() : nullptr;
        return resource != nullptr && resource->GetState() > above;
      });
      return;
    }
    case kRasterOpResetVisible:
    case kRasterOpResetAll: {
      if (TileGroup* group = VisibleGridsOf(source)) {
        // Holds a reference for the length of Clear, so the group cannot be freed while it is
        // being emptied.
        vitrel::SmartPtr<TileGroup> keep(group);
        group->Clear();
      }
      if (op == kRasterOpResetAll && table != nullptr) table->Clear();
      return;
    }
    case kRasterOpKeyLimit:
      if (argument != nullptr && table != nullptr) {
        const int32_t limit = *static_cast<const int32_t*>(argument);
        table->SetCapacity(limit > 0 ? static_cast<uint32_t>(limit) : 0u);
      }
      return;
    default:
      MapCoreScene::UpdateState(op, argument);
      return;
  }
}

// --- RasterSource ---

RasterSource::RasterSource() : request_count_(kRasterDefaultRequestCount) { SetDataType(kRasterTileDataType); }

RasterSource::~RasterSource() = default;

bool RasterSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  // The count is read here, so SetRequestCount has to come before Initialize; a later call changes
  // the field but not the settings already handed over. CreateSource keeps that order by setting
  // 20 right after construction.
  if (DataAccessMgr* access = GetDataAccessMgr(GetFramework())) {
    access->SetRequestConfig(static_cast<uint32_t>(kRasterTileDataType), kRasterRequestExpiry, request_count_,
                             kRasterRequestGroup);
  }
  return true;
}

bool RasterSource::Update(vitrel::VisitorParameter* param) {
  TileLoader* loader = GetLoader();
  HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(kRasterTileDataType) : nullptr;
  // The version is refreshed ahead of the base's step, so that step already runs with the new one.
  // A version of 0 is not stored, and an equal one is not written again.
  if (cache != nullptr && cache->TakeBatchVersionChanged()) {
    DataAccessMgr* access = GetDataAccessMgr(GetFramework());
    const uint32_t version =
        access != nullptr ? access->GetGlobalBatchVersion(static_cast<uint32_t>(kRasterTileDataType), 0, 0) : 0u;
    TileSourceAttr* attributes = GetSourceAttr();
    if (version != 0 && attributes != nullptr && attributes->GetDataVersion(kRasterTileDataType) != version) {
      attributes->SetDataVersion(kRasterTileDataType, version);
    }
  }
  const bool ran = TileSource::Update(param);
  const vitrel::StateMachine* states = RasterStates(GetFramework());
  // Sizing follows the base's step and does not depend on whether the filters ran.
  if (states != nullptr && states->GetBool(kRasterBoolKeySizing)) AdjustCapacity(kRasterKeySizingFactor);
  return ran;
}

void RasterSource::SetFilterInputs(vitrel::VisitorParameter* param) {
  SetCullInputs(param, static_cast<uint32_t>(kRasterTileDataType), &cull_settings_);
}

vitrel::SmartPtr<GridBase> RasterSource::CreateGrid(uint32_t data_type) {
  (void)data_type;
  return vitrel::MakeSmart<TextureGrid>(this);
}

zrc::AsyncTask* RasterSource::CreateLoadTask(uint32_t data_type) {
  return new RasterTileLoadTask(GetFramework(), static_cast<int32_t>(data_type));
}

// --- texture choice ---

bool ChooseRasterTexture(uint64_t key, CZvTextureResource* own, int32_t data_level,
                         CZvTextureResource* (*find)(void* context, uint64_t key), void* context,
                         RasterTileChoice* choice) {
  if (choice == nullptr) return false;
  *choice = RasterTileChoice{};
  // Set before the checks, so this is also the answer when no ancestor is ready. A result of false
  // can leave a resource here, so callers must go by the return value.
  choice->resource = own;
  // A tile without data, or whose data could not become a texture, borrows
  // an ancestor's.
  if (own == nullptr || (own->GetState() != vitrel::kTileNoData && !own->IsRefused())) return own != nullptr;
  int32_t level = 0, x = 0, y = 0;
  DecodeGridKey(key, level, x, y);
  if (level != data_level) return false;
  const uint32_t data_type = static_cast<uint32_t>(GridKeyDataType(key));
  int32_t px = x, py = y;
  // Climbs one level per step, halving column and row, so the first ready hit is the nearest
  // ancestor. Tile (5, 3) at level 10 asks for (2, 1) at level 9, then (1, 0) at level 8. The
  // climb ends after level 0, and a null find skips it.
  for (int32_t up = 1; up <= level && find != nullptr; ++up) {
    px >>= 1;
    py >>= 1;
    const int32_t parent_level = level - up;
    const uint64_t parent = MakeGridKeyEx(parent_level, px, py, data_type, parent_level);
    CZvTextureResource* found = find(context, parent);
    if (!IsReady(found)) continue;
    // The child's part of the parent: both in units of the child's tiles.
    const float span = static_cast<float>(1u << up);
    // px << up is the first column under the ancestor at the child's level, so cx runs from 0 to
    // span - 1. For tile (5, 3) and its ancestor (1, 0) two levels up, span is 4, cx is 5 - 4 = 1
    // and cy is 3 - 0 = 3, which gives the part 0.25, 0.75, 0.5, 1.0.
    const float cx = static_cast<float>(x - (px << up));
    const float cy = static_cast<float>(y - (py << up));
    choice->resource = found;
    choice->uv[0] = cx / span;
    choice->uv[1] = cy / span;
    choice->uv[2] = (cx + 1.0f) / span;
    choice->uv[3] = (cy + 1.0f) / span;
    return true;
  }
  // No ancestor is ready: the tile's own resource with the full texture.
  return true;
}

// --- RasterLayoutNode ---

RasterLayoutNode::RasterLayoutNode(vitrel::Framework* framework) : framework_(framework) {}

RasterLayoutNode::~RasterLayoutNode() = default;

void RasterLayoutNode::LayoutGrids(vitrel::LayoutParameter* lp) {
  // Cleared before the early return, so a frame without tiles reports no quads instead of the last
  // frame's.
  quads_.clear();
  TileGroup* group = GetLayerInput().group.Get();
  if (lp == nullptr || group == nullptr || group->Count() == 0) return;
  // Nodes made through the class registry have no framework of their own, so the parameter's
  // stands in.
  vitrel::Framework* framework = framework_ != nullptr ? framework_ : lp->GetFramework();
  const vitrel::StateMachine* states = RasterStates(framework);
  const float zoom = states != nullptr ? states->GetFloat(kRasterFloatZoom) : 0.0f;
  // Casting a negative float to unsigned is undefined, hence the clamp. The cast cuts the
  // fraction, so zoom 12.7 asks for the data level of 12.
  const int32_t data_level =
      GetDataLevel(static_cast<uint32_t>(kRasterTileDataType), static_cast<uint32_t>(zoom > 0.0f ? zoom : 0.0f));
  double eye[2] = {0.0, 0.0};
  float view_projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (vitrel::Camera* camera = lp->GetCamera()) {
    const vitrel::Vector3d origin = camera->GetOrigin();
    eye[0] = origin.x;
    eye[1] = origin.y;
    camera->UpdateMatrices();
    memcpy(view_projection, camera->GetViewProjMatrix().m, sizeof view_projection);
  }
  vitrel::RenderSystem* render_system = lp->GetRenderSystem();
  // One index buffer of the quad's two triangles serves the frame.
  vitrel::SmartPtr<vitrel::IndexBuffer> indices = MakeRasterQuadIndices(render_system);
  for (size_t i = 0; i < group->Count(); ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    if (grid == nullptr) continue;
    vitrel::SmartPtr<vitrel::GraphicsResource> held = grid->GetResource();
    auto* own = dynamic_cast<CZvTextureResource*>(held.Get());
    RasterTileChoice choice;
    if (!ChooseRasterTexture(grid->GetGuid(), own, data_level, &FindInSource, grid->GetSource(), &choice)) continue;
    // A true result does not promise a ready texture: a tile still loading, or one with no ready
    // ancestor, comes back with its own resource and is left out of this frame here.
    if (!IsReady(choice.resource) || !choice.resource->HasValidTexture()) continue;
    // One quad per world copy the cull gave the tile (its own key when it
    // gave none).
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    std::vector<uint64_t> keys;
    if (common != nullptr) keys = common->DisplayKeys().Keys();
    if (keys.empty()) keys.push_back(grid->GetGuid());
    for (uint64_t key : keys) {
      GridRect rect{};
      if (!GetGridKeyBounds(rect, key, false)) continue;
      Quad quad{};
      // The eye is subtracted in double and only the small difference is narrowed to float.
      // Narrowing first would lose precision: a float near 10000000 moves in steps of 1.
      const double xs[2] = {rect.left - eye[0], rect.right - eye[0]};
      const double ys[2] = {rect.top - eye[1], rect.bottom - eye[1]};
      for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner picks left or right, bit 1 picks top or bottom, so corner 2 is
        // (left, bottom). The uv array below follows the same order, and the two must change
        // together.
        quad.corners[corner * 2] = static_cast<float>(xs[corner & 1]);
        quad.corners[corner * 2 + 1] = static_cast<float>(ys[corner >> 1]);
      }
      for (int k = 0; k < 4; ++k) quad.uv[k] = choice.uv[k];
      // The quad takes no reference, so this pointer is good only as long as something else holds
      // the resource.
      quad.resource = choice.resource;
      quad.key = key;
      quads_.push_back(quad);
      const float corners[12] = {quad.corners[0], quad.corners[1], 0.0f, quad.corners[2], quad.corners[3], 0.0f,
                                 quad.corners[4], quad.corners[5], 0.0f, quad.corners[6], quad.corners[7], 0.0f};
      const float uv[8] = {quad.uv[0], quad.uv[1], quad.uv[2], quad.uv[1],
                           quad.uv[0], quad.uv[3], quad.uv[2], quad.uv[3]};
      vitrel::SmartPtr<RasterQuadRenderer> renderer = MakeRasterQuadRenderer(
          render_system, choice.resource->GetTexture(), indices.Get(), corners, uv, view_projection);
      if (renderer == nullptr) continue;
      vitrel::CommandToken token;
      // The index is the tile's, not the quad's, so world copies of one tile share a token. Index
      // 3 gives 0x000F42460301A9C9.
      token.key = static_cast<int64_t>(kRasterCommandTokenBase | (static_cast<uint64_t>(i) << kRasterCommandTileShift));
      renderer->SetCommandToken(token);
      lp->AddRenderer(renderer.Get());
    }
  }
}

// --- RasterPlugin ---

RasterPlugin::RasterPlugin() = default;

RasterPlugin::~RasterPlugin() = default;

MapCoreScene* RasterPlugin::CreateScene(const char* type) {
  (void)type;
  return new RasterScene();
}

MapCoreLayerBase* RasterPlugin::CreateLayer(const char* type, const char* layerInfo, const char* id,
                                            MapCoreScene* scene) {
  (void)layerInfo;
  (void)scene;
  if (type == nullptr || strcmp(type, kRasterLayerName) != 0) return nullptr;
  auto* layer = new MapCoreLayer(GetFramework());
  // The code 37 applies only when id is null; any other id goes through the text conversion,
  // whatever it holds.
  layer->SetId(id != nullptr ? ConfigTextToInt(id) : kRasterLayerCode);
  return layer;
}

TileSource* RasterPlugin::CreateSource(const char* type, MapCoreScene* scene, const char* levels,
                                       const char* indexInfo) {
  (void)type;
  (void)scene;
  (void)levels;
  (void)indexInfo;
  auto* source = new RasterSource();
  source->SetRequestCount(kRasterRequestCount);
  return source;
}

void RasterPlugin::SetupSource(const char* type, TileSource* source) {
  (void)type;
  if (source != nullptr) source->SetTraceInfo(kRasterTraceId, kRasterTraceName);
}

TileLoader* RasterPlugin::CreateLoader(const char* type, const char* id, TileSource* source) {
  (void)id;
  (void)source;
  if (type == nullptr || strcmp(type, kRasterLoaderName) != 0) return nullptr;
  return MakeTileLoader(GetFramework(), kRasterLoaderKey, {kRasterTileDataType});
}

vitrel::LayoutNode* RasterPlugin::CreateLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  (void)layer;
  if (type == nullptr || strcmp(type, kRasterNodeName) != 0) return nullptr;
  auto* node = new RasterLayoutNode(GetFramework());
  if (id != nullptr) node->SetId(ConfigTextToInt(id));
  return node;
}

vitrel::ComponentHost* RasterPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  if (componentId != nullptr) *componentId = GetRasterComponentId();
  return new RasterComponentHost();
}

RasterComponentHost::~RasterComponentHost() { DeleteComponents(); }

void RasterComponentHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* raster = dynamic_cast<RasterScene*>(scene);
  // A scene of another type or id is still attached by the base but gets no raster interface.
  if (raster == nullptr || raster->GetId() != kRasterSceneTypeCode) return;
  // A second attach keeps the interface already there, which goes on serving the scene it was
  // built with.
  if (GetComponent(RasterInterfaceImp::kKey) == nullptr) {
    std::unique_ptr<vitrel::Component> face = std::make_unique<RasterInterfaceImp>(raster);
    AddComponent(RasterInterfaceImp::kKey, face);
  }
}

int32_t GetRasterComponentId() {
  // Drawn on the first call and then kept; a function-local static is initialized once even when
  // threads race here.
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

bool RegisterRasterPlugin(MapCorePluginRegistry* registry, vitrel::Framework* framework) {
  static std::once_flag once;
  // The class names are registered before the registry is checked, so they exist even when this
  // call returns false.
  std::call_once(once, [] {
    vitrel::ClassRegistry* classes = vitrel::ClassRegistry::Get();
    classes->RegisterLayoutNodeCreator(kRasterSceneClassName,
                                       []() -> vitrel::RefCounted* { return new RasterScene(); });
    classes->RegisterLayoutNodeCreator(kRasterSourceClassName,
                                       []() -> vitrel::RefCounted* { return new RasterSource(); });
    classes->RegisterLayoutNodeCreator(kRasterSourceAttrClassName,
                                       []() -> vitrel::RefCounted* { return new TileSourceAttr(); });
    classes->RegisterLayoutNodeCreator(kRasterNodeClassName,
                                       []() -> vitrel::RefCounted* { return new RasterLayoutNode(nullptr); });
  });
  if (registry == nullptr) return false;
  auto plugin = vitrel::MakeSmart<RasterPlugin>();
  return registry->Register(framework, kRasterPluginName, plugin.Get());
}

}  // namespace maco
