/*
 * Takes a building tile from a cached record to render buffers. While its resource is in the
 * requested state, BuildingGrid looks for a record and entrusts it for expansion;
 * BuildingTileParser turns the record into a BuildingLayerTile on the resource, and Create later
 * builds the buffers. GetTile holds a tile back until its buffers exist, so callers see either
 * null or a tile with buffers. An empty tile and a failed one both end without a tile, but only
 * the failed one has the parse-failed flag set.
 */
#include "map_base/buildings/building_grid.h"

#include <inttypes.h>

#include <string>
#include <utility>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/building_model_node.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/map_data_source_type.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

// A null resource or source gives a null framework, so callers need to check only the result.
vitrel::Framework* BuildingResourceFramework(const CZvCommonGridResource* resource) {
  TileSource* source = resource != nullptr ? resource->GetSource() : nullptr;
  return source != nullptr ? source->GetFramework() : nullptr;
}

}  // namespace

// --- BuildingGridResource ---

BuildingGridResource::BuildingGridResource(Clock clock) : CZvCommonGridResource(clock) {}

BuildingGridResource::~BuildingGridResource() = default;

// Takes ownership and destroys the tile held before, so pointers from an earlier GetTile call
// become invalid. The empty mark follows the tile: passing null marks the resource empty.
void BuildingGridResource::SetTile(std::unique_ptr<BuildingLayerTile> tile) {
  tile_ = std::move(tile);
  SetEmpty(tile_ == nullptr);
}

void BuildingGridResource::SetParseFailed(bool failed) {
  parse_failed_ = failed;
  // A failure drops the tile and so marks the resource empty as well. Clearing the flag leaves the
  // tile as it is.
  if (failed) SetTile(nullptr);
}

BuildingLayerTile* BuildingGridResource::GetTile() const {
  return tile_ != nullptr && tile_->buffers != nullptr ? tile_.get() : nullptr;
}

int32_t BuildingGridResource::FinishExpansion(ExpansionParameter* parameter) {
  (void)parameter;
  return 1;
}

bool BuildingGridResource::Create(vitrel::MemoryUsageParameter* parameter) {
  // Having no tile, or one already built, counts as success. A repeated call therefore neither
  // rebuilds the buffers nor adds their size to the memory total again.
  if (tile_ == nullptr || tile_->buffers != nullptr) return true;
  // The caller's render system comes first; the one of the source's framework is the fallback.
  // Both may be missing, and the null is then passed on to the buffer builder.
  vitrel::RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr) {
    vitrel::Framework* framework = BuildingResourceFramework(this);
    render_system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  }
  // On failure nothing is added to the memory total.
  if (!BuildBuildingTileBuffers(render_system, tile_.get(), true)) return false;
  if (parameter != nullptr) {
    uint32_t vertex_bytes = 0;
    uint32_t index_bytes = 0;
    // The sizes add up over the tile's meshes before they are reported: 4000 vertex bytes and 600
    // index bytes raise gpu_delta by 4600.
    for (const auto& mesh : tile_->meshes) mesh->AddMemoryUsage(&vertex_bytes, &index_bytes);
    parameter->gpu_delta += static_cast<int32_t>(vertex_bytes + index_bytes);
  }
  return true;
}

// --- BuildingGrid ---

BuildingGrid::BuildingGrid(TileSource* source) : CZvCommonGrid(source) { SetDataType(kMapDataBuilding); }

BuildingGrid::~BuildingGrid() = default;

vitrel::SmartPtr<CZvCommonGridResource> BuildingGrid::CreateGridResource() {
  vitrel::SmartPtr<BuildingGridResource> resource = vitrel::MakeSmart<BuildingGridResource>();
  resource->BindGrid(this);
  return resource;
}

void BuildingGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  // Done before the base update, so that the update already sees the state the cache lookup leaves
  // behind. In other states the cache is not asked.
  if (grid_resource != nullptr && grid_resource->GetState() == vitrel::kTileRequested) TakeFromCache(grid_resource);
  CZvCommonGrid::UpdateImp(param, resource);
}

