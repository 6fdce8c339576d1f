// The contract between the map-core layers and their render effects: what a
// layer hands an effect before Layout (the effect layout fields on the
// layout parameter and the tile batch record), the tile data an effect lays
// out (render data, batches and their draw ranges), the material data shared
// by all render items of one material kind, the render-state overrides, and
// the helpers every effect uses to make and queue its render items.
//
// Effects run in the layout pass of the logic thread. The material registry
// is shared by all layers of a framework and locked (read lock for look-ups,
// write lock for inserts); counts are atomic.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/handoff/command_system.h"
#include "render/system/render_states.h"

namespace vitrel {
class IndexBuffer;
class LayoutParameter;
class RenderObjectCommiter;
class RenderStateDescr;
class Renderer;
class RenderSystem;
class VertexBuffer;
}  // namespace vitrel

namespace maco {

class EffectParamBufferBase;
class RenderBatchSet;
class RenderStyle;
class TileGroup;

// --- tile data ----------------------------------------------------------------------

// One draw range of a batch: primitive type (vitrel::PrimitiveType), the
// first index value and the number of index values drawn. A range with
// count 0 draws nothing.
struct DrawRange {
  int32_t primitive = 0;
  uint32_t first = 0;
  uint32_t count = 0;
};

// The helpers of a batch's range list.
class DrawRangeList {
 public:
  // True when some range has a non-zero count.
  static bool HasDrawable(const std::vector<DrawRange>& ranges);
  // Sets the renderer's geometry to one draw part per range; each range
  // with a non-zero count becomes (primitive, first, its primitives, one
  // instance); parts of empty ranges stay unset. Index counts that are not
  // whole primitives draw only the whole ones. Nothing without a render
  // command, or for more than 65,535 ranges.
  static void ApplyTo(const std::vector<DrawRange>& ranges, vitrel::Renderer* renderer);
};

// The CPU index data of a batch: made empty (no data, 0 bytes, index size
// 2) on first use, then given the batch's index values.
class RenderBatchIndexData : public vitrel::RefCounted {
 public:
  RenderBatchIndexData();
  ~RenderBatchIndexData() override;

  std::unique_ptr<uint8_t[]> data;
  uint32_t byte_size = 0;
  uint8_t index_size = 2;
  uint32_t index_count = 0;
};

// One vertex stream of a batch: its bytes (owned by the record when
// `owned` holds them), byte size, the byte offset of its first element and
// its stride. `has_data` is 0 while the stream carries no CPU data.
struct RenderBatchStream {
  std::unique_ptr<uint8_t[]> owned;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t offset = 0;
  uint32_t stride = 0;
  uint8_t has_data = 0;
};

// A value inside a stream: stream number and byte offset.
struct VertexStreamRef {
  uint32_t stream = 0;
  uint32_t offset = 0;
};

// The address of a value inside a stream's data: null when the stream does
// not exist or carries no data, or when the offset lies past its bytes.
const uint8_t* VertexStreamDataAt(const std::vector<RenderBatchStream>& streams, VertexStreamRef ref);

// The geometry of one batch: its CPU vertex streams and index data until
// the GPU resources are made from them, its draw parts (one range list
// each), its draw ranges, and where its vertices start inside the tile's
// shared buffers with their stride.
class RenderBatch : public vitrel::RefCounted {
 public:
  // Flag byte of a new batch.
  static constexpr uint8_t kInitialFlag = 255;

  RenderBatch();
  // Frees the index data, both range lists and the streams.
  ~RenderBatch() override;

  // Hands CPU index data to the index data block (made when missing).
  void SetIndexData(std::unique_ptr<uint8_t[]> data, uint32_t byte_size, uint8_t index_size, uint32_t index_count);
  // The index data block, made empty on first use.
  RenderBatchIndexData* GetIndexData();
  // Sizes the stream list (new records empty).
  void ResizeStreams(size_t count);
  // Stream `stream` owns `data` of `size` bytes; false past the list.
  bool SetOwnedStream(size_t stream, std::unique_ptr<uint8_t[]> data, uint32_t size, uint32_t stride, uint32_t offset);
  // Frees the CPU data of the streams and the index data (records kept).
  void ReleaseData();

  std::vector<RenderBatchStream> streams;
  vitrel::SmartPtr<RenderBatchIndexData> index_data;
  std::vector<std::vector<DrawRange>> draw_parts;
  std::vector<DrawRange> ranges;
  uint8_t flag = kInitialFlag;
  // The batch's first vertex stream inside the tile's shared buffers.
  uint32_t vertex_offset = 0;
  uint32_t vertex_stride = 0;
};

// The tile's grid resource as an effect sees it: its world box, its batches
// (in draw order), whether its areas carry textures, and whether it can be
// laid out this frame.
class EffectRenderData {
 public:
  EffectRenderData();
  virtual ~EffectRenderData();
  EffectRenderData(const EffectRenderData&) = delete;
  EffectRenderData& operator=(const EffectRenderData&) = delete;

