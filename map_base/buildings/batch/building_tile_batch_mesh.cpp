/*
 * Merges the buildings of one map tile into a single mesh of one kind, so that they can be drawn
 * with few index ranges. FillFromRecords puts records into pooled models and estimates sizes,
 * ParserBatch copies their vertices and rebased indexes into shared streams, and CreateGeometry
 * hands those bytes to the tile buffers and keeps just offsets and ranges. These steps must run in
 * that order. Indexes lie in two regions, primary then secondary, and within a region by style
 * entry and then by part; style_tables_ and region_sizes_ describe that layout and feed the range
 * getters. ApplyStyle can run later to look up style records and rescale the bounds.
 */
#include "map_base/buildings/batch/building_tile_batch_mesh.h"

#include <string.h>

#include <algorithm>
#include <limits>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/buildings/batch/building_batch_transfer.h"
#include "map_base/core/style/style_object.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"
#include "render/system/render_geometry.h"

namespace maco {

namespace {

constexpr char kBuildingLogTag[] = "building";
constexpr uint32_t kSourceIndexBytes = 4;
constexpr uint32_t kShortIndexBytes = 2;
// The part stream holds one float per vertex, the part number of the primitive that the vertex
// came from.
constexpr uint32_t kPartStreamBytes = 4;
// The highest vertex number a 2-byte index can hold; ModelFits compares the last vertex of a
// primitive with it, not the vertex count.
constexpr uint32_t kMaxShortIndex = 0xFFFF;
constexpr double kEmptyBound = kBuildingEmptyBoxBound;

// The box is left inverted, with minimums at the large bound and maximums at its negative, so the
// first box merged by min and max replaces both sides. With nothing merged it stays inverted.
void EmptyBox(double* box) {
  for (int i = 0; i < 3; ++i) {
    box[i] = kEmptyBound;
    box[i + 3] = -kEmptyBound;
  }
}

// Works in 64 bits so that adding align - 1 cannot wrap, and saturates at the 32-bit maximum. With
// align 4, 13 becomes 16 and 16 stays 16. The align value must not be zero, as it is a divisor.
uint32_t RoundUp(uint32_t value, uint32_t align) {
  const uint64_t rounded = (uint64_t{value} + align - 1) / align * align;
  return static_cast<uint32_t>(std::min<uint64_t>(rounded, std::numeric_limits<uint32_t>::max()));
}

// 2 indexes per line, 3 per triangle.
uint32_t IndexesPer(int32_t mode) { return mode == kBuildingModeLines ? 2 : 3; }

// Part numbers come from the data and index fixed arrays of kBuildingPartCount entries, so the
// loops over primitives test this before they use one.
bool PartInRange(int32_t part) { return part >= 0 && part < kBuildingPartCount; }

// The index element of a primitive when it is usable: 32-bit source
// indexes, exactly indexes-per-primitive x count of them, inside its block.
const uint32_t* SourceIndexes(const BuildingGeometry& geometry, const BuildingPrimitive& primitive, uint32_t* count) {
  const BuildingLayoutElement* element = primitive.Find(kBuildingKeyIndex);
  if (element == nullptr || element->stride != static_cast<int16_t>(kSourceIndexBytes) || primitive.count < 0) {
    return nullptr;
  }
  // The product is formed in 64 bits so that a large count cannot wrap into a matching length. For
  // 10 triangles it is 3 x 10 x 4 = 120 bytes; for 10 lines it is 2 x 10 x 4 = 80.
  const uint64_t expected =
      uint64_t{IndexesPer(primitive.mode)} * static_cast<uint32_t>(primitive.count) * kSourceIndexBytes;
  if (element->length < 0 || static_cast<uint64_t>(element->length) != expected) return nullptr;
  const uint8_t* data = geometry.ElementData(*element);
  // A primitive with no indexes may have no data; null is then returned with a count of 0. The
  // rejecting returns leave *count untouched, which is why callers start it at 0.
  if (data == nullptr && expected != 0) return nullptr;
  *count = static_cast<uint32_t>(expected / kSourceIndexBytes);
  return reinterpret_cast<const uint32_t*>(data);
}

// Copies the bytes instead of dereferencing, because the pointer was cast from a byte block and
// need not be aligned to 4 bytes.
uint32_t ReadIndex(const uint32_t* indexes, uint32_t i) {
  uint32_t value;
  memcpy(&value, indexes + i, sizeof value);
  return value;
}

}  // namespace

// Bands are open below and closed above. With limits 10, 20 and 40, a height of 10 gives -1, 20
// gives band 0, 40 gives band 1 and 41 gives band 2. Without states the result is -1 as well;
// FillFromRecords turns that into band 0.
int32_t BuildingHeightBand(const vitrel::StateMachine* states, float height) {
  if (states == nullptr) return -1;
  const float first = states->GetFloat(kFloatStateBandFirst);
  const float second = states->GetFloat(kFloatStateBandSecond);
  const float third = states->GetFloat(kFloatStateBandThird);
  if (height > first && height <= second) return 0;
  if (height > second && height <= third) return 1;
  if (height > third) return 2;
  return -1;
}

// --- building scene state -----------------------------------------------------------------

BuildingSceneState::BuildingSceneState() = default;
BuildingSceneState::~BuildingSceneState() = default;

// Setting the value it already has leaves the dirty flag alone, so repeated calls do not cause
// needless updates.
void BuildingSceneState::SetDetailFlag(bool flag) {
  if (flag == detail_flag_) return;
  detail_flag_ = flag;
  SetDirty(true);
}

void BuildingSceneState::ClearChangeFlags() {
  SetDirty(false);
  ClearStyleChanged();
}

// --- set-up ---------------------------------------------------------------------------------

BuildingTileBatchMesh::BuildingTileBatchMesh() { EmptyBox(world_box_); }

// The batch data is released explicitly because batch_ is a shared pointer: another holder could
// keep the RenderBatch object itself alive after the mesh is gone.
BuildingTileBatchMesh::~BuildingTileBatchMesh() {
  if (batch_) batch_->ReleaseData();
  pool_.Destroy();
}

// Any value other than 2 becomes 4, so the divisor in PrepareIndexCopy is always 2 or 1. Set the
// size before ParserBatch: the sizes and offsets stored there are in this unit, and the range
// getters later divide by index_size_ again.
void BuildingTileBatchMesh::SetIndexSize(uint32_t size) {
  index_size_ = size == kShortIndexBytes ? kShortIndexBytes : kSourceIndexBytes;
}

// The sets are copied, so the caller's objects may go away. Models receive pointers to these
// copies, or null where no set was given, and has_part_set_ is read while filling, so this belongs
// before FillFromRecords.
void BuildingTileBatchMesh::SetPartSets(const BuildingPartSet* primary, const BuildingPartSet* secondary) {
  const BuildingPartSet* sets[kBuildingRegionCount] = {primary, secondary};
  for (int32_t r = 0; r < kBuildingRegionCount; ++r) {
    has_part_set_[r] = sets[r] != nullptr;
    part_sets_[r] = sets[r] != nullptr ? *sets[r] : BuildingPartSet();
  }
}

// Gives the parts that a mesh kind draws in its two regions. Roofs are the one kind whose regions
// differ: the secondary region takes the roof part alone. An unknown kind is treated as edges.
void BuildingTileBatchMesh::PartSetsOfKind(int32_t kind, BuildingPartSet* primary, BuildingPartSet* secondary) {
  switch (kind) {
    case kBuildingMeshRoofs:
      *primary = {kBuildingPartRoof, kBuildingPartPlain, kBuildingPartTrim};
      *secondary = {kBuildingPartRoof};
      break;
    case kBuildingMeshWalls:
      *primary = {kBuildingPartTexturedWalls};
      *secondary = {kBuildingPartTexturedWalls};
      break;
    default:
      *primary = {kBuildingPartEdgeLines};
      *secondary = {kBuildingPartEdgeLines};
      break;
  }
}

void BuildingTileBatchMesh::SetOrigin(double x, double y) {
  origin_[0] = x;
  origin_[1] = y;
}

void BuildingTileBatchMesh::GetOrigin(double* x, double* y) const {
  *x = origin_[0];
  *y = origin_[1];
}

// Uses the size of the first table for both regions, which holds because FillFromRecords gives
// both tables the same number of entries. With 3 entries, style 5 becomes 2; with no entries the
// result is 0, and the caller must not index the table.
uint32_t BuildingTileBatchMesh::ClampStyle(uint32_t style) const {
  const size_t entries = style_tables_[0].size();
  if (entries == 0) return 0;
  return style < entries ? style : static_cast<uint32_t>(entries - 1);
}

// --- filling --------------------------------------------------------------------------------

void BuildingTileBatchMesh::FillFromRecords(const vitrel::StateMachine* states,
                                            const std::vector<BuildingTileRecord*>& records) {
  // Totals restart from zero so that a refill does not add to the previous one. The pool is sized
  // to the record count before any model is taken from it.
  vertex_byte_total_ = 0;
  region_sizes_[0] = region_sizes_[1] = 0;
  vertex_count_ = 0;
  skipped_models_ = 0;
  pool_.Allocate(static_cast<uint32_t>(records.size()));
  targets_stale_ = true;
  // A negative group band means that buildings of different height bands share this mesh, so the
  // tables need an entry per band; otherwise the smaller fixed table is enough.
  const uint32_t entries = group_band_ < 0 ? kBuildingStyleEntriesBanded : kBuildingStyleEntriesFixed;
  for (auto& table : style_tables_) table.assign(entries, BuildingStyleEntry());
  if (records.empty()) return;

  // The flag bytes and the style id used by ApplyStyle come from the first record and stand for
  // the whole mesh; the other records' style ids are stored just on their own models.
  const BuildingTileRecord* first = records.front();
  memcpy(flag_bytes_, first->flag_bytes, sizeof flag_bytes_);
  style_holder_.reset(new BuildingStyleHolder());
  style_holder_->style_value = first->style_value;
  style_holder_->style_id = first->style_id;

  // kind_ indexes vertex_counts below, so it is clamped into the range of mesh kinds first.
  const int32_t kind = std::min(std::max(kind_, 0), kBuildingMeshKindCount - 1);
  for (const BuildingTileRecord* record : records) {
    BuildingBatchModel* model = pool_.Take();
    if (model == nullptr || record == nullptr) continue;
    for (int32_t r = 0; r < kBuildingRegionCount; ++r)
      model->part_sets[r] = has_part_set_[r] ? &part_sets_[r] : nullptr;
    model->style_id = record->style_id;
    model->id_a = record->id_a;
    model->id_b = record->id_b;
    model->style_value = record->style_value;
    model->building_ids = record->building_ids;
    memcpy(model->box, record->box, sizeof model->box);
    model->geometry[kBuildingRegionPrimary] = record->primary;
    model->geometry[kBuildingRegionSecondary] = record->secondary;
    // A band stored in the record wins over one worked out from the height. A height below the
    // first limit yields -1 and is filed under band 0, so the building still gets a style entry.
    int32_t band = record->height_band >= 0 ? record->height_band : BuildingHeightBand(states, record->height);
    if (band < 0) band = 0;
    // A band beyond the table (bands 1 and 2 in a group with one fixed
    // entry) takes the last entry.
    model->style_index = ClampStyle(static_cast<uint32_t>(band));
    if (record->vertex_counts[kind] > 0) vertex_count_ += static_cast<uint32_t>(record->vertex_counts[kind]);
  }
  // A first estimate that takes in all models. The vertex count is not recomputed here, so the sum
  // of the records' own counts made above stays until ParserBatch replaces it.
  std::vector<bool> all(pool_.in_use().size(), true);
  ComputeSizes(all, false);
}

// Rebuilds the totals and both style tables from the models marked valid, so it can be run again
// after some were rejected. The valid list must have one entry per model in the pool. Offsets and
// counts come out in bytes of 4-byte source indexes; PrepareIndexCopy converts them later.
void BuildingTileBatchMesh::ComputeSizes(const std::vector<bool>& valid, bool count_vertices) {
  vertex_byte_total_ = 0;
  region_sizes_[0] = region_sizes_[1] = 0;
  if (count_vertices) vertex_count_ = 0;
  for (auto& table : style_tables_) {
    for (BuildingStyleEntry& entry : table) entry = BuildingStyleEntry();
  }
  const std::vector<BuildingBatchModel*>& models = pool_.in_use();
  for (size_t m = 0; m < models.size(); ++m) {
    if (!valid[m]) continue;
    BuildingBatchModel* model = models[m];
    const int32_t bytes = model->GetVertexBytes();
    if (bytes > 0) vertex_byte_total_ += static_cast<uint32_t>(bytes);
    if (count_vertices) vertex_count_ += static_cast<uint32_t>(std::max(model->GetVertexCount(), 0));
    for (int32_t r = 0; r < kBuildingRegionCount; ++r) {
      const int32_t index_bytes = model->GetIndexBytes(r);
      if (index_bytes > 0) region_sizes_[r] += static_cast<uint32_t>(index_bytes);
      if (style_tables_[r].empty()) continue;
      int32_t counts[kBuildingPartCount] = {0, 0, 0, 0, 0};
      model->AddIndexBytesPerPart(counts, kBuildingPartCount, r);
      BuildingStyleEntry& entry = style_tables_[r][ClampStyle(model->style_index)];
      for (int32_t p = 0; p < kBuildingPartCount; ++p) entry.counts[p] += static_cast<uint32_t>(std::max(counts[p], 0));
    }
  }
  // Turns counts into running offsets, style by style and part by part, starting at 0 in each
  // region. If style 0 has 24 bytes of part 0 and 12 of part 2, its offsets are 0, 24, 24, 36, 36,
  // and style 1 starts at 36. Empty parts share the offset of the next one.
  for (auto& table : style_tables_) {
    uint32_t running = 0;
    for (BuildingStyleEntry& entry : table) {
      for (int32_t p = 0; p < kBuildingPartCount; ++p) {
        entry.offsets[p] = running;
        running += entry.counts[p];
      }
    }
  }
}

const std::vector<BuildingLayoutElement>* BuildingTileBatchMesh::FindCommonLayout() const {
  // The reference layout is that of the last model that has one: a last
  // building without primitives of this kind does not drop the mesh.
  const std::vector<BuildingLayoutElement>* layout = nullptr;
  for (const BuildingBatchModel* model : pool_.in_use()) {
    const std::vector<BuildingLayoutElement>* own = model->GetCommonLayout(kBuildingRegionPrimary);
    if (own != nullptr) layout = own;
  }
  return layout;
}

// Checks one model without writing anything, walking the primitives in the same order and with the
// same vertex numbering as ParserBatch. That loop relies on it and does not repeat the checks.
// *vertex_base moves on success alone, so a rejected model leaves no gap in the numbering and a
// smaller one after it may still fit.
bool BuildingTileBatchMesh::ModelFits(const BuildingBatchModel& model, const std::vector<BuildingLayoutElement>& layout,
                                      uint32_t* vertex_base) const {
  uint32_t base = *vertex_base;
  uint32_t part_bases[kBuildingPartCount];
  // A part without a primary primitive keeps the model's first vertex as its base; ParserBatch
  // starts its own bases the same way.
  for (uint32_t& b : part_bases) b = base;
  const BuildingGeometry* primary = model.geometry[kBuildingRegionPrimary].Get();
  if (primary != nullptr) {
    for (const BuildingPrimitive& primitive : primary->primitives()) {
      if (!PartInRange(primitive.part) || !model.IsPartIncluded(primitive.part, kBuildingRegionPrimary)) continue;
      if (primitive.elements.size() != layout.size()) return false;
      const BuildingLayoutElement* position = primitive.Find(kBuildingKeyPosition);
      if (position == nullptr || position->stride <= 0 || position->length < 0) return false;
      // The position element defines the vertex count: 120 bytes at a stride of 12 are 10
      // vertices.
      const uint32_t vertices = static_cast<uint32_t>(position->length) / static_cast<uint32_t>(position->stride);
      for (const BuildingLayoutElement& common : layout) {
        if (common.key == kBuildingKeyIndex) continue;
        const BuildingLayoutElement* own = primitive.Find(common.key);
        if (own == nullptr || own->stride != common.stride || own->stride <= 0) return false;
        // Every stream must advance by the same number of vertices, or all later buildings would
        // read attributes of the wrong vertex. For 10 vertices, an element with stride 4 must be
        // exactly 40 bytes long.
        if (uint64_t{vertices} * static_cast<uint32_t>(own->stride) !=
            static_cast<uint64_t>(std::max(own->length, 0))) {
          return false;
        }
        if (vertices != 0 && primary->ElementData(*own) == nullptr) return false;
      }
      uint32_t count = 0;
      const uint32_t* indexes = SourceIndexes(*primary, primitive, &count);
      if (indexes == nullptr && count != 0) return false;
      if (primitive.Find(kBuildingKeyIndex) == nullptr) return false;
      for (uint32_t i = 0; i < count; ++i) {
        // Source indexes count from the primitive's own first vertex, so one at or past its vertex
        // count would reach into another primitive once rebased.
        if (ReadIndex(indexes, i) >= vertices) return false;
      }
      if (uint64_t{base} + vertices > std::numeric_limits<uint32_t>::max()) return false;
      // The last vertex number must fit in 16 bits. With a base of 65000, 536 vertices end at
      // 65535 and pass, while 537 do not. The test for zero vertices keeps the subtraction from
      // wrapping when the base is 0 too.
      if (index_size_ == kShortIndexBytes && vertices != 0 && uint64_t{base} + vertices - 1 > kMaxShortIndex)
        return false;
      // Recorded before the base advances, since the secondary indexes of this part count from
      // here. If a part has several primary primitives, the last one sets the base.
      part_bases[primitive.part] = base;
      base += vertices;
    }
  }
  const BuildingGeometry* secondary = model.geometry[kBuildingRegionSecondary].Get();
  if (secondary != nullptr) {
    for (const BuildingPrimitive& primitive : secondary->primitives()) {
      if (!PartInRange(primitive.part) || !model.IsPartIncluded(primitive.part, kBuildingRegionSecondary)) continue;
      uint32_t count = 0;
      const uint32_t* indexes = SourceIndexes(*secondary, primitive, &count);
      if (indexes == nullptr && count != 0) return false;
      if (primitive.Find(kBuildingKeyIndex) == nullptr) return false;
      for (uint32_t i = 0; i < count; ++i) {
        // Secondary primitives add no vertices but point at those of the primary geometry, so the
        // rebased index must lie below the end of this model's vertices. The sum is made in 64
        // bits so that it cannot wrap to a small value.
        if (uint64_t{ReadIndex(indexes, i)} + part_bases[primitive.part] >= base) return false;
      }
    }
  }
  *vertex_base = base;
  return true;
}

// Which models fit the common layout and the limits of the index size;
// the others are counted in skipped_models_ (and logged).
std::vector<bool> BuildingTileBatchMesh::FittingModels(const std::vector<BuildingLayoutElement>& layout) {
  const std::vector<BuildingBatchModel*>& models = pool_.in_use();
  std::vector<bool> valid(models.size(), false);
  // One running base is shared by all models, because the index limit applies to the merged mesh
  // and not to a single building.
  uint32_t vertex_base = 0;
  skipped_models_ = 0;
  for (size_t m = 0; m < models.size(); ++m) {
    valid[m] = ModelFits(*models[m], layout, &vertex_base);
    if (!valid[m]) ++skipped_models_;
  }
  if (skipped_models_ != 0) {
    AreaEffectLog(kAreaLogLevelWarn, kBuildingLogTag, __func__, __LINE__,
                  "[this=%p]vector_model ParserBatch skips %u models whose layout does not fit",
                  static_cast<void*>(this), skipped_models_);
  }
  return valid;
}

// Streams: one owned, zeroed stream per layout element but the index
// element, then the part stream, whose number is returned; `stream_data`
// gets their bytes in that order.
uint32_t BuildingTileBatchMesh::CreateStreams(const std::vector<BuildingLayoutElement>& layout,
                                              std::vector<uint8_t*>* stream_data) {
  size_t stream_count = 0;
  for (const BuildingLayoutElement& element : layout) {
    if (element.key != kBuildingKeyIndex) ++stream_count;
  }
  // One stream more than the layout asks for, to hold the part numbers.
  batch_->ResizeStreams(stream_count + 1);
  uint32_t stream = 0;
  for (const BuildingLayoutElement& element : layout) {
    if (element.key == kBuildingKeyIndex) continue;
    const uint32_t stride = static_cast<uint32_t>(std::max<int16_t>(element.stride, 0));
    const uint32_t size = vertex_count_ * stride;
    // At least one byte is allocated, so the pointer is distinct and valid even for an empty
    // batch. The raw pointer is noted before ownership moves on; moving a unique_ptr does not
    // relocate its bytes.
    std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<uint32_t>(size, 1)]());
    stream_data->push_back(data.get());
    batch_->SetOwnedStream(stream, std::move(data), size, stride, 0);
    stream_keys_.push_back(element.key);
    stream_by_key_[element.key] = stream;
    ++stream;
  }
  // The part stream's key is not added to stream_keys_ here: ParserBatch looks up each listed key
  // in the source primitives, and they are not checked for this one. It is added once copying is
  // done.
  const uint32_t part_stream = stream;
  {
    const uint32_t size = vertex_count_ * kPartStreamBytes;
    std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<uint32_t>(size, 1)]());
    stream_data->push_back(data.get());
    batch_->SetOwnedStream(part_stream, std::move(data), size, kPartStreamBytes, 0);
  }
  return part_stream;
}

