/*
 * Turns indoor building and floor tiles into laid-out items and GPU buffers, and keeps the groups
 * that hold the tiles. The source updates its spatial index before the base source, and thins its
 * groups to what the cull result holds. A floor grid's update calls PrepareUpload once its
 * resource is expanded: that merges items into draw batches and writes the remaining geometry into
 * two memory blocks, which Create later uploads. The merge has to come before the blocks are
 * counted and written, because a sub-resource with a draw batch is left out of them.
 */
#include "map_base/indoor/senior/senior_indoor_source.h"

#include <stdio.h>
#include <string.h>

#include <array>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/grid/tile_source_defaults.h"
#include "map_base/core/index/index_tree.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/style/style_rule_manager.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/indoor/meshes/indoor_floor_mesh.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"
#include "render/system/gpu_buffer.h"

namespace maco {

namespace {

constexpr char kIndoorSourceTag[] = "indoor";

// State word of a laid-out item or building.
constexpr int32_t kIndoorLaidOutState = 9;

// Integer division drops the remainder after the rounding less one is added: with a rounding of n,
// n + 1 bytes become 2n, n bytes stay n and 0 stays 0.
uint32_t RoundUp(uint32_t bytes) {
  return (bytes + kIndoorBlockRounding - 1) / kIndoorBlockRounding * kIndoorBlockRounding;
}

// The arrays a floor writes, in their order: region, side, batched shop,
// spare, road.
IndoorSubResources* const* WriteOrder(IndoorFloor* floor, IndoorSubResources* out[5]) {
  // Counting and writing both walk this list, so the space reserved matches what is written. Roofs
  // are not in it and never enter the blocks.
  out[0] = &floor->Floors();
  out[1] = &floor->Sides();
  out[2] = &floor->ShopBatches();
  out[3] = &floor->Spare();
  out[4] = &floor->Roads();
  return out;
}
// Has to equal the number of entries WriteOrder fills, since the loops over its result run to this
// count.
constexpr int32_t kIndoorWrittenArrays = 5;

// The arrays whose sub-resources draw through draw batches: floor areas,
// roads, side walls, roofs (shops draw through their shop batches).
std::array<const IndoorSubResources*, 4> IndoorDrawnArrays(IndoorFloor* floor) {
  // The pointers lead into the floor itself, so the result is good only while the floor lives.
  return {&floor->Floors(), &floor->Roads(), &floor->Sides(), &floor->Roofs()};
}
constexpr uint8_t kIndoorMaxVisibleEntries = 255;

// Whether the floor resource's blocks carry a sub-resource's geometry: shop
// batches upload their own, and a sub-resource merged into its holder's
// draw batch is drawn (and uploaded) through that batch alone.
bool IndoorInBlocks(const IndoorSubResource& sub_resource) {
  // The answer for a sub-resource changes once its holder gets a draw batch. CountSizes and
  // WriteData must therefore both run after BuildDrawBatches, or the blocks are sized for other
  // geometry than they receive.
  if (sub_resource.IsBatch()) return false;
  const IndoorEffectHolder* holder = sub_resource.Holder();
  return holder == nullptr || !holder->draw_batch;
}

}  // namespace

// --- floor grid ---------------------------------------------------------------------------

SeniorIndoorFloorGrid::SeniorIndoorFloorGrid(TileSource* source) : CZvCommonGrid(source) {}

SeniorIndoorFloorGrid::~SeniorIndoorFloorGrid() = default;

void SeniorIndoorFloorGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* floor = dynamic_cast<SeniorIndoorFloorResource*>(resource);
  if (floor != nullptr && floor->GetState() == vitrel::kTileExpanded) {
    vitrel::Framework* framework = GridFramework();
    // Without a framework the render system is null and PrepareUpload returns without using up its
    // single attempt, so a later update can still prepare the floor.
    floor->PrepareUpload(framework != nullptr ? framework->GetRenderSystem() : nullptr);
  }
  CZvCommonGrid::UpdateImp(param, resource);
}

bool SeniorIndoorFloorGrid::AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource,
                                       bool replacement) {
  (void)replacement;
  // A record is taken only for the resource the grid holds now; one meant for a resource that has
  // since been exchanged is refused.
  return record != nullptr && resource != nullptr && resource == GetCurrentResource();
}

