/*
 * Collects one indoor floor's shapes and labels and turns them into what is drawn. While data is
 * added, GetSubResource finds or makes the sub-resource of a style in the caller's array, and
 * AddIndoorPOIData adds at most one label per point of interest. Finish then closes the floor: it
 * completes the area items, marks sides and shops as final, builds the road meshes, packs the
 * shops into batches and derives the roofs from the floor areas. The steps share the member
 * arrays, whose entries may be null, so the loops test each entry before using it.
 */
#include "map_base/indoor/indoor_floor.h"

#include <string.h>

#include <algorithm>

#include "glyph/label_base/base_label_item.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/util/diagnostics_log.h"
#include "map_base/indoor/indoor_mesh_items.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/meshes/indoor_effects.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace maco {

namespace {

// The arguments are evaluated only when a logger exists, so they must have no side effects the
// caller relies on. The do/while form makes a call one statement, and function and line are those
// of the calling place.
#define INDOOR_LOG(...)                                                                                      \
  do {                                                                                                       \
    if (vitrel::EngineLogger* indoor_logger = vitrel::GetLogger()) {                                         \
      indoor_logger->Log(vitrel::kLogLevelInfo, 0, kDiagnosticsLogGroup, kDiagnosticsLogModule, kLogTagMaps, \
                         __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__);                                        \
    }                                                                                                        \
  } while (0)

// Drops the references while the array still has its full size, then empties it; an object held
// elsewhere lives on.
void ReleaseAll(IndoorSubResources* array) {
  for (auto& entry : *array) entry = nullptr;
  array->clear();
}

}  // namespace

IndoorFloor::IndoorFloor(int32_t tag) : tag_(tag) {
  floors_.reserve(kIndoorFloorArrayReserve);
  sides_.reserve(kIndoorFloorArrayReserve);
  shops_.reserve(kIndoorFloorArrayReserve);
  spare_.reserve(kIndoorFloorArrayReserve);
  roads_.reserve(kIndoorFloorArrayReserve);
}

IndoorFloor::~IndoorFloor() {
  ReleaseAll(&floors_);
  ReleaseAll(&roofs_);
  ReleaseAll(&sides_);
  ReleaseAll(&shops_);
  ReleaseAll(&spare_);
  ReleaseAll(&roads_);
  ReleaseAll(&shop_batches_);
  labels_.clear();
}

// Zeroing the whole field first clears a longer old name and ends a shorter new one, because the
// copy below brings no terminator. Null gives an empty name, and a name that is too long is cut by
// bytes.
void IndoorFloor::SetName(const char* name) {
  memset(name_, 0, sizeof(name_));
  if (name == nullptr) return;
  // A fixed field: a name of the field's full length has no terminator.
  memcpy(name_, name, strnlen(name, kIndoorFloorNameLength));
}

std::string IndoorFloor::Name() const { return std::string(name_, strnlen(name_, kIndoorFloorNameLength)); }

// Storey 1 stands at the extra height itself and storey 3 two storeys with their slabs above it.
// Storeys of 0 or below are not stacked: they get the extra height, but never less than the
// basement minimum.
float IndoorFloor::GetBaseHeight(float extra_height) const {
  if (storey_ >= 1) {
    return extra_height +
           static_cast<float>(storey_ - 1) * (kIndoorStoreyMetres * kIndoorHeightUnit + kIndoorStoreySlab);
  }
  return std::max(extra_height, kIndoorBasementMinBase);
}

// Counts whole storeys from zero: storey 3 gives three storey heights, while 0 and below give one,
// like storey 1.
float IndoorFloor::GetFloorTop() const {
  if (storey_ >= 1) return kIndoorStoreyMetres * static_cast<float>(storey_) * kIndoorHeightUnit;
  return kIndoorStoreyMetres * kIndoorHeightUnit;
}