// The index offsets, counts and region sizes in units of the batch's index
// size, and the zeroed index copy that holds both regions; returns the
// regions' index bytes.
uint32_t BuildingTileBatchMesh::PrepareIndexCopy() {
  index_copy_.reset();
  // Sizes were counted for 4-byte indexes. With 2-byte indexes the divisor is 2, so an offset of
  // 36 bytes becomes 18, still index 9 of the region.
  const uint32_t divisor = kSourceIndexBytes / index_size_;
  if (divisor != 1) {
    for (int32_t r = 0; r < kBuildingRegionCount; ++r) {
      region_sizes_[r] /= divisor;
      for (BuildingStyleEntry& entry : style_tables_[r]) {
        for (int32_t p = 0; p < kBuildingPartCount; ++p) {
          entry.offsets[p] /= divisor;
          entry.counts[p] /= divisor;
        }
      }
    }
  }
  // The copy is padded to the alignment, but the unpadded total is returned, so padding is not
  // counted as indexes.
  const uint32_t total = region_sizes_[0] + region_sizes_[1];
  index_copy_size_ = RoundUp(total, kBuildingIndexAlign);
  index_copy_.reset(new uint8_t[std::max<uint32_t>(index_copy_size_, 1)]());
  return total;
}

bool BuildingTileBatchMesh::ParserBatch() {
  // Returns false when no model has a layout, with the batch already emptied. Otherwise it builds
  // the streams and the index block, even if some models were skipped.
  if (!batch_) batch_ = vitrel::MakeSmart<RenderBatch>();
  batch_->ReleaseData();
  stream_keys_.clear();
  stream_by_key_.clear();

  const std::vector<BuildingLayoutElement>* found = FindCommonLayout();
  if (found == nullptr) return false;
  const std::vector<BuildingLayoutElement> layout = *found;

  // Every model is checked against the common layout and the limits of the
  // index size; a model that does not fit is left out (zero counts).
  const std::vector<BuildingBatchModel*>& models = pool_.in_use();
  const std::vector<bool> valid = FittingModels(layout);
  // Sizes must be recomputed after the check and before allocation: buffers and offsets then cover
  // just the models that the loop below writes.
  ComputeSizes(valid, true);

  // Streams: one per layout element but the index element, then the part
  // stream.
  std::vector<uint8_t*> stream_data;
  const uint32_t part_stream = CreateStreams(layout, &stream_data);
  std::vector<uint32_t> stream_fill(stream_data.size(), 0);
  AreaEffectLog(kAreaLogLevelDebug, kBuildingLogTag, __func__, __LINE__, "[this=%p]vector_model ParserBatch %u end",
                static_cast<void*>(this), vertex_count_);

  const uint32_t total = PrepareIndexCopy();
  // The secondary region starts straight after the primary one, inside the same copy.
  uint8_t* region_start[kBuildingRegionCount] = {index_copy_.get(), index_copy_.get() + region_sizes_[0]};

  // Block write pointers and running counters per region, style and part.
  std::vector<std::vector<uint8_t*>> blocks[kBuildingRegionCount];
  // Counters hold the index bytes written so far for each style and part; together with the style
  // table's offset they tell a model where its own run begins.
  std::vector<std::vector<uint32_t>> counters[kBuildingRegionCount];
  for (int32_t r = 0; r < kBuildingRegionCount; ++r) {
    for (const BuildingStyleEntry& entry : style_tables_[r]) {
      std::vector<uint8_t*> pointers(kBuildingPartCount);
      for (int32_t p = 0; p < kBuildingPartCount; ++p) pointers[p] = region_start[r] + entry.offsets[p];
      blocks[r].push_back(pointers);
      counters[r].emplace_back(kBuildingPartCount, 0u);
    }
  }

  // Cutting the value to 16 bits loses nothing, because ModelFits has already rejected models
  // whose vertex numbers go beyond that range. The pointer moves on by the index size, ready for
  // the next index.
  auto write_index = [this](uint8_t** at, uint32_t value) {
    if (index_size_ == kShortIndexBytes) {
      const uint16_t short_value = static_cast<uint16_t>(value);
      memcpy(*at, &short_value, sizeof short_value);
    } else {
      memcpy(*at, &value, sizeof value);
    }
    *at += index_size_;
  };

  uint32_t vertex_base = 0;
  for (size_t m = 0; m < models.size(); ++m) {
    BuildingBatchModel* model = models[m];
    // Cleared for skipped models too, since index_copy_ was reallocated and pointers from an
    // earlier run would dangle.
    model->index_size = index_size_;
    for (auto& region : model->regions) region = BuildingIndexRegion();
    if (!valid[m]) continue;
    const uint32_t style = ClampStyle(model->style_index);
    uint32_t part_bases[kBuildingPartCount];
    for (uint32_t& b : part_bases) b = vertex_base;

    const BuildingGeometry* primary = model->geometry[kBuildingRegionPrimary].Get();
    if (primary != nullptr) {
      for (const BuildingPrimitive& primitive : primary->primitives()) {
        if (!PartInRange(primitive.part) || !model->IsPartIncluded(primitive.part, kBuildingRegionPrimary)) continue;
        const int32_t p = primitive.part;
        BuildingIndexRegion& region = model->regions[kBuildingRegionPrimary];
        // The first primitive of a part fixes where the model's run begins; later ones of that
        // part only extend its byte count. The run is unbroken because one model is finished
        // before the next one starts.
        if (region.write[p] == nullptr) {
          region.write[p] = blocks[0][style][p];
          region.offsets[p] = counters[0][style][p] + style_tables_[0][style].offsets[p];
        }
        const BuildingLayoutElement* position = primitive.Find(kBuildingKeyPosition);
        const uint32_t vertices = static_cast<uint32_t>(position->length) / static_cast<uint32_t>(position->stride);
        // Each stream has its own fill position, as strides differ. All of them advance by the
        // same number of vertices, so entry n in each stream belongs to vertex n.
        for (size_t s = 0; s < stream_keys_.size(); ++s) {
          const BuildingLayoutElement* element = primitive.Find(stream_keys_[s]);
          const uint32_t length = static_cast<uint32_t>(element->length);
          if (length != 0) memcpy(stream_data[s] + stream_fill[s], primary->ElementData(*element), length);
          stream_fill[s] += length;
        }
        const float part_value = static_cast<float>(p);
        for (uint32_t v = 0; v < vertices; ++v) {
          memcpy(stream_data[part_stream] + stream_fill[part_stream], &part_value, sizeof part_value);
          stream_fill[part_stream] += kPartStreamBytes;
        }
        uint32_t count = 0;
        const uint32_t* indexes = SourceIndexes(*primary, primitive, &count);
        // Indexes are moved from primitive to batch numbering: with a base of 100, index 3 becomes
        // 103.
        for (uint32_t i = 0; i < count; ++i) write_index(&blocks[0][style][p], ReadIndex(indexes, i) + vertex_base);
        // Must come before vertex_base advances, as the secondary indexes written after this loop
        // are added to it.
        part_bases[p] = vertex_base;
        counters[0][style][p] += count * index_size_;
        region.bytes[p] += count * index_size_;
        vertex_base += vertices;
      }
    }
    if (model->geometry[kBuildingRegionSecondary]) {
      WriteSecondaryIndexes(model, style, part_bases, &blocks[1][style][0], &counters[1][style][0]);
    } else {
      // With no secondary geometry, the write pointers are set to the start of the style's part
      // blocks, and the byte counts keep their reset value.
      BuildingIndexRegion& region = model->regions[kBuildingRegionSecondary];
      for (int32_t p = 0; p < kBuildingPartCount; ++p) {
        region.write[p] = region_start[1] + style_tables_[1][style].offsets[p];
      }
    }
  }

  // The batch owns a separate copy. index_copy_ stays with the mesh because the models' write
  // pointers lead into it, while the batch's copy is released after the transfer in
  // CreateGeometry.
  std::unique_ptr<uint8_t[]> gpu_copy(new uint8_t[std::max<uint32_t>(index_copy_size_, 1)]());
  memcpy(gpu_copy.get(), index_copy_.get(), index_copy_size_);
  batch_->SetIndexData(std::move(gpu_copy), total, static_cast<uint8_t>(index_size_), total / index_size_);

  // The source geometry is dropped once copied, to free memory. Another pass would find no
  // vertices to copy until the pool has been filled again.
  for (BuildingBatchModel* model : models) {
    for (auto& geometry : model->geometry) geometry = nullptr;
  }
  stream_keys_.push_back(kBuildingKeyPartStream);
  stream_by_key_[kBuildingKeyPartStream] = part_stream;
  // Heights are taken unscaled here; ApplyStyle repeats this with the height scale from the state
  // machine.
  UpdateBounds(1.0f);
  return true;
}

