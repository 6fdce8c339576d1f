// The content of an indoor floor, one sub-resource per kind and style:
// floor areas (1), roads (2), shops (3), shop side walls (4) and roofs (5),
// and the batched shops that merge up to 32 shop sub-resources. Each
// sub-resource holds its mesh items and an effect holder with the style in
// use; the effect of its kind (indoor_effects.h) styles it.
//
// Logic thread: sub-resources are built by the parser's task and handed to
// the logic thread with their floor; nothing here locks.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_record.h"
#include "map_base/indoor/indoor_mesh_item.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

class CZvCommonGridResource;

namespace maco {

class EffectParamBufferBase;
class EffectRenderer;
class IndoorShopBatch;
class IndoorShopBatchMaterial;
class MaterialData;

// The style of a sub-resource and how its effect draws it. The batched
// holder also keeps its member shop holders.
class IndoorEffectHolder : public vitrel::RefCounted {
 public:
  explicit IndoorEffectHolder(int32_t kind);
  ~IndoorEffectHolder() override;

  // The style look-up key and the style manager's row of it.
  void Init(uint16_t main_key, uint16_t sub_key, int32_t index);
  uint64_t StyleKey() const { return (static_cast<uint64_t>(main_key) << 32) | sub_key; }
  // Drops the style (list, record) and the render queue.
  void ResetStyle();
  void ClearQueues() { queue.clear(); }
  bool HasQueue() const { return queue_built; }

  int32_t kind;
  uint16_t main_key = 0;
  uint16_t sub_key = 0;
  int32_t index = -1;
  vitrel::SmartPtr<StyleRecordTable> list;
  vitrel::SmartPtr<StyleItem> record;
  int32_t level = -1;
  // The effect's material or renderer (made on first render) and the ids
  // the style step gave.
  vitrel::SmartPtr<vitrel::RefCounted> material;
  int32_t technique_id = kIndoorTechniqueParts;
  int32_t renderer_id = 0;
  int32_t pick_id = 0;
  // The items the render step queued for the material, and whether the
  // queue was built since the last clear.
  std::vector<IndoorMeshItem*> queue;
  bool queue_built = false;
  // Area holder.
  int32_t area_low = kIndoorAreaLow;
  int32_t area_high = kIndoorAreaHigh;
  // Part holder (shops and sides).
  bool mode_flag = true;
  bool moded_lookup = false;
  // Road holder: the line value the renderer draws with.
  float line_value = 0.0f;
  // Batch holder: members by style key, the member holders, and the
  // member of each colour slot.
  std::unordered_map<uint64_t, int32_t> member_by_key;
  std::vector<vitrel::SmartPtr<IndoorEffectHolder>> members;
  std::unordered_map<int32_t, int32_t> member_by_slot;
  // Batch holder: the material's version (one more on every material
  // update), the renderers the layout made from the material of
  // `renderer_version`, the framework's material they draw with and the
  // parameter buffer that places them each frame.
  uint32_t material_version = 0;
  uint32_t renderer_version = 0;
  std::vector<vitrel::SmartPtr<EffectRenderer>> renderers;
  vitrel::SmartPtr<MaterialData> material_data;
  vitrel::SmartPtr<EffectParamBufferBase> param_buffer;
  // Further places of the batch in one layout pass (a building laid out
  // both as a candidate and as the active or previous building draws its
  // side walls twice, at two heights): each with its own renderers and
  // parameter buffer, made again whenever `renderers` are
  // (`renderer_builds` counts those makings). `placements_used` counts the
  // places taken in the current pass.
  struct Placement {
    std::vector<vitrel::SmartPtr<EffectRenderer>> renderers;
    vitrel::SmartPtr<EffectParamBufferBase> param_buffer;
    uint32_t renderer_builds = 0;
  };
  std::vector<Placement> extra_placements;
  uint32_t renderer_builds = 0;
  size_t placements_used = 0;
  // Floor area, road, side wall and roof holders: their items merged into
  // one batch of a single colour slot (made by the floor resource before
  // its upload and uploaded with the shop batches), the material of the
  // style record's colours and the record it was made from (a new record
  // moves the material version).
  std::unique_ptr<IndoorShopBatch> draw_batch;
  vitrel::SmartPtr<IndoorShopBatchMaterial> draw_material;
  const StyleItem* draw_record = nullptr;
};

// Where a sub-resource writes its data in the floor resource's blocks.
struct IndoorBlockWriter {
  std::vector<uint8_t>* vertices = nullptr;
  std::vector<uint8_t>* indexes = nullptr;
  size_t vertex_offset = 0;
  size_t index_offset = 0;
};

class IndoorSubResource : public vitrel::RefCounted {
 public:
  IndoorSubResource(int32_t kind, int32_t tile_x, int32_t tile_y);
  ~IndoorSubResource() override;

