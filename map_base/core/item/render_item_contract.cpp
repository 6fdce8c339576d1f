/*
 * Turns tile data into what the renderer consumes: draw parts, shared materials, render state and
 * sort tokens. A batch gets its stream list sized first, then takes ownership of vertex and index
 * bytes; ReleaseData later drops those bytes while the records stay. Materials are looked up by id
 * in a registry per framework, behind a read-write lock, so that callers asking for the same id
 * share one object. The state and token helpers work only on their arguments.
 */
#include "map_base/core/item/render_item_contract.h"

#include <limits>

#include "qtk/grid_key.h"
#include "render/base/log.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/scene/renderer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// World width is 2^28 units: a tile of level L spans 2^(28 - L).
constexpr int kWorldBits = 28;

// The stencil description of the area and line items.
constexpr uint16_t kStencilReadMask = 255;
constexpr uint32_t kStencilCompareGreaterEqual = 4;
constexpr uint32_t kStencilKeep = 1;

// Command-token packing.
constexpr int kTokenLevelShift = 32;
constexpr int kTokenSubOrderShift = 24;
constexpr uint32_t kTokenSubOrderMask = 0xFF;
constexpr uint32_t kTokenOrderMask = 0xFFFFFF;

// The primitives `count` index values make for a primitive type (whole
// primitives only).
uint32_t PrimitivesOfIndexCount(int32_t type, uint32_t count) {
  // Seven index values make 2 triangles, 5 strip triangles, 3 lines or 6 strip lines. A type not
  // listed yields 0.
  switch (type) {
    case vitrel::kPrimitiveTriangles:
      return count / 3;
    case vitrel::kPrimitiveTriangleStrip:
      // Without the test a count of 0 or 1 would wrap to a huge number, since the subtraction is
      // unsigned.
      return count >= 3 ? count - 2 : 0;
    case vitrel::kPrimitiveLines:
      return count / 2;
    case vitrel::kPrimitiveLineStrip:
      return count >= 2 ? count - 1 : 0;
    case vitrel::kPrimitiveLineLoop:
    case vitrel::kPrimitivePoints:
      return count;
    default:
      return 0;
  }
}

}  // namespace

// --- tile data -------------------------------------------------------------------------

bool DrawRangeList::HasDrawable(const std::vector<DrawRange>& ranges) {
  for (const DrawRange& range : ranges) {
    if (range.count != 0) return true;
  }
  return false;
}

void DrawRangeList::ApplyTo(const std::vector<DrawRange>& ranges, vitrel::Renderer* renderer) {
  if (renderer == nullptr || renderer->GetRenderCommand() == nullptr) return;
  if (ranges.size() > std::numeric_limits<uint16_t>::max()) return;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  geometry->SetPartCount(static_cast<uint16_t>(ranges.size()));
  for (size_t i = 0; i < ranges.size(); ++i) {
    const DrawRange& range = ranges[i];
    // Skipping leaves a gap instead of closing up: with counts 6, 0, 3 the parts 0 and 2 are set,
    // so a part number stays equal to its index in the range list.
    if (range.count == 0) continue;
    geometry->SetIndexRange(range.primitive, 0, range.first, PrimitivesOfIndexCount(range.primitive, range.count),
                            static_cast<uint16_t>(i));
  }
}

RenderBatchIndexData::RenderBatchIndexData() = default;
RenderBatchIndexData::~RenderBatchIndexData() = default;

// ref.offset counts from the start of the stream's data; the stream's own offset field is not
// added. Only the first byte is checked: with size 16, offset 15 still gives an address, so a
// caller reading a wider value must know that it fits.
const uint8_t* VertexStreamDataAt(const std::vector<RenderBatchStream>& streams, VertexStreamRef ref) {
  if (ref.stream >= streams.size()) return nullptr;
  const RenderBatchStream& s = streams[ref.stream];
  if (s.data == nullptr || s.has_data == 0 || ref.offset >= s.size) return nullptr;
  return s.data + ref.offset;
}

RenderBatch::RenderBatch() = default;

RenderBatch::~RenderBatch() {
  index_data = nullptr;
  draw_parts.clear();
  ranges.clear();
  streams.clear();
}

RenderBatchIndexData* RenderBatch::GetIndexData() {
  if (!index_data) index_data = vitrel::MakeSmart<RenderBatchIndexData>();
  return index_data.Get();
}