// The blocks and counters arrays belong to one style entry and are advanced in place, so the next
// model of that style continues where this one stops. The bases are those of the model's primary
// parts: no vertices are copied, and a secondary index of 2 in a part based at 100 is written as
// 102.
void BuildingTileBatchMesh::WriteSecondaryIndexes(BuildingBatchModel* model, uint32_t style, const uint32_t* bases,
                                                  uint8_t** blocks, uint32_t* counters) {
  const BuildingGeometry* secondary = model->geometry[kBuildingRegionSecondary].Get();
  BuildingIndexRegion& region = model->regions[kBuildingRegionSecondary];
  for (const BuildingPrimitive& primitive : secondary->primitives()) {
    if (!PartInRange(primitive.part) || !model->IsPartIncluded(primitive.part, kBuildingRegionSecondary)) continue;
    const int32_t p = primitive.part;
    if (region.write[p] == nullptr) {
      region.write[p] = blocks[p];
      region.offsets[p] = counters[p] + style_tables_[1][style].offsets[p];
    }
    uint32_t count = 0;
    const uint32_t* indexes = SourceIndexes(*secondary, primitive, &count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t value = ReadIndex(indexes, i) + bases[p];
      if (index_size_ == kShortIndexBytes) {
        const uint16_t short_value = static_cast<uint16_t>(value);
        memcpy(blocks[p], &short_value, sizeof short_value);
      } else {
        memcpy(blocks[p], &value, sizeof value);
      }
      blocks[p] += index_size_;
    }
    counters[p] += count * index_size_;
    region.bytes[p] += count * index_size_;
  }
}