vitrel::SmartPtr<CZvCommonGridResource> SeniorIndoorFloorGrid::CreateGridResource() {
  auto resource = vitrel::MakeSmart<SeniorIndoorFloorResource>();
  resource->BindGrid(this);
  return resource;
}

// --- grid resource ------------------------------------------------------------------------

SeniorIndoorGridResource::SeniorIndoorGridResource() { buildings_.max_load_factor(1.0f); }

SeniorIndoorGridResource::~SeniorIndoorGridResource() = default;

// Items and their building are marked with the same state word. A building without main POIs is
// marked too, so it does not stay behind in an earlier state.
void SeniorIndoorGridResource::Layout(void* parameter) {
  for (auto& entry : buildings_) {
    IndoorOverallBuilding* building = entry.second.Get();
    if (building == nullptr) continue;
    for (IndoorMainPoiEntry& poi : building->main_pois) {
      if (!poi.item) continue;
      poi.item->Layout(parameter);
      poi.item->state = kIndoorLaidOutState;
    }
    building->SetStatus(static_cast<uint16_t>(kIndoorLaidOutState));
  }
}

void SeniorIndoorGridResource::UpdateStyle(StyleParameter* parameter) {
  if (parameter == nullptr) return;
  for (auto& entry : buildings_) {
    IndoorOverallBuilding* building = entry.second.Get();
    if (building == nullptr) continue;
    for (IndoorMainPoiEntry& poi : building->main_pois) {
      if (!poi.item) continue;
      // With the changed mark clear, an item last styled at level 5 is skipped while the
      // parameter's level is still 5, and styled again when it becomes 6.
      if (!parameter->changed && poi.last_level == parameter->level) continue;
      poi.last_level = parameter->level;
      parameter->changed = true;
      // The item gets a copy whose level is the zoom cut to a whole number, 17.8 giving 17. The
      // caller's own level must stay as it is, because the next items are compared with it.
      StyleParameter applied = *parameter;
      applied.level = static_cast<int32_t>(parameter->zoom);
      poi.item->ApplyStyle(&applied);
    }
  }
}

// --- floor resource -----------------------------------------------------------------------

SeniorIndoorFloorResource::SeniorIndoorFloorResource() = default;

SeniorIndoorFloorResource::~SeniorIndoorFloorResource() {
  // The meshes hold geometry over their buffer set: they go first.
  floor_meshes_.clear();
  floor_mesh_buffers_.reset();
}

// Hashes building id, floor number and second value, the numbers in hexadecimal: building "B7",
// floor 2 and second value 10 give the text "B7-2-a". The result is cached, so the building info
// and both numbers must be set before the first call; later changes do not alter the id.
uint32_t SeniorIndoorFloorResource::GridId() {
  if (grid_id_ != 0) return grid_id_;
  const std::string building = info_ ? info_->building_id : std::string();
  char text[kIndoorGridIdTextSize];
  snprintf(text, sizeof(text), "%s-%x-%x", building.c_str(), static_cast<unsigned>(floor_number),
           static_cast<unsigned>(second_value));
  // The 32-bit C-string hash (seed 5381, h ^ c ^ (h << 5)) that the map
  // core's style names use too; the floor grid's own 64-bit id is another
  // key (IndoorFloorGridId).
  grid_id_ = StyleNameHash(text);
  // 0 means "not computed": a text that hashes to 0 takes 1.
  if (grid_id_ == 0) grid_id_ = 1;
  return grid_id_;
}

// Adds to the two counters without resetting them, so the caller starts them at 0. With
// `with_batches` false it counts just the sub-resources whose geometry goes into the blocks.
void SeniorIndoorFloorResource::CountSizes(uint32_t* vertex_bytes, uint32_t* index_bytes, bool with_batches) const {
  for (const auto& floor : floors_) {
    IndoorSubResources* arrays[kIndoorWrittenArrays];
    WriteOrder(floor.get(), arrays);
    for (IndoorSubResources* array : arrays) {
      for (const auto& sub_resource : *array) {
        if (sub_resource && (with_batches || IndoorInBlocks(*sub_resource))) {
          sub_resource->ReportSizes(vertex_bytes, index_bytes);
        }
      }
    }
  }
}

