// How the lane grid resources cut the elements of a build into mesh
// batches: the elements are sorted into groups by drawing kind, each group
// is split below 65,535 vertices per batch, and each batch gets its vertex
// blocks, draw groups and indexes from the builder's buffers.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_lane/render/grid/lane_mesh_batch.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_batch_split.h"
#include "map_lane/render/scene/lane_render_log.h"

namespace lane {

namespace {

constexpr char kLaneFillTag[] = "LaneRender Batch";
constexpr size_t kQuadrantCount = 4;
constexpr size_t kChannelBytes = 4;
// CopyVertices writes three of these channels; the fourth keeps the zeros the buffer starts with.
constexpr size_t kSurfaceChannels = 4;
constexpr size_t kModelChannels = 2;
constexpr float kChannelOne = 1.0f;

// Picks both the batch class and the vertex layout, so the filler and the batches it is given must
// agree on it.
enum class BatchKind { kSurface, kModel };

// The groups below set these by position, so changing the order of the fields would silently
// change what each group stores.
struct FillSwitches {
  bool normals;
  bool flag;
  bool extra;     // surface batches: the extra vectors
  bool channels;  // model batches: the two zeroed channels
};

// What one element of a batch is filled from.
struct Source {
  uint32_t element;
  // Points into the resource's built records, which must not be resized while a Source is in use.
  LaneElementRecord* record;
  const LaneElementGeometry* geometry;
};

// Fills batches of one kind from the resource's built buffers. It carries nothing over from one
// Fill to the next, so one instance serves every group.
class BatchFiller {
 public:
  BatchFiller(CZvLRBaseResource& resource, BatchKind kind) : resource_(resource), kind_(kind) {}

  // The element's record and geometry, or false when either is missing or
  // its bytes lie outside the builder's buffers.
  bool SourceOf(uint32_t element, Source* out) {
    LaneBuiltTile& built = resource_.GetBuilt();
    if (element >= built.records.size()) return false;
    LaneElementRecord& record = built.records[element];
    const LaneElementGeometry* geometry = resource_.GetGeometry(record.resourceIndex);
    if (geometry == nullptr) return false;
    const size_t n = record.vertexCount;
    // The test is on the end of each range, so a range that ends exactly at the used size passes.
    // The triangle count is widened before it is multiplied, which keeps the product from wrapping
    // in 32 bits.
    if (geometry->positionOffset + n * kLanePositionBytes > built.vertexBytes.used() ||
        geometry->textureOffset + n * kLaneTextureBytes > built.vertexBytes.used() ||
        geometry->indexOffset + static_cast<size_t>(record.drawnTriangleCount) * 3 * kLaneIndexBytes >
            built.indexBytes.used()) {
      return false;
    }
    *out = Source{element, &record, geometry};
    return true;
  }

  bool Fill(CZvLaneMeshBatch& batch, const std::vector<uint32_t>& list, size_t start, size_t end,
            const FillSwitches& sw);

 private:
  void CopyVertices(const Source& s, CZvLaneMeshBatch& batch, uint8_t* bytes, uint32_t first, uint32_t total,
                    const FillSwitches& sw) const;