void RenderBatch::SetIndexData(std::unique_ptr<uint8_t[]> data, uint32_t byte_size, uint8_t index_size,
                               uint32_t index_count) {
  RenderBatchIndexData* block = GetIndexData();
  block->data = std::move(data);
  // The block's own pointer is tested because the parameter is empty after the move. With null
  // data both counts become 0 whatever the caller passed, while index_size is still stored.
  block->byte_size = block->data ? byte_size : 0;
  block->index_size = index_size;
  block->index_count = block->data ? index_count : 0;
}

void RenderBatch::ResizeStreams(size_t count) { streams.resize(count); }

bool RenderBatch::SetOwnedStream(size_t stream, std::unique_ptr<uint8_t[]> data, uint32_t size, uint32_t stride,
                                 uint32_t offset) {
  if (stream >= streams.size()) return false;
  RenderBatchStream& s = streams[stream];
  s.owned = std::move(data);
  s.data = s.owned.get();
  s.size = s.data ? size : 0;
  s.stride = stride;
  s.offset = offset;
  s.has_data = s.data ? 1 : 0;
  return true;
}

// Strides, offsets, index size and draw ranges survive, so the batch still describes its geometry,
// but VertexStreamDataAt returns null for its streams from here on. Pointers to bytes a record
// does not own are cleared without freeing that memory.
void RenderBatch::ReleaseData() {
  for (RenderBatchStream& s : streams) {
    s.owned.reset();
    s.data = nullptr;
    s.size = 0;
    s.has_data = 0;
  }
  if (index_data) {
    index_data->data.reset();
    index_data->byte_size = 0;
    index_data->index_count = 0;
  }
}

EffectLayoutItem::~EffectLayoutItem() {}

EffectRenderData::EffectRenderData() = default;
EffectRenderData::~EffectRenderData() = default;

// lp is read only when fields brings no framework of its own, so it must not be null in that case.
// LayoutRenderSystem follows the same rule.
vitrel::Framework* LayoutFramework(vitrel::LayoutParameter* lp, const EffectLayoutFields* fields) {
  return fields != nullptr && fields->framework != nullptr ? fields->framework : lp->GetFramework();
}

vitrel::RenderSystem* LayoutRenderSystem(vitrel::LayoutParameter* lp, const EffectLayoutFields* fields) {
  return fields != nullptr && fields->render_system != nullptr ? fields->render_system : lp->GetRenderSystem();
}

EffectLayoutFields* GetEffectLayoutFields(const vitrel::LayoutParameter* lp) {
  return lp != nullptr ? static_cast<EffectLayoutFields*>(lp->GetContext(kEffectLayoutSlot)) : nullptr;
}

EffectLayoutFields* SetEffectLayoutFields(vitrel::LayoutParameter* lp, EffectLayoutFields* fields) {
  if (lp == nullptr) return nullptr;
  // Read before the slot is overwritten, so that a caller can later pass the returned pointer back
  // in to restore it.
  EffectLayoutFields* previous = GetEffectLayoutFields(lp);
  lp->SetContext(kEffectLayoutSlot, fields);
  return previous;
}

// --- material data ----------------------------------------------------------------------

MaterialData::MaterialData(uint16_t capacity_value) : capacity(capacity_value) {}

MaterialData::~MaterialData() {
  while (nodes_ != nullptr) {
    std::unique_ptr<Node> node(nodes_);
    nodes_ = node->next;
  }
}

uint32_t MaterialData::ReleaseHook() {
  // A result of 0 can mean either locked or no flags set; only in the locked case do the nodes
  // remain.
  if (lock_word != 0) return 0;
  while (nodes_ != nullptr) {
    std::unique_ptr<Node> node(nodes_);
    nodes_ = node->next;
    if (node_count > 0) --node_count;
  }
  const uint32_t result = flags;
  flags = 0;
  return result;
}

void MaterialData::PushNode() {
  std::unique_ptr<Node> node(new Node());
  node->next = nodes_;
  nodes_ = node.release();
  ++node_count;
}

MaterialRegistry::MaterialRegistry() { qtk::RWLockInit(&lock_); }

MaterialRegistry::~MaterialRegistry() {
  materials_.clear();
  qtk::RWLockDestroy(&lock_);
}

vitrel::SmartPtr<MaterialRegistry> MaterialRegistry::Of(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).FindOrAdd(kMaterialRegistryService,
                                                   [] { return vitrel::MakeSmart<MaterialRegistry>(); });
}

