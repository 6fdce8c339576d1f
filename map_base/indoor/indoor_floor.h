// One built floor of an indoor building: name, storey and number, its
// content in sub-resource arrays (floor areas, roofs, side walls, shops,
// roads and the shop batches), the style look-up that fills them, its POI
// labels and the steps that finish it after parsing.
//
// Built by the parser's task, then owned by its floor resource (logic
// thread); not reference-counted.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "qtk/codec/etc_helper.h"
#include "render/base/ref_counted.h"

class CZvCommonGridResource;

namespace veld {
class BaseLabelItem;
}  // namespace veld

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace indoor_parser {

// The style of an indoor feature; its style key is (mainKey << 32) | subKey.
struct Indoor_Style {
  uint16_t mainKey = 0;
  uint16_t subKey = 0;

  uint64_t Key() const { return (static_cast<uint64_t>(mainKey) << 32) | subKey; }
};

}  // namespace indoor_parser

namespace maco {

class RenderBatchSet;
class StyleManager;
class StyleRecordTable;

using IndoorSubResources = std::vector<vitrel::SmartPtr<IndoorSubResource>>;

// What the label component is asked for to make an indoor POI label.
struct IndoorPoiLabelRequest {
  vitrel::Framework* framework = nullptr;
  StyleManager* style_manager = nullptr;
  StyleRecordTable* style_list = nullptr;
  std::string name;
  uint64_t poi_id = 0;
  uint64_t building_hash = 0;
  int32_t storey = 0;
  int32_t style_level = 0;
  int32_t world_x = 0;
  int32_t world_y = 0;
  int32_t min_level = 0;
  int32_t max_level = 0;
  float weight = 0.0f;
  uint32_t flags = kIndoorPoiLabelFlags;
  float base_height = 0.0f;
  float top_height = 0.0f;
  uint8_t reserved_a = 0;
  uint16_t reserved_b[3] = {0, 0, 0};
  uint8_t reserved_c = 0;
  uint16_t reserved_d = 0;
  uint16_t trailer = kIndoorPoiLabelTrailer;
};

// The label component's side of indoor POI labels (labels/ implements it;
// the map core only asks).
class IndoorPoiLabelFactory {
 public:
  virtual ~IndoorPoiLabelFactory() = default;
  // A new label, or null when the component makes none for the request.
  virtual vitrel::SmartPtr<veld::BaseLabelItem> CreateIndoorPoiLabel(const IndoorPoiLabelRequest& request) = 0;
  virtual void SetMetricCode(veld::BaseLabelItem* label, const char* code) = 0;
};

// Where a floor's POIs find their style manager and label component.
struct IndoorPoiContext {
  vitrel::Framework* framework = nullptr;
  StyleManager* style_manager = nullptr;
  IndoorPoiLabelFactory* labels = nullptr;
};

// One POI of a floor as the parser hands it over.
struct IndoorPoiData {
  float weight = 0.0f;
  uint64_t poi_id = 0;
  vitrel::Vector2i world;
  std::string name;
  indoor_parser::Indoor_Style style;
  uint64_t building_hash = 0;
  int16_t min_level = 0;
  int16_t max_level = 0;
  float base_height = 0.0f;
  float top_height = 0.0f;
};

class IndoorFloor {
 public:
  explicit IndoorFloor(int32_t tag = 0);
  // Releases every sub-resource and label.
  ~IndoorFloor();
  IndoorFloor(const IndoorFloor&) = delete;
  IndoorFloor& operator=(const IndoorFloor&) = delete;

  // Keeps at most 8 characters.
  void SetName(const char* name);
  std::string Name() const;
  void SetStorey(int8_t storey) { storey_ = storey; }
  int8_t Storey() const { return storey_; }
  // The data's floor number, cut to 8 bits.
  void SetNumber(int32_t number) { number_ = static_cast<int8_t>(number); }
  int8_t Number() const { return number_; }
  int32_t Tag() const { return tag_; }

  // e + (s - 1)(5H + 3) above ground; e, at least 10, below.
  float GetBaseHeight(float extra_height) const;
  // 5 s H above ground; 5 H below.
  float GetFloorTop() const;

  // The sub-resource of `array` that already uses the style's record at
  // `style_level`, else a new one of `kind` at the tile position. Null,
  // with a log line, without a style manager, record list or level record,
  // or for a kind outside 1 to 5.
  IndoorSubResource* GetSubResource(StyleManager* style_manager, IndoorSubResources* array,
                                    const indoor_parser::Indoor_Style& style, int32_t style_level,
                                    const vitrel::Vector2i& tile_position, CZvCommonGridResource* grid_resource,
                                    int32_t style_type, int32_t kind);
  // Asks the label component for the POI's label from its highest level
  // down; the first label made is kept.
  void AddIndoorPOIData(const IndoorPoiContext& context, const IndoorPoiData& poi);
  // Whether the style manager's record list of the key has `style_type`.
  static bool IsStyleType(int32_t style_type, StyleManager* style_manager, uint64_t style_key);

  // The finishing sequence of a parsed floor: area meshes, side and shop
  // meshes, road meshes, shop batching, roofs. `keep_shapes` is boolean
  // engine state 98.
  void Finish(bool keep_shapes);
  // Merges the shops into batches of at most 32; unless `keep_shapes` the
  // shop sub-resources are released (their entries stay, empty).
  void BatchShops(bool keep_shapes);
  // A roof (kind 5) per floor area with items, sharing the area's items.
  void BuildRoofs();

  IndoorSubResources& Floors() { return floors_; }
  IndoorSubResources& Roofs() { return roofs_; }
  IndoorSubResources& Sides() { return sides_; }
  IndoorSubResources& Shops() { return shops_; }
  IndoorSubResources& Spare() { return spare_; }
  IndoorSubResources& Roads() { return roads_; }
  IndoorSubResources& ShopBatches() { return shop_batches_; }
  std::vector<vitrel::SmartPtr<veld::BaseLabelItem>>& Labels() { return labels_; }
  RenderBatchSet* BatchSet() const { return batch_set_; }
  void SetBatchSet(RenderBatchSet* batch_set) { batch_set_ = batch_set; }

 private:
  int32_t tag_;
  char name_[kIndoorFloorNameLength] = {0};
  int8_t storey_ = 0;
  int8_t number_ = 0;
  IndoorSubResources floors_;
  IndoorSubResources roofs_;
  IndoorSubResources sides_;
  IndoorSubResources shops_;
  IndoorSubResources spare_;
  IndoorSubResources roads_;
  IndoorSubResources shop_batches_;
  std::vector<vitrel::SmartPtr<veld::BaseLabelItem>> labels_;
  RenderBatchSet* batch_set_ = nullptr;  // not owned
};

}  // namespace maco