  // False: the effect lays nothing out this frame. Base: true.
  virtual bool IsLayoutReady() const { return true; }

  // min x, min y, min z, max x, max y, max z (world units).
  double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  std::vector<vitrel::SmartPtr<RenderBatch>> batches;
  uint8_t textured = 0;
};

// What the indoor layers record for the indoor effects.
struct IndoorTileFields {
  // Set while an overview building is laid out.
  uint8_t overview = 0;
  // Set while a selected building is laid out.
  uint8_t selection = 0;
  // Set only for the layout of one particular building.
  uint8_t building_match = 0;
  int16_t active_floor = 0;
  float alpha_scale = 1.0f;
  uint8_t light = 0;
  uint32_t order_word = 0;
  uint16_t floor_code = 0;
  uint32_t area_code = 0;
};

// Per tile: what the map-core layer records for the effect before Layout.
struct TileBatchRecord {
  double origin_x = 0.0;
  double origin_y = 0.0;
  RenderBatchSet* buffer_set = nullptr;
  const RenderStyle* render_style = nullptr;
  // Grid key: x in bits 0-23, y in bits 24-47, level in bits 48-52.
  uint64_t grid_key = 0;
  uint32_t layout_flags = 0;
  // Set to 1 by an area effect that reached its render-item stage.
  uint8_t laid_out = 0;
  // When set, no blend override reaches the render items.
  uint8_t no_blend_override = 0;
  // While set the building effects lay out only their kind-1 mesh.
  uint8_t pass = 0;
  // Copied into every area item's render state as matrix A and matrix B.
  float model_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float mvp_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Bits from 11 up go into the line items' token flags.
  uint32_t token_word = 0;
  // Low 4 bits go into the line items' token flags.
  uint16_t layer_word = 0;
  void* scene_state = nullptr;
  // Read by the vector-component and model effects.
  int32_t id = 0;
  uint8_t flag = 0;
  uint8_t content_type_flag = 0;
  int32_t content_type = 0;
  IndoorTileFields indoor;
};

// The item a layer lays out one at a time (a building batch entry, a
// vector-component batch); effects cast it to the kind they know.
class EffectLayoutItem {
 public:
  virtual ~EffectLayoutItem();
};

// The fields of the layout parameter that the map-core layer fills before
// it calls an effect's Layout.
struct EffectLayoutFields {
  // Replaces matrix B of the items when not null.
  const float* transform = nullptr;
  // The parameter buffer of the tile and data type; every item keeps a
  // reference to it.
  EffectParamBufferBase* param_buffer = nullptr;
  // The feature colour table of the per-feature area effect.
  void* feature_colors = nullptr;
  // Queues the render items.
  vitrel::RenderObjectCommiter* committer = nullptr;
  TileBatchRecord* record = nullptr;
  // The area effects lay out only while bit 0 is set; other effects compare
  // it with their own kinds.
  int32_t pass_kind = 0;
  vitrel::Framework* framework = nullptr;
  vitrel::RenderSystem* render_system = nullptr;
  // The visible tiles of the layer (effects that draw under all of them,
  // such as the tile ground).
  TileGroup* visible_tiles = nullptr;
  // The layer's current item (not owned), or null.
  EffectLayoutItem* current_item = nullptr;
};

// Context slot of the layout parameter that holds the effect layout fields.
inline constexpr int32_t kEffectLayoutSlot = 5;
// The effect layout fields of `lp`, or null.
EffectLayoutFields* GetEffectLayoutFields(const vitrel::LayoutParameter* lp);
// Stores `fields` in `lp` (null clears); returns the previous fields.
EffectLayoutFields* SetEffectLayoutFields(vitrel::LayoutParameter* lp, EffectLayoutFields* fields);
// The framework and render system a layout draws with: the fields' own
// when they carry one, else the parameter's.
vitrel::Framework* LayoutFramework(vitrel::LayoutParameter* lp, const EffectLayoutFields* fields);
vitrel::RenderSystem* LayoutRenderSystem(vitrel::LayoutParameter* lp, const EffectLayoutFields* fields);

// --- material data ---------------------------------------------------------------

// Shared by every renderer of one material kind of a framework.
class MaterialData : public vitrel::RefCounted {
 public:
  // A node of the material's node list (freed by the release hook).
  struct Node {
    Node* next = nullptr;
  };

  // Id -1, flags 0, capacity `capacity`.
  explicit MaterialData(uint16_t capacity = 256);
  // Frees the node list.
  ~MaterialData() override;
  MaterialData(const MaterialData&) = delete;
  MaterialData& operator=(const MaterialData&) = delete;

  // While the lock word is non-zero: 0, nothing changed. Otherwise frees the
  // node list (the counter drops once per node), returns the flags word and
  // clears it.
  virtual uint32_t ReleaseHook();