vitrel::SmartPtr<MaterialData> MaterialRegistry::Find(int32_t id) {
  qtk::RWLockReadGuard guard(&lock_);
  auto it = materials_.find(id);
  return it != materials_.end() ? it->second : nullptr;
}

vitrel::SmartPtr<MaterialData> MaterialRegistry::Insert(int32_t id, MaterialData* made) {
  qtk::RWLockWriteGuard guard(&lock_);
  auto it = materials_.find(id);
  // Looked up again under the write lock, because another thread may have inserted the id between
  // the caller's Find and this call. The first object stays, and a later one is not stored.
  if (it != materials_.end()) return it->second;
  if (made == nullptr) return nullptr;
  materials_[id] = made;
  return vitrel::SmartPtr<MaterialData>(made);
}

size_t MaterialRegistry::Count() {
  qtk::RWLockReadGuard guard(&lock_);
  return materials_.size();
}

// A holder that is already filled skips the registry, so framework, id and capacity are then
// ignored. Capacity counts only when the material is made: asking for 64 after the id was
// registered with 256 gives the one with 256.
bool AcquireMaterialData(vitrel::SmartPtr<MaterialData>* holder, vitrel::Framework* framework, int32_t id,
                         uint16_t capacity) {
  if (holder == nullptr) return false;
  if (!*holder) {
    vitrel::SmartPtr<MaterialRegistry> registry = MaterialRegistry::Of(framework);
    if (!registry) return false;
    vitrel::SmartPtr<MaterialData> material = registry->Find(id);
    if (!material) {
      vitrel::SmartPtr<MaterialData> made = vitrel::MakeSmart<MaterialData>(capacity);
      // Set before Insert, since other threads can find the object as soon as it is registered.
      made->id = id;
      material = registry->Insert(id, made.Get());
    }
    *holder = material;
  }
  if (!*holder) return false;
  (*holder)->in_use = 1;
  return true;
}

// --- render-state overrides ---------------------------------------------------------------

uint32_t ApplyRenderStateOverrides(vitrel::RenderStateDescr* descr, const RenderStateOverrides& overrides) {
  if (descr == nullptr) return 0;
  uint32_t applied = 0;
  if (overrides.blend != nullptr) {
    const BlendSource& b = *overrides.blend;
    vitrel::BlendDesc desc;
    desc.enable = b.enable;
    desc.color_op = desc.alpha_op = b.op;
    desc.color_src = desc.alpha_src = b.src;
    desc.color_dst = desc.alpha_dst = b.dst;
    desc.write_red = b.write[0];
    desc.write_green = b.write[1];
    desc.write_blue = b.write[2];
    desc.write_alpha = b.write[3];
    descr->SetBlendDesc(desc);
    descr->SetBlendPreset(vitrel::RenderStateDescr::kNoBlendPreset);
    applied |= kOverrideBlend;
  }
  if (overrides.polygon_offset != nullptr) {
    vitrel::RasterizerDesc desc = descr->GetRasterizerDesc();
    desc.depth_bias_factor = overrides.polygon_offset[0];
    desc.depth_bias_units = overrides.polygon_offset[1];
    descr->SetRasterizerDesc(desc);
    descr->SetRasterizerPreset(vitrel::RenderStateDescr::kNoRasterizerPreset);
    applied |= kOverridePolygonOffset;
  }
  if (overrides.rasterizer != nullptr) {
    vitrel::RasterizerDesc desc = *overrides.rasterizer;
    // The whole description is replaced here, which would lose the offset stored above, so it is
    // merged in again. With both parts given, the result has bits 0x2 and 0x4 set.
    if (overrides.polygon_offset != nullptr) {
      desc.depth_bias_factor = overrides.polygon_offset[0];
      desc.depth_bias_units = overrides.polygon_offset[1];
    }
    descr->SetRasterizerDesc(desc);
    descr->SetRasterizerPreset(vitrel::RenderStateDescr::kNoRasterizerPreset);
    applied |= kOverrideRasterizer;
  }
  if (overrides.depth_stencil != nullptr) {
    descr->SetDepthStencilDesc(*overrides.depth_stencil);
    // GetDepthStencilDescription returns the custom description only when the preset is not a
    // table index, so without this line an earlier preset would still win.
    descr->SetDepthStencilPreset(vitrel::RenderStateDescr::kNoDepthStencilPreset);
    applied |= kOverrideDepthStencil;
  }
  return applied;
}