  CZvLRBaseResource& resource_;
  BatchKind kind_;
};

// Writes one element into slots `first` onwards of each vertex block. The blocks are separate
// arrays, not interleaved, so every copy starts at its block's offset plus `first` times that
// block's stride. `total` is the vertex count of the whole batch and sets the distance between the
// float channels.
void BatchFiller::CopyVertices(const Source& s, CZvLaneMeshBatch& batch, uint8_t* bytes, uint32_t first, uint32_t total,
                               const FillSwitches& sw) const {
  const LaneBuiltTile& built = resource_.GetBuilt();
  const uint8_t* from = built.vertexBytes.data();
  const uint32_t n = s.record->vertexCount;
  const bool lit = (s.record->flags & kLaneElemLit) != 0;
  memcpy(bytes + first * kLanePositionBytes, from + s.geometry->positionOffset, n * kLanePositionBytes);
  if (sw.normals) {
    uint8_t* to = bytes + batch.normalOffset + first * kLaneNormalBytes;
    if (lit) {
      memcpy(to, from + s.geometry->normalOffset, n * kLaneNormalBytes);
    } else {
      // The slots must still be filled for an unlit element, as the block holds one normal per
      // vertex of the batch.
      memset(to, 0, n * kLaneNormalBytes);
    }
  }
  const auto* textures = reinterpret_cast<const LaneFloat4*>(from + s.geometry->textureOffset);
  auto* texture = reinterpret_cast<LaneFloat3*>(bytes + batch.textureOffset) + first;
  const std::vector<LaneFloat3>& points = s.geometry->points;
  // The points replace texture values only when there is exactly one per vertex. Then z becomes
  // the third texture component, x the fade and y the second channel; otherwise these are the
  // layer, w and 0.
  const bool perVertex = points.size() == n;
  // Model batches end here; if they have channels, those keep the zeros of the new buffer.
  if (kind_ == BatchKind::kModel) {
    for (uint32_t i = 0; i < n; ++i) texture[i] = LaneFloat3{textures[i].u, textures[i].v, textures[i].layer};
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    texture[i] = LaneFloat3{textures[i].u, textures[i].v, perVertex ? points[i].z : textures[i].layer};
  }
  if (sw.extra) {
    uint8_t* to = bytes + batch.extraOffset + first * kLaneExtraEntryBytes;
    // A missing block, or one that would end beyond the used bytes, costs the element its extra
    // vectors but not its place in the batch.
    const bool hasExtra = (s.record->flags & kLaneElemExtraBlock) != 0 &&
                          s.record->extraOffset + n * kLaneExtraEntryBytes <= built.vertexBytes.used();
    if (hasExtra) {
      memcpy(to, from + s.record->extraOffset, n * kLaneExtraEntryBytes);
    } else {
      memset(to, 0, n * kLaneExtraEntryBytes);
    }
  }
  // The channels follow one another, each `total` floats long: with 100 vertices in the batch and
  // first = 20, the writes start at floats 20, 120 and 220.
  auto* fade = reinterpret_cast<float*>(bytes + batch.channelOffset) + first;
  float* one = fade + total;
  float* second = one + total;
  for (uint32_t i = 0; i < n; ++i) {
    fade[i] = perVertex ? points[i].x : textures[i].w;
    one[i] = kChannelOne;
    second[i] = perVertex ? points[i].y : 0.0f;
  }
}

// Takes the list positions from start up to, but not including, end. It collects the usable
// elements, lays out the blocks, sorts the elements by draw key and then copies them group by
// group. The batch must be new, as elements and groups are appended to it. Only a bad range gives
// false; if every element was left out, the result is true with an empty batch.
bool BatchFiller::Fill(CZvLaneMeshBatch& batch, const std::vector<uint32_t>& list, size_t start, size_t end,
                       const FillSwitches& sw) {
  if (start > end || end > list.size()) return false;
  std::vector<Source> sources;
  sources.reserve(end - start);
  uint64_t vertices = 0;
  uint64_t indexes = 0;
  for (size_t i = start; i < end; ++i) {
    Source s{};
    if (!SourceOf(list[i], &s)) {
      LANE_RENDER_LOG(kLaneFillTag, "element %u left out: no record or geometry in the buffers", list[i]);
      continue;
    }
    // Counts the elements kept so far, so one that was left out leaves no gap in the positions.
    s.record->batchPosition = static_cast<uint32_t>(sources.size());
    s.record->flags &= ~(kLaneElemBatchBit2 | kLaneElemBatchBit7);
    batch.elements.push_back(s.element);
    vertices += s.record->vertexCount;
    indexes += static_cast<uint64_t>(s.record->drawnTriangleCount) * 3;
    sources.push_back(s);
  }
  const uint32_t n = static_cast<uint32_t>(vertices);
  batch.vertexCount = n;
  batch.indexCount = static_cast<uint32_t>(indexes);
  batch.hasNormals = sw.normals;
  batch.hasFlag = sw.flag;
  // The width follows from the vertices really kept in this batch, not from the range that was
  // asked for.
  batch.wideIndexes = LaneIndexWidth(vertices) == kLaneIndexWidth32;

  // The vertex blocks, one after the other.
  size_t offset = n * kLanePositionBytes;
  // Positions begin at 0, so 0 is free to stand for an absent block here and for the extra
  // vectors.
  batch.normalOffset = sw.normals ? static_cast<uint32_t>(offset) : 0;
  if (sw.normals) offset += n * kLaneNormalBytes;
  batch.textureOffset = static_cast<uint32_t>(offset);
  // Batch textures hold three floats per vertex where the source holds four, so they take the same
  // stride as positions.
  offset += n * kLanePositionBytes;
  if (kind_ == BatchKind::kSurface) {
    batch.extraOffset = sw.extra ? static_cast<uint32_t>(offset) : 0;
    if (sw.extra) offset += n * kLaneExtraEntryBytes;
    batch.channelOffset = static_cast<uint32_t>(offset);
    offset += kSurfaceChannels * kChannelBytes * n;
  } else if (sw.channels) {
    batch.channelOffset = static_cast<uint32_t>(offset);
    offset += kModelChannels * kChannelBytes * n;
  }
  // The zero fill matters: some channels are never written afterwards.
  std::vector<uint8_t> bytes(offset, 0);

  // Draw groups by draw key, in order of their first element.
  std::unordered_map<uint64_t, size_t> groupOfKey;
  // These point into `sources`, so nothing may be added to that vector from here on.
  std::vector<std::vector<const Source*>> members;
  for (const Source& s : sources) {
    const LaneElementGeometry& g = *s.geometry;
    const uint32_t words[5] = {g.mainKey, g.subKey, g.elementType, static_cast<uint32_t>(g.levelCode), g.subKeyAgain};
    const uint64_t key = LaneDrawKey(words, s.record->flags);
    // The value offered is the index a new group would get; for a known key emplace keeps the old
    // one. Keys A, B, A therefore give groups 0, 1, 0.
    auto found = groupOfKey.emplace(key, batch.groups.size());
    if (found.second) {
      LaneDrawGroup group;
      group.key = key;
      group.position = static_cast<uint32_t>(batch.groups.size());
      group.secondPass = IsSecondPassKey(key);
      // The style byte is that of the group's first element, and later elements with the same key
      // do not change it. The box also starts from the first element but is widened as the others
      // are copied.
      group.styleByte = g.styleByte;
      std::copy(g.boxMin, g.boxMin + 3, group.boxMin);
      std::copy(g.boxMax, g.boxMax + 3, group.boxMax);
      batch.groups.push_back(group);
      members.emplace_back();
    }
    members[found.first->second].push_back(&s);
  }

  // Vertices and indexes, group by group.
  const uint8_t* fromIndexes = resource_.GetBuilt().indexBytes.data();
  std::vector<uint8_t> indexBytes(indexes * static_cast<size_t>(batch.wideIndexes ? 4 : 2));
  // Both counters run on across groups, so each element follows directly on the last: after one
  // with 40 vertices and 60 indexes, the next starts at vertex 40 and index 60.
  uint32_t vertex = 0;
  uint32_t cursor = 0;
  for (size_t gi = 0; gi < batch.groups.size(); ++gi) {
    LaneDrawGroup& group = batch.groups[gi];
    group.firstIndex = cursor;
    uint32_t lowest = UINT32_MAX;
    uint32_t highest = 0;
    // Elements are written in group order, not list order, so firstVertex need not rise with
    // batchPosition.
    for (const Source* s : members[gi]) {
      group.elements.push_back(s->element);
      s->record->drawGroupIndex = static_cast<uint32_t>(gi);
      s->record->firstVertex = vertex;
      s->record->firstIndex = cursor;
      CopyVertices(*s, batch, bytes.data(), vertex, n, sw);
      for (int k = 0; k < 3; ++k) {
        group.boxMin[k] = std::min(group.boxMin[k], s->geometry->boxMin[k]);
        group.boxMax[k] = std::max(group.boxMax[k], s->geometry->boxMax[k]);
      }
      const auto* source = reinterpret_cast<const uint32_t*>(fromIndexes + s->geometry->indexOffset);
      const uint32_t count = s->record->drawnTriangleCount * 3;
      for (uint32_t i = 0; i < count; ++i, ++cursor) {
        // Source indexes count from the element's own first vertex: index 3 of an element placed
        // at vertex 40 becomes 43.
        const uint32_t index = source[i] + vertex;
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
        if (batch.wideIndexes) {
          reinterpret_cast<uint32_t*>(indexBytes.data())[cursor] = index;
        } else {
          reinterpret_cast<uint16_t*>(indexBytes.data())[cursor] = static_cast<uint16_t>(index);
        }
      }
      vertex += s->record->vertexCount;
    }
    group.indexCount = cursor - group.firstIndex;
    // Halfway between the lowest and highest vertex used, so 40 and 99 give 69. A group without
    // indexes gets 0, as `lowest` would still hold its starting maximum.
    group.centreIndex = group.indexCount > 0 ? (lowest + highest) / 2 : 0;
  }

  // The sizes are read before the moves below, which leave both local vectors empty.
  batch.cpuBytes += static_cast<int64_t>(bytes.size() + indexBytes.size());
  batch.vertexBytes = std::move(bytes);
  batch.indexBytes = std::move(indexBytes);
  if (kind_ == BatchKind::kSurface) {
    // The cast holds because CutGroups creates the batch class from the same kind it gave the
    // filler.
    auto& surface = static_cast<CZvLaneSurfaceMeshBatch&>(batch);
    for (std::vector<float>& channel : surface.floatChannels) channel.assign(n, kChannelOne);
    surface.intChannel.assign(n, 0);
    surface.secondIndexes.assign(batch.indexBytes.size(), 0);
    batch.cpuBytes += static_cast<int64_t>(batch.indexBytes.size());
  } else {
    auto& model = static_cast<CZvLaneModelMeshBatch&>(batch);
    for (std::vector<int32_t>& channel : model.intChannels) channel.assign(n, 0);
  }
  return true;
}

struct Group {
  std::vector<uint32_t> elements;
  FillSwitches switches;
};

// Splits each group in order and fills its batches.
void CutGroups(CZvLRBaseResource& resource, std::vector<Group*> groups, BatchKind kind) {
  BatchFiller filler(resource, kind);
  std::vector<vitrel::SmartPtr<CZvLaneMeshBatch>>& batches = resource.GetBatches();
  LaneBuiltTile& built = resource.GetBuilt();
  for (Group* group : groups) {
    if (group->elements.empty()) continue;
    std::vector<uint32_t> counts;
    counts.reserve(group->elements.size());
    for (uint32_t element : group->elements) {
      // An element without a record counts as 0 rather than being dropped, so the counts stay in
      // step with the group's elements and the ranges can index both.
      counts.push_back(element < built.records.size() ? built.records[element].vertexCount : 0);
    }
    const std::vector<LaneBatchRange> ranges = SplitIntoBatches(counts, resource.HasWideIndexes(), nullptr);
    batches.reserve(batches.size() + ranges.size());
    for (const LaneBatchRange& range : ranges) {
      vitrel::SmartPtr<CZvLaneMeshBatch> batch;
      if (kind == BatchKind::kSurface) {
        batch = vitrel::MakeSmart<CZvLaneSurfaceMeshBatch>();
      } else {
        batch = vitrel::MakeSmart<CZvLaneModelMeshBatch>();
      }
      // A batch left with no elements is discarded, so the list holds no empty batches.
      if (filler.Fill(*batch, group->elements, range.first, range.end, group->switches) && !batch->elements.empty()) {
        batches.push_back(batch);
      }
    }
  }
  // The records learn their batch.
  for (size_t b = 0; b < batches.size(); ++b) {
    for (uint32_t element : batches[b]->elements) {
      LaneElementRecord& record = built.records[element];
      // This is the batch's place in the resource's list; reordering or removing batches later
      // would leave the records pointing at the wrong one.
      record.batchIndex = static_cast<uint32_t>(b);
      record.form = kLaneElementFormPlain;
      // The flag is set or cleared either way, so a rebuild does not keep the answer of an earlier
      // one.
      if (resource.GetTables().links.IsFlaggedLink(record.elementId)) {
        record.flags |= kLaneElemFlaggedLink;
      } else {
        record.flags &= ~kLaneElemFlaggedLink;
      }
    }
  }
}

}  // namespace

// Sorts each element into exactly one group; the first matching test wins, with the model and
// quadrant types tested before the lit flag. With no elements it returns false before clearing, so
// earlier batches stay in place.
bool CZvLRFullResource::BuildBatches() {
  const std::vector<uint32_t>& elements = GetElements();
  if (elements.empty()) return false;
  Group model{{}, {false, false, false, false}};
  // Shares its switches with the layered group, but groups are cut separately, so elements of the
  // two never meet in one batch.
  Group plainLit{{}, {true, true, false, false}};
  Group layered{{}, {true, true, false, false}};
  Group textured{{}, {false, true, false, false}};
  Group quadrants[kQuadrantCount] = {{{}, {false, true, false, false}},
                                     {{}, {false, true, false, false}},
                                     {{}, {false, true, false, false}},
                                     {{}, {false, true, false, false}}};
  Group extraLit{{}, {true, true, true, false}};
  Group rest{{}, {false, false, false, false}};
  LaneBuiltTile& built = GetBuilt();
  for (uint32_t element : elements) {
    if (element >= built.records.size()) continue;
    const LaneElementRecord& record = built.records[element];
    const LaneElementGeometry* geometry = GetGeometry(record.resourceIndex);
    if (geometry == nullptr) continue;
    const uint32_t type = geometry->elementType;
    if (type == kLaneElementTypeModel) {
      model.elements.push_back(element);
    } else if (type == kLaneElementTypeQuadrant) {
      float first[2] = {0.0f, 0.0f};
      if (record.vertexCount > 0 && geometry->positionOffset + kLanePositionBytes <= built.vertexBytes.used()) {
        memcpy(first, built.vertexBytes.data() + geometry->positionOffset, sizeof(first));
      }
      // The first vertex alone decides: x = -3, y = 5 gives index 2, and a zero coordinate counts
      // as not positive. An element whose position cannot be read stays at (0, 0) and lands in
      // quadrant 0.
      quadrants[2 * (first[1] > 0.0f ? 1 : 0) + (first[0] > 0.0f ? 1 : 0)].elements.push_back(element);
    } else if ((record.flags & kLaneElemLit) != 0) {
      // Tested before the layered range, so a layered element with an extra block goes with the
      // extra vectors.
      if ((record.flags & kLaneElemExtraBlock) != 0) {
        extraLit.elements.push_back(element);
      } else if (type >= kLaneElementTypeLayeredFirst && type <= kLaneElementTypeLayeredLast) {
        layered.elements.push_back(element);
      } else {
        plainLit.elements.push_back(element);
      }
    } else if ((record.flags & kLaneElemAppended) != 0) {
      textured.elements.push_back(element);
    } else {
      rest.elements.push_back(element);
    }
  }
  // CutGroups appends to this list and then numbers all of it, so batches of an earlier build must
  // be gone first.
  GetBatches().clear();
  // The order of the groups here is the order of their batches in the resource.
  CutGroups(*this,
            {&model, &plainLit, &layered, &textured, &quadrants[0], &quadrants[1], &quadrants[2], &quadrants[3],
             &extraLit, &rest},
            BatchKind::kSurface);
  return true;
}

// Here an entry in the element states, not the element type, makes an element a model, and that
// test comes before the lit flag.
bool CZvLRLowLevelResource::BuildBatches() {
  const std::vector<uint32_t>& elements = GetElements();
  if (elements.empty()) return false;
  Group model{{}, {false, false, false, true}};
  Group lit{{}, {true, true, false, false}};
  Group textured{{}, {false, true, false, false}};
  // The extra switch stays off because the model layout has no block for extra vectors; these
  // elements only get batches of their own.
  Group extraLit{{}, {true, true, false, false}};
  Group rest{{}, {false, false, false, false}};
  LaneBuiltTile& built = GetBuilt();
  for (uint32_t element : elements) {
    if (element >= built.records.size()) continue;
    const uint32_t flags = built.records[element].flags;
    if (GetElementStates().count(element) != 0) {
      model.elements.push_back(element);
    } else if ((flags & kLaneElemLit) != 0) {
      ((flags & kLaneElemExtraBlock) != 0 ? extraLit : lit).elements.push_back(element);
    } else if ((flags & kLaneElemAppended) != 0) {
      textured.elements.push_back(element);
    } else {
      rest.elements.push_back(element);
    }
  }
  GetBatches().clear();
  CutGroups(*this, {&model, &lit, &textured, &extraLit, &rest}, BatchKind::kModel);
  return true;
}

bool CZvLRBaseResource::CreateGpuObjects(vitrel::RenderSystem* renderSystem) {
  bool all = true;
  // Upload stands before `all` so that it runs for every batch; the other way round, the first
  // failure would stop the remaining uploads.
  for (const vitrel::SmartPtr<CZvLaneMeshBatch>& batch : m_batches) all = batch->Upload(renderSystem) && all;
  return all;
}

// Having nothing to upload counts as success, while a missing render system does not.
bool CZvLRBaseResource::Create(vitrel::MemoryUsageParameter* parameter) {
  if (IsFailed() || m_batches.empty()) return true;
  vitrel::RenderSystem* renderSystem = RenderSystemOf(parameter);
  if (renderSystem == nullptr) return false;
  int64_t before = 0;
  for (const vitrel::SmartPtr<CZvLaneMeshBatch>& batch : m_batches) before += batch->gpuBytes;
  const bool all = CreateGpuObjects(renderSystem);
  int64_t after = 0;
  for (const vitrel::SmartPtr<CZvLaneMeshBatch>& batch : m_batches) after += batch->gpuBytes;
  // Only the difference is reported, so bytes already held before the call are not counted twice,
  // and whatever was uploaded is counted even if another batch failed.
  if (parameter != nullptr) parameter->gpu_delta += static_cast<int32_t>(after - before);
  return all;
}

bool CZvLRBaseResource::Destroy(vitrel::MemoryUsageParameter* parameter) {
  // Summed before the release, while the batches still carry their sizes.
  int64_t held = 0;
  for (const vitrel::SmartPtr<CZvLaneMeshBatch>& batch : m_batches) held += batch->gpuBytes;
  ReleaseGpuObjects();
  if (parameter != nullptr) parameter->gpu_delta -= static_cast<int32_t>(held);
  return true;
}

bool CZvLRBaseResource::ReleaseGpuObjects() {
  for (const vitrel::SmartPtr<CZvLaneMeshBatch>& batch : m_batches) batch->ReleaseBuffers();
  return true;
}

}  // namespace lane