void BuildingGrid::TakeFromCache(CZvCommonGridResource* resource) {
  vitrel::SmartPtr<CZvCommonGridData> record;
  // Three outcomes: false leaves things as they are for a later update, true with a null record
  // means the data has to be fetched, and true with a record goes on to adoption.
  if (!TakeCachedGridRecord(this, resource, kMapDataBuilding, &record)) return;
  if (record == nullptr) {
    resource->SetState(vitrel::kTileNeedsData);
    return;
  }
  // Expansion is entrusted only for a record the resource has adopted.
  if (AdoptCachedGridRecord(this, resource, *record)) Entrust(resource, record.Get());
}

bool BuildingGrid::IsDataExpired() {
  int64_t own = 0;
  int64_t global = 0;
  if (!GridDataVersionDiffers(this, &own, &global)) return false;
  // The answer is worked out afresh on each call, but the message is logged once per grid, since
  // an expired grid may be asked again and again.
  if (!expiry_logged_) {
    expiry_logged_ = true;
    AreaEffectLog(kBuildingLogDebug, kBuildingSceneLogTag, __func__, __LINE__,
                  "[this=%p]BuildingVersion Expired\xEF\xBC\x9A%" PRIu64 ", m_buildingVersion=%d, globalVersion=%d ",
                  static_cast<void*>(this), static_cast<uint64_t>(GetKey()), static_cast<int32_t>(own),
                  static_cast<int32_t>(global));
  }
  return true;
}

bool BuildingGrid::Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record) {
  return EntrustGridExpansion(this, GridFramework(), resource, record, static_cast<uint32_t>(kMapDataBuilding));
}

// --- the parser ---

BuildingChapterOptions BuildingChapterOptionsForTile(const GridRect& rect) {
  BuildingChapterOptions options;
  // The right edge is widened to 64 bits first, because the width of a rectangle spanning most of
  // the int32_t range would overflow.
  const double width = static_cast<double>(static_cast<int64_t>(rect.right) - rect.left);
  const double height = static_cast<double>(static_cast<int64_t>(rect.bottom) - rect.top);
  options.world_per_tile_unit = width / bmd::kTileExtent;
  // Tile units are scaled by the width, and this ratio corrects y: a rectangle 8192 wide and 4096
  // high gives 0.5. A zero or negative width gives 1 and avoids the division.
  options.y_unit_ratio = width > 0.0 ? height / width : 1.0;
  return options;
}

BuildingTileParser::BuildingTileParser(const BuildingTileParseOptions& options, bool allow_32bit_indexes)
    : options_(options), allow_32bit_(allow_32bit_indexes) {}

BuildingTileParser::~BuildingTileParser() = default;

bool BuildingTileParser::ReadModelChapter(const vitrel::StateMachine* states, uint64_t key, const GridRect& rect,
                                          const uint8_t* block, size_t size, BuildingVectorData* out) const {
  // Parse takes a 32-bit size, so a larger block is refused instead of being cut short by the cast
  // below.
  if (size > UINT32_MAX) return false;
  BuildingChapterContext context;
  context.grid_key = key;
  context.level = qtk::GridKeyLevel(key);
  qtk::geo::GeoBounds bounds{};
  GetGridKeyLonLatBounds(key, bounds);
  context.west = bounds.west;
  context.south = bounds.south;
  context.east = bounds.east;
  context.north = bounds.north;
  context.origin_x = rect.left;
  context.origin_y = rect.top;
  // Without a state machine these three settings keep the defaults of the context.
  if (states != nullptr) {
    context.keep_edge_bytes = states->GetBool(kBuildingBoolKeepEdgeBytes);
    context.group_by_sign = states->GetBool(kBuildingBoolGroupBySign);
    context.height_param = states->GetFloat(kBuildingFloatHeightParam);
  }
  const int32_t style_number = options_.style_id;
  // A style function set on the parser takes precedence. The default one captures the style number
  // by value, so it does not depend on this object.
  context.style =
      chapter_style_ ? chapter_style_ : [style_number](int32_t, uint32_t category, const BuildingFeatureAttrs* attrs) {
        return std::optional<BuildingChapterStyle>(ChapterStyleOfParseJob(style_number, category, attrs));
      };
  // The node reads the parser's shapes as each building is emitted.
  BuildingModelNode* node = nullptr;
  // Captures the pointer variable by reference, not its present null value. The parser needs this
  // callback when it is built, while the node needs the parser's shapes, so the node can only be
  // filled in afterwards.
  context.emit = [&node](const BuildingChapterBuilding& building) {
    if (node != nullptr) node->Build(building);
    return true;
  };
  // The context is moved from here and must not be used again.
  BuildingChapterParser parser(std::move(context));
  BuildingModelNode model_node(&parser.GetShapes(), out);
  // Has to be set before Parse: until then the callback accepts buildings but discards them.
  node = &model_node;
  // A format error ends the reading; the buildings read before it stay.
  parser.Parse(block, static_cast<uint32_t>(size));
  return true;
}