vitrel::DepthStencilDesc MakeStencilDescription(uint16_t stencil_ref, uint32_t depth_enable, uint32_t depth_write,
                                                uint32_t depth_func) {
  vitrel::DepthStencilDesc desc;
  // Only bit 0 counts: 3 switches the test on, 2 leaves it off. depth_write and depth_func pass
  // through unmasked.
  desc.depth_test = depth_enable & 1u;
  desc.depth_write = depth_write;
  desc.depth_compare = depth_func;
  // Both faces get the same values, so the result does not depend on winding. With all three
  // operations set to keep, drawing tests the stencil buffer without changing it.
  for (vitrel::StencilFaceDesc* face : {&desc.front, &desc.back}) {
    face->enable = 1;
    face->reference = stencil_ref;
    face->read_mask = kStencilReadMask;
    face->compare = kStencilCompareGreaterEqual;
    face->stencil_fail_op = kStencilKeep;
    face->depth_fail_op = kStencilKeep;
    face->pass_op = kStencilKeep;
  }
  return desc;
}

const vitrel::DepthStencilDesc& GetDepthStencilDescription(const vitrel::RenderStateDescr& descr) {
  const int32_t preset = descr.GetDepthStencilPreset();
  // A negative preset also selects the custom description, which keeps negative indices away from
  // the table below.
  if (preset >= vitrel::RenderStateDescr::kNoDepthStencilPreset || preset < 0) return descr.GetDepthStencilDesc();
  return vitrel::GetDefaultRenderStateDesc().depth_stencil[preset];
}

// --- command tokens -----------------------------------------------------------------------

void MakeCommandToken(vitrel::CommandToken* token, int32_t level, int32_t sub_order, int32_t order) {
  if (token == nullptr) return;
  token->key = 0;
  // Level 3, sub-order 2 and order 5 give 0x302000005. The masks cut wide or negative values to
  // their field: sub-order 257 becomes 1, and order -1 becomes 0xFFFFFF instead of spilling into
  // the level.
  token->order = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(level)) << kTokenLevelShift) |
                                      ((static_cast<uint64_t>(sub_order) & kTokenSubOrderMask) << kTokenSubOrderShift) |
                                      (static_cast<uint64_t>(order) & kTokenOrderMask));
  token->flags = 0;
}

vitrel::CommandToken MakeCommandToken(int32_t level, int32_t sub_order, int32_t order) {
  vitrel::CommandToken token;
  MakeCommandToken(&token, level, sub_order, order);
  return token;
}

vitrel::CommandToken MakeTileItemToken(uint64_t grid_key, int32_t sort_a, int32_t sort_b, int32_t base_order,
                                       int64_t flags) {
  vitrel::CommandToken token;
  token.key = static_cast<int64_t>(grid_key);
  // Unlike in MakeCommandToken, base_order is added unmasked: 0x1000000 with sort_a 2 gives
  // 0x03000000. The sum is 32 bits wide, so it cannot reach the half that holds sort_b.
  const uint32_t order = (static_cast<uint32_t>(sort_a) << kTokenSubOrderShift) + static_cast<uint32_t>(base_order);
  token.order =
      static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(sort_b)) << kTokenLevelShift) | order);
  token.flags = flags;
  return token;
}

double TileBoxShift(uint64_t grid_key, double origin_x) {
  const int32_t sx = qtk::GridKeyRawX(grid_key);
  const int level = qtk::GridKeyLevel(grid_key);
  const int shift = kWorldBits - level;
  // Level 20 has shift 8, so x 3 becomes 768, and origin 700 leaves 68. Multiplying by the power
  // of two keeps negative x well defined. Levels above 28 make the shift negative and divide
  // instead: level 30 divides x by 4.
  const double scaled = shift >= 0 ? static_cast<double>(static_cast<int64_t>(sx) * (int64_t{1} << shift))
                                   : static_cast<double>(sx) / static_cast<double>(int64_t{1} << -shift);
  const double d = scaled - origin_x;
  // Kept within int32 before the conversion (the conversion of a value
  // outside it is undefined).
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  // The cast drops the fraction toward zero: 68.7 becomes 68 and -68.7 becomes -68.
  return static_cast<double>(static_cast<int32_t>(d));
}

}  // namespace maco