// The result is borrowed: the array holds the reference. Null means no manager, no list of the
// wanted type, no record at this level or a failed creation, and the array is then unchanged.
IndoorSubResource* IndoorFloor::GetSubResource(StyleManager* style_manager, IndoorSubResources* array,
                                               const indoor_parser::Indoor_Style& style, int32_t style_level,
                                               const vitrel::Vector2i& tile_position,
                                               CZvCommonGridResource* grid_resource, int32_t style_type, int32_t kind) {
  if (style_manager == nullptr) {
    INDOOR_LOG("IndoorParking NoStyleManager");
    return nullptr;
  }
  int32_t index = -1;
  StyleRecordTable* list = FindIndoorStyleList(style_manager, style.Key(), kIndoorLookupSlot1, &index);
  if (list == nullptr || list->GetType() != style_type) {
    INDOOR_LOG("IndoorParking NoStyleRecord MainKey = %d SubKey = %d", static_cast<int>(style.mainKey),
               static_cast<int>(style.subKey));
    return nullptr;
  }
  StyleItem* record = list->GetRecord(style_level);
  if (record == nullptr) {
    INDOOR_LOG("IndoorParking NoStyle styleLevel = %d", static_cast<int>(style_level));
    return nullptr;
  }
  // Reuse goes by the record found, not by the style key, so two keys that lead to one record
  // share the entry and it keeps the first key. Tile, grid resource and kind are not compared; an
  // array should therefore hold one kind of one tile.
  for (const auto& sub_resource : *array) {
    if (sub_resource && sub_resource->Holder()->record.Get() == record) return sub_resource.Get();
  }
  vitrel::SmartPtr<IndoorSubResource> made = CreateIndoorSubResource(kind, tile_position.x, tile_position.y);
  if (!made) return nullptr;
  IndoorEffectHolder* holder = made->Holder();
  holder->list = list;
  holder->record = record;
  holder->level = style_level;
  holder->Init(style.mainKey, style.subKey, index);
  made->SetGridResource(grid_resource);
  array->push_back(made);
  return made.Get();
}

void IndoorFloor::AddIndoorPOIData(const IndoorPoiContext& context, const IndoorPoiData& poi) {
  if (context.style_manager == nullptr) return;
  StyleRecordTable* list = FindIndoorStyleList(context.style_manager, poi.style.Key(), kIndoorLookupSlot0);
  if (list == nullptr || list->GetType() != kIndoorStyleTypePoi) {
    INDOOR_LOG("indoor poi wrong style type [mainKey:%u,subKey:%u]", static_cast<unsigned>(poi.style.mainKey),
               static_cast<unsigned>(poi.style.subKey));
    return;
  }
  if (context.labels == nullptr) return;
  int32_t min_level = poi.min_level;
  int32_t max_level = poi.max_level;
  // One missing bound replaces both, so a range is never half given and half default.
  if (min_level <= 0 || max_level <= 0) {
    min_level = kIndoorPoiDefaultMinLevel;
    max_level = kIndoorPoiDefaultMaxLevel;
  }
  // Tries the most detailed level first and stops at the first label made. With levels 17 to 20
  // and records at 17 and 19, level 20 is skipped and 19 gives the label. A minimum above the
  // maximum gives none.
  for (int32_t level = max_level; level >= min_level; --level) {
    if (list->GetRecord(level) == nullptr) continue;
    IndoorPoiLabelRequest request;
    request.framework = context.framework;
    request.style_manager = context.style_manager;
    request.style_list = list;
    request.name = poi.name;
    request.poi_id = poi.poi_id;
    request.building_hash = poi.building_hash;
    request.storey = storey_;
    request.style_level = level;
    request.world_x = poi.world.x;
    request.world_y = poi.world.y;
    request.min_level = min_level;
    request.max_level = max_level;
    request.weight = poi.weight;
    request.base_height = poi.base_height;
    request.top_height = poi.top_height;
    vitrel::SmartPtr<veld::BaseLabelItem> label = context.labels->CreateIndoorPoiLabel(request);
    if (!label) continue;
    context.labels->SetMetricCode(label.Get(), kIndoorPoiMetricCode);
    labels_.push_back(label);
    return;
  }
}