void* BuildingTileParser::DoParse(vitrel::ParserParameter* param) {
  auto* resource = param != nullptr ? dynamic_cast<BuildingGridResource*>(param->resource) : nullptr;
  // Null is returned only when there is no building resource to write to. The other exits return
  // the resource, and its tile and flags tell how the parse went.
  if (resource == nullptr) return nullptr;
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  // A missing or empty record makes an empty tile, not a failed one.
  if (record == nullptr || record->GetData() == nullptr || record->GetDataSize() <= 0) {
    resource->SetTile(nullptr);
    return resource;
  }
  // Set ahead of the steps that can fail, so a resource whose parse fails still carries the
  // version of the data it was given.
  resource->SetDataVersion(record->GetVersion());
  // The tile's rectangle in world units: tile-local units span it.
  const uint64_t key = resource->GetFullKey();
  GridRect rect{};
  // Without a rectangle there is no scale and no origin for the tile's coordinates, so this counts
  // as a failure.
  if (!GetGridKeyBounds(rect, key, UsesLonLatGrid(static_cast<uint32_t>(resource->GetDataType())))) {
    resource->SetParseFailed(true);
    return resource;
  }
  vitrel::Framework* framework = param->framework;
  // Both the user parameter and the state machine may be null here, and are passed on as such.
  const auto* user =
      framework != nullptr ? dynamic_cast<const CoreUserParameter*>(GetCullServices(framework)) : nullptr;
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  BuildingVectorData data;
  const uint8_t* models = nullptr;
  size_t models_size = 0;
  if (bmd::FindChapter(record->GetData(), static_cast<size_t>(record->GetDataSize()), bmd::kChapterBuildingModels,
                       &models, &models_size)) {
    // A tile with a building model chapter takes its buildings from it.
    if (!ReadModelChapter(states, key, rect, models, models_size, &data)) {
      resource->SetParseFailed(true);
      return resource;
    }
  } else {
    const BuildingChapterOptions chapter = BuildingChapterOptionsForTile(rect);
    // Any result but success discards what was read so far, whereas a format error in a model
    // chapter keeps the buildings before it.
    if (ReadBuildingChapter(record->GetData(), static_cast<size_t>(record->GetDataSize()), chapter, &data) !=
        bmd::kResultOk) {
      resource->SetParseFailed(true);
      return resource;
    }
  }
  auto tile = std::make_unique<BuildingLayerTile>();
  // The tile is filled as a local object and handed over only on success, so a half-expanded tile
  // never reaches the resource.
  if (!ExpandBuildingTile(user, states, resource->GetGuid(), rect.left, rect.top, data, options_, allow_32bit_,
                          tile.get())) {
    // A tile without buildings has nothing to draw.
    resource->SetTile(nullptr);
    return resource;
  }
  resource->SetTile(std::move(tile));
  return resource;
}

}  // namespace maco