void SeniorIndoorFloorResource::CountGpuSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  // The block sizes are known from PrepareBatchSet on, but take up GPU memory only after the
  // upload, hence the flag.
  if (blocks_uploaded_) {
    *vertex_bytes += vertex_bytes_;
    *index_bytes += index_bytes_;
  }
  for (const auto& floor : floors_) {
    if (!floor) continue;
    for (const auto& sub_resource : floor->ShopBatches()) {
      auto* batch = dynamic_cast<IndoorShopBatchSubResource*>(sub_resource.Get());
      IndoorShopBatch* shops = batch != nullptr ? batch->BatchIfMade() : nullptr;
      if (shops != nullptr && shops->IsUploaded()) shops->ReportSizes(vertex_bytes, index_bytes);
    }
    for (const IndoorSubResources* array : IndoorDrawnArrays(floor.get())) {
      for (const auto& sub_resource : *array) {
        IndoorEffectHolder* holder = sub_resource ? sub_resource->Holder() : nullptr;
        if (holder != nullptr && holder->draw_batch && holder->draw_batch->IsUploaded()) {
          holder->draw_batch->ReportSizes(vertex_bytes, index_bytes);
        }
      }
    }
  }
}

// Works in two passes over the same arrays: the first adds up the sizes, the second writes into
// blocks allocated to fit. False means a sub-resource could not be written and the blocks are
// incomplete; the caller has to drop them.
bool SeniorIndoorFloorResource::PrepareBatchSet(IndoorUploadBudget* budget, vitrel::RenderSystem* render_system) {
  // The blocks carry what the sub-resources write; shop batches and draw
  // batches upload their own geometry.
  uint32_t v = 0;
  uint32_t i = 0;
  CountSizes(&v, &i, false);
  recorded_total_ = static_cast<int64_t>(v) + i;
  // A floor with no vertices for the blocks is a success without a batch set. Create then passes
  // over the block upload and goes on to the batches.
  if (v == 0) return true;
  batch_set_ = std::make_unique<RenderBatchSet>(render_system, kIndoorBatchSetId);
  // The blocks start as zeros, so the padding between the counted and the rounded size has a
  // defined content. Without indexes the index block stays empty and Upload builds no index
  // buffer.
  vertex_block_.assign(RoundUp(v), 0);
  index_block_.assign(i > 0 ? RoundUp(i) : 0, 0);
  vertex_bytes_ = static_cast<uint32_t>(vertex_block_.size());
  index_bytes_ = static_cast<uint32_t>(index_block_.size());
  if (budget != nullptr) {
    budget->remaining -= recorded_total_;
    budget->batch_set = batch_set_.get();
    budget->vertex_block = &vertex_block_;
  }
  // The rounded total is what the upload gives back.
  recorded_total_ = static_cast<int64_t>(vertex_bytes_) + index_bytes_;
  IndoorBlockWriter writer;
  writer.vertices = &vertex_block_;
  writer.indexes = &index_block_;
  for (const auto& floor : floors_) {
    floor->SetBatchSet(batch_set_.get());
    IndoorSubResources* arrays[kIndoorWrittenArrays];
    WriteOrder(floor.get(), arrays);
    for (IndoorSubResources* array : arrays) {
      for (const auto& sub_resource : *array) {
        if (sub_resource && IndoorInBlocks(*sub_resource) && !sub_resource->WriteData(&writer)) return false;
      }
    }
  }
  return true;
}

// Needs the batch set and the filled blocks from PrepareBatchSet. On failure the blocks are kept,
// so the data is still there for another call.
bool SeniorIndoorFloorResource::Upload(IndoorUploadBudget* budget) {
  if (!batch_set_) return false;
  bool ok = true;
  if (vertex_bytes_ != 0) {
    vitrel::VertexBufferDesc desc;
    desc.size = vertex_bytes_;
    ok = batch_set_->BuildVertexBuffers(desc, true) &&
         batch_set_->AppendVertices(0, vertex_block_.data(), vertex_bytes_, true);
  }
  if (ok && index_bytes_ != 0) {
    vitrel::IndexBufferDesc desc;
    desc.size = index_bytes_;
    // Indexes are 16 bits wide, so one can name vertices 0 to 65535.
    desc.index_size = sizeof(uint16_t);
    ok = batch_set_->BuildIndexBuffers(desc, true) &&
         batch_set_->AppendIndexData(0, index_block_.data(), index_bytes_, true);
  }
  if (!ok) return false;
  if (budget != nullptr) {
    budget->remaining -= recorded_total_;
    budget->batch_set = batch_set_.get();
    budget->vertex_block = nullptr;
  }
  // Swapping with an empty vector releases the memory, which clear() would keep reserved. The byte
  // counts stay in their own fields because CountGpuSizes still needs them.
  std::vector<uint8_t>().swap(vertex_block_);
  std::vector<uint8_t>().swap(index_block_);
  return true;
}