// Looks in the same slot as GetSubResource, so both judge a key's type alike.
bool IndoorFloor::IsStyleType(int32_t style_type, StyleManager* style_manager, uint64_t style_key) {
  StyleRecordTable* list = FindIndoorStyleList(style_manager, style_key, kIndoorLookupSlot1);
  return list != nullptr && list->GetType() == style_type;
}

// Call once, after everything has been added: BuildRoofs appends to its array, so another call
// would add the roofs again.
void IndoorFloor::Finish(bool keep_shapes) {
  for (const auto& area : floors_) {
    if (area) FinishIndoorAreaItems(area.Get(), keep_shapes);
  }
  // Side and shop items were extruded as they were added; they are final.
  for (IndoorSubResources* array : {&sides_, &shops_}) {
    for (const auto& sub_resource : *array) {
      if (!sub_resource) continue;
      for (const auto& item : sub_resource->Items()) item->finished = true;
    }
  }
  for (const auto& road : roads_) {
    if (road) BuildIndoorRoadMeshes(road.Get());
  }
  // Must follow the marking of the shop items above, since without keep_shapes this empties the
  // shop entries.
  BatchShops(keep_shapes);
  BuildRoofs();
}

// Each shop with items takes one slot, however many items it has; empty ones take none. When the
// slots run out, the next such shop opens a new batch.
void IndoorFloor::BatchShops(bool keep_shapes) {
  if (shops_.empty()) return;
  vitrel::SmartPtr<IndoorShopBatchSubResource> batch;
  int32_t slot = 0;
  for (const auto& shop : shops_) {
    if (!shop || shop->Items().empty()) continue;
    if (slot > kIndoorShopSlots - 1) {
      shop_batches_.push_back(batch);
      batch = nullptr;
      slot = 0;
    }
    if (!batch) {
      uint64_t grid_key = 0;
      if (shop->GetGridResource() != nullptr) grid_key = shop->GetGridResource()->GetFullKey();
      // The batch takes tile and grid resource from its first shop, so the shops are expected to
      // belong to one tile.
      batch = CreateIndoorShopBatch(kIndoorKindShop, grid_key, shop->TileX(), shop->TileY());
      batch->SetGridResource(shop->GetGridResource());
    }
    IndoorEffectHolder* holder = batch->Holder();
    const int32_t member = static_cast<int32_t>(holder->members.size());
    // The batch keeps its own reference to the holder, so the style outlives the shop entry
    // dropped below.
    holder->members.push_back(vitrel::SmartPtr<IndoorEffectHolder>(shop->Holder()));
    holder->member_by_key[shop->Holder()->StyleKey()] = member;
    for (const auto& item : shop->Items()) batch->Batch()->AddShop(slot, *item);
    holder->member_by_slot[slot] = member;
    ++slot;
  }
  // The last batch, full or not, is stored here, as the loop stores one only when another shop
  // needs room.
  if (batch) shop_batches_.push_back(batch);
  if (!keep_shapes) {
    for (auto& shop : shops_) shop = nullptr;
  }
}

void IndoorFloor::BuildRoofs() {
  if (floors_.empty()) return;
  roofs_.reserve(floors_.size());
  for (const auto& area : floors_) {
    if (!area || area->Items().empty()) continue;
    vitrel::SmartPtr<IndoorSubResource> roof = CreateIndoorSubResource(kIndoorKindRoof, area->TileX(), area->TileY());
    const IndoorEffectHolder* source = area->Holder();
    // The roof takes over the area's style keys and index, without a new style lookup.
    roof->Holder()->Init(source->main_key, source->sub_key, source->index);
    roof->SetGridResource(area->GetGridResource());
    for (const auto& item : area->Items()) roof->AddItem(item.Get());
    roofs_.push_back(roof);
  }
}

}  // namespace maco