  // Adds the vertex and index bytes of the items to the totals.
  virtual void ReportSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const;
  // Writes the items' vertices and indexes at the writer's offsets and
  // moves them on. False when a block is too small.
  virtual bool WriteData(IndoorBlockWriter* writer) const;
  virtual bool IsBatch() const { return false; }

  int32_t Kind() const { return kind_; }
  int32_t TileX() const { return tile_x_; }
  int32_t TileY() const { return tile_y_; }
  IndoorEffectHolder* Holder() const { return holder_.Get(); }
  std::vector<vitrel::SmartPtr<IndoorMeshItem>>& Items() { return items_; }
  const std::vector<vitrel::SmartPtr<IndoorMeshItem>>& Items() const { return items_; }
  void AddItem(IndoorMeshItem* item);
  CZvCommonGridResource* GetGridResource() const { return grid_resource_; }
  void SetGridResource(CZvCommonGridResource* resource) { grid_resource_ = resource; }
  int32_t Value() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }
  // The second road value of the tile (roads only).
  int32_t SecondValue() const { return second_value_; }
  void SetSecondValue(int32_t value) { second_value_ = value; }
  // The running vertex offset of extruded parts (the parser's base).
  uint32_t RunningOffset() const { return running_offset_; }
  void AddRunningOffset(uint32_t vertices) { running_offset_ += vertices; }

 protected:
  void SetHolder(IndoorEffectHolder* holder) { holder_ = holder; }

 private:
  int32_t kind_;
  int32_t tile_x_;
  int32_t tile_y_;
  int32_t value_ = 0;
  int32_t second_value_ = 0;
  uint32_t running_offset_ = 0;
  CZvCommonGridResource* grid_resource_ = nullptr;  // not owned
  vitrel::SmartPtr<IndoorEffectHolder> holder_;
  std::vector<vitrel::SmartPtr<IndoorMeshItem>> items_;
};

// Up to 32 shops merged into one shop batch.
class IndoorShopBatchSubResource : public IndoorSubResource {
 public:
  IndoorShopBatchSubResource(uint64_t grid_key, int32_t tile_x, int32_t tile_y);
  ~IndoorShopBatchSubResource() override;

  // Forwarded to the shop batch.
  void ReportSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const override;
  // The batch keeps its own GPU geometry; nothing goes into the blocks.
  bool WriteData(IndoorBlockWriter* writer) const override;
  bool IsBatch() const override { return true; }

  uint64_t GridKey() const { return grid_key_; }
  // The shop batch, made on first use.
  IndoorShopBatch* Batch();
  IndoorShopBatch* BatchIfMade() const { return batch_.get(); }
  // Set when the colour overrides changed: the batch effect styles again.
  bool OverridesChanged() const { return overrides_changed_; }
  void SetOverridesChanged(bool changed) { overrides_changed_ = changed; }

 private:
  uint64_t grid_key_;
  std::unique_ptr<IndoorShopBatch> batch_;
  bool overrides_changed_ = false;
};

// A sub-resource of kind 1 to 5 with its holder; null for another kind.
vitrel::SmartPtr<IndoorSubResource> CreateIndoorSubResource(int32_t kind, int32_t tile_x, int32_t tile_y);
// A batched shop sub-resource for kind 3; null for another kind.
vitrel::SmartPtr<IndoorShopBatchSubResource> CreateIndoorShopBatch(int32_t kind, uint64_t grid_key, int32_t tile_x,
                                                                   int32_t tile_y);

}  // namespace maco