bool BuildingTileBatchMesh::CreateGeometry(const BuildingCreateParam& param) {
  // Every path of this method returns true, so the result does not tell whether anything was
  // placed. A refusal is logged, sets buffer_set_ back to null and leaves batch_ with its data.
  if (param.buffer_set == nullptr || !batch_) return true;
  buffer_set_ = param.buffer_set;
  std::vector<BuildingTransferStream> streams;
  for (const RenderBatchStream& stream : batch_->streams) {
    BuildingTransferStream transfer;
    transfer.data = stream.data;
    transfer.size = stream.size;
    transfer.stride = stream.stride;
    streams.push_back(transfer);
  }
  RenderBatchIndexData* index_data = batch_->GetIndexData();
  const uint32_t index_count = index_data->index_count;
  BuildingTransferResult placed;
  vitrel::SmartPtr<RenderBatch> geometry = vitrel::MakeSmart<RenderBatch>();
  if (!TransferBuildingBatch(param.buffer_set, streams, index_data->data.get(), index_count,
                             static_cast<uint8_t>(index_size_), param.immediate, &placed)) {
    AreaEffectLog(kAreaLogLevelWarn, kBuildingLogTag, __func__, __LINE__,
                  "[this=%p]vector_model CreateGeometry: the tile buffers refused the mesh", static_cast<void*>(this));
    buffer_set_ = nullptr;
    return true;
  }
  // The new batch describes where the streams landed in the shared buffers: offsets, strides and
  // sizes, with no vertex or index bytes of its own.
  geometry->ResizeStreams(batch_->streams.size());
  for (size_t s = 0; s < batch_->streams.size() && s < placed.stream_offsets.size(); ++s) {
    geometry->streams[s].offset = placed.stream_offsets[s];
    geometry->streams[s].stride = batch_->streams[s].stride;
    geometry->streams[s].size = batch_->streams[s].size;
  }
  const int32_t mode = kind_ == kBuildingMeshEdges ? vitrel::kPrimitiveLines : vitrel::kPrimitiveTriangles;
  // Region sizes are bytes, draw ranges are indexes. Sizes of 1200 and 300 bytes with 2-byte
  // indexes and a first index of 5000 give the ranges 5000 with 600 and 5600 with 150. An empty
  // secondary region gets no range, so the draw part count is then 1.
  const uint32_t primary_indexes = region_sizes_[0] / index_size_;
  const uint32_t secondary_indexes = region_sizes_[1] / index_size_;
  if (region_sizes_[1] == 0) {
    geometry->ranges.push_back({mode, placed.first_index, primary_indexes});
  } else {
    geometry->ranges.push_back({mode, placed.first_index, primary_indexes});
    geometry->ranges.push_back({mode, placed.first_index + primary_indexes, secondary_indexes});
  }
  geometry->index_data = nullptr;
  batch_->ReleaseData();
  batch_ = geometry;
  return true;
}

