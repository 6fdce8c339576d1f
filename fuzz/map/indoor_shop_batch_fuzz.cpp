// Indoor shop batches over the mesh items a detailed indoor tile's parser
// hands over (parts with vertex counts and indexes from the tile), colour
// overrides on them, and the outline operations on a tile's outline. Every
// merged index must stay inside its geometry, every draw range inside its
// index list, and every slot written must be a colour slot 0..31.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_base/indoor/indoor_geometry.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/indoor_sub_resource.h"
#include "map_base/mesh/mesh_builder_base.h"

namespace {

constexpr uint32_t kMaxShops = 40;
constexpr uint32_t kMaxPolygonPoints = 64;
constexpr int32_t kMaxCornerType = 8;

// Indices are taken raw and not reduced to the vertex count, so a part with 3 vertices may carry
// index 500; what the batch makes of such input is what CheckBatch tests. Positions and attributes
// are constant fill, because the checks look at counts, indices and slots, not at coordinates.
void ReadPart(fuzz::FuzzReader* in, maco::IndoorMeshPart* part, bool attributes, bool outline) {
  const uint32_t vertices = in->Take<uint16_t>();
  part->positions.assign(static_cast<size_t>(vertices) * 3, 1.0f);
  if (attributes) part->attributes.assign(static_cast<size_t>(vertices) * 2, 0.5f);
  const uint32_t triangles = in->Take<uint8_t>();
  for (uint32_t i = 0; i < triangles * 3; ++i) part->indices.push_back(in->Take<uint16_t>());
  if (outline) {
    const uint32_t segments = in->Take<uint8_t>();
    for (uint32_t i = 0; i < segments * 2; ++i) part->outline_indices.push_back(in->Take<uint16_t>());
  }
  part->used = true;
}

// Runs after the shops are added and again after each override round, so a broken rule is caught
// at the step that caused it.
void CheckBatch(const maco::IndoorShopBatch& batch) {
  for (int32_t part = 0; part < maco::kIndoorShopParts; ++part) {
    const auto& list = batch.Geometries(part);
    for (size_t g = 0; g < list.size(); ++g) {
      const maco::IndoorShopGeometry& geometry = list[g];
      if (geometry.vertex_count > maco::kIndoorBatchVertexLimit) __builtin_trap();
      for (uint16_t index : geometry.indices) {
        if (index >= geometry.vertex_count) __builtin_trap();
      }
      for (uint32_t v = 0; v < geometry.vertex_count; ++v) {
        const float slot = batch.ReadSlot(part, static_cast<int32_t>(g), v);
        // Written as a negated range test so that a NaN slot, which fails both comparisons, also
        // traps.
        if (!(slot >= 0.0f && slot < static_cast<float>(maco::kIndoorShopSlots))) __builtin_trap();
      }
      // Outlines are indexed in step with the side part's geometries and address the same
      // vertices.
      if (part == maco::kIndoorPartSide) {
        for (uint16_t index : batch.Outlines()[g].indices) {
          if (index >= geometry.vertex_count) __builtin_trap();
        }
      }
    }
  }
  for (const maco::IndoorShopDrawRecord& record : batch.Records()) {
    for (int32_t part = 0; part < maco::kIndoorShopParts; ++part) {
      const maco::IndoorShopDrawRange& range = record.parts[part];
      // A negative geometry index means the record draws nothing for this part.
      if (range.geometry < 0) continue;
      const auto& list = batch.Geometries(part);
      if (range.geometry >= static_cast<int32_t>(list.size())) __builtin_trap();
      const maco::IndoorShopGeometry& geometry = list[range.geometry];
      // The signs are tested first, so both casts see non-negative values and the sum of two such
      // 32-bit numbers cannot wrap.
      if (range.first < 0 || range.count < 0 ||
          static_cast<uint32_t>(range.first) + static_cast<uint32_t>(range.count) > geometry.index_count) {
        __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader in(data, size);
  maco::IndoorShopBatch batch;
  const uint32_t shops = std::min<uint32_t>(in.Take<uint8_t>(), kMaxShops);
  for (uint32_t s = 0; s < shops; ++s) {
    auto item = vitrel::MakeSmart<maco::IndoorMeshItem>();
    // Bits 1, 2 and 4 choose the flat, top and side parts, 8 adds the side's outline, and 16
    // leaves the top without attributes. For example, 22 (16 + 4 + 2) gives a bare top and a side
    // without outline; 0 adds an item with no part read.
    const uint8_t flags = in.Take<uint8_t>();
    if (flags & 1) ReadPart(&in, &item->parts[maco::kIndoorPartFlat], false, false);
    if (flags & 2) ReadPart(&in, &item->parts[maco::kIndoorPartTop], (flags & 16) == 0, false);
    if (flags & 4) ReadPart(&in, &item->parts[maco::kIndoorPartSide], false, (flags & 8) != 0);
    item->shops.push_back({in.Take<uint8_t>(), in.Take<uint8_t>()});
    // Up to 40 shops share the slots 0..31, so shop 32 gets slot 0 again.
    batch.AddShop(static_cast<int32_t>(s % maco::kIndoorShopSlots), *item);
  }
  CheckBatch(batch);

  // The second round applies its overrides to a batch that the first has already changed.
  for (int round = 0; round < 2; ++round) {
    const int32_t mode = in.Take<uint8_t>() % 4;
    maco::IndoorStyleSet set;
    set.version = in.Take<uint8_t>();
    const uint32_t entries = in.Take<uint8_t>() % 48;
    for (uint32_t e = 0; e < entries; ++e) {
      maco::IndoorShopStyle style;
      const int64_t id = in.Take<uint8_t>();
      style.style_key = in.Take<uint16_t>();
      // A repeated id replaces the earlier style, so the set may hold fewer styles than entries.
      set.shop_styles[id] = style;
    }
    // Null is passed only for an even mode with no entries; an odd mode with none gets an empty
    // set.
    batch.ApplyOverrides(mode, (mode & 1) != 0 || entries > 0 ? &set : nullptr);
    CheckBatch(batch);
  }

  // The outline operations on an outline of the tile.
  maco::IndoorPolygon polygon;
  const uint32_t points = std::min<uint32_t>(in.Take<uint8_t>(), kMaxPolygonPoints);
  for (uint32_t p = 0; p < points; ++p) {
    polygon.push_back({static_cast<float>(in.Take<int16_t>()), static_cast<float>(in.Take<int16_t>()), 0.0f});
  }
  // Gives 1 to 8: a byte of 7 yields 8, and 8 wraps to 1.
  const int32_t corner = 1 + in.Take<uint8_t>() % kMaxCornerType;
  const float width = static_cast<float>(in.Take<int8_t>());
  // Simplifying changes the polygon in place, so it must come before the normals, which are
  // computed from the points that remain and passed along with them.
  maco::SimplifyIndoorPolygon(&polygon);
  std::vector<vitrel::Vector3f> normals;
  maco::IndoorVertexNormals(polygon, &normals);
  maco::MeshBuilderBase builder;
  maco::IndoorWallBand(polygon, &builder, &normals, corner, width, 0.5f);
  return 0;
}