// A batch that fails does not stop the loop: the others are still tried, and the result is false
// if one or more failed.
bool SeniorIndoorFloorResource::UploadShopBatches(vitrel::RenderSystem* render_system) {
  if (render_system == nullptr) return false;
  bool ok = true;
  for (const auto& floor : floors_) {
    if (!floor) continue;
    for (const auto& sub_resource : floor->ShopBatches()) {
      auto* batch = dynamic_cast<IndoorShopBatchSubResource*>(sub_resource.Get());
      IndoorShopBatch* shops = batch != nullptr ? batch->BatchIfMade() : nullptr;
      if (shops != nullptr && !shops->Upload(render_system)) ok = false;
    }
    for (const IndoorSubResources* array : IndoorDrawnArrays(floor.get())) {
      for (const auto& sub_resource : *array) {
        IndoorEffectHolder* holder = sub_resource ? sub_resource->Holder() : nullptr;
        if (holder != nullptr && holder->draw_batch && !holder->draw_batch->Upload(render_system)) ok = false;
      }
    }
  }
  return ok;
}

void SeniorIndoorFloorResource::BuildDrawBatches() {
  for (const auto& floor : floors_) {
    if (!floor) continue;
    for (const IndoorSubResources* array : IndoorDrawnArrays(floor.get())) {
      for (const auto& sub_resource : *array) {
        IndoorEffectHolder* holder = sub_resource ? sub_resource->Holder() : nullptr;
        // A holder that already has a batch keeps it, and one whose sub-resource has no items gets
        // none, so that sub-resource stays with the blocks.
        if (holder == nullptr || holder->draw_batch || sub_resource->Items().empty()) continue;
        holder->draw_batch = std::make_unique<IndoorShopBatch>();
        for (const auto& item : sub_resource->Items()) {
          if (item) holder->draw_batch->AddShop(kIndoorDrawBatchSlot, *item);
        }
      }
    }
  }
}

void SeniorIndoorFloorResource::PrepareUpload(vitrel::RenderSystem* render_system) {
  if (upload_prepared_ || render_system == nullptr) return;
  // Set before the work, so a floor whose blocks could not be written is not tried again on the
  // next update.
  upload_prepared_ = true;
  // Has to run first: PrepareBatchSet leaves out the sub-resources that have a draw batch by then.
  BuildDrawBatches();
  if (!PrepareBatchSet(nullptr, render_system)) {
    VITREL_LOGE(kIndoorSourceTag, "[this=%p]indoor floor blocks not written, floor %d", static_cast<void*>(this),
                floor_number);
    // Without a batch set Create skips the blocks, while the shop and draw batches of the floor
    // can still be uploaded.
    batch_set_.reset();
    std::vector<uint8_t>().swap(vertex_block_);
    std::vector<uint8_t>().swap(index_block_);
  }
}

// Uploads the blocks, then the batches, and reports the bytes only when both succeeded; a false
// result leaves `gpu_delta` untouched.
bool SeniorIndoorFloorResource::Create(vitrel::MemoryUsageParameter* parameter) {
  vitrel::RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system == nullptr) return false;
  if (batch_set_ && !blocks_uploaded_) {
    if (!Upload(nullptr)) return false;
    // Remembered apart from the batches: if a batch fails below, the next call does not upload the
    // blocks again, whose memory copies are gone by then.
    blocks_uploaded_ = true;
  }
  if (!UploadShopBatches(render_system)) return false;
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  CountGpuSizes(&vertex_bytes, &index_bytes);
  parameter->gpu_delta += static_cast<int32_t>(vertex_bytes + index_bytes);
  return true;
}

// --- source --------------------------------------------------------------------------------

SeniorIndoorSource::CullResult::~CullResult() = default;

