// 3D model tiles as a tile provider hands them over: an "o3dm" bundle of
// messages or one message, each decoded into its model records, grouped
// into instances and built into the tile's items. Bundles either read as
// none or as parts that lie inside the bytes; every record's mesh parts
// hold only what their accessors could read from the body; every group
// has instances and names a mesh its record has; every group is one item.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "OrvoCommon/model/model_tile_decoding.h"
#include "OrvoCommon/model/model_tile_items.h"
#include "OrvoCommon/model/model_tile_overlay.h"

namespace {

// Without a map context: model files are asked of no one.
GL3DModelTileOverlay& Overlay() {
  static auto* overlay = new GL3DModelTileOverlay;
  return *overlay;
}

void Check(const std::vector<TileModelRecord>& records) {
  size_t groups = 0;
  for (const TileItemGroup& group : GroupTileInstances(records)) {
    if (group.positions.empty() || group.mesh < 0) __builtin_trap();
    ++groups;
  }
  if (Overlay().BuildTileItems({records}).size() != groups) __builtin_trap();
  for (const TileModelRecord& record : records) {
    for (const auto& mesh : record.meshes) {
      for (const TileMeshPart& part : mesh) {
        volatile float sink = 0.0f;
        for (const auto& p : part.positions) sink = sink + p[0] + p[1] + p[2];
        for (const auto& n : part.normals) sink = sink + n[2];
        for (const auto& t : part.texCoords) sink = sink + t[1];
        (void)sink;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (IsModelTileBundle(bytes)) {
    ModelTileBundle bundle;
    if (ReadModelTileBundle(bytes, &bundle)) {
      size_t total = 12 + 4 * static_cast<size_t>(bundle.count);
      if (bundle.parts.size() != bundle.count || bundle.lengths.size() != bundle.count) __builtin_trap();
      for (size_t i = 0; i < bundle.parts.size(); ++i) {
        if (bundle.parts[i].size() != bundle.lengths[i]) __builtin_trap();
        total += bundle.parts[i].size();
        Check(ParseModelTile(bundle.parts[i]));
      }
      if (total > size) __builtin_trap();
    } else if (!bundle.parts.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  Check(ParseModelTile(bytes));
  return 0;
}