// Adds to the caller's totals instead of setting them, so several meshes can be summed; either
// pointer may be null. Before ParserBatch the index figure is for 4-byte indexes, and with 2-byte
// indexes it is halved there.
void BuildingTileBatchMesh::AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  if (vertex_bytes != nullptr) *vertex_bytes += vertex_byte_total_;
  if (index_bytes != nullptr) *index_bytes += region_sizes_[0] + region_sizes_[1];
}

// --- ranges ----------------------------------------------------------------------------------

size_t BuildingTileBatchMesh::GetDrawPartCount() const { return batch_ ? batch_->ranges.size() : 0; }

// The pointer leads into the current batch, so it must not be kept across CreateGeometry, which
// replaces that batch.
const DrawRange* BuildingTileBatchMesh::GetDrawPart(size_t n) const {
  return batch_ && n < batch_->ranges.size() ? &batch_->ranges[n] : nullptr;
}

const RenderBatchStream* BuildingTileBatchMesh::GetVertexStream(size_t n) const {
  return batch_ && n < batch_->streams.size() ? &batch_->streams[n] : nullptr;
}

void BuildingTileBatchMesh::GetStyleRanges(std::vector<std::vector<DrawRange>>* out) const {
  // Filled in place: each list is sized once, and lists `out` already holds
  // keep their storage.
  const size_t parts = std::min<size_t>(GetDrawPartCount(), kBuildingRegionCount);
  out->resize(parts);
  for (size_t r = 0; r < parts; ++r) {
    const DrawRange& part = batch_->ranges[r];
    std::vector<DrawRange>& list = (*out)[r];
    list.clear();
    list.reserve(style_tables_[r].size());
    for (const BuildingStyleEntry& entry : style_tables_[r]) {
      // A range runs from the first part of its style to the end of the region, so it also covers
      // the styles after it. In a region of 96 bytes with 2-byte indexes, a style starting at byte
      // 36 gets first + 18 and a count of 30.
      const uint32_t start = entry.offsets[0];
      const uint32_t bytes = region_sizes_[r] > start ? region_sizes_[r] - start : 0;
      list.push_back({part.primitive, part.first + start / index_size_, bytes / index_size_});
    }
  }
}