  // Prepends a node (the counter grows by one).
  void PushNode();

  int32_t id = -1;
  uint32_t flags = 0;
  uint32_t word = 10000;
  uint8_t in_use = 0;
  uint16_t capacity;
  uint16_t node_count = 0;
  uint32_t lock_word = 0;

 private:
  Node* nodes_ = nullptr;
};

// The framework's material registry: material id -> material data, behind
// a read-write lock. Lives in the framework's object registry.
class MaterialRegistry : public vitrel::RegistryObject {
 public:
  MaterialRegistry();
  ~MaterialRegistry() override;

  // The registry of `framework`, made and registered on first use; null
  // without a framework or when the object registry is closed.
  static vitrel::SmartPtr<MaterialRegistry> Of(vitrel::Framework* framework);

  // A new reference to the material of `id`, or null (read lock).
  vitrel::SmartPtr<MaterialData> Find(int32_t id);
  // The material of `id`: the existing one, else `made` (which the registry
  // keeps with its own reference). Write lock.
  vitrel::SmartPtr<MaterialData> Insert(int32_t id, MaterialData* made);
  size_t Count();

 private:
  qtk::RWLock lock_;
  std::unordered_map<int32_t, vitrel::SmartPtr<MaterialData>> materials_;
};

// The registry's key in the framework's service table.
inline constexpr vitrel::ServiceKey<MaterialRegistry> kMaterialRegistryService{vitrel::ServiceSlot::kMaterialRegistry};

// Fills `holder` (when empty) with the framework's material of `id`: looked
// up, or made with `capacity` and registered. Marks it in use. False without
// a framework or registry (the holder stays empty).
bool AcquireMaterialData(vitrel::SmartPtr<MaterialData>* holder, vitrel::Framework* framework, int32_t id,
                         uint16_t capacity);

// --- render-state overrides --------------------------------------------------------

// A blend to apply: enable, operation, source and destination factors
// (colour and alpha alike), and the four colour-write switches.
struct BlendSource {
  uint32_t enable = 0;
  uint32_t op = 0;
  uint32_t src = 1;
  uint32_t dst = 0;
  uint8_t write[4] = {1, 1, 1, 1};
};

// Optional parts of a render item's render-state description; a null part
// leaves the description's preset.
struct RenderStateOverrides {
  const BlendSource* blend = nullptr;
  // Depth-bias factor and units.
  const int32_t* polygon_offset = nullptr;
  const vitrel::DepthStencilDesc* depth_stencil = nullptr;
  const vitrel::RasterizerDesc* rasterizer = nullptr;
};

// Bits ApplyRenderStateOverrides answers for the parts it applied.
inline constexpr uint32_t kOverrideBlend = 0x1;
inline constexpr uint32_t kOverrideRasterizer = 0x2;
inline constexpr uint32_t kOverridePolygonOffset = 0x4;
inline constexpr uint32_t kOverrideDepthStencil = 0x8;

// Applies the present parts: blend (custom preset), polygon offset (into
// the rasterizer description's depth bias), rasterizer (custom preset),
// depth-stencil (custom preset). Nothing for a null description. Returns the
// kOverride* bits of the parts applied.
uint32_t ApplyRenderStateOverrides(vitrel::RenderStateDescr* descr, const RenderStateOverrides& overrides);

// A depth-stencil description with stencil on both faces: reference
// `stencil_ref`, read mask 255, compare "greater or equal" (4), operations
// "keep"; depth test bit 0 of `depth_enable`, depth write and compare as
// given.
vitrel::DepthStencilDesc MakeStencilDescription(uint16_t stencil_ref, uint32_t depth_enable, uint32_t depth_write,
                                                uint32_t depth_func);

// The custom description when the preset index is above 17, else the
// preset's row of the default table.
const vitrel::DepthStencilDesc& GetDepthStencilDescription(const vitrel::RenderStateDescr& descr);

// --- command tokens --------------------------------------------------------------

// {key 0; order = level << 32 | (sub-order & 0xFF) << 24 | (order &
// 0xFFFFFF); flags 0}.
vitrel::CommandToken MakeCommandToken(int32_t level, int32_t sub_order, int32_t order);
void MakeCommandToken(vitrel::CommandToken* token, int32_t level, int32_t sub_order, int32_t order);

// The token of an area or line item: the grid key, order word (sort key a
// << 24) + base order with sort key b as its level, flags as given.
vitrel::CommandToken MakeTileItemToken(uint64_t grid_key, int32_t sort_a, int32_t sort_b, int32_t base_order,
                                       int64_t flags);

// The x shift of a tile's box: (int32)((x << (28 - level)) - origin x),
// with x the key's low 24 bits sign-extended and level its bits 48-52.
double TileBoxShift(uint64_t grid_key, double origin_x);

}  // namespace maco