// Gives the building resource of group entry `i` if it is ready. Otherwise, also for a grid of
// another kind, it returns null, leaves `*grid` as it was and clears `all_groups_ready`. The flag
// is never raised here, so a pass over the groups has to start with it true. Both pointers are
// borrowed from the group.
SeniorIndoorGridResource* SeniorIndoorSource::CullResult::ReadyResource(size_t i, CZvCommonGrid** grid) {
  vitrel::SmartPtr<GridBase> base = groups->GetAt(i);
  auto* common = dynamic_cast<CZvCommonGrid*>(base.Get());
  auto* resource = common == nullptr ? nullptr : dynamic_cast<SeniorIndoorGridResource*>(common->GetCurrentResource());
  if (resource == nullptr || !IsIndoorStateReady(resource->GetState())) {
    all_groups_ready = false;
    return nullptr;
  }
  if (grid != nullptr) *grid = common;
  return resource;
}

SeniorIndoorSource::SeniorIndoorSource(int32_t scene_type, int32_t main_data_type, int32_t second_data_type)
    : scene_type_(scene_type),
      main_data_type_(main_data_type),
      second_data_type_(second_data_type),
      cull_result_(vitrel::MakeSmart<CullResult>()),
      spatial_index_(std::make_unique<IndexTree>()) {
  SetDataType(main_data_type);
  // The factory captures this source, so the index must not outlive it.
  spatial_index_->SetFactory([this](uint64_t key, const vitrel::AABBox3d& /*box*/) { return MakeIndexTile(key); });
}

vitrel::SmartPtr<IndexResource> SeniorIndoorSource::MakeIndexTile(uint64_t key) {
  // Every index tile spans the world: its entries may lie anywhere.
  auto tile = vitrel::MakeSmart<IndexResource>(
      vitrel::Vector3d(0.0, 0.0, -kWorldHeightScale * kWorldRootHeightFactor),
      vitrel::Vector3d(kWorldExtent, kWorldExtent, kWorldHeightScale * kWorldRootHeightFactor));
  tile->SetOwnerSource(this);
  tile->SetDataType(second_data_type_);
  tile->SetGridKey(key);
  return tile;
}

SeniorIndoorSource::~SeniorIndoorSource() {
  // The index goes first: its tiles name this source as their owner and its factory calls back
  // into it.
  spatial_index_.reset();
  main_group_ = nullptr;
  preload_group_ = nullptr;
  cull_result_ = nullptr;
}

bool SeniorIndoorSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  SetGridTable(MakeGridTable());
  main_group_ = vitrel::MakeSmart<TileGroup>(true);
  // Only the car park scene has a preload group; for other scenes the pointer stays null, and code
  // that uses it must allow for that.
  if (scene_type_ == kIndoorParkingSceneType) preload_group_ = vitrel::MakeSmart<TileGroup>(true);
  // A root that is already there is kept, so a repeated call does not throw away the index,
  // although the groups are made anew.
  if (spatial_index_->GetRoot() == nullptr) spatial_index_->SetRoot(MakeIndexTile(kWorldRootKey).Get());
  return true;
}

// Without a style manager, or without a query to ask for one, nothing is updated: the visible
// grids are emptied, the style-lost callback runs on every such call and the result is false.
bool SeniorIndoorSource::Update(vitrel::VisitorParameter* param) {
  StyleManager* style_manager = style_manager_query_ ? style_manager_query_() : nullptr;
  if (style_manager == nullptr) {
    if (GetVisibleGrids()->Count() != 0) GetVisibleGrids()->Clear();
    if (style_lost_) style_lost_();
    return false;
  }
  // Both data types are refreshed before the index and the base source update, so that these
  // already work with the refreshed versions.
  RefreshBatchDataVersion(this, main_data_type_);
  RefreshBatchDataVersion(this, second_data_type_);
  spatial_index_->Update(param);
  return TileSource::Update(param);
}

// Drops from the main and preload groups the grids that the cull result does not hold; it adds
// none. Grids match by data type and key, not by pointer, so the same key under another data type
// does not count as found. Grids that are not CZvCommonGrid go as well.
bool SeniorIndoorSource::RefreshGroups() {
  TileGroup* wanted = cull_result_->groups.Get();
  auto unwanted = [wanted](GridBase* grid) {
    auto* common = dynamic_cast<CZvCommonGrid*>(grid);
    if (common == nullptr) return true;
    bool found = false;
    wanted->WithLock([&](TileGroup::Grids& grids) {
      for (const auto& candidate : grids) {
        auto* other = dynamic_cast<CZvCommonGrid*>(candidate.Get());
        if (other != nullptr && other->GetDataType() == common->GetDataType() && other->GetKey() == common->GetKey()) {
          found = true;
          // Leaves just the locked scan; the outer lambda then returns the answer.
          return;
        }
      }
    });
    return !found;
  };
  for (TileGroup* group : {main_group_.Get(), preload_group_.Get()}) {
    if (group != nullptr) group->RemoveIf(unwanted);
  }
  return true;
}