void BuildingTileBatchMesh::GetHideStateRanges(std::vector<std::vector<DrawRange>>* out, const BuildingHideState& state,
                                               int32_t part) const {
  if (!PartInRange(part)) {
    out->clear();
    return;
  }
  // Filled in place, as the style ranges are: one range a list.
  const size_t parts = std::min<size_t>(GetDrawPartCount(), kBuildingRegionCount);
  out->resize(parts);
  for (size_t r = 0; r < parts; ++r) {
    const DrawRange& draw = batch_->ranges[r];
    std::vector<DrawRange>& list = (*out)[r];
    list.clear();
    // The state's byte values are just converted to indexes. Unlike in the style ranges, the first
    // index of the draw part is not added, so the starts must already be counted from the
    // beginning of the index buffer.
    list.push_back({draw.primitive, state.starts[r][part] / index_size_, state.counts[r][part] / index_size_});
  }
}

bool BuildingTileBatchMesh::HasHideStatePart(const BuildingHideState& state, int32_t part) const {
  // Looks at the primary region alone; a part with indexes only in the secondary region counts as
  // absent.
  return PartInRange(part) && state.counts[kBuildingRegionPrimary][part] != 0;
}

// --- style and bounds ---------------------------------------------------------------------------

bool BuildingTileBatchMesh::ApplyStyle(const BuildingStyleParam& param) {
  if (!style_holder_) style_holder_.reset(new BuildingStyleHolder());
  // Cleared first, so that a failed lookup does not leave the record of the previous level in use.
  style_holder_->record = nullptr;
  if (param.styles == nullptr) return false;
  const vitrel::StateMachine* states = param.states;
  // The fallback needs the gate state and at least one of the two others; without a state machine
  // it is off.
  const bool fallback = states != nullptr && states->GetBool(kBoolStateFallbackGate) &&
                        (states->GetBool(kBoolStateFallbackA) || states->GetBool(kBoolStateFallbackB));
  const int32_t style_id = style_holder_->style_id;
  int32_t record_level = 0;
  vitrel::SmartPtr<StyleObject> record = param.styles->FindRecord(style_id, param.level, param.mode, &record_level);
  bool exact = true;
  if (!record) {
    if (!fallback) return false;
    record = param.styles->FindRecord(style_id, param.level + 1, param.mode, &record_level);
    if (!record || record_level != param.level + 1) return false;
    exact = false;
  }
  style_holder_->record = record;
  if (param.secondary_styles != nullptr) {
    int32_t second_level = 0;
    style_holder_->second_record = param.secondary_styles->FindRecord(
        style_id, param.level, param.secondary_styles->GetValue(kSecondaryStyleModeKey), &second_level);
  }
  // Reached for a fallback record too, although the result is then false. So false means either
  // that no record was set or that one from the next level is in use; style_holder_->record tells
  // them apart.
  UpdateBounds(states != nullptr ? states->GetFloat(kFloatStateHeightScale) : 1.0f);
  return exact;
}

void BuildingTileBatchMesh::UpdateBounds(float height_scale) {
  // The box is rebuilt from the models' own boxes each time, so calls with different scales do not
  // build on one another. Models skipped by ParserBatch are still in the pool and still widen it.
  EmptyBox(world_box_);
  for (const BuildingBatchModel* model : pool_.in_use()) {
    // The origin shifts x and y only, and the scale applies to the top alone. With an origin x of
    // 1000 and a scale of 1.5, a minimum x of 5 becomes 1005 and a top of 30 becomes 45, while the
    // bottom stays as it is.
    const double box[6] = {model->box[0] + origin_[0], model->box[1] + origin_[1], model->box[2],
                           model->box[3] + origin_[0], model->box[4] + origin_[1], model->box[5] * height_scale};
    for (int i = 0; i < 3; ++i) {
      world_box_[i] = std::min(world_box_[i], box[i]);
      world_box_[i + 3] = std::max(world_box_[i + 3], box[i + 3]);
    }
  }
}

}  // namespace maco