// Null for the preload type in scenes other than the car park one; all other data types share the
// main group.
TileGroup* SeniorIndoorSource::TileGroupFor(int32_t data_type) const {
  if (data_type == kIndoorParkingPreloadType) return preload_group_.Get();
  return main_group_.Get();
}

// Leaves the main and preload groups alone. With the cull result empty, the next RefreshGroups
// empties them, unless a cull has filled it again before.
void SeniorIndoorSource::Clear() {
  GetVisibleGrids()->Clear();
  cull_result_->groups->Clear();
  cull_result_->visible_buildings.clear();
}

// Byte 0 holds the number of entries. An entry is the id length, the id, the floor as two bytes
// with the low one first, and the resource state. Id "B12" on floor -2 gives 3, the three
// characters, 0xFE, 0xFF and the state, 7 bytes in all. False means there was no buffer to write
// to; no visible grids still gives true with a count of 0.
bool SeniorIndoorSource::WriteVisibleBuildings(uint8_t* buffer, size_t length) const {
  if (buffer == nullptr || length == 0) return false;
  size_t position = 1;
  uint8_t written = 0;
  TileGroup* grids = GetVisibleGrids();
  // The count is one byte: at most 255 entries.
  for (size_t g = 0; g < grids->Count() && written < kIndoorMaxVisibleEntries; ++g) {
    vitrel::SmartPtr<GridBase> grid = grids->GetAt(g);
    vitrel::SmartPtr<vitrel::GraphicsResource> resource = grid ? grid->GetResource() : nullptr;
    // A grid without a resource has no state to report and is not counted.
    if (!resource) continue;
    const auto* floor_grid = dynamic_cast<const SeniorIndoorFloorGrid*>(grid.Get());
    const std::string empty;
    const std::string& id = floor_grid != nullptr ? floor_grid->building_id : empty;
    const int16_t floor = floor_grid != nullptr ? floor_grid->floor_index : kIndoorNoFloor;
    // Reduced to one byte before use, so the length byte and the number of characters copied
    // always agree.
    const size_t n = static_cast<uint8_t>(id.size());
    // An entry too long for the space left is passed over rather than cut short; a later one with
    // a shorter id may still fit.
    if (position + 1 + n + kIndoorVisibleEntryTail >= length) continue;
    buffer[position++] = static_cast<uint8_t>(n);
    memcpy(buffer + position, id.data(), n);
    position += n;
    const uint16_t floor_bits = static_cast<uint16_t>(floor);
    buffer[position++] = static_cast<uint8_t>(floor_bits & 0xFF);
    buffer[position++] = static_cast<uint8_t>(floor_bits >> 8);
    buffer[position++] = static_cast<uint8_t>(resource->GetState());
    ++written;
  }
  // Written last, as grids may have been skipped on the way.
  buffer[0] = written;
  return true;
}

// Compares the key alone, not the data type, and the first match wins. A null group gives null, so
// the result of TileGroupFor can be passed straight in. The grid returned is borrowed: it is good
// only while the group or another owner holds it.
CZvCommonGrid* FindGroupGrid(TileGroup* group, uint64_t key) {
  if (group == nullptr) return nullptr;
  const size_t count = group->Count();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<GridBase> grid = group->GetAt(i);
    auto* common = dynamic_cast<CZvCommonGrid*>(grid.Get());
    if (common != nullptr && common->GetKey() == key) return common;
  }
  return nullptr;
}

// Only the first floor grid of the right type is asked. If its current resource is absent or of
// another kind the result is null, even when later floors have one.
SeniorIndoorFloorResource* FirstFloorResource(const IndoorOverallBuilding& building) {
  SeniorIndoorFloorGrid* first = nullptr;
  for (const IndoorFloorGridEntry& entry : building.floor_grids) {
    first = dynamic_cast<SeniorIndoorFloorGrid*>(entry.grid.Get());
    if (first != nullptr) break;
  }
  return first == nullptr ? nullptr : dynamic_cast<SeniorIndoorFloorResource*>(first->GetCurrentResource());
}

}  // namespace maco
